// Alpha blending of Images into the frame: the plain per-pixel blend, and the
// faded, clipped and shifted blend with its SSE2 and AVX2 fast paths.
#include "gfx/blend.h"

#include <algorithm>

#include "display/pixel_converters.h"

#if defined(__x86_64__) && defined(__SSE2__)
#define LUMI_X86_SIMD 1
#include <emmintrin.h>
#include <immintrin.h>
#else
#define LUMI_X86_SIMD 0
#endif

namespace lumi {

namespace {

inline std::int32_t channel(std::uint32_t pixel, int shift) {
  return static_cast<std::int32_t>((pixel >> shift) & 0xFF);
}

// The clipped rectangle of a faded blend: where it lands, where it is read
// from and how large it is (nothing to draw when rows or cols is not positive).
struct FadedArea {
  int dstTop, dstLeft, srcTop, srcLeft, rows, cols;
};

FadedArea fadedArea(const Image& destination, int top, int left, int maxRows, int maxCols,
                    int rowShift, int colShift, const Image& source) {
  FadedArea area{};
  area.dstTop = top + std::max(rowShift, 0);
  area.srcTop = std::max(-rowShift, 0);
  const int shiftedLeft = left + colShift;
  area.dstLeft = std::max(shiftedLeft, 0);
  area.srcLeft = std::max(-shiftedLeft, 0);
  area.rows = std::min({destination.rows - area.dstTop, source.rows - area.srcTop, maxRows});
  area.cols = std::min({destination.cols - area.dstLeft, source.cols - area.srcLeft, maxCols});
  return area;
}

inline int clampAlpha(int alpha) { return std::clamp(alpha, 0, 256); }

// One pixel of the faded blend, by the formula; a is already clamped.
inline std::uint32_t fadedPixel(std::uint32_t s, std::uint32_t d, std::int32_t a) {
  const std::int32_t sourceAlpha = static_cast<std::int32_t>(s >> 24);
  const std::int32_t weight = (sourceAlpha * a) >> 8;
  std::uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int32_t dc = channel(d, shift);
    const std::int32_t sc = channel(s, shift);
    const std::int32_t value = std::clamp(dc + (((sc - dc) * weight) >> 8), 0, 255);
    out |= static_cast<std::uint32_t>(value) << shift;
  }
  return out;
}

void fadedRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count, std::int32_t a) {
  for (int j = 0; j < count; ++j) dst[j] = fadedPixel(src[j], dst[j], a);
}

#if LUMI_X86_SIMD

// Blends two pixels held as 16-bit lanes (blue, green, red, alpha each):
// out = d + high half of ((s - d) * 16) * (weight * 16), which is
// d + floor((s - d) * weight / 256). The weight vector has 0 in the alpha
// lanes, so the destination's alpha comes through unchanged.
inline __m128i blendLanes(__m128i s, __m128i d, __m128i weight16) {
  const __m128i difference = _mm_slli_epi16(_mm_sub_epi16(s, d), 4);
  return _mm_adds_epi16(d, _mm_mulhi_epi16(difference, weight16));
}

// Per-pixel weights (source alpha * a) >> 8, times 16, as 16-bit lanes
// [w w w 0] for the low two pixels (first) and the high two (second).
inline void weights(__m128i s, __m128i a, __m128i& low, __m128i& high) {
  const __m128i sourceAlpha = _mm_srli_epi32(s, 24);
  // Both factors fit 16 bits and so does their product (at most 255 * 256).
  const __m128i weight = _mm_slli_epi32(_mm_srli_epi16(_mm_mullo_epi16(sourceAlpha, a), 8), 4);
  const __m128i colour = _mm_or_si128(weight, _mm_slli_epi32(weight, 16));  // [w w]
  low = _mm_unpacklo_epi32(colour, weight);                                 // [w w w 0] x 2
  high = _mm_unpackhi_epi32(colour, weight);
}

void fadedRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count, std::int32_t alpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_set1_epi32(alpha);
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + j));
    __m128i wLow, wHigh;
    weights(s, a, wLow, wHigh);
    const __m128i low =
        blendLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), wLow);
    const __m128i high =
        blendLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), wHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(low, high));
  }
  fadedRowScalar(dst + j, src + j, count - j, alpha);
}

__attribute__((target("avx2"))) void fadedRowAvx2(std::uint32_t* dst, const std::uint32_t* src,
                                                  int count, std::int32_t alpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_set1_epi32(alpha);
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
    const __m256i sourceAlpha = _mm256_srli_epi32(s, 24);
    if (_mm256_testz_si256(sourceAlpha, sourceAlpha)) continue;  // all transparent
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + j));
    const __m256i weight =
        _mm256_slli_epi32(_mm256_srli_epi16(_mm256_mullo_epi16(sourceAlpha, a), 8), 4);
    const __m256i colour = _mm256_or_si256(weight, _mm256_slli_epi32(weight, 16));
    // The unpacks work inside each 128-bit half, as do the pack below.
    const __m256i wLow = _mm256_unpacklo_epi32(colour, weight);
    const __m256i wHigh = _mm256_unpackhi_epi32(colour, weight);
    const __m256i sLow = _mm256_unpacklo_epi8(s, zero), dLow = _mm256_unpacklo_epi8(d, zero);
    const __m256i sHigh = _mm256_unpackhi_epi8(s, zero), dHigh = _mm256_unpackhi_epi8(d, zero);
    const __m256i low = _mm256_adds_epi16(
        dLow, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(sLow, dLow), 4), wLow));
    const __m256i high = _mm256_adds_epi16(
        dHigh, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(sHigh, dHigh), 4), wHigh));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), _mm256_packus_epi16(low, high));
  }
  fadedRowSse2(dst + j, src + j, count - j, alpha);
}

#endif  // LUMI_X86_SIMD

using FadedRow = void (*)(std::uint32_t*, const std::uint32_t*, int, std::int32_t);

void blendFadedWith(FadedRow rowBlend, Image& destination, int top, int left, int maxRows,
                    int maxCols, int rowShift, int colShift, const Image& source, int alpha) {
  const FadedArea area =
      fadedArea(destination, top, left, maxRows, maxCols, rowShift, colShift, source);
  if (area.rows <= 0 || area.cols <= 0) return;
  const std::int32_t a = clampAlpha(alpha);
  if (a == 0) return;  // every weight is 0: the destination stays as it is
  for (int i = 0; i < area.rows; ++i) {
    std::uint32_t* dstRow =
        destination.pixels + static_cast<std::ptrdiff_t>(area.dstTop + i) * destination.cols +
        area.dstLeft;
    const std::uint32_t* srcRow =
        source.pixels + static_cast<std::ptrdiff_t>(area.srcTop + i) * source.cols + area.srcLeft;
    rowBlend(dstRow, srcRow, area.cols, a);
  }
}

}  // namespace

void blendImage(Image& destination, int row, int col, const Image& source) {
  const int rows = std::min(destination.rows - row, source.rows);
  const int cols = std::min(destination.cols - col, source.cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const std::uint32_t s = source.at(i, j);
      std::uint32_t& d = destination.at(row + i, col + j);
      const std::int32_t a = static_cast<std::int32_t>(s >> 24);
      std::uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const std::int32_t dc = channel(d, shift);
        const std::int32_t value = dc + (((channel(s, shift) - dc) * a) >> 8);
        out |= static_cast<std::uint32_t>(value) << shift;
      }
      d = out;
    }
  }
}

namespace scalar {
void blendImageFaded(Image& destination, int top, int left, int maxRows, int maxCols,
                     int rowShift, int colShift, const Image& source, int alpha) {
  const FadedArea area =
      fadedArea(destination, top, left, maxRows, maxCols, rowShift, colShift, source);
  if (area.rows <= 0 || area.cols <= 0) return;
  const std::int32_t a = clampAlpha(alpha);
  for (int i = 0; i < area.rows; ++i) {
    for (int j = 0; j < area.cols; ++j) {
      std::uint32_t& d = destination.at(area.dstTop + i, area.dstLeft + j);
      d = fadedPixel(source.at(area.srcTop + i, area.srcLeft + j), d, a);
    }
  }
}
}  // namespace scalar

void blendImageFaded(Image& destination, int top, int left, int maxRows, int maxCols,
                     int rowShift, int colShift, const Image& source, int alpha) {
  FadedRow rowBlend = fadedRowScalar;
#if LUMI_X86_SIMD
  switch (simdLevel()) {
    case SimdLevel::Avx2:
      rowBlend = fadedRowAvx2;
      break;
    case SimdLevel::Sse2:
      rowBlend = fadedRowSse2;
      break;
    default:
      break;
  }
#endif
  blendFadedWith(rowBlend, destination, top, left, maxRows, maxCols, rowShift, colShift, source,
                 alpha);
}

}  // namespace lumi
