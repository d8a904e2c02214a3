#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/core/frame_checks.h"
#include "tests/support/harness.h"

namespace lumi {
namespace {

using testing::blendPixel;
using testing::findOpaquePixel;
using testing::Harness;
using testing::rectEquals;

// Row 2 lies above the text view and away from every control, so it shows
// exactly the background with the panel blended at `slide`.
void expectPanelRowAt(Harness& h, int slide, const Image& panelPicture) {
  MusicDisk& d = h.d();
  for (int c = 0; c < 421; ++c) {
    std::uint32_t bg = d.background.image.at(2, c);
    int pc = c - slide;
    std::uint32_t want = bg;
    if (pc >= 0 && pc < panelPicture.cols) {
      std::uint32_t s = panelPicture.at(2, pc);
      want = blendPixel(bg, s, static_cast<int>(s >> 24));
    }
    ASSERT_EQ(d.frame.at(2, c), want) << "column " << c << " slide " << slide;
  }
}

TEST(ScreenFlow, TheStartJourney) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  EXPECT_EQ(h.platform.queued(animateMessage), 1);
  EXPECT_EQ(h.pump(1), 1);  // the first frame: the panel still beyond the left edge
  EXPECT_EQ(h.state(), IntroSlideIn);
  expectPanelRowAt(h, -288, h.d().panel.image);

  h.platform.now += 400;  // p = 0.5: slide -144
  h.pump(1);
  expectPanelRowAt(h, -144, h.d().panel.image);

  h.platform.now += 400;
  h.pump(1);  // time is up: IntroHold begins
  EXPECT_EQ(h.state(), IntroHold);
  h.platform.now += 3000;
  h.pump(1);
  EXPECT_EQ(h.d().volume, 50);
  EXPECT_EQ(h.audio.musicVolume, 50);
  EXPECT_EQ(lastDotRow, 69);  // the dot at volume 50
  h.platform.now += 2994;     // p = 0.999
  h.pump(1);
  EXPECT_EQ(h.d().volume, 99);
  h.platform.now += 6;
  h.pump(1);  // IntroHold ends: track 1 starts and the intro text fades out
  EXPECT_EQ(h.d().volume, 100);
  EXPECT_EQ(h.state(), TextFadeOut);
  EXPECT_EQ(transition.target, &h.d().introText.image);
  EXPECT_EQ(h.d().playbackStarted, 1);
  EXPECT_EQ(h.d().currentTrack, 0);
  ASSERT_NE(h.audio.lastLoaded, 0u);
  EXPECT_TRUE(h.audio.channels[h.audio.lastLoaded].playing);
  EXPECT_TRUE(h.audio.channels[h.audio.lastLoaded].endArmed);
  EXPECT_TRUE(h.audio.hasCall("slide " + std::to_string(h.audio.lastLoaded) + " -1 80 -101 20"));

  h.runFor(400);
  EXPECT_EQ(h.state(), TextFadeIn);
  EXPECT_EQ(transition.target, &h.d().tracks[0].textImages[0]);
  h.runFor(700);
  EXPECT_EQ(h.state(), TextShown);
  EXPECT_EQ(h.platform.queued(animateMessage), 0);  // steady: nothing more is posted
  int presents = h.platform.presents;
  h.runFor(1000);
  EXPECT_EQ(h.platform.presents, presents);  // idle: no frame without input
}

TEST(ScreenFlow, SlidesToTheListAndBack) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.chr('p');
  EXPECT_EQ(h.state(), TextSlideOut);
  h.pump(1);
  h.platform.now += 400;
  h.pump(1);
  expectPanelRowAt(h, -144, h.d().panel.image);
  h.runFor(400);
  EXPECT_EQ(h.state(), ListSlideIn);
  h.platform.now += 200;  // p = 0.25: trunc(-288 * 0.25 + 421) = 349
  h.pump(1);
  expectPanelRowAt(h, 349, h.d().panelMirror.image);
  h.runFor(800);
  EXPECT_EQ(h.state(), ListShown);
  expectPanelRowAt(h, 133, h.d().panelMirror.image);
  EXPECT_EQ(transition.target, &h.d().trackListView.image);

  h.chr('d');
  EXPECT_EQ(h.state(), ListSlideOut);
  h.runFor(800);
  EXPECT_EQ(h.state(), TextSlideIn);
  h.runFor(800);
  EXPECT_EQ(h.state(), TextShown);
  expectPanelRowAt(h, 0, h.d().panel.image);
}

TEST(ScreenFlow, FadeOpacityFollowsTheFraction) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  // Find an ink pixel of track 1's English page in the view.
  const Image& page = d.tracks[0].textImages[0];
  int ir = -1, ic = -1;
  ASSERT_TRUE(findOpaquePixel(page, 0, 260, 0, 204, ir, ic));
  h.key(VK_RIGHT);  // track 2: the old text fades out
  ASSERT_EQ(h.state(), TextFadeOut);
  transition.startTime = h.platform.now;
  transition.target = &page;
  h.platform.now += 400;
  d.composeFrame();  // opacity 0: the paper alone
  std::uint32_t paper = d.frame.at(4 + ir, 9 + ic);
  h.platform.now -= 200;  // p = 0.5: opacity 128, so A' = 255 * 128 >> 8 = 127
  d.composeFrame();
  EXPECT_EQ(d.frame.at(4 + ir, 9 + ic), blendPixel(paper, page.at(ir, ic), 127));
}

// Frames whose lower layers did not change start from the kept copy of them;
// whatever changes underneath (hover, blink, volume, mute, a drag, the page)
// must give the same frame as a composition from scratch.
TEST(ScreenFlow, KeptLowerLayersNeverShowStalePixels) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  auto expectFresh = [&](const char* what) {
    d.composeFrame();
    std::vector<std::uint32_t> kept(d.frame.pixels, d.frame.pixels + d.frame.pixelCount);
    d.forgetComposedLayers();
    d.composeFrame();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), d.frame.pixels)) << what;
  };
  expectFresh("at rest");
  h.move(240, 285);
  expectFresh("hover on a button");
  h.move(150, 150);
  expectFresh("hover ended");
  h.chr(' ');
  h.send(WM_TIMER, kBlinkTimer);
  expectFresh("blink");
  h.chr(' ');
  h.chr('-');
  expectFresh("volume");
  h.chr('m');
  expectFresh("muted");
  h.press(86, 364);
  expectFresh("dragging");
  h.release(86, 364);
  h.key(VK_RIGHT);
  h.platform.now += 300;
  expectFresh("fading");
  h.chr('p');
  h.platform.now += 300;
  expectFresh("sliding");
}

// A frame redraws only what the last frame and this one drew above the kept
// lower layers. Frame by frame through the slides, fades and pages at rest,
// with hovers, volume steps, mute, a clock jump backwards and a bare knob
// redraw in between, each frame must equal one composed from scratch.
TEST(ScreenFlow, EveryFrameEqualsAFrameComposedFromScratch) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  MusicDisk& d = h.d();
  std::vector<int> statesSeen;
  int step = 0;
  // Steps the clock through the journey until `until` is reached (and a few
  // frames after it), checking every frame.
  auto journey = [&](int until, std::uint32_t stepMs) {
    int after = 0;
    for (int k = 0; k < 2000 && after < 8; ++k, ++step) {
      h.platform.now += stepMs;
      h.pump();
      if (h.state() == until) ++after;
      switch (step % 40) {
        case 5: h.move(240, 285); break;  // a button lights, beside or under the panel
        case 9: h.move(150, 150); break;
        case 14: h.platform.now -= 5 * stepMs; break;  // the clock steps back
        case 20: d.drawKnobDot(); break;  // a drawing between frames
        case 24: h.chr('-'); break;
        case 28: h.chr('m'); break;
        case 32: h.chr('m'); break;
        default: break;
      }
      if (statesSeen.empty() || statesSeen.back() != h.state()) statesSeen.push_back(h.state());
      d.composeFrame();
      std::vector<std::uint32_t> kept(d.frame.pixels, d.frame.pixels + d.frame.pixelCount);
      d.forgetComposedLayers();
      d.composeFrame();
      ASSERT_TRUE(std::equal(kept.begin(), kept.end(), d.frame.pixels))
          << "state " << h.state() << " step " << step;
    }
    ASSERT_EQ(h.state(), until);
  };
  journey(TextShown, 11);
  h.chr('p');
  journey(ListShown, 9);
  h.chr('d');
  journey(TextShown, 9);
  h.key(VK_RIGHT);
  journey(TextShown, 13);
  for (int s : {IntroSlideIn, IntroHold, TextFadeIn, TextShown, TextSlideOut, ListSlideIn,
                ListShown, ListSlideOut, TextSlideIn, TextFadeOut})
    EXPECT_TRUE(std::find(statesSeen.begin(), statesSeen.end(), s) != statesSeen.end())
        << "state " << s << " never reached";
}

TEST(ScreenFlow, ZeroDurationFinishesAtOnceAndBurstsKeepTheLastState) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  h.pump(1);
  transition.begin(TextShown, 0, &h.d().introText.image);
  EXPECT_TRUE(h.d().composeFrame());
  // A track started during the intro skips straight to the fade-out.
  transition.begin(IntroSlideIn, 800, &h.d().introText.image);
  h.chr(' ');
  EXPECT_EQ(h.state(), TextFadeOut);
  h.chr('p');  // not in a fade state
  EXPECT_EQ(h.state(), TextFadeOut);
  h.runFor(2000);
  EXPECT_EQ(h.state(), TextShown);
  EXPECT_EQ(h.platform.queued(animateMessage), 0);
}

TEST(ScreenFlow, ListHighlightFollowsTheTrack) {
  Harness h;
  h.useFixtureMusic();
  h.reachListShown();
  MusicDisk& d = h.d();
  h.chr('3');  // a digit on the list page: no state change, the list relights
  EXPECT_EQ(h.state(), ListShown);
  EXPECT_EQ(d.currentTrack, 2);
  const Image& view = d.trackListView.image;
  for (int r = 0; r < 268; ++r) {
    const Image& src = (r >= 106 && r < 124) ? d.trackListLit.image : d.trackList.image;
    for (int c = 0; c < 204; ++c) ASSERT_EQ(view.at(r, c), src.at(r, c)) << r;
  }
  // On screen the list starts at column 223.
  for (int c = 0; c < 198; ++c) {
    std::uint32_t bg = d.background.image.at(110, 223 + c);
    std::uint32_t m = d.panelMirror.image.at(110, 90 + c);
    std::uint32_t under = blendPixel(bg, m, static_cast<int>(m >> 24));
    std::uint32_t t = view.at(110, c);
    ASSERT_EQ(d.frame.at(110, 223 + c), blendPixel(under, t, static_cast<int>(t >> 24))) << c;
  }
  EXPECT_EQ(lastDotRow, 94);  // the dot is still drawn under the mirrored panel
}

}  // namespace
}  // namespace lumi
