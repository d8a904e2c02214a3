#pragma once
// Instrument synthesis. Every sample is built here from oscillators, noise
// and filters with a seeded generator, so the same call gives the same bytes.
//
// Pitched samples are tuned so that at the note C-2 (sample rate kRateC2)
// they sound a C; cOctave says which C (3 = C3, 130.8 Hz).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/music/module.h"

namespace lumi::music::synth {

inline constexpr double kRateC2 = 3546895.0 / 428.0;  // 8287.14 Hz
inline constexpr double kRateC3 = 3546895.0 / 214.0;  // 16574.3 Hz
inline constexpr double kRateB3 = 3546895.0 / 113.0;  // 31388.5 Hz

double cHz(int octave);  // frequency of C in the given octave (C4 = 261.63 Hz)

enum class Wave { Saw, Square, Pulse25, Pulse12, Triangle, Sine, Organ, Reed };

// A looped tone from additive partials (band-limited by construction), with
// a resonant low-pass whose cutoff falls from cutStart to cutEnd over the
// part before the loop, detuned unison voices, and an amplitude envelope
// that settles on the sustain level where the loop begins.
struct ToneRecipe {
    std::string name;
    Wave wave = Wave::Saw;
    int cOctave = 3;
    double cutStart = 8.0;  // cutoff in multiples of the fundamental
    double cutEnd = 4.0;
    double resonance = 0.9;  // filter Q
    double cutCurve = 2.0;   // shape of the cutoff fall
    int voices = 1;
    double detuneCents = 0.0;  // spread between outermost voices
    double attack = 0.005;     // seconds
    double pre = 0.15;         // seconds before the loop (attack + decay)
    double sustain = 0.7;      // level at the loop
    double attackNoise = 0.0;  // click at the onset
    int minLoop = 256;         // loop length range in sample points
    int maxLoop = 1024;
    std::vector<int> chord = {0};  // semitones above the root (pads)
    double rate = kRateC2;         // rate the sample is built at
    std::uint32_t seed = 1;
    int volume = 64;
    // Vibrato baked into the wave (whole cycles inside the loop); vibratoHz
    // is its rate when the sample plays at C-2.
    double vibratoCents = 0.0;
    double vibratoHz = 2.5;
    // The loop starts on a multiple of 256 points, where a sample offset
    // (9xx) lands, and on a rising zero crossing: a chord struck again from
    // inside its sustain starts cleanly.
    bool offsetLoop = false;
};
Sample tone(const ToneRecipe& s);

struct KickRecipe {
    std::string name = "perc: kick";
    double fStart = 160, fEnd = 48, sweep = 0.04, decay = 0.28, click = 0.3, drive = 1.6, length = 0.35;
    double rate = kRateC3;
    std::uint32_t seed = 11;
};
Sample kick(const KickRecipe& s);

struct SnareRecipe {
    std::string name = "perc: snare";
    double toneHz = 185, toneDecay = 0.06, noiseDecay = 0.16, noiseMix = 0.75, hp = 900, lp = 7000,
           length = 0.3, bodyMix = 0.5;
    double rate = kRateC3;
    std::uint32_t seed = 12;
};
Sample snare(const SnareRecipe& s);

struct HatRecipe {
    std::string name = "perc: hat";
    double decay = 0.045, length = 0.08, hp = 6000, metal = 0.5;
    double rate = kRateB3;
    std::uint32_t seed = 13;
};
Sample hat(const HatRecipe& s);

Sample clap(const std::string& name, double rate, std::uint32_t seed);
Sample crash(const std::string& name, int points, double rate, std::uint32_t seed);
Sample brush(const std::string& name, double rate, std::uint32_t seed);
// Chip-style noise drum: stepped noise with a pitch/decay, optionally a square sweep.
Sample chipDrum(const std::string& name, double noiseStep, double decay, double sweepFrom, double sweepTo,
                double length, std::uint32_t seed);

// A sample offset (9xx) that lands on point `at` starts from silence: the
// wave dips to zero there over `ramp` points on either side.
void quietAt(Sample& s, int at, int ramp);

// Karplus-Strong string, one shot; drive > 0 saturates it gently so its body
// carries as far as its attack.
Sample pluck(const std::string& name, int cOctave, double decay, double brightness, double length,
             std::uint32_t seed, double drive = 0.0);
// FM bell, one shot.
Sample bell(const std::string& name, int cOctave, double ratio, double index, double decay, double length,
            std::uint32_t seed);
// FM electric piano chord (the intervals above the root), one shot.
Sample epiano(const std::string& name, int cOctave, const std::vector<int>& chord, double decay, double length,
              std::uint32_t seed);

}  // namespace lumi::music::synth
