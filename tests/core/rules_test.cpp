// Rules that one changed line could break unseen: the composer's arithmetic
// away from easy fractions, the fade before a module is freed, the screen
// states each input needs, the list's rows, the arrows and the play button's
// looks, and single rows of the window procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/frame_checks.h"
#include "tests/support/harness.h"

namespace lumi {
namespace {

using testing::blendPixel;
using testing::fixtureModuleBytes;
using testing::ProcessExit;
using testing::findOpaquePixel;
using testing::Harness;
using testing::rectEquals;

// WM_MOUSEWHEEL carries its delta as a signed 16-bit value in the high word. Narrowing to 16 bits
// before widening keeps the sign of a negative delta out of the bits above: -120 becomes 0xFF88,
// so the parameter is 0xFF880000.
WParam wheel(int delta) { return WParam{static_cast<std::uint16_t>(delta)} << 16; }

// Row 2 lies above the text view and away from every control: it shows the
// background with the panel picture blended at column `slide`.
void expectPanelRowAt(MusicDisk& d, int slide, const Image& panelPicture) {
  // ASSERT_EQ returns from this helper at the first wrong column, which keeps one bad slide from
  // printing a failure for each column. The caller still goes on to its next case.
  for (int c = 0; c < kFrameCols; ++c) {
    const std::uint32_t bg = d.background.image.at(2, c);
    // Frame column c shows panel column c - slide. With slide -143 frame column 0 shows panel
    // column 143; with slide 276 columns 0 to 275 lie left of the panel and stay bare background.
    const int pc = c - slide;
    std::uint32_t want = bg;
    if (pc >= 0 && pc < panelPicture.cols) {
      const std::uint32_t s = panelPicture.at(2, pc);
      // The picture pixel's own top byte is its blending weight, so see-through parts of the panel
      // must let the background through here too.
      want = blendPixel(bg, s, static_cast<int>(s >> 24));
    }
    ASSERT_EQ(d.frame.at(2, c), want) << "column " << c << " slide " << slide;
  }
}

// --- the composer -------------------------------------------------------------

TEST(Composer, SlideColumnsTruncateTowardZero) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  // The fractions tell truncation from its neighbours: -143.9136 must give -143, where rounding
  // down gives -144, and 276.9136 must give 276, where rounding to nearest gives 277.
  struct Case {
    std::int32_t state;
    int elapsed;  // of 10000 ms
    int slide;
    bool mirrored;
  };
  // p = 0.5003: -288 + 144.0864 = -143.9136, -144.0864, 421 - 144.0864 =
  // 276.9136 and 133 + 144.0864 = 277.0864; p = 0.7: -86.4, -201.6, 219.4, 334.6.
  const Case cases[] = {
      {IntroSlideIn, 5003, -143, false}, {TextSlideIn, 5003, -143, false},
      {TextSlideOut, 5003, -144, false}, {ListSlideIn, 5003, 276, true},
      {ListSlideOut, 5003, 277, true},   {IntroSlideIn, 7000, -86, false},
      {TextSlideIn, 7000, -86, false},   {TextSlideOut, 7000, -201, false},
      {ListSlideIn, 7000, 219, true},    {ListSlideOut, 7000, 334, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " at " + std::to_string(c.elapsed));
    const bool list = c.state == ListSlideIn || c.state == ListSlideOut;
    // A transition of 10000 ms makes each elapsed millisecond one ten-thousandth of the way, so
    // 5003 is exactly p = 0.5003. The image passed must suit the state: the list for list slides,
    // the intro text for the intro, otherwise the current track's text.
    transition.begin(c.state, 10000,
                     list ? &d.trackListView.image
                     : c.state == IntroSlideIn ? &d.introText.image
                                               : d.currentTextImage());
    // Only the clock moves and no timer runs, so the frame is composed at exactly this fraction
    // and the state cannot advance first.
    h.platform.now += static_cast<std::uint32_t>(c.elapsed);
    EXPECT_FALSE(d.composeFrame());
    expectPanelRowAt(d, c.slide, c.mirrored ? d.panelMirror.image : d.panel.image);
  }
}

TEST(Composer, FadeOpacitiesTruncateAtEveryFraction) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  // An ink pixel of track 1's English page inside the view.
  const Image& page = d.tracks[0].textImages[0];
  int ir = -1, ic = -1;
  ASSERT_TRUE(findOpaquePixel(page, 20, 240, 20, 180, ir, ic));
  // Page coordinates become frame coordinates by adding the view's origin alone. The sum has no
  // scroll term, so it holds only while the page is at its top.
  const int fr = d.textViewOrigin.row + ir, fc = d.textViewOrigin.col + ic;
  h.key(VK_RIGHT);
  ASSERT_EQ(h.state(), TextFadeOut);
  // Restarts the transition in the wanted state, advances the clock by the elapsed time and
  // returns the composed colour at the chosen ink pixel. Each call begins a new transition, so the
  // time added by earlier calls does not count towards it.
  auto composeAt = [&](std::int32_t state, int elapsed) {
    transition.begin(state, 10000, &page);
    h.platform.now += static_cast<std::uint32_t>(elapsed);
    d.composeFrame();
    return d.frame.at(fr, fc);
  };
  // At the end of a fade-out the opacity is 256 - 256 = 0, so this reads what lies beneath the
  // text. The expected colours below are blended over it.
  const std::uint32_t paper = composeAt(TextFadeOut, 10000);  // opacity 0
  // If ink and paper had the same colour, every opacity would give the same pixel and the cases
  // below could not fail.
  ASSERT_NE(paper, page.at(ir, ic));
  // Fading out truncates after the subtraction: at 3333 ms, 256 - 85.32 = 170.68 gives 170,
  // whereas subtracting an already truncated 85 would give 171.
  struct Case {
    std::int32_t state;
    int elapsed;  // of 10000 ms
    int opacity;
  };
  // In: trunc(p * 256); out: trunc(256 - p * 256).
  const Case cases[] = {
      {TextFadeIn, 3333, 85},   // 85.32
      {TextFadeIn, 6667, 170},  // 170.68
      {TextFadeIn, 9000, 230},  // 230.4
      {TextFadeOut, 3333, 170},  // 170.68
      {TextFadeOut, 6667, 85},   // 85.32
      {TextFadeOut, 9000, 25},   // 25.6
  };
  for (const Case& c : cases) {
    const std::uint32_t ink = page.at(ir, ic);
    // The pixel's alpha is scaled by the opacity in 256ths, dropping the remainder: alpha 255 at
    // opacity 85 is 21675 >> 8 = 84.
    const int weight = (static_cast<int>(ink >> 24) * c.opacity) >> 8;
    EXPECT_EQ(composeAt(c.state, c.elapsed), blendPixel(paper, ink, weight))
        << "state " << c.state << " at " << c.elapsed;
  }
}

TEST(Composer, TheIntroRampClearsMute) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  h.runFor(900);
  ASSERT_EQ(h.state(), IntroHold);
  MusicDisk& d = h.d();
  // Muting during the hold sets the state that the volume ramp must later undo; the music volume
  // drops to 0 at once.
  h.chr('m');
  ASSERT_EQ(d.muted, 1);
  EXPECT_EQ(h.audio.musicVolume, 0);
  // The clock jumps first and the pump follows, so the ramp is seen well under way in one step.
  h.platform.now += 1500;
  h.pump();
  EXPECT_EQ(d.muted, 0);
  EXPECT_GT(d.volume, 20);
  // The stored volume and the one handed to the audio side must agree, or the knob would show a
  // level that is not heard.
  EXPECT_EQ(h.audio.musicVolume, d.volume);
  // The frame shows the normal dot, not the muted one.
  const Image& dot = d.knobDot.image;
  for (int r = 0; r < dot.rows; ++r)
    for (int c = 0; c < dot.cols; ++c) {
      // The dot is compared where it was last drawn, blended by its own alpha over the plain
      // background.
      const std::uint32_t s = dot.at(r, c);
      const std::uint32_t bg = d.background.image.at(lastDotRow + r, lastDotCol + c);
      ASSERT_EQ(d.frame.at(lastDotRow + r, lastDotCol + c),
                blendPixel(bg, s, static_cast<int>(s >> 24)))
          << r << "," << c;
    }
}

TEST(Composer, ThePanelSlidesBackInOverTheTransitionTime) {
  Harness h;
  h.useFixtureMusic();
  h.reachListShown();
  // Closing the list takes two slides in a row, the list out and then the text in. After 800 ms
  // the second has just begun.
  h.chr('d');
  h.runFor(800);
  ASSERT_EQ(h.state(), TextSlideIn);
  EXPECT_EQ(transition.durationMs, 800);
  // 700 of the 800 ms have passed, so the text is still sliding; the next 200 ms carry it past the
  // end.
  h.runFor(700);  // trackChangeMs would have ended it by now
  EXPECT_EQ(h.state(), TextSlideIn);
  h.runFor(200);
  EXPECT_EQ(h.state(), TextShown);
}

// --- playback -----------------------------------------------------------------

// A change fades the piece it leaves for 200 ms while the window goes on:
// the next piece waits, loaded and silent, and starts when the fade ends.
TEST(Playback, AModuleFadesFor200MsBeforeItIsFreedAndTheWindowNeverWaits) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const AudioHandle old = h.audio.lastLoaded;
  ASSERT_NE(old, 0u);
  // Slept time and clock are both noted before the key, so a wait of either kind inside the key
  // handler would show up.
  const std::uint32_t slept = h.platform.sleptMs;
  const std::uint32_t before = h.platform.now;
  h.key(VK_RIGHT);
  EXPECT_EQ(h.platform.sleptMs, slept);
  EXPECT_EQ(h.platform.now, before);
  const AudioHandle next = h.audio.lastLoaded;
  ASSERT_NE(next, old);
  // The fade is handed to the audio side as a slide to volume 0 over 200 ms, while the new module
  // is loaded but not yet playing.
  EXPECT_TRUE(h.audio.hasCall("slide " + std::to_string(old) + " -1 0 -101 200"));
  EXPECT_FALSE(h.audio.channels.at(next).playing);

  // 150 ms is inside the 200 ms fade and the further 80 ms make 230, just past it. The old module
  // must survive the first check and be gone by the second.
  h.runFor(150);
  EXPECT_EQ(h.audio.channels.count(old), 1u) << "freed before its fade ended";
  EXPECT_FALSE(h.audio.channels.at(next).playing);
  h.runFor(80);
  EXPECT_EQ(h.audio.channels.count(old), 0u) << "not freed after its fade";
  ASSERT_TRUE(h.audio.channels.at(next).playing);
  // It starts from silence and ramps up, and its end is reported.
  const std::string n = std::to_string(next);
  const auto& calls = h.audio.calls;
  // A call that was never made is found as end(), so a missing free or setAttributes fails the
  // strict comparisons below. The volume must be 0 before play, otherwise the piece would start
  // with a loud moment before its ramp.
  auto freed = std::find(calls.begin(), calls.end(), "free " + std::to_string(old));
  auto silent = std::find(calls.begin(), calls.end(), "setAttributes " + n + " -1 0 -101");
  auto played = std::find(calls.begin(), calls.end(), "play " + n + " 0");
  EXPECT_LT(freed, silent);
  EXPECT_LT(silent, played);
  EXPECT_TRUE(h.audio.channels.at(next).endArmed);
  EXPECT_FALSE(h.platform.timers.count(kFadeOutTimer)) << "the fade timer runs on at rest";
}

// Quick separate choices during one fade: the fade runs on undisturbed, each
// choice that was overtaken is freed unheard, and only the last one plays.
TEST(Playback, ChangesDuringAFadeRetargetItAndOnlyTheLastPlays) {
  // The index passed to press matters only to the digits, where 0 to 4 become the keys 2 to 6. The
  // track is counted from 0: five steps right from 0 reach 5, and five steps left wrap round the
  // seven tracks through 6, 5, 4 and 3 to 2.
  struct Burst {
    const char* name;
    void (*press)(Harness&, int i);
    int track;
  };
  const Burst bursts[] = {
      {"Right", [](Harness& h, int) { h.key(VK_RIGHT); }, 5},
      {"digits", [](Harness& h, int i) { h.chr(static_cast<WParam>('2' + i)); }, 5},
      {"Left", [](Harness& h, int) { h.key(VK_LEFT); }, 2},
  };
  for (const Burst& b : bursts) {
    Harness h;
    h.useFixtureMusic();
    h.reachTextShown();
    const AudioHandle old = h.audio.lastLoaded;
    // Slides made while reaching the text page are counted first, so that the difference taken
    // later covers the burst alone.
    const int slidesBefore = h.audio.countCalls("slide ");
    std::vector<AudioHandle> chosen;
    // Five presses 30 ms apart take 150 ms, so each lands inside the first press's 200 ms fade.
    // The 100 ms run afterwards takes the total to 250 and past its end.
    for (int i = 0; i < 5; ++i) {
      b.press(h, i);
      chosen.push_back(h.audio.lastLoaded);
      h.runFor(30);
    }
    EXPECT_EQ(h.d().currentTrack, b.track) << b.name;
    EXPECT_EQ(h.audio.countCalls("slide " + std::to_string(old) + " -1 0 -101 200"), 1) << b.name;
    EXPECT_EQ(h.audio.countCalls("slide ") - slidesBefore, 1) << b.name << ": only the fade-out slides";
    h.runFor(100);
    // The bound i + 1 leaves out the last choice, which must survive and play.
    for (std::size_t i = 0; i + 1 < chosen.size(); ++i) {
      EXPECT_EQ(h.audio.channels.count(chosen[i]), 0u) << b.name << " choice " << i;
      EXPECT_FALSE(h.audio.hasCall("play " + std::to_string(chosen[i]) + " ")) << b.name << " choice " << i;
    }
    EXPECT_EQ(h.audio.channels.count(old), 0u) << b.name;
    ASSERT_EQ(h.audio.channels.count(chosen.back()), 1u) << b.name;
    EXPECT_TRUE(h.audio.channels.at(chosen.back()).playing) << b.name;
    // Comparing the module's bytes shows that the piece heard belongs to the chosen track, which
    // the track number alone would not prove.
    const auto& bytes = h.audio.channels.at(chosen.back()).bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), fixtureModuleBytes(b.track)) << b.name;
  }
}

// While the output is paused the piece is silent already: a change frees it
// at once and the new piece starts at once.
TEST(Playback, AChangeWhilePausedNeedsNoFade) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const AudioHandle old = h.audio.lastLoaded;
  h.chr(' ');
  ASSERT_TRUE(h.audio.outputPaused);
  // No time runs between this key and the checks, so freeing the old piece, resuming the output
  // and starting the new piece must all happen within the key's handling.
  h.key(VK_RIGHT);
  EXPECT_EQ(h.audio.channels.count(old), 0u);
  EXPECT_FALSE(h.audio.hasCall("slide " + std::to_string(old) + " -1 0 -101 200"));
  EXPECT_FALSE(h.audio.outputPaused);
  EXPECT_TRUE(h.audio.channels.at(h.audio.lastLoaded).playing);
}

// Escape during a change's fade: the waiting piece goes unheard, the fading
// one fades on to silence, and the program ends.
TEST(Playback, EscapeDuringAChangeFadeEndsWithTheFadingPiece) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const std::string fading = std::to_string(h.audio.lastLoaded);
  h.key(VK_RIGHT);
  const std::string waiting = std::to_string(h.audio.lastLoaded);
  h.runFor(50);
  // Under the harness the end of the program arrives as a thrown ProcessExit, so the test can
  // inspect the calls made up to that point. Returning normally from the key is a failure.
  try {
    h.key(VK_ESCAPE);
    FAIL() << "the exit sequence returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  // The last four calls fix the order: the waiting piece is freed first, the fading one gets a new
  // slide of 400 ms and is freed after it, and the library goes last, once no channel needs it.
  std::vector<std::string> tail(h.audio.calls.end() - 4, h.audio.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"free " + waiting, "slide " + fading + " -1 -2 -101 400",
                                            "free " + fading, "freeLibrary"}));
  EXPECT_TRUE(h.audio.channels.empty());
  EXPECT_FALSE(h.audio.hasCall("play " + waiting));
}

// --- inputs that need a screen state --------------------------------------------

// Scroll keys and the wheel move the text only on the description page at
// rest; on the list page they would move the list text off its grid.
TEST(StateGates, ScrollInputOutsideTextShownMovesNothing) {
  struct Input {
    const char* name;
    std::uint32_t message;
    WParam wParam;
  };
  const Input inputs[] = {{"up", WM_KEYDOWN, VK_UP},           {"down", WM_KEYDOWN, VK_DOWN},
                          {"page up", WM_KEYDOWN, VK_PRIOR},   {"page down", WM_KEYDOWN, VK_NEXT},
                          {"home", WM_KEYDOWN, VK_HOME},       {"end", WM_KEYDOWN, VK_END},
                          {"wheel up", WM_MOUSEWHEEL, wheel(120)},
                          {"wheel down", WM_MOUSEWHEEL, wheel(-120)}};
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    // A new harness for each input keeps one input's scrolling from reaching the next.
    Harness h;
    h.useFixtureMusic();
    h.reachTextShown();
    h.key(VK_NEXT);
    h.key(VK_DOWN);  // mid-text, so either direction could move
    // Page down moves 247 and the down key 13, which makes -260.
    ASSERT_EQ(h.d().textScroll, -260);
    h.reachListShown();
    h.send(in.message, in.wParam);
    EXPECT_EQ(h.d().textScroll, -260) << "list page";
    h.chr('d');
    // The list needs 800 ms to slide out, so 1100 ms is 300 ms into the text's slide back in.
    h.runFor(800 + 300);  // sliding back in
    ASSERT_EQ(h.state(), TextSlideIn);
    h.send(in.message, in.wParam);
    EXPECT_EQ(h.d().textScroll, -260) << "sliding in";
    h.key(VK_RIGHT);
    h.runFor(400 + 300);  // the next text fading in, at its top
    ASSERT_EQ(h.state(), TextFadeIn);
    h.send(in.message, in.wParam);
    EXPECT_EQ(h.d().textScroll, 0) << "fading in";
  }
}

TEST(StateGates, TheKnobTakesAPressOnlyOnTheDescriptionPage) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  h.runFor(900);
  ASSERT_EQ(h.state(), IntroHold);
  // Points are given as row, then column. This same spot is pressed in each state, and the final
  // press on the description page takes hold, which shows that the earlier refusals come from the
  // state and not from a missed knob.
  h.press(86, 364);
  EXPECT_EQ(h.d().dragMode, 0) << "opening page";
  h.release(86, 364);
  h.runFor(6000 + 400 + 700 + 100);
  ASSERT_EQ(h.state(), TextShown);
  h.reachListShown();
  h.press(86, 364);
  EXPECT_EQ(h.d().dragMode, 0) << "list page";
  // Moving with the button held and then releasing completes the refused press, so no
  // half-finished drag carries over into the next check.
  h.move(70, 364, MK_LBUTTON);
  h.release(70, 364);
  h.chr('d');
  h.runFor(400);
  ASSERT_EQ(h.state(), ListSlideOut);
  h.press(86, 364);
  EXPECT_EQ(h.d().dragMode, 0) << "sliding";
  h.release(86, 364);
  // With the 400 ms above this makes 1700 ms, past both 800 ms slides.
  h.runFor(1300);
  ASSERT_EQ(h.state(), TextShown);
  h.press(86, 364);
  EXPECT_EQ(h.d().dragMode, 1) << "description page";
}

TEST(StateGates, TheSmallKnobOpensTheListFromTheOpeningPage) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  h.runFor(900);
  ASSERT_EQ(h.state(), IntroHold);
  h.press(235, 380);
  // The list cannot appear at once: the text panel slides out first. Leaving the opening page this
  // way must also start the music.
  EXPECT_EQ(h.state(), TextSlideOut);
  EXPECT_EQ(h.d().playbackStarted, 1);
}

TEST(StateGates, OnlyADoubleClickOnTheKnobMutes) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  struct Spot { int row, col; int muted; };
  // Two of the misses lie 20 pixels beside and below the knob's spot. The spots share one harness
  // and mute persists between them, so the one that mutes has to come last.
  const Spot spots[] = {{150, 150, 0}, {86, 384, 0}, {106, 364, 0}, {86, 364, 1}};
  for (const Spot& s : spots) {
    h.send(WM_LBUTTONDBLCLK, MK_LBUTTON, makePointerParam(s.row, s.col));
    h.release(s.row, s.col);
    EXPECT_EQ(h.d().muted, s.muted) << s.row << "," << s.col;
  }
}

// --- the list page ------------------------------------------------------------

TEST(ListPage, OnlyTheLinkRowOpensTheWebPage) {
  Harness h;
  h.useFixtureMusic();
  h.reachListShown();
  for (int row = 0; row < 10; ++row) {
    const std::size_t before = h.platform.openedUrls.size();
    // Rows are 18 pixels high from frame row 70, and adding 9 aims at the middle: the link in row
    // 8 is pressed at 70 + 144 + 9 = 223.
    h.press(70 + 18 * row + 9, 300);
    h.release(70 + 18 * row + 9, 300);
    EXPECT_EQ(h.platform.openedUrls.size() - before, row == 8 ? 1u : 0u) << "row " << row;
    // No row, the link included, may leave the list page; the following presses depend on still
    // being there.
    ASSERT_EQ(h.state(), ListShown);
  }
}

// --- the scroll arrows ----------------------------------------------------------

TEST(Arrows, RepeatStartsAtTheSeventhTickOfEitherTimer) {
  struct Case { std::uintptr_t timer; int step; };
  for (const Case& c : {Case{kUpRepeatTimer, +13}, Case{kDownRepeatTimer, -13}}) {
    SCOPED_TRACE(c.timer);
    Harness h;
    h.useFixtureMusic();
    h.reachTextShown();
    // One page down leaves the text at -247, between 0 and the end at -403, so a step in either
    // direction has room.
    h.key(VK_NEXT);
    ASSERT_EQ(h.d().textScroll, -247);
    // The timer messages are sent without a press here, so the flag that a held arrow would set is
    // set by hand.
    scrollRepeatActive = 1;
    for (int t = 0; t < 6; ++t) {
      // The six waiting ticks must neither scroll nor draw; the seventh moves one step of 13 and
      // the eighth another.
      const int presents = h.platform.presents;
      h.send(WM_TIMER, c.timer);
      EXPECT_EQ(h.d().textScroll, -247) << t;
      EXPECT_EQ(h.platform.presents, presents) << t;
    }
    h.send(WM_TIMER, c.timer);
    EXPECT_EQ(h.d().textScroll, -247 + c.step);
    h.send(WM_TIMER, c.timer);
    EXPECT_EQ(h.d().textScroll, -247 + 2 * c.step);
  }
}

TEST(Arrows, EveryPressStartsTheRepeatCountAfresh) {
  struct Case { const char* name; int row; std::uintptr_t timer; int step; };
  for (const Case& c : {Case{"up", 6, kUpRepeatTimer, +13}, Case{"down", 255, kDownRepeatTimer, -13}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.useFixtureMusic();
    h.reachTextShown();
    h.key(VK_NEXT);
    int want = -247;
    // Going up, the first press moves -247 to -234 at once and its seventh tick to -221. If the
    // count were kept from the first press, the second press would scroll within its first six
    // ticks and fail the check in between.
    for (int press = 0; press < 2; ++press) {
      h.press(c.row, 225);
      want += c.step;
      ASSERT_EQ(h.d().textScroll, want) << "press " << press;
      for (int t = 0; t < 6; ++t) h.send(WM_TIMER, c.timer);
      EXPECT_EQ(h.d().textScroll, want) << "press " << press;
      h.send(WM_TIMER, c.timer);
      want += c.step;
      EXPECT_EQ(h.d().textScroll, want) << "press " << press;
      h.release(c.row, 225);
    }
  }
}

TEST(Arrows, LitUnderThePointerRedrawnOnMovesHiddenWhileTheKnobIsDragged) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  h.key(VK_NEXT);  // mid-text: both arrows show
  const Button& up = d.arrows[0];
  const Button& down = d.arrows[1];
  struct Step { int row, col; bool upLit, downLit; };
  // The pointer passes from one arrow to the other by way of empty places, so each arrow has to go
  // dark again as well as light up. The moves must redraw by themselves, since nothing else asks
  // for a frame.
  const Step steps[] = {{255, 225, false, true}, {150, 150, false, false}, {6, 225, true, false},
                        {5, 224, true, false},   {256, 226, false, true}, {150, 300, false, false}};
  for (const Step& s : steps) {
    h.move(s.row, s.col);
    EXPECT_TRUE(rectEquals(d.frame, up.row, up.col, s.upLit ? up.litImage : up.unlitImage))
        << s.row << "," << s.col;
    EXPECT_TRUE(rectEquals(d.frame, down.row, down.col, s.downLit ? down.litImage : down.unlitImage))
        << s.row << "," << s.col;
  }
  h.press(86, 364);
  ASSERT_EQ(d.dragMode, 1);
  h.send(WM_MOUSEWHEEL, wheel(-120));  // a composed frame while dragging
  // The wheel still scrolls during the drag, which proves that a new frame was composed and the
  // arrows are not merely left over or missing from an old one.
  ASSERT_EQ(d.textScroll, -260);
  for (const Button* a : {&up, &down}) {
    // Matching neither picture means the arrow is not drawn at all, rather than drawn in its other
    // look.
    EXPECT_FALSE(rectEquals(d.frame, a->row, a->col, a->unlitImage));
    EXPECT_FALSE(rectEquals(d.frame, a->row, a->col, a->litImage));
  }
}

// --- the play button while paused -------------------------------------------------

TEST(Buttons, WhilePausedThePlayButtonFollowsTheBlinkEvenUnderThePointer) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  const Button& b1 = d.buttons[1];
  h.move(240, 320);
  ASSERT_TRUE(rectEquals(d.frame, b1.row, b1.col, b1.litImage));  // hover lights it
  h.chr(' ');
  ASSERT_EQ(d.paused, 1);
  // A move of one pixel stays on the button and brings a new frame. Without the pause, hovering
  // would light the button here; paused, the blink phase decides.
  h.move(241, 321);
  EXPECT_TRUE(rectEquals(d.frame, b1.row, b1.col, b1.unlitImage)) << "phase 0 under the pointer";
  for (int tick = 1; tick <= 3; ++tick) {
    h.send(WM_TIMER, kBlinkTimer);
    // Odd ticks show the lit picture and even ones the unlit, so three ticks cover the change in
    // both directions.
    const Image& want = tick % 2 ? b1.litImage : b1.unlitImage;
    EXPECT_TRUE(rectEquals(d.frame, b1.row, b1.col, want)) << "tick " << tick;
  }
}

TEST(Buttons, TheBonusButtonBelongsToTheListPage) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  // Seven reported module ends, each given 1200 ms for the change of track to finish, play the
  // whole disk through and so satisfy the bonus button's condition before the page is tested.
  for (int i = 0; i < 7; ++i) {
    h.send(moduleEndMessage, musicChannel);
    h.runFor(1200);
  }
  ASSERT_EQ(h.d().allPlayed, 1);
  ASSERT_EQ(h.state(), TextShown);
  const Button& bonus = h.d().buttons[6];
  h.move(bonus.row + 5, bonus.col + 5);
  // The cursor shows whether the button accepts the pointer: same place and same unlocked bonus,
  // but a hand on the list page alone.
  EXPECT_EQ(h.platform.cursorShape(), CursorShape::Arrow) << "description page";
  h.reachListShown();
  h.move(bonus.row + 5, bonus.col + 5);
  EXPECT_EQ(h.platform.cursorShape(), CursorShape::Hand) << "list page";
}

// --- bounded text ----------------------------------------------------------------

// A bound beyond the buffer still leaves the terminating NUL inside it.
TEST(Text, ALargerBoundStillStopsAtTheBuffersEnd) {
  // Two char arrays follow each other without padding, so a write past the text lands in the
  // marker bytes, where it can be seen.
  struct {
    char text[kTextCapacity];
    char after[8];
  } b;
  std::memset(b.after, 'G', sizeof b.after);
  const std::string longText(300, 'x');
  // The bounds lie just below, at, just above and far beyond 256. Each must leave 255 characters,
  // and the last also exceeds the source's 300.
  for (int bound : {255, 256, 257, 1000}) {
    copyText(b.text, longText.c_str(), bound);
    EXPECT_EQ(std::strlen(b.text), 255u) << bound;
    EXPECT_EQ(std::string(b.after, sizeof b.after), std::string(8, 'G')) << bound;
  }
}

// --- rows of the window procedure --------------------------------------------------

TEST(WindowProcRows, PageUpScrollsNineteenSteps) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.key(VK_END);
  ASSERT_EQ(h.d().textScroll, -403);
  h.key(VK_PRIOR);
  // 247 is nineteen steps of 13, giving -156. A second page would reach +91 and is stopped at the
  // top, 0.
  EXPECT_EQ(h.d().textScroll, -403 + 247);
  h.key(VK_PRIOR);
  EXPECT_EQ(h.d().textScroll, 0);
}

TEST(WindowProcRows, EveryScrollKeyIsDroppedWhileAnArrowRepeats) {
  for (WParam key : {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END}) {
    Harness h;
    h.useFixtureMusic();
    h.reachTextShown();
    h.key(VK_NEXT);
    scrollRepeatActive = 1;
    const int presents = h.platform.presents;
    h.key(static_cast<std::uint32_t>(key));
    EXPECT_EQ(h.d().textScroll, -247) << key;
    // An unchanged present count shows that the key is dropped before any drawing, not merely that
    // it scrolled by nothing.
    EXPECT_EQ(h.platform.presents, presents) << key;
  }
}

TEST(WindowProcRows, OneWheelStepWhateverTheDelta) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.key(VK_NEXT);
  int want = -247;
  // Deltas run to both ends of the signed 16-bit range. Five steps up take -247 to -182 and five
  // down bring it back, so the ends of the text never hide a step that is too large.
  for (int delta : {1, 120, 240, 720, 32767, -1, -120, -240, -720, -32768}) {
    h.send(WM_MOUSEWHEEL, wheel(delta));
    want += delta > 0 ? 13 : -13;
    EXPECT_EQ(h.d().textScroll, want) << delta;
  }
}

TEST(WindowProcRows, RightClickOpensTheListFromTheOpeningPageAndClosesItOnTheList) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  h.runFor(900);
  ASSERT_EQ(h.state(), IntroHold);
  h.send(WM_RBUTTONDOWN, 0, makePointerParam(150, 300));
  EXPECT_EQ(h.state(), TextSlideOut);
  EXPECT_EQ(h.d().playbackStarted, 1);
  // 1700 ms covers the text's slide out and the list's slide in.
  h.runFor(1700);
  ASSERT_EQ(h.state(), ListShown);
  const int presents = h.platform.presents;
  h.send(WM_RBUTTONDOWN, 0, makePointerParam(150, 300));
  EXPECT_EQ(h.state(), ListSlideOut);
  // The click that closes the list draws exactly one frame itself, without waiting for a timer.
  EXPECT_EQ(h.platform.presents, presents + 1);
}

TEST(WindowProcRows, BothDAndICloseTheList) {
  for (char c : {'d', 'i'}) {
    Harness h;
    h.useFixtureMusic();
    h.reachListShown();
    h.chr(c);
    EXPECT_EQ(h.state(), ListSlideOut) << c;
  }
}

TEST(WindowProcRows, CreationSetsTheArrowCursorAndPresentsNothing) {
  Harness h;
  // Starting from the hand cursor makes the change to the arrow visible; the set count then shows
  // that it was set once.
  h.platform.cursor = h.d().cursorHand;
  const int presents = h.platform.presents, sets = h.platform.cursorSets;
  EXPECT_EQ(h.send(WM_CREATE), 0);
  EXPECT_EQ(h.platform.cursor, h.d().cursorArrow);
  EXPECT_EQ(h.platform.cursorSets, sets + 1);
  EXPECT_EQ(h.platform.presents, presents);
}

TEST(WindowProcRows, LeaveTrackingIsRequestedOnceAfterThePresent) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const std::size_t before = h.platform.calls.size();
  h.move(150, 150);
  // Only the calls made by this one move are kept, so that requests from reaching the page do not
  // count.
  const std::vector<std::string> during(h.platform.calls.begin() + static_cast<long>(before),
                                        h.platform.calls.end());
  // The check below indexes size() - 2, which would wrap round to a huge index with fewer than two
  // calls, so the test must stop here.
  ASSERT_GE(during.size(), 2u);
  EXPECT_EQ(std::count(during.begin(), during.end(), "trackMouseLeave"), 1);
  EXPECT_EQ(std::count(during.begin(), during.end(), "present"), 1);
  EXPECT_EQ(during[during.size() - 2], "present");
  EXPECT_EQ(during.back(), "trackMouseLeave");
}

}  // namespace
}  // namespace lumi
