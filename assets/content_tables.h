#pragma once
// The fixed content of the musicdisk: track entries, module files and the
// clickable controls (buttons and scroll arrows).
#include <cstdint>

#include "assets/asset_record.h"
#include "assets/image.h"

namespace lumi {

struct TrackEntry {
  std::int32_t targetVolume = 100;
  Image textImages[2];                            // 0 English, 1 Russian
  const AssetRecord* textAssets[2] = {nullptr, nullptr};
  std::int32_t played = 0;
};

struct TrackFile {
  std::uint32_t expectedCrc = 0;
  char path[kTextCapacity] = {0};
};

struct Button {
  std::int32_t enabled = 0;
  Image litImage;
  Image unlitImage;
  std::int32_t row = 0;
  std::int32_t col = 0;
  const AssetRecord* litAsset = nullptr;
  const AssetRecord* unlitAsset = nullptr;
};

// The module file of piece `index` (0 to 6) as the track-file table keeps
// it ("music\\1 - Copper Morning.mod"); null for any other index.
const char* trackFileTablePath(int index);

// Sets a table entry to an enabled control at (row, col) with its two looks;
// the images stay empty until start-up decodes them.
void makeButton(Button& button, int row, int col, const AssetRecord* litAsset,
                const AssetRecord* unlitAsset);

}  // namespace lumi
