#pragma once
// The two presenters of the Windows program, each owning the window:
// DirectDraw in windowed (normal cooperative) mode, converting every frame
// (enlarged to the display scale) into an offscreen surface in the display's
// own format and blitting it into the client area of the clipped primary
// surface; and GDI, the compatibility mode, handing the 32-bit frame to
// StretchDIBits. Both show every frame pixel as a scale x scale block.
#include <cstdint>

#include "display/pixel_converters.h"
#include "platform/win32/win32_headers.h"

namespace lumi::win32 {

// The window the open presenter made; null while none is open.
HWND presenterWindow();

// Runs the window's waiting messages through TranslateMessage and
// DispatchMessageA by the rules of PresentPump (display/present_pump.h).
void pumpWindowMessages();

// Registers the class "musicdisk" (style classStyle | CS_HREDRAW | CS_VREDRAW
// plus `extraStyle`), creates the fixed-size window with a client area of
// width x height centred on the primary screen's work area, and shows it.
// The window procedure sees WM_CREATE before this returns. Null when no
// window could be made.
HWND createMainWindow(const char* title, int width, int height, WNDPROC windowProc,
                      UINT classStyle, UINT extraStyle);

// The converter for a DirectDraw pixel format: only RGB formats with the
// masks of one of the program's converters have one.
PixelConverter converterForPixelFormat(DWORD flags, DWORD bitCount, DWORD redMask,
                                       DWORD greenMask, DWORD blueMask);

// width x height is the frame's size; the window's client area is scale
// times as large.
bool openDirectDraw(const char* title, int width, int height, int scale, WNDPROC windowProc,
                    UINT classStyle);
bool presentDirectDraw(const std::uint32_t* pixels);
void repaintDirectDraw();
void closeDirectDraw();

bool openGdi(const char* title, int width, int height, int scale, WNDPROC windowProc,
             UINT classStyle);
bool presentGdi(const std::uint32_t* pixels);
void paintGdi();
void closeGdi();

}  // namespace lumi::win32
