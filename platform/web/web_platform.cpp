#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assets/content_tables.h"

// The page's side of the platform: the page hands each program it starts an
// object of calls, Module.lumiPage (page.js).
EM_JS(void, lumi_page_show, (const std::uint8_t* rgba, int width, int height), {
  Module.lumiPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, lumi_page_cursor, (int shape), { Module.lumiPage.setCursor(shape); });
EM_JS(void, lumi_page_open_url, (const char* url), { Module.lumiPage.openUrl(UTF8ToString(url)); });
EM_JS(void, lumi_page_request_frame, (), { Module.lumiPage.requestFrame(); });
EM_JS(void, lumi_page_log_error, (const char* text), { console.error(UTF8ToString(text)); });
// Waits until the page lets the program go on (an event it posted, or `ms`
// milliseconds when ms >= 0): the program's stack is put aside meanwhile and
// the browser runs (an Asyncify import, see cmake/web-program.cmake).
EM_JS(void, lumi_page_wait, (int ms), {
  return Asyncify.handleSleep(function(wakeUp) { Module.lumiPage.sleep(ms, wakeUp); });
});
// Shows the end page and leaves the program: the page's signal unwinds every
// call of the program up to the page, which expects it and drops the program.
EM_JS(void, lumi_page_end, (int code), {
  Module.lumiPage.ended(code);
  throw Module.lumiPage.endSignal;
});

namespace lumi::platform {

namespace {
WebPlatform* theWebPlatform = nullptr;
}  // namespace

WebPlatform::WebPlatform() { theWebPlatform = this; }

WebPlatform::~WebPlatform() {
  if (theWebPlatform == this) theWebPlatform = nullptr;
}

WebPlatform* WebPlatform::active() { return theWebPlatform; }

void WebPlatform::start() {
  if (started_) return;
  started_ = true;
  startedAt_ = emscripten_get_now();
  requestFrame();
}

std::uint32_t WebPlatform::timeMs() {
  if (!started_) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now() - startedAt_));
}

void WebPlatform::sleepMs(std::uint32_t ms) {
  // The page's thread cannot sleep inside a handler: it waits out the time,
  // feeding the sound meanwhile, as the desktop's fades block their thread.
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
    animationWanted_ = true;
    requestFrame();
    return true;
  }
  post(Message{window, message, wParam, lParam});
  return true;
}

void WebPlatform::requestFrame() {
  // Before the start gesture only the first frame is drawn.
  if (!animationWanted_ || frameRequested_ || (!started_ && frameShown_)) return;
  frameRequested_ = true;
  lumi_page_request_frame();
}

void WebPlatform::animationFrame() {
  frameRequested_ = false;
  if (!animationWanted_ || window_ == nullptr) return;
  if (!started_ && frameShown_) return;
  animationWanted_ = false;
  post(Message{window_, animateMessage, 0, 0});
}

bool WebPlatform::getMessage(Message& out) {
  for (;;) {
    if (waitWork_) waitWork_();
    if (queue_.take(timeMs(), out)) return true;
    // The clock stands still before the start: no timer can come due.
    const std::int64_t wait = started_ ? queue_.msUntilNextTimer(timeMs()) : -1;
    lumi_page_wait(static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
  }
}

bool WebPlatform::peekWindowMessage(WindowHandle window, Message& out) {
  return queue_.takeFor(window, timeMs(), out);
}

LResult WebPlatform::dispatchMessage(const Message& msg) {
  if (msg.window == nullptr || msg.window != window_ || proc_ == nullptr) return 0;
  return proc_(msg.window, msg.message, msg.wParam, msg.lParam);
}

LResult WebPlatform::defaultWindowProc(WindowHandle window, std::uint32_t message, WParam,
                                       LParam) {
  if (message == WM_PAINT) queue_.validate(window);
  return 0;
}

// --- input ----------------------------------------------------------------------

void WebPlatform::keyDown(const KeyPress& key) {
  if (window_ == nullptr) return;
  const KeyTranslator::Messages m = keys_.pressed(window_, key);
  for (int i = 0; i < m.count; ++i) post(m.items[i]);
}

void WebPlatform::keyText(const char* utf8) {
  if (window_ == nullptr) return;
  const KeyTranslator::Messages m = keys_.typed(window_, utf8);
  for (int i = 0; i < m.count; ++i) post(m.items[i]);
}

void WebPlatform::pointerMoved(int row, int col, bool leftHeld) {
  if (window_ == nullptr) return;
  pointerInside_ = true;
  leftHeld_ = leftHeld;
  post(Message{window_, WM_MOUSEMOVE, leftHeld ? MK_LBUTTON : 0, makePointerParam(row, col)});
}

void WebPlatform::leftPressed(int row, int col) {
  if (window_ == nullptr) return;
  pointerInside_ = true;
  const std::uint32_t now = timeMs();
  const bool near = std::abs(row - lastPressRow_) <= 2 && std::abs(col - lastPressCol_) <= 2;
  pressCount_ = (pressCount_ > 0 && near && now - lastPressMs_ <= 500) ? pressCount_ + 1 : 1;
  lastPressMs_ = now;
  lastPressRow_ = row;
  lastPressCol_ = col;
  leftHeld_ = true;
  const bool second = pressCount_ % 2 == 0;
  post(Message{window_, second ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON,
               makePointerParam(row, col)});
}

void WebPlatform::leftReleased(int row, int col) {
  if (window_ == nullptr) return;
  leftHeld_ = false;
  post(Message{window_, WM_LBUTTONUP, 0, makePointerParam(row, col)});
}

void WebPlatform::rightPressed(int row, int col, bool leftHeld) {
  if (window_ == nullptr) return;
  pointerInside_ = true;
  leftHeld_ = leftHeld;
  post(Message{window_, WM_RBUTTONDOWN, (leftHeld ? MK_LBUTTON : 0) | 2, makePointerParam(row, col)});
}

void WebPlatform::wheel(int notches, int row, int col) {
  if (window_ == nullptr) return;
  const int step = notches > 0 ? 120 : -120;
  for (int n = notches > 0 ? notches : -notches; n > 0; --n) {
    post(Message{window_, WM_MOUSEWHEEL, makeWheelParam(step, leftHeld_ ? MK_LBUTTON : 0),
                 makePointerParam(row, col)});
  }
}

void WebPlatform::pointerLeft() {
  pointerInside_ = false;
  leftHeld_ = false;
  if (leaveTracked_ && window_ != nullptr) {
    leaveTracked_ = false;
    post(Message{window_, WM_MOUSELEAVE, 0, 0});
  }
}

// --- timers, cursors, pointer -------------------------------------------------

std::uintptr_t WebPlatform::setTimer(WindowHandle window, std::uintptr_t id,
                                     std::uint32_t periodMs) {
  return queue_.setTimer(window, id, periodMs, timeMs());
}

bool WebPlatform::killTimer(WindowHandle window, std::uintptr_t id) {
  return queue_.killTimer(window, id);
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
    post(Message{window, WM_MOUSELEAVE, 0, 0});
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
// A present hands no messages to the window procedure here: the browser
// delivers input only while the program waits in getMessage, so there is
// nothing waiting that the message loop would not take next.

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

bool WebPlatform::open(int width, int height, WindowProc proc, WindowHandle* window) {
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
  frameShown_ = true;
}

bool WebPlatform::openNativePresenter(const char*, int width, int height, WindowProc proc,
                                      std::uint32_t, WindowHandle* window) {
  return open(width, height, proc, window);
}

bool WebPlatform::presentNative(const std::uint32_t* pixels) {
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

bool WebPlatform::openCompatPresenter(const char*, int width, int height, WindowProc proc,
                                      std::uint32_t, WindowHandle* window) {
  return open(width, height, proc, window);
}

bool WebPlatform::presentCompat(const std::uint32_t* pixels) {
  if (window_ == nullptr) return true;
  show(pixels);
  return true;
}

void WebPlatform::paintCompat() {
  if (window_ != nullptr) queue_.validate(window_);
}

void WebPlatform::closeCompatPresenter() { closeNativePresenter(); }

}  // namespace lumi::platform

// --- what the page calls -----------------------------------------------------------
// Each call only posts; the page then lets the waiting program go on.

namespace {
lumi::platform::WebPlatform* page() { return lumi::platform::WebPlatform::active(); }
}  // namespace

extern "C" {

// The file name of piece `index` (0 up) in music/, as the page fetches it;
// null past the last.
EMSCRIPTEN_KEEPALIVE const char* lumi_music_file(int index) {
  const char* path = lumi::trackFileTablePath(index);
  if (path == nullptr) return nullptr;
  const char* name = std::strrchr(path, '\\');
  return name != nullptr ? name + 1 : path;
}

EMSCRIPTEN_KEEPALIVE void lumi_start() {
  if (page() != nullptr) page()->start();
}

EMSCRIPTEN_KEEPALIVE void lumi_animation_frame() {
  if (page() != nullptr) page()->animationFrame();
}

// A key going down: the browser's key code is the Windows virtual-key code.
EMSCRIPTEN_KEEPALIVE void lumi_key_down(int code, int repeat, int alt, int ctrl) {
  if (page() == nullptr || code <= 0 || code > 0xFF) return;
  lumi::KeyPress key;
  key.virtualKey = static_cast<std::uint32_t>(code);
  key.repeat = repeat != 0;
  key.alt = alt != 0;
  key.ctrl = ctrl != 0;
  page()->keyDown(key);
}

// The character the last key typed, as a Unicode code point.
EMSCRIPTEN_KEEPALIVE void lumi_key_char(int codePoint) {
  if (page() == nullptr || codePoint <= 0 || codePoint > 0xFFFF) return;
  char text[4] = {0, 0, 0, 0};
  if (codePoint < 0x80) {
    text[0] = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    text[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    text[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    text[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    text[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  page()->keyText(text);
}

// Pointer events in frame pixels: 0 move, 1 left press, 2 left release,
// 3 right press. `held` says whether the left button is down.
EMSCRIPTEN_KEEPALIVE void lumi_pointer(int kind, int row, int col, int held) {
  if (page() == nullptr) return;
  switch (kind) {
    case 0: page()->pointerMoved(row, col, held != 0); break;
    case 1: page()->leftPressed(row, col); break;
    case 2: page()->leftReleased(row, col); break;
    case 3: page()->rightPressed(row, col, held != 0); break;
    default: break;
  }
}

EMSCRIPTEN_KEEPALIVE void lumi_wheel(int notches, int row, int col) {
  if (page() != nullptr) page()->wheel(notches, row, col);
}

EMSCRIPTEN_KEEPALIVE void lumi_pointer_left() {
  if (page() != nullptr) page()->pointerLeft();
}

}  // extern "C"
