#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x68F6F80Au, 0xAA7F73A2u, 0xEC9EA33Du, 0x3B185A4Bu, 0x9F4C39ACu, 0x83ABFE5Au, 0xC26D1E15u};
}  // namespace lumi
