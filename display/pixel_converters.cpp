// Row converters and the bulk copy: plain versions, SSE2 and AVX2 fast paths
// and the choice between them.
#include "display/pixel_converters.h"

#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#define LUMI_X86_SIMD 1
#include <cpuid.h>
#include <emmintrin.h>
#include <immintrin.h>
#else
#define LUMI_X86_SIMD 0
#endif

namespace lumi {

// ---------------------------------------------------------------------------
// Level selection

namespace {

SimdLevel detectLevel() {
#if LUMI_X86_SIMD
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    return SimdLevel::Avx512;
  }
  return __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2;
#else
  return SimdLevel::Scalar;
#endif
}

SimdLevel& activeLevel() {
  static SimdLevel level = detectLevel();
  return level;
}

}  // namespace

SimdLevel bestSimdLevel() {
  static const SimdLevel best = detectLevel();
  return best;
}

SimdLevel simdLevel() { return activeLevel(); }

SimdLevel setSimdLevel(SimdLevel level) {
  const SimdLevel best = bestSimdLevel();
  activeLevel() = static_cast<int>(level) > static_cast<int>(best) ? best : level;
  return activeLevel();
}

// ---------------------------------------------------------------------------
// Plain versions

namespace scalar {

namespace {

inline void store16(std::uint8_t* destination, std::uint32_t value) {
  destination[0] = static_cast<std::uint8_t>(value);
  destination[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void store32(std::uint8_t* destination, std::uint32_t value) {
  destination[0] = static_cast<std::uint8_t>(value);
  destination[1] = static_cast<std::uint8_t>(value >> 8);
  destination[2] = static_cast<std::uint8_t>(value >> 16);
  destination[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::uint32_t red(std::uint32_t s) { return (s >> 16) & 0xFF; }
inline std::uint32_t green(std::uint32_t s) { return (s >> 8) & 0xFF; }
inline std::uint32_t blue(std::uint32_t s) { return s & 0xFF; }

}  // namespace

void fastCopy(void* destination, const void* source, std::uint32_t byteCount) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  for (std::uint32_t block = byteCount / 64; block > 0; --block) {
    std::uint64_t words[8];
    for (int k = 0; k < 8; ++k) std::memcpy(&words[k], from + 8 * k, 8);
    for (int k = 0; k < 8; ++k) std::memcpy(to + 8 * k, &words[k], 8);
    from += 64;
    to += 64;
  }
  for (std::uint32_t rest = byteCount % 64; rest > 0; --rest) *to++ = *from++;
}

void convertXrgb32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  scalar::fastCopy(destination, source, count * 4);
}

void convertXbgr32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    store32(destination + 4 * i, blue(s) << 16 | green(s) << 8 | red(s));
  }
}

void convertRgb24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    destination[3 * i] = static_cast<std::uint8_t>(blue(s));
    destination[3 * i + 1] = static_cast<std::uint8_t>(green(s));
    destination[3 * i + 2] = static_cast<std::uint8_t>(red(s));
  }
}

void convertBgr24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    destination[3 * i] = static_cast<std::uint8_t>(red(s));
    destination[3 * i + 1] = static_cast<std::uint8_t>(green(s));
    destination[3 * i + 2] = static_cast<std::uint8_t>(blue(s));
  }
}

void convertRgb565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    store16(destination + 2 * i, (red(s) & 0xF8) << 8 | (green(s) & 0xFC) << 3 | blue(s) >> 3);
  }
}

void convertBgr565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    store16(destination + 2 * i, (blue(s) & 0xF8) << 8 | (green(s) & 0xFC) << 3 | red(s) >> 3);
  }
}

void convertRgb555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    store16(destination + 2 * i, (red(s) >> 3) << 10 | (green(s) >> 3) << 5 | blue(s) >> 3);
  }
}

void convertBgr555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    store16(destination + 2 * i, (blue(s) >> 3) << 10 | (green(s) >> 3) << 5 | red(s) >> 3);
  }
}

}  // namespace scalar

// ---------------------------------------------------------------------------
// SSE2, AVX2 and AVX-512 fast paths. Every loop reads and writes only inside
// the row: each vector loop stops while its next vector still fits, hands the
// rest to the next narrower level, and the last few pixels go through the
// plain code.

#if LUMI_X86_SIMD
namespace {

// The 16-bit formats are three shifted and masked fields of the source
// pixel: a positive shift moves left, a negative one right.
template <int Shift>
inline __m128i shift32(__m128i v) {
  if constexpr (Shift > 0)
    return _mm_slli_epi32(v, Shift);
  else
    return _mm_srli_epi32(v, -Shift);
}

template <int Shift>
__attribute__((target("avx2"))) inline __m256i shift32(__m256i v) {
  if constexpr (Shift > 0)
    return _mm256_slli_epi32(v, Shift);
  else
    return _mm256_srli_epi32(v, -Shift);
}

// The SSE2 path builds each 16-bit value from three shifted and masked
// fields. The AVX2 path multiplies instead: with the kept bits masked, a
// byte multiply-add gives the two low fields in the low 16-bit half (and the
// third field alone in the high half), a 16-bit multiply-add joins the halves,
// and the sum is the result times 8.
template <int S0, std::uint32_t M0, int S1, std::uint32_t M1, int S2, std::uint32_t M2,
          std::uint32_t KeepMask, std::uint32_t ByteWeights, std::uint32_t HalfWeights>
struct Format16 {
  static constexpr std::uint32_t kKeepMask = KeepMask;
  static constexpr std::uint32_t kByteWeights = ByteWeights;
  static constexpr std::uint32_t kHalfWeights = HalfWeights;

  static __m128i apply(__m128i s) {
    const __m128i a = _mm_and_si128(shift32<S0>(s), _mm_set1_epi32(static_cast<int>(M0)));
    const __m128i b = _mm_and_si128(shift32<S1>(s), _mm_set1_epi32(static_cast<int>(M1)));
    const __m128i c = _mm_and_si128(shift32<S2>(s), _mm_set1_epi32(static_cast<int>(M2)));
    return _mm_or_si128(_mm_or_si128(a, b), c);
  }
  __attribute__((target("avx2"))) static __m256i apply(__m256i s) {
    const __m256i kept = _mm256_and_si256(s, _mm256_set1_epi32(static_cast<int>(KeepMask)));
    const __m256i halves =
        _mm256_maddubs_epi16(kept, _mm256_set1_epi32(static_cast<int>(ByteWeights)));
    const __m256i eight =
        _mm256_madd_epi16(halves, _mm256_set1_epi32(static_cast<int>(HalfWeights)));
    return _mm256_srli_epi32(eight, 3);
  }
};

// Byte weights are blue | green << 8 | red << 16; half weights low | high << 16.
// 5-6-5: 8 x value = B' + 64 G' + 2048 R' (B', G', R' the masked channels).
using Rgb565 = Format16<-8, 0xF800, -5, 0x07E0, -3, 0x001F,  //
                        0x00F8FCF8, 0x00014001, 0x08000001>;
// 8 x value = 32 (64 B' + 2 G') + R'.
using Bgr565 = Format16<8, 0xF800, -5, 0x07E0, -19, 0x001F,  //
                        0x00F8FCF8, 0x00010240, 0x00010020>;
// 8 x value = B' + 32 G' + 1024 R'.
using Rgb555 = Format16<-9, 0x7C00, -6, 0x03E0, -3, 0x001F,  //
                        0x00F8F8F8, 0x00012001, 0x04000001>;
// 8 x value = 32 (32 B' + G') + R'.
using Bgr555 = Format16<7, 0x7C00, -6, 0x03E0, -19, 0x001F,  //
                        0x00F8F8F8, 0x00010120, 0x00010020>;

// Packs eight 32-bit lanes holding values up to 0xFFFF into 16-bit lanes
// (SSE2 has only the signed pack, so the low halves are sign-extended first).
inline __m128i pack16(__m128i lo, __m128i hi) {
  lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
  hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
  return _mm_packs_epi32(lo, hi);
}

inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline void store64(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
inline void store32(void* p, __m128i v) {
  const int word = _mm_cvtsi128_si32(v);
  std::memcpy(p, &word, 4);
}

__attribute__((target("avx2"))) inline __m256i load256(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void store256(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Pixels to convert before the destination reaches an `alignment`-byte
// boundary; 0 when it is there already or can never get there (a destination
// that is not a whole number of pixels away from one). The vector loops write
// their first group unaligned and then go on from this pixel, so every later
// store stays within one cache line; pixels written twice get the same bytes.
inline std::uint32_t pixelsToAlignment(const std::uint8_t* destination, std::uint32_t bytesPerPixel,
                                       std::uint32_t alignment) {
  const auto offset =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(destination) & (alignment - 1));
  if (offset == 0 || offset % bytesPerPixel != 0) return 0;
  return (alignment - offset) / bytesPerPixel;
}

// Copies for fewer than 64 bytes, with overlapping moves.
inline void copySmall(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n >= 16) {
    std::uint32_t i = 0;
    for (; i + 16 <= n; i += 16) store128(to + i, load128(from + i));
    if (i < n) store128(to + n - 16, load128(from + n - 16));
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else {
    for (std::uint32_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

void fastCopySse2(void* destination, const void* source, std::uint32_t n) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  if (n < 64) {
    copySmall(to, from, n);
    return;
  }
  std::uint32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = load128(from + i), b = load128(from + i + 16);
    const __m128i c = load128(from + i + 32), d = load128(from + i + 48);
    store128(to + i, a);
    store128(to + i + 16, b);
    store128(to + i + 32, c);
    store128(to + i + 48, d);
  }
  if (i < n) {  // the last 64 bytes again, overlapping what is already done
    const std::uint32_t j = n - 64;
    const __m128i a = load128(from + j), b = load128(from + j + 16);
    const __m128i c = load128(from + j + 32), d = load128(from + j + 48);
    store128(to + j, a);
    store128(to + j + 16, b);
    store128(to + j + 32, c);
    store128(to + j + 48, d);
  }
}

// Whether the processor has fast string moves (ERMS). Plain vector stores
// first read every destination line they miss in the cache, while a string
// move writes whole lines; above a few kilobytes that makes it the faster way
// to move a frame (it is also what the C library's memcpy does at that size).
bool hasFastStringMoves() {
  static const bool fast = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 9)) != 0;
  }();
  return fast;
}

constexpr std::uint32_t kStringMoveMinimum = 4096;

inline void stringMove(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  std::size_t count = n;
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
}

__attribute__((target("avx2"))) void fastCopyAvx2(void* destination, const void* source,
                                                  std::uint32_t n) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  if (n < 64) {
    copySmall(to, from, n);
    return;
  }
  if (n >= kStringMoveMinimum && hasFastStringMoves()) {
    stringMove(to, from, n);
    return;
  }
  std::uint32_t i = 0;
  if (n >= 512) {
    // Align the stores: one unaligned head vector, then start at the next
    // 32-byte boundary of the destination.
    store256(to, load256(from));
    i = 32 - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to) & 31);
    for (; i + 128 <= n; i += 128) {
      const __m256i a = load256(from + i), b = load256(from + i + 32);
      const __m256i c = load256(from + i + 64), d = load256(from + i + 96);
      _mm256_store_si256(reinterpret_cast<__m256i*>(to + i), a);
      _mm256_store_si256(reinterpret_cast<__m256i*>(to + i + 32), b);
      _mm256_store_si256(reinterpret_cast<__m256i*>(to + i + 64), c);
      _mm256_store_si256(reinterpret_cast<__m256i*>(to + i + 96), d);
    }
  }
  for (; i + 64 <= n; i += 64) {
    const __m256i a = load256(from + i), b = load256(from + i + 32);
    store256(to + i, a);
    store256(to + i + 32, b);
  }
  if (i < n) {
    const std::uint32_t j = n - 64;
    const __m256i a = load256(from + j), b = load256(from + j + 32);
    store256(to + j, a);
    store256(to + j + 32, b);
  }
}

// --- 32-bit with red and blue exchanged

void convertXbgr32Sse2(const std::uint32_t* source, std::uint8_t* destination,
                       std::uint32_t count) {
  const __m128i greenMask = _mm_set1_epi32(0x0000FF00);
  const __m128i lowByte = _mm_set1_epi32(0x000000FF);
  std::uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = load128(source + i);
    const __m128i g = _mm_and_si128(s, greenMask);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(s, 16), lowByte);
    const __m128i b = _mm_slli_epi32(_mm_and_si128(s, lowByte), 16);
    store128(destination + 4 * i, _mm_or_si128(_mm_or_si128(g, r), b));
  }
  scalar::convertXbgr32(source + i, destination + 4 * i, count - i);
}

__attribute__((target("avx2"))) void convertXbgr32Avx2(const std::uint32_t* source,
                                                       std::uint8_t* destination,
                                                       std::uint32_t count) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1,  //
                                         2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  std::uint32_t i = 0;
  if (count >= 8) {
    store256(destination, _mm256_shuffle_epi8(load256(source), order));
    i = pixelsToAlignment(destination, 4, 32);
    if (i == 0) i = 8;
  }
  for (; i + 8 <= count; i += 8) {
    store256(destination + 4 * i, _mm256_shuffle_epi8(load256(source + i), order));
  }
  convertXbgr32Sse2(source + i, destination + 4 * i, count - i);
}

// --- 24-bit

// Four pixels to their twelve bytes in the low part of the result (SSE2 has
// no byte shuffle: close the gaps inside each 64-bit half, then join them).
inline __m128i packRgb24(__m128i s) {
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i second = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                       static_cast<int>(0xFF000000u));
  const __m128i halves =
      _mm_or_si128(_mm_and_si128(s, first), _mm_and_si128(_mm_srli_epi64(s, 8), second));
  return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
}

// Red and blue exchanged inside each pixel, the top byte kept.
inline __m128i swapRedBlue(__m128i s) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i lowByte = _mm_set1_epi32(0x000000FF);
  const __m128i r = _mm_and_si128(_mm_srli_epi32(s, 16), lowByte);
  const __m128i b = _mm_slli_epi32(_mm_and_si128(s, lowByte), 16);
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(s, keep), r), b);
}

template <bool SwapRedBlue>
void convert24Sse2(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  std::uint32_t i = 0;
  // A 16-byte store covers the group's 12 bytes and 4 more that the next
  // group overwrites; used while those 4 bytes still lie inside the row.
  for (; i + 6 <= count; i += 4) {
    __m128i s = load128(source + i);
    if constexpr (SwapRedBlue) s = swapRedBlue(s);
    store128(destination + 3 * i, packRgb24(s));
  }
  for (; i + 4 <= count; i += 4) {
    __m128i s = load128(source + i);
    if constexpr (SwapRedBlue) s = swapRedBlue(s);
    const __m128i packed = packRgb24(s);
    store64(destination + 3 * i, packed);
    store32(destination + 3 * i + 8, _mm_srli_si128(packed, 8));
  }
  if constexpr (SwapRedBlue)
    scalar::convertBgr24(source + i, destination + 3 * i, count - i);
  else
    scalar::convertRgb24(source + i, destination + 3 * i, count - i);
}

template <bool SwapRedBlue>
__attribute__((target("avx2"))) void convert24Avx2(const std::uint32_t* source,
                                                   std::uint8_t* destination, std::uint32_t count) {
  const __m256i order =
      SwapRedBlue ? _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                     2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                  : _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                     0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::uint32_t i = 0;
  // Eight pixels give 24 bytes; a 32-byte store is used while its last 8
  // bytes (overwritten by the next group) still lie inside the row.
  for (; i + 11 <= count; i += 8) {
    const __m256i s = _mm256_shuffle_epi8(load256(source + i), order);
    store256(destination + 3 * i, _mm256_permutevar8x32_epi32(s, join));
  }
  convert24Sse2<SwapRedBlue>(source + i, destination + 3 * i, count - i);
}

// --- 16-bit

template <class Format>
void convert16Sse2(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count,
                   PixelConverter rest) {
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i lo = Format::apply(load128(source + i));
    const __m128i hi = Format::apply(load128(source + i + 4));
    store128(destination + 2 * i, pack16(lo, hi));
  }
  if (i + 4 <= count) {
    const __m128i lo = Format::apply(load128(source + i));
    store64(destination + 2 * i, pack16(lo, lo));
    i += 4;
  }
  rest(source + i, destination + 2 * i, count - i);
}

// Sixteen pixels in 16-bit form.
template <class Format>
__attribute__((target("avx2"))) inline __m256i pack16Avx2(const std::uint32_t* source) {
  const __m256i lo = Format::apply(load256(source));
  const __m256i hi = Format::apply(load256(source + 8));
  // The pack works per 128-bit half; the permute puts the quarters in order.
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

template <class Format>
__attribute__((target("avx2"))) void convert16Avx2(const std::uint32_t* source,
                                                   std::uint8_t* destination, std::uint32_t count,
                                                   PixelConverter rest) {
  std::uint32_t i = 0;
  if (count >= 16) {
    store256(destination, pack16Avx2<Format>(source));
    i = pixelsToAlignment(destination, 2, 32);
    if (i == 0) i = 16;
  }
  for (; i + 16 <= count; i += 16) store256(destination + 2 * i, pack16Avx2<Format>(source + i));
  convert16Sse2<Format>(source + i, destination + 2 * i, count - i, rest);
}

// --- AVX-512 (F and BW): sixteen pixels per step, the rest through AVX2.

#define LUMI_AVX512 __attribute__((target("avx512f,avx512bw,avx2")))

// The unmasked forms of a few AVX-512 intrinsics trip g++ 12's
// maybe-uninitialized warning inside its own headers; the zero-masking forms
// with every lane selected are the same instructions without it.
constexpr __mmask16 kAllLanes = 0xFFFF;

LUMI_AVX512 inline __m512i load512(const void* p) { return _mm512_loadu_si512(p); }
LUMI_AVX512 inline void store512(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

// The last pixels of a row (fewer than 16) go through the same vector code
// with masked loads and stores: lanes outside the mask are neither read nor
// written, so nothing past the row is touched.
LUMI_AVX512 inline __mmask16 firstLanes(std::uint32_t n) {
  return static_cast<__mmask16>((1u << n) - 1);
}

// Copies of rows too short for a string move: one unaligned vector at each
// end and aligned vectors between them, so no store splits a cache line.
LUMI_AVX512 void fastCopyAvx512(void* destination, const void* source, std::uint32_t n) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  if (n < 128 || (n >= kStringMoveMinimum && hasFastStringMoves())) {
    fastCopyAvx2(to, from, n);  // small copies, and string moves
    return;
  }
  store512(to, load512(from));
  std::uint32_t i = 64 - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to) & 63);
  for (; i + 128 <= n; i += 128) {
    const __m512i a = load512(from + i), b = load512(from + i + 64);
    _mm512_store_si512(to + i, a);
    _mm512_store_si512(to + i + 64, b);
  }
  if (i + 64 <= n) {
    _mm512_store_si512(to + i, load512(from + i));
    i += 64;
  }
  if (i < n) store512(to + n - 64, load512(from + n - 64));
}

LUMI_AVX512 void convertXbgr32Avx512(const std::uint32_t* source, std::uint8_t* destination,
                                     std::uint32_t count) {
  // Bytes 2 1 0 - 6 5 4 - 10 9 8 - 14 13 12 - of every 16 (- is zero).
  const __m512i order =
      _mm512_set4_epi32(static_cast<int>(0x800C0D0Eu), static_cast<int>(0x8008090Au),
                        static_cast<int>(0x80040506u), static_cast<int>(0x80000102u));
  std::uint32_t i = 0;
  if (count >= 16) {
    store512(destination, _mm512_shuffle_epi8(load512(source), order));
    i = pixelsToAlignment(destination, 4, 64);
    if (i == 0) i = 16;
  }
  for (; i + 16 <= count; i += 16) {
    store512(destination + 4 * i, _mm512_shuffle_epi8(load512(source + i), order));
  }
  if (i < count) {
    const __mmask16 lanes = firstLanes(count - i);
    const __m512i s = _mm512_maskz_loadu_epi32(lanes, source + i);
    _mm512_mask_storeu_epi32(destination + 4 * i, lanes, _mm512_shuffle_epi8(s, order));
  }
}

// Where each 32-bit word of three output vectors (192 bytes, 64 pixels)
// comes from. The byte shuffle leaves each 128-bit quarter of a source vector
// with its four pixels' 12 bytes in the quarter's first three words; output
// word j belongs to pixel group j / 3 (four pixels each), word j % 3 of it.
// Output vector q joins source vectors q and q + 1: indices from 16 take the
// second.
struct Join24 {
  int index[3][16];
};
constexpr Join24 makeJoin24() {
  Join24 join{};
  for (int q = 0; q < 3; ++q) {
    for (int t = 0; t < 16; ++t) {
      const int j = 16 * q + t, group = j / 3, word = j % 3;
      const int vector = group / 4, quarter = group % 4;
      join.index[q][t] = (vector == q ? 0 : 16) + 4 * quarter + word;
    }
  }
  return join;
}
constexpr Join24 kJoin24 = makeJoin24();

// Up to sixteen pixels give up to 48 bytes, written with a byte mask.
LUMI_AVX512 inline void convert24Some(const std::uint32_t* source, std::uint8_t* destination,
                                      std::uint32_t n, __m512i order) {
  const __m512i join = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15);
  const auto bytes = static_cast<__mmask64>((std::uint64_t{1} << (3 * n)) - 1);
  const __m512i s = _mm512_shuffle_epi8(_mm512_maskz_loadu_epi32(firstLanes(n), source), order);
  _mm512_mask_storeu_epi8(destination, bytes, _mm512_maskz_permutexvar_epi32(kAllLanes, join, s));
}

template <bool SwapRedBlue>
LUMI_AVX512 void convert24Avx512(const std::uint32_t* source, std::uint8_t* destination,
                                 std::uint32_t count) {
  // Bytes 2 1 0 6 5 4 10 9 8 14 13 12 (or 0 1 2 4 5 6 ...) of every 16, then zeros.
  const __m512i order =
      SwapRedBlue
          ? _mm512_set4_epi32(static_cast<int>(0x80808080u), 0x0C0D0E08, 0x090A0405, 0x06000102)
          : _mm512_set4_epi32(static_cast<int>(0x80808080u), 0x0E0D0C0A, 0x09080605, 0x04020100);
  auto some = [&](std::uint32_t at, std::uint32_t n) {
    convert24Some(source + at, destination + 3 * at, n, order);
  };
  // Pixels up to a 64-byte boundary of the destination: 3 k = -offset
  // (mod 64), and 43 is the inverse of 3 modulo 64.
  const auto offset =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(destination) & 63);
  std::uint32_t head = ((64 - offset) * 43) & 63;
  if (head > count) head = count;
  std::uint32_t i = 0;
  for (; i + 16 <= head; i += 16) some(i, 16);
  if (i < head) {
    some(i, head - i);
    i = head;
  }
  // Then 64 pixels into three whole, aligned 64-byte stores at a time.
  const __m512i join0 = _mm512_loadu_si512(kJoin24.index[0]);
  const __m512i join1 = _mm512_loadu_si512(kJoin24.index[1]);
  const __m512i join2 = _mm512_loadu_si512(kJoin24.index[2]);
  for (; i + 64 <= count; i += 64) {
    const __m512i s0 = _mm512_shuffle_epi8(load512(source + i), order);
    const __m512i s1 = _mm512_shuffle_epi8(load512(source + i + 16), order);
    const __m512i s2 = _mm512_shuffle_epi8(load512(source + i + 32), order);
    const __m512i s3 = _mm512_shuffle_epi8(load512(source + i + 48), order);
    std::uint8_t* to = destination + 3 * i;
    _mm512_store_si512(to, _mm512_permutex2var_epi32(s0, join0, s1));
    _mm512_store_si512(to + 64, _mm512_permutex2var_epi32(s1, join1, s2));
    _mm512_store_si512(to + 128, _mm512_permutex2var_epi32(s2, join2, s3));
  }
  for (; i + 16 <= count; i += 16) some(i, 16);
  if (i < count) some(i, count - i);
}

// Sixteen pixels (the lanes in `lanes`) in 16-bit form, in 32-bit lanes (see
// Format16 for the multiply-adds).
template <class Format>
LUMI_AVX512 inline __m512i values16Avx512(const std::uint32_t* source, __mmask16 lanes) {
  const __m512i kept = _mm512_and_si512(_mm512_maskz_loadu_epi32(lanes, source),
                                        _mm512_set1_epi32(static_cast<int>(Format::kKeepMask)));
  const __m512i halves =
      _mm512_maddubs_epi16(kept, _mm512_set1_epi32(static_cast<int>(Format::kByteWeights)));
  const __m512i eight =
      _mm512_madd_epi16(halves, _mm512_set1_epi32(static_cast<int>(Format::kHalfWeights)));
  return _mm512_maskz_srli_epi32(kAllLanes, eight, 3);
}

// Thirty-two pixels packed to 16 bits: the pack works per 128-bit quarter, the
// permute puts the eight 64-bit pieces in order.
template <class Format>
LUMI_AVX512 inline __m512i pack32Avx512(const std::uint32_t* source) {
  const __m512i packed = _mm512_packus_epi32(values16Avx512<Format>(source, kAllLanes),
                                             values16Avx512<Format>(source + 16, kAllLanes));
  return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
}

template <class Format>
LUMI_AVX512 void convert16Avx512(const std::uint32_t* source, std::uint8_t* destination,
                                 std::uint32_t count) {
  std::uint32_t i = 0;
  if (count >= 32) {
    store512(destination, pack32Avx512<Format>(source));
    i = pixelsToAlignment(destination, 2, 64);
    if (i == 0) i = 32;
  }
  for (; i + 32 <= count; i += 32) store512(destination + 2 * i, pack32Avx512<Format>(source + i));
  for (; i < count; i += 16) {
    const __mmask16 lanes = count - i >= 16 ? kAllLanes : firstLanes(count - i);
    _mm512_mask_cvtepi32_storeu_epi16(destination + 2 * i, lanes,
                                      values16Avx512<Format>(source + i, lanes));
  }
}

}  // namespace
#endif  // LUMI_X86_SIMD

// ---------------------------------------------------------------------------
// Public entry points

#if LUMI_X86_SIMD
#define LUMI_DISPATCH(avx512Call, avx2Call, sse2Call, scalarCall) \
  switch (activeLevel()) {                                        \
    case SimdLevel::Avx512:                                       \
      avx512Call;                                                 \
      return;                                                     \
    case SimdLevel::Avx2:                                         \
      avx2Call;                                                   \
      return;                                                     \
    case SimdLevel::Sse2:                                         \
      sse2Call;                                                   \
      return;                                                     \
    default:                                                      \
      scalarCall;                                                 \
      return;                                                     \
  }
#else
#define LUMI_DISPATCH(avx512Call, avx2Call, sse2Call, scalarCall) scalarCall;
#endif

void fastCopy(void* destination, const void* source, std::uint32_t byteCount) {
  LUMI_DISPATCH(fastCopyAvx512(destination, source, byteCount),
                fastCopyAvx2(destination, source, byteCount),
                fastCopySse2(destination, source, byteCount),
                scalar::fastCopy(destination, source, byteCount))
}

void convertXrgb32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  fastCopy(destination, source, count * 4);
}

void convertXbgr32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  LUMI_DISPATCH(convertXbgr32Avx512(source, destination, count),
                convertXbgr32Avx2(source, destination, count),
                convertXbgr32Sse2(source, destination, count),
                scalar::convertXbgr32(source, destination, count))
}

void convertRgb24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  LUMI_DISPATCH(convert24Avx512<false>(source, destination, count),
                convert24Avx2<false>(source, destination, count),
                convert24Sse2<false>(source, destination, count),
                scalar::convertRgb24(source, destination, count))
}

void convertBgr24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  LUMI_DISPATCH(convert24Avx512<true>(source, destination, count),
                convert24Avx2<true>(source, destination, count),
                convert24Sse2<true>(source, destination, count),
                scalar::convertBgr24(source, destination, count))
}

void convertRgb565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  LUMI_DISPATCH(convert16Avx512<Rgb565>(source, destination, count),
                convert16Avx2<Rgb565>(source, destination, count, scalar::convertRgb565),
                convert16Sse2<Rgb565>(source, destination, count, scalar::convertRgb565),
                scalar::convertRgb565(source, destination, count))
}

void convertBgr565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  LUMI_DISPATCH(convert16Avx512<Bgr565>(source, destination, count),
                convert16Avx2<Bgr565>(source, destination, count, scalar::convertBgr565),
                convert16Sse2<Bgr565>(source, destination, count, scalar::convertBgr565),
                scalar::convertBgr565(source, destination, count))
}

void convertRgb555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count) {
  LUMI_DISPATCH(convert16Avx512<Rgb555>(source, destination, count),
                convert16Avx2<Rgb555>(source, destination, count, scalar::convertRgb555),
                convert16Sse2<Rgb555>(source, destination, count, scalar::convertRgb555),
                scalar::convertRgb555(source, destination, count))
}

void convertBgr555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count){
    LUMI_DISPATCH(convert16Avx512<Bgr555>(source, destination, count),
                  convert16Avx2<Bgr555>(source, destination, count, scalar::convertBgr555),
                  convert16Sse2<Bgr555>(source, destination, count, scalar::convertBgr555),
                  scalar::convertBgr555(source, destination, count))}
#undef LUMI_DISPATCH

PixelConverter selectConverter(std::uint32_t bitCount, std::uint32_t redMask,
                               std::uint32_t greenMask, std::uint32_t blueMask) {
  struct Row {
    std::uint32_t bitCount, red, green, blue;
    PixelConverter converter;
  };
  static constexpr Row kFormats[] = {
      {32, 0x00FF0000, 0x0000FF00, 0x000000FF, convertXrgb32},
      {32, 0x000000FF, 0x0000FF00, 0x00FF0000, convertXbgr32},
      {24, 0x00FF0000, 0x0000FF00, 0x000000FF, convertRgb24},
      {24, 0x000000FF, 0x0000FF00, 0x00FF0000, convertBgr24},
      {16, 0xF800, 0x07E0, 0x001F, convertRgb565},
      {16, 0x001F, 0x07E0, 0xF800, convertBgr565},
      {16, 0x7C00, 0x03E0, 0x001F, convertRgb555},
      {16, 0x001F, 0x03E0, 0x7C00, convertBgr555},
  };
  for (const Row& row : kFormats) {
    if (row.bitCount == bitCount && row.red == redMask && row.green == greenMask &&
        row.blue == blueMask) {
      return row.converter;
    }
  }
  return nullptr;
}

}  // namespace lumi
