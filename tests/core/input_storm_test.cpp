/*
 * Feeds the core 200000 pseudo-random messages through the fake platform and checks the ranges of
 * its state after each one. Some messages are sent directly, while those the core posts to itself
 * wait in the fake queue until a pump, so both paths interleave. At regular steps the frame is
 * also composed twice, with and without the kept layers, and the two results must match pixel for
 * pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/support/harness.h"

namespace lumi {
namespace {

// The flags are integers, so a stray 2 or -1 would pass a plain truth test; only exactly 0 and 1
// count here.
bool isFlag(std::int32_t v) { return v == 0 || v == 1; }

// Random messages of every kind with random clock steps: nothing may crash,
// and the interface state must stay within its ranges after every message.
TEST(InputStorm, StateStaysSane) {
  const int kMessages = 200000;
  testing::Harness h;
  h.useFixtureMusic();
  h.startUp();
  // The fixed seed repeats the same sequence on every run, so the index printed by a failed
  // assertion leads back to the same step.
  std::mt19937 rng(20261215);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::uint32_t kinds[] = {WM_KEYDOWN,     WM_CHAR,          WM_TIMER,       WM_MOUSEMOVE,
                                 WM_LBUTTONDOWN, WM_LBUTTONUP,     WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                 WM_MOUSEWHEEL,  WM_MOUSELEAVE,    moduleEndMessage, animateMessage,
                                 WM_PAINT,       0x0400 + 7,       WM_RBUTTONDBLCLK, WM_SYSCHAR};
  const int keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, 65, 0, 255};
  const char chars[] = " +=-1234567dilmpPDILMz09\x7f";
  MusicDisk& d = h.d();
  for (int i = 0; i < kMessages; ++i) {
    // About one step in four jumps by up to 2999 ms, enough to skip over whole animations; the
    // others advance by 0 to 29 ms.
    h.platform.now += static_cast<std::uint32_t>(pick(4) == 0 ? pick(3000) : pick(30));
    std::uint32_t msg = kinds[pick(static_cast<int>(std::size(kinds)))];
    WParam wp = 0;
    // Rows run from -60 to 339 and columns from -70 to 489, so negative positions occur too.
    LParam lp = makePointerParam(pick(400) - 60, pick(560) - 70);
    switch (msg) {
      case WM_KEYDOWN: wp = static_cast<WParam>(keys[pick(static_cast<int>(std::size(keys)))]); break;
      // The - 1 leaves out the terminating null of the string.
      case WM_CHAR: wp = static_cast<unsigned char>(chars[pick(static_cast<int>(sizeof chars - 1))]); break;
      case WM_TIMER: wp = static_cast<WParam>(pick(6)); break;
      case WM_MOUSEMOVE: wp = pick(2) ? MK_LBUTTON : 0; break;
      // The wheel distance sits in the high word: 120 is one notch forward, and 0xFF88 is -120 as
      // a signed 16-bit value.
      case WM_MOUSEWHEEL: wp = static_cast<WParam>(pick(2) ? 120 : 0xFF88) << 16; break;
      // Mostly the end of the module playing, now and then a stale one.
      case moduleEndMessage: wp = pick(4) ? musicChannel : musicChannel - 1; break;
      default: break;
    }
    // A third of the moves land in rows 71 to 100 and columns 349 to 378, a small area that
    // uniform positions would seldom hit.
    if (msg == WM_MOUSEMOVE && pick(3) == 0) lp = makePointerParam(86 + pick(30) - 15, 364 + pick(30) - 15);
    h.send(msg, wp, lp);
    if (pick(8) == 0) h.pump(50);
    ASSERT_GE(d.volume, 0) << i;
    ASSERT_LE(d.volume, 100) << i;
    ASSERT_TRUE(isValidScreenState(transition.state)) << i << " state " << transition.state;
    ASSERT_GE(d.currentTrack, 0) << i;
    ASSERT_LE(d.currentTrack, 7) << i;
    ASSERT_TRUE(isFlag(d.paused) && isFlag(d.blinkPhase) && isFlag(d.playbackStarted) &&
                isFlag(d.dragMode) && isFlag(d.muted) && isFlag(d.language) && isFlag(d.allPlayed) &&
                isFlag(d.programmeAdvance) &&
                isFlag(scrollRepeatActive))
        << i;
    for (int t = 0; t < d.trackCount; ++t) ASSERT_TRUE(isFlag(d.tracks[t].played)) << i;
    if (h.platform.queue.size() > 1000) h.pump();
    // Now and then: a frame started from the kept lower layers equals one
    // composed from scratch.
    if (i % 997 == 0) {
      d.composeFrame();
      // The copy is needed because the second composition writes into the same pixels.
      std::vector<std::uint32_t> kept(d.frame.pixels, d.frame.pixels + d.frame.pixelCount);
      d.forgetComposedLayers();
      d.composeFrame();
      ASSERT_TRUE(std::equal(kept.begin(), kept.end(), d.frame.pixels)) << i << " state " << transition.state;
    }
  }
}

}  // namespace
}  // namespace lumi
