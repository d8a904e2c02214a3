#include <gtest/gtest.h>

#include "tests/core/frame_checks.h"
#include "tests/support/harness.h"

namespace lumi {
namespace {

using testing::Harness;
using testing::rectEquals;

TEST(Cursor, ShapeFollowsWhatIsUnderThePointer) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  struct Case { int row, col; CursorShape shape; };
  const Case description[] = {
      {86, 364, CursorShape::SizeNS}, {86, 383, CursorShape::SizeNS},  // 19 from the centre
      {86, 384, CursorShape::Arrow},                                   // exactly 20: not on the knob
      {240, 285, CursorShape::Hand},  {230, 380, CursorShape::Hand},   // buttons 0 and 3
      {255, 225, CursorShape::Hand},                                   // the down arrow
      {6, 225, CursorShape::Arrow},                                    // the up arrow cannot scroll yet
      {230, 25, CursorShape::Arrow},                                   // button 5 is a list-page button
      {150, 100, CursorShape::Arrow}};
  for (const Case& c : description) {
    h.move(c.row, c.col);
    EXPECT_EQ(static_cast<int>(h.platform.cursorShape()), static_cast<int>(c.shape)) << c.row << "," << c.col;
  }
  h.reachListShown();
  const Case list[] = {{75, 220, CursorShape::Hand},   {75, 399, CursorShape::Hand},
                       {75, 400, CursorShape::Arrow},  {200, 300, CursorShape::Arrow},  // row 7: the bonus row
                       {220, 300, CursorShape::Hand},                                   // row 8: the link
                       {230, 25, CursorShape::Hand},   {180, 15, CursorShape::Arrow},   // button 6 hidden
                       {240, 285, CursorShape::Arrow}, {40, 300, CursorShape::Arrow}};
  for (const Case& c : list) {
    h.move(c.row, c.col);
    EXPECT_EQ(static_cast<int>(h.platform.cursorShape()), static_cast<int>(c.shape)) << c.row << "," << c.col;
  }
}

TEST(Buttons, HoverLightsAndLeaveUnlights) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  const Button& b0 = d.buttons[0];
  h.move(240, 285);
  EXPECT_TRUE(rectEquals(d.frame, b0.row, b0.col, b0.litImage));
  h.send(WM_MOUSELEAVE);
  EXPECT_EQ(d.mouseRow, -1);
  EXPECT_TRUE(rectEquals(d.frame, b0.row, b0.col, b0.unlitImage));
  EXPECT_FALSE(rectEquals(d.frame, b0.row, b0.col, b0.litImage));
}

TEST(Scrolling, KeysStepClampAndJump) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();  // track 1 English: 663 rows, the end is at 260 - 663 = -403
  MusicDisk& d = h.d();
  const Button& up = d.arrows[0];
  const Button& down = d.arrows[1];
  EXPECT_TRUE(rectEquals(d.frame, down.row, down.col, down.unlitImage));
  EXPECT_FALSE(rectEquals(d.frame, up.row, up.col, up.unlitImage));
  h.key(VK_NEXT);
  EXPECT_EQ(d.textScroll, -247);
  h.key(VK_NEXT);
  EXPECT_EQ(d.textScroll, -403);
  EXPECT_TRUE(rectEquals(d.frame, up.row, up.col, up.unlitImage));
  EXPECT_FALSE(rectEquals(d.frame, down.row, down.col, down.unlitImage));
  h.key(VK_NEXT);
  EXPECT_EQ(d.textScroll, -403);
  h.key(VK_HOME);
  EXPECT_EQ(d.textScroll, 0);
  h.key(VK_END);
  EXPECT_EQ(d.textScroll, -403);
  h.key(VK_UP);
  EXPECT_EQ(d.textScroll, -390);
  h.send(WM_MOUSEWHEEL, WParam{0xFF88} << 16);  // -120
  EXPECT_EQ(d.textScroll, -403);
  h.send(WM_MOUSEWHEEL, WParam{120} << 16);
  EXPECT_EQ(d.textScroll, -390);
  // Not on the list page, not during a transition.
  h.reachListShown();
  int scroll = d.textScroll;
  h.key(VK_HOME);
  EXPECT_EQ(d.textScroll, scroll);
}

TEST(Scrolling, ArrowRepeatsFromTheSeventhTickUntilReleaseOrLeave) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  h.press(255, 225);  // the down arrow
  EXPECT_EQ(d.textScroll, -13);
  EXPECT_EQ(scrollRepeatActive, 1);
  EXPECT_EQ(h.platform.timers[kDownRepeatTimer], 50u);
  for (int t = 0; t < 6; ++t) h.send(WM_TIMER, kDownRepeatTimer);
  EXPECT_EQ(d.textScroll, -13);
  h.key(VK_NEXT);  // dropped while the arrow is held
  h.send(WM_MOUSEWHEEL, WParam{0xFF88} << 16);
  EXPECT_EQ(d.textScroll, -13);
  h.send(WM_TIMER, kDownRepeatTimer);
  EXPECT_EQ(d.textScroll, -26);
  h.move(256, 226, MK_LBUTTON);  // moving within the arrow keeps the repeat
  EXPECT_EQ(scrollRepeatActive, 1);
  h.move(150, 150, MK_LBUTTON);  // off both arrows: the repeat stops
  EXPECT_EQ(scrollRepeatActive, 0);
  EXPECT_EQ(h.platform.timers.count(kDownRepeatTimer), 0u);

  h.press(255, 225);
  h.release(255, 225);  // released before the seventh tick: one step
  EXPECT_EQ(d.textScroll, -39);
  EXPECT_EQ(scrollRepeatActive, 0);
  EXPECT_EQ(h.platform.queued(WM_TIMER), 0);
}

TEST(Language, SwitchesInPlaceAndStartsPlaybackOnTheOpeningPage) {
  Harness h;
  h.useFixtureMusic();
  h.startUp();
  h.runFor(900);
  ASSERT_EQ(h.state(), IntroHold);
  h.chr('l');
  EXPECT_EQ(h.d().language, 0);
  EXPECT_EQ(h.d().playbackStarted, 1);
  EXPECT_EQ(h.state(), TextFadeOut);
  h.runFor(400 + 350);
  ASSERT_EQ(h.state(), TextFadeIn);
  std::uint32_t start = transition.startTime;
  h.chr('l');  // during the fade-in: the other language continues the fade
  EXPECT_EQ(h.d().language, 1);
  EXPECT_EQ(transition.target, &h.d().tracks[0].textImages[1]);
  EXPECT_EQ(transition.startTime, start);
  h.runFor(400);
  h.key(VK_NEXT);
  ASSERT_NE(h.d().textScroll, 0);
  h.press(180, 390);  // the right screw
  EXPECT_EQ(h.d().language, 0);
  EXPECT_EQ(h.d().textScroll, 0);
  h.reachListShown();
  h.chr('l');
  EXPECT_EQ(h.d().language, 0);
}

TEST(Knob, DragSetsTheVolumeAndDoubleClickMutes) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  d.volume = 95;
  h.press(86, 364);
  EXPECT_EQ(d.dragMode, 1);
  const Button& b0 = d.buttons[2];  // clear of the panel's edge
  h.move(76, 364, MK_LBUTTON);
  EXPECT_EQ(d.volume, 100);
  h.move(79, 300, MK_LBUTTON);  // columns do not count; the limit is not remembered
  EXPECT_EQ(d.volume, 97);
  EXPECT_EQ(h.platform.cursorShape(), CursorShape::SizeNS);
  d.composeFrame();  // while dragging no button is drawn
  Image patch(b0.unlitImage.rows, b0.unlitImage.cols);
  for (int r = 0; r < patch.rows; ++r)
    for (int c = 0; c < patch.cols; ++c) patch.at(r, c) = d.background.image.at(b0.row + r, b0.col + c);
  EXPECT_TRUE(rectEquals(d.frame, b0.row, b0.col, patch));
  h.release(79, 300);
  EXPECT_EQ(d.dragMode, 0);

  h.send(WM_LBUTTONDBLCLK, MK_LBUTTON, makePointerParam(86, 364));
  EXPECT_EQ(d.muted, 1);
  EXPECT_EQ(d.dragMode, 1);  // still grabbed until the release
  h.send(WM_MOUSELEAVE);
  EXPECT_EQ(d.dragMode, 0);
}

TEST(Mouse, DoubleClickOnNextAdvancesTwo) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.press(240, 350);
  h.send(WM_LBUTTONDBLCLK, MK_LBUTTON, makePointerParam(240, 350));
  EXPECT_EQ(h.d().currentTrack, 2);
}

TEST(Mouse, ListRowsPlayAndTheLinkOpens) {
  Harness h;
  h.useFixtureMusic();
  h.reachListShown();
  h.press(70 + 18 * 4 + 3, 300);
  EXPECT_EQ(h.d().currentTrack, 4);
  EXPECT_EQ(h.state(), ListShown);
  int loads = h.audio.countCalls("load ");
  h.press(70 + 18 * 7 + 3, 300);  // the bonus row is not clickable
  EXPECT_EQ(h.audio.countCalls("load "), loads);
  h.press(70 + 18 * 8 + 3, 300);
  ASSERT_EQ(h.platform.openedUrls.size(), 1u);
  EXPECT_EQ(h.platform.openedUrls[0], "https://lumivorten.example/");
  h.press(70 + 18 * 4 + 3, 300);  // the playing track restarts
  EXPECT_EQ(h.audio.countCalls("load "), loads + 1);
  h.press(230, 25);  // the slider closes the list
  EXPECT_EQ(h.state(), ListSlideOut);
}

TEST(Mouse, ListPageButtonsDoNothingOnTheDescriptionPage) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.press(230, 25);
  h.press(180, 15);
  EXPECT_EQ(h.state(), TextShown);
  h.press(240, 320);  // pause button
  EXPECT_EQ(h.d().paused, 1);
  h.press(240, 320);
  EXPECT_EQ(h.d().paused, 0);
  h.press(235, 380);  // the small knob opens the list
  EXPECT_EQ(h.state(), TextSlideOut);
}

}  // namespace
}  // namespace lumi
