#pragma once
// The operating-system services the musicdisk core needs, as a small
// interface. The SDL2 layer in platform/ implements it for the real program;
// tests install recording fakes. Nothing here includes a system header.
#include <cstdint>

namespace lumi {

using WindowHandle = void*;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using WindowProc = LResult (*)(WindowHandle, std::uint32_t, WParam, LParam);

// Message numbers the program handles (the usual Windows values).
enum : std::uint32_t {
  WM_CREATE = 1,
  WM_PAINT = 15,
  WM_CLOSE = 16,
  WM_KEYDOWN = 256,
  WM_CHAR = 258,
  WM_SYSCHAR = 262,
  WM_TIMER = 275,
  WM_MOUSEMOVE = 512,
  WM_LBUTTONDOWN = 513,
  WM_LBUTTONUP = 514,
  WM_LBUTTONDBLCLK = 515,
  WM_RBUTTONDOWN = 516,
  WM_RBUTTONDBLCLK = 518,
  WM_MOUSEWHEEL = 522,
  WM_MOUSELEAVE = 675,
  WM_USER = 1024,
  moduleEndMessage = WM_USER + 1,  // posted by the audio layer at a module's end
  animateMessage = WM_USER + 2,    // posted by the program to drive animation
};

// Virtual-key codes.
enum : std::uint32_t {
  VK_ESCAPE = 27,
  VK_PRIOR = 33,
  VK_NEXT = 34,
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
};

inline constexpr WParam MK_LBUTTON = 1;
// Bit 30 of a key message's lParam: the key was already down (an auto-repeat).
inline constexpr LParam kKeyRepeatBit = LParam{1} << 30;
inline constexpr std::uint32_t CS_DBLCLKS = 8;

// Pointer positions travel in lParam: row in the high 16 bits, column in the
// low 16 bits, both signed.
inline LParam makePointerParam(int row, int col) {
  return static_cast<LParam>(
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(row)) << 16) |
      static_cast<std::uint16_t>(col));
}
// A wheel message's wParam: the turn (+120 or -120 a notch) in the high 16
// bits, signed, and the held buttons in the low 16 bits.
inline WParam makeWheelParam(int delta, WParam buttons) {
  return (static_cast<WParam>(static_cast<std::uint16_t>(delta)) << 16) | buttons;
}
inline int pointerRow(LParam lp) {
  return static_cast<std::int16_t>((static_cast<std::uint32_t>(lp) >> 16) & 0xFFFF);
}
inline int pointerCol(LParam lp) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(lp) & 0xFFFF);
}

struct Message {
  WindowHandle window = nullptr;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

enum class CursorShape { Arrow, Hand, SizeNS };
using CursorHandle = const void*;

// Thread-safe posting; the audio layer uses it from its own thread.
class MessagePoster {
 public:
  virtual ~MessagePoster() = default;
  virtual bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                           LParam lParam) = 0;
};

// Everything else is called on the window thread only.
class Platform : public MessagePoster {
 public:
  // Clock and sleeping.
  virtual std::uint32_t timeMs() = 0;  // milliseconds, wraps at 2^32
  virtual void sleepMs(std::uint32_t ms) = 0;
  // The shortest time between two animation frames: one refresh of the
  // display. Where the rate is unknown, 60 frames a second.
  virtual std::uint32_t frameIntervalMs() { return 17; }

  // Message queue. getMessage blocks; it returns false when the loop should
  // end (a quit was posted), with the exit code in wParam.
  virtual bool getMessage(Message& out) = 0;
  // Removes one waiting message addressed to this window, if any.
  virtual bool peekWindowMessage(WindowHandle window, Message& out) = 0;
  virtual LResult dispatchMessage(const Message& msg) = 0;
  virtual LResult defaultWindowProc(WindowHandle window, std::uint32_t message, WParam wParam,
                                    LParam lParam) = 0;

  // Periodic timers by id: each tick posts one WM_TIMER (wParam = id); at most
  // one tick of a timer waits in the queue; killing drops a waiting tick.
  virtual std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id,
                                  std::uint32_t periodMs) = 0;
  virtual bool killTimer(WindowHandle window, std::uintptr_t id) = 0;

  // Cursors and pointer tracking.
  virtual CursorHandle loadCursor(CursorShape shape) = 0;
  virtual void setCursor(CursorHandle cursor) = 0;
  // After this, one WM_MOUSELEAVE follows when the pointer leaves the window.
  virtual void trackMouseLeave(WindowHandle window) = 0;

  // A message box with no owner, the system's default caption and one OK
  // button; returns when it is dismissed.
  virtual void showMessageBox(const char* text) = 0;
  // Opens a web address in the user's browser (no shell involved).
  virtual void openUrl(const char* url) = 0;
  // Ends the process at once with the code; static destructors do not run.
  [[noreturn]] virtual void exitProcess(int code) = 0;

  // Presenters. Each open creates the window (client area width x height,
  // centred, fixed size), stores nothing in the core, and returns the window
  // handle through *window. classStyle carries CS_DBLCLKS.
  //
  // The native presenter shows the frame through a surface in the display's
  // own pixel format, converting each row with the converter chosen at open.
  virtual bool openNativePresenter(const char* title, int width, int height, WindowProc proc,
                                   std::uint32_t classStyle, WindowHandle* window) = 0;
  virtual bool presentNative(const std::uint32_t* pixels) = 0;
  virtual void repaintNative() = 0;
  virtual void closeNativePresenter() = 0;
  // The compatibility presenter hands the 32-bit frame to the system to show.
  virtual bool openCompatPresenter(const char* title, int width, int height, WindowProc proc,
                                   std::uint32_t classStyle, WindowHandle* window) = 0;
  virtual bool presentCompat(const std::uint32_t* pixels) = 0;
  virtual void paintCompat() = 0;
  virtual void closeCompatPresenter() = 0;
};

}  // namespace lumi
