/*
 * Sets the volume directly, draws the dot and checks where it landed through the globals
 * lastDotRow and lastDotCol and through the frame's pixels. The last test checks how the
 * background is put back at the limits of the frame.
 */
#include <gtest/gtest.h>

#include "app/music_disk.h"
#include "tests/support/harness.h"

namespace lumi {
namespace {

TEST(KnobDot, CornersFollowTheVolume) {
  testing::Harness h;
  MusicDisk& d = h.d();
  struct Case { int volume, row, col; };
  // Volume 50 is the top of the arc, with the smallest row, and 0 and 100 are its two ends, level
  // at row 94.
  const Case cases[] = {{0, 94, 350}, {25, 78, 347}, {50, 69, 361}, {75, 78, 374}, {100, 94, 371}};
  for (const Case& c : cases) {
    d.volume = c.volume;
    d.drawKnobDot();
    EXPECT_EQ(lastDotRow, c.row) << c.volume;
    EXPECT_EQ(lastDotCol, c.col) << c.volume;
  }
}

TEST(KnobDot, ErasesTheLastDotAndSwapsLookWhenMuted) {
  testing::Harness h;
  MusicDisk& d = h.d();
  // With the frame equal to the background, any differing pixel must come from the dot.
  d.frame.copyPixelsFrom(d.background.image);
  d.volume = 0;
  d.drawKnobDot();  // first draw erases nothing
  EXPECT_NE(d.frame.at(96, 352), d.background.image.at(96, 352));
  d.volume = 100;
  d.drawKnobDot();
  // The dot drawn at volume 0 had its corner at 94, 350; all its 5 by 5 pixels must be background
  // again.
  for (int r = 94; r < 99; ++r)
    for (int c = 350; c < 355; ++c) ASSERT_EQ(d.frame.at(r, c), d.background.image.at(r, c));
  std::uint32_t red = d.frame.at(96, 373);
  d.muted = 1;
  d.drawKnobDot();
  EXPECT_EQ(lastDotRow, 94);
  EXPECT_NE(d.frame.at(96, 373), red);  // the black dot replaced the red one in place
}

TEST(RestoreBackground, NegativeAndEdgePositions) {
  testing::Harness h;
  MusicDisk& d = h.d();
  for (int i = 0; i < d.frame.pixelCount; ++i) d.frame.pixels[i] = 0xDEADBEEF;
  Image size(5, 5);
  // A negative row or column draws nothing at all: the four rows that would still lie inside the
  // frame are not restored either.
  d.restoreBackground(-1, 10, size);
  d.restoreBackground(10, -1, size);
  for (int i = 0; i < d.frame.pixelCount; ++i) ASSERT_EQ(d.frame.pixels[i], 0xDEADBEEFu);
  // From 265, 418 the rectangle would reach row 269 and column 422; the part in the rows and
  // columns compared below is restored and its surroundings stay untouched.
  d.restoreBackground(265, 418, size);
  for (int r = 260; r < 268; ++r)
    for (int c = 410; c < 421; ++c) {
      bool inside = r >= 265 && c >= 418;
      ASSERT_EQ(d.frame.at(r, c), inside ? d.background.image.at(r, c) : 0xDEADBEEFu);
    }
}

}  // namespace
}  // namespace lumi
