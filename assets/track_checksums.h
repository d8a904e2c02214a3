#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x18791878u, 0x5A25AF6Eu, 0x86B72050u, 0x4D0EBD44u, 0xDFB4019Bu, 0x5293B372u, 0x9994D951u};
}  // namespace lumi
