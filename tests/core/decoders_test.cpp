/*
 * Feeds small hand-made asset records and the embedded text pages to the image decoders and checks
 * the packed pixels, with alpha in the top byte and then red, green and blue. The shadow tests
 * build a one-bit mask, wrap it in a record and decode it with a given ink colour. Simple shapes
 * are compared with literal alpha values, pages and random masks with a second implementation that
 * serves as the reference. The last test checks the in-place blur by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "assets/decoders.h"
#include "tests/support/shadow_definition.h"

namespace lumi {
namespace {

using testing::embeddedTextPages;
using testing::shadowByDefinition;

// Only a pointer and a size are passed on, so the vector must outlive the record's use. The size
// comes from the vector, not from rows and cols, which lets a test describe more pixels than it
// has data for.
AssetRecord record(int rows, int cols, const std::vector<std::uint8_t>& bytes) {
  return AssetRecord{rows, cols, static_cast<std::int32_t>(bytes.size()), bytes.data()};
}

TEST(Decoders, ColourPixelsFromTheirBytes) {
  std::vector<std::uint8_t> rgb = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80};
  Image a;
  decodeRgb24(a, record(1, 2, rgb));
  EXPECT_EQ(a.pixels[0], 0x00102030u);
  EXPECT_EQ(a.pixels[1], 0x00FF0080u);

  std::vector<std::uint8_t> argb = {0x80, 0x10, 0x20, 0x30};
  Image b;
  decodeArgb32(b, record(1, 1, argb));
  EXPECT_EQ(b.pixels[0], 0x80102030u);
}

TEST(Decoders, ShortDataLeavesTheRestTransparentBlack) {
  std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5};  // one whole pixel
  Image a;
  a.allocate(1, 3);
  // Opaque white beforehand, so the zeros expected below cannot be leftovers of a fresh
  // allocation.
  for (int i = 0; i < 3; ++i) a.pixels[i] = 0xFFFFFFFF;
  decodeRgb24(a, record(1, 3, rgb));
  EXPECT_EQ(a.pixels[0], 0x00010203u);
  EXPECT_EQ(a.pixels[1], 0u);
  EXPECT_EQ(a.pixels[2], 0u);

  Image none;
  decodeArgb32(none, record(0, 5, rgb));
  EXPECT_EQ(none.pixelCount, 0);
}

// A set bit is paper, a clear bit ink. Pixels are numbered across rows without padding, lowest bit
// first: at 20 columns, row 8 column 10 is pixel 170, which is byte 21, bit 2.
std::vector<std::uint8_t> maskBytes(int rows, int cols, auto ink) {
  std::vector<std::uint8_t> bytes(static_cast<size_t>(rows * cols / 8 + 1), 0);
  for (int i = 0; i < rows * cols; ++i)
    if (!ink(i / cols, i % cols)) bytes[i / 8] |= static_cast<std::uint8_t>(1 << (i % 8));
  return bytes;
}

TEST(ShadowText, BitOrderAndUniformMasks) {
  // Only bit 0 is set, so pixel 0 is paper and the other seven are ink.
  std::vector<std::uint8_t> one = {0x01, 0x00};
  Image t;
  decodeShadowTextWith(t, record(1, 8, one), 0x262720);
  // A one-row page is all border band: paper carries no shadow there.
  EXPECT_EQ(t.pixels[0], 0x00262720u);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(t.pixels[i], 0xFF262720u) << i;

  auto all = maskBytes(12, 12, [](int, int) { return false; });
  Image paper;
  decodeShadowTextWith(paper, record(12, 12, all), 0x262720);
  for (int i = 0; i < paper.pixelCount; ++i) ASSERT_EQ(paper.pixels[i], 0x00262720u);

  auto none = maskBytes(12, 12, [](int, int) { return true; });
  Image ink;
  decodeShadowTextWith(ink, record(12, 12, none), 0x262720);
  for (int i = 0; i < ink.pixelCount; ++i) ASSERT_EQ(ink.pixels[i], 0xFF262720u);
}

TEST(ShadowText, SingleInkPixelCastsTheKnownShadow) {
  const int R = 20, C = 20, r0 = 8, c0 = 10;
  auto bytes = maskBytes(R, C, [&](int r, int c) { return r == r0 && c == c0; });
  Image t;
  decodeShadowTextWith(t, record(R, C, bytes), 0x262720);
  // Alpha around the ink pixel, which is the 255. The shadow lies one row lower: its peak of 8 is
  // directly below the ink, and the rows mirror each other around that one.
  const int want[7][7] = {
      {0, 0, 1, 1, 1, 0, 0}, {0, 1, 3, 3, 3, 1, 0}, {1, 3, 6, 255, 6, 3, 1}, {1, 3, 7, 8, 7, 3, 1},
      {1, 3, 6, 7, 6, 3, 1}, {0, 1, 3, 3, 3, 1, 0}, {0, 0, 1, 1, 1, 0, 0}};
  for (int dr = -2; dr <= 4; ++dr)
    for (int dc = -3; dc <= 3; ++dc)
      EXPECT_EQ(t.at(r0 + dr, c0 + dc) >> 24, static_cast<std::uint32_t>(want[dr + 2][dc + 3]))
          << "row " << dr << " col " << dc;
}

TEST(ShadowText, SolidBlockEdges) {
  const int R = 40, C = 40;
  auto bytes = maskBytes(R, C, [](int r, int c) { return r >= 10 && r < 25 && c >= 10 && c < 30; });
  Image t;
  decodeShadowTextWith(t, record(R, C, bytes), 0x262720);
  auto alpha = [&](int r, int c) { return static_cast<int>(t.at(r, c) >> 24); };
  std::vector<int> below, above, left, right;
  for (int k = 0; k < 5; ++k) below.push_back(alpha(25 + k, 20));
  for (int k = 0; k < 3; ++k) above.push_back(alpha(9 - k, 20));
  for (int k = 0; k < 4; ++k) left.push_back(alpha(17, 9 - k));
  for (int k = 0; k < 4; ++k) right.push_back(alpha(17, 30 + k));
  // The one-row drop shifts the sideways profile 47, 18, 4, 0: below the block it starts a step
  // earlier, with 80, and above it a step later, with 18.
  EXPECT_EQ(below, (std::vector<int>{80, 47, 18, 4, 0}));
  EXPECT_EQ(above, (std::vector<int>{18, 4, 0}));
  EXPECT_EQ(left, (std::vector<int>{47, 18, 4, 0}));
  EXPECT_EQ(right, (std::vector<int>{47, 18, 4, 0}));
}

// A failed ASSERT leaves only this helper, so the caller goes on to its next image. Sizes come
// first because the loop indexes both images by want's pixel count.
void expectSameImage(const Image& got, const Image& want, const std::string& what) {
  ASSERT_EQ(got.rows, want.rows) << what;
  ASSERT_EQ(got.cols, want.cols) << what;
  for (int i = 0; i < want.pixelCount; ++i)
    ASSERT_EQ(got.pixels[i], want.pixels[i]) << what << ": row " << i / want.cols << " col " << i % want.cols;
}

TEST(ShadowText, EveryEmbeddedPageAsDefined) {
  const auto pages = embeddedTextPages();
  // Without this count, an empty list would pass with nothing compared.
  ASSERT_EQ(pages.size(), 19u);
  for (const auto& [name, asset] : pages) {
    Image got, want;
    decodeShadowTextWith(got, *asset, 0x262720);
    shadowByDefinition(want, *asset, 0x262720);
    expectSameImage(got, want, name);
  }
}

// Sizes at and around the border band's width, odd widths whose rows start
// inside a byte, data cut short, and a target already made at another size.
TEST(ShadowText, SmallAndShortMasksAsDefined) {
  struct Case {
    int rows, cols, bytes, targetRows, targetCols;
  } cases[] = {{1, 1, 1, 0, 0},   {1, 9, 2, 0, 0},   {2, 2, 1, 0, 0},   {3, 3, 2, 0, 0},
               {4, 5, 3, 0, 0},   {5, 4, 3, 0, 0},   {7, 13, 12, 0, 0}, {33, 17, 71, 0, 0},
               {40, 37, 60, 0, 0}, {20, 21, 53, 0, 0}, {9, 11, 13, 12, 10}};
  // The fixed seed repeats the same masks on each run. All cases draw from one sequence, so adding
  // or moving a case changes the masks after it.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    for (int density : {2, 30}) {
      std::vector<std::uint8_t> bytes(static_cast<size_t>(c.bytes));
      for (auto& b : bytes)
        for (int bit = 0; bit < 8; ++bit)
          if (static_cast<int>(random() % 100) >= density) b |= static_cast<std::uint8_t>(1 << bit);
      const AssetRecord r = record(c.rows, c.cols, bytes);
      Image got, want;
      if (c.targetRows > 0) {
        got.allocate(c.targetRows, c.targetCols);
        want.allocate(c.targetRows, c.targetCols);
        // A recognisable value makes any pixel the decoder leaves unwritten stand out.
        for (int i = 0; i < got.pixelCount; ++i) got.pixels[i] = 0xDEADBEEF;
      }
      decodeShadowTextWith(got, r, 0x262720);
      shadowByDefinition(want, r, 0x262720);
      expectSameImage(got, want, std::to_string(c.rows) + "x" + std::to_string(c.cols) + " ink " +
                                     std::to_string(density) + "%");
    }
  }
}

TEST(BoxBlur, BorderBandsAndMean) {
  // With radius 1 the border takes two rows at the top and one at the bottom, so three rows have
  // no averaged pixel left.
  Image three(3, 5);
  for (int i = 0; i < three.pixelCount; ++i) three.pixels[i] = 200;
  boxBlur(three, 1, 1);
  for (int i = 0; i < three.pixelCount; ++i) EXPECT_EQ(three.pixels[i], 1u);

  Image four(4, 4);
  for (int i = 0; i < 16; ++i) four.pixels[i] = static_cast<std::uint32_t>(i * 10);
  boxBlur(four, 1, 7);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      if (r == 2 && c == 2) {
        // mean of rows 1..3, cols 1..3 = (50+60+70+90+100+110+130+140+150)/9 = 100
        EXPECT_EQ(four.at(r, c), 100u);
      } else {
        EXPECT_EQ(four.at(r, c), 7u) << r << "," << c;
      }
    }

  Image full(5, 5);
  // Nine equal values must average exactly: 2295 / 9 = 255, with nothing lost to rounding.
  for (int i = 0; i < 25; ++i) full.pixels[i] = 255;
  boxBlur(full, 1, 0);
  EXPECT_EQ(full.at(2, 2), 255u);

  Image empty;
  boxBlur(empty, 1, 1);
  EXPECT_EQ(empty.pixels, nullptr);
}

}  // namespace
}  // namespace lumi
