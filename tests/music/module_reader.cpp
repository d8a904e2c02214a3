/*
 * Reads module files from disk and decodes the ProTracker layout into plain structures, without
 * using the composer's own code, so that the tests have a second opinion on what was written.
 * Bytes from readFile go to parseMod, which walks the fixed header, the order table and the
 * patterns, and only measures the sample data that follows. periodIndex then turns the raw periods
 * of the decoded cells into note numbers.
 */
#include "tests/music/module_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumi::musictest {

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// the size or let parseMod throw.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only exact table values match: 428 gives 12, while a period one off gives -1.
int periodIndex(int period) {
    static const int table[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    for (int i = 0; i < 36; ++i)
        if (table[i] == period) return i;
    return -1;
}

ModFile parseMod(const std::vector<std::uint8_t>& b) {
    // The header takes 20 bytes of title, 31 * 30 of samples, 2 + 128 of song length and orders
    // and 4 of tag: 1084 in all. Past this check the fixed offsets below are in range.
    if (b.size() < 1084) throw std::runtime_error("too short for a module");
    auto be16 = [&](std::size_t o) { return (b[o] << 8) | b[o + 1]; };
    auto text = [&](std::size_t o, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n && b[o + i]; ++i) s.push_back(static_cast<char>(b[o + i]));
        return s;
    };
    ModFile m;
    m.title = text(0, 20);
    for (int i = 0; i < 31; ++i) {
        const std::size_t o = 20 + 30 * static_cast<std::size_t>(i);
        ModSample& s = m.samples[i];
        s.name = text(o, 22);
        // Lengths and loop points are stored in 16-bit words, hence the doubling to bytes.
        s.length = be16(o + 22) * 2;
        s.finetune = b[o + 24] & 0x0F;
        s.volume = b[o + 25];
        s.loopStart = be16(o + 26) * 2;
        s.loopLength = be16(o + 28) * 2;
    }
    m.songLength = b[950];
    for (int i = 0; i < 128; ++i) m.order.push_back(b[952 + static_cast<std::size_t>(i)]);
    m.tag = text(1080, 4);
    int maxPattern = 0;
    // The highest number is sought over all 128 entries, before the table is cut to the song's
    // length, because patterns named only in the unused tail are stored in the file too. Cutting
    // first could make patternEnd too small.
    for (int i = 0; i < 128; ++i) maxPattern = std::max(maxPattern, m.order[static_cast<std::size_t>(i)]);
    m.order.resize(static_cast<std::size_t>(m.songLength));
    m.patternCount = maxPattern + 1;
    const std::size_t patternEnd = 1084 + 1024 * static_cast<std::size_t>(m.patternCount);
    if (b.size() < patternEnd) throw std::runtime_error("patterns cut short");
    for (int p = 0; p < m.patternCount; ++p) {
        std::vector<ModCell> cells;
        for (int k = 0; k < 256; ++k) {
            const std::size_t o = 1084 + 1024 * static_cast<std::size_t>(p) + 4 * static_cast<std::size_t>(k);
            ModCell c;
            // The sample number is split over two bytes. The cell 10 D6 2C 40 gives sample 0x12,
            // period 0x0D6 = 214, effect 0xC and parameter 0x40.
            c.sample = (b[o] & 0xF0) | (b[o + 2] >> 4);
            c.period = ((b[o] & 0x0F) << 8) | b[o + 1];
            c.effect = b[o + 2] & 0x0F;
            c.param = b[o + 3];
            cells.push_back(c);
        }
        m.patterns.push_back(cells);
    }
    m.sampleDataBytes = b.size() - patternEnd;
    return m;
}

}  // namespace lumi::musictest
