#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xCEDB4675u, 0x85824F12u, 0x26A3B0C6u, 0xED8945A6u, 0x46F463C3u, 0x59F590B2u, 0x06E259C1u};
}  // namespace lumi
