#pragma once
// The shadow text as defined, on Images and boxBlur: the mask, moved one row
// down (the last row to the top), three passes of boxBlur(.., 1, 1), half of
// it as paper's alpha. decodeShadowTextWith must give the same bits.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_record.h"
#include "assets/image.h"

namespace lumi::testing {

void shadowByDefinition(Image& target, const AssetRecord& record, std::uint32_t colour);

// Every embedded text page, named: the intro, the two lists, and each track's
// description in each language.
std::vector<std::pair<std::string, const AssetRecord*>> embeddedTextPages();

}  // namespace lumi::testing
