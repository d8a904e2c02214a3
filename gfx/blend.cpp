// Alpha blending of Images into the frame: the plain per-pixel blend, and the
// faded, clipped and shifted blend with its SSE2, AVX2 and AVX-512 fast paths.
#include "gfx/blend.h"

#include <algorithm>
#include <cstring>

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

// Every row blend writes dst from the pixels underneath in `under`, which is
// either dst itself or a row of another image of the destination's size.
void fadedRowScalar(std::uint32_t* dst, const std::uint32_t* under, const std::uint32_t* src,
                    int count, std::int32_t a) {
  for (int j = 0; j < count; ++j) dst[j] = fadedPixel(src[j], under[j], a);
}

#if LUMI_X86_SIMD

// The vector rows split every pixel into its even bytes (blue, red) and odd
// bytes (green, alpha) as 16-bit lanes and compute in each lane
// out = d + high half of ((s - d) * 16) * (weight * 16), which is
// d + floor((s - d) * weight / 256) exactly. The alpha lane's weight is 0, so
// the destination's alpha byte comes through unchanged; the results fit a
// byte, so the two halves join with a shift and an OR.
//
// weight = (source alpha * a) >> 8, or the source alpha itself when a is 256.

inline __m128i weights16(__m128i s, __m128i a, bool fullAlpha) {
  __m128i w = _mm_srli_epi32(s, 24);
  // Both factors and the product fit 16 bits (at most 255 * 256).
  if (!fullAlpha) w = _mm_srli_epi16(_mm_mullo_epi16(w, a), 8);
  return _mm_slli_epi32(w, 4);
}

inline __m128i blendEvenOdd(__m128i s, __m128i d, __m128i w16) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i wEven = _mm_or_si128(w16, _mm_slli_epi32(w16, 16));
  const __m128i sEven = _mm_and_si128(s, lowBytes), dEven = _mm_and_si128(d, lowBytes);
  const __m128i sOdd = _mm_srli_epi16(s, 8), dOdd = _mm_srli_epi16(d, 8);
  const __m128i even =
      _mm_add_epi16(dEven, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(sEven, dEven), 4), wEven));
  const __m128i odd =
      _mm_add_epi16(dOdd, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(sOdd, dOdd), 4), w16));
  return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}

// Two shortcuts carry most pixels of the pages: where every source alpha of a
// step is 0 the destination stays as it is (the paper around the text), and
// where every weight is 255 (an opaque source at full opacity, the sheet
// itself) d + floor((s - d) * 255 / 256) is s, less one where s exceeds d.

void fadedRowSse2(std::uint32_t* dst, const std::uint32_t* under, const std::uint32_t* src,
                  int count, std::int32_t alpha) {
  const __m128i a = _mm_set1_epi32(alpha);
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i one = _mm_set1_epi8(1);
  const bool fullAlpha = alpha == 256;
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    const __m128i sAlpha = _mm_and_si128(s, alphaBytes);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sAlpha, _mm_setzero_si128())) == 0xFFFF) {
      if (under != dst)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + j)));
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + j));
    if (fullAlpha && _mm_movemask_epi8(_mm_cmpeq_epi32(sAlpha, alphaBytes)) == 0xFFFF) {
      const __m128i out = _mm_sub_epi8(s, _mm_min_epu8(_mm_subs_epu8(s, d), one));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                       _mm_or_si128(_mm_andnot_si128(alphaBytes, out), _mm_and_si128(d, alphaBytes)));
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                     blendEvenOdd(s, d, weights16(s, a, fullAlpha)));
  }
  fadedRowScalar(dst + j, under + j, src + j, count - j, alpha);
}

template <bool FullAlpha>
__attribute__((target("avx2"))) void fadedRowAvx2(std::uint32_t* dst, const std::uint32_t* under,
                                                  const std::uint32_t* src, int count,
                                                  std::int32_t alpha) {
  const __m256i a = _mm256_set1_epi32(alpha);
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i one = _mm256_set1_epi8(1);
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
    if (_mm256_testz_si256(s, alphaBytes)) {
      if (under != dst)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + j)));
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + j));
    if constexpr (FullAlpha) {
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaBytes), alphaBytes)) == -1) {
        const __m256i out = _mm256_sub_epi8(s, _mm256_min_epu8(_mm256_subs_epu8(s, d), one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                            _mm256_blendv_epi8(out, d, alphaBytes));
        continue;
      }
    }
    __m256i w = _mm256_srli_epi32(s, 24);
    if constexpr (!FullAlpha) w = _mm256_srli_epi16(_mm256_mullo_epi16(w, a), 8);
    w = _mm256_slli_epi32(w, 4);
    const __m256i wEven = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    const __m256i sEven = _mm256_and_si256(s, lowBytes), dEven = _mm256_and_si256(d, lowBytes);
    const __m256i sOdd = _mm256_srli_epi16(s, 8), dOdd = _mm256_srli_epi16(d, 8);
    const __m256i even = _mm256_add_epi16(
        dEven, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(sEven, dEven), 4), wEven));
    const __m256i odd = _mm256_add_epi16(
        dOdd, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(sOdd, dOdd), 4), w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                        _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
  }
  fadedRowSse2(dst + j, under + j, src + j, count - j, alpha);
}

// The unmasked 32-bit shifts trip g++ 12's maybe-uninitialized warning inside
// its own headers; the zero-masking forms with every lane selected are the
// same instructions without it.
constexpr __mmask16 kAllLanes = 0xFFFF;

#define LUMI_AVX512 __attribute__((target("avx512f,avx512bw,avx2")))

template <bool FullAlpha>
LUMI_AVX512 inline __m512i blend16(__m512i s, __m512i d, __m512i a) {
  const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
  __m512i w = _mm512_maskz_srli_epi32(kAllLanes, s, 24);
  if constexpr (!FullAlpha) w = _mm512_srli_epi16(_mm512_mullo_epi16(w, a), 8);
  w = _mm512_maskz_slli_epi32(kAllLanes, w, 4);
  const __m512i wEven = _mm512_or_si512(w, _mm512_maskz_slli_epi32(kAllLanes, w, 16));
  const __m512i sEven = _mm512_and_si512(s, lowBytes), dEven = _mm512_and_si512(d, lowBytes);
  const __m512i sOdd = _mm512_srli_epi16(s, 8), dOdd = _mm512_srli_epi16(d, 8);
  const __m512i even = _mm512_add_epi16(
      dEven, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(sEven, dEven), 4), wEven));
  const __m512i odd = _mm512_add_epi16(
      dOdd, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(sOdd, dOdd), 4), w));
  return _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
}

// Sixteen pixels per step; the last few with masked loads and stores, which
// neither read nor write the lanes outside the row.
template <bool FullAlpha>
LUMI_AVX512 void fadedRowAvx512(std::uint32_t* dst, const std::uint32_t* under,
                                const std::uint32_t* src, int count, std::int32_t alpha) {
  const __m512i a = _mm512_set1_epi32(alpha);
  const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __m512i one = _mm512_set1_epi8(1);
  constexpr __mmask64 kAlphaLanes = 0x8888888888888888ull;
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m512i s = _mm512_loadu_si512(src + j);
    if (_mm512_test_epi32_mask(s, alphaBytes) == 0) {
      if (under != dst) _mm512_storeu_si512(dst + j, _mm512_loadu_si512(under + j));
      continue;
    }
    const __m512i d = _mm512_loadu_si512(under + j);
    if constexpr (FullAlpha) {
      const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, alphaBytes), alphaBytes);
      if (_kortestc_mask16_u8(opaque, opaque)) {
        const __m512i out = _mm512_sub_epi8(s, _mm512_min_epu8(_mm512_subs_epu8(s, d), one));
        _mm512_storeu_si512(dst + j, _mm512_mask_blend_epi8(kAlphaLanes, out, d));
        continue;
      }
    }
    _mm512_storeu_si512(dst + j, blend16<FullAlpha>(s, d, a));
  }
  if (j < count) {
    const auto lanes = static_cast<__mmask16>((1u << (count - j)) - 1);
    const __m512i s = _mm512_maskz_loadu_epi32(lanes, src + j);
    const __m512i d = _mm512_maskz_loadu_epi32(lanes, under + j);
    _mm512_mask_storeu_epi32(dst + j, lanes, blend16<FullAlpha>(s, d, a));
  }
}

#endif  // LUMI_X86_SIMD

using FadedRow = void (*)(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, int,
                          std::int32_t);

void blendFadedWith(FadedRow rowBlend, Image& destination, const Image& under, int top, int left,
                    int maxRows, int maxCols, int rowShift, int colShift, const Image& source,
                    int alpha) {
  if (under.rows != destination.rows || under.cols != destination.cols) return;
  const FadedArea area =
      fadedArea(destination, top, left, maxRows, maxCols, rowShift, colShift, source);
  if (area.rows <= 0 || area.cols <= 0) return;
  const std::int32_t a = clampAlpha(alpha);
  for (int i = 0; i < area.rows; ++i) {
    const std::ptrdiff_t at =
        static_cast<std::ptrdiff_t>(area.dstTop + i) * destination.cols + area.dstLeft;
    std::uint32_t* dstRow = destination.pixels + at;
    const std::uint32_t* underRow = under.pixels + at;
    if (a == 0) {  // every weight is 0: the pixels underneath stay as they are
      if (underRow != dstRow) std::memcpy(dstRow, underRow, static_cast<std::size_t>(area.cols) * 4);
      continue;
    }
    const std::uint32_t* srcRow =
        source.pixels + static_cast<std::ptrdiff_t>(area.srcTop + i) * source.cols + area.srcLeft;
    rowBlend(dstRow, underRow, srcRow, area.cols, a);
  }
}

FadedRow fastestFadedRow(int alpha) {
  FadedRow rowBlend = fadedRowScalar;
#if LUMI_X86_SIMD
  const bool fullAlpha = alpha >= 256;
  switch (simdLevel()) {
    case SimdLevel::Avx512:
      rowBlend = fullAlpha ? fadedRowAvx512<true> : fadedRowAvx512<false>;
      break;
    case SimdLevel::Avx2:
      rowBlend = fullAlpha ? fadedRowAvx2<true> : fadedRowAvx2<false>;
      break;
    case SimdLevel::Sse2:
      rowBlend = fadedRowSse2;
      break;
    default:
      break;
  }
#else
  (void)alpha;
#endif
  return rowBlend;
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

PixelRect fadedBlendArea(const Image& destination, int top, int left, int maxRows, int maxCols,
                         int rowShift, int colShift, const Image& source) {
  const FadedArea area =
      fadedArea(destination, top, left, maxRows, maxCols, rowShift, colShift, source);
  return {area.dstTop, area.dstLeft, area.rows, area.cols};
}

namespace scalar {
void blendImageFaded(Image& destination, int top, int left, int maxRows, int maxCols, int rowShift,
                     int colShift, const Image& source, int alpha) {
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

void blendImageFaded(Image& destination, int top, int left, int maxRows, int maxCols, int rowShift,
                     int colShift, const Image& source, int alpha) {
  blendFadedWith(fastestFadedRow(alpha), destination, destination, top, left, maxRows, maxCols,
                 rowShift, colShift, source, alpha);
}

void blendImageFadedOver(Image& destination, const Image& under, int top, int left, int maxRows,
                         int maxCols, int rowShift, int colShift, const Image& source, int alpha) {
  blendFadedWith(fastestFadedRow(alpha), destination, under, top, left, maxRows, maxCols,
                 rowShift, colShift, source, alpha);
}

}  // namespace lumi
