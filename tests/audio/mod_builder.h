#pragma once
// A tiny ProTracker (M.K., 4 channels) module writer for tests and benchmarks.
// Everything is generated from code, so the bytes are the same on every run.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lumi::testmod {

inline constexpr int kRows = 64;
inline constexpr int kChannels = 4;

struct Cell {
  int period = 0;  // Amiga period, 0 = no note
  int sample = 0;  // 1..31, 0 = none
  int effect = 0;  // 0..15
  int param = 0;   // 0..255
};

struct Sample {
  std::string name;
  std::vector<std::int8_t> data;  // even length
  int finetune = 0;               // 0..15
  int volume = 64;                // 0..64
  int loopStart = 0;              // bytes, even
  int loopLength = 0;             // bytes, even; 0 = no loop
};

using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

struct Module {
  std::string title = "lumi test";
  std::vector<Sample> samples;  // up to 31
  std::vector<Pattern> patterns;
  std::vector<int> orders;
};

// ProTracker periods, finetune 0, C-1 .. B-3.
inline int period(int octave, int semitone) {
  static constexpr int table[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  return table[(octave - 1) * 12 + semitone];
}

inline std::vector<std::uint8_t> write(const Module& m) {
  std::vector<std::uint8_t> out(1084, 0);
  for (std::size_t i = 0; i < m.title.size() && i < 20; ++i) out[i] = std::uint8_t(m.title[i]);
  for (std::size_t s = 0; s < 31; ++s) {
    std::uint8_t* h = &out[20 + s * 30];
    if (s >= m.samples.size()) continue;
    const Sample& smp = m.samples[s];
    for (std::size_t i = 0; i < smp.name.size() && i < 22; ++i) h[i] = std::uint8_t(smp.name[i]);
    const auto words = [](std::size_t bytes) { return static_cast<unsigned>(bytes / 2); };
    h[22] = std::uint8_t(words(smp.data.size()) >> 8);
    h[23] = std::uint8_t(words(smp.data.size()));
    h[24] = std::uint8_t(smp.finetune & 15);
    h[25] = std::uint8_t(smp.volume);
    const unsigned ls = smp.loopLength ? words(std::size_t(smp.loopStart)) : 0;
    const unsigned ll = smp.loopLength ? words(std::size_t(smp.loopLength)) : 1;
    h[26] = std::uint8_t(ls >> 8);
    h[27] = std::uint8_t(ls);
    h[28] = std::uint8_t(ll >> 8);
    h[29] = std::uint8_t(ll);
  }
  out[950] = std::uint8_t(m.orders.size());
  out[951] = 0x7F;
  for (std::size_t i = 0; i < m.orders.size() && i < 128; ++i) out[952 + i] = std::uint8_t(m.orders[i]);
  out[1080] = 'M';
  out[1081] = '.';
  out[1082] = 'K';
  out[1083] = '.';
  for (const Pattern& p : m.patterns) {
    for (const auto& row : p) {
      for (const Cell& c : row) {
        out.push_back(std::uint8_t((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
        out.push_back(std::uint8_t(c.period & 0xFF));
        out.push_back(std::uint8_t(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
        out.push_back(std::uint8_t(c.param));
      }
    }
  }
  for (const Sample& smp : m.samples) {
    for (std::int8_t v : smp.data) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

// Three short instruments: a looped square lead, a looped saw bass and a
// one-shot decaying noise hit.
inline std::vector<Sample> standardSamples() {
  std::vector<Sample> s(3);
  s[0].name = "square";
  for (int i = 0; i < 64; ++i) s[0].data.push_back(std::int8_t(i < 32 ? 60 : -60));
  s[0].loopStart = 0;
  s[0].loopLength = 64;
  s[0].volume = 48;
  s[1].name = "saw";
  for (int i = 0; i < 128; ++i) s[1].data.push_back(std::int8_t(i * 2 - 128));
  s[1].loopStart = 0;
  s[1].loopLength = 128;
  s[1].volume = 56;
  s[2].name = "hit";
  std::uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1103515245u + 12345u;
    const double env = std::exp(-i / 400.0);
    s[2].data.push_back(std::int8_t(static_cast<int>((int((x >> 16) & 0xFF) - 128) * env)));
  }
  return s;
}

// A 4-channel tune of `patternCount` patterns. When lastRow < 63 the last
// pattern ends early with a pattern break, which shortens the song. `speed`
// sets ticks per row (6 = the usual 0.12 s per row at 125 BPM).
inline Module makeTune(int patternCount, int lastRow = 63, int speed = 6) {
  Module m;
  m.samples = standardSamples();
  static constexpr int melody[8] = {0, 4, 7, 11, 9, 7, 4, 2};
  for (int p = 0; p < patternCount; ++p) {
    Pattern pat{};
    for (int r = 0; r < kRows; ++r) {
      if (r % 4 == 0) pat[r][0] = {period(2, melody[(r / 4 + p) % 8]), 1, 0, 0};
      if (r % 8 == 0) pat[r][1] = {period(1, (p * 5) % 12), 2, 0, 0};
      if (r % 8 == 4) pat[r][2] = {period(3, 0), 3, 0, 0};
      if (r % 16 == 2) pat[r][3] = {period(2, 7), 1, 0xC, 32};  // set volume
      if (r % 16 == 10) pat[r][3].effect = 0xA, pat[r][3].param = 0x02;  // volume slide down
    }
    if (p == 0) pat[0][3].effect = 0xF, pat[0][3].param = speed;
    if (p == patternCount - 1 && lastRow < kRows - 1) {
      pat[lastRow][2].effect = 0xD;
      pat[lastRow][2].param = 0;
    }
    m.patterns.push_back(pat);
    m.orders.push_back(p);
  }
  return m;
}

}  // namespace lumi::testmod
