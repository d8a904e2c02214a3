#pragma once
#include <cstdint>

namespace lumi {

// A compiled-in asset: rows and columns of a picture (byte length and 1 for a
// raw module), the byte count and the constant bytes.
struct AssetRecord {
  std::int32_t dim0;
  std::int32_t dim1;
  std::int32_t byteCount;
  const std::uint8_t* data;
};

}  // namespace lumi
