#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xCD50146Eu, 0xB16F5F40u, 0x8C334112u, 0x57797319u, 0x911FF2BBu, 0x415474A5u, 0x06C39BFDu};
}  // namespace lumi
