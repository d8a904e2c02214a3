// ProTracker "M.K." writer and the quantisers and CRC shared by the writers.
#include "tools/music/module.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumi::music {

// Scaling by 127 keeps the range symmetric, so -128 is never produced. lround takes halves away
// from zero: 0.5 gives 63.5 and is stored as 64.
std::vector<std::int8_t> toPcm8(const std::vector<float>& data) {
    std::vector<std::int8_t> out(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const long v = std::lround(std::clamp(data[i], -1.0f, 1.0f) * 127.0f);
        out[i] = static_cast<std::int8_t>(v);
    }
    return out;
}

std::vector<std::int16_t> toPcm16(const std::vector<float>& data) {
    std::vector<std::int16_t> out(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const long v = std::lround(std::clamp(data[i], -1.0f, 1.0f) * 32767.0f);
        out[i] = static_cast<std::int16_t>(v);
    }
    return out;
}

// Works a byte at a time through a table built on the first call. The register starts with all
// bits set and is inverted at the end, so empty input gives 0.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static std::uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            table[i] = c;
        }
        built = true;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFFu];
    return ~crc;
}

namespace {
// Word fields in a ProTracker file are big-endian, unlike the WAV numbers: 428 is written as 01
// AC.
void put16be(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
// Writes exactly n bytes, cutting longer text and filling shorter text with zeros. Text of n or
// more characters gets no terminator.
void putText(std::vector<std::uint8_t>& out, const std::string& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}
}  // namespace

std::vector<std::uint8_t> writeProTracker(const Module& m) {
    if (m.channels != 4) throw std::runtime_error("ProTracker modules have 4 channels");
    if (m.samples.size() > 31) throw std::runtime_error("too many samples");
    if (m.patterns.size() > 64 || m.order.empty() || m.order.size() > 128)
        throw std::runtime_error("pattern or order count out of range");
    std::vector<std::uint8_t> out;
    putText(out, m.title, 20);
    for (std::size_t i = 0; i < 31; ++i) {
        if (i >= m.samples.size()) {
            putText(out, "", 22);
            put16be(out, 0);
            out.push_back(0);
            out.push_back(0);
            put16be(out, 0);
            put16be(out, 1);
            continue;
        }
        const Sample& s = m.samples[i];
        // Lengths are stored in 16-bit words, so a sample must be even and at most 65535 * 2 =
        // 131070 points.
        if (s.data.size() % 2 != 0 || s.data.size() > 131070) throw std::runtime_error("bad sample length: " + s.name);
        if (s.loopLength > 0 && (s.loopStart % 2 != 0 || s.loopLength % 2 != 0 ||
                                 static_cast<std::size_t>(s.loopStart + s.loopLength) > s.data.size()))
            throw std::runtime_error("bad loop: " + s.name);
        putText(out, s.name, 22);
        put16be(out, static_cast<int>(s.data.size() / 2));
        // The signed finetune is kept as a nibble: -1 becomes 15 and -8 becomes 8.
        out.push_back(static_cast<std::uint8_t>(s.finetune & 0x0F));
        out.push_back(static_cast<std::uint8_t>(std::clamp(s.volume, 0, 64)));
        put16be(out, s.loopLength > 0 ? s.loopStart / 2 : 0);
        // A loop length of one word means no loop in this format. A loop of 400 points from 600 is
        // stored as start 300, length 200.
        put16be(out, s.loopLength > 0 ? s.loopLength / 2 : 1);
    }
    out.push_back(static_cast<std::uint8_t>(m.order.size()));
    out.push_back(0x7F);
    // Order entries are written as given, so the caller must name existing patterns.
    for (std::size_t i = 0; i < 128; ++i) out.push_back(i < m.order.size() ? static_cast<std::uint8_t>(m.order[i]) : 0);
    putText(out, "M.K.", 4);
    for (const Pattern& p : m.patterns) {
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < 4; ++ch) {
                const Cell& c = p.at(row, ch);
                const int period = (c.note >= 0 && c.note < 36) ? kPeriods[c.note] : 0;
                if (c.note >= 36) throw std::runtime_error("note outside C-1..B-3");
                // The sample number is split over two bytes. Note 12 (period 428), sample 17,
                // effect 12 and parameter 64 become 11 AC 1C 40 in hex; a note of -1 leaves the
                // period at 0.
                out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | ((period >> 8) & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(period & 0xFF));
                out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(c.param & 0xFF));
            }
        }
    }
    // Sample data must follow in header order, because a reader finds each start by adding up the
    // lengths before it. The unused slots have length 0 and take no space.
    for (const Sample& s : m.samples) {
        const std::vector<std::int8_t> pcm = toPcm8(s.data);
        for (std::int8_t v : pcm) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace lumi::music
