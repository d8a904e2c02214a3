// Pixel format converters, the bulk copy and the choice of converter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/pixel_converters.h"
#include "simd_levels.h"

namespace lumi {
namespace {

using testing::availableLevels;
using testing::PinnedLevel;

// Where a channel's kept top bits sit in the little-endian destination value.
struct Field {
  // Position of the field's lowest bit, counted from the least significant bit of the value that
  // readLittleEndian assembles.
  int shift;
  // How many of the channel's top bits are kept. It must not exceed 8, because expectedValue
  // shifts the channel right by 8 - width.
  int width;
};

// One destination format with everything the tests need: both converters, the layout from which
// expectedValue computes a pixel, and the bit count and masks passed to selectConverter.
struct Format {
  const char* name;
  PixelConverter fast;
  PixelConverter plain;
  int bytesPerPixel;
  Field red, green, blue;
  // True when bits 24 to 31 of the source reach the destination. Xbgr32 also has four bytes per
  // pixel, but its top byte must come out as zero.
  bool keepsAlpha;
  std::uint32_t bitCount, redMask, greenMask, blueMask;
  // Bytes in memory order, lowest address first. For Rgb565, red 0xFF keeps 31, green 0x80 keeps
  // 32 and blue 0x40 keeps 8; 31 << 11 | 32 << 5 | 8 is 0xFC08, stored as 08 FC.
  std::vector<std::uint8_t> bytesOf00FF8040;
};

const std::vector<Format>& formats() {
  // Built once on the first call, so the returned reference stays valid for every loop over it.
  static const std::vector<Format> kFormats = {
      {"Xrgb32", convertXrgb32, scalar::convertXrgb32, 4, {16, 8}, {8, 8}, {0, 8}, true,
       32, 0x00FF0000, 0x0000FF00, 0x000000FF, {0x40, 0x80, 0xFF, 0x00}},
      {"Xbgr32", convertXbgr32, scalar::convertXbgr32, 4, {0, 8}, {8, 8}, {16, 8}, false,
       32, 0x000000FF, 0x0000FF00, 0x00FF0000, {0xFF, 0x80, 0x40, 0x00}},
      {"Rgb24", convertRgb24, scalar::convertRgb24, 3, {16, 8}, {8, 8}, {0, 8}, false,
       24, 0x00FF0000, 0x0000FF00, 0x000000FF, {0x40, 0x80, 0xFF}},
      {"Bgr24", convertBgr24, scalar::convertBgr24, 3, {0, 8}, {8, 8}, {16, 8}, false,
       24, 0x000000FF, 0x0000FF00, 0x00FF0000, {0xFF, 0x80, 0x40}},
      {"Rgb565", convertRgb565, scalar::convertRgb565, 2, {11, 5}, {5, 6}, {0, 5}, false,
       16, 0xF800, 0x07E0, 0x001F, {0x08, 0xFC}},
      {"Bgr565", convertBgr565, scalar::convertBgr565, 2, {0, 5}, {5, 6}, {11, 5}, false,
       16, 0x001F, 0x07E0, 0xF800, {0x1F, 0x44}},
      {"Rgb555", convertRgb555, scalar::convertRgb555, 2, {10, 5}, {5, 5}, {0, 5}, false,
       16, 0x7C00, 0x03E0, 0x001F, {0x08, 0x7E}},
      {"Bgr555", convertBgr555, scalar::convertBgr555, 2, {0, 5}, {5, 5}, {10, 5}, false,
       16, 0x001F, 0x03E0, 0x7C00, {0x1F, 0x22}},
  };
  return kFormats;
}

// Assembles the value byte by byte, so p needs no alignment and the result is the same on any
// host. At most 4 bytes fit: a fifth would shift a 32-bit value by 32, which is undefined.
std::uint32_t readLittleEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) value |= static_cast<std::uint32_t>(p[k]) << (8 * k);
  return value;
}

// What the format's layout says one source pixel becomes.
std::uint32_t expectedValue(const Format& format, std::uint32_t s) {
  // Drops the low bits without rounding. With width 5, channel 0x07 becomes 0 and 0x08 becomes 1
  // before the shift into place.
  auto place = [](std::uint32_t channel, Field field) {
    return (channel >> (8 - field.width)) << field.shift;
  };
  std::uint32_t value = place((s >> 16) & 0xFF, format.red) | place((s >> 8) & 0xFF, format.green) |
                        place(s & 0xFF, format.blue);
  if (format.keepsAlpha) value |= s & 0xFF000000u;
  return value;
}

// Fills all 32 bits, the alpha byte included. The caller's generator advances with each call, so
// successive rows differ, while a fixed seed makes a failure repeatable.
std::vector<std::uint32_t> randomPixels(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint32_t> pixels(n);
  for (auto& p : pixels) p = static_cast<std::uint32_t>(rng());
  return pixels;
}

// The destination is filled with this value before the call, so a byte outside the row holding
// anything else must have been written.
constexpr std::uint8_t kGuard = 0xA5;
// As wide as one 512-bit vector, so a full vector store starting right at the row's end still
// lands inside the buffer, where the check can see it.
constexpr std::size_t kGuardBytes = 64;

// Runs a converter on a source that ends exactly at the end of its own heap
// block (so a read past the row is caught under AddressSanitizer) into a
// destination followed by guard bytes (so a write past the row is caught in
// every build). Returns the converted bytes.
std::vector<std::uint8_t> runConverter(PixelConverter converter, int bytesPerPixel,
                                       const std::vector<std::uint32_t>& pixels,
                                       std::size_t misalign) {
  const std::size_t n = pixels.size();
  // The same misalign counts pixels here but bytes in the destination: 1 moves the source by 4
  // bytes and the output by 1.
  auto source = std::make_unique<std::uint32_t[]>(misalign + n);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) std::memcpy(source.get() + misalign, pixels.data(), n * 4);
  const std::size_t outBytes = n * bytesPerPixel;
  std::vector<std::uint8_t> destination(misalign + outBytes + kGuardBytes, kGuard);
  converter(source.get() + misalign, destination.data() + misalign,
            static_cast<std::uint32_t>(n));
  for (std::size_t k = 0; k < misalign; ++k) EXPECT_EQ(destination[k], kGuard) << "before row";
  for (std::size_t k = misalign + outBytes; k < destination.size(); ++k) {
    EXPECT_EQ(destination[k], kGuard) << "byte " << k - misalign - outBytes << " past the row";
  }
  // Leading offset and guards are cut off, so results from runs with different misalign values
  // compare directly.
  return {destination.begin() + misalign, destination.begin() + misalign + outBytes};
}

TEST(Converters, Worked00FF8040InGroupsAndRemainder) {
  // 21 pixels: every converter handles some of them in its groups and the
  // last ones one at a time; all must give the documented bytes.
  for (const SimdLevel level : availableLevels()) {
    // Declared inside the loop so that its destructor restores the best level before the next one
    // is pinned. It also adds the level's name to failure messages.
    PinnedLevel pinned(level);
    for (const Format& format : formats()) {
      SCOPED_TRACE(format.name);
      for (const PixelConverter converter : {format.fast, format.plain}) {
        const std::vector<std::uint32_t> row(21, 0x00FF8040u);
        const auto out = runConverter(converter, format.bytesPerPixel, row, 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
          const std::vector<std::uint8_t> pixel(out.begin() + i * format.bytesPerPixel,
                                                out.begin() + (i + 1) * format.bytesPerPixel);
          EXPECT_EQ(pixel, format.bytesOf00FF8040) << "pixel " << i;
        }
      }
    }
  }
}

// The two rows differ only in the top source byte, 00 against C3. A format that drops alpha must
// give identical output for both; Xrgb32 must differ by exactly that byte.
TEST(Converters, AlphaSurvivesOnlyInXrgb32) {
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    for (const Format& format : formats()) {
      SCOPED_TRACE(format.name);
      const std::vector<std::uint32_t> opaque(19, 0x00FF8040u), withAlpha(19, 0xC3FF8040u);
      // Both rows go through format.fast: plainOut is the output for the zero alpha byte, not that
      // of the scalar converter.
      const auto plainOut = runConverter(format.fast, format.bytesPerPixel, opaque, 0);
      const auto alphaOut = runConverter(format.fast, format.bytesPerPixel, withAlpha, 0);
      for (std::size_t i = 0; i < opaque.size(); ++i) {
        const std::uint32_t a = readLittleEndian(&plainOut[i * format.bytesPerPixel],
                                                 format.bytesPerPixel);
        const std::uint32_t b = readLittleEndian(&alphaOut[i * format.bytesPerPixel],
                                                 format.bytesPerPixel);
        EXPECT_EQ(b, format.keepsAlpha ? a | 0xC3000000u : a) << "pixel " << i;
      }
    }
  }
}

// Checks the scalar converters against the layout itself, which is what lets
// FastPathsMatchPlainOnEveryRowLength use them as its reference.
TEST(Converters, PlainVersionsFollowTheChannelLayout) {
  std::mt19937 rng(12345);
  std::vector<std::uint32_t> pixels = randomPixels(rng, 4000);
  // Channel values at the edges of the kept bits.
  for (std::uint32_t v : {0x00u, 0x03u, 0x04u, 0x07u, 0x08u, 0xF7u, 0xF8u, 0xFBu, 0xFCu, 0xFFu}) {
    // Grey, then red, green and blue alone, so a bit that spills into a neighbouring field shows
    // up. Five-bit fields step between 0x07 and 0x08, the six-bit green between 0x03 and 0x04.
    pixels.push_back(v << 16 | v << 8 | v);
    pixels.push_back(0xFF000000u | v << 16);
    pixels.push_back(v << 8);
    pixels.push_back(v);
  }
  for (const Format& format : formats()) {
    SCOPED_TRACE(format.name);
    const auto out = runConverter(format.plain, format.bytesPerPixel, pixels, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint32_t got = readLittleEndian(&out[i * format.bytesPerPixel],
                                                 format.bytesPerPixel);
      ASSERT_EQ(got, expectedValue(format, pixels[i]))
          << std::hex << "source 0x" << pixels[i];
    }
  }
}

// Every level's converters against the plain ones: every row length from 0
// to 70 at every alignment of the row start within a word, and longer rows
// (the frame's 421 among them) at every alignment within a cache line.
TEST(Converters, FastPathsMatchPlainOnEveryRowLength) {
  std::mt19937 rng(777);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  // One below, at and one above multiples of 64 pixels, where a loop over whole groups ends with
  // nearly a full group, nothing or a single pixel left over.
  for (std::size_t n : {127u, 128u, 129u, 191u, 192u, 193u, 255u, 256u, 257u, 421u}) lengths.push_back(n);
  for (const SimdLevel level : availableLevels()) {
    PinnedLevel pinned(level);
    for (const Format& format : formats()) {
      SCOPED_TRACE(format.name);
      for (const std::size_t n : lengths) {
        for (std::size_t misalign = 0; misalign < (n > 70 ? 64u : 4u); ++misalign) {
          const auto pixels = randomPixels(rng, n);
          const auto fast = runConverter(format.fast, format.bytesPerPixel, pixels, misalign);
          // The reference run needs no offset, since runConverter returns only the row's bytes.
          const auto plain = runConverter(format.plain, format.bytesPerPixel, pixels, 0);
          ASSERT_EQ(fast, plain) << "length " << n << ", misaligned by " << misalign;
        }
      }
    }
  }
}

TEST(FastCopy, CopiesExactlyTheBytesAtEveryLevel) {
  std::mt19937 rng(99);
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t n = 0; n <= 300; ++n) sizes.push_back(n);
  // 1684 is one 421-pixel row at 4 bytes per pixel, and 451312 is 268 such rows.
  for (std::uint32_t n : {511u, 512u, 513u, 1684u, 4096u + 37u, 451312u}) sizes.push_back(n);
  std::vector<std::pair<SimdLevel, bool>> variants;  // level, plain version
  for (const SimdLevel level : availableLevels()) variants.push_back({level, false});
  // The scalar copy is called directly, so one run of it is enough; fastCopy runs once per level.
  variants.push_back({SimdLevel::Scalar, true});
  for (const auto& [level, usePlain] : variants) {
    PinnedLevel pinned(level);
    SCOPED_TRACE(usePlain ? "plain" : "fast");
    for (const std::uint32_t n : sizes) {
      for (std::uint32_t fromOffset : {0u, 3u}) {
        for (std::uint32_t toOffset : {0u, 1u, 8u, 13u}) {
          // The source block ends with the last byte to copy, so AddressSanitizer reports a read
          // beyond it.
          auto source = std::make_unique<std::uint8_t[]>(fromOffset + n);
          std::uint8_t* from = source.get() + fromOffset;
          for (std::uint32_t k = 0; k < n; ++k) from[k] = static_cast<std::uint8_t>(rng());
          std::vector<std::uint8_t> destination(toOffset + n + kGuardBytes, kGuard);
          std::uint8_t* to = destination.data() + toOffset;
          if (usePlain) {
            scalar::fastCopy(to, from, n);
          } else {
            fastCopy(to, from, n);
          }
          // For size 0 this comparison passes trivially, and the guard loops below do the real
          // check: nothing may be written.
          ASSERT_EQ(0, std::memcmp(to, from, n))
              << "size " << n << " offsets " << fromOffset << "/" << toOffset;
          for (std::uint32_t k = 0; k < toOffset; ++k) ASSERT_EQ(destination[k], kGuard);
          for (std::size_t k = toOffset + n; k < destination.size(); ++k) {
            ASSERT_EQ(destination[k], kGuard) << "size " << n << ": wrote past the end";
          }
        }
      }
    }
  }
}

TEST(SelectConverter, EveryTableRowGivesItsConverter) {
  for (const Format& format : formats()) {
    SCOPED_TRACE(format.name);
    // Compares the converters themselves rather than their output, so returning the scalar version
    // would fail although its bytes are the same.
    EXPECT_EQ(selectConverter(format.bitCount, format.redMask, format.greenMask, format.blueMask),
              format.fast);
  }
}

// Bit count and all three masks must match together. Rgb24 and Xrgb32 share their masks and differ
// in bit count, while the four 16-bit formats are told apart by masks alone.
TEST(SelectConverter, OtherFormatsHaveNone) {
  struct Case {
    std::uint32_t bitCount, red, green, blue;
    const char* what;
  };
  const Case cases[] = {
      {15, 0x7C00, 0x03E0, 0x001F, "5-5-5 reported as 15 bits"},
      {15, 0x001F, 0x03E0, 0x7C00, "5-5-5 BGR reported as 15 bits"},
      {16, 0x7C00, 0x07E0, 0x001F, "5-5-5 red with 5-6-5 green"},
      {16, 0xF800, 0x03E0, 0x001F, "5-6-5 red with 5-5-5 green"},
      {16, 0x00FF0000, 0x0000FF00, 0x000000FF, "8-8-8 masks at 16 bits"},
      {24, 0xF800, 0x07E0, 0x001F, "5-6-5 masks at 24 bits"},
      {32, 0x00FF0000, 0x0000FF00, 0x0000FF00, "green twice"},
      {32, 0xFF000000, 0x00FF0000, 0x0000FF00, "RGBA order"},
      {8, 0, 0, 0, "palette"},
      {8, 0xE0, 0x1C, 0x03, "3-3-2"},
      {0, 0, 0, 0, "nothing"},
      {64, 0x00FF0000, 0x0000FF00, 0x000000FF, "64 bits"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectConverter(c.bitCount, c.red, c.green, c.blue), nullptr) << c.what;
  }
}

TEST(SelectConverter, Xrgb32DoesNotDependOnAnAlphaChannel) {
  // The alpha mask is no input: a display with 0xFF000000 alpha still gets
  // the 32-bit copy, which carries the alpha byte through unchanged.
  const PixelConverter converter = selectConverter(32, 0x00FF0000, 0x0000FF00, 0x000000FF);
  // Stops the test on a mismatch, so a null converter is never called below.
  ASSERT_EQ(converter, convertXrgb32);
  const std::vector<std::uint32_t> row = {0x80FF8040u};
  const auto out = runConverter(converter, 4, row, 0);
  EXPECT_EQ(readLittleEndian(out.data(), 4), 0x80FF8040u);
}

// The first expectation relies on earlier tests having put the best level back, as PinnedLevel's
// destructor does.
TEST(SimdLevels, PinningIsClampedToWhatTheProcessorOffers) {
  EXPECT_EQ(simdLevel(), bestSimdLevel());
  EXPECT_EQ(setSimdLevel(SimdLevel::Scalar), SimdLevel::Scalar);
  EXPECT_EQ(simdLevel(), SimdLevel::Scalar);
  // A request above the best level yields the best one: where that is Avx2, asking for Avx512 sets
  // and returns Avx2. This also undoes the Scalar setting for later tests.
  EXPECT_EQ(setSimdLevel(SimdLevel::Avx512), bestSimdLevel());
  EXPECT_EQ(simdLevel(), bestSimdLevel());
#if defined(__x86_64__) && defined(__SSE2__)
  // SSE2 belongs to the x86-64 baseline, so the best level there is at least Sse2.
  EXPECT_NE(bestSimdLevel(), SimdLevel::Scalar);
#endif
}

}  // namespace
}  // namespace lumi
