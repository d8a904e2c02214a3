#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0, 0, 0, 0, 0, 0, 0};
}  // namespace lumi
