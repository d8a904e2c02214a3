/*
 * Turns asset bytes into 32-bit pixels. Each decoder has prepareTarget size and clear the image,
 * then writes no more pixels than both the image and the record's bytes cover, so short data
 * leaves zeros. Text pages hold one bit a pixel; their shadow is a mask that is shifted, blurred
 * by boxBlur and stored as alpha.
 */
#include "assets/decoders.h"

#include <algorithm>
#include <new>
#include <vector>

#include "app/music_disk.h"

namespace lumi {

namespace {

// The three steps every decoder starts with; returns the target's pixel count.
long prepareTarget(Image& target, const AssetRecord& record) {
  // Only an empty image is allocated. One that already has pixels keeps its size, even where the
  // record's differs.
  if (target.pixelCount == 0 && static_cast<long long>(record.dim0) * record.dim1 != 0)
    target.allocate(record.dim0, record.dim1);
  long n = static_cast<long>(target.rows) * target.cols;
  if (!target.pixels) return 0;
  for (long i = 0; i < n; ++i) target.pixels[i] = 0;
  return n;
}

}  // namespace

void decodeRgb24(Image& target, const AssetRecord& record) {
  long n = std::min<long>(prepareTarget(target, record), record.byteCount / 3);
  const std::uint8_t* b = record.data;
  // Bytes 0x12, 0x34, 0x56 become 0x00123456; the top byte stays 0.
  for (long i = 0; i < n; ++i)
    target.pixels[i] = (std::uint32_t{b[3 * i]} << 16) | (std::uint32_t{b[3 * i + 1]} << 8) |
                       b[3 * i + 2];
}

void decodeArgb32(Image& target, const AssetRecord& record) {
  long n = std::min<long>(prepareTarget(target, record), record.byteCount / 4);
  const std::uint8_t* b = record.data;
  for (long i = 0; i < n; ++i)
    target.pixels[i] = (std::uint32_t{b[4 * i]} << 24) | (std::uint32_t{b[4 * i + 1]} << 16) |
                       (std::uint32_t{b[4 * i + 2]} << 8) | b[4 * i + 3];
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

void decodeShadowTextWith(Image& target, const AssetRecord& record, std::uint32_t colour) {
  long count = prepareTarget(target, record);
  if (count == 0) return;
  const int H = target.rows, W = target.cols;
  long n = std::min<long>(count, 8L * record.byteCount);
  // The lowest bit comes first and rows are not padded: pixel 10 is bit 2 of byte 1. A set bit is
  // paper, a clear one ink.
  auto paper = [&](long i) { return (record.data[i / 8] >> (i % 8)) & 1; };
  Image mask(H, W);
  for (long i = 0; i < count; ++i) mask.pixels[i] = 0;
  for (long i = 0; i < n; ++i) mask.pixels[i] = paper(i) ? 0 : 255;
  // Move the shadow one row down, wrapping the last row to the top.
  Image shifted(H, W);
  for (int y = 0; y < H; ++y) {
    int from = (y + H - 1) % H;
    for (int x = 0; x < W; ++x) shifted.at(y, x) = mask.at(from, x);
  }
  for (int pass = 0; pass < 3; ++pass) boxBlur(shifted, 1, 1);
  for (long i = 0; i < n; ++i) {
    // Ink is opaque; paper gets half the blurred shadow, at most 127. The blur's border value 1
    // halves to 0, so the edges stay clear.
    std::uint32_t a = paper(i) ? static_cast<std::uint32_t>(static_cast<std::int32_t>(shifted.pixels[i]) >> 1) : 255u;
    target.pixels[i] = (a << 24) | colour;
  }
}

void MusicDisk::decodeShadowText(Image& target, const AssetRecord& record) {
  decodeShadowTextWith(target, record, static_cast<std::uint32_t>(shadowColour));
}

}  // namespace lumi
