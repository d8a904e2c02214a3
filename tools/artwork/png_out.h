// Writes 8-bit, non-interlaced PNG files with fixed settings and no time
// chunk, so that the same pixels always give the same file bytes.
#pragma once

#include <string>

#include "raster.h"

namespace art {

// RGB when picture.channels is 3, RGBA (straight alpha) when it is 4.
bool writePng(const std::string& path, const Picture& picture, std::string& error);

}  // namespace art
