/*
 * Computes shadow text one pixel at a time from the packed bits, as a plain reference for the
 * decoder, and lists the embedded pages to compare on.
 */
#include "tests/support/shadow_definition.h"

#include <algorithm>

#include "assets/asset_table.h"
#include "assets/decoders.h"

namespace lumi::testing {

void shadowByDefinition(Image& target, const AssetRecord& r, std::uint32_t colour) {
  if (target.pixelCount == 0) target.allocate(r.dim0, r.dim1);
  const int H = target.rows, W = target.cols;
  const long count = static_cast<long>(H) * W;
  // A target larger than the record's bits keeps 0 in the pixels past n.
  const long n = std::min<long>(count, 8L * r.byteCount);
  // Lowest bit first: pixel 10 is bit 2 of byte 1; a set bit is paper, a clear one ink.
  auto paper = [&](long i) { return (r.data[i / 8] >> (i % 8)) & 1; };
  Image mask(H, W), shifted(H, W);
  for (long i = 0; i < count; ++i) {
    mask.pixels[i] = i < n && !paper(i) ? 255 : 0;
    target.pixels[i] = 0;
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) shifted.at(y, x) = mask.at((y + H - 1) % H, x);
  for (int pass = 0; pass < 3; ++pass) boxBlur(shifted, 1, 1);
  // Ink is opaque; paper blurred to 200 gets alpha 100. The colour's top byte must be 0, or it
  // would mix into the alpha.
  for (long i = 0; i < n; ++i) target.pixels[i] = ((paper(i) ? shifted.pixels[i] >> 1 : 255u) << 24) | colour;
}

std::vector<std::pair<std::string, const AssetRecord*>> embeddedTextPages() {
  std::vector<std::pair<std::string, const AssetRecord*>> pages = {
      {"intro", &introTextAsset}, {"list", &trackListAsset}, {"lit list", &trackListLitAsset}};
  for (int i = 0; i < 8; ++i)
    for (int lang = 0; lang < 2; ++lang)
      if (trackTextAssets[i][lang] != nullptr)
        pages.emplace_back("track " + std::to_string(i) + "/" + std::to_string(lang), trackTextAssets[i][lang]);
  return pages;
}

}  // namespace lumi::testing
