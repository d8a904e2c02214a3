// Per-pixel and faded alpha blending: worked values, clipping and the fast
// paths against the plain code.
#include "gfx/blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "assets/image.h"
#include "simd_levels.h"
#include "tests/support/random_pixels.h"

namespace lumi {
namespace {

using testing::availableLevels;
using testing::PinnedLevel;

void fill(Image& image, std::uint32_t value) {
  std::fill(image.pixels, image.pixels + image.pixelCount, value);
}

std::vector<std::uint32_t> pixelsOf(const Image& image) {
  return {image.pixels, image.pixels + image.pixelCount};
}

// Random pixels whose alpha is 0, 255 or anything, in runs of 1 to 40.
void randomize(Image& image, std::mt19937& rng) { testing::fillMixedAlpha(image, rng, 40); }

TEST(BlendImage, WorkedPixelPairs) {
  struct Case {
    std::uint32_t source, destination, expected;
  };
  const Case cases[] = {
      {0xFF000000u, 0x00FFFFFFu, 0x00000000u},  // black over white: exact
      {0xFFFFFFFFu, 0x00000000u, 0x00FEFEFEu},  // white over black stops one short
      {0x80F0E0D0u, 0x00102030u, 0x00808080u},
      {0x00ABCDEFu, 0x7F123456u, 0x00123456u},  // transparent: colour kept, alpha byte cleared
      {0x01FF0000u, 0x0000FFFFu, 0x0000FEFEu},  // tiny alpha: falling channels drop by one
  };
  for (const Case& c : cases) {
    Image destination(1, 1), source(1, 1);
    destination.pixels[0] = c.destination;
    source.pixels[0] = c.source;
    blendImage(destination, 0, 0, source);
    EXPECT_EQ(destination.pixels[0], c.expected)
        << std::hex << "0x" << c.source << " over 0x" << c.destination;
  }
}

TEST(BlendImage, ClipsAtTheBottomRightOnly) {
  Image destination(5, 6), source(4, 4);
  fill(destination, 0x00101010u);
  fill(source, 0xFFFFFFFFu);
  blendImage(destination, 3, 4, source);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 6; ++c) {
      const bool covered = r >= 3 && c >= 4;
      EXPECT_EQ(destination.at(r, c), covered ? 0x00FEFEFEu : 0x00101010u) << r << "," << c;
    }
  }
}

TEST(BlendImageFaded, WorkedValuesAtEveryLevel) {
  struct Case {
    std::uint32_t source, destination;
    int alpha;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0x80F0E0D0u, 0x00102030u, 256, 0x00808080u},
      {0x80F0E0D0u, 0x00102030u, 128, 0x00485058u},
      {0x80F0E0D0u, 0x00102030u, 300, 0x00808080u},  // acts as 256
      {0x80F0E0D0u, 0x00102030u, -5, 0x00102030u},   // acts as 0
      {0x80F0E0D0u, 0x00102030u, 0, 0x00102030u},
      {0x80F0E0D0u, 0x12102030u, 256, 0x12808080u},  // destination alpha kept
      {0x80F0E0D0u, 0xAB102030u, 128, 0xAB485058u},
      {0xFFFFFFFFu, 0x00000000u, 256, 0x00FEFEFEu},
      {0xFF000000u, 0x00FFFFFFu, 256, 0x00000000u},
  };
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    for (const Case& c : cases) {
      // A row long enough for the vector loops and a remainder.
      Image destination(2, 23), source(2, 23);
      fill(destination, c.destination);
      fill(source, c.source);
      blendImageFaded(destination, 0, 0, 2, 23, 0, 0, source, c.alpha);
      for (int k = 0; k < destination.pixelCount; ++k) {
        ASSERT_EQ(destination.pixels[k], c.expected)
            << std::hex << "0x" << c.source << " over 0x" << c.destination << std::dec << " alpha "
            << c.alpha << " pixel " << k;
      }
    }
  }
}

TEST(BlendImageFaded, FullAlphaMatchesBlendImageColours) {
  std::mt19937 rng(4242);
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    Image source(9, 37), faded(9, 37), plain(9, 37);
    randomize(source, rng);
    randomize(faded, rng);
    std::copy(faded.pixels, faded.pixels + faded.pixelCount, plain.pixels);
    const auto before = pixelsOf(faded);
    blendImageFaded(faded, 0, 0, 9, 37, 0, 0, source, 256);
    blendImage(plain, 0, 0, source);
    for (int k = 0; k < faded.pixelCount; ++k) {
      ASSERT_EQ(faded.pixels[k] & 0x00FFFFFFu, plain.pixels[k]) << "pixel " << k;
      ASSERT_EQ(faded.pixels[k] >> 24, before[k] >> 24) << "pixel " << k;
    }
  }
}

// A source whose pixel (r, c) blended at half alpha over black reads back as
// red r, green c, blue 1; undrawn destination pixels stay 0.
void fillWithCoordinates(Image& source) {
  for (int r = 0; r < source.rows; ++r) {
    for (int c = 0; c < source.cols; ++c) {
      source.at(r, c) = 0x80000000u | static_cast<std::uint32_t>(2 * r) << 16 |
                        static_cast<std::uint32_t>(2 * c) << 8 | 0x02u;
    }
  }
}

TEST(BlendImageFaded, ClipAndShiftPlaceTheExpectedRectangle) {
  struct Case {
    const char* what;
    int top, left, maxRows, maxCols, rowShift, colShift;
    // The drawn rectangle in the destination and the source pixel at its corner.
    int dstRow, dstCol, rows, cols, srcRow, srcCol;
  };
  // Destination 30 x 50, source 20 x 120.
  const Case cases[] = {
      {"plain", 2, 3, 100, 100, 0, 0, 2, 3, 20, 47, 0, 0},
      {"negative row shift skips source rows", 2, 3, 100, 100, -13, 0, 2, 3, 7, 47, 13, 0},
      {"shifted 100 columns left of column 0", 4, 9, 260, 204, 0, -109, 4, 0, 20, 20, 0, 100},
      {"left of the window but not of column 0", 1, 20, 100, 100, 0, -15, 1, 5, 20, 45, 0, 0},
      {"positive row shift reaches below the window", 2, 0, 10, 100, 5, 0, 7, 0, 10, 50, 0, 0},
      {"positive column shift keeps the width", 0, 3, 100, 10, 0, 4, 0, 7, 20, 10, 0, 0},
      {"clipped at the bottom right", 25, 45, 100, 100, 0, 0, 25, 45, 5, 5, 0, 0},
      {"window of the text view", 4, 9, 5, 7, -2, 1, 4, 10, 5, 7, 2, 0},
      {"no rows", 2, 3, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0},
      {"no columns", 2, 3, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"negative window", 2, 3, -4, 100, 0, 0, 0, 0, 0, 0, 0, 0},
      {"window below the destination", 30, 3, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0},
      {"window right of the destination", 2, 50, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0},
      {"shifted below the destination", 10, 3, 100, 100, 25, 0, 0, 0, 0, 0, 0, 0},
      {"row shift past the source", 2, 3, 100, 100, -20, 0, 0, 0, 0, 0, 0, 0},
      {"column shift past the source", 2, 3, 100, 100, 0, -123, 0, 0, 0, 0, 0, 0},
  };
  Image source(20, 120);
  fillWithCoordinates(source);
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Image destination(30, 50);
      fill(destination, 0);
      blendImageFaded(destination, c.top, c.left, c.maxRows, c.maxCols, c.rowShift, c.colShift,
                      source, 256);
      for (int r = 0; r < 30; ++r) {
        for (int col = 0; col < 50; ++col) {
          const std::uint32_t p = destination.at(r, col);
          const bool inside =
              r >= c.dstRow && r < c.dstRow + c.rows && col >= c.dstCol && col < c.dstCol + c.cols;
          if (!inside) {
            ASSERT_EQ(p, 0u) << "drawn outside at " << r << "," << col;
            continue;
          }
          ASSERT_EQ(p & 0xFF, 1u) << "not drawn at " << r << "," << col;
          EXPECT_EQ(static_cast<int>(p >> 16 & 0xFF), c.srcRow + r - c.dstRow);
          EXPECT_EQ(static_cast<int>(p >> 8 & 0xFF), c.srcCol + col - c.dstCol);
        }
      }
    }
  }
}

// A random clip window and shift for a 9 x 77 source over a 13 x 83
// destination: partly outside, empty, or negative now and then.
struct Window {
  int top, left, maxRows, maxCols, rowShift, colShift;
};
Window randomWindow(std::mt19937& rng) {
  Window w{};
  w.top = static_cast<int>(rng() % 14);
  w.left = static_cast<int>(rng() % 90);
  w.maxRows = static_cast<int>(rng() % 16) - 2;
  w.maxCols = static_cast<int>(rng() % 95) - 2;
  w.rowShift = static_cast<int>(rng() % 21) - 10;
  w.colShift = static_cast<int>(rng() % 121) - 100;
  return w;
}
std::ostream& operator<<(std::ostream& out, const Window& w) {
  return out << "top " << w.top << " left " << w.left << " window " << w.maxRows << "x"
             << w.maxCols << " shifts " << w.rowShift << "," << w.colShift;
}

// Fast paths against the plain code for every global alpha from -5 to 300,
// with random windows and shifts.
TEST(BlendImageFaded, FastMatchesPlainForEveryAlpha) {
  std::mt19937 rng(2024);
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    for (int alpha = -5; alpha <= 300; ++alpha) {
      for (int trial = 0; trial < 3; ++trial) {
        Image source(9, 77), fast(13, 83), plain(13, 83);
        randomize(source, rng);
        randomize(fast, rng);
        std::copy(fast.pixels, fast.pixels + fast.pixelCount, plain.pixels);
        const Window w = randomWindow(rng);
        blendImageFaded(fast, w.top, w.left, w.maxRows, w.maxCols, w.rowShift, w.colShift, source,
                        alpha);
        scalar::blendImageFaded(plain, w.top, w.left, w.maxRows, w.maxCols, w.rowShift, w.colShift,
                                source, alpha);
        ASSERT_EQ(pixelsOf(fast), pixelsOf(plain)) << "alpha " << alpha << " " << w;
      }
    }
  }
}

// Blending over pixels read from another image of the same size: inside the
// covered rectangle the result is what an in-place blend gives after copying
// that image's pixels there; outside it the destination is untouched.
TEST(BlendImageFaded, OverAnotherImageMatchesCopyThenBlend) {
  std::mt19937 rng(4242);
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    for (int alpha = -5; alpha <= 300; ++alpha) {
      Image source(9, 77), under(13, 83), fast(13, 83), plain(13, 83);
      randomize(source, rng);
      randomize(under, rng);
      randomize(fast, rng);
      std::copy(fast.pixels, fast.pixels + fast.pixelCount, plain.pixels);
      const Window w = randomWindow(rng);
      blendImageFadedOver(fast, under, w.top, w.left, w.maxRows, w.maxCols, w.rowShift, w.colShift,
                          source, alpha);
      const PixelRect area = fadedBlendArea(plain, w.top, w.left, w.maxRows, w.maxCols,
                                            w.rowShift, w.colShift, source);
      for (int r = 0; r < area.rows; ++r)
        for (int c = 0; c < area.cols; ++c)
          plain.at(area.top + r, area.left + c) = under.at(area.top + r, area.left + c);
      scalar::blendImageFaded(plain, w.top, w.left, w.maxRows, w.maxCols, w.rowShift, w.colShift,
                              source, alpha);
      ASSERT_EQ(pixelsOf(fast), pixelsOf(plain)) << "alpha " << alpha << " " << w;
    }
    // Transparent runs copy the pixels underneath; rows of every length reach
    // the masked and plain tails.
    for (int n = 1; n <= 70; ++n) {
      Image source(1, n), under(1, n), fast(1, n), plain(1, n);
      randomize(source, rng);
      for (int c = 0; c < n; c += 2) source.at(0, c) &= 0x00FFFFFFu;
      for (int c = 0; c < n / 2; ++c) source.at(0, c) &= 0x00FFFFFFu;
      randomize(under, rng);
      randomize(fast, rng);
      std::copy(under.pixels, under.pixels + n, plain.pixels);
      blendImageFadedOver(fast, under, 0, 0, 1, n, 0, 0, source, 256);
      scalar::blendImageFaded(plain, 0, 0, 1, n, 0, 0, source, 256);
      ASSERT_EQ(pixelsOf(fast), pixelsOf(plain)) << "length " << n;
    }
  }
}

// Rows of every length from 0 to 70 and of 421 pixels, ending exactly at the
// end of both images' storage, so a vector tail that reads or writes past the
// row is caught under AddressSanitizer.
TEST(BlendImageFaded, FastMatchesPlainOnEveryRowLength) {
  std::mt19937 rng(31337);
  std::vector<int> lengths;
  for (int n = 0; n <= 70; ++n) lengths.push_back(n);
  lengths.push_back(421);
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    for (const int n : lengths) {
      for (const int alpha : {1, 77, 128, 255, 256}) {
        const int left = static_cast<int>(rng() % 4);
        Image source(2, std::max(n, 1)), fast(2, left + std::max(n, 1)),
            plain(2, left + std::max(n, 1));
        randomize(source, rng);
        randomize(fast, rng);
        std::copy(fast.pixels, fast.pixels + fast.pixelCount, plain.pixels);
        blendImageFaded(fast, 0, left, 2, n, 0, 0, source, alpha);
        scalar::blendImageFaded(plain, 0, left, 2, n, 0, 0, source, alpha);
        ASSERT_EQ(pixelsOf(fast), pixelsOf(plain)) << "length " << n << " alpha " << alpha;
      }
    }
  }
}

}  // namespace
}  // namespace lumi
