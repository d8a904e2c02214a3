#pragma once
// Rendering through libopenmpt with the player's settings, and measurements.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lumi::musictest {

struct Rendered {
    std::vector<float> lr;  // interleaved stereo at the player's rate
    double reportedSeconds = 0;
    std::string type;
    int channels = 0;
    int speed = 0;  // after the first row
    int tempo = 0;
};
// Plays the module once (repeat count 0) to its end; throws on load failure.
Rendered render(const std::vector<std::uint8_t>& bytes, bool dither = true);

struct Measures {
    double seconds = 0;
    double peak = 0;               // largest |sample|, full scale = 1
    double rms = 0;                // over the whole render
    double longestInnerSilence = 0;  // seconds, between the first and last sound
    double tailRms = 0;            // of the last 0.25 s
};
Measures measure(const std::vector<float>& lr);

inline double dB(double v) { return 20.0 * std::log10(v > 1e-12 ? v : 1e-12); }

}  // namespace lumi::musictest
