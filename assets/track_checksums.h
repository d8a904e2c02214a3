#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x6E59EFA4u, 0xB447CE94u, 0x470B7E60u, 0xE7CF3E7Bu, 0xCD312707u, 0xD0860F3Du, 0x8548DAAEu};
}  // namespace lumi
