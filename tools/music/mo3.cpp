// MO3 (version 1) writer for MOD-type modules: LZ-packed music data followed
// by the samples, 16-bit ones with the lossless delta or prediction packing.
#include "tools/music/mo3.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "tools/music/module.h"

namespace lumi::music {

namespace {

// Control bits go into bytes that are inserted into the stream at the moment
// the first of their bits is needed; data bytes are appended in between.
class BitStream {
public:
    // Holds control and data bytes interleaved. Bits not used in the last control byte stay 0.
    std::vector<std::uint8_t> out;
    // Fills each control byte from the top bit down: 1, 0, 1 as the first bits give 0xA0. The
    // byte's place is fixed at its first bit, because mo3Unpack fetches a control byte at exactly
    // that moment.
    void bit(int b) {
        if (left_ == 0) {
            // An index rather than a pointer, since later appends may move the vector's storage.
            ctrl_ = out.size();
            out.push_back(0);
            left_ = 8;
        }
        --left_;
        if (b) out[ctrl_] = static_cast<std::uint8_t>(out[ctrl_] | (1u << left_));
    }
    void byte(std::uint8_t v) { out.push_back(v); }
    // v >= 2: the bits below the leading one, each followed by a "more" bit.
    void gamma(unsigned v) {
        // The leading one is implied. For v = 5 (binary 101) the bits are 0, more, 1, stop; the
        // reader starts at 1 and rebuilds 2, then 5.
        int hb = 31;
        while (!((v >> hb) & 1u)) --hb;
        for (int i = hb - 1; i >= 0; --i) {
            bit(static_cast<int>((v >> i) & 1u));
            bit(i > 0 ? 1 : 0);
        }
    }
    // Lengths 1 to 3 fit in two bits. The pair 00 announces a longer one, so 7 is written as 0, 0
    // and gamma(5). n must be at least 1, which the match test in mo3Pack ensures.
    void length(unsigned n) {
        if (n >= 1 && n <= 3) {
            bit(static_cast<int>((n >> 1) & 1u));
            bit(static_cast<int>(n & 1u));
        } else {
            bit(0);
            bit(0);
            gamma(n - 2);
        }
    }

private:
    std::size_t ctrl_ = 0;
    int left_ = 0;
};

// The part of a match length that the distance implies: 1 up to 1280, 2 up to 32000, 3 beyond. The
// packer subtracts it and the unpacker adds it back, so both must use this one function.
unsigned adjustment(std::size_t d) { return 1u + (d > 1280 ? 1u : 0u) + (d > 32000 ? 1u : 0u); }

// Keeps only the low byte; put16 and put32 build on it to write little-endian values.
void put8(std::vector<std::uint8_t>& v, unsigned x) { v.push_back(static_cast<std::uint8_t>(x & 0xFF)); }
void put16(std::vector<std::uint8_t>& v, unsigned x) {
    put8(v, x);
    put8(v, x >> 8);
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// MOD effect nibble -> MO3 command byte.
constexpr std::uint8_t kEffectCommand[16] = {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                             0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12};

// Lists a cell as command and value pairs, three at most, so the count fits the low nibble in
// trackBytes. An empty cell gives no pairs.
std::vector<std::uint8_t> cellBytes(const Cell& c) {
    std::vector<std::uint8_t> pairs;
    if (c.note >= 0) {
        pairs.push_back(0x01);
        pairs.push_back(static_cast<std::uint8_t>(c.note + 36));
    }
    if (c.sample > 0) {
        pairs.push_back(0x02);
        pairs.push_back(static_cast<std::uint8_t>(c.sample - 1));
    }
    // Effect 0 with a nonzero parameter is an arpeggio, so only effect and parameter both zero
    // mean that there is none.
    if (c.effect != 0 || c.param != 0) {
        pairs.push_back(kEffectCommand[c.effect & 15]);
        pairs.push_back(static_cast<std::uint8_t>(c.param));
    }
    return pairs;
}

// Run-length codes one channel's 64 rows. Each run starts with a byte holding the repeat count
// above and the pair count below, so the count stops at 15. An empty channel becomes runs of 15,
// 15, 15, 15 and 4: F0 F0 F0 F0 40.
std::vector<std::uint8_t> trackBytes(const Pattern& p, int ch) {
    std::vector<std::uint8_t> t;
    int row = 0;
    while (row < 64) {
        int run = 1;
        while (row + run < 64 && run < 15 && p.at(row + run, ch) == p.at(row, ch)) ++run;
        const std::vector<std::uint8_t> pairs = cellBytes(p.at(row, ch));
        t.push_back(static_cast<std::uint8_t>((run << 4) | (pairs.size() / 2)));
        t.insert(t.end(), pairs.begin(), pairs.end());
        row += run;
    }
    return t;
}

struct PackedSample {
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> bytes;  // stored after the music data
    // When false, the sample header carries the packed byte count; raw data writes 0 there.
    bool raw = true;
};

// Lossless delta (predict = false) or prediction packing of 16-bit points.
std::vector<std::uint8_t> packPcm16(const std::vector<std::int16_t>& pcm, bool predict) {
    BitStream bs;
    // The number of low bits written plainly for the next point. It adapts to recent sizes, and a
    // decoder must start from the same value and follow the same steps.
    int w = 8;
    int prev = 0;
    int pred = 0;
    for (std::int16_t s16 : pcm) {
        const int s = s16;
        const int base = predict ? pred : prev;
        // The difference wraps to 16 bits: 30000 after -30000 gives -5536, and adding that back in
        // 16 bits restores 30000.
        const int d = static_cast<std::int16_t>(static_cast<std::uint16_t>(s - base));
        // Folds the sign into the lowest bit so that small differences stay small: 0, -1, 1, -2
        // become 1, 0, 3, 2. The whole 16-bit range fits without loss.
        const unsigned u = (d >= 0 ? static_cast<unsigned>(2 * d + 1) : static_cast<unsigned>(-2 * d - 2)) & 0xFFFFu;
        const unsigned hi = u >> w;
        // The part above the low w bits goes first, with a "more" flag after each bit, or after
        // each pair of bits when w is small and this part can be long. At w = 8, u = 300 writes 1,
        // stop, then 44 in eight bits.
        if (w >= 5) {
            int nb = 1;
            while ((hi >> nb) != 0) ++nb;
            for (int i = nb - 1; i >= 0; --i) {
                bs.bit(static_cast<int>((hi >> i) & 1u));
                bs.bit(i > 0 ? 1 : 0);
            }
        } else {
            int ng = 1;
            while ((hi >> (2 * ng)) != 0) ++ng;
            for (int g = ng - 1; g >= 0; --g) {
                bs.bit(static_cast<int>((hi >> (2 * g + 1)) & 1u));
                bs.bit(static_cast<int>((hi >> (2 * g)) & 1u));
                bs.bit(g > 0 ? 1 : 0);
            }
        }
        for (int i = w - 1; i >= 0; --i) bs.bit(static_cast<int>((u >> i) & 1u));
        int c = 1;
        if (u >= 4) {
            c = 31;
            while (!((u >> c) & 1u)) --c;
        }
        // Moves halfway towards the top bit position of u, taken as at least 1. From 8, u = 300
        // keeps 8, while u = 0 gives 4.
        w = (w + c) >> 1;
        if (predict) {
            // Extends the line through the last two points and adds half the error. With prev 100,
            // s 110 and d 2 the next guess is 121. This must run before prev is overwritten.
            pred = std::clamp(2 * s + (d >> 1) - prev, -32768, 32767);
        }
        prev = s;
    }
    return bs.out;
}

}  // namespace

// Greedy LZ packing: each position takes the longest match found among earlier positions with the
// same three-byte hash, or else a literal. The first byte goes out without a flag, as there is
// nothing before it to refer to.
std::vector<std::uint8_t> mo3Pack(const std::vector<std::uint8_t>& data) {
    BitStream bs;
    if (data.empty()) return bs.out;
    bs.byte(data[0]);
    constexpr std::size_t kHashSize = 1u << 15;
    std::vector<int> head(kHashSize, -1);
    std::vector<int> chain(data.size(), -1);
    // Reads three bytes, so callers check that i + 2 is inside the data. Different bytes may share
    // a hash; the match loop compares the real bytes.
    auto hashAt = [&](std::size_t i) {
        return ((data[i] * 2654435761u) ^ (data[i + 1] * 40503u) ^ (data[i + 2] * 97u)) & (kHashSize - 1);
    };
    auto insert = [&](std::size_t i) {
        if (i + 2 < data.size()) {
            const std::size_t h = hashAt(i);
            chain[i] = head[h];
            head[h] = static_cast<int>(i);
        }
    };
    // The loop starts at 1, so position 0 has to be entered here to be found as a match.
    insert(0);
    std::size_t pos = 1;
    while (pos < data.size()) {
        std::size_t bestLen = 0;
        std::size_t bestDist = 0;
        if (pos + 2 < data.size()) {
            int cand = head[hashAt(pos)];
            int tries = 0;
            // Candidates come newest first, and the limit of 128 bounds the time spent on
            // repetitive data.
            while (cand >= 0 && tries++ < 128) {
                const std::size_t c = static_cast<std::size_t>(cand);
                // The match may run past pos into the bytes it is producing. In "aaaa" the first
                // byte is a literal and the other three are a match at distance 1.
                std::size_t len = 0;
                while (pos + len < data.size() && data[c + len] == data[pos + len]) ++len;
                const std::size_t dist = pos - c;
                // Leaves at least 1 to code once the adjustment is subtracted: three bytes suffice
                // up to distance 32000, four are needed beyond.
                if (len >= adjustment(dist) + 1 && len >= 3 &&
                    (len > bestLen || (len == bestLen && dist < bestDist))) {
                    bestLen = len;
                    bestDist = dist;
                }
                cand = chain[c];
            }
        }
        if (bestLen >= 3) {
            const unsigned a = adjustment(bestDist);
            bs.bit(1);
            // Adding 3 keeps the value 2 free, which the unpacker reads as "same distance as
            // before". Distance 300 is stored as gamma(4) and the byte 43.
            bs.gamma(static_cast<unsigned>(((bestDist - 1) >> 8) + 3));
            bs.byte(static_cast<std::uint8_t>((bestDist - 1) & 0xFF));
            bs.length(static_cast<unsigned>(bestLen) - a);
            // Every covered position is entered too, so later matches can begin inside this one.
            for (std::size_t k = 0; k < bestLen; ++k) insert(pos + k);
            pos += bestLen;
        } else {
            bs.bit(0);
            bs.byte(data[pos]);
            insert(pos);
            ++pos;
        }
    }
    return bs.out;
}

// Reverses mo3Pack. The stream has no end mark, so outSize decides when to stop, and consumed
// tells the caller where the data after it begins.
std::vector<std::uint8_t> mo3Unpack(const std::uint8_t* src, std::size_t srcSize, std::size_t outSize,
                                    std::size_t* consumed) {
    std::vector<std::uint8_t> out;
    std::size_t pos = 0;
    int ctrl = 0;
    int left = 0;
    auto need = [&](std::size_t n) {
        if (pos + n > srcSize) throw std::runtime_error("packed stream ends early");
    };
    auto bit = [&]() {
        if (left == 0) {
            need(1);
            ctrl = src[pos++];
            left = 8;
        }
        --left;
        return (ctrl >> left) & 1;
    };
    auto gamma = [&]() {
        unsigned v = 1;
        do {
            v = 2 * v + static_cast<unsigned>(bit());
        } while (bit());
        return v;
    };
    if (outSize == 0) return out;
    need(1);
    out.push_back(src[pos++]);
    std::size_t prevDist = 0;
    while (out.size() < outSize) {
        if (!bit()) {
            need(1);
            out.push_back(src[pos++]);
            continue;
        }
        const unsigned v = gamma();
        unsigned a = 0;
        // The value 2 repeats the last distance, and then the length gets no adjustment.
        if (v != 2) {
            need(1);
            prevDist = (static_cast<std::size_t>(v - 3) << 8 | src[pos++]) + 1;
            a = adjustment(prevDist);
        }
        unsigned n = static_cast<unsigned>(bit()) << 1;
        n |= static_cast<unsigned>(bit());
        if (n == 0) n = gamma() + 2;
        const std::size_t len = n + a;
        // Refuses a distance reaching before the start of the output, a repeat with no earlier
        // distance, and a length beyond outSize. The loop condition keeps the subtraction from
        // wrapping.
        if (prevDist == 0 || prevDist > out.size() || len > outSize - out.size())
            throw std::runtime_error("bad back-reference");
        // The source index is taken from the growing size, so a copy longer than its distance
        // repeats the bytes just written.
        for (std::size_t k = 0; k < len; ++k) out.push_back(out[out.size() - prevDist]);
    }
    if (consumed) *consumed = pos;
    return out;
}

// Builds the unpacked music data up to the tracks; writeMo3 appends the sample headers. The limit
// of 64 channels matches the fixed 64-entry volume and panning tables below.
std::vector<std::uint8_t> mo3MusicData(const Module& m) {
    const int ch = m.channels;
    if (ch < 1 || ch > 64) throw std::runtime_error("channel count");
    std::vector<std::uint8_t> d;
    for (char c : m.title) d.push_back(static_cast<std::uint8_t>(c));
    d.push_back(0);
    d.push_back(0);  // empty message

    // Unique tracks.
    std::vector<std::vector<std::uint8_t>> tracks;
    // Keyed by the bytes as a string: GCC 12 warns falsely (stringop-overread)
    // on the comparison of byte vectors in a Release build.
    std::map<std::string, int> trackIndex;
    // One track index per channel, pattern by pattern: two patterns of four channels give eight
    // entries. Identical tracks share an index, so an empty one is stored once.
    std::vector<int> table;
    for (const Pattern& p : m.patterns) {
        for (int c = 0; c < ch; ++c) {
            std::vector<std::uint8_t> t = trackBytes(p, c);
            const std::string key(t.begin(), t.end());
            auto it = trackIndex.find(key);
            if (it == trackIndex.end()) {
                it = trackIndex.emplace(key, static_cast<int>(tracks.size())).first;
                tracks.push_back(t);
            }
            table.push_back(it->second);
        }
    }

    // Fixed header.
    put8(d, static_cast<unsigned>(ch));
    put16(d, static_cast<unsigned>(m.order.size()));
    put16(d, 0);
    put16(d, static_cast<unsigned>(m.patterns.size()));
    put16(d, static_cast<unsigned>(tracks.size()));
    put16(d, 0);
    put16(d, static_cast<unsigned>(m.samples.size()));
    put8(d, 6);
    put8(d, 125);
    put32(d, 0x00020088u);
    put8(d, 64);
    put8(d, 128);
    put8(d, static_cast<unsigned>(m.mo3SampleMix & 0xFF));
    for (int i = 0; i < 64; ++i) put8(d, 64);
    for (int i = 0; i < 64; ++i) {
        // Without a setting of its own, a channel follows the Amiga's left, right, right, left
        // order.
        int pan = ((i & 3) == 0 || (i & 3) == 3) ? 0x40 : 0xC0;
        if (i < static_cast<int>(m.channelPan.size())) pan = m.channelPan[static_cast<std::size_t>(i)];
        if (pan == 127) pan = 128;  // 127 would mean surround
        put8(d, static_cast<unsigned>(pan));
    }
    for (int i = 0; i < 16 + 256; ++i) put8(d, 0);

    for (int o : m.order) put8(d, static_cast<unsigned>(o));
    for (int t : table) put16(d, static_cast<unsigned>(t));
    for (std::size_t i = 0; i < m.patterns.size(); ++i) put16(d, 64);
    for (const auto& t : tracks) {
        put32(d, static_cast<std::uint32_t>(t.size()));
        d.insert(d.end(), t.begin(), t.end());
    }
    return d;
}

std::vector<std::uint8_t> writeMo3(const Module& m, std::size_t padTo, Mo3Packing packing) {
    std::vector<std::uint8_t> music = mo3MusicData(m);

    // Sample headers and data.
    std::vector<PackedSample> packed;
    // Samples are encoded before any header is written, because each header needs the flags and
    // packed size.
    for (const Sample& s : m.samples) {
        PackedSample ps;
        if (s.sixteenBit) {
            const std::vector<std::int16_t> pcm = toPcm16(s.data);
            if (packing == Mo3Packing::Raw) {
                for (std::int16_t v : pcm) {
                    ps.bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF));
                    ps.bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
                }
                ps.flags = 0x01;
            } else {
                std::vector<std::uint8_t> delta = packPcm16(pcm, false);
                std::vector<std::uint8_t> pred = packPcm16(pcm, true);
                // Automatic packing keeps the smaller result, and delta on a tie. The two lines
                // below override this for a forced packing.
                bool usePred = pred.size() < delta.size();
                if (packing == Mo3Packing::Delta) usePred = false;
                if (packing == Mo3Packing::Prediction) usePred = true;
                ps.bytes = usePred ? pred : delta;
                ps.flags = static_cast<std::uint16_t>(0x01 | (usePred ? 0x4000 : 0x2000));
                ps.raw = false;
            }
        } else {
            for (std::int8_t v : toPcm8(s.data)) ps.bytes.push_back(static_cast<std::uint8_t>(v));
        }
        if (s.loopLength > 0) ps.flags = static_cast<std::uint16_t>(ps.flags | 0x10);
        packed.push_back(ps);
    }
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        for (char c : s.name) music.push_back(static_cast<std::uint8_t>(c));
        music.push_back(0);
        // Maps the signed finetune nibble to steps of 16 around 128: -8 gives 0, 0 gives 128 and 7
        // gives 240.
        put32(music, static_cast<std::uint32_t>(((s.finetune & 0x0F) << 4) ^ 0x80));
        put8(music, 0);
        put8(music, static_cast<unsigned>(std::clamp(s.volume, 0, 64)));
        put16(music, 0xFFFF);
        // Counts points, not bytes, as do the loop bounds. The loop end is exclusive: start 100
        // and length 50 give 150.
        put32(music, static_cast<std::uint32_t>(s.data.size()));
        put32(music, static_cast<std::uint32_t>(s.loopLength > 0 ? s.loopStart : 0));
        put32(music, static_cast<std::uint32_t>(s.loopLength > 0 ? s.loopStart + s.loopLength : 0));
        put16(music, packed[i].flags);
        for (int k = 0; k < 4; ++k) put8(music, 0);
        put8(music, 64);
        put32(music, 0);
        put32(music, 0);
        put32(music, static_cast<std::uint32_t>(packed[i].raw ? 0 : packed[i].bytes.size()));
        put16(music, 0);
    }

    std::vector<std::uint8_t> out = {'M', 'O', '3', 1};
    // The unpacked size, which a reader needs as outSize to unpack the stream.
    put32(out, static_cast<std::uint32_t>(music.size()));
    const std::vector<std::uint8_t> stream = mo3Pack(music);
    out.insert(out.end(), stream.begin(), stream.end());
    // Sample data follows the packed stream without separators, so its order must match the
    // headers.
    for (const PackedSample& ps : packed) out.insert(out.end(), ps.bytes.begin(), ps.bytes.end());
    if (padTo > 0) {
        if (out.size() > padTo) throw std::runtime_error("MO3 data larger than the size it must fit");
        out.resize(padTo, 0);
    }
    return out;
}

}  // namespace lumi::music
