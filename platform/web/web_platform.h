#pragma once
// The browser implementation of the services the musicdisk core runs on. The
// page (page.js) owns the canvas, the DOM events, the animation frames and
// the sound; this class keeps the window's message queue and timers and is
// driven from the page: nothing here blocks waiting for input. Animation
// messages wait for the next animation frame; every other message is handled
// as soon as the page calls in (input, a timer's wake-up, fed sound).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/platform_api.h"
#include "platform/sdl/message_queue.h"

namespace lumi::platform {

class WebPlatform final : public Platform {
 public:
  WebPlatform();

  // Work to do while the thread waits in sleepMs (keeping the sound fed).
  void setWaitWork(std::function<void()> work) { waitWork_ = std::move(work); }

  // The page's calls. handleWaiting dispatches every message but animation;
  // animationFrame first dispatches the one waiting animation message.
  void handleWaiting();
  void animationFrame();
  // A translated input message: queued and handled at once.
  void input(const Message& msg);
  // The pointer left the canvas (or a touch ended): the armed WM_MOUSELEAVE.
  void pointerLeft();
  void pointerEntered() { pointerInside_ = true; }
  WindowHandle window() const { return window_; }
  // Forgets the window and every waiting message and timer (a fresh start).
  void reset();

  std::uint32_t timeMs() override;
  void sleepMs(std::uint32_t ms) override;
  // The browser's animation frames pace the animation.
  std::uint32_t frameIntervalMs() override { return 0; }

  bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                   LParam lParam) override;
  // There is no blocking loop in a page: the page's calls dispatch. This
  // hands out a waiting message when there is one and never waits.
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
  // The page shows its end: the last frame dimmed, a line to start again.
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

  // The frame as the canvas takes it: bytes R, G, B, A per pixel, opaque.
  static void toCanvasPixels(const std::uint32_t* frame, std::uint8_t* rgba, std::size_t count);

 private:
  bool open(const char* title, int width, int height, WindowProc proc, WindowHandle* window);
  void show(const std::uint32_t* pixels);
  // Dispatches the waiting messages of the window once, not nested.
  void pumpWindowMessages();
  // Asks the page to call back when the next timer is due.
  void scheduleWake();

  std::unique_ptr<MessageQueue> queue_ = std::make_unique<MessageQueue>();
  std::function<void()> waitWork_;
  // The canvas stands for the window; its handle is this address.
  int windowTag_ = 0;
  WindowHandle window_ = nullptr;
  WindowProc proc_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool animationWaiting_ = false;
  int pumpDepth_ = 0;
  bool pointerInside_ = false;
  bool leaveTracked_ = false;
  int cursorShapes_[3] = {0, 1, 2};
  CursorHandle currentCursor_ = nullptr;
  std::vector<std::uint8_t> canvasPixels_;
};

}  // namespace lumi::platform
