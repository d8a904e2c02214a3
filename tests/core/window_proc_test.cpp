/*
 * Sends single window messages to a harness-driven disk and checks their outward effect: frames
 * presented, cursor updates, scroll position, and the recorded platform and audio calls. The
 * table-driven test brings the screen to a wanted state, sends one message and compares counters
 * from before and after it; the others cover auto-repeat ticks, painting and the exit sequence.
 * Part of the state lives in globals such as transition and scrollRepeatActive, and the tests
 * write the repeat globals only after the harness has reached its page.
 */
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace lumi {
namespace {

using testing::Harness;
using testing::ProcessExit;

struct DispatchCase {
  const char* name;
  std::int32_t state;  // the screen state to be in
  std::uint32_t message;
  WParam wParam;
  LParam lParam;
  bool repeatActive;   // an arrow's auto-repeat runs
  bool presents;       // cursor updated and frame presented
};

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, PresentsOnlyWhereItShould) {
  const DispatchCase& c = GetParam();
  Harness h;
  h.useFixtureMusic();
  if (c.state == ListShown) {
    h.reachListShown();
  } else {
    h.reachTextShown();
    if (c.state != TextShown) {
      // A fade that a change of piece began, followed until it is there.
      h.key(VK_RIGHT);
      // A fade-out is already there after the key, so the loop is for the fade-in that follows it.
      // Steps of 10 ms stop at the first match; the bound of 300 steps, 3000 ms in all, keeps a
      // state that never comes from hanging the test, and the assertion below then reports it.
      for (int t = 0; t < 300 && transition.state != c.state; ++t) h.runFor(10);
    }
  }
  ASSERT_EQ(transition.state, c.state) << c.name;
  // Assigned for both values, so the case does not depend on what the journey above left in the
  // global.
  scrollRepeatActive = c.repeatActive ? 1 : 0;
  // Reaching the state has already presented frames, so only the difference across the one message
  // counts.
  int presents = h.platform.presents, cursors = h.platform.cursorSets;
  LResult r = h.send(c.message, c.wParam, c.lParam);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(h.platform.presents - presents, c.presents ? 1 : 0) << c.name;
  EXPECT_EQ(h.platform.cursorSets - cursors, c.presents ? 1 : 0) << c.name;
}

const LParam kNowhere = makePointerParam(150, 300);

// Some rows work as pairs: while an arrow repeats, a scroll key presents nothing but the wheel
// still does, and a right click at the same point presents on the resting page but not during a
// fade. The wheel delta sits in the high word of wParam, hence 120 << 16.
INSTANTIATE_TEST_SUITE_P(
    WindowProc, Dispatch,
    ::testing::Values(
        DispatchCase{"unknown key", TextShown, WM_KEYDOWN, 65, 0, false, false},
        DispatchCase{"left", TextShown, WM_KEYDOWN, VK_LEFT, 0, false, true},
        DispatchCase{"page down", TextShown, WM_KEYDOWN, VK_NEXT, 0, false, true},
        DispatchCase{"scroll key while an arrow repeats", TextShown, WM_KEYDOWN, VK_DOWN, 0, true, false},
        DispatchCase{"scroll key on the list page", ListShown, WM_KEYDOWN, VK_END, 0, false, true},
        DispatchCase{"upper-case P", TextShown, WM_CHAR, 'P', 0, false, false},
        DispatchCase{"upper-case M", TextShown, WM_CHAR, 'M', 0, false, false},
        DispatchCase{"system character", TextShown, WM_SYSCHAR, 'm', 0, false, false},
        DispatchCase{"control character", TextShown, WM_CHAR, 13, 0, false, false},
        DispatchCase{"right double click", TextShown, WM_RBUTTONDBLCLK, 0, kNowhere, false, false},
        DispatchCase{"unknown character", TextShown, WM_CHAR, 'z', 0, false, false},
        DispatchCase{"d on the description page", TextShown, WM_CHAR, 'd', 0, false, true},
        DispatchCase{"equals", TextShown, WM_CHAR, '=', 0, false, true},
        DispatchCase{"unknown timer", TextShown, WM_TIMER, 9, 0, false, false},
        DispatchCase{"early repeat tick", TextShown, WM_TIMER, 2, 0, true, false},
        DispatchCase{"blink tick", TextShown, WM_TIMER, 1, 0, false, true},
        DispatchCase{"right click during a fade-in", TextFadeIn, WM_RBUTTONDOWN, 0, kNowhere, false, false},
        DispatchCase{"right click during a fade-out", TextFadeOut, WM_RBUTTONDOWN, 0, kNowhere, false, false},
        DispatchCase{"right click on the page", TextShown, WM_RBUTTONDOWN, 0, kNowhere, false, true},
        DispatchCase{"wheel while an arrow repeats", TextShown, WM_MOUSEWHEEL, WParam{120} << 16, kNowhere,
                     true, true},
        DispatchCase{"mouse move", TextShown, WM_MOUSEMOVE, 0, kNowhere, false, true},
        DispatchCase{"mouse leave", TextShown, WM_MOUSELEAVE, 0, 0, false, true},
        DispatchCase{"left press", TextShown, WM_LBUTTONDOWN, 1, kNowhere, false, true},
        DispatchCase{"left release", TextShown, WM_LBUTTONUP, 0, kNowhere, false, true},
        DispatchCase{"double click", TextShown, WM_LBUTTONDBLCLK, 1, kNowhere, false, true},
        DispatchCase{"end of a module no longer playing", TextShown, moduleEndMessage, 0, 0, false,
                     false}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) {
      std::string n = info.param.name;
      // Test names may not hold spaces or punctuation: "right click during a fade-in" becomes
      // "right_click_during_a_fade_in". Names must stay unique after this replacement. The cast
      // matters because isalnum is undefined for negative char values.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(WindowProc, RepeatTicksCountBeforeTheyScroll) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  scrollRepeatActive = 1;
  downRepeatTicks = 0;
  // Six ticks, t = 0 to 5, must neither present nor move the text.
  for (int t = 0; t <= 5; ++t) {
    int presents = h.platform.presents;
    h.send(WM_TIMER, 3);
    EXPECT_EQ(h.platform.presents, presents) << t;
    EXPECT_EQ(h.d().textScroll, 0);
  }
  h.send(WM_TIMER, 3);  // the seventh tick scrolls
  EXPECT_EQ(h.d().textScroll, -13);
  // The count runs on past the scrolling tick instead of starting again from zero.
  EXPECT_EQ(downRepeatTicks, 7);
}

TEST(WindowProc, PaintGoesToTheActivePresenter) {
  Harness h;
  h.send(WM_PAINT);
  EXPECT_TRUE(h.platform.hasCall("repaint"));
  // WM_PAINT is message 15, so painting also reaches the default handler.
  EXPECT_TRUE(h.platform.hasCall("default 15"));
  h.d().nativePresenterActive = 0;
  h.send(WM_PAINT);
  EXPECT_TRUE(h.platform.hasCall("paintCompat"));
  // 0x0999 is 2457 in decimal, the form in which the call log writes it.
  h.send(0x0999, 1, 2);
  EXPECT_TRUE(h.platform.hasCall("default 2457"));
}

TEST(WindowProc, EscapeAndCloseRunTheExitSequence) {
  for (std::uint32_t how : {std::uint32_t{WM_CLOSE}, std::uint32_t{WM_KEYDOWN}}) {
    Harness h;
    h.useFixtureMusic();
    h.startUp();
    // 800 ms of slide-in and 6000 ms of hold start track 1; the last 100 ms lead into the text's
    // fade-out.
    h.runFor(800 + 6000 + 100);  // mid-transition, a module playing
    // Copied before the exit sequence runs, so the expected calls below name the channel that was
    // playing.
    AudioHandle playing = musicChannel;
    ASSERT_NE(playing, 0u);
    try {
      h.send(how, how == WM_KEYDOWN ? WParam{VK_ESCAPE} : WParam{0});
      // The harness turns the process exit into an exception, so coming back from send is itself
      // the failure.
      FAIL() << "the exit sequence returned";
    } catch (const ProcessExit& e) {
      EXPECT_EQ(e.code, 0);
    }
    const std::string ch = std::to_string(playing);
    // Order matters here: the fade is started before the channel is freed, and the library goes
    // last. The slide's 400 is matched by the sleep of at least 400 ms checked below.
    std::vector<std::string> audioTail(h.audio.calls.end() - 3, h.audio.calls.end());
    EXPECT_EQ(audioTail, (std::vector<std::string>{"slide " + ch + " -1 -2 -101 400", "free " + ch,
                                                   "freeLibrary"}));
    EXPECT_GE(h.platform.sleptMs, 400u);
    EXPECT_EQ(h.platform.calls.back(), "exit 0");
    EXPECT_EQ(h.platform.calls[h.platform.calls.size() - 2], "closeNative");
  }
}

}  // namespace
}  // namespace lumi
