#pragma once
#include <cstdint>
#include <string>

#include "app/music_folder.h"

namespace lumi {

// CRC-32 as zlib and PNG compute it (reflected 0x04C11DB7, init and final
// complement). The table is built on first use.
std::uint32_t crc32Of(const std::uint8_t* data, long count);
std::uint32_t reflectBits(std::uint32_t value, int n);
extern std::uint32_t crcTable[256];
extern int crcTableBuilt;

// A module file larger than this is refused from its size alone, unread: the
// pieces are well under 1 MiB.
inline constexpr long long kMaxModuleFileBytes = 4LL * 1024 * 1024;

}  // namespace lumi
