#pragma once
// The browser implementation of the services the musicdisk core runs on. The
// page (page.js) owns the canvas, the DOM events, the animation frames and
// the sound node; this class keeps the window's message queue and timers,
// turns the page's input into window messages, and shows frames on the
// canvas.
//
// The program runs its message loop as everywhere: getMessage waits, and
// while it waits the program's stack is put aside (Asyncify) and the browser
// runs. The page's events post into the queue through the lumi_* calls and
// then let the waiting loop go on. Animation messages are handed out on the
// browser's animation frames, one per frame.
//
// The page shows the program's first frame and waits for a start gesture
// (browsers start sound only after one): until start() the clock stands
// still at 0, so the first frame is the intro's first, and the intro runs
// from it once the gesture comes.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/key_input.h"
#include "app/message_queue.h"
#include "app/platform_api.h"

namespace lumi::platform {

class WebPlatform final : public Platform {
 public:
  WebPlatform();
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  // The one platform object of the page (the page's calls reach it here);
  // null before it is made.
  static WebPlatform* active();

  // Work to do while the program waits or sleeps (keeping the sound fed).
  void setWaitWork(std::function<void()> work) { waitWork_ = std::move(work); }

  // --- the page's calls ------------------------------------------------------
  // The start gesture: the clock runs from now on.
  void start();
  bool started() const { return started_; }
  // The browser's animation frame: the waiting animation message is due.
  void animationFrame();
  // A key going down (the browser's key code is the Windows virtual-key
  // code), and the text it types (UTF-8).
  void keyDown(const KeyPress& key);
  void keyText(const char* utf8);
  // Pointer events in frame pixels. A touch is a left button.
  void pointerMoved(int row, int col, bool leftHeld);
  void leftPressed(int row, int col);
  void leftReleased(int row, int col);
  void rightPressed(int row, int col, bool leftHeld);
  // Wheel notches, positive away from the user.
  void wheel(int notches, int row, int col);
  // The pointer left the canvas (or a touch ended).
  void pointerLeft();

  // --- Platform ---------------------------------------------------------------
  std::uint32_t timeMs() override;
  void sleepMs(std::uint32_t ms) override;
  // The browser's animation frames pace the animation.
  std::uint32_t frameIntervalMs() override { return 0; }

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
  // The page shows its end (the last frame dimmed, a line to start again)
  // and this program's run is over: nothing of it runs after this.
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
  bool open(int width, int height, WindowProc proc, WindowHandle* window);
  void show(const std::uint32_t* pixels);
  void post(const Message& msg) { queue_.post(msg); }
  // Asks the page for an animation frame when one is wanted and allowed.
  void requestFrame();

  MessageQueue queue_;
  KeyTranslator keys_;
  std::function<void()> waitWork_;
  bool started_ = false;
  double startedAt_ = 0;
  // The canvas stands for the window; its handle is this address.
  int windowTag_ = 0;
  WindowHandle window_ = nullptr;
  WindowProc proc_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  // An animation message was posted and waits for its frame; the page was
  // asked for one; a frame was shown.
  bool animationWanted_ = false;
  bool frameRequested_ = false;
  bool frameShown_ = false;
  bool pointerInside_ = false;
  bool leaveTracked_ = false;
  bool leftHeld_ = false;
  // Windows' double click: the second press within 500 ms and 2 pixels of
  // the first; a third press is a plain press again.
  std::uint32_t lastPressMs_ = 0;
  int lastPressRow_ = 0;
  int lastPressCol_ = 0;
  int pressCount_ = 0;
  int cursorShapes_[3] = {0, 1, 2};
  CursorHandle currentCursor_ = nullptr;
  std::vector<std::uint8_t> canvasPixels_;
};

}  // namespace lumi::platform
