#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

// The page's side of the platform (page.js installs Module.lumiPage).
EM_JS(void, lumi_page_show, (const std::uint8_t* rgba, int width, int height), {
  Module.lumiPage.show(rgba, width, height);
});
EM_JS(void, lumi_page_cursor, (int shape), { Module.lumiPage.setCursor(shape); });
EM_JS(void, lumi_page_open_url, (const char* url), { Module.lumiPage.openUrl(UTF8ToString(url)); });
EM_JS(void, lumi_page_request_frame, (), { Module.lumiPage.requestFrame(); });
EM_JS(void, lumi_page_wake_in, (int ms), { Module.lumiPage.wakeIn(ms); });
EM_JS(void, lumi_page_log_error, (const char* text), { console.error(UTF8ToString(text)); });
// Shows the end page and leaves the wasm code: the exception unwinds every
// call of the program up to the page's entry, which expects it.
EM_JS(void, lumi_page_end, (int code), {
  Module.lumiPage.ended(code);
  throw Module.lumiPage.endSignal;
});

namespace lumi::platform {

WebPlatform::WebPlatform() = default;

void WebPlatform::reset() {
  queue_ = std::make_unique<MessageQueue>();
  window_ = nullptr;
  proc_ = nullptr;
  animationWaiting_ = false;
  pumpDepth_ = 0;
  leaveTracked_ = false;
  currentCursor_ = nullptr;
}

std::uint32_t WebPlatform::timeMs() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

void WebPlatform::sleepMs(std::uint32_t ms) {
  // The page's thread cannot sleep: it waits out the time, feeding the sound
  // meanwhile, as the desktop's fades block their thread.
  const double end = emscripten_get_now() + ms;
  do {
    if (waitWork_) waitWork_();
  } while (emscripten_get_now() < end);
}

// --- messages -----------------------------------------------------------------

bool WebPlatform::postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                              LParam lParam) {
  if (message == animateMessage && window != nullptr && window == window_) {
    // One animation step per frame: further requests before it are the same.
    if (!animationWaiting_) {
      animationWaiting_ = true;
      lumi_page_request_frame();
    }
    return true;
  }
  queue_->post(Message{window, message, wParam, lParam});
  lumi_page_wake_in(0);
  return true;
}

bool WebPlatform::getMessage(Message& out) { return queue_->take(timeMs(), out); }

bool WebPlatform::peekWindowMessage(WindowHandle window, Message& out) {
  return queue_->takeFor(window, timeMs(), out);
}

LResult WebPlatform::dispatchMessage(const Message& msg) {
  if (msg.window == nullptr || msg.window != window_ || proc_ == nullptr) return 0;
  return proc_(msg.window, msg.message, msg.wParam, msg.lParam);
}

LResult WebPlatform::defaultWindowProc(WindowHandle window, std::uint32_t message, WParam,
                                       LParam) {
  if (message == WM_PAINT) queue_->validate(window);
  return 0;
}

void WebPlatform::handleWaiting() {
  if (pumpDepth_ > 0) return;
  ++pumpDepth_;
  Message msg;
  while (queue_->take(timeMs(), msg)) dispatchMessage(msg);
  --pumpDepth_;
  scheduleWake();
}

void WebPlatform::animationFrame() {
  if (animationWaiting_ && pumpDepth_ == 0) {
    animationWaiting_ = false;
    ++pumpDepth_;
    dispatchMessage(Message{window_, animateMessage, 0, 0});
    --pumpDepth_;
  }
  handleWaiting();
}

void WebPlatform::input(const Message& msg) {
  if (window_ == nullptr) return;
  queue_->post(msg);
  handleWaiting();
}

void WebPlatform::pumpWindowMessages() {
  if (window_ == nullptr || pumpDepth_ > 0) return;
  ++pumpDepth_;
  Message msg;
  while (window_ != nullptr && peekWindowMessage(window_, msg)) dispatchMessage(msg);
  --pumpDepth_;
}

void WebPlatform::scheduleWake() {
  const std::int64_t wait = queue_->msUntilNextTimer(timeMs());
  if (wait >= 0) lumi_page_wake_in(static_cast<int>(wait));
}

// --- timers, cursors, pointer -------------------------------------------------

std::uintptr_t WebPlatform::setTimer(WindowHandle window, std::uintptr_t id,
                                     std::uint32_t periodMs) {
  const std::uintptr_t result = queue_->setTimer(window, id, periodMs, timeMs());
  scheduleWake();
  return result;
}

bool WebPlatform::killTimer(WindowHandle window, std::uintptr_t id) {
  return queue_->killTimer(window, id);
}

CursorHandle WebPlatform::loadCursor(CursorShape shape) {
  const int index = static_cast<int>(shape);
  if (index < 0 || index > 2) return nullptr;
  return &cursorShapes_[index];
}

void WebPlatform::setCursor(CursorHandle cursor) {
  const auto* shape = static_cast<const int*>(cursor);
  if (shape < cursorShapes_ || shape >= cursorShapes_ + 3 || cursor == currentCursor_) return;
  currentCursor_ = cursor;
  lumi_page_cursor(*shape);
}

void WebPlatform::trackMouseLeave(WindowHandle window) {
  if (window == nullptr || window != window_) return;
  if (pointerInside_) {
    leaveTracked_ = true;
  } else {
    leaveTracked_ = false;
    queue_->post(Message{window, WM_MOUSELEAVE, 0, 0});
  }
}

void WebPlatform::pointerLeft() {
  pointerInside_ = false;
  if (leaveTracked_ && window_ != nullptr) {
    leaveTracked_ = false;
    input(Message{window_, WM_MOUSELEAVE, 0, 0});
  }
}

// --- message box, web address, end ------------------------------------------

void WebPlatform::showMessageBox(const char* text) { lumi_page_log_error(text); }

void WebPlatform::openUrl(const char* url) { lumi_page_open_url(url); }

void WebPlatform::exitProcess(int code) {
  lumi_page_end(code);
  std::abort();  // not reached: the page's end leaves the program
}

// --- the presenters: both copy the frame into the canvas ----------------------

void WebPlatform::toCanvasPixels(const std::uint32_t* frame, std::uint8_t* rgba,
                                 std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = frame[i];
    rgba[4 * i] = static_cast<std::uint8_t>(p >> 16);
    rgba[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba[4 * i + 2] = static_cast<std::uint8_t>(p);
    rgba[4 * i + 3] = 0xFF;
  }
}

bool WebPlatform::open(const char*, int width, int height, WindowProc proc, WindowHandle* window) {
  width_ = width;
  height_ = height;
  canvasPixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  window_ = &windowTag_;
  proc_ = proc;
  currentCursor_ = nullptr;
  setCursor(loadCursor(CursorShape::Arrow));
  if (window != nullptr) *window = window_;
  if (proc_ != nullptr) proc_(window_, WM_CREATE, 0, 0);
  return true;
}

void WebPlatform::show(const std::uint32_t* pixels) {
  if (window_ == nullptr || pixels == nullptr) return;
  toCanvasPixels(pixels, canvasPixels_.data(), canvasPixels_.size() / 4);
  lumi_page_show(canvasPixels_.data(), width_, height_);
}

bool WebPlatform::openNativePresenter(const char* title, int width, int height, WindowProc proc,
                                      std::uint32_t, WindowHandle* window) {
  return open(title, width, height, proc, window);
}

bool WebPlatform::presentNative(const std::uint32_t* pixels) {
  pumpWindowMessages();
  if (window_ == nullptr) return false;
  show(pixels);
  return true;
}

// The canvas keeps what it was given.
void WebPlatform::repaintNative() {}

void WebPlatform::closeNativePresenter() {
  window_ = nullptr;
  proc_ = nullptr;
}

bool WebPlatform::openCompatPresenter(const char* title, int width, int height, WindowProc proc,
                                      std::uint32_t, WindowHandle* window) {
  return open(title, width, height, proc, window);
}

bool WebPlatform::presentCompat(const std::uint32_t* pixels) {
  if (window_ == nullptr) return true;
  show(pixels);
  pumpWindowMessages();
  return true;
}

void WebPlatform::paintCompat() {
  if (window_ != nullptr) queue_->validate(window_);
}

void WebPlatform::closeCompatPresenter() { closeNativePresenter(); }

}  // namespace lumi::platform
