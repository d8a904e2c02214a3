#pragma once
// Decoders from the compiled-in asset layouts into Images.
#include "assets/asset_record.h"
#include "assets/image.h"

namespace lumi {

void decodeRgb24(Image& target, const AssetRecord& record);
void decodeArgb32(Image& target, const AssetRecord& record);
// Shadow text: ink becomes `colour` at alpha 255, paper the colour at the
// alpha of a soft shadow cast one row down.
void decodeShadowTextWith(Image& target, const AssetRecord& record, std::uint32_t colour);
// Mean over a (2r+1)^2 window, in place, with a border band set to borderValue.
void boxBlur(Image& image, int radius, int borderValue);

}  // namespace lumi
