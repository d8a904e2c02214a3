#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xC4BAFD2Fu, 0xB16F5F40u, 0xFCB63B58u, 0x3B185A4Bu, 0x16E9EF51u, 0x61C6F3B6u, 0xEFA02C29u};
}  // namespace lumi
