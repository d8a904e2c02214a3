#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xE7F2F86Du, 0x0C04DAC6u, 0xA6EDF9C2u, 0xF1D42E3Fu, 0x1BE60082u, 0x84EAD73Cu, 0xB6EDFC7Au};
}  // namespace lumi
