#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xC20838F5u, 0xC101A48Du, 0x6FB3B338u, 0xE9314E4Eu, 0x03504E58u, 0x7353F948u, 0x506A3950u};
}  // namespace lumi
