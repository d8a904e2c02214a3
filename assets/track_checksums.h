#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x100D1968u, 0xE06B66F7u, 0x607466E5u, 0x2F709CFDu, 0xC62A708Bu, 0x513F99A6u, 0xC2548AABu};
}  // namespace lumi
