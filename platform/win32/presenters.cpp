// The window, the DirectDraw presenter and the GDI presenter.
#include "platform/win32/presenters.h"

#include <cstddef>
#include <cstring>

#include "display/present_pump.h"
#include "display/scaled_convert.h"

#include <ddraw.h>

namespace lumi::win32 {

namespace {

constexpr const char* kClassName = "musicdisk";
// With no sizing border and no maximize box, the user cannot resize the window, so its client area
// keeps the size given when it was opened.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The window of the open presenter.
HWND ownWindow = nullptr;
PresentPump pump;

// --- DirectDraw ---------------------------------------------------------------

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

// What an open DirectDraw presenter holds. The pointers are null while it is closed, and the
// drawing functions test them to tell whether there is anything to draw on. The interfaces are
// implemented in the loaded library, so they have to be released before it is freed.
struct DirectDrawOutput {
  HMODULE library = nullptr;
  IDirectDraw* directDraw = nullptr;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawSurface* offscreen = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  PixelConverter converter = nullptr;
  ScaledConverter scaled;
  // The surface's size: the frame's times the scale.
  int width = 0;
  int height = 0;
};
DirectDrawOutput directDrawOutput;

// Setting the pointer to null makes a second release do nothing, so closeDirectDraw may follow an
// open that failed at any step.
template <typename T>
void release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Gives back everything a failed open obtained; the window too, when it
// already exists.
bool failDirectDraw() {
  DirectDrawOutput& dd = directDrawOutput;
  release(dd.clipper);
  release(dd.offscreen);
  release(dd.primary);
  release(dd.directDraw);
  dd.converter = nullptr;
  if (ownWindow != nullptr) DestroyWindow(ownWindow);
  ownWindow = nullptr;
  // The library goes last, because the Release calls above run code inside it.
  if (dd.library != nullptr) FreeLibrary(dd.library);
  dd.library = nullptr;
  return false;
}

// Copies the offscreen surface to the window. It does nothing until both surfaces exist, since the
// window is shown before they are created and a repaint can arrive in between.
void blitToWindow() {
  DirectDrawOutput& dd = directDrawOutput;
  if (dd.primary == nullptr || dd.offscreen == nullptr) return;
  RECT client{};
  GetClientRect(ownWindow, &client);
  // The primary surface is the whole screen, so the client rectangle has to be moved to screen
  // coordinates. A 640 x 480 client area whose corner lies at (100, 50) becomes (100, 50, 740,
  // 530).
  POINT origin{0, 0};
  ClientToScreen(ownWindow, &origin);
  OffsetRect(&client, origin.x, origin.y);
  RECT source{0, 0, dd.width, dd.height};
  dd.primary->Blt(&client, dd.offscreen, &source, DDBLT_WAIT, nullptr);
}

// --- GDI ------------------------------------------------------------------------

struct GdiOutput {
  int width = 0;
  int height = 0;
  int scale = 1;
  // The three masks directly follow the header, which is the layout BITMAPINFO has with
  // BI_BITFIELDS; paintGdi casts this struct to it, so nothing may be put between the two.
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } bitmapInfo{};
  HDC dc = nullptr;
  // Borrowed from the caller of presentGdi, not copied. Later repaints read it again, so the
  // pixels must stay valid until the next frame replaces them or closeGdi drops them.
  const std::uint32_t* framePixels = nullptr;
};
GdiOutput gdiOutput;

}  // namespace

HWND presenterWindow() { return ownWindow; }

void pumpWindowMessages() {
  // Two ranges around the one message the pump leaves for the loop.
  constexpr UINT kLeft = PresentPump::kLeftForLoop;
  pump([] {
    MSG msg;
    // The window is tested on every turn because a dispatched message can close the presenter.
    // With a null window, PeekMessageA would take messages of the whole thread instead of this
    // window's.
    while (ownWindow != nullptr && (PeekMessageA(&msg, ownWindow, 0, kLeft - 1, PM_REMOVE) ||
                                     PeekMessageA(&msg, ownWindow, kLeft + 1, 0xFFFFFFFFu, PM_REMOVE))) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  });
}

HWND createMainWindow(const char* title, int width, int height, WNDPROC windowProc,
                      UINT classStyle, UINT extraStyle) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.style = classStyle | CS_HREDRAW | CS_VREDRAW | extraStyle;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(GetModuleHandleA(nullptr), "IDI_MAIN");
  windowClass.lpszClassName = kClassName;
  // A second registration (GDI after a failed DirectDraw open) fails and
  // keeps the first class.
  RegisterClassA(&windowClass);

  // AdjustWindowRect moves the edges outward from the client area, so left and top turn negative
  // and the size is the difference. If it gave (-3, -25, 643, 483) for a 640 x 480 client area,
  // the window would be 646 x 508.
  RECT outer{0, 0, width, height};
  AdjustWindowRect(&outer, kWindowStyle, FALSE);
  const int outerWidth = outer.right - outer.left;
  const int outerHeight = outer.bottom - outer.top;
  // The full screen stands in for the work area if the query below fails and leaves the rectangle
  // as it was.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Half the space left over goes before the window. With a work area 1040 high, an outer height
  // of 508 gives y = 266, while 1100 gives -30, which the test below raises to the top edge.
  int x = work.left + ((work.right - work.left - outerWidth) >> 1);
  int y = work.top + ((work.bottom - work.top - outerHeight) >> 1);
  // The title bar stays on the screen when the window is larger than it.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  HWND window = CreateWindowExA(0, kClassName, title, kWindowStyle, x, y, outerWidth, outerHeight,
                                nullptr, nullptr, nullptr, nullptr);
  // Set before ShowWindow, whose messages may already ask for a repaint. While WM_CREATE runs,
  // presenterWindow() does not return the new window yet, so a handler must use the handle that
  // comes with the message.
  ownWindow = window;
  if (window != nullptr) ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

PixelConverter converterForPixelFormat(DWORD flags, DWORD bitCount, DWORD redMask,
                                       DWORD greenMask, DWORD blueMask) {
  // The colour masks describe red, green and blue only when this flag is set. The null result
  // makes openDirectDraw fail.
  if ((flags & DDPF_RGB) == 0) return nullptr;
  return selectConverter(bitCount, redMask, greenMask, blueMask);
}

// Builds the presenter step by step, each step needing the ones before it. Any failure goes
// through failDirectDraw, so false means that nothing is left open and openGdi can be tried next.
bool openDirectDraw(const char* title, int width, int height, int scale, WNDPROC windowProc,
                    UINT classStyle) {
  DirectDrawOutput& dd = directDrawOutput;
  dd.width = width * scale;
  dd.height = height * scale;
  // Loaded at run time, so that a system without the library makes this open fail rather than
  // keeping the program from starting.
  dd.library = LoadLibraryA("ddraw.dll");
  if (dd.library == nullptr) return failDirectDraw();
  auto create = reinterpret_cast<DirectDrawCreateFn>(
      reinterpret_cast<void*>(GetProcAddress(dd.library, "DirectDrawCreate")));
  if (create == nullptr) return failDirectDraw();
  if (FAILED(create(nullptr, &dd.directDraw, nullptr))) return failDirectDraw();

  if (createMainWindow(title, dd.width, dd.height, windowProc, classStyle, 0) == nullptr) {
    return failDirectDraw();
  }
  if (FAILED(dd.directDraw->SetCooperativeLevel(ownWindow, DDSCL_NORMAL))) return failDirectDraw();

  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  if (FAILED(dd.directDraw->CreateSurface(&desc, &dd.primary, nullptr))) return failDirectDraw();

  // No pixel format is asked for, so DirectDraw gives the surface the display's own. That is why
  // the format read from the primary surface below also fits the pixels written to this one.
  desc = DDSURFACEDESC{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwHeight = static_cast<DWORD>(dd.height);
  desc.dwWidth = static_cast<DWORD>(dd.width);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  if (FAILED(dd.directDraw->CreateSurface(&desc, &dd.offscreen, nullptr))) return failDirectDraw();

  // The clipper follows the visible part of the window. Without it, blits to the primary surface
  // would paint over other windows lying in front.
  if (FAILED(dd.directDraw->CreateClipper(0, &dd.clipper, nullptr))) return failDirectDraw();
  if (FAILED(dd.clipper->SetHWnd(0, ownWindow))) return failDirectDraw();
  if (FAILED(dd.primary->SetClipper(dd.clipper))) return failDirectDraw();

  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  if (FAILED(dd.primary->GetPixelFormat(&format))) return failDirectDraw();
  dd.converter = converterForPixelFormat(format.dwFlags, format.dwRGBBitCount, format.dwRBitMask,
                                         format.dwGBitMask, format.dwBBitMask);
  if (dd.converter == nullptr) return failDirectDraw();
  // Bits are rounded up to whole bytes: 15 and 16 bits give 2 bytes a pixel, 24 give 3 and 32 give
  // 4.
  dd.scaled.configure(dd.converter, static_cast<int>((format.dwRGBBitCount + 7) / 8), width, height,
                      scale);
  return true;
}

bool presentDirectDraw(const std::uint32_t* pixels) {
  DirectDrawOutput& dd = directDrawOutput;
  // Messages run first, and one of them may close the presenter; the surfaces are therefore tested
  // only afterwards.
  pumpWindowMessages();
  if (dd.offscreen == nullptr || dd.converter == nullptr) return false;
  // A display mode change can take the surfaces' memory away, and Restore gets it back. The old
  // contents need no saving, as the whole frame is converted again below.
  if (dd.primary != nullptr) dd.primary->Restore();
  dd.offscreen->Restore();
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (FAILED(dd.offscreen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  // Rows are lPitch bytes apart, which can be more than the width times the bytes per pixel.
  dd.scaled.convert(pixels, static_cast<std::uint8_t*>(desc.lpSurface),
                    static_cast<std::size_t>(desc.lPitch), dd.width, dd.height);
  dd.offscreen->Unlock(desc.lpSurface);
  blitToWindow();
  Sleep(0);
  return true;
}

void repaintDirectDraw() { blitToWindow(); }

void closeDirectDraw() {
  DirectDrawOutput& dd = directDrawOutput;
  release(dd.offscreen);
  release(dd.primary);
  release(dd.clipper);
  if (dd.directDraw != nullptr) {
    dd.directDraw->RestoreDisplayMode();
    // The window must still exist here, so it is destroyed only after the DirectDraw object is
    // released.
    dd.directDraw->SetCooperativeLevel(ownWindow, DDSCL_NORMAL);
    release(dd.directDraw);
  }
  if (ownWindow != nullptr) DestroyWindow(ownWindow);
  ownWindow = nullptr;
  if (dd.library != nullptr) FreeLibrary(dd.library);
  dd.library = nullptr;
  dd.converter = nullptr;
}

bool openGdi(const char* title, int width, int height, int scale, WNDPROC windowProc,
             UINT classStyle) {
  GdiOutput& gdi = gdiOutput;
  gdi.width = width;
  gdi.height = height;
  gdi.scale = scale;
  // The sizes above are stored first because the window is shown inside this call and may be asked
  // to paint. CS_OWNDC gives it one device context for its whole life, so the stretch mode set
  // below stays in force.
  if (createMainWindow(title, width * scale, height * scale, windowProc, classStyle, CS_OWNDC) ==
      nullptr) {
    return false;
  }
  gdi.bitmapInfo = {};
  gdi.bitmapInfo.header.biSize = sizeof(BITMAPINFOHEADER);
  gdi.bitmapInfo.header.biWidth = width;
  gdi.bitmapInfo.header.biHeight = -height;  // top-down: the first row is the top row
  gdi.bitmapInfo.header.biPlanes = 1;
  gdi.bitmapInfo.header.biBitCount = 32;
  gdi.bitmapInfo.header.biCompression = BI_BITFIELDS;
  // Frame pixels are 0x00RRGGBB: 0x00FF8000 is red 255, green 128, blue 0.
  gdi.bitmapInfo.masks[0] = 0x00FF0000;
  gdi.bitmapInfo.masks[1] = 0x0000FF00;
  gdi.bitmapInfo.masks[2] = 0x000000FF;
  gdi.dc = GetDC(ownWindow);
  // Whole-factor enlargement: each frame pixel a sharp block.
  if (gdi.dc != nullptr) SetStretchBltMode(gdi.dc, COLORONCOLOR);
  return true;
}

// Shows a frame by making the window paint at once. A missing window counts as success, so a
// closed window is not reported as a failed presenter.
bool presentGdi(const std::uint32_t* pixels) {
  GdiOutput& gdi = gdiOutput;
  if (ownWindow == nullptr) return true;
  gdi.framePixels = pixels;
  InvalidateRect(ownWindow, nullptr, TRUE);
  // The window procedure paints before SendMessageA returns.
  SendMessageA(ownWindow, WM_PAINT, 0, 0);
  pumpWindowMessages();
  Sleep(0);
  return true;
}

void paintGdi() {
  GdiOutput& gdi = gdiOutput;
  if (ownWindow == nullptr) return;
  if (gdi.framePixels != nullptr && gdi.dc != nullptr) {
    // The whole frame, each pixel a scale x scale block, to the client area.
    StretchDIBits(gdi.dc, 0, 0, gdi.width * gdi.scale, gdi.height * gdi.scale, 0, 0, gdi.width,
                  gdi.height,
                  gdi.framePixels, reinterpret_cast<const BITMAPINFO*>(&gdi.bitmapInfo),
                  DIB_RGB_COLORS, SRCCOPY);
  }
  // Marks the window as painted even when there was no frame to draw; otherwise Windows would keep
  // sending WM_PAINT.
  ValidateRect(ownWindow, nullptr);
}

void closeGdi() {
  GdiOutput& gdi = gdiOutput;
  // Dropped first, so that a paint request during the teardown draws nothing.
  gdi.framePixels = nullptr;
  if (gdi.dc != nullptr) ReleaseDC(ownWindow, gdi.dc);
  gdi.dc = nullptr;
  if (ownWindow != nullptr) DestroyWindow(ownWindow);
  ownWindow = nullptr;
}

}  // namespace lumi::win32
