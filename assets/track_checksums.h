#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0x65FB714Eu, 0x38374C47u, 0x15D7CF68u, 0x9DD891E3u, 0xF394708Cu, 0x423F3EE8u, 0x9892E245u};
}  // namespace lumi
