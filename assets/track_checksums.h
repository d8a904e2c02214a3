#pragma once
#include <cstdint>
// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.
// Written by the music tools; a test checks them against the files.
namespace lumi {
inline constexpr std::uint32_t kTrackFileCrc[7] = {0xBDB3B460u, 0xB322C36Eu, 0x49439BF1u, 0xA3745E42u, 0xD7EA6A5Bu, 0x21389DFDu, 0xB989E454u};
}  // namespace lumi
