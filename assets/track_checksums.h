#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xC22BF09Bu, 0x4301F8A2u, 0x3FF621EDu, 0x4FF54AA4u, 0x722F7254u, 0xD5CBA2A9u, 0x590EB3F9u};
}  // namespace lumi
