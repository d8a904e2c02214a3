#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xCC0717CEu, 0xFD36AB9Du, 0x4EFEDCC4u, 0xEC1E59BFu, 0xFD88AD99u, 0x530806DFu, 0xCA7767ECu};
}  // namespace lumi
