#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xE3D8B1E4u, 0x5CE878DFu, 0x4CE2238Du, 0xDE967EEBu, 0x558D03D4u, 0x61C21FC1u, 0x0E1CD606u};
}  // namespace lumi
