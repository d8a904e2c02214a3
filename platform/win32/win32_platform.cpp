#include "platform/win32/win32_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/presenters.h"

#include <mmsystem.h>
#include <shellapi.h>

namespace lumi::win32 {

namespace {

// The core's window procedure behind the window class; set before the
// window is created, since creation already sends WM_CREATE.
WindowProc coreWindowProc = nullptr;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (coreWindowProc == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return static_cast<LRESULT>(coreWindowProc(window, message, wParam, lParam));
}

Message toMessage(const MSG& msg) {
  return Message{msg.hwnd, msg.message, static_cast<WParam>(msg.wParam),
                 static_cast<LParam>(msg.lParam)};
}

}  // namespace

Win32Platform::Win32Platform() {
  const char* dump = std::getenv("LUMI_FRAME_DUMP");
  if (dump != nullptr && dump[0] != '\0') dumpPath_ = dump;
}

void Win32Platform::dumpFrame(const std::uint32_t* pixels) {
  if (dumpPath_ == nullptr || pixels == nullptr || width_ <= 0 || height_ <= 0) return;
  const std::string part = std::string(dumpPath_) + ".part";
  if (FILE* f = std::fopen(part.c_str(), "wb")) {
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    bool ok = std::fwrite(pixels, sizeof(std::uint32_t), count, f) == count;
    ok = std::fclose(f) == 0 && ok;
    if (ok) MoveFileExA(part.c_str(), dumpPath_, MOVEFILE_REPLACE_EXISTING);
  }
}

std::uint32_t Win32Platform::timeMs() { return timeGetTime(); }

void Win32Platform::sleepMs(std::uint32_t ms) { Sleep(ms); }

bool Win32Platform::postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                                LParam lParam) {
  return PostMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam),
                      static_cast<LPARAM>(lParam)) != 0;
}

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

bool Win32Platform::peekWindowMessage(WindowHandle window, Message& out) {
  if (!PeekMessageA(&last_, static_cast<HWND>(window), 0, 0, PM_REMOVE)) return false;
  out = toMessage(last_);
  return true;
}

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
  return SetTimer(static_cast<HWND>(window), id, periodMs, nullptr);
}

bool Win32Platform::killTimer(WindowHandle window, std::uintptr_t id) {
  return KillTimer(static_cast<HWND>(window), id) != 0;
}

CursorHandle Win32Platform::loadCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Arrow:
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
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

bool Win32Platform::openNativePresenter(const char* title, int width, int height, WindowProc proc,
                                        std::uint32_t classStyle, WindowHandle* window) {
  coreWindowProc = proc;
  width_ = width;
  height_ = height;
  if (!openDirectDraw(title, width, height, windowProcedure, classStyle)) return false;
  if (window != nullptr) *window = mainWindow;
  return true;
}

bool Win32Platform::presentNative(const std::uint32_t* pixels) {
  const bool shown = presentDirectDraw(pixels);
  if (shown) dumpFrame(pixels);
  return shown;
}

void Win32Platform::repaintNative() { repaintDirectDraw(); }

void Win32Platform::closeNativePresenter() { closeDirectDraw(); }

bool Win32Platform::openCompatPresenter(const char* title, int width, int height, WindowProc proc,
                                        std::uint32_t classStyle, WindowHandle* window) {
  coreWindowProc = proc;
  width_ = width;
  height_ = height;
  if (!openGdi(title, width, height, windowProcedure, classStyle)) return false;
  if (window != nullptr) *window = mainWindow;
  return true;
}

bool Win32Platform::presentCompat(const std::uint32_t* pixels) {
  framePixels_ = pixels;
  return presentGdi(pixels);
}

void Win32Platform::paintCompat() {
  paintGdi();
  dumpFrame(framePixels_);
}

void Win32Platform::closeCompatPresenter() { closeGdi(); }

}  // namespace lumi::win32
