#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x527D2E41u, 0xAA439C1Du, 0xBB29AE2Bu, 0x6786DC4Au, 0x91E478E3u, 0xB18BA0E2u, 0x25B9E811u};
}  // namespace lumi
