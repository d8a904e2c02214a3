// The shadow decoder as the page runs it, built for WebAssembly with the
// core's vector paths, against its definition on Images: every embedded
// page and masks of many sizes, densities and lengths. Run under Node.js by
// scripts/build-web.sh; exits 1 at the first image that differs.
#include <cstdio>
#include <random>
#include <vector>

#include "assets/decoders.h"
#include "tests/support/shadow_definition.h"

namespace {

bool same(const lumi::AssetRecord& record, const char* what) {
  lumi::Image got, want;
  lumi::decodeShadowTextWith(got, record, 0x262720);
  lumi::testing::shadowByDefinition(want, record, 0x262720);
  for (int i = 0; i < want.pixelCount; ++i) {
    if (got.pixels[i] != want.pixels[i]) {
      std::printf("decoder check: %s (%d x %d) differs at pixel %d: %08x, defined %08x\n", what,
                  record.dim0, record.dim1, i, got.pixels[i], want.pixels[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  const auto pages = lumi::testing::embeddedTextPages();
  for (const auto& [name, page] : pages)
    if (!same(*page, name.c_str())) return 1;
  std::mt19937 random(3);
  for (int k = 0; k < 400; ++k) {
    const int rows = 1 + static_cast<int>(random() % 60), cols = 1 + static_cast<int>(random() % 70);
    const int bytes = 1 + static_cast<int>(random() % static_cast<unsigned>(rows * cols / 8 + 2));
    const int ink = static_cast<int>(random() % 100);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    for (auto& b : data)
      for (int bit = 0; bit < 8; ++bit)
        if (static_cast<int>(random() % 100) >= ink) b |= static_cast<std::uint8_t>(1 << bit);
    if (!same(lumi::AssetRecord{rows, cols, bytes, data.data()}, "a random mask")) return 1;
  }
  std::printf("decoder check: %zu pages and 400 masks as defined\n", pages.size());
  return 0;
}
