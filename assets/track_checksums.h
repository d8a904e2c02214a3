#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xA8C8861Cu, 0x6EE49C82u, 0x09D5C0F9u, 0xE7CF3E7Bu, 0xF1986DE8u, 0x1A6024E2u, 0x9994D951u};
}  // namespace lumi
