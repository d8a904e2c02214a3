// Whether a point lies on a control.
#include <gtest/gtest.h>

#include <climits>

#include "assets/content_tables.h"
#include "gfx/blend.h"

namespace lumi {
namespace {

TEST(HitTest, UsesTheUnlitImageRectangle) {
  Button button;
  button.enabled = 1;
  button.row = 237;
  button.col = 280;
  ASSERT_TRUE(button.unlitImage.allocate(13, 18));
  ASSERT_TRUE(button.litImage.allocate(20, 30));  // larger, and never consulted
  struct Case {
    int row, col;
    bool hit;
  };
  // The 13 by 18 image covers rows 237 to 249 and columns 280 to 297; row 250 and column 298 are
  // already outside. Point (256, 309) lies only within the lit image. The INT_MIN and INT_MAX
  // points would expose coordinate arithmetic that wraps around.
  const Case cases[] = {
      {237, 280, true},  {249, 297, true},          {243, 290, true},          {250, 280, false},
      {237, 298, false}, {236, 280, false},         {237, 279, false},         {256, 309, false},
      {0, 0, false},     {INT_MIN, INT_MIN, false}, {INT_MAX, INT_MAX, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitTest(button, c.row, c.col), c.hit) << c.row << "," << c.col;
  }
}

TEST(HitTest, DisabledButtonIsNeverHit) {
  Button button;
  button.enabled = 0;
  button.row = 237;
  button.col = 280;
  ASSERT_TRUE(button.unlitImage.allocate(13, 18));
  // The sweep encloses the whole image rectangle with a margin on every side.
  for (int r = 230; r < 260; ++r) {
    for (int c = 270; c < 310; ++c) EXPECT_FALSE(hitTest(button, r, c)) << r << "," << c;
  }
}

TEST(HitTest, EmptyUnlitImageIsNeverHit) {
  Button button;
  button.enabled = 1;
  button.row = 10;
  button.col = 10;
  // Both points tested lie within this 5 by 5 lit image, so a hit would mean it was consulted.
  ASSERT_TRUE(button.litImage.allocate(5, 5));
  EXPECT_FALSE(hitTest(button, 10, 10));
  EXPECT_FALSE(hitTest(button, 12, 12));
}

}  // namespace
}  // namespace lumi
