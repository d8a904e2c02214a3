#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xE161DD17u, 0x9055EA0Bu, 0x2BA9D2FCu, 0xD03E55F1u, 0xAA7E5D5Au, 0x250E0221u, 0x725E08DEu};
}  // namespace lumi
