#pragma once
// Turns SDL events of the one window into the window messages the core
// handles (the Win32 numbers of app/platform_api.h).
#include <SDL.h>

#include <cstdint>

#include "app/key_input.h"
#include "app/platform_api.h"

namespace lumi::platform {

// The Win32 virtual-key code for an SDL key (media keys included), or 0
// when it has none.
std::uint32_t virtualKeyFor(SDL_Keycode key);

class EventTranslator {
 public:
  // The window whose events are translated: its handle for the messages and
  // SDL's id for it. Events of other windows give nothing.
  void attach(WindowHandle window, std::uint32_t sdlWindowId);
  void detach();
  // The client area's size: pointer motion outside it gives no message.
  void setClientSize(int width, int height);
  // The window shows every frame pixel as a scale x scale block; pointer
  // positions are divided back to frame pixels (1 to 8, 1 by default).
  void setScale(int scale) { scale_ = scale < 1 ? 1 : scale; }
  // Where the frame's top-left pixel is in the window (in full screen the
  // frame is centred on a larger window); (0, 0) by default.
  void setOrigin(int x, int y) {
    originX_ = x;
    originY_ = y;
  }

  // Arms the one WM_MOUSELEAVE that follows when the pointer leaves. When the
  // pointer is already outside, the message is due at once: returns true and
  // the caller posts it.
  bool trackLeave();

  // Everything one event can give, at most this many messages (a text of up
  // to 32 bytes, or a few wheel notches).
  static constexpr int kMaxMessages = 32;
  struct Result {
    Message messages[kMaxMessages];
    int count = 0;
    bool paint = false;  // the window needs repainting (coalesced by the queue)
    void add(const Message& m) {
      if (count < kMaxMessages) messages[count++] = m;
    }
    void add(const KeyTranslator::Messages& keys) {
      for (int i = 0; i < keys.count; ++i) add(keys.items[i]);
    }
  };
  Result translate(const SDL_Event& event);

  bool leaveTracked() const { return leaveTracked_; }

 private:
  // Keyboard events name the window with the keyboard focus, or none (0)
  // when SDL has not seen the focus arrive, as under an X server without a
  // window manager; the one window of the program takes both.
  bool forThisWindowKeyboard(std::uint32_t id) const { return id == sdlWindowId_ || id == 0; }

  // A pointer position in the window as the lParam of a frame position.
  LParam pointerParam(int y, int x) const;

  WindowHandle window_ = nullptr;
  std::uint32_t sdlWindowId_ = 0;
  int scale_ = 1;
  int originX_ = 0;
  int originY_ = 0;
  bool pointerInside_ = false;
  bool leaveTracked_ = false;
  bool leftHeld_ = false;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  // Key-downs and the text they type, as on every platform.
  KeyTranslator keys_;
};

}  // namespace lumi::platform
