/*
 * Builds looped tones and one-shot drums, strings and bells by arithmetic alone. tone() picks a
 * loop length first, then fits partials, envelope and loop start to it. The one-shot generators
 * fill a vector of doubles point by point, scale it with normalise() and hand it to makeSample(),
 * which silences both ends. Random numbers come from an Rng local to the call, and filter state is
 * local too, so calls share nothing. The order of draws from one Rng is part of the sound: adding
 * or moving a draw changes what follows it.
 */
#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>

namespace lumi::music::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Xorshift generator with 32 bits of state. The constructor scatters small neighbouring seeds such
// as 11, 12 and 13 over the whole range.
struct Rng {
    std::uint32_t s;
    explicit Rng(std::uint32_t seed) : s(seed * 2654435761u + 0x9E3779B9u) {
        // Zero is a fixed point of the shifts and would yield zeros for ever.
        if (s == 0) s = 1;
    }
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Keeps the top 24 bits and divides by 2^24, so 1.0 itself is not reached.
    double uni() { return (next() >> 8) * (1.0 / 16777216.0); }  // 0..1
    double bi() { return uni() * 2.0 - 1.0; }                     // -1..1
};

// One-pole filter. lp() and hp() both advance the same y, so use one instance for one signal and
// call just one of them per point.
struct OnePole {
    double a = 0, y = 0;
    void lowpass(double fc, double rate) { a = 1.0 - std::exp(-2.0 * kPi * fc / rate); }
    double lp(double x) { return y += a * (x - y); }
    double hp(double x) { return x - lp(x); }
};

// RBJ band-pass (constant skirt gain).
struct Biquad {
    // The defaults pass the input through unchanged. Setting coefficients leaves the history
    // x1..y2 alone, and two stages in series need two instances.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // With b0 = al / a0 the gain at fc is 1 whatever q is; q sets only the width. fc has to stay
    // below half the rate.
    void bandpass(double fc, double q, double rate) {
        const double w = 2 * kPi * fc / rate, al = std::sin(w) / (2 * q), a0 = 1 + al;
        b0 = al / a0;
        b1 = 0;
        b2 = -al / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - al) / a0;
    }
    void highpass(double fc, double q, double rate) {
        const double w = 2 * kPi * fc / rate, al = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + al;
        b0 = (1 + c) / 2 / a0;
        b1 = -(1 + c) / a0;
        b2 = (1 + c) / 2 / a0;
        a1 = -2 * c / a0;
        a2 = (1 - al) / a0;
    }
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Signed amplitude of harmonic n (from 1) for partials in sine phase; a negative value flips the
// partial. The triangle gives 1, 0, -1/9, 0, 1/25. An exact 0 lets tone() skip the partial.
double waveAmp(Wave w, int n) {
    switch (w) {
        case Wave::Saw: return 1.0 / n;
        case Wave::Square: return (n % 2) ? 1.0 / n : 0.0;
        case Wave::Pulse25: return std::sin(kPi * n * 0.25) / n;
        case Wave::Pulse12: return std::sin(kPi * n * 0.125) / n;
        case Wave::Triangle: return (n % 2) ? ((n % 4 == 1) ? 1.0 : -1.0) / (double(n) * n) : 0.0;
        case Wave::Sine: return n == 1 ? 1.0 : 0.0;
        case Wave::Organ: {
            // drawbars 8', 4', 2 2/3', 2'
            if (n == 1) return 1.0;
            if (n == 2) return 0.6;
            if (n == 3) return 0.35;
            if (n == 4) return 0.3;
            if (n == 6) return 0.12;
            return 0.0;
        }
        case Wave::Reed: return (n % 2) ? 1.0 / n : 0.35 / n;
    }
    return 0.0;
}

// Magnitude of a two-pole low-pass, without its phase shift. At the cutoff (x = 1) the gain equals
// q; at x = 2 with q = 0.9 it is 1 / sqrt(9 + 4.94), about 0.27. q must not be 0.
double filterGain(double x, double q) {  // x = frequency / cutoff
    const double a = 1.0 - x * x, b = x / q;
    return 1.0 / std::sqrt(a * a + b * b);
}

// One-shot samples start and end on silence; ProTracker keeps repeating the
// first two bytes after a sample without a loop ends.
void finishOneShot(std::vector<float>& d) {
    for (std::size_t i = 0; i < std::min<std::size_t>(2, d.size()); ++i) d[i] = 0.0f;
    const std::size_t fade = std::min<std::size_t>(64, d.size());
    // i counts back from the end, so the last point is multiplied by 0 and the fade reaches nearly
    // full level 64 points earlier. Shorter samples fade over their whole length, and an empty one
    // passes through untouched.
    for (std::size_t i = 0; i < fade; ++i) d[d.size() - 1 - i] *= static_cast<float>(i) / fade;
    // Keeps the length even; the added point is silent like the one before it.
    if (d.size() % 2) d.push_back(0.0f);
}

void normalise(std::vector<double>& d, double peak) {
    // The tiny floor avoids a division by zero: an all-zero buffer stays silent.
    double m = 1e-12;
    for (double v : d) m = std::max(m, std::abs(v));
    for (double& v : d) v *= peak / m;
}

Sample makeSample(const std::string& name, const std::vector<double>& d) {
    Sample s;
    s.name = name;
    s.data.assign(d.begin(), d.end());
    finishOneShot(s.data);
    return s;
}

}  // namespace

double cHz(int octave) { return 261.6255653005986 * std::pow(2.0, octave - 4); }

Sample tone(const ToneRecipe& recipe) {
    // Pitch depends on kRateC2 alone. recipe.rate only turns the envelope's seconds into points.
    const double cpp = cHz(recipe.cOctave) / kRateC2;  // cycles per sample point
    // Loop length: all partials are whole multiples of 1/L cycles per point.
    int bestL = recipe.minLoop & ~1;
    double bestErr = 1e9;
    // Tries even lengths and keeps the one whose whole number of cycles k lies closest to the true
    // pitch. For C3 a cycle is 63.351 points; in the range 256..1024 the choice is L = 380 with k
    // = 6, or 63.333 points per cycle, about half a cent off.
    for (int L = recipe.minLoop & ~1; L <= recipe.maxLoop; L += 2) {
        const double k = std::round(L * cpp);
        if (k < 1) continue;
        const double err = std::abs(std::log2(k / (L * cpp)));
        // 570 and 950 points give the same ratio as 380. The small margin stops rounding noise
        // from replacing the shorter loop with an equally good longer one.
        if (err < bestErr - 1e-12) {
            bestErr = err;
            bestL = L;
        }
    }
    const int L = bestL;
    // One sine cycle spread over L points. A partial with m cycles per loop steps m entries per
    // point, so its phase stays an exact integer and returns to its start after L points.
    std::vector<double> sinTab(static_cast<std::size_t>(L));
    for (int j = 0; j < L; ++j) sinTab[static_cast<std::size_t>(j)] = std::sin(2 * kPi * j / L);
    // Vibrato: every partial's phase swings by its harmonic number times the
    // fundamental's swing, a whole number of times per loop.
    std::vector<double> swing;
    if (recipe.vibratoCents > 0) {
        // A whole number of swings, at least one, keeps the loop seamless, so the loop length
        // limits how slow the vibrato can be. At C-2, 2.5 Hz takes about 3315 points per swing; a
        // loop of 380 points swings once per pass, about 21.8 times a second.
        const int cycles = std::max(1, static_cast<int>(std::lround(recipe.vibratoHz * L / kRateC2)));
        const double k0 = L * cpp;
        // Peak phase swing of the fundamental: its frequency deviation divided by the vibrato
        // frequency, both counted in cycles per loop.
        const double beta = k0 * (std::pow(2.0, recipe.vibratoCents / 1200.0) - 1.0) / cycles;  // radians
        swing.resize(static_cast<std::size_t>(L));
        for (int j = 0; j < L; ++j)
            swing[static_cast<std::size_t>(j)] = L * beta / (2 * kPi) / k0 * std::sin(2 * kPi * cycles * double(j) / L);
    }

    struct Partial {
        long step;
        long phase;
        double amp;
        double rel;  // frequency relative to the root fundamental
    };
    Rng rng(recipe.seed);
    std::vector<Partial> partials;
    for (int iv : recipe.chord) {
        for (int v = 0; v < recipe.voices; ++v) {
            // Spreads the voices evenly around the true pitch: three voices with detuneCents = 10
            // sit at -5, 0 and +5. A single voice skips the division by voices - 1.
            const double cents = recipe.voices > 1 ? recipe.detuneCents * (double(v) / (recipe.voices - 1) - 0.5) : 0.0;
            const double f = cpp * std::pow(2.0, iv / 12.0 + cents / 1200.0);
            // Each voice is rounded to whole cycles per loop, otherwise it would click at the
            // seam. Detuning below half a cycle per loop therefore rounds away: with L = 380 the
            // step from 6 to 7 cycles is about 267 cents, so fine beating takes a much longer
            // loop.
            const long k = std::max(1L, std::lround(L * f));
            const bool randomPhase = recipe.voices > 1 || recipe.chord.size() > 1;
            // Random starts keep voices and chord notes from peaking together. A lone voice starts
            // at phase 0 and draws nothing from rng.
            const long ph0 = randomPhase ? static_cast<long>(rng.next() % static_cast<std::uint32_t>(L)) : 0;
            // Stops at 0.45 cycles per point, below the limit of 0.5, so no partial folds back as
            // a false pitch.
            for (int n = 1; double(n) * k / L < 0.45; ++n) {
                const double a = waveAmp(recipe.wave, n);
                if (a == 0.0) continue;
                // Multiplying the start phase by n shifts the whole wave in time and keeps its
                // shape. Dividing by sqrt(voices) keeps the loudness of added voices roughly
                // level.
                partials.push_back({n * k % L, (ph0 * n) % L, a / std::sqrt(double(recipe.voices)),
                                    double(n) * k / (L * cpp)});
            }
        }
    }
    const double rate = recipe.rate;
    // Even, so that the loop start search below visits even points, and at least 2, so that it can
    // read t - 1.
    const int pre = std::max(2, static_cast<int>(std::lround(recipe.pre * rate)) & ~1);
    const int atk = std::max(1, static_cast<int>(std::lround(recipe.attack * rate)));
    // One extra L leaves room to search for the loop start, the second guarantees that a full loop
    // follows whichever point is chosen.
    const int total = pre + 2 * L;
    std::vector<double> out(static_cast<std::size_t>(total), 0.0);
    constexpr int kBlock = 32;
    std::vector<double> gains(partials.size());
    // Filter gains are worked out once per 32 points, which saves a square root per partial and
    // point. Blocks that begin at or after pre have x = 1 and hold cutEnd, so the wave then
    // repeats every L points.
    for (int t0 = 0; t0 < total; t0 += kBlock) {
        const double x = std::min(1.0, double(t0) / pre);
        // With cutStart 8, cutEnd 4 and cutCurve 2, halfway through pre the cutoff is 4 + 4 * 0.25
        // = 5 times the fundamental.
        const double cut = recipe.cutEnd + (recipe.cutStart - recipe.cutEnd) * std::pow(1.0 - x, recipe.cutCurve);
        for (std::size_t i = 0; i < partials.size(); ++i)
            gains[i] = partials[i].amp * filterGain(partials[i].rel / cut, recipe.resonance);
        const int t1 = std::min(total, t0 + kBlock);
        for (std::size_t i = 0; i < partials.size(); ++i) {
            const Partial& p = partials[i];
            // Recomputes the phase from the block start; reducing t0 modulo L first gives the same
            // result with a smaller product.
            long ph = (p.phase + p.step * (t0 % L)) % L;
            const double g = gains[i];
            if (swing.empty()) {
                for (int t = t0; t < t1; ++t) {
                    out[static_cast<std::size_t>(t)] += g * sinTab[static_cast<std::size_t>(ph)];
                    ph += p.step;
                    // One subtraction is enough because step and ph are both below L.
                    if (ph >= L) ph -= L;
                }
            } else {
                // the swing in table points: harmonic frequency times the fundamental's
                const double scale = p.rel * cpp * L;
                for (int t = t0; t < t1; ++t) {
                    long at = ph + std::lround(scale * swing[static_cast<std::size_t>(t % L)]);
                    at %= L;
                    // The remainder of a negative number is negative in C++, so a backward swing
                    // past entry 0 is wrapped up here.
                    if (at < 0) at += L;
                    out[static_cast<std::size_t>(t)] += g * sinTab[static_cast<std::size_t>(at)];
                    ph += p.step;
                    if (ph >= L) ph -= L;
                }
            }
        }
    }
    // Amplitude envelope and onset click.
    OnePole clickLp;
    clickLp.lowpass(3000, rate);
    for (int t = 0; t < total; ++t) {
        double e;
        // The attack is an S-curve from 0 to 1. This branch is tested first, so the attack has to
        // end before pre; otherwise the level would still be rising inside the loop.
        if (t < atk) {
            const double a = double(t) / atk;
            e = a * a * (3 - 2 * a);
        } else if (t < pre) {
            const double x = double(t - atk) / std::max(1, pre - atk);
            // Starts at 1, where the attack ended, and flattens out onto sustain at pre, so the
            // level has no step at either join.
            e = recipe.sustain + (1.0 - recipe.sustain) * (1.0 - x) * (1.0 - x);
        } else {
            e = recipe.sustain;
        }
        double v = out[static_cast<std::size_t>(t)] * e;
        if (recipe.attackNoise > 0 && t < pre) {
            const double n = clickLp.lp(rng.bi()) * recipe.attackNoise * std::exp(-t / (0.006 * rate));
            // Besides its 6 ms decay the click is drawn linearly to 0 at pre: noise inside the
            // loop would repeat audibly on each pass.
            v += n * (1.0 - double(t) / pre);
        }
        out[static_cast<std::size_t>(t)] = v;
    }
    // Loop start: the first even point after the envelope settles where the
    // wave rises through zero cleanly (the best crossing if none is clean).
    double level = 1e-12;
    for (int t = pre; t < pre + L; ++t) level = std::max(level, std::abs(out[static_cast<std::size_t>(t)]));
    int start = -1;
    int best = pre;
    double bestAbs = 1e9;
    for (int t = pre; t < pre + L; t += 2) {
        const double a = out[static_cast<std::size_t>(t - 1)], b = out[static_cast<std::size_t>(t)];
        if (!(a <= 0 && b >= 0)) continue;
        // Clean means within 1% of the loop's peak, so a jump to the loop start lands almost on
        // zero.
        if (b < 0.01 * level) {
            start = t;
            break;
        }
        if (b < bestAbs) {
            bestAbs = b;
            best = t;
        }
    }
    // If no rising crossing fell on an even point, best is still pre.
    if (start < 0) start = best;
    // Cuts the sample exactly at the loop's end, where the next point would match the one at
    // start.
    out.resize(static_cast<std::size_t>(start + L));
    if (recipe.offsetLoop) {
        // Silence before the slow attack moves the loop start onto a multiple of 256.
        const int pad = (256 - start % 256) % 256;
        // start = 1250 leaves 226 over, so 30 zeros move it to 1280 = 5 * 256. start is even,
        // hence pad is too, and the sample length stays even.
        out.insert(out.begin(), static_cast<std::size_t>(pad), 0.0);
        start += pad;
    }
    // Peak normalised with a little headroom for 8-bit rounding.
    double m = 1e-12;
    for (double v : out) m = std::max(m, std::abs(v));
    Sample s;
    s.name = recipe.name;
    s.data.resize(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) s.data[i] = static_cast<float>(out[i] * 0.99 / m);
    s.loopStart = start;
    s.loopLength = L;
    s.volume = recipe.volume;
    return s;
}

Sample kick(const KickRecipe& k) {
    const int n = static_cast<int>(k.length * k.rate);
    std::vector<double> d(static_cast<std::size_t>(n));
    Rng rng(k.seed);
    OnePole lp;
    lp.lowpass(2500, k.rate);
    double ph = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / k.rate;
        const double f = k.fEnd + (k.fStart - k.fEnd) * std::exp(-t / k.sweep);
        // The phase is summed step by step because the pitch changes; multiplying the current f by
        // t would bend the sweep. With the default recipe f falls from 160 Hz to about 89 Hz after
        // 0.04 s, on its way to 48.
        ph += 2 * kPi * f / k.rate;
        const double atk = std::min(1.0, t / 0.0015);
        const double env = atk * std::exp(-t / k.decay);
        // Dividing by tanh(drive) brings the shaped sine's peak back to 1 for any drive, so drive
        // changes tone and not level. It must not be 0.
        double v = std::tanh(k.drive * std::sin(ph)) / std::tanh(k.drive) * env;
        v += lp.lp(rng.bi()) * k.click * std::exp(-t / 0.004);
        d[static_cast<std::size_t>(i)] = v;
    }
    normalise(d, 0.99);
    return makeSample(k.name, d);
}

Sample snare(const SnareRecipe& s) {
    const int n = static_cast<int>(s.length * s.rate);
    std::vector<double> d(static_cast<std::size_t>(n));
    Rng rng(s.seed);
    Biquad hp, lp2;
    hp.highpass(s.hp, 0.7, s.rate);
    OnePole lp;
    lp.lowpass(s.lp, s.rate);
    lp2.bandpass(s.toneHz * 1.0, 0.8, s.rate);
    double ph1 = 0, ph2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / s.rate;
        // The pitch starts 40% high and settles with a 12 ms time constant: 259 Hz falling to 185
        // with the defaults.
        const double f = s.toneHz * (1.0 + 0.4 * std::exp(-t / 0.012));
        ph1 += 2 * kPi * f / s.rate;
        ph2 += 2 * kPi * f * 1.62 / s.rate;
        const double body = (std::sin(ph1) + 0.45 * std::sin(ph2)) * std::exp(-t / s.toneDecay);
        // High-pass then low-pass leaves a band of noise between s.hp and s.lp, with its own decay
        // separate from the body's.
        const double noise = lp.lp(hp.run(rng.bi())) * std::exp(-t / s.noiseDecay);
        const double atk = std::min(1.0, t / 0.001);
        d[static_cast<std::size_t>(i)] = atk * (s.bodyMix * body + s.noiseMix * 2.2 * noise);
    }
    normalise(d, 0.99);
    return makeSample(s.name, d);
}

Sample hat(const HatRecipe& h) {
    const int n = static_cast<int>(h.length * h.rate);
    std::vector<double> d(static_cast<std::size_t>(n));
    Rng rng(h.seed);
    Biquad hp1, hp2, bp;
    // Two equal high-passes in series double the steepness of the cut.
    hp1.highpass(h.hp, 0.7, h.rate);
    hp2.highpass(h.hp, 0.7, h.rate);
    // The rate term keeps the centre below half the rate: 10000 Hz at kRateB3, but about 5801 Hz
    // at kRateC3.
    bp.bandpass(std::min(h.rate * 0.35, 10000.0), 0.9, h.rate);
    const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double ph[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const double t = i / h.rate;
        double metal = 0;
        for (int k = 0; k < 6; ++k) {
            // Phases count cycles, not radians, so the fraction of ph[k] tells which half of the
            // square wave is due. The factors put the six squares between about 1035 and 4032 Hz.
            ph[k] += freqs[k] * 2.0 * 2.52 / h.rate;
            metal += (std::fmod(ph[k], 1.0) < 0.5) ? 1.0 : -1.0;
        }
        const double src = h.metal * metal / 6.0 + (1.0 - h.metal) * rng.bi();
        const double v = hp2.run(hp1.run(src)) + 0.3 * bp.run(src);
        const double atk = std::min(1.0, t / 0.0007);
        d[static_cast<std::size_t>(i)] = v * atk * std::exp(-t / h.decay);
    }
    normalise(d, 0.99);
    return makeSample(h.name, d);
}

Sample clap(const std::string& name, double rate, std::uint32_t seed) {
    const int n = static_cast<int>(0.25 * rate);
    std::vector<double> d(static_cast<std::size_t>(n));
    Rng rng(seed);
    Biquad bp;
    bp.bandpass(1300, 1.1, rate);
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        double env = 0;
        // Three bursts begin at 0, 11 and 22 ms. Taking the largest instead of the sum lets each
        // one restart at full level without piling onto the last.
        for (int b = 0; b < 3; ++b) {
            const double tb = t - b * 0.011;
            if (tb >= 0) env = std::max(env, std::exp(-tb / 0.006));
        }
        // The tail sets in with the third burst at 0.8 and outlasts it, since it decays over 80 ms
        // against the burst's 6.
        const double tail = t > 0.022 ? 0.8 * std::exp(-(t - 0.022) / 0.08) : 0.0;
        d[static_cast<std::size_t>(i)] = bp.run(rng.bi()) * std::max(env, tail);
    }
    normalise(d, 0.99);
    return makeSample(name, d);
}

Sample crash(const std::string& name, int points, double rate, std::uint32_t seed) {
    // At least 64 points, so a tiny or negative count still gives a valid buffer.
    std::vector<double> d(static_cast<std::size_t>(std::max(points, 64)));
    Rng rng(seed);
    Biquad hp1, hp2;
    hp1.highpass(3500, 0.6, rate);
    hp2.highpass(2500, 0.6, rate);
    OnePole lp;
    lp.lowpass(7500, rate);
    const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double ph[6] = {0, 0, 0, 0, 0, 0};
    // The decay follows the length: a one-second crash gets a time constant of 0.3 s, and very
    // short ones keep 0.2 s and rely on the final fade.
    const double decay = std::max(0.2, 0.3 * d.size() / rate);
    for (std::size_t i = 0; i < d.size(); ++i) {
        const double t = i / rate;
        double metal = 0;
        for (int k = 0; k < 6; ++k) {
            ph[k] += freqs[k] * 3.7 / rate;
            metal += (std::fmod(ph[k], 1.0) < 0.5) ? 1.0 : -1.0;
        }
        const double src = 0.3 * metal / 6.0 + 0.7 * rng.bi();
        const double atk = std::min(1.0, t / 0.002);
        // Two decays added: a quick 80 ms splash over the long wash.
        d[i] = lp.lp(hp2.run(hp1.run(src))) * atk * (0.65 * std::exp(-t / decay) + 0.35 * std::exp(-t / 0.08));
    }
    normalise(d, 0.99);
    return makeSample(name, d);
}

Sample brush(const std::string& name, double rate, std::uint32_t seed) {
    const int n = static_cast<int>(0.22 * rate);
    std::vector<double> d(static_cast<std::size_t>(n));
    Rng rng(seed);
    Biquad bp;
    bp.bandpass(3800, 0.5, rate);
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        // The 12 ms rise, slow beside the other drums, makes a swish instead of a hit.
        const double env = std::min(1.0, t / 0.012) * std::exp(-t / 0.07);
        d[static_cast<std::size_t>(i)] = bp.run(rng.bi()) * env;
    }
    normalise(d, 0.99);
    return makeSample(name, d);
}

// noiseStep = 0 leaves out the noise and sweepFrom = 0 the square; with both at 0 the result is
// silence.
Sample chipDrum(const std::string& name, double noiseStep, double decay, double sweepFrom, double sweepTo,
                double length, std::uint32_t seed) {
    const double rate = kRateC3;
    const int n = static_cast<int>(length * rate);
    std::vector<double> d(static_cast<std::size_t>(n));
    Rng rng(seed);
    double held = 0, ph = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        // Draws a new level of +1 or -1 once per noiseStep points and holds it between, so larger
        // steps sound lower. Fractions work: 2.5 draws at points 0, 3, 5, 8 and 10.
        if (noiseStep > 0 && std::fmod(i, noiseStep) < 1.0) held = (rng.next() & 0x4000) ? 1.0 : -1.0;
        double v = noiseStep > 0 ? held : 0.0;
        if (sweepFrom > 0) {
            const double f = sweepTo + (sweepFrom - sweepTo) * std::exp(-t / 0.03);
            ph += f / rate;
            const double sq = (std::fmod(ph, 1.0) < 0.5) ? 1.0 : -1.0;
            // Over noise the square is only a knock with a 50 ms decay; alone it carries the whole
            // drum.
            v = noiseStep > 0 ? 0.5 * v + 0.8 * sq * std::exp(-t / 0.05) : sq;
        }
        d[static_cast<std::size_t>(i)] = v * std::exp(-t / decay) * 0.8;
    }
    normalise(d, 0.95);
    return makeSample(name, d);
}

void quietAt(Sample& s, int at, int ramp) {
    const int n = static_cast<int>(s.data.size());
    // The bounds are clipped to the sample, and a ramp of 0 or less runs no pass, so the division
    // by ramp is not reached.
    for (int i = std::max(0, at - ramp); i < std::min(n, at + ramp); ++i) {
        const double x = std::abs(i - at) / double(ramp);  // 0 at the point, 1 at the ends
        // Raised cosine: gain 0 at the point, 0.5 halfway out and 1 at the ends, so the dip joins
        // the wave without a corner.
        s.data[static_cast<std::size_t>(i)] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * x));
    }
}

Sample pluck(const std::string& name, int cOctave, double decay, double brightness, double length,
             std::uint32_t seed, double drive) {
    const double rate = kRateC2;
    const double period = kRateC2 / cHz(cOctave);  // points per cycle at C-2
    const int n = static_cast<int>(length * rate);
    const int size = static_cast<int>(period) + 4;
    // Ring buffer of about four periods, longer than the delay, so the points read back have not
    // been overwritten yet.
    std::vector<double> line(static_cast<std::size_t>(size) * 4, 0.0);
    const std::size_t cap = line.size();
    Rng rng(seed);
    OnePole ex;
    ex.lowpass(200 + 3800 * brightness, rate);
    // Loop gain for the requested decay (seconds to -60 dB).
    const double g = std::pow(10.0, -3.0 / (decay * cHz(cOctave)));
    // Averaging two neighbouring points below adds half a point of delay; without this correction
    // the string would sound flat.
    const double delay = period - 0.5;
    std::vector<double> d(static_cast<std::size_t>(n));
    double prev = 0;
    for (int i = 0; i < n; ++i) {
        double x = 0;
        // Noise feeds the string for one period only; after that it rings on its own feedback.
        if (i < static_cast<int>(period)) x = ex.lp(rng.bi());
        const double pos = i - delay;
        double delayed = 0;
        if (pos >= 1) {
            const int ip = static_cast<int>(pos);
            const double fr = pos - ip;
            const double a = line[static_cast<std::size_t>(ip) % cap], b = line[static_cast<std::size_t>(ip + 1) % cap];
            // Interpolates between two stored points, because the delay is rarely whole and
            // rounding it would detune the string.
            delayed = a * (1 - fr) + b * fr;
        }
        // The average damps high partials more on each trip, so the tone darkens as it rings.
        const double y = x + g * 0.5 * (delayed + prev);
        prev = delayed;
        line[static_cast<std::size_t>(i) % cap] = y;
        d[static_cast<std::size_t>(i)] = y;
    }
    // remove DC
    OnePole dc;
    dc.lowpass(20, rate);
    // The noise burst has a non-zero mean that would circulate with the string and use up
    // headroom.
    for (double& v : d) v = dc.hp(v);
    // Scaling to 1 before the saturation makes drive act equally whatever level the string
    // reached.
    normalise(d, 1.0);
    if (drive > 0)
        for (double& v : d) v = std::tanh(drive * v) / std::tanh(drive);
    normalise(d, 0.99);
    return makeSample(name, d);
}

Sample bell(const std::string& name, int cOctave, double ratio, double index, double decay, double length,
            std::uint32_t seed) {
    const double rate = kRateC2;
    const int n = static_cast<int>(length * rate);
    const double f = cHz(cOctave);
    Rng rng(seed);
    std::vector<double> d(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        // The modulation fades four times as fast as the note, so a bright strike turns into a
        // nearly pure tone.
        const double idx = index * std::exp(-t / (decay * 0.25));
        const double mod = idx * std::sin(2 * kPi * f * ratio * t);
        const double v = std::sin(2 * kPi * f * t + mod) * std::exp(-t / decay) +
                         0.25 * std::sin(2 * kPi * f * 2.0 * t) * std::exp(-t / (decay * 0.4));
        const double atk = std::min(1.0, t / 0.002);
        d[static_cast<std::size_t>(i)] = v * atk;
    }
    normalise(d, 0.99);
    return makeSample(name, d);
}

Sample epiano(const std::string& name, int cOctave, const std::vector<int>& chord, double decay, double length,
              std::uint32_t seed) {
    const double rate = kRateC2;
    const int n = static_cast<int>(length * rate);
    Rng rng(seed);
    std::vector<double> d(static_cast<std::size_t>(n), 0.0);
    for (std::size_t c = 0; c < chord.size(); ++c) {
        const double f = cHz(cOctave) * std::pow(2.0, chord[c] / 12.0);
        // The fourth note of a chord starts 12 ms after the first; until its t reaches 0 a note
        // adds nothing.
        const double lag = c * 0.004;  // a slight strum
        const double ph0 = rng.uni() * 2 * kPi;
        for (int i = 0; i < n; ++i) {
            const double t = i / rate - lag;
            if (t < 0) continue;
            // The index falls from 2.0 towards 0.4, so the note mellows but keeps some edge.
            const double idx = 0.4 + 1.6 * std::exp(-t / 0.25);
            const double tine = 0.35 * std::exp(-t / 0.02) * std::sin(2 * kPi * f * 14.0 * t);
            const double v = std::sin(2 * kPi * f * t + ph0 + idx * std::sin(2 * kPi * f * t) + tine);
            // Because of the random ph0 a note may begin away from zero; this 2 ms ramp hides the
            // jump.
            const double atk = std::min(1.0, t / 0.002);
            d[static_cast<std::size_t>(i)] += v * atk * std::exp(-t / decay) / std::sqrt(double(chord.size()));
        }
    }
    normalise(d, 0.99);
    return makeSample(name, d);
}

}  // namespace lumi::music::synth
