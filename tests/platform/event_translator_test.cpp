/*
 * Feeds hand-built SDL events to an EventTranslator and checks the window messages that come out.
 * Small builders fill in the event fields a test needs, run() turns one translation into a vector,
 * and every test but the last shares a fixture whose translator is already attached to a window of
 * 421 by 268 pixels. The translator keeps state between events: key modifiers and the repeat mark,
 * the held left button, whether the pointer is inside and whether its leaving is tracked. Tests of
 * that state therefore depend on the order in which they feed their events.
 */
#include "platform/sdl/event_translator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lumi::platform {
namespace {

// A made-up handle that the tests only compare with the window in each message. Nothing here
// dereferences it, so no real SDL window is needed.
WindowHandle const kWindow = reinterpret_cast<WindowHandle>(0x77);
constexpr std::uint32_t kWindowId = 5;

// The id of another window, or 0 for no window, can be passed to test how events are matched to
// the attached one. No modifier is set; a test that needs one writes keysym.mod afterwards.
SDL_Event keyDown(SDL_Keycode sym, bool repeat = false, std::uint32_t windowId = kWindowId) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = windowId;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  return e;
}

SDL_Event textInput(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = kWindowId;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

SDL_Event motion(int x, int y, std::uint32_t state) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = kWindowId;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.state = state;
  return e;
}

SDL_Event button(bool down, std::uint8_t which, int clicks, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = kWindowId;
  e.button.button = which;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = static_cast<std::uint8_t>(clicks);
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event wheel(int y, bool flipped = false, int x = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = kWindowId;
  e.wheel.x = x;
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = 30;
  e.wheel.mouseY = 40;
  return e;
}

SDL_Event windowEvent(SDL_WindowEventID id, std::uint32_t windowId = kWindowId) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId;
  e.window.event = static_cast<std::uint8_t>(id);
  return e;
}

// Copies the first count messages out of the result and drops its paint flag, so a test that cares
// about painting calls translate() itself.
std::vector<Message> run(EventTranslator& t, const SDL_Event& e) {
  EventTranslator::Result r = t.translate(e);
  return std::vector<Message>(r.messages, r.messages + r.count);
}

class Translation : public ::testing::Test {
 protected:
  // The client size decides which motions count as inside: columns 0 to 420 and rows 0 to 267.
  void SetUp() override {
    t.attach(kWindow, kWindowId);
    t.setClientSize(421, 268);
  }
  EventTranslator t;
};

TEST_F(Translation, KeysGiveTheirVirtualKeyCodes) {
  struct Case {
    SDL_Keycode sym;
    std::uint32_t vk;
  };
  // Letters and digits give their ASCII code, letters in upper case, so SDLK_a (97) must come out
  // as 65. The keypad's 5 has a code of its own, 101, apart from the 53 of the digit row.
  const Case cases[] = {
      {SDLK_ESCAPE, 27}, {SDLK_PAGEUP, 33}, {SDLK_PAGEDOWN, 34}, {SDLK_END, 35},
      {SDLK_HOME, 36},   {SDLK_LEFT, 37},   {SDLK_UP, 38},       {SDLK_RIGHT, 39},
      {SDLK_DOWN, 40},   {SDLK_a, 'A'},     {SDLK_z, 'Z'},       {SDLK_1, '1'},
      {SDLK_SPACE, 32},  {SDLK_RETURN, 13}, {SDLK_F1, 112},      {SDLK_KP_5, 101},
      {SDLK_MINUS, 189}, {SDLK_EQUALS, 187}, {SDLK_DELETE, 46},  {SDLK_LSHIFT, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    std::vector<Message> got = run(t, keyDown(c.sym));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, kWindow);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, c.vk);
    // Bit 30 of lParam marks a key that was already down, so a first press must leave it clear.
    EXPECT_EQ(got[0].lParam & (LParam{1} << 30), 0);
  }
}

TEST_F(Translation, AutoRepeatedKeysComeAgainMarkedAsRepeats) {
  std::vector<Message> got = run(t, keyDown(SDLK_RIGHT, true));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[0].wParam, VK_RIGHT);
  EXPECT_NE(got[0].lParam & (LParam{1} << 30), 0);
}

TEST_F(Translation, KeysWithoutACodeReleasesAndOtherWindowsGiveNothing) {
  EXPECT_TRUE(run(t, keyDown(SDLK_CALCULATOR)).empty());
  EXPECT_TRUE(run(t, keyDown(SDLK_ESCAPE, false, kWindowId + 1)).empty());
  // No window named: the keyboard focus never arrived; the one window takes it.
  EXPECT_EQ(run(t, keyDown(SDLK_ESCAPE, false, 0)).size(), 1u);
  SDL_Event up = keyDown(SDLK_ESCAPE);
  up.type = SDL_KEYUP;
  up.key.state = SDL_RELEASED;
  EXPECT_TRUE(run(t, up).empty());
}

TEST_F(Translation, TextGivesOneCharacterMessagePerAsciiCharacter) {
  struct Case {
    const char* text;
    std::string chars;
  };
  // The accented and Cyrillic characters take two bytes each, so a translator that worked byte by
  // byte would go wrong on them. The literal in the zhe case is split because a hex escape takes
  // in as many hex digits as follow: without the split, the 1 would become part of the escape.
  const Case cases[] = {
      {"a", "a"},           {"+=-", "+=-"},  {" ", " "},
      {"\xC3\xA9", ""},     // é: not ASCII, nothing
      {"a\xD0\xB6" "1", "a1"},  // Cyrillic zhe (on the ';' key) between two ASCII characters
      {"P", "P"},
      // The Russian layout's letters on the keys l, p, d, i, m act as those:
      // д з в ш ь; their capitals type nothing.
      {"\xD0\xB4\xD0\xB7\xD0\xB2\xD1\x88\xD1\x8C", "lpdim"},
      {"\xD0\x94\xD0\x97\xD0\x92\xD0\xA8\xD0\xAC", ""},
      {"\xD1\x8F\xD0\xB9", "zq"},  // я й: the corners of the layout
      {"\xD1\x91\xD1", ""},          // ё (no Latin letter), then a cut-off byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Message> got = run(t, textInput(c.text));
    std::string chars;
    for (const Message& m : got) {
      EXPECT_EQ(m.message, WM_CHAR);
      EXPECT_EQ(m.window, kWindow);
      chars.push_back(static_cast<char>(m.wParam));
    }
    EXPECT_EQ(chars, c.chars);
  }
}

TEST_F(Translation, MotionCarriesRowColumnAndTheLeftButton) {
  struct Case {
    int x, y;
    std::uint32_t state;
    WParam keys;
  };
  const Case cases[] = {
      {10, 20, 0, 0},
      {420, 267, SDL_BUTTON_LMASK, MK_LBUTTON},
      {0, 0, SDL_BUTTON_RMASK, 0},
  };
  for (const Case& c : cases) {
    std::vector<Message> got = run(t, motion(c.x, c.y, c.state));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(got[0].wParam, c.keys);
    EXPECT_EQ(pointerRow(got[0].lParam), c.y);
    EXPECT_EQ(pointerCol(got[0].lParam), c.x);
    // The whole lParam must hold the row in the high 16 bits and the column in the low 16: row 267
    // and column 420 give 0x010B01A4.
    EXPECT_EQ(static_cast<std::uint32_t>(got[0].lParam),
              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(c.y)) << 16) |
                  static_cast<std::uint16_t>(c.x));
  }
}

// Without capture the window hears of the pointer only over its client area:
// SDL's report of a motion that ends outside gives no message.
TEST_F(Translation, MotionOutsideTheClientAreaGivesNothing) {
  struct Case {
    int x, y;
    bool inside;
  };
  // The left and top edges belong to the area and the width and height do not: column 420 is
  // inside and 421 outside, although the left button is held throughout.
  const Case cases[] = {
      {-5, -3, false}, {-1, 10, false}, {10, -1, false}, {421, 10, false},
      {10, 268, false}, {500, 400, false}, {420, 267, true}, {0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::vector<Message> got = run(t, motion(c.x, c.y, SDL_BUTTON_LMASK));
    ASSERT_EQ(got.size(), c.inside ? 1u : 0u);
  }
}

// Characters as Windows gives them: Alt with a key types a system character
// (which the program ignores), Ctrl with a letter its control character and
// with anything else nothing; AltGr (Ctrl and Alt) types as usual.
TEST_F(Translation, ModifiersChangeWhichCharacterMessageAKeyGives) {
  struct Case {
    SDL_Keycode sym;
    std::uint16_t mods;
    const char* text;
    std::uint32_t message;  // 0: nothing
    WParam ch;
  };
  // A control character is the letter's place in the alphabet, the same for both cases: m is the
  // 13th letter and gives 13, and L typed with Ctrl and Shift gives 12.
  const Case cases[] = {
      {SDLK_m, KMOD_LALT, "m", WM_SYSCHAR, 'm'},
      {SDLK_m, KMOD_RALT, "m", WM_SYSCHAR, 'm'},
      {SDLK_EQUALS, KMOD_LCTRL, "=", 0, 0},
      {SDLK_1, KMOD_RCTRL, "1", 0, 0},
      {SDLK_m, KMOD_LCTRL, "m", WM_CHAR, 13},
      {SDLK_l, KMOD_LCTRL | KMOD_LSHIFT, "L", WM_CHAR, 12},
      {SDLK_q, KMOD_LCTRL | KMOD_LALT, "@", WM_CHAR, '@'},
      {SDLK_m, KMOD_LSHIFT, "M", WM_CHAR, 'M'},
      {SDLK_m, KMOD_CAPS, "M", WM_CHAR, 'M'},
      {SDLK_m, KMOD_NONE, "m", WM_CHAR, 'm'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " mods " << c.mods);
    SDL_Event down = keyDown(c.sym);
    down.key.keysym.mod = c.mods;
    // An SDL text event carries no modifiers, so the translator has to take them from the key-down
    // before it. Without this call the cases with Ctrl or Alt would come out as plain characters.
    run(t, down);
    std::vector<Message> got = run(t, textInput(c.text));
    if (c.message == 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, c.message);
    EXPECT_EQ(got[0].wParam, c.ch);
  }
}

// A character typed by an auto-repeat carries bit 30 like its key-down, so
// the program can tell a held digit from a new press.
TEST_F(Translation, CharactersOfAnAutoRepeatAreMarkedAsRepeats) {
  for (bool repeat : {false, true, false}) {
    run(t, keyDown(SDLK_3, repeat));
    std::vector<Message> got = run(t, textInput("3"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_CHAR);
    EXPECT_EQ((got[0].lParam & kKeyRepeatBit) != 0, repeat);
  }
}

TEST_F(Translation, ButtonsAndDoubleClicks) {
  struct Case {
    bool down;
    std::uint8_t which;
    int clicks;
    std::uint32_t message;  // 0: nothing
  };
  // SDL keeps counting quick clicks, while the messages alternate: odd counts give a plain down
  // and even counts a double click, so click 3 starts a new pair and click 4 completes it.
  // Releases of the left button ignore the count.
  const Case cases[] = {
      {true, SDL_BUTTON_LEFT, 1, WM_LBUTTONDOWN},
      {false, SDL_BUTTON_LEFT, 1, WM_LBUTTONUP},
      {true, SDL_BUTTON_LEFT, 2, WM_LBUTTONDBLCLK},
      {false, SDL_BUTTON_LEFT, 2, WM_LBUTTONUP},
      {true, SDL_BUTTON_LEFT, 3, WM_LBUTTONDOWN},
      {true, SDL_BUTTON_LEFT, 4, WM_LBUTTONDBLCLK},
      {true, SDL_BUTTON_RIGHT, 1, WM_RBUTTONDOWN},
      {true, SDL_BUTTON_RIGHT, 2, WM_RBUTTONDBLCLK},
      {true, SDL_BUTTON_RIGHT, 3, WM_RBUTTONDOWN},
      {false, SDL_BUTTON_RIGHT, 1, 0},
      {true, SDL_BUTTON_MIDDLE, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "down " << c.down << " button " << int(c.which)
                                    << " clicks " << c.clicks);
    std::vector<Message> got = run(t, button(c.down, c.which, c.clicks, 222, 9));
    if (c.message == 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, c.message);
    EXPECT_EQ(pointerRow(got[0].lParam), 9);
    EXPECT_EQ(pointerCol(got[0].lParam), 222);
  }
}

TEST_F(Translation, WheelGivesPlusOrMinus120PerNotchInTheHighWord) {
  struct Case {
    int y;
    bool flipped;
    std::vector<int> deltas;
  };
  // Several notches in one SDL event become as many separate messages, not one with a larger
  // delta: y = -3 gives three of -120. A flipped wheel reverses the sign.
  const Case cases[] = {
      {1, false, {120}},        {-1, false, {-120}},        {2, false, {120, 120}},
      {-3, false, {-120, -120, -120}}, {1, true, {-120}},  {0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.y << " flipped " << c.flipped);
    // The case with y = 0 scrolls sideways by one instead, so it shows that horizontal scrolling
    // gives nothing.
    std::vector<Message> got = run(t, wheel(c.y, c.flipped, c.y == 0 ? 1 : 0));
    ASSERT_EQ(got.size(), c.deltas.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].message, WM_MOUSEWHEEL);
      // The high word is signed, so it is cast back to 16 bits before comparing: -120 is stored as
      // 0xFF88, which would otherwise read as 65416.
      EXPECT_EQ(static_cast<std::int16_t>((got[i].wParam >> 16) & 0xFFFF), c.deltas[i]);
      EXPECT_EQ(got[i].wParam & 0xFFFF, 0u);
    }
  }
}

TEST_F(Translation, WheelWhileTheLeftButtonIsHeldCarriesItInTheLowWord) {
  // A wheel event has no field for held buttons, so the translator must remember this press.
  run(t, button(true, SDL_BUTTON_LEFT, 1, 5, 5));
  std::vector<Message> got = run(t, wheel(1));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam & 0xFFFF, MK_LBUTTON);
}

TEST_F(Translation, LeavingGivesOneLeaveMessageOnlyWhenTracked) {
  // Not tracked: leaving says nothing.
  run(t, windowEvent(SDL_WINDOWEVENT_ENTER));
  run(t, motion(3, 4, 0));
  EXPECT_TRUE(run(t, windowEvent(SDL_WINDOWEVENT_LEAVE)).empty());

  // Tracked after a move inside: exactly one leave message.
  run(t, windowEvent(SDL_WINDOWEVENT_ENTER));
  run(t, motion(3, 4, 0));
  EXPECT_FALSE(t.trackLeave());
  std::vector<Message> got = run(t, windowEvent(SDL_WINDOWEVENT_LEAVE));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_MOUSELEAVE);
  EXPECT_EQ(got[0].window, kWindow);
  EXPECT_EQ(got[0].wParam, 0u);
  // Tracking ends with the message it gives, so a second LEAVE is silent until trackLeave() is
  // called again.
  EXPECT_TRUE(run(t, windowEvent(SDL_WINDOWEVENT_LEAVE)).empty());
}

TEST_F(Translation, TrackingWhileThePointerIsAlreadyOutsideIsDueAtOnce) {
  run(t, motion(3, 4, 0));
  run(t, windowEvent(SDL_WINDOWEVENT_LEAVE));
  // The move was handled after the pointer had left: the leave is due now,
  // and no second one follows.
  EXPECT_TRUE(t.trackLeave());
  // True hands the leave to the caller, so no tracking may stay armed; otherwise the next LEAVE
  // event would report it twice.
  EXPECT_FALSE(t.leaveTracked());
  EXPECT_TRUE(run(t, windowEvent(SDL_WINDOWEVENT_LEAVE)).empty());
}

TEST_F(Translation, DragThatLeavesEndsWithLeaveAndNoButtonFlag) {
  run(t, windowEvent(SDL_WINDOWEVENT_ENTER));
  run(t, button(true, SDL_BUTTON_LEFT, 1, 10, 10));
  std::vector<Message> got = run(t, motion(10, 5, SDL_BUTTON_LMASK));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, MK_LBUTTON);
  t.trackLeave();
  got = run(t, windowEvent(SDL_WINDOWEVENT_LEAVE));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_MOUSELEAVE);
  EXPECT_EQ(got[0].wParam, 0u);
}

TEST_F(Translation, CloseAndExposure) {
  std::vector<Message> got = run(t, windowEvent(SDL_WINDOWEVENT_CLOSE));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_CLOSE);
  EventTranslator::Result r = t.translate(windowEvent(SDL_WINDOWEVENT_EXPOSED));
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.paint);
  EXPECT_FALSE(t.translate(windowEvent(SDL_WINDOWEVENT_MOVED)).paint);
  EXPECT_TRUE(run(t, windowEvent(SDL_WINDOWEVENT_CLOSE, kWindowId + 1)).empty());
}

// An unattached translator has no window to address, so even a close is dropped, and trackLeave()
// must not report a leave as due.
TEST(TranslationDetached, NothingBeforeAWindowIsAttached) {
  EventTranslator t;
  EXPECT_TRUE(run(t, keyDown(SDLK_ESCAPE)).empty());
  EXPECT_TRUE(run(t, windowEvent(SDL_WINDOWEVENT_CLOSE)).empty());
  EXPECT_FALSE(t.trackLeave());
}

}  // namespace
}  // namespace lumi::platform
