#pragma once
// Writes a 4-channel ProTracker tune (mod_builder.h) as an MO3 file (version
// 1, music data packed with literals only, raw 8-bit samples), the way
// libopenmpt reads MO3 files.
#include <cstdint>
#include <string>
#include <vector>

#include "mod_builder.h"

namespace lumi::testmod {

namespace mo3detail {

inline void u8(std::vector<std::uint8_t>& o, unsigned v) { o.push_back(std::uint8_t(v)); }
inline void u16(std::vector<std::uint8_t>& o, unsigned v) {
  u8(o, v & 0xFF);
  u8(o, (v >> 8) & 0xFF);
}
inline void u32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  u16(o, v & 0xFFFF);
  u16(o, v >> 16);
}
inline void text(std::vector<std::uint8_t>& o, const std::string& s) {
  o.insert(o.end(), s.begin(), s.end());
  o.push_back(0);
}

// MO3 note value of a ProTracker period (C-1 = 36).
inline int noteValue(int periodValue) {
  for (int i = 0; i < 36; ++i) {
    if (period(1 + i / 12, i % 12) == periodValue) return 36 + i;
  }
  return -1;
}

// Literal-only packing: the first byte as is, then a zero control byte in
// front of every group of eight bytes.
inline std::vector<std::uint8_t> packLiterals(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  if (data.empty()) return out;
  out.push_back(data[0]);
  for (std::size_t i = 1; i < data.size(); ++i) {
    if ((i - 1) % 8 == 0) out.push_back(0);
    out.push_back(data[i]);
  }
  return out;
}

}  // namespace mo3detail

inline std::vector<std::uint8_t> writeMo3(const Module& m) {
  using namespace mo3detail;
  const unsigned patterns = unsigned(m.patterns.size());
  std::vector<std::uint8_t> music;
  text(music, m.title);
  text(music, "");  // song message
  // Fixed header.
  u8(music, kChannels);
  u16(music, unsigned(m.orders.size()));
  u16(music, 0);  // restart position
  u16(music, patterns);
  u16(music, patterns * kChannels);  // one track per pattern and channel
  u16(music, 0);                     // instruments
  u16(music, 31);                    // samples
  u8(music, 6);                      // speed
  u8(music, 125);                    // tempo
  u32(music, 0x00020088);            // MOD, not XM, always-set bit
  u8(music, 64);                     // global volume (unused for MOD)
  u8(music, 128);                    // pan separation (unused)
  u8(music, 17);                     // sample mix volume: pre-amp 64 as for 4-channel MODs
  for (int c = 0; c < 64; ++c) u8(music, 64);
  for (int c = 0; c < 64; ++c) u8(music, (c % 4 == 0 || c % 4 == 3) ? 0x40 : 0xC0);
  for (int i = 0; i < 16 + 256; ++i) u8(music, 0);
  for (int o : m.orders) u8(music, unsigned(o));
  for (unsigned p = 0; p < patterns; ++p) {
    for (unsigned c = 0; c < kChannels; ++c) u16(music, p * kChannels + c);
  }
  for (unsigned p = 0; p < patterns; ++p) u16(music, kRows);
  for (const Pattern& pat : m.patterns) {
    for (int c = 0; c < kChannels; ++c) {
      std::vector<std::uint8_t> track;
      for (int r = 0; r < kRows; ++r) {
        const Cell& cell = pat[r][c];
        std::vector<std::uint8_t> pairs;
        if (cell.period != 0) pairs.push_back(0x01), pairs.push_back(std::uint8_t(noteValue(cell.period)));
        if (cell.sample != 0) pairs.push_back(0x02), pairs.push_back(std::uint8_t(cell.sample - 1));
        if (cell.effect != 0 || cell.param != 0) {
          pairs.push_back(std::uint8_t(cell.effect + 3));
          pairs.push_back(std::uint8_t(cell.param));
        }
        track.push_back(std::uint8_t(0x10 | (pairs.size() / 2)));
        track.insert(track.end(), pairs.begin(), pairs.end());
      }
      track.push_back(0);
      u32(music, std::uint32_t(track.size()));
      music.insert(music.end(), track.begin(), track.end());
    }
  }
  for (unsigned s = 0; s < 31; ++s) {
    const Sample empty{};
    const Sample& smp = s < m.samples.size() ? m.samples[s] : empty;
    text(music, smp.name);
    const bool loop = smp.loopLength > 0;
    u32(music, ((unsigned(smp.finetune) & 0x0F) << 4) ^ 0x80);
    u8(music, 0);  // transpose
    u8(music, unsigned(std::min(smp.volume, 64)));
    u16(music, 0xFFFF);  // no panning
    u32(music, std::uint32_t(smp.data.size()));
    u32(music, loop ? std::uint32_t(smp.loopStart) : 0);
    u32(music, loop ? std::uint32_t(smp.loopStart + smp.loopLength) : 0);
    u16(music, loop ? 0x10 : 0);
    for (int i = 0; i < 4; ++i) u8(music, 0);  // auto-vibrato
    u8(music, 64);                             // global volume
    u32(music, 0);
    u32(music, 0);                             // sustain loop
    u32(music, 0);                             // packed size: raw PCM
    u16(music, 0);
  }
  // libopenmpt play-behaviour flags that match its ProTracker MOD playback.
  const std::uint8_t ompt[] = {'O', 'M', 'P', 'T', 0x19, 0, 0, 0, 'S', 'T', 'P', 'M', '.', 'F',
                               'S', 'M', 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x1B, 0, 0, 0};
  music.insert(music.end(), std::begin(ompt), std::end(ompt));

  std::vector<std::uint8_t> out = {'M', 'O', '3', 1};
  u32(out, std::uint32_t(music.size()));
  const auto packed = packLiterals(music);
  out.insert(out.end(), packed.begin(), packed.end());
  for (const Sample& smp : m.samples) {
    for (std::int8_t v : smp.data) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace lumi::testmod
