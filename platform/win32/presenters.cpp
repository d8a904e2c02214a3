// The window, the DirectDraw presenter and the GDI presenter.
#include "platform/win32/presenters.h"

#include <cstddef>
#include <cstring>


#include <ddraw.h>

namespace lumi::win32 {

HWND mainWindow = nullptr;
int directDrawActive = 0;

namespace {

constexpr const char* kClassName = "musicdisk";
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

int pumpDepth = 0;

// --- DirectDraw ---------------------------------------------------------------

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

struct DirectDrawOutput {
  HMODULE library = nullptr;
  IDirectDraw* directDraw = nullptr;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawSurface* offscreen = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  PixelConverter converter = nullptr;
  int width = 0;
  int height = 0;
};
DirectDrawOutput directDrawOutput;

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
  if (mainWindow != nullptr) DestroyWindow(mainWindow);
  mainWindow = nullptr;
  if (dd.library != nullptr) FreeLibrary(dd.library);
  dd.library = nullptr;
  return false;
}

void blitToWindow() {
  DirectDrawOutput& dd = directDrawOutput;
  if (dd.primary == nullptr || dd.offscreen == nullptr) return;
  RECT client{};
  GetClientRect(mainWindow, &client);
  POINT origin{0, 0};
  ClientToScreen(mainWindow, &origin);
  OffsetRect(&client, origin.x, origin.y);
  RECT source{0, 0, dd.width, dd.height};
  dd.primary->Blt(&client, dd.offscreen, &source, DDBLT_WAIT, nullptr);
}

// --- GDI ------------------------------------------------------------------------

struct GdiOutput {
  int width = 0;
  int height = 0;
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } bitmapInfo{};
  HDC dc = nullptr;
  const std::uint32_t* framePixels = nullptr;
};
GdiOutput gdiOutput;

}  // namespace

void pumpWindowMessages() {
  if (mainWindow == nullptr || pumpDepth > 0) return;
  ++pumpDepth;
  MSG msg;
  while (PeekMessageA(&msg, mainWindow, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  --pumpDepth;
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

  RECT outer{0, 0, width, height};
  AdjustWindowRect(&outer, kWindowStyle, FALSE);
  const int outerWidth = outer.right - outer.left;
  const int outerHeight = outer.bottom - outer.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - outerWidth) >> 1;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - outerHeight) >> 1;
  HWND window = CreateWindowExA(0, kClassName, title, kWindowStyle, x, y, outerWidth, outerHeight,
                                nullptr, nullptr, nullptr, nullptr);
  mainWindow = window;
  if (window != nullptr) ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

PixelConverter converterForPixelFormat(DWORD flags, DWORD bitCount, DWORD redMask,
                                       DWORD greenMask, DWORD blueMask) {
  if ((flags & DDPF_RGB) == 0) return nullptr;
  return selectConverter(bitCount, redMask, greenMask, blueMask);
}

bool openDirectDraw(const char* title, int width, int height, WNDPROC windowProc,
                    UINT classStyle) {
  DirectDrawOutput& dd = directDrawOutput;
  dd.width = width;
  dd.height = height;
  dd.library = LoadLibraryA("ddraw.dll");
  if (dd.library == nullptr) return failDirectDraw();
  auto create = reinterpret_cast<DirectDrawCreateFn>(
      reinterpret_cast<void*>(GetProcAddress(dd.library, "DirectDrawCreate")));
  if (create == nullptr) return failDirectDraw();
  if (FAILED(create(nullptr, &dd.directDraw, nullptr))) return failDirectDraw();

  if (createMainWindow(title, width, height, windowProc, classStyle, 0) == nullptr) {
    return failDirectDraw();
  }
  if (FAILED(dd.directDraw->SetCooperativeLevel(mainWindow, DDSCL_NORMAL))) return failDirectDraw();

  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  if (FAILED(dd.directDraw->CreateSurface(&desc, &dd.primary, nullptr))) return failDirectDraw();

  desc = DDSURFACEDESC{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwHeight = static_cast<DWORD>(height);
  desc.dwWidth = static_cast<DWORD>(width);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  if (FAILED(dd.directDraw->CreateSurface(&desc, &dd.offscreen, nullptr))) return failDirectDraw();

  if (FAILED(dd.directDraw->CreateClipper(0, &dd.clipper, nullptr))) return failDirectDraw();
  if (FAILED(dd.clipper->SetHWnd(0, mainWindow))) return failDirectDraw();
  if (FAILED(dd.primary->SetClipper(dd.clipper))) return failDirectDraw();

  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  if (FAILED(dd.primary->GetPixelFormat(&format))) return failDirectDraw();
  dd.converter = converterForPixelFormat(format.dwFlags, format.dwRGBBitCount, format.dwRBitMask,
                                         format.dwGBitMask, format.dwBBitMask);
  if (dd.converter == nullptr) return failDirectDraw();
  directDrawActive = 1;
  return true;
}

bool presentDirectDraw(const std::uint32_t* pixels) {
  DirectDrawOutput& dd = directDrawOutput;
  pumpWindowMessages();
  if (dd.offscreen == nullptr || dd.converter == nullptr) return false;
  if (dd.primary != nullptr) dd.primary->Restore();
  dd.offscreen->Restore();
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (FAILED(dd.offscreen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  auto* destination = static_cast<std::uint8_t*>(desc.lpSurface);
  for (int r = 0; r < dd.height; ++r) {
    dd.converter(pixels + static_cast<std::ptrdiff_t>(r) * dd.width,
                 destination + static_cast<std::ptrdiff_t>(r) * desc.lPitch,
                 static_cast<std::uint32_t>(dd.width));
  }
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
    dd.directDraw->SetCooperativeLevel(mainWindow, DDSCL_NORMAL);
    release(dd.directDraw);
  }
  if (mainWindow != nullptr) DestroyWindow(mainWindow);
  mainWindow = nullptr;
  if (dd.library != nullptr) FreeLibrary(dd.library);
  dd.library = nullptr;
  dd.converter = nullptr;
  directDrawActive = 0;
}

bool openGdi(const char* title, int width, int height, WNDPROC windowProc, UINT classStyle) {
  GdiOutput& gdi = gdiOutput;
  gdi.width = width;
  gdi.height = height;
  if (createMainWindow(title, width, height, windowProc, classStyle, CS_OWNDC) == nullptr) {
    return false;
  }
  gdi.bitmapInfo = {};
  gdi.bitmapInfo.header.biSize = sizeof(BITMAPINFOHEADER);
  gdi.bitmapInfo.header.biWidth = width;
  gdi.bitmapInfo.header.biHeight = -height;  // top-down: the first row is the top row
  gdi.bitmapInfo.header.biPlanes = 1;
  gdi.bitmapInfo.header.biBitCount = 32;
  gdi.bitmapInfo.header.biCompression = BI_BITFIELDS;
  gdi.bitmapInfo.masks[0] = 0x00FF0000;
  gdi.bitmapInfo.masks[1] = 0x0000FF00;
  gdi.bitmapInfo.masks[2] = 0x000000FF;
  gdi.dc = GetDC(mainWindow);
  directDrawActive = 0;
  return true;
}

bool presentGdi(const std::uint32_t* pixels) {
  GdiOutput& gdi = gdiOutput;
  if (mainWindow == nullptr) return true;
  gdi.framePixels = pixels;
  InvalidateRect(mainWindow, nullptr, TRUE);
  // The window procedure paints before SendMessageA returns.
  SendMessageA(mainWindow, WM_PAINT, 0, 0);
  pumpWindowMessages();
  Sleep(0);
  return true;
}

void paintGdi() {
  GdiOutput& gdi = gdiOutput;
  if (mainWindow == nullptr) return;
  if (gdi.framePixels != nullptr && gdi.dc != nullptr) {
    // One to one: the whole frame to the top-left corner of the client area.
    StretchDIBits(gdi.dc, 0, 0, gdi.width, gdi.height, 0, 0, gdi.width, gdi.height,
                  gdi.framePixels, reinterpret_cast<const BITMAPINFO*>(&gdi.bitmapInfo),
                  DIB_RGB_COLORS, SRCCOPY);
  }
  ValidateRect(mainWindow, nullptr);
}

void closeGdi() {
  GdiOutput& gdi = gdiOutput;
  gdi.framePixels = nullptr;
  if (gdi.dc != nullptr) ReleaseDC(mainWindow, gdi.dc);
  gdi.dc = nullptr;
  if (mainWindow != nullptr) DestroyWindow(mainWindow);
  mainWindow = nullptr;
}

}  // namespace lumi::win32
