#pragma once
// The compiled-in window icon as the window system publishes it in
// _NET_WM_ICON: width, height, then one 0xAARRGGBB value per pixel.
#include <cstdint>
#include <vector>

#include "assets/asset_table.h"

namespace lumi::xtest {

inline std::vector<std::uint32_t> expectedIcon() {
  const AssetRecord& icon = iconAsset;
  std::vector<std::uint32_t> out = {static_cast<std::uint32_t>(icon.dim1),
                                    static_cast<std::uint32_t>(icon.dim0)};
  for (int i = 0; i < icon.dim0 * icon.dim1; ++i) {
    const std::uint8_t* p = icon.data + 4 * i;
    out.push_back(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                  std::uint32_t{p[2]} << 8 | p[3]);
  }
  return out;
}

}  // namespace lumi::xtest
