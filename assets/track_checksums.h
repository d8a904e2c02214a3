#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xEE419084u, 0x30E9033Eu, 0xDD038A4Au, 0xAEC02C07u, 0x50C0EF68u, 0x751B9983u, 0xF0361074u};
}  // namespace lumi
