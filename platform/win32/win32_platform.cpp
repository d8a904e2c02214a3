/*
 * Carries out the program's platform calls with Win32: windows, messages, timers, cursors and
 * frames. Native messages enter at windowProcedure, where translate turns mouse positions into
 * frame pixels and rewrites media keys before the core's procedure sees them. The message loop
 * fetches with getMessage or peekWindowMessage and passes the result to dispatchMessage, the three
 * sharing last_. Opening a presenter stores the core's procedure and chooses the scale before the
 * window exists, because creating it already sends messages. The DirectDraw and GDI presenters
 * share one window variable, so one has to be closed before the other is opened.
 */
#include "platform/win32/win32_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "platform/win32/presenters.h"

#include <mmsystem.h>
#include <shellapi.h>

namespace lumi::win32 {

namespace {

// The core's window procedure behind the window class, and the platform
// that translates for it; set before the window is created, since creation
// already sends WM_CREATE.
WindowProc coreWindowProc = nullptr;
Win32Platform* translatingPlatform = nullptr;

// One native message can become several for the core, or none. The result of the last one goes
// back to Windows, or 0 when there was none.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (coreWindowProc == nullptr || translatingPlatform == nullptr)
    return DefWindowProcA(window, message, wParam, lParam);
  Message messages[KeyTranslator::kMaxMessages];
  const int count = translatingPlatform->translate(window, message, wParam, lParam, messages);
  LRESULT result = 0;
  for (int i = 0; i < count; ++i) {
    result = static_cast<LRESULT>(
        coreWindowProc(messages[i].window, messages[i].message, messages[i].wParam, messages[i].lParam));
  }
  return result;
}

// A coordinate of the client area in frame pixels, rounded toward minus
// infinity so that positions left of or above the window stay outside.
int framePixel(int v, int scale) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }

// The program's own key for a media key that came as an application command.
std::uint32_t mediaKeyOfCommand(int command) {
  switch (command) {
    case 8: return VK_VOLUME_MUTE;         // APPCOMMAND_VOLUME_MUTE
    case 9: return VK_VOLUME_DOWN;         // APPCOMMAND_VOLUME_DOWN
    case 10: return VK_VOLUME_UP;          // APPCOMMAND_VOLUME_UP
    case 11: return VK_MEDIA_NEXT_TRACK;   // APPCOMMAND_MEDIA_NEXTTRACK
    case 12: return VK_MEDIA_PREV_TRACK;   // APPCOMMAND_MEDIA_PREVIOUSTRACK
    case 13: return VK_MEDIA_STOP;         // APPCOMMAND_MEDIA_STOP
    case 14: return VK_MEDIA_PLAY_PAUSE;   // APPCOMMAND_MEDIA_PLAY_PAUSE
    // Zero stands for a command that is not one of these media keys.
    default: return 0;
  }
}

Message toMessage(const MSG& msg) {
  return Message{msg.hwnd, msg.message, static_cast<WParam>(msg.wParam),
                 static_cast<LParam>(msg.lParam)};
}

}  // namespace

Win32Platform::Win32Platform() { translatingPlatform = this; }

Win32Platform::~Win32Platform() {
  // Cleared only if it still points here, so destroying an older platform does not unhook a newer
  // one.
  if (translatingPlatform == this) translatingPlatform = nullptr;
}

// Writes to `out` the messages the core gets for one native message and returns their count. `out`
// must have room for KeyTranslator::kMaxMessages.
int Win32Platform::translate(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             Message* out) {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
      // The halves are signed: with the mouse captured, positions left of or above the client area
      // are negative, and 0xFFFF has to become -1, not 65535.
      const int x = static_cast<std::int16_t>(LOWORD(lParam));
      const int y = static_cast<std::int16_t>(HIWORD(lParam));
      // With scale 3, client position x = 7, y = -1 gives frame column 2 and row -1; plain
      // division would give row 0 and place the mouse inside the frame. makePointerParam takes y
      // first.
      out[0] = Message{window, message, static_cast<WParam>(wParam),
                       makePointerParam(framePixel(y, scale_), framePixel(x, scale_))};
      return 1;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_APPCOMMAND: {
      KeyPress key;
      if (message == WM_APPCOMMAND) {
        key.virtualKey = mediaKeyOfCommand(GET_APPCOMMAND_LPARAM(lParam));
      } else {
        key.virtualKey = static_cast<std::uint32_t>(wParam);
        // Bit 30 tells that the key was already down before this message, which is how Windows
        // marks automatic repeat.
        key.repeat = (lParam & (LPARAM{1} << 30)) != 0;
      }
      // Other keys and commands leave the switch and are copied unchanged. For a media key, the
      // core gets only what keys_.pressed returns, not the native message.
      if (!isMediaKey(key.virtualKey)) break;
      const KeyTranslator::Messages m = keys_.pressed(window, key);
      for (int i = 0; i < m.count; ++i) out[i] = m.items[i];
      return m.count;
    }
    default:
      break;
  }
  out[0] = Message{window, message, static_cast<WParam>(wParam), static_cast<LParam>(lParam)};
  return 1;
}

// Sets the factor used for the window's size, for enlarging frames and for mouse positions. A
// requested scale within the limits wins; any other value means choosing by the monitor's DPI and
// the room in the work area.
void Win32Platform::chooseScale() {
  if (requestedScale_ >= kMinDisplayScale && requestedScale_ <= kMaxDisplayScale) {
    scale_ = requestedScale_;
    return;
  }
  // The primary monitor's DPI; the program is DPI aware, so this is the
  // monitor's own and the window is not enlarged behind its back.
  int dpi = 96;
  // If there is no screen device context, 96 remains, the DPI of a display at 100 percent.
  if (HDC screen = GetDC(nullptr)) {
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  scale_ = dpiDisplayScale(dpi, work.right - work.left, work.bottom - work.top);
}

std::uint32_t Win32Platform::timeMs() { return timeGetTime(); }

void Win32Platform::sleepMs(std::uint32_t ms) { Sleep(ms); }

bool Win32Platform::postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                                LParam lParam) {
  return PostMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam),
                      static_cast<LPARAM>(lParam)) != 0;
}

// Waits for the next message of this thread. WM_QUIT gives false but is still copied to `out`, so
// the caller can read the exit code from wParam.
bool Win32Platform::getMessage(Message& out) {
  const BOOL result = GetMessageA(&last_, nullptr, 0, 0);
  if (result == -1) {
    // Only an invalid argument makes GetMessageA fail; end the loop cleanly.
    out = Message{};
    return false;
  }
  out = toMessage(last_);
  return result != 0;
}

// Takes a waiting message of one window without blocking. It goes into last_ as well, so
// dispatchMessage recognizes it.
bool Win32Platform::peekWindowMessage(WindowHandle window, Message& out) {
  if (!PeekMessageA(&last_, static_cast<HWND>(window), 0, 0, PM_REMOVE)) return false;
  out = toMessage(last_);
  return true;
}

// When msg is still the one fetched last, the native record is used, because it also holds the
// time and mouse position that Message lacks. A changed or newly made message gets a fresh record,
// with the time of the last message retrieved and position (0, 0).
LResult Win32Platform::dispatchMessage(const Message& msg) {
  MSG native = last_;
  const Message retrieved = toMessage(last_);
  if (retrieved.window != msg.window || retrieved.message != msg.message ||
      retrieved.wParam != msg.wParam || retrieved.lParam != msg.lParam) {
    native = MSG{};
    native.hwnd = static_cast<HWND>(msg.window);
    native.message = msg.message;
    native.wParam = static_cast<WPARAM>(msg.wParam);
    native.lParam = static_cast<LPARAM>(msg.lParam);
    native.time = GetMessageTime();
  }
  // Turns key presses into character messages, which are posted to the queue and fetched later.
  TranslateMessage(&native);
  return static_cast<LResult>(DispatchMessageA(&native));
}

LResult Win32Platform::defaultWindowProc(WindowHandle window, std::uint32_t message,
                                         WParam wParam, LParam lParam) {
  return static_cast<LResult>(DefWindowProcA(static_cast<HWND>(window), message,
                                             static_cast<WPARAM>(wParam),
                                             static_cast<LPARAM>(lParam)));
}

std::uintptr_t Win32Platform::setTimer(WindowHandle window, std::uintptr_t id,
                                       std::uint32_t periodMs) {
  // Without a callback, the timer reports through WM_TIMER messages, which take the usual way
  // through windowProcedure.
  return SetTimer(static_cast<HWND>(window), id, periodMs, nullptr);
}

bool Win32Platform::killTimer(WindowHandle window, std::uintptr_t id) {
  return KillTimer(static_cast<HWND>(window), id) != 0;
}

CursorHandle Win32Platform::loadCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Arrow:
      // These are shared system cursors, so nobody has to destroy the handles.
      return LoadCursorA(nullptr, IDC_ARROW);
    case CursorShape::Hand:
      return LoadCursorA(nullptr, IDC_HAND);
    case CursorShape::SizeNS:
      return LoadCursorA(nullptr, IDC_SIZENS);
  }
  return nullptr;
}

void Win32Platform::setCursor(CursorHandle cursor) {
  SetCursor(static_cast<HCURSOR>(const_cast<void*>(cursor)));
}

// A request holds for one WM_MOUSELEAVE only; it must be made again once the mouse is back in the
// window.
void Win32Platform::trackMouseLeave(WindowHandle window) {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = static_cast<HWND>(window);
  track.dwHoverTime = 0;
  TrackMouseEvent(&track);
}

void Win32Platform::showMessageBox(const char* text) { MessageBoxA(nullptr, text, nullptr, MB_OK); }

void Win32Platform::openUrl(const char* url) {
  // Only web addresses go to the shell, and straight to the browser that
  // handles them: no command interpreter is involved.
  ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Platform::exitProcess(int code) {
  // ExitProcess ends the program without returning to WinMain, so its objects are not destroyed;
  // buffered file output is written out first.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

// On failure, openDirectDraw has already removed its window and *window is untouched, so the
// caller can go on to openCompatPresenter. On success, *window is filled only after WM_CREATE has
// been handled.
bool Win32Platform::openNativePresenter(const char* title, int width, int height, WindowProc proc,
                                        std::uint32_t classStyle, WindowHandle* window) {
  coreWindowProc = proc;
  width_ = width;
  height_ = height;
  chooseScale();
  if (!openDirectDraw(title, width, height, scale_, windowProcedure, classStyle)) return false;
  if (window != nullptr) *window = presenterWindow();
  return true;
}

bool Win32Platform::presentNative(const std::uint32_t* pixels) {
  const bool shown = presentDirectDraw(pixels);
  // Only frames that were shown are passed on, at the frame's own size rather than the enlarged
  // one.
  if (shown) dump_.write(pixels, width_, height_);
  return shown;
}

void Win32Platform::repaintNative() { repaintDirectDraw(); }

void Win32Platform::closeNativePresenter() { closeDirectDraw(); }

bool Win32Platform::openCompatPresenter(const char* title, int width, int height, WindowProc proc,
                                        std::uint32_t classStyle, WindowHandle* window) {
  coreWindowProc = proc;
  width_ = width;
  height_ = height;
  chooseScale();
  if (!openGdi(title, width, height, scale_, windowProcedure, classStyle)) return false;
  if (window != nullptr) *window = presenterWindow();
  return true;
}

bool Win32Platform::presentCompat(const std::uint32_t* pixels) {
  // Stored before presentGdi, which sends WM_PAINT and waits for it; paintCompat may run inside
  // that call and needs the new frame.
  framePixels_ = pixels;
  return presentGdi(pixels);
}

void Win32Platform::paintCompat() {
  paintGdi();
  // This runs with each paint, so a repaint requested by Windows passes the same frame to dump_
  // again.
  dump_.write(framePixels_, width_, height_);
}

void Win32Platform::closeCompatPresenter() { closeGdi(); }

}  // namespace lumi::win32
