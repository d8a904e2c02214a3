#pragma once
// The in-memory tracker module that the composer fills and the writers turn
// into ProTracker (.mod) or MO3 bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace lumi::music {

// One cell of a pattern. note: -1 = none, else 0..35 for C-1..B-3 (the
// ProTracker period range). sample: 0 = none, else 1..31.
struct Cell {
    int note = -1;
    int sample = 0;
    int effect = 0;  // ProTracker effect nibble 0..15
    int param = 0;
    bool operator==(const Cell&) const = default;
};

struct Pattern {
    int channels = 4;
    std::vector<Cell> cells;  // 64 rows x channels, row-major
    explicit Pattern(int ch = 4) : channels(ch), cells(64 * static_cast<std::size_t>(ch)) {}
    Cell& at(int row, int ch) { return cells[static_cast<std::size_t>(row * channels + ch)]; }
    const Cell& at(int row, int ch) const { return cells[static_cast<std::size_t>(row * channels + ch)]; }
    bool operator==(const Pattern&) const = default;
};

// A sample as floats in -1..1; the writers quantise it to 8 or 16 bits.
struct Sample {
    std::string name;
    std::vector<float> data;
    int loopStart = 0;
    int loopLength = 0;  // 0: no loop
    int volume = 64;
    int finetune = 0;  // -8..7
    bool sixteenBit = false;
};

struct Module {
    std::string title;
    int channels = 4;
    std::vector<Sample> samples;  // index 0 = sample 1
    std::vector<Pattern> patterns;
    std::vector<int> order;
    std::vector<int> channelPan;  // 0..255 per channel (MO3 only)
    int mo3SampleMix = 17;        // MO3 sample mix volume; 17 = pre-amp 64
};

// ProTracker periods (finetune 0) of C-1..B-3.
inline constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                     428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                     214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Playback rate of a sample at the note with the given index (PAL Amiga clock).
inline double noteRate(int note) { return 3546895.0 / kPeriods[note]; }

// 8-bit and 16-bit quantisation as both writers use them.
std::vector<std::int8_t> toPcm8(const std::vector<float>& data);
std::vector<std::int16_t> toPcm16(const std::vector<float>& data);

// ProTracker file bytes ("M.K.", 4 channels, 8-bit).
std::vector<std::uint8_t> writeProTracker(const Module& m);
// How the MO3 writer stores 16-bit samples: the smaller of the two lossless
// packings, or one of them, or raw PCM.
enum class Mo3Packing { Best, Raw, Delta, Prediction };
// MO3 (version 1) bytes of a MOD-type module with any channel count; the
// result is padded with zero bytes to padTo when padTo is larger.
std::vector<std::uint8_t> writeMo3(const Module& m, std::size_t padTo = 0, Mo3Packing packing = Mo3Packing::Best);

std::uint32_t crc32(const std::uint8_t* data, std::size_t size);
inline std::uint32_t crc32(const std::vector<std::uint8_t>& v) { return crc32(v.data(), v.size()); }

}  // namespace lumi::music
