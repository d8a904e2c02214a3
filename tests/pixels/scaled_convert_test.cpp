// Conversion and enlargement in one pass: every display pixel at (y, x) of
// the scaled surface is the converter's output for frame pixel
// (y / scale, x / scale), for every format and scale, with the bytes beyond
// each row's end and beyond the surface left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "display/pixel_converters.h"
#include "display/scaled_convert.h"

namespace lumi {
namespace {

struct Format {
  const char* name;
  PixelConverter convert;
  int bytesPerPixel;
};

const Format kFormats[] = {
    {"Xrgb32", convertXrgb32, 4}, {"Xbgr32", convertXbgr32, 4}, {"Rgb24", convertRgb24, 3},
    {"Bgr24", convertBgr24, 3},   {"Rgb565", convertRgb565, 2}, {"Bgr565", convertBgr565, 2},
    {"Rgb555", convertRgb555, 2}, {"Bgr555", convertBgr555, 2},
};

constexpr std::uint8_t kGuard = 0xA5;

// The converter's output for every frame pixel, row by row (converters may
// work in wide steps: each row gets room past its end).
std::vector<std::vector<std::uint8_t>> convertedRows(const Format& f,
                                                     const std::vector<std::uint32_t>& frame,
                                                     int cols, int rows) {
  std::vector<std::vector<std::uint8_t>> out(rows);
  for (int r = 0; r < rows; ++r) {
    out[r].assign(static_cast<std::size_t>(cols) * 4 + 256, 0);
    f.convert(frame.data() + static_cast<std::size_t>(r) * cols, out[r].data(),
              static_cast<std::uint32_t>(cols));
  }
  return out;
}

void checkScaled(const Format& f, int cols, int rows, int scale, int surfaceCols, int surfaceRows,
                 std::size_t extraPitch) {
  std::mt19937 rng(static_cast<unsigned>(cols * 131 + rows * 7 + scale));
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(cols) * rows);
  for (std::uint32_t& p : frame) p = static_cast<std::uint32_t>(rng());
  const std::size_t pitch = static_cast<std::size_t>(surfaceCols) * f.bytesPerPixel + extraPitch;
  std::vector<std::uint8_t> surface(pitch * surfaceRows + 64, kGuard);
  const std::vector<std::vector<std::uint8_t>> converted = convertedRows(f, frame, cols, rows);
  ScaledConverter s;
  s.configure(f.convert, f.bytesPerPixel, cols, rows, scale);
  s.convert(frame.data(), surface.data(), pitch, surfaceCols, surfaceRows);
  const int shownCols = std::min(cols * scale, surfaceCols);
  const int shownRows = std::min(rows * scale, surfaceRows);
  int wrong = 0, touched = 0;
  for (int y = 0; y < surfaceRows; ++y) {
    for (std::size_t b = 0; b < pitch; ++b) {
      const std::uint8_t got = surface[y * pitch + b];
      const int x = static_cast<int>(b / f.bytesPerPixel);
      if (y < shownRows && x < shownCols) {
        const std::uint8_t want =
            converted[y / scale][static_cast<std::size_t>(x / scale) * f.bytesPerPixel +
                                 b % f.bytesPerPixel];
        if (got != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel (" << y << ", " << x << ") byte " << b % f.bytesPerPixel;
        }
      } else if (got != kGuard && touched++ < 3) {
        ADD_FAILURE() << "byte " << b << " of row " << y << " outside the picture was written";
      }
    }
  }
  for (std::size_t b = pitch * surfaceRows; b < surface.size(); ++b) {
    if (surface[b] != kGuard) ++touched;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(touched, 0);
}

TEST(ScaledConvert, EveryFormatAtEveryScale) {
  for (const Format& f : kFormats) {
    for (int scale = 1; scale <= 8; ++scale) {
      SCOPED_TRACE(testing::Message() << f.name << " at scale " << scale);
      // Odd sizes, rows with a padded pitch.
      checkScaled(f, 37, 5, scale, 37 * scale, 5 * scale, 12);
    }
  }
}

TEST(ScaledConvert, FrameSizedAtTwoAndThree) {
  for (const Format& f : kFormats) {
    for (int scale : {2, 3}) {
      SCOPED_TRACE(testing::Message() << f.name << " at scale " << scale);
      checkScaled(f, 421, 268, scale, 421 * scale, 268 * scale, 0);
    }
  }
}

// A surface smaller than the scaled frame (a window the system made smaller
// than asked for) gets the part that fits and nothing beyond it.
TEST(ScaledConvert, SurfaceSmallerThanTheScaledFrame) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    checkScaled(f, 40, 10, 3, 100, 25, 8);   // cuts through blocks both ways
    checkScaled(f, 40, 10, 1, 33, 7, 4);
    checkScaled(f, 40, 10, 2, 200, 30, 0);   // a larger surface: the rest untouched
  }
}

// The widening works on several pixels at a time (four or eight by format,
// scale and instruction set) and then one by one: every count of leftover pixels, from a
// surface as wide as the scaled frame (widened straight into the surface)
// and from one that cuts the last block (widened aside, then copied).
// Every instruction set the processor offers takes its own widening path.
TEST(ScaledConvert, EveryLeftoverOfTheWideSteps) {
  const SimdLevel kept = simdLevel();
  for (int level = 0; level <= static_cast<int>(bestSimdLevel()); ++level) {
    setSimdLevel(static_cast<SimdLevel>(level));
    for (const Format& f : kFormats) {
      for (int scale : {2, 3, 4}) {
        for (int cols = 1; cols <= 25; ++cols) {
          SCOPED_TRACE(testing::Message() << f.name << " at level " << level << ", scale "
                                          << scale << ", " << cols << " columns");
          checkScaled(f, cols, 3, scale, cols * scale, 3 * scale, 0);
          checkScaled(f, cols, 3, scale, cols * scale - 1, 3 * scale - 1, 5);
          checkScaled(f, cols, 3, scale, cols * scale, 2 * scale + 1, 7);  // cut below only
        }
      }
    }
  }
  setSimdLevel(kept);
}

// Surfaces cut both ways at every scale, with odd widths and pitches.
TEST(ScaledConvert, ClippedSurfacesAtEveryScale) {
  for (const Format& f : kFormats) {
    for (int scale = 1; scale <= 8; ++scale) {
      SCOPED_TRACE(testing::Message() << f.name << " at scale " << scale);
      checkScaled(f, 29, 6, scale, 29 * scale - scale / 2, 6 * scale - 1, 3);
      checkScaled(f, 29, 6, scale, 11 * scale + 1, 2 * scale + 1, 1);
    }
  }
}

}  // namespace
}  // namespace lumi
