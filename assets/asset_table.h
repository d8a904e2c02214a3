#pragma once
// The compiled-in assets. The records are generated at build time from the
// files listed in content/assets.manifest.
#include "assets/asset_record.h"

namespace lumi {

extern const AssetRecord backgroundAsset;
extern const AssetRecord panelAsset;
extern const AssetRecord introTextAsset;
extern const AssetRecord trackListAsset;
extern const AssetRecord trackListLitAsset;
extern const AssetRecord knobDotAsset;
extern const AssetRecord knobDotMutedAsset;
extern const AssetRecord iconAsset;  // the window icon, 32 x 32 argb32
extern const AssetRecord bonusTrackModule;
extern const AssetRecord track5Module;

// [entry][language]: language 0 English, 1 Russian.
extern const AssetRecord* const trackTextAssets[8][2];
extern const AssetRecord* const buttonLitAssets[7];
extern const AssetRecord* const buttonUnlitAssets[7];
extern const AssetRecord* const arrowLitAssets[2];    // 0 up, 1 down
extern const AssetRecord* const arrowUnlitAssets[2];

}  // namespace lumi
