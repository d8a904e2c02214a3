#pragma once
#include <cstdint>
#include <string>

namespace lumi {

// CRC-32 as zlib and PNG compute it (reflected 0x04C11DB7, init and final
// complement). The table is built on first use.
std::uint32_t crc32Of(const std::uint8_t* data, long count);
std::uint32_t reflectBits(std::uint32_t value, int n);
extern std::uint32_t crcTable[256];
extern int crcTableBuilt;

// A module file is never read when larger than this.
inline constexpr long kMaxModuleFileBytes = 64L * 1024 * 1024;

// The track-file table keeps paths with backslashes; this gives the path with
// the separator of the platform the program runs on.
std::string platformPath(const char* tablePath);

// The folder the table's relative paths start from: "" (the working
// directory, the default) or the folder that holds music/ when the program
// found it elsewhere.
void setModuleFolder(const std::string& folder);
// The path a module file of the table is read from.
std::string modulePath(const char* tablePath);

}  // namespace lumi
