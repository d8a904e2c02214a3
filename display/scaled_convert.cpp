#include "display/scaled_convert.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace lumi {

namespace {

// Each display pixel of a converted row repeated `scale` times along the
// row. The row is converted once per block of rows, at the frame's width,
// widened straight into the block's first surface row, and that row copied
// to the others while it is still in the cache closest to the processor.
// Every widening writes exactly count * scale pixels and nothing past them.
// Rows of a surface need not be aligned to their pixel size: every scalar
// access goes through memcpy, which the compiler turns into plain loads and
// stores.
template <typename Pixel>
Pixel load(const std::uint8_t* p) {
  Pixel v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename Pixel>
void store(std::uint8_t* p, Pixel v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename Pixel>
void widenTail(const std::uint8_t* source, std::uint8_t* destination, int from, int count,
               int scale) {
  for (int c = from; c < count; ++c) {
    const Pixel v = load<Pixel>(source + c * sizeof(Pixel));
    for (int k = 0; k < scale; ++k) store<Pixel>(destination + (c * scale + k) * sizeof(Pixel), v);
  }
}

template <typename Pixel, int kScale>
void widenFixed(const std::uint8_t* source, std::uint8_t* destination, int count) {
  widenTail<Pixel>(source, destination, 0, count, kScale);
}

#if defined(__SSE2__)
inline __m128i load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store128(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

// Four-byte pixels: four at a time, duplicated in registers.
void widen32By2(const std::uint8_t* source, std::uint8_t* destination, int count) {
  int c = 0;
#if defined(__SSE2__)
  for (; c + 4 <= count; c += 4) {
    const __m128i v = load128(source + 4 * c);
    store128(destination + 8 * c, _mm_unpacklo_epi32(v, v));
    store128(destination + 8 * c + 16, _mm_unpackhi_epi32(v, v));
  }
#endif
  for (; c < count; ++c)
    store<std::uint64_t>(destination + 8 * c,
                         load<std::uint32_t>(source + 4 * c) * 0x0000000100000001ull);
}
void widen32By3(const std::uint8_t* source, std::uint8_t* destination, int count) {
  int c = 0;
#if defined(__SSE2__)
  for (; c + 4 <= count; c += 4) {
    const __m128i v = load128(source + 4 * c);
    std::uint8_t* out = destination + 12 * c;
    store128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
    store128(out + 16, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
    store128(out + 32, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
  }
#endif
  widenTail<std::uint32_t>(source, destination, c, count, 3);
}

// Two-byte pixels: eight at a time at scale 2, four (as three 64-bit
// words) at scale 3.
void widen16By2(const std::uint8_t* source, std::uint8_t* destination, int count) {
  int c = 0;
#if defined(__SSE2__)
  for (; c + 8 <= count; c += 8) {
    const __m128i v = load128(source + 2 * c);
    store128(destination + 4 * c, _mm_unpacklo_epi16(v, v));
    store128(destination + 4 * c + 16, _mm_unpackhi_epi16(v, v));
  }
#endif
  for (; c < count; ++c)
    store<std::uint32_t>(destination + 4 * c, load<std::uint16_t>(source + 2 * c) * 0x00010001u);
}
void widen16By3(const std::uint8_t* source, std::uint8_t* destination, int count) {
  int c = 0;
  for (; c + 4 <= count; c += 4) {
    const std::uint64_t v = load<std::uint64_t>(source + 2 * c);
    const std::uint64_t p0 = v & 0xFFFF, p1 = (v >> 16) & 0xFFFF, p2 = (v >> 32) & 0xFFFF,
                        p3 = v >> 48;
    std::uint8_t* out = destination + 6 * c;
    store<std::uint64_t>(out, p0 * 0x0000000100010001ull | p1 << 48);
    store<std::uint64_t>(out + 8, p1 * 0x00010001ull | p2 * 0x0001000100000000ull);
    store<std::uint64_t>(out + 16, p2 | p3 * 0x0001000100010000ull);
  }
  widenTail<std::uint16_t>(source, destination, c, count, 3);
}

template <typename Pixel>
void widenAny(const std::uint8_t* source, std::uint8_t* destination, int count, int scale) {
  switch (scale) {
    case 4: widenFixed<Pixel, 4>(source, destination, count); return;
    default: widenTail<Pixel>(source, destination, 0, count, scale);
  }
}

// Three-byte pixels. At scale 2, four pixels (read as twelve bytes) become
// three 64-bit words. Otherwise each copy but a pixel's last is a four-byte
// store whose last byte the next store replaces, and the last copy is three
// bytes, so nothing is written past the row. The converted row read here
// has room beyond its last pixel.
void widen24By2(const std::uint8_t* source, std::uint8_t* destination, int count) {
  int c = 0;
  for (; c + 4 <= count; c += 4) {
    const std::uint64_t lo = load<std::uint64_t>(source + 3 * c);
    const std::uint64_t hi = load<std::uint32_t>(source + 3 * c + 8);
    const std::uint64_t p0 = lo & 0xFFFFFF, p1 = (lo >> 24) & 0xFFFFFF,
                        p2 = (lo >> 48 | hi << 16) & 0xFFFFFF, p3 = hi >> 8;
    std::uint8_t* out = destination + 6 * c;
    store<std::uint64_t>(out, p0 | p0 << 24 | p1 << 48);
    store<std::uint64_t>(out + 8, p1 >> 16 | p1 << 8 | p2 << 32 | p2 << 56);
    store<std::uint64_t>(out + 16, p2 >> 8 | p3 << 16 | p3 << 40);
  }
  for (; c < count; ++c) {
    std::memcpy(destination + 6 * c, source + 3 * c, 3);
    std::memcpy(destination + 6 * c + 3, source + 3 * c, 3);
  }
}
#if defined(__SSE2__)
// With byte shuffles (every processor with AVX2 has them): eight pixels,
// read as three overlapping 16-byte loads, become three 16-byte stores.
__attribute__((target("ssse3"))) void widen24By2Shuffled(const std::uint8_t* source,
                                                         std::uint8_t* destination, int count) {
  const __m128i first = _mm_setr_epi8(0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6);
  const __m128i second = _mm_setr_epi8(3, 4, 5, 6, 7, 5, 6, 7, 8, 9, 10, 8, 9, 10, 11, 12);
  const __m128i third = _mm_setr_epi8(9, 7, 8, 9, 10, 11, 12, 10, 11, 12, 13, 14, 15, 13, 14, 15);
  int c = 0;
  for (; c + 8 <= count; c += 8) {
    const std::uint8_t* in = source + 3 * c;
    std::uint8_t* out = destination + 6 * c;
    store128(out, _mm_shuffle_epi8(load128(in), first));
    store128(out + 16, _mm_shuffle_epi8(load128(in + 4), second));
    store128(out + 32, _mm_shuffle_epi8(load128(in + 8), third));
  }
  widen24By2(source + 3 * c, destination + 6 * c, count - c);
}

// Two 16-byte loads as the halves of one 32-byte register.
__attribute__((target("avx2"))) inline __m256i pair(const std::uint8_t* low,
                                                    const std::uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(load128(low)), load128(high), 1);
}

// Both rows of a 24-bit block at scale 2 written in the one pass, sixteen
// pixels a step (the shuffles work within each 16-byte half); what is left
// is widened into the first row and copied to the second.
__attribute__((target("avx2"))) void widen24By2TwoRows(const std::uint8_t* source,
                                                       std::uint8_t* destination,
                                                       std::size_t pitch, int count) {
  const __m256i firstSecond = _mm256_setr_epi8(
      0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6,  //
      3, 4, 5, 6, 7, 5, 6, 7, 8, 9, 10, 8, 9, 10, 11, 12);
  const __m256i thirdFirst = _mm256_setr_epi8(
      9, 7, 8, 9, 10, 11, 12, 10, 11, 12, 13, 14, 15, 13, 14, 15,  //
      0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6);
  const __m256i secondThird = _mm256_setr_epi8(
      3, 4, 5, 6, 7, 5, 6, 7, 8, 9, 10, 8, 9, 10, 11, 12,  //
      9, 7, 8, 9, 10, 11, 12, 10, 11, 12, 13, 14, 15, 13, 14, 15);
  std::uint8_t* second = destination + pitch;
  int c = 0;
  for (; c + 16 <= count; c += 16) {
    const std::uint8_t* in = source + 3 * c;
    const __m256i a = _mm256_shuffle_epi8(pair(in, in + 4), firstSecond);
    const __m256i b = _mm256_shuffle_epi8(pair(in + 8, in + 24), thirdFirst);
    const __m256i d = _mm256_shuffle_epi8(pair(in + 28, in + 32), secondThird);
    const std::size_t at = 6 * static_cast<std::size_t>(c);
    for (std::uint8_t* out : {destination + at, second + at}) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), b);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), d);
    }
  }
  const std::size_t at = 6 * static_cast<std::size_t>(c);
  widen24By2Shuffled(source + 3 * c, destination + at, count - c);
  std::memcpy(second + at, destination + at, 6 * static_cast<std::size_t>(count - c));
}
#endif

void widen24(const std::uint8_t* source, std::uint8_t* destination, int count, int scale) {
  if (scale == 2) {
#if defined(__SSE2__)
    if (simdLevel() >= SimdLevel::Avx2) {
      widen24By2Shuffled(source, destination, count);
      return;
    }
#endif
    widen24By2(source, destination, count);
    return;
  }
  for (int c = 0; c < count; ++c) {
    const std::uint32_t v = load<std::uint32_t>(source + 3 * c);
    for (int k = 0; k + 1 < scale; ++k, destination += 3) store<std::uint32_t>(destination, v);
    std::memcpy(destination, &v, 3);
    destination += 3;
  }
}

}  // namespace

void ScaledConverter::configure(PixelConverter converter, int bytesPerPixel, int frameCols,
                                int frameRows, int scale) {
  converter_ = converter;
  bytesPerPixel_ = bytesPerPixel;
  frameCols_ = frameCols;
  frameRows_ = frameRows;
  scale_ = scale < 1 ? 1 : scale;
  // One converted row, plus room for a converter's widest step.
  narrowRow_.assign(scale_ > 1 ? static_cast<std::size_t>(frameCols_) * 4 + 256 : 0, 0);
  wideRow_.assign(scale_ > 1 ? static_cast<std::size_t>(frameCols_) * scale_ * 4 + 4 : 0, 0);
}

void ScaledConverter::widen(const std::uint8_t* source, std::uint8_t* destination,
                            int count) const {
  switch (bytesPerPixel_) {
    case 4:
      if (scale_ == 2) {
        widen32By2(source, destination, count);
      } else if (scale_ == 3) {
        widen32By3(source, destination, count);
      } else {
        widenAny<std::uint32_t>(source, destination, count, scale_);
      }
      return;
    case 2:
      if (scale_ == 2) {
        widen16By2(source, destination, count);
      } else if (scale_ == 3) {
        widen16By3(source, destination, count);
      } else {
        widenAny<std::uint16_t>(source, destination, count, scale_);
      }
      return;
    default:
      widen24(source, destination, count, scale_);
  }
}

void ScaledConverter::convert(const std::uint32_t* frame, std::uint8_t* surface,
                              std::size_t pitch, int surfaceCols, int surfaceRows) {
  if (converter_ == nullptr || frame == nullptr || surface == nullptr) return;
  const int outCols = frameCols_ * scale_ < surfaceCols ? frameCols_ * scale_ : surfaceCols;
  const int outRows = frameRows_ * scale_ < surfaceRows ? frameRows_ * scale_ : surfaceRows;
  if (outCols <= 0 || outRows <= 0) return;
  if (scale_ == 1) {
    for (int r = 0; r < outRows; ++r) {
      converter_(frame + static_cast<std::size_t>(r) * frameCols_, surface + r * pitch,
                 static_cast<std::uint32_t>(outCols));
    }
    return;
  }
  // Only the frame columns that show at least partly are converted.
  const int sourceCols = (outCols + scale_ - 1) / scale_;
  const std::size_t rowBytes = static_cast<std::size_t>(outCols) * bytesPerPixel_;
  for (int sr = 0; sr * scale_ < outRows; ++sr) {
    converter_(frame + static_cast<std::size_t>(sr) * frameCols_, narrowRow_.data(),
               static_cast<std::uint32_t>(sourceCols));
    std::uint8_t* first = surface + static_cast<std::size_t>(sr) * scale_ * pitch;
#if defined(__SSE2__)
    if (bytesPerPixel_ == 3 && scale_ == 2 && sourceCols * 2 == outCols &&
        sr * 2 + 1 < outRows && simdLevel() >= SimdLevel::Avx2) {
      widen24By2TwoRows(narrowRow_.data(), first, pitch, sourceCols);
      continue;
    }
#endif
    if (sourceCols * scale_ == outCols) {
      widen(narrowRow_.data(), first, sourceCols);
    } else {
      // The last block is cut by the surface's edge: widened aside, and only
      // its visible part copied.
      widen(narrowRow_.data(), wideRow_.data(), sourceCols);
      std::memcpy(first, wideRow_.data(), rowBytes);
    }
    // The other rows of the block copy the first, which stays in the cache
    // closest to the processor.
    for (int k = 1; k < scale_ && sr * scale_ + k < outRows; ++k)
      std::memcpy(first + k * pitch, first, rowBytes);
  }
}

}  // namespace lumi
