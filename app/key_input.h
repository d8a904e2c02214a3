#pragma once
// Keyboard input of every platform turned into the window messages the core
// handles, as Windows makes them: a key going down gives WM_KEYDOWN, or
// WM_SYSKEYDOWN while Alt is held without Ctrl; the text it types gives
// WM_CHAR, or WM_SYSCHAR with Alt, or a control character with Ctrl. An
// auto-repeat sets bit 30 of lParam on every message it gives. The
// keyboard's media keys become the program's own keys (play/pause as Space,
// next and previous as Right and Left, volume up, down and mute as +, - and
// m), repeat bit included.
//
// A platform describes each key-down in the neutral KeyPress (the Win32
// virtual-key code of the key) and hands the text a key types to typed();
// where text comes as an event of its own (SDL), it belongs to the last
// key-down, whose repeat and modifiers it takes.
#include <cstdint>

#include "app/platform_api.h"

namespace lumi {

// The media keys' virtual-key codes.
enum : std::uint32_t {
  VK_VOLUME_MUTE = 0xAD,
  VK_VOLUME_DOWN = 0xAE,
  VK_VOLUME_UP = 0xAF,
  VK_MEDIA_NEXT_TRACK = 0xB0,
  VK_MEDIA_PREV_TRACK = 0xB1,
  VK_MEDIA_STOP = 0xB2,
  VK_MEDIA_PLAY_PAUSE = 0xB3,
};
inline constexpr std::uint32_t WM_SYSKEYDOWN = 260;
// Bit 29 of a key message's lParam: Alt was held.
inline constexpr LParam kKeyAltBit = LParam{1} << 29;

struct KeyPress {
  std::uint32_t virtualKey = 0;  // 0: a key without one (gives no key message)
  std::uint8_t scanCode = 0;
  bool repeat = false;  // the key was already down: an auto-repeat
  bool alt = false;
  bool ctrl = false;
};

class KeyTranslator {
 public:
  // At most this many messages for one call (a text of up to 32 bytes).
  static constexpr int kMaxMessages = 32;
  struct Messages {
    Message items[kMaxMessages];
    int count = 0;
    // True when the key is one the translator answered fully (a media key):
    // any text it types is not the user's.
    bool consumed = false;
    void add(const Message& m) {
      if (count < kMaxMessages) items[count++] = m;
    }
  };

  // The messages for a key going down.
  Messages pressed(WindowHandle window, const KeyPress& key);
  // The messages for text the last pressed key typed (UTF-8). A Cyrillic
  // letter counts as the Latin letter on its key of the Russian layout;
  // other characters outside ASCII give nothing.
  Messages typed(WindowHandle window, const char* utf8);
  // Forgets the last key (the window was closed or lost the keyboard).
  void reset() { last_ = KeyPress{}; }

 private:
  KeyPress last_;
};

// Whether a virtual-key code is one of the media keys above.
bool isMediaKey(std::uint32_t virtualKey);

}  // namespace lumi
