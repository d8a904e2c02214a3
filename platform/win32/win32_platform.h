#pragma once
// The Win32 implementation of the services the musicdisk core runs on. The
// core's window procedure is the window's own: every message the system
// delivers reaches it with its parameters as they are.
#include <cstdint>

#include "app/key_input.h"
#include "app/platform_api.h"
#include "display/frame_dump.h"
#include "platform/win32/win32_headers.h"

namespace lumi::win32 {

class Win32Platform final : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // The display scale of the window the next open makes: 1 to 8, or 0 for
  // the one that suits the primary monitor's DPI (app/command_line.h).
  void setDisplayScale(int scale) { requestedScale_ = scale; }
  // The scale of the open window (1 before one is open).
  int displayScale() const { return scale_; }

  // What the core's window procedure receives for a message Windows
  // delivers: pointer positions divided back to frame pixels, and media keys
  // as the program's own keys (app/key_input.h). Returns how many messages
  // were written to `out` (0 or more, at most KeyTranslator::kMaxMessages).
  int translate(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Message* out);

  std::uint32_t timeMs() override;
  void sleepMs(std::uint32_t ms) override;

  bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                   LParam lParam) override;
  bool getMessage(Message& out) override;
  bool peekWindowMessage(WindowHandle window, Message& out) override;
  LResult dispatchMessage(const Message& msg) override;
  LResult defaultWindowProc(WindowHandle window, std::uint32_t message, WParam wParam,
                            LParam lParam) override;

  std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) override;
  bool killTimer(WindowHandle window, std::uintptr_t id) override;

  CursorHandle loadCursor(CursorShape shape) override;
  void setCursor(CursorHandle cursor) override;
  void trackMouseLeave(WindowHandle window) override;

  void showMessageBox(const char* text) override;
  void openUrl(const char* url) override;
  [[noreturn]] void exitProcess(int code) override;

  bool openNativePresenter(const char* title, int width, int height, WindowProc proc,
                           std::uint32_t classStyle, WindowHandle* window) override;
  bool presentNative(const std::uint32_t* pixels) override;
  void repaintNative() override;
  void closeNativePresenter() override;
  bool openCompatPresenter(const char* title, int width, int height, WindowProc proc,
                           std::uint32_t classStyle, WindowHandle* window) override;
  bool presentCompat(const std::uint32_t* pixels) override;
  void paintCompat() override;
  void closeCompatPresenter() override;

 private:
  // Chooses the scale of a window about to open.
  void chooseScale();

  FrameDump dump_;
  KeyTranslator keys_;
  int requestedScale_ = 0;
  int scale_ = 1;
  int width_ = 0;
  int height_ = 0;
  const std::uint32_t* framePixels_ = nullptr;
  // The last message GetMessageA or PeekMessageA retrieved, with its time and
  // pointer position, so that dispatching it hands Windows the whole record.
  MSG last_{};
};

}  // namespace lumi::win32
