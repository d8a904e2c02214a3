/*
 * Turns module bytes into interleaved stereo floats and reduces such a buffer to level and silence
 * figures. Rendering pulls blocks from libopenmpt until it delivers no more frames, and measuring
 * needs only the finished buffer. Both use the player's sample rate, so a buffer made at another
 * rate would give wrong times.
 */
#include "tests/music/render.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>

#include "audio/sound_settings.h"

namespace lumi::musictest {

Rendered render(const std::vector<std::uint8_t>& bytes, bool dither) {
    openmpt::module mod(bytes);
    sound::applySoundSettings(mod);
    // Set after the shared settings so that it overrides them.
    if (!dither) mod.ctl_set_integer("dither", 0);
    Rendered r;
    r.reportedSeconds = mod.get_duration_seconds();
    r.type = mod.get_metadata("type");
    r.channels = mod.get_num_channels();
    std::vector<float> buf(2 * 2048);
    bool first = true;
    for (;;) {
        const std::size_t n = mod.read_interleaved_stereo(sound::kSampleRate, 2048, buf.data());
        if (n == 0) break;
        // Speed and tempo are read once a block has been rendered, so commands at the very start
        // have taken effect.
        if (first) {
            r.speed = mod.get_current_speed();
            r.tempo = mod.get_current_tempo();
            first = false;
        }
        // The count is in frames of two floats, and the last block may be short.
        r.lr.insert(r.lr.end(), buf.begin(), buf.begin() + static_cast<long>(2 * n));
    }
    return r;
}

Measures measure(const std::vector<float>& lr) {
    Measures m;
    const std::size_t frames = lr.size() / 2;
    m.seconds = double(frames) / sound::kSampleRate;
    double sum = 0;
    for (float v : lr) {
        m.peak = std::max(m.peak, std::abs(double(v)));
        sum += double(v) * v;
    }
    m.rms = lr.empty() ? 0 : std::sqrt(sum / lr.size());
    // 10 ms windows; a window below -60 dBFS RMS is silent.
    const std::size_t win = sound::kSampleRate / 100;
    std::vector<bool> silent;
    // An incomplete window at the end is left out.
    for (std::size_t f = 0; f + win <= frames; f += win) {
        double s = 0;
        for (std::size_t i = 2 * f; i < 2 * (f + win); ++i) s += double(lr[i]) * lr[i];
        silent.push_back(std::sqrt(s / (2 * win)) < 0.001);
    }
    // If no window sounds, these start values keep the loop below from running, and the longest
    // silence stays 0.
    std::size_t firstSound = silent.size(), lastSound = 0;
    for (std::size_t i = 0; i < silent.size(); ++i)
        if (!silent[i]) {
            firstSound = std::min(firstSound, i);
            lastSound = i;
        }
    std::size_t run = 0, longest = 0;
    for (std::size_t i = firstSound; i <= lastSound && i < silent.size(); ++i) {
        run = silent[i] ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    m.longestInnerSilence = longest * 0.01;
    // A render shorter than a quarter second is measured whole, which keeps frames - tail from
    // wrapping below zero.
    const std::size_t tail = std::min(frames, static_cast<std::size_t>(sound::kSampleRate / 4));
    double ts = 0;
    for (std::size_t i = 2 * (frames - tail); i < 2 * frames; ++i) ts += double(lr[i]) * lr[i];
    m.tailRms = tail ? std::sqrt(ts / (2 * tail)) : 0;
    return m;
}

}  // namespace lumi::musictest
