#include "assets/decoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/music_disk.h"

#if defined(__wasm_simd128__)
#define LUMI_WASM_SIMD 1
#include <wasm_simd128.h>
#else
#define LUMI_WASM_SIMD 0
#endif

namespace lumi {

namespace {

// What every decoder starts with: the target made at the record's size when
// it has no pixels yet; returns its pixel count (0 without pixels).
long prepareTarget(Image& target, const AssetRecord& record) {
  if (target.pixelCount == 0 && static_cast<long long>(record.dim0) * record.dim1 != 0)
    target.allocate(record.dim0, record.dim1);
  if (!target.pixels) return 0;
  return static_cast<long>(target.rows) * target.cols;
}

// The pixels from `from` on, which the data does not reach, are transparent
// black (those before it the decoder writes).
void clearFrom(Image& target, long from, long count) {
  for (long i = from; i < count; ++i) target.pixels[i] = 0;
}

}  // namespace

void decodeRgb24(Image& target, const AssetRecord& record) {
  const long count = prepareTarget(target, record);
  long n = std::min<long>(count, record.byteCount / 3);
  const std::uint8_t* b = record.data;
  for (long i = 0; i < n; ++i)
    target.pixels[i] = (std::uint32_t{b[3 * i]} << 16) | (std::uint32_t{b[3 * i + 1]} << 8) |
                       b[3 * i + 2];
  clearFrom(target, n, count);
}

void decodeArgb32(Image& target, const AssetRecord& record) {
  const long count = prepareTarget(target, record);
  long n = std::min<long>(count, record.byteCount / 4);
  const std::uint8_t* b = record.data;
  for (long i = 0; i < n; ++i)
    target.pixels[i] = (std::uint32_t{b[4 * i]} << 24) | (std::uint32_t{b[4 * i + 1]} << 16) |
                       (std::uint32_t{b[4 * i + 2]} << 8) | b[4 * i + 3];
  clearFrom(target, n, count);
}

void boxBlur(Image& image, int radius, int borderValue) {
  if (image.pixelCount == 0 || !image.pixels) return;
  const int rows = image.rows, cols = image.cols;
  int r = std::min({radius, rows - 1, cols - 1});
  if (r < 0) r = 0;
  const std::int32_t n = (2 * r + 1) * (2 * r + 1);
  // 2^23 / n, rounded, so that a multiplication and a shift replace the division. For r = 1, n is
  // 9 and f is 932068. A box of nine 255s sums to 2295 and gives 255 again; larger pixel values
  // would overflow the 32-bit product.
  const std::int32_t f = (n / 2 + 8388608) / n;
  std::vector<std::int32_t> sums(static_cast<size_t>(rows) * cols);
  auto S = [&](int y, int x) -> std::int32_t& { return sums[static_cast<size_t>(y) * cols + x]; };
  for (int y = 0; y < rows; ++y) {
    std::int32_t rowSum = 0;
    for (int x = 0; x < cols; ++x) {
      rowSum += static_cast<std::int32_t>(image.at(y, x));
      // Each entry holds the sum of the pixels above and to the left, its own included, so a box
      // of any size takes four lookups.
      S(y, x) = rowSum + (y > 0 ? S(y - 1, x) : 0);
    }
  }
  const std::uint32_t border = static_cast<std::uint32_t>(borderValue);
  for (int y = 0; y < rows; ++y) {
    // The border is one wider at the top and left, since the box reads sums at y - r - 1 and x - r
    // - 1.
    bool borderRow = y <= r || y >= rows - r;
    for (int x = 0; x < cols; ++x) {
      if (borderRow || x <= r || x >= cols - r) {
        image.at(y, x) = border;
        continue;
      }
      // The corner taken off twice is added back. Writing in place is fine because the sums were
      // finished beforehand.
      std::int32_t box = S(y + r, x + r) - S(y - r - 1, x + r) - S(y + r, x - r - 1) +
                         S(y - r - 1, x - r - 1);
      image.at(y, x) = static_cast<std::uint32_t>((f * box) >> 23);
    }
  }
}

namespace {

// The eight mask bytes of each packed byte, lowest bit first: ink (a clear
// bit) 255, paper 0.
struct UnpackTable {
  std::uint8_t bytes[256][8];
  constexpr UnpackTable() : bytes{} {
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b) bytes[v][b] = ((v >> b) & 1) != 0 ? 0 : 255;
  }
};
constexpr UnpackTable kUnpack;

// A ninth of a sum of nine bytes, rounded down, by a multiply and a shift
// (the vector units have no division).
constexpr std::uint8_t ninth(std::uint32_t sum) { return static_cast<std::uint8_t>((sum * 7282u) >> 16); }
constexpr bool ninthsExact() {
  for (std::uint32_t sum = 0; sum <= 9 * 255; ++sum)
    if (ninth(sum) != sum / 9) return false;
  return true;
}
static_assert(ninthsExact());

// One inner row of a pass: the vertical sums of three, then each inner
// pixel's sum of three of them, a ninth of it. With WebAssembly's vectors
// sixteen pixels a step, the sums in 16-bit lanes, the ninths through 32-bit
// products; the rest of the row one by one.
void blurRow(const std::uint8_t* above, const std::uint8_t* here, const std::uint8_t* below,
             std::uint8_t* out, std::uint16_t* sums, std::size_t w) {
  std::size_t x = 0;
#if LUMI_WASM_SIMD
  for (; x + 16 <= w; x += 16) {
    const v128_t a = wasm_v128_load(above + x), b = wasm_v128_load(here + x),
                 c = wasm_v128_load(below + x);
    wasm_v128_store(sums + x, wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(a),
                                                            wasm_u16x8_extend_low_u8x16(b)),
                                             wasm_u16x8_extend_low_u8x16(c)));
    wasm_v128_store(sums + x + 8, wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(a),
                                                                wasm_u16x8_extend_high_u8x16(b)),
                                                 wasm_u16x8_extend_high_u8x16(c)));
  }
#endif
  for (; x < w; ++x) sums[x] = static_cast<std::uint16_t>(above[x] + here[x] + below[x]);
  x = 2;
#if LUMI_WASM_SIMD
  const v128_t k = wasm_i16x8_splat(7282);
  auto ninths = [&](const std::uint16_t* s) {
    const v128_t t = wasm_i16x8_add(wasm_i16x8_add(wasm_v128_load(s - 1), wasm_v128_load(s)),
                                    wasm_v128_load(s + 1));
    return wasm_u16x8_narrow_i32x4(wasm_u32x4_shr(wasm_u32x4_extmul_low_u16x8(t, k), 16),
                                   wasm_u32x4_shr(wasm_u32x4_extmul_high_u16x8(t, k), 16));
  };
  for (; x + 17 <= w; x += 16)
    wasm_v128_store(out + x, wasm_u8x16_narrow_i16x8(ninths(sums + x), ninths(sums + x + 8)));
#endif
  for (; x + 1 < w; ++x)
    out[x] = ninth(static_cast<std::uint32_t>(sums[x - 1] + sums[x] + sums[x + 1]));
}

// One pass of boxBlur(image, 1, 1) over a plane of bytes (every value of a
// shadow's passes fits one). The mean of nine bytes is exactly what
// boxBlur's fixed-point scaling gives. The border band (rows 0, 1 and the
// last, the same columns) is 1; a plane too small to have inner pixels is
// all border.
void blurBytes(const std::uint8_t* in, std::uint8_t* out, int rows, int cols, std::uint16_t* sums) {
  const std::size_t w = static_cast<std::size_t>(cols);
  if (rows < 2 || cols < 2) {
    std::memset(out, 1, static_cast<std::size_t>(rows) * w);
    return;
  }
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* o = out + static_cast<std::size_t>(y) * w;
    if (y <= 1 || y >= rows - 1) {
      std::memset(o, 1, w);
      continue;
    }
    const std::uint8_t* above = in + static_cast<std::size_t>(y - 1) * w;
    blurRow(above, above + w, above + 2 * w, o, sums, w);
    o[0] = 1;
    o[1] = 1;
    o[w - 1] = 1;
  }
}

}  // namespace

// The shadow is the ink moved one row down (the last row wrapping to the
// top), blurred by three passes of boxBlur(.., 1, 1); paper takes half its
// value as alpha. Worked on planes of bytes, which gives boxBlur's values
// with a quarter of the memory and no running sums.
void decodeShadowTextWith(Image& target, const AssetRecord& record, std::uint32_t colour) {
  long count = prepareTarget(target, record);
  if (count == 0) return;
  const int H = target.rows, W = target.cols;
  const std::size_t N = static_cast<std::size_t>(count), w = static_cast<std::size_t>(W);
  const std::size_t n = static_cast<std::size_t>(std::min<long>(count, 8L * record.byteCount));
  // A row of sums and three planes of bytes: ink, the mask as given (255 ink,
  // 0 paper and past the data), and a and b, the shadow's, each pass going
  // from one to the other. Every byte is written before it is read.
  std::unique_ptr<std::uint8_t[]> planes(new (std::nothrow) std::uint8_t[3 * N + 2 * w]);
  if (!planes) outOfMemory("a shadow");
  auto* sums = reinterpret_cast<std::uint16_t*>(planes.get());
  std::uint8_t* ink = planes.get() + 2 * w;
  std::uint8_t* a = ink + N;
  std::uint8_t* b = a + N;
  std::size_t i = 0;
#if LUMI_WASM_SIMD
  // Sixteen pixels from two bytes: each byte spread over eight lanes, each
  // lane testing its own bit.
  const v128_t bits = wasm_i8x16_const(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const v128_t spread = wasm_i8x16_const(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  for (; i + 16 <= n; i += 16) {
    const v128_t two = wasm_i8x16_swizzle(wasm_v128_load16_splat(record.data + i / 8), spread);
    wasm_v128_store(ink + i, wasm_i8x16_eq(wasm_v128_and(two, bits), wasm_i8x16_splat(0)));
  }
#endif
  for (; i + 8 <= n; i += 8) std::memcpy(ink + i, kUnpack.bytes[record.data[i / 8]], 8);
  for (; i < n; ++i) ink[i] = kUnpack.bytes[record.data[i / 8]][i % 8];
  std::memset(ink + n, 0, N - n);
  // Moved one row down. The top row, where the last would wrap to, is never
  // read: the first pass's border band takes in every pixel it reaches.
  std::memcpy(a + w, ink, N - w);
  blurBytes(a, b, H, W, sums);
  blurBytes(b, a, H, W, sums);
  blurBytes(a, b, H, W, sums);
  // Ink is opaque; paper's alpha is half the shadow there.
  i = 0;
#if LUMI_WASM_SIMD
  const v128_t rgb = wasm_i32x4_splat(static_cast<std::int32_t>(colour));
  auto pixels = [&](v128_t alpha16, std::uint32_t* to) {
    wasm_v128_store(to, wasm_v128_or(wasm_i32x4_shl(wasm_u32x4_extend_low_u16x8(alpha16), 24), rgb));
    wasm_v128_store(to + 4, wasm_v128_or(wasm_i32x4_shl(wasm_u32x4_extend_high_u16x8(alpha16), 24), rgb));
  };
  for (; i + 16 <= n; i += 16) {
    const v128_t alpha = wasm_v128_or(wasm_v128_load(ink + i), wasm_u8x16_shr(wasm_v128_load(b + i), 1));
    pixels(wasm_u16x8_extend_low_u8x16(alpha), target.pixels + i);
    pixels(wasm_u16x8_extend_high_u8x16(alpha), target.pixels + i + 8);
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t alpha = static_cast<std::uint32_t>(ink[i] | (b[i] >> 1));
    target.pixels[i] = (alpha << 24) | colour;
  }
  clearFrom(target, static_cast<long>(n), count);
}

void MusicDisk::decodeShadowText(Image& target, const AssetRecord& record) {
  decodeShadowTextWith(target, record, static_cast<std::uint32_t>(shadowColour));
}

}  // namespace lumi
