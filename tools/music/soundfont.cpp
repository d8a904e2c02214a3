#include "tools/music/soundfont.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tools/music/synth.h"

namespace lumi::music::soundfont {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRenderRate = 44100;

double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// One synthesizer for the whole run: loading the font takes most of the time.
// Every note starts from a reset synthesizer, so a note sounds the same
// whatever was rendered before it.
class Font {
public:
    static Font& get() {
        static Font f;
        return f;
    }
    // A note comes out a little differently after different notes before
    // it (by a few parts in ten thousand at its start): each note is played
    // twice and the second take is kept, so it follows the same note always.
    std::vector<double> render(const NoteRecipe& r) {
        std::lock_guard<std::mutex> lock(mutex_);
        take(r);
        return take(r);
    }

private:
    std::vector<double> take(const NoteRecipe& r) {
        fluid_synth_system_reset(synth_);
        fluid_synth_set_interp_method(synth_, -1, FLUID_INTERP_7THORDER);
        if (fluid_synth_program_select(synth_, 0, font_, r.bank, r.program) != FLUID_OK)
            throw std::runtime_error("sound font has no program " + std::to_string(r.program));
        // FluidSynth works in blocks of 64 frames and starts a note at the
        // next block: every render is whole blocks long, so each note starts
        // on a block's first frame whatever was rendered before it.
        auto blocks = [](double seconds) { return (static_cast<int>(seconds * kRenderRate) + 63) / 64 * 64; };
        const int held = blocks(r.hold), total = blocks(r.length);
        std::vector<float> left(static_cast<std::size_t>(total)), right(left.size());
        for (int iv : r.chord) fluid_synth_noteon(synth_, 0, r.key + iv, r.velocity);
        int done = 0;
        auto write = [&](int upTo) {
            while (done < upTo) {
                const int n = std::min(512, upTo - done);
                fluid_synth_write_float(synth_, n, left.data(), done, 1, right.data(), done, 1);
                done += n;
            }
        };
        write(std::min(held, total));
        for (int iv : r.chord) fluid_synth_noteoff(synth_, 0, r.key + iv);
        write(total);
        // Silence every voice and let the synthesizer run on until they are
        // gone, so that nothing of this note reaches the next one.
        fluid_synth_all_sounds_off(synth_, 0);
        std::vector<float> flush(8192);
        fluid_synth_write_float(synth_, static_cast<int>(flush.size()), flush.data(), 0, 1, flush.data(), 0, 1);
        std::vector<double> mono(left.size());
        for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (double(left[i]) + right[i]);
        return mono;
    }

    Font() {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.sample-rate", kRenderRate);
        fluid_settings_setnum(settings_, "synth.gain", 0.5);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        fluid_settings_setint(settings_, "synth.polyphony", 64);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) throw std::runtime_error("cannot start FluidSynth");
        font_ = fluid_synth_sfload(synth_, kFontPath, 1);
        if (font_ == FLUID_FAILED) throw std::runtime_error(std::string("cannot read the sound font ") + kFontPath);
    }
    ~Font() {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }
    std::mutex mutex_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int font_ = -1;
};

// Band-limited resampling by a Blackman-windowed sinc; at(i) is the input
// position of output point i (in input points).
template <class Position>
std::vector<double> resample(const std::vector<double>& in, double from, double to, std::size_t n, Position at) {
    const double cutoff = 0.45 * std::min(1.0, to / from);  // in cycles per input point
    constexpr int kHalf = 24;
    const double width = kHalf / std::min(1.0, to / from);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = at(i);
        const long lo = static_cast<long>(std::ceil(c - width)), hi = static_cast<long>(std::floor(c + width));
        double acc = 0;
        for (long j = std::max(0L, lo); j <= std::min<long>(hi, static_cast<long>(in.size()) - 1); ++j) {
            const double x = j - c;
            const double w = 0.42 + 0.5 * std::cos(kPi * x / width) + 0.08 * std::cos(2 * kPi * x / width);
            const double s = x == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * x) / (kPi * x);
            acc += in[static_cast<std::size_t>(j)] * s * w;
        }
        out[i] = acc;
    }
    return out;
}

// The recording at the store rate, with its unison voices and vibrato.
std::vector<double> voiced(const std::vector<double>& raw, const NoteRecipe& r, double rate) {
    const double ratio = kRenderRate / rate;
    const int voices = std::max(1, r.voices);
    const std::size_t n = static_cast<std::size_t>((raw.size() - 1) / ratio / std::pow(2.0, r.detuneCents / 2400.0));
    std::vector<double> sum(n, 0.0);
    for (int v = 0; v < voices; ++v) {
        const double cents = voices > 1 ? r.detuneCents * (double(v) / (voices - 1) - 0.5) : 0.0;
        const double step = ratio * std::pow(2.0, cents / 1200.0);
        // Vibrato as a swing of the read position: depth in input points.
        const double swing = (std::pow(2.0, r.vibratoCents / 1200.0) - 1.0) * kRenderRate / (2 * kPi * r.vibratoHz);
        const double phase0 = 2 * kPi * v / voices;
        const std::vector<double> one = resample(raw, kRenderRate, rate, n, [&](std::size_t i) {
            const double t = i / rate;
            const double depth = swing * std::min(1.0, t / std::max(1e-3, r.vibratoDelay));
            return i * step + depth * std::sin(2 * kPi * r.vibratoHz * t + phase0);
        });
        for (std::size_t i = 0; i < n; ++i) sum[i] += one[i] / std::sqrt(double(voices));
    }
    return sum;
}

// The length of one cycle of a note near the expected one, in points, by
// the best normalised autocorrelation over a few cycles after the attack.
double measuredPeriod(const std::vector<double>& d, double expected, std::size_t from) {
    const std::size_t span = static_cast<std::size_t>(expected * 4);
    if (from + span + static_cast<std::size_t>(expected * 1.1) + 2 >= d.size()) return expected;
    auto corr = [&](double lag) {
        const std::size_t l = static_cast<std::size_t>(lag);
        const double fr = lag - static_cast<double>(l);
        double num = 0, e0 = 0, e1 = 0;
        for (std::size_t k = from; k < from + span; ++k) {
            const double a = d[k], b = d[k + l] * (1 - fr) + d[k + l + 1] * fr;
            num += a * b;
            e0 += a * a;
            e1 += b * b;
        }
        return num / std::sqrt(e0 * e1 + 1e-30);
    };
    double best = expected, bestC = -2;
    for (double lag = expected * 0.95; lag <= expected * 1.05; lag += 0.05) {
        const double c = corr(lag);
        if (c > bestC) {
            bestC = c;
            best = lag;
        }
    }
    return bestC > 0.8 ? best : expected;
}

// The rising zero crossing nearest to at (within reach), or at itself.
int risingCrossing(const std::vector<float>& d, int at, int reach) {
    for (int k = 0; k <= reach; ++k) {
        for (int t : {at - k, at + k}) {
            if (t < 1 || t >= static_cast<int>(d.size())) continue;
            if (d[static_cast<std::size_t>(t - 1)] < 0 && d[static_cast<std::size_t>(t)] >= 0) return t;
        }
    }
    return at;
}

// A look-ahead limiter: wherever the wave's peak over the surrounding 10 ms
// rises above limit (of the highest peak), the gain comes down to meet it,
// and goes back up over 120 ms.
void limitPeaks(std::vector<double>& d, double limit, double rate) {
    if (limit <= 0 || limit >= 1 || d.empty()) return;
    double peak = 1e-12;
    for (double v : d) peak = std::max(peak, std::abs(v));
    const double ceiling = limit * peak;
    const int look = std::max(1, static_cast<int>(0.005 * rate));
    const std::size_t n = d.size();
    // Wanted gain per point: the ceiling over the largest value within +-look.
    std::vector<double> want(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = std::abs(d[i]);
        if (a <= ceiling) continue;
        const double g = ceiling / a;
        const std::size_t lo = i >= static_cast<std::size_t>(look) ? i - look : 0, hi = std::min(n - 1, i + look);
        for (std::size_t j = lo; j <= hi; ++j) want[j] = std::min(want[j], g);
    }
    // Falls at once (the look-ahead already reaches back), rises slowly.
    const double up = 1.0 - std::exp(-1.0 / (0.12 * rate));
    double g = want[0];
    std::vector<double> gain(n);
    for (std::size_t i = 0; i < n; ++i) {
        g = want[i] < g ? want[i] : g + up * (want[i] - g);
        gain[i] = g;
    }
    // Smooth the falls too, over the look-ahead, backwards in time.
    const double down = 1.0 - std::exp(-1.0 / look);
    double h = gain[n - 1];
    for (std::size_t i = n; i-- > 0;) {
        h = gain[i] > h ? h + down * (gain[i] - h) : gain[i];
        d[i] *= std::min(gain[i], h);
    }
}

}  // namespace

double storeRate(const NoteRecipe& r) { return synth::kRateC2 * keyHz(r.key) / synth::cHz(r.cOctave); }

void crossfadeLoop(Sample& s, int loopPoints, int fadePoints) {
    const int n = static_cast<int>(s.data.size());
    const int reach = std::max(8, loopPoints / 50);
    int end = risingCrossing(s.data, n - reach - 1, reach);
    int start = risingCrossing(s.data, end - loopPoints, reach);
    if ((end - start) % 2) --end;  // ProTracker counts loops in words
    fadePoints = std::min(fadePoints, start);
    if (start <= fadePoints || end <= start + fadePoints) throw std::runtime_error("loop does not fit " + s.name);
    // The points before the end blend into the points before the start, so
    // that the end leads on as the points before the start did.
    for (int i = 0; i < fadePoints; ++i) {
        const double w = double(i + 1) / fadePoints;
        float& a = s.data[static_cast<std::size_t>(end - fadePoints + i)];
        const float b = s.data[static_cast<std::size_t>(start - fadePoints + i)];
        a = static_cast<float>(a * (1 - w) + b * w);
    }
    s.data.resize(static_cast<std::size_t>(end));
    s.loopStart = start;
    s.loopLength = end - start;
    if (s.loopStart % 2) {  // ProTracker counts in words
        s.data.insert(s.data.begin(), 0.0f);
        ++s.loopStart;
    }
}

namespace {

// The stored note at a given rate: voiced, trimmed to its onset, limited,
// faded in, and looped or faded out.
Sample build(const NoteRecipe& r, const std::vector<double>& raw, double rate) {
    std::vector<double> d = voiced(raw, r, rate);
    // Start at the note's onset: skip the silence FluidSynth leaves before it.
    double peak = 1e-12;
    for (double v : d) peak = std::max(peak, std::abs(v));
    std::size_t first = 0;
    while (first < d.size() && std::abs(d[first]) < peak * 1e-3) ++first;
    first = first > 2 ? first - 2 : 0;
    d.erase(d.begin(), d.begin() + static_cast<long>(first));
    // Remove any DC offset.
    double y = 0;
    const double a = 1.0 - std::exp(-2 * kPi * 12.0 / rate);
    for (double& v : d) {
        y += a * (v - y);
        v -= y;
    }
    limitPeaks(d, r.limit, rate);
    const int fade = std::max(2, static_cast<int>(r.fadeIn * rate));
    for (int i = 0; i < fade && i < static_cast<int>(d.size()); ++i) d[static_cast<std::size_t>(i)] *= double(i) / fade;
    peak = 1e-12;
    for (double v : d) peak = std::max(peak, std::abs(v));
    Sample s;
    s.name = r.name;
    s.data.resize(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) s.data[i] = static_cast<float>(d[i] * 0.99 / peak);
    if (r.loop > 0) {
        const int points = static_cast<int>(r.loop * rate);
        crossfadeLoop(s, points, std::min(points / 3, static_cast<int>(0.08 * rate)));
    } else {
        const std::size_t tail = std::min<std::size_t>(static_cast<std::size_t>(0.03 * rate), s.data.size());
        for (std::size_t i = 0; i < tail; ++i) s.data[s.data.size() - 1 - i] *= static_cast<float>(i) / tail;
        if (s.data.size() % 2) s.data.push_back(0.0f);
    }
    return s;
}

// The period of a stored note where a listener hears it held: from the loop
// start (through the loop) or an eighth into a note without a loop.
double heldPeriod(const Sample& s, double expected) {
    const std::vector<float>& d = s.data;
    const std::size_t from = s.loopLength ? static_cast<std::size_t>(s.loopStart) : d.size() / 8;
    auto at = [&](std::size_t k) {
        if (s.loopLength)
            while (k >= d.size()) k -= static_cast<std::size_t>(s.loopLength);
        return k < d.size() ? static_cast<double>(d[k]) : 0.0;
    };
    std::vector<double> v;
    for (std::size_t k = from; k < from + static_cast<std::size_t>(expected * 6) + 4; ++k) v.push_back(at(k));
    const double p = measuredPeriod(v, expected, 0);
    return p;
}

}  // namespace

Sample note(const NoteRecipe& r) {
    const std::vector<double> raw = Font::get().render(r);
    // Recordings are not all exactly in tune, and unison voices pull the
    // pitch about: the rate is set by the pitch the stored note is heard at
    // while it is held, so that C-2 sounds C of cOctave.
    const double target = synth::kRateC2 / synth::cHz(r.cOctave);  // points per cycle
    double rate = storeRate(r);
    Sample s = build(r, raw, rate);
    for (int pass = 0; pass < 2; ++pass) {
        const double heard = heldPeriod(s, target);
        if (std::abs(heard - target) < 1e-9) break;
        rate *= target / heard;
        s = build(r, raw, rate);
    }
    return s;
}

}  // namespace lumi::music::soundfont
