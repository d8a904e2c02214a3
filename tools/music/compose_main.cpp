// Writes the shipped music files and the CRC table of the seven tracks.
// Usage: lumi_compose <source root>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/music/composer.h"

// Returns 2 for wrong usage, 1 when a write fails and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lumi_compose <source root>\n";
        return 2;
    }
    const std::string root = argv[1];
    // All the music is built in memory before the first file is written.
    const std::vector<lumi::music::MusicFile> files = lumi::music::buildAllMusic();
    for (const auto& f : files) {
        std::ofstream out(root + "/" + f.path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        // The first failure stops the run: files already written stay, and the checksum header is
        // not touched.
        if (!out) {
            std::cerr << "cannot write " << f.path << "\n";
            return 1;
        }
        std::printf("%-40s %7zu bytes  crc %08X\n", f.path.c_str(), f.bytes.size(), lumi::music::crc32(f.bytes));
    }
    std::ofstream h(root + "/assets/track_checksums.h");
    h << "#pragma once\n#include <cstdint>\n"
         "// CRC-32 of each shipped module file music/N - Title.mod, N = 1..7.\n"
         "// Written by the music tools; a test checks them against the files.\n"
         "namespace lumi {\ninline constexpr std::uint32_t kTrackFileCrc[7] = {";
    // Takes the first seven entries by position, so buildAllMusic must return at least seven
    // files, with the tracks first and in order.
    for (int i = 0; i < 7; ++i) {
        char buf[16];
        // The text takes 11 characters and a terminator, which fits the buffer.
        std::snprintf(buf, sizeof buf, "0x%08Xu", lumi::music::crc32(files[static_cast<std::size_t>(i)].bytes));
        h << (i ? ", " : "") << buf;
    }
    h << "};\n}  // namespace lumi\n";
    return h ? 0 : 1;
}
