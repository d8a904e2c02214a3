/*
 * Checks the content of a MusicDisk at three stages: right after construction, after
 * buildContentTables has filled in settings, tracks and controls, and once the harness has a disk
 * with decoded images. The last part calls precompose directly on a small hand-made scene, so that
 * the expected pixels can be worked out on paper. Where a MusicDisk is built here directly,
 * resetProcessState runs first. The expected numbers repeat the content tables, so a change of
 * layout, timing or asset size has to be made here as well.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/music_disk.h"
#include "assets/asset_table.h"
#include "tests/support/harness.h"

namespace lumi {
namespace {

TEST(ContentTables, DefaultsBeforeTheyAreBuilt) {
  resetProcessState();
  // The constructor sizes the frame at once, while the background still has no pixels.
  MusicDisk d(kFrameRows, kFrameCols);
  EXPECT_EQ(d.frame.rows, 268);
  EXPECT_EQ(d.frame.cols, 421);
  EXPECT_EQ(d.background.image.pixelCount, 0);
  EXPECT_EQ(d.transitionMs, 0);
  EXPECT_EQ(d.shadowColour, 0);
  EXPECT_EQ(d.mouseRow, 0);
  EXPECT_EQ(d.mouseCol, 0);
  ASSERT_EQ(d.trackCount, 8);
  for (int i = 0; i < d.trackCount; ++i) {
    EXPECT_EQ(d.tracks[i].targetVolume, 100);
    EXPECT_EQ(d.tracks[i].played, 0);
  }
  for (int i = 0; i < d.buttonCount; ++i) EXPECT_EQ(d.buttons[i].enabled, 0);
  for (int i = 0; i < d.arrowCount; ++i) EXPECT_EQ(d.arrows[i].enabled, 0);
  // Radians: -pi/4 and 5*pi/4. The sweep between zero and full is 3*pi/2, or 270 degrees, and the
  // angle falls towards full.
  EXPECT_DOUBLE_EQ(d.knobAngleFull, -0.7853981633974483);
  EXPECT_DOUBLE_EQ(d.knobAngleZero, 3.9269908169872414);
}

TEST(ContentTables, FilledAtStartUp) {
  resetProcessState();
  MusicDisk d(kFrameRows, kFrameCols);
  d.buildContentTables();
  EXPECT_STREQ(d.title, "Lumivorten musicdisk");
  const int settings[] = {d.transitionMs, d.introMs,   d.blinkMs,    d.trackChangeMs, d.trackStartMs,
                          d.volumeRampMs, d.fadeOutMs, d.exitFadeMs, d.shadowColour};
  // Values pair with settings by position, so both lists must keep the same order; a failure
  // prints the index.
  const int want[] = {800, 6000, 400, 700, 400, 20, 200, 400, 0x262720};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(settings[i], want[i]) << i;
  const int volumes[] = {80, 75, 78, 60, 95, 100, 68, 80};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(d.tracks[i].targetVolume, volumes[i]);
    EXPECT_EQ(d.tracks[i].textAssets[0], trackTextAssets[i][0]);
    EXPECT_EQ(d.tracks[i].textAssets[1], trackTextAssets[i][1]);
  }
  // Eight tracks but seven files, so a valid index into tracks is not always valid for trackFiles.
  EXPECT_EQ(d.trackFileCount, 7);
  EXPECT_STREQ(d.trackFiles[0].path, "music\\1 - Copper Morning.mod");
  EXPECT_STREQ(d.trackFiles[6].path, "music\\7 - Last Tram Home.mod");
  struct Place { int row, col, rows, cols; };
  const Place buttons[] = {{237, 280, 13, 18}, {237, 314, 13, 15}, {237, 344, 13, 18}, {228, 374, 28, 28},
                           {174, 384, 26, 26}, {218, 20, 48, 16},  {174, 10, 26, 26}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(d.buttons[i].enabled, 1);
    EXPECT_EQ(d.buttons[i].row, buttons[i].row);
    EXPECT_EQ(d.buttons[i].col, buttons[i].col);
    EXPECT_EQ(d.buttons[i].litAsset->dim0, buttons[i].rows);
    EXPECT_EQ(d.buttons[i].unlitAsset->dim1, buttons[i].cols);
  }
  EXPECT_EQ(d.arrows[0].row, 4);
  EXPECT_EQ(d.arrows[1].row, 253);
  EXPECT_EQ(d.arrows[1].col, 222);
}

TEST(ContentTables, StartUpDecodingAndTheTextView) {
  testing::Harness h;
  MusicDisk& d = h.d();
  EXPECT_EQ(d.background.image.rows, 268);
  EXPECT_EQ(d.panel.image.cols, 288);
  // Column 0 of the mirror holds the panel's last column, 287. The steps of 13 and 7 sample the
  // image instead of visiting each pixel.
  for (int r = 0; r < 268; r += 13)
    for (int c = 0; c < 288; c += 7)
      ASSERT_EQ(d.panelMirror.image.at(r, c), d.panel.image.at(r, 287 - c));
  EXPECT_EQ(d.introText.image.rows, 260);
  EXPECT_EQ(d.trackListView.image.rows, 268);
  EXPECT_EQ(0, std::memcmp(d.trackListView.image.pixels, d.trackList.image.pixels, 268 * 204 * 4));
  // Indexed by track, then by language. Each height is a multiple of 13, the distance of one
  // scroll step: 663 is 51 steps, and the 260-row text view shows 20 of them.
  const int heights[8][2] = {{663, 793}, {416, 533}, {429, 520}, {494, 494},
                             {364, 390}, {663, 806}, {338, 416}, {351, 390}};
  for (int i = 0; i < 8; ++i)
    for (int l = 0; l < 2; ++l) {
      EXPECT_EQ(d.tracks[i].textImages[l].rows, heights[i][l]);
      EXPECT_EQ(d.tracks[i].textImages[l].cols, 204);
    }
  EXPECT_EQ(d.textViewOrigin, (Point{4, 9}));
  EXPECT_EQ(d.textViewSize, (Point{260, 204}));
  // Controls are pre-composed: every pixel carries alpha 0, both looks equal size.
  for (int i = 0; i < 7; ++i) {
    const Button& b = d.buttons[i];
    ASSERT_EQ(b.litImage.rows, b.unlitImage.rows);
    for (int k = 0; k < b.unlitImage.pixelCount; ++k) ASSERT_EQ(b.unlitImage.pixels[k] >> 24, 0u);
  }
  // Invisible buttons are the background patch under them.
  for (int i = 3; i < 7; ++i) {
    const Button& b = d.buttons[i];
    for (int r = 0; r < b.unlitImage.rows; ++r)
      for (int c = 0; c < b.unlitImage.cols; ++c) {
        ASSERT_EQ(b.unlitImage.at(r, c), d.background.image.at(b.row + r, b.col + c));
        ASSERT_EQ(b.litImage.at(r, c), b.unlitImage.at(r, c));
      }
  }
}

// A small scene: a background, a panel and one look to pre-compose.
struct PrecomposeScene : ::testing::Test {
  // Neither buildContentTables nor any decoding runs here, so the two images precompose reads are
  // allocated by hand: a black background and a white panel with alpha 128.
  void SetUp() override {
    resetProcessState();
    d = std::make_unique<MusicDisk>(kFrameRows, kFrameCols);
    d->background.image.allocate(kFrameRows, kFrameCols);
    d->panel.image.allocate(kFrameRows, 288);
    for (int i = 0; i < d->background.image.pixelCount; ++i) d->background.image.pixels[i] = 0x00000000;
    for (int i = 0; i < d->panel.image.pixelCount; ++i) d->panel.image.pixels[i] = 0x80FFFFFF;
  }
  std::unique_ptr<MusicDisk> d;
};

TEST_F(PrecomposeScene, OpaqueTransparentAndOverPanel) {
  // The look's top left corner goes to row 10, column 20, so this white pixel lies under
  // look.pixels[1].
  d->background.image.at(10, 21) = 0x00FFFFFF;
  Image look(2, 2);
  look.pixels[0] = 0xFFFFFFFF;  // white over black -> FE
  look.pixels[1] = 0xFF000000;  // black over white -> 0
  look.pixels[2] = 0x00123456;  // transparent -> background
  look.pixels[3] = 0x00FFFFFF;
  d->precompose(look, 10, 20, false);
  EXPECT_EQ(look.pixels[0], 0x00FEFEFEu);
  // 255 + floor((0 - 255) * 255 / 256) = 255 + floor(-254.004) = 0. Rounding towards zero would
  // leave 1 here.
  EXPECT_EQ(look.pixels[1], 0x00000000u);
  EXPECT_EQ(look.pixels[2], 0x00000000u);
  // Composing again gives the bare background patch: composed pixels have alpha 0.
  d->precompose(look, 10, 20, false);
  EXPECT_EQ(look.pixels[0], 0x00000000u);
  EXPECT_EQ(look.pixels[1], 0x00FFFFFFu);

  Image arrow(1, 1);
  arrow.pixels[0] = 0;
  // The last argument puts the panel between background and look. The arrow's own pixel has alpha
  // 0, so the result is the panel over the background alone.
  d->precompose(arrow, 4, 222, true);
  // The half-opaque white panel over black: 0 + floor(255 * 128 / 256) = 127.
  EXPECT_EQ(arrow.pixels[0], 0x007F7F7Fu);
}

}  // namespace
}  // namespace lumi
