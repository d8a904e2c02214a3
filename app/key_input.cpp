#include "app/key_input.h"

#include "app/keyboard_layout.h"

namespace lumi {

bool isMediaKey(std::uint32_t vk) { return vk >= VK_VOLUME_MUTE && vk <= VK_MEDIA_PLAY_PAUSE; }

KeyTranslator::Messages KeyTranslator::pressed(WindowHandle window, const KeyPress& key) {
  Messages out;
  last_ = key;
  // lParam as Windows fills it: repeat count 1, the scan code, Alt in bit 29
  // and the previous key state (an auto-repeat) in bit 30.
  const LParam repeatBit = key.repeat ? kKeyRepeatBit : 0;
  LParam lp = 1 | (static_cast<LParam>(key.scanCode) << 16) | repeatBit;
  if (isMediaKey(key.virtualKey)) {
    out.consumed = true;
    const LParam own = 1 | repeatBit;
    switch (key.virtualKey) {
      case VK_MEDIA_PLAY_PAUSE: out.add(Message{window, WM_CHAR, ' ', own}); break;
      case VK_MEDIA_NEXT_TRACK: out.add(Message{window, WM_KEYDOWN, VK_RIGHT, own}); break;
      case VK_MEDIA_PREV_TRACK: out.add(Message{window, WM_KEYDOWN, VK_LEFT, own}); break;
      case VK_VOLUME_UP: out.add(Message{window, WM_CHAR, '+', own}); break;
      case VK_VOLUME_DOWN: out.add(Message{window, WM_CHAR, '-', own}); break;
      case VK_VOLUME_MUTE: out.add(Message{window, WM_CHAR, 'm', own}); break;
      default: break;  // stop: the program has no such key
    }
    return out;
  }
  if (key.virtualKey == 0) return out;
  if (key.alt && !key.ctrl) {
    out.add(Message{window, WM_SYSKEYDOWN, key.virtualKey, lp | kKeyAltBit});
  } else {
    out.add(Message{window, WM_KEYDOWN, key.virtualKey, lp});
  }
  return out;
}

KeyTranslator::Messages KeyTranslator::typed(WindowHandle window, const char* utf8) {
  Messages out;
  if (utf8 == nullptr || isMediaKey(last_.virtualKey)) return out;
  // With Alt (and not Ctrl, which with Alt is AltGr) a key types a system
  // character; with Ctrl a letter types its control character and other
  // keys type nothing.
  const bool alt = last_.alt && !last_.ctrl;
  const bool ctrl = last_.ctrl && !last_.alt;
  const LParam lp = 1 | (last_.repeat ? kKeyRepeatBit : 0);
  for (const char* p = utf8; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      // A two-byte character: a Cyrillic letter counts as the Latin letter
      // on its key; everything else beyond ASCII types nothing.
      const unsigned char next = static_cast<unsigned char>(p[1]);
      if ((c & 0xE0) != 0xC0 || (next & 0xC0) != 0x80) continue;
      ++p;
      c = static_cast<unsigned char>(latinLetterOnRussianKey((c & 0x1Fu) << 6 | (next & 0x3Fu)));
      if (c == 0) continue;
    }
    if (alt) {
      out.add(Message{window, WM_SYSCHAR, c, lp | kKeyAltBit});
    } else if (ctrl) {
      const unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
      if (lower >= 'a' && lower <= 'z') out.add(Message{window, WM_CHAR, WParam(lower - 'a' + 1), lp});
    } else {
      out.add(Message{window, WM_CHAR, c, lp});
    }
  }
  return out;
}

}  // namespace lumi
