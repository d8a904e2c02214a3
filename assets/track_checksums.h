#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x1091C83Au, 0xB16F5F40u, 0x8FE9F5E6u, 0x3B185A4Bu, 0x64FD6442u, 0x415474A5u, 0x06C39BFDu};
}  // namespace lumi
