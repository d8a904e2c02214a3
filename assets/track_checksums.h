#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x747EC693u, 0xF9D5E1CEu, 0xB881B17Du, 0x0F874341u, 0xF73C6598u, 0x0D9F2345u, 0xC615FAC1u};
}  // namespace lumi
