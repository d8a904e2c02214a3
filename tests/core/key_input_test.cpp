// Key-downs and typed text of any platform as window messages.
#include "app/key_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumi {
namespace {

WindowHandle const kWindow = reinterpret_cast<WindowHandle>(0x51);

std::vector<Message> all(const KeyTranslator::Messages& m) {
  return std::vector<Message>(m.items, m.items + m.count);
}

// Every key that gives a message gives one, with bit 30 exactly when the key
// was auto-repeated: the media keys too, which become the program's own keys.
TEST(KeyTranslator, EveryKeyMarksItsAutoRepeats) {
  struct Case {
    std::uint32_t vk;
    std::uint32_t message;
    WParam wParam;
  };
  const Case cases[] = {
      {VK_RIGHT, WM_KEYDOWN, VK_RIGHT},
      {VK_ESCAPE, WM_KEYDOWN, VK_ESCAPE},
      {'A', WM_KEYDOWN, 'A'},
      {VK_MEDIA_NEXT_TRACK, WM_KEYDOWN, VK_RIGHT},
      {VK_MEDIA_PREV_TRACK, WM_KEYDOWN, VK_LEFT},
      {VK_MEDIA_PLAY_PAUSE, WM_CHAR, ' '},
      {VK_VOLUME_UP, WM_CHAR, '+'},
      {VK_VOLUME_DOWN, WM_CHAR, '-'},
      {VK_VOLUME_MUTE, WM_CHAR, 'm'},
  };
  for (const Case& c : cases) {
    for (bool repeat : {false, true}) {
      SCOPED_TRACE(testing::Message() << "key " << c.vk << (repeat ? " repeated" : ""));
      KeyTranslator t;
      KeyPress key;
      key.virtualKey = c.vk;
      key.repeat = repeat;
      const std::vector<Message> got = all(t.pressed(kWindow, key));
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].window, kWindow);
      EXPECT_EQ(got[0].message, c.message);
      EXPECT_EQ(got[0].wParam, c.wParam);
      EXPECT_EQ((got[0].lParam & kKeyRepeatBit) != 0, repeat);
    }
  }
  KeyTranslator t;
  KeyPress stop;
  stop.virtualKey = VK_MEDIA_STOP;
  EXPECT_TRUE(all(t.pressed(kWindow, stop)).empty());
  EXPECT_TRUE(all(t.pressed(kWindow, KeyPress{})).empty());
}

// Alt with any key is a system key, left to the default handling; AltGr
// (Ctrl with Alt) and Ctrl alone are not.
TEST(KeyTranslator, AltMakesSystemKeysAndCharacters) {
  struct Case {
    bool alt, ctrl;
    const char* text;
    std::uint32_t keyMessage;
    std::uint32_t charMessage;  // 0: no character
    WParam ch;
  };
  const Case cases[] = {
      {true, false, "l", WM_SYSKEYDOWN, WM_SYSCHAR, 'l'},
      {false, false, "l", WM_KEYDOWN, WM_CHAR, 'l'},
      {true, true, "@", WM_KEYDOWN, WM_CHAR, '@'},
      {false, true, "l", WM_KEYDOWN, WM_CHAR, 12},
      {false, true, "1", WM_KEYDOWN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " alt " << c.alt << " ctrl " << c.ctrl);
    KeyTranslator t;
    KeyPress key;
    key.virtualKey = 'L';
    key.alt = c.alt;
    key.ctrl = c.ctrl;
    const std::vector<Message> down = all(t.pressed(kWindow, key));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].message, c.keyMessage);
    EXPECT_EQ((down[0].lParam & kKeyAltBit) != 0, c.keyMessage == WM_SYSKEYDOWN);
    const std::vector<Message> typed = all(t.typed(kWindow, c.text));
    if (c.charMessage == 0) {
      EXPECT_TRUE(typed.empty());
      continue;
    }
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].message, c.charMessage);
    EXPECT_EQ(typed[0].wParam, c.ch);
  }
  // Alt with an arrow: a system key, not the arrow the core acts on.
  KeyTranslator t;
  KeyPress altLeft;
  altLeft.virtualKey = VK_LEFT;
  altLeft.alt = true;
  EXPECT_EQ(all(t.pressed(kWindow, altLeft))[0].message, WM_SYSKEYDOWN);
}

// Text takes the repeat bit of the key that typed it; a media key's text is
// not the user's, and characters outside ASCII give nothing.
TEST(KeyTranslator, TextFollowsItsKey) {
  KeyTranslator t;
  KeyPress three;
  three.virtualKey = '3';
  for (bool repeat : {false, true, false}) {
    three.repeat = repeat;
    t.pressed(kWindow, three);
    const std::vector<Message> got = all(t.typed(kWindow, "3"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ((got[0].lParam & kKeyRepeatBit) != 0, repeat);
  }
  EXPECT_EQ(all(t.typed(kWindow, "a\xc3\xa9z")).size(), 2u);
  KeyPress play;
  play.virtualKey = VK_MEDIA_PLAY_PAUSE;
  t.pressed(kWindow, play);
  EXPECT_TRUE(all(t.typed(kWindow, " ")).empty());
}

}  // namespace
}  // namespace lumi
