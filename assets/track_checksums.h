#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x53AD34FBu, 0x30DB5AC8u, 0x39BEBFA9u, 0x1517A692u, 0x2ACF947Bu, 0x415CD207u, 0x0E1CD606u};
}  // namespace lumi
