#pragma once
// Random pixels for blend tests and benchmarks.
#include <cstdint>
#include <random>

#include "assets/image.h"

namespace lumi::testing {

// Random 0xAARRGGBB pixels whose alpha is 0, 255 or anything, in about equal
// shares and in runs of 1 to maxRun pixels of one kind (with long runs whole
// vector steps of transparent or of opaque pixels occur too).
inline void fillMixedAlpha(Image& image, std::mt19937& rng, int maxRun) {
  unsigned kind = 0;
  int run = 0;
  for (int k = 0; k < image.pixelCount; ++k) {
    if (run-- <= 0) {
      kind = rng() % 3;
      run = static_cast<int>(rng() % static_cast<unsigned>(maxRun));
    }
    std::uint32_t p = static_cast<std::uint32_t>(rng());
    if (kind == 0) p &= 0x00FFFFFFu;
    if (kind == 1) p |= 0xFF000000u;
    image.pixels[k] = p;
  }
}

}  // namespace lumi::testing
