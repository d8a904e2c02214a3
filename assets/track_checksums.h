#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x53AD34FBu, 0x30DB5AC8u, 0x39BEBFA9u, 0x4B4C5F67u, 0x99A1E3FFu, 0xABC180F5u, 0x0E1CD606u};
}  // namespace lumi
