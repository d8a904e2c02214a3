// Input that misfires, pieces that cannot play, held keys and pacing: each
// case drives the real core on the fakes the way a user or a damaged disk
// would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "audio/track_loader.h"
#include "gfx/blend.h"
#include "tests/support/harness.h"

namespace lumi {
namespace {

using testing::Harness;
using testing::ProcessExit;

std::string fixturePath(Harness& h, int i) { return platformPath(h.d().trackFiles[i].path); }

// A point of the control that its hit test takes.
Point hitPoint(const Button& b) {
  for (int r = 0; r < b.unlitImage.rows; ++r)
    for (int c = 0; c < b.unlitImage.cols; ++c)
      if (hitTest(b, b.row + r, b.col + c)) return {b.row + r, b.col + c};
  ADD_FAILURE() << "no point of the control is hit";
  return {-1000, -1000};
}

// --- held track keys -----------------------------------------------------------

struct HeldKey {
  const char* name;
  std::uint32_t message;
  WParam key;
  std::uint32_t holdMs;
};

class HeldTrackKey : public ::testing::TestWithParam<HeldKey> {};

// A key held down as a keyboard repeats it: the press, then after 500 ms an
// auto-repeat every 33 ms until the release, then Escape. Messages that
// arrive while the program is busy wait in the queue, as they do on a real
// window. Changes follow at a bounded rate, at most one follows the
// release, and Escape ends the program within a second.
TEST_P(HeldTrackKey, ChangesAtABoundedRateAndEscapeStillEndsPromptly) {
  const HeldKey& c = GetParam();
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  struct Arrival {
    std::uint32_t at;
    Message msg;
  };
  std::vector<Arrival> arrivals;
  const std::uint32_t t0 = h.platform.now;
  arrivals.push_back({t0, {mainWindow, c.message, c.key, 1}});
  for (std::uint32_t t = 500; t < c.holdMs; t += 33)
    arrivals.push_back({t0 + t, {mainWindow, c.message, c.key, 1 | kKeyRepeatBit}});
  const std::uint32_t release = t0 + c.holdMs;
  arrivals.push_back({release, {mainWindow, WM_KEYDOWN, VK_ESCAPE, 1}});

  int changes = 0, changesAfterRelease = 0;
  std::uint32_t exitAt = 0;
  try {
    for (const Arrival& a : arrivals) {
      // Animation runs until the next input arrives.
      while (h.platform.now < a.at) {
        h.platform.now = std::min(a.at, h.platform.now + 10);
        h.pump();
      }
      int loads = h.audio.countCalls("load ");
      h.platform.dispatchMessage(a.msg);
      int added = h.audio.countCalls("load ") - loads;
      changes += added;
      if (a.at >= release) changesAfterRelease += added;
      // What arrived during the dispatch is handled after it, in order.
    }
    FAIL() << "Escape did not end the program";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, 0);
    exitAt = h.platform.now;
  }
  const std::uint32_t exitMs = exitAt - release;
  // Figures for the record.
  std::printf("%s held %u ms: %d changes, exit %u ms after the release\n", c.name, c.holdMs, changes,
              exitMs);
  EXPECT_LE(exitMs, 1000u) << c.name;
  EXPECT_LE(changesAfterRelease, 1) << c.name;
  EXPECT_GE(changes, 2) << c.name << ": holding the key steps on";
  EXPECT_LE(changes, static_cast<int>(c.holdMs / kTrackKeyRepeatMs) + 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Input, HeldTrackKey,
    ::testing::Values(HeldKey{"right_3s", WM_KEYDOWN, VK_RIGHT, 3000},
                      HeldKey{"left_6s", WM_KEYDOWN, VK_LEFT, 6000},
                      HeldKey{"right_27s", WM_KEYDOWN, VK_RIGHT, 27000},
                      HeldKey{"digit_3s", WM_CHAR, '3', 3000}),
    [](const ::testing::TestParamInfo<HeldKey>& info) { return std::string(info.param.name); });

TEST(Input, AFreshPressOfATrackKeyIsNeverHeldBack) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.key(VK_RIGHT);
  h.key(VK_RIGHT);  // no repeat bit: a second press acts at once
  EXPECT_EQ(h.d().currentTrack, 2);
}

// --- keys with modifiers and case ----------------------------------------------

// The letter commands are lower-case only: their upper-case forms (Shift or
// Caps Lock) change nothing on either page.
TEST(Input, UpperCaseLettersDoNothing) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  for (char ch : {'M', 'L', 'P', 'D', 'I'}) {
    h.chr(ch);
    EXPECT_EQ(h.d().muted, 0) << ch;
    EXPECT_EQ(h.d().language, 0) << ch;
    EXPECT_EQ(h.state(), TextShown) << ch;
  }
  h.chr('p');
  h.runFor(1700);
  ASSERT_EQ(h.state(), ListShown);
  for (char ch : {'D', 'I'}) {
    h.chr(ch);
    EXPECT_EQ(h.state(), ListShown) << ch;
  }
}

// A system character (Alt with a key) and the control characters of Ctrl do
// nothing.
TEST(Input, SystemAndControlCharactersDoNothing) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const int presents = h.platform.presents;
  h.send(WM_SYSCHAR, 'm', 1 | (LParam{1} << 29));
  h.send(WM_CHAR, 13);  // Ctrl+M
  h.send(WM_CHAR, 16);  // Ctrl+P
  EXPECT_EQ(h.d().muted, 0);
  EXPECT_EQ(h.state(), TextShown);
  EXPECT_EQ(h.platform.presents, presents);
}

// The second press of a right double click comes as its own message, which
// nothing handles: the list opens once.
TEST(Input, RightDoubleClickTogglesTheListOnce) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const LParam at = makePointerParam(150, 300);
  h.send(WM_RBUTTONDOWN, 2, at);
  h.send(WM_RBUTTONDBLCLK, 2, at);
  EXPECT_EQ(h.state(), TextSlideOut);
  h.runFor(1700);
  EXPECT_EQ(h.state(), ListShown);
}

// --- the knob --------------------------------------------------------------------

TEST(Knob, MoveThatLeavesTheVolumeAloneKeepsADoubleClickMute) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const int r = h.d().knobCentre.row, c = h.d().knobCentre.col;
  h.d().setVolume(60);
  h.press(r, c);
  h.release(r, c);
  h.send(WM_LBUTTONDBLCLK, MK_LBUTTON, makePointerParam(r, c));
  ASSERT_EQ(h.d().muted, 1);
  h.move(r, c + 1, MK_LBUTTON);  // sideways: the volume stays
  EXPECT_EQ(h.d().muted, 1);
  EXPECT_EQ(h.audio.musicVolume, 0);
  h.move(r - 1, c + 1, MK_LBUTTON);  // up one row: louder, the mute ends
  EXPECT_EQ(h.d().muted, 0);
  EXPECT_EQ(h.d().volume, 61);

  // At full volume a move further up changes nothing either.
  h.release(r - 1, c + 1);
  h.d().setVolume(100);
  h.press(r, c);
  h.release(r, c);
  h.send(WM_LBUTTONDBLCLK, MK_LBUTTON, makePointerParam(r, c));
  ASSERT_EQ(h.d().muted, 1);
  h.move(r - 5, c, MK_LBUTTON);
  EXPECT_EQ(h.d().muted, 1);
}

// --- scroll arrows ----------------------------------------------------------------

struct HiddenArrow {
  const char* name;
  int arrow;              // 0 up, 1 down
  std::int32_t state;     // TextShown, ListShown or a fade
  bool scrolledToBottom;  // the text is at its end
};

class ArrowNotDrawn : public ::testing::TestWithParam<HiddenArrow> {};

// An arrow that is not on screen neither repeats nor shows the hand.
TEST_P(ArrowNotDrawn, NeitherRepeatsNorShowsTheHand) {
  const HiddenArrow& c = GetParam();
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  if (c.scrolledToBottom) {
    h.key(VK_END);
    ASSERT_NE(h.d().textScroll, 0) << "the text must be longer than its view";
  }
  if (c.state == ListShown) h.reachListShown();
  if (c.state == TextFadeIn || c.state == TextFadeOut) {
    // A fade that a change of piece began, followed until it is there.
    h.key(VK_RIGHT);
    for (int t = 0; t < 300 && transition.state != c.state; ++t) h.runFor(10);
  }
  ASSERT_EQ(transition.state, c.state);
  ASSERT_FALSE(h.d().isArrowDrawn(c.arrow));
  const Point p = hitPoint(h.d().arrows[c.arrow]);
  h.move(p.row, p.col);
  EXPECT_NE(h.platform.cursorShape(), CursorShape::Hand);
  h.press(p.row, p.col);
  EXPECT_EQ(scrollRepeatActive, 0);
  EXPECT_EQ(h.platform.timers.count(kUpRepeatTimer) + h.platform.timers.count(kDownRepeatTimer), 0u);
  if (c.state != TextShown) return;
  // Scroll keys still act while the button is held.
  const int scroll = h.d().textScroll;
  h.key(c.scrolledToBottom ? VK_HOME : VK_END);
  EXPECT_NE(h.d().textScroll, scroll);
}

INSTANTIATE_TEST_SUITE_P(
    Arrows, ArrowNotDrawn,
    ::testing::Values(HiddenArrow{"up_at_the_top", 0, TextShown, false},
                      HiddenArrow{"down_at_the_end", 1, TextShown, true},
                      HiddenArrow{"down_during_a_fade_out", 1, TextFadeOut, false},
                      HiddenArrow{"down_during_a_fade_in", 1, TextFadeIn, false},
                      HiddenArrow{"down_on_the_list_page", 1, ListShown, false}),
    [](const ::testing::TestParamInfo<HiddenArrow>& info) { return std::string(info.param.name); });

TEST(Arrows, ADrawnArrowStillRepeatsAndShowsTheHand) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  ASSERT_TRUE(h.d().isArrowDrawn(1));
  const Point p = hitPoint(h.d().arrows[1]);
  h.move(p.row, p.col);
  EXPECT_EQ(h.platform.cursorShape(), CursorShape::Hand);
  h.press(p.row, p.col);
  EXPECT_EQ(scrollRepeatActive, 1);
  EXPECT_EQ(h.platform.timers.count(kDownRepeatTimer), 1u);
}

// --- the outgoing text ----------------------------------------------------------

TEST(TextFade, TheOutgoingTextFadesWhereItWasScrolled) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.key(VK_END);
  const int scrolled = h.d().textScroll;
  ASSERT_NE(scrolled, 0) << "the text must be longer than its view";
  const Image* first = transition.target;
  h.key(VK_RIGHT);
  ASSERT_EQ(h.state(), TextFadeOut);
  EXPECT_EQ(transition.target, first);
  EXPECT_EQ(h.d().textScroll, scrolled);
  h.runFor(200);
  EXPECT_EQ(h.d().textScroll, scrolled);
  h.runFor(300);  // the fade-out is over: the new text starts at its top
  EXPECT_EQ(h.state(), TextFadeIn);
  EXPECT_EQ(h.d().textScroll, 0);
}

TEST(TextFade, ASecondNextDuringTheFadeOutGoesOnFadingTheTextOnScreen) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const Image* first = transition.target;
  h.key(VK_RIGHT);
  const std::uint32_t fadeStart = transition.startTime;
  h.runFor(150);
  h.key(VK_RIGHT);
  EXPECT_EQ(h.d().currentTrack, 2);
  EXPECT_EQ(h.state(), TextFadeOut);
  EXPECT_EQ(transition.target, first);
  EXPECT_EQ(transition.startTime, fadeStart);  // no jump back to full opacity
  h.runFor(600);
  EXPECT_EQ(h.state(), TextFadeIn);
  EXPECT_EQ(transition.target, &h.d().tracks[2].textImages[0]);
}

// --- end reports ----------------------------------------------------------------

TEST(EndReport, TheEndOfAModuleNoLongerPlayingIsIgnored) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  const AudioHandle first = musicChannel;
  h.key(VK_RIGHT);  // the first piece fades out and is freed
  ASSERT_NE(musicChannel, first);
  h.send(moduleEndMessage, first);
  EXPECT_EQ(h.d().currentTrack, 1);
  EXPECT_EQ(h.d().tracks[0].played, 0);
  EXPECT_EQ(h.d().tracks[1].played, 0);
  h.send(moduleEndMessage, musicChannel);  // the current module's end counts
  EXPECT_EQ(h.d().tracks[1].played, 1);
  EXPECT_EQ(h.d().currentTrack, 2);
}

// --- the bonus --------------------------------------------------------------------

TEST(Bonus, StartingTheBonusFadesThePlayingPieceOut) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.d().allPlayed = 1;
  h.reachListShown();
  const AudioHandle playing = musicChannel;
  const Point p = hitPoint(h.d().buttons[6]);
  h.press(p.row, p.col);
  ASSERT_EQ(h.d().currentTrack, 7);
  const AudioHandle bonus = h.audio.lastLoaded;
  EXPECT_FALSE(h.audio.channels.at(bonus).playing) << "the bonus waits for the fade-out";
  h.runFor(300);
  const std::string slide = "slide " + std::to_string(playing) + " -1 0 -101 200";
  const auto& calls = h.audio.calls;
  auto slid = std::find(calls.begin(), calls.end(), slide);
  auto freed = std::find(calls.begin(), calls.end(), "free " + std::to_string(playing));
  auto played = std::find(calls.begin(), calls.end(), "play " + std::to_string(bonus) + " 0");
  ASSERT_NE(slid, calls.end());
  EXPECT_LT(slid, freed);
  EXPECT_LT(freed, played);
  EXPECT_TRUE(h.audio.channels.at(bonus).playing);
}

// --- pieces that cannot play ---------------------------------------------------------

struct Damage {
  const char* name;
  const char* reason;  // as written on stderr
  void (*apply)(const std::string& path);
};

class UnplayablePiece : public ::testing::TestWithParam<Damage> {};

// Piece 3 cannot play. Chosen by the user it stays, silent, with its
// description, and stderr names the file and why, once; reached by the
// programme's own advance (piece 2 ending) it is passed over for piece 4
// without its page being shown.
TEST_P(UnplayablePiece, TheUserKeepsItTheProgrammePassesIt) {
  const Damage& c = GetParam();
  Harness h;
  h.useFixtureMusic();
  c.apply(fixturePath(h, 2));
  h.reachTextShown();
  ::testing::internal::CaptureStderr();
  h.chr('3');
  EXPECT_EQ(musicChannel, 0u);
  h.runFor(5000);
  EXPECT_EQ(h.d().currentTrack, 2) << "the piece the user chose stays";
  EXPECT_EQ(h.state(), TextShown);
  EXPECT_EQ(transition.target, h.d().currentTextImage());
  EXPECT_EQ(musicChannel, 0u);
  EXPECT_EQ(h.d().tracks[2].played, 0);
  h.chr('3');  // again: no second report
  h.runFor(1500);
  EXPECT_EQ(h.d().currentTrack, 2);

  h.chr('2');
  h.runFor(1500);
  ASSERT_NE(musicChannel, 0u);
  std::vector<int> shown;
  h.send(moduleEndMessage, static_cast<WParam>(musicChannel));
  for (int step = 0; step < 300; ++step) {
    if (shown.empty() || shown.back() != h.d().currentTrack) shown.push_back(h.d().currentTrack);
    h.runFor(10);
  }
  EXPECT_EQ(shown, (std::vector<int>{3})) << "piece 3's page never shows";
  EXPECT_NE(musicChannel, 0u);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "lumivorten: " + fixturePath(h, 2) + ": " + c.reason + "\n");
}

// Left onto a piece that cannot play stays there: it neither comes back to
// the piece the user left nor restarts it.
TEST(Playback, LeftOntoAMissingPieceStaysThere) {
  Harness h;
  h.useFixtureMusic();
  std::filesystem::remove(fixturePath(h, 1));
  h.reachTextShown();
  h.chr('3');
  h.runFor(1500);
  const int loads = h.audio.countCalls("load ");
  ::testing::internal::CaptureStderr();
  h.key(VK_LEFT);
  h.runFor(5000);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.d().currentTrack, 1);
  EXPECT_EQ(musicChannel, 0u);
  EXPECT_EQ(h.audio.countCalls("load "), loads) << "nothing was loaded again";
}

INSTANTIATE_TEST_SUITE_P(
    Playback, UnplayablePiece,
    ::testing::Values(
        Damage{"missing", "missing", [](const std::string& p) { std::filesystem::remove(p); }},
        Damage{"damaged", "does not match its checksum",
               [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "x"; }},
        Damage{"empty", "empty", [](const std::string& p) { std::filesystem::resize_file(p, 0); }},
        Damage{"a_folder", "not a regular file",
               [](const std::string& p) {
                 std::filesystem::remove(p);
                 std::filesystem::create_directory(p);
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A FIFO in the music folder would wait for a writer for ever when opened.
TEST(Playback, AFifoIsAnUnplayablePieceAndNeverWaitedFor) {
  Harness h;
  h.useFixtureMusic();
  const std::string fifo = fixturePath(h, 1);
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  h.reachTextShown();
  ::testing::internal::CaptureStderr();
  auto done = std::async(std::launch::async, [&] { h.chr('2'); });
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Release the reader so that the test can end.
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    done.wait();
    ::testing::internal::GetCapturedStderr();
    FAIL() << "opening the FIFO waited for a writer";
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.d().currentTrack, 1);
  EXPECT_EQ(musicChannel, 0u);
  EXPECT_EQ(err, "lumivorten: " + fifo + ": not a regular file\n");
}

// A FIFO swapped in for the file between any look at the path and the
// opening of it: reading never waits for a writer.
TEST(Playback, AFifoSwappedInAtAnyMomentIsNeverWaitedFor) {
  Harness h;
  h.useFixtureMusic();
  const std::string path = fixturePath(h, 1);
  const std::string regular = path + ".regular", fifo = path + ".fifo", swap = path + ".swap";
  ASSERT_EQ(link(path.c_str(), regular.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread swapper([&] {
    for (bool toFifo = true; !stop; toFifo = !toFifo) {
      if (link((toFifo ? fifo : regular).c_str(), swap.c_str()) == 0) rename(swap.c_str(), path.c_str());
    }
  });
  // Releases a read that waits on the FIFO, so that the test can end.
  std::atomic<bool> waited{false};
  std::thread watchdog([&] {
    int last = -1;
    while (!stop) {
      const int seen = reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      if (!stop && seen == reads && seen != last) {
        waited = true;
        last = seen;
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
      }
    }
  });
  for (int i = 0; i < 3000 && !waited; ++i) {
    h.d().trackFileChecksOut(1);
    ++reads;
  }
  stop = true;
  swapper.join();
  watchdog.join();
  EXPECT_FALSE(waited) << "a read waited for a writer after " << reads << " reads";
}

// Started without the music, the program rests on piece 1 from the start:
// no other page is ever shown, piece 1 says what is wrong once, and a page
// the user picks stays.
TEST(Playback, WithNoPlayablePieceTheProgramRestsOnPieceOne) {
  Harness h;
  h.useFixtureMusic();
  const std::string first = fixturePath(h, 0);
  std::filesystem::remove_all(h.fixtureDir);
  ::testing::internal::CaptureStderr();
  h.startUp();
  bool textShown = false;
  for (int step = 0; step < 2500; ++step) {
    h.runFor(10);
    ASSERT_EQ(h.d().currentTrack, 0) << "at " << step * 10 << " ms";
    textShown = textShown || h.state() == TextShown;
  }
  EXPECT_TRUE(textShown);
  EXPECT_EQ(h.state(), TextShown);
  const int presents = h.platform.presents;
  h.runFor(10000);
  EXPECT_EQ(h.d().currentTrack, 0);
  EXPECT_EQ(h.platform.presents, presents) << "nothing moves any more";
  EXPECT_EQ(h.audio.countCalls("load "), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lumivorten: " + first + ": missing\n");
  for (int i = 0; i < kTrackCount; ++i) EXPECT_EQ(h.d().tracks[i].played, 0);

  ::testing::internal::CaptureStderr();
  h.chr('4');
  h.runFor(5000);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.d().currentTrack, 3) << "the page the user picked stays";
  EXPECT_EQ(h.state(), TextShown);
}

// Piece 1 missing: the programme's start shows it, says why, and goes on to
// piece 2 once its text is in.
TEST(Playback, TheProgrammesStartPassesAMissingPieceOne) {
  Harness h;
  h.useFixtureMusic();
  std::filesystem::remove(fixturePath(h, 0));
  ::testing::internal::CaptureStderr();
  h.startUp();
  h.runFor(7800);
  EXPECT_EQ(h.d().currentTrack, 0);
  h.runFor(400);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lumivorten: " + fixturePath(h, 0) + ": missing\n");
  EXPECT_EQ(h.d().currentTrack, 1);
  EXPECT_NE(musicChannel, 0u);
}

// --- animation pacing -----------------------------------------------------------

// On a machine that composes a frame in 1 ms, the intro draws at most one
// frame per refresh interval, and each frame shows the state of its own time.
TEST(Pacing, AnimationDrawsAtMostOneFramePerRefresh) {
  Harness h;
  h.useFixtureMusic();
  h.platform.frameInterval = 17;
  h.startUp();
  const std::uint32_t start = h.platform.now;
  int frames = 0;
  Message m;
  while (h.platform.now - start < 800 + 6000 && h.platform.getMessage(m)) {
    const int presents = h.platform.presents;
    h.platform.dispatchMessage(m);
    if (h.platform.presents != presents) ++frames;
    if (transition.state == IntroHold) {
      // The volume of the intro's fade-in is that of the frame's own time.
      const double p = static_cast<double>(h.platform.now - transition.startTime) / h.d().introMs;
      EXPECT_NEAR(h.d().volume, std::min(100.0, p * 100.0), 1.0);
    }
    h.platform.now += 1;  // composing and presenting took a millisecond
  }
  std::printf("intro: %d frames in %u ms\n", frames, h.platform.now - start);
  EXPECT_LE(frames, static_cast<int>((h.platform.now - start) / 17) + 3);
  EXPECT_GE(frames, static_cast<int>((h.platform.now - start) / 17) - 3);
}

// --- leftovers -----------------------------------------------------------------

TEST(Checksum, ReflectionRefusesWidthsAbove32Bits) {
  EXPECT_EQ(reflectBits(0x1, 32), 0x80000000u);
  for (int n : {33, 40, 64, 1000}) EXPECT_EQ(reflectBits(0x1, n), 0u) << n;
  EXPECT_EQ(reflectBits(0xFFFFFFFFu, 33), 0u);
}

}  // namespace
}  // namespace lumi
