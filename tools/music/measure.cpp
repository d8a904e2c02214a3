#include "tools/music/measure.h"

#include <ebur128.h>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "audio/sound_settings.h"
#include "tools/music/composer.h"

namespace lumi::music {

const PlayedPiece kPlayedPieces[9] = {
    {"1 Copper Morning", "music/1 - Copper Morning.mod", 0, 80, false},
    {"2 Paper Lanterns", "music/2 - Paper Lanterns.mod", 1, 75, true},
    {"3 Northbound Signal", "music/3 - Northbound Signal.mod", 2, 78, false},
    {"4 Glasshouse", "music/4 - Glasshouse.mod", 3, 60, true},
    {"5 Lumen Drift (MO3)", "content/music/track5.mo3", -1, 95, false},
    {"6 Rust and Velvet", "music/6 - Rust and Velvet.mod", 5, 100, false},
    {"7 Last Tram Home", "music/7 - Last Tram Home.mod", 6, 68, true},
    {"Bonus Afterglow", "content/music/bonus.mod", 7, 80, false},
    {"5 Lumen Drift (MOD)", "music/5 - Lumen Drift.mod", 4, 95, false},
};

namespace {

constexpr int kRate = sound::kSampleRate;
constexpr int kRowsPerBar = 16;

// The same render settings as the player applies to every module it opens.
void applyPlayerSettings(openmpt::module& m) {
    m.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, sound::kInterpolationFilterLength);
    m.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, sound::kStereoSeparationPercent);
    m.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, sound::kVolumeRampingStrength);
    m.set_repeat_count(0);
    m.ctl_set_text("play.at_end", "stop");
}

std::vector<float> renderAll(openmpt::module& m) {
    std::vector<float> out, buf(2 * 4096);
    for (;;) {
        const std::size_t n = m.read_interleaved_stereo(kRate, 4096, buf.data());
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(2 * n));
    }
    return out;
}

// The ProTracker effect letter and parameter of one cell ('.' when none).
char effectOf(openmpt::module& m, int pat, int row, int ch, int& param) {
    const std::string fx = m.format_pattern_row_channel_command(pat, row, ch, openmpt::module::command_effect);
    param = m.get_pattern_row_channel_command(pat, row, ch, openmpt::module::command_parameter);
    if (fx.empty() || fx[0] == ' ') return '.';
    return static_cast<char>(std::toupper(static_cast<unsigned char>(fx[0])));
}

// Renders in steps of under a millisecond and notes the frame at which each
// row starts; the row's cells give its note onsets: a note starts on the
// row's first tick or, delayed (EDx), on tick x, and a retrigger (E9x)
// starts it again every x ticks.
std::vector<float> renderWithOnsets(openmpt::module& m, std::vector<std::size_t>& onsets) {
    constexpr std::size_t kStep = 32;
    std::vector<float> out, buf(2 * kStep);
    int lastOrder = -1, lastRow = -1;
    for (;;) {
        const std::size_t at = out.size() / 2;
        const std::size_t n = m.read_interleaved_stereo(kRate, kStep, buf.data());
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(2 * n));
        const int order = m.get_current_order(), row = m.get_current_row();
        if (order == lastOrder && row == lastRow) continue;
        lastOrder = order;
        lastRow = row;
        const int pat = m.get_order_pattern(order);
        if (pat < 0 || pat >= m.get_num_patterns() || row < 0 || row >= m.get_pattern_num_rows(pat)) continue;
        const int speed = std::max(1, m.get_current_speed());
        const double tickFrames = kRate * 2.5 / std::max(1, m.get_current_tempo());
        auto onTick = [&](int tick) {
            if (tick < speed) onsets.push_back(at + static_cast<std::size_t>(std::lround(tick * tickFrames)));
        };
        for (int c = 0; c < m.get_num_channels(); ++c) {
            const int note = m.get_pattern_row_channel_command(pat, row, c, openmpt::module::command_note);
            int param = 0;
            const char e = effectOf(m, pat, row, c, param);
            const bool hasNote = note >= 1 && note <= 120;
            if (hasNote) onTick(e == 'E' && (param >> 4) == 0xD ? (param & 15) : 0);
            if (e == 'E' && (param >> 4) == 0x9 && (param & 15) > 0)
                for (int t = param & 15; t < speed; t += param & 15) onTick(t);
        }
    }
    std::sort(onsets.begin(), onsets.end());
    return out;
}

// Only one channel sounds (solo < 0: all of them).
std::vector<float> renderChannel(const std::vector<std::uint8_t>& bytes, int solo) {
    openmpt::module_ext ext(bytes);
    applyPlayerSettings(ext);
    if (solo >= 0) {
        auto* inter = static_cast<openmpt::ext::interactive*>(ext.get_interface(openmpt::ext::interactive_id));
        if (!inter) throw std::runtime_error("libopenmpt without the interactive interface");
        for (int c = 0; c < ext.get_num_channels(); ++c) inter->set_channel_mute_status(c, c != solo);
    }
    return renderAll(ext);
}

struct Meter {
    ebur128_state* st;
    explicit Meter(int mode) : st(ebur128_init(2, kRate, mode)) {
        if (!st) throw std::runtime_error("ebur128_init");
    }
    ~Meter() { ebur128_destroy(&st); }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
    void add(const float* lr, std::size_t frames) { ebur128_add_frames_float(st, lr, frames); }
    double integrated() const {
        double v = -HUGE_VAL;
        ebur128_loudness_global(st, &v);
        return std::isfinite(v) ? v : -120.0;
    }
};

double integratedOf(const std::vector<float>& lr, std::size_t from, std::size_t to) {
    Meter m(EBUR128_MODE_I);
    to = std::min(to, lr.size() / 2);
    if (from < to) m.add(lr.data() + 2 * from, to - from);
    return m.integrated();
}

// Short-term (3 s) loudness every 100 ms; entry i covers up to (i + 1) * 0.1 s.
std::vector<double> shortTerm(const std::vector<float>& lr) {
    Meter m(EBUR128_MODE_S);
    std::vector<double> out;
    const std::size_t frames = lr.size() / 2, hop = kRate / 10;
    for (std::size_t f = 0; f + hop <= frames; f += hop) {
        m.add(lr.data() + 2 * f, hop);
        double v = -HUGE_VAL;
        ebur128_loudness_shortterm(m.st, &v);
        out.push_back(std::isfinite(v) ? v : -120.0);
    }
    return out;
}

std::string effectName(char fx, int param) {
    static const std::map<char, const char*> names = {
        {'0', "arpeggio"},         {'1', "pitch slide up"},  {'2', "pitch slide down"},
        {'3', "portamento"},       {'4', "vibrato"},         {'5', "portamento+volume slide"},
        {'6', "vibrato+volume slide"}, {'7', "tremolo"},     {'8', "panning"},
        {'9', "sample offset"},    {'A', "volume slide"}};
    static const std::map<int, const char*> extended = {
        {0x1, "fine slide up"},   {0x2, "fine slide down"},   {0x8, "panning"},      {0x9, "retrigger"},
        {0xA, "fine volume up"},  {0xB, "fine volume down"},  {0xC, "note cut"},     {0xD, "note delay"},
        {0xE, "pattern delay"},   {0x3, "glissando"},         {0x4, "vibrato waveform"}};
    if (fx == 'E') {
        auto it = extended.find(param >> 4);
        return it == extended.end() ? "E" + std::to_string(param >> 4) : it->second;
    }
    auto it = names.find(fx);
    return it == names.end() ? std::string(1, fx) : it->second;
}

struct PatternFacts {
    std::vector<std::vector<std::uint16_t>> masks;  // per channel, per bar
    std::set<std::string> effects;
};

PatternFacts readPatterns(openmpt::module& m) {
    PatternFacts f;
    const int channels = m.get_num_channels();
    std::vector<std::vector<bool>> onsets(static_cast<std::size_t>(channels));
    for (int o = 0; o < m.get_num_orders(); ++o) {
        const int pat = m.get_order_pattern(o);
        if (pat < 0 || pat >= m.get_num_patterns()) continue;
        for (int r = 0; r < m.get_pattern_num_rows(pat); ++r)
            for (int c = 0; c < channels; ++c) {
                const int note = m.get_pattern_row_channel_command(pat, r, c, openmpt::module::command_note);
                onsets[static_cast<std::size_t>(c)].push_back(note >= 1 && note <= 120);
                const std::string fx = m.format_pattern_row_channel_command(pat, r, c, openmpt::module::command_effect);
                const int param = m.get_pattern_row_channel_command(pat, r, c, openmpt::module::command_parameter);
                if (fx.empty() || fx[0] == '.' || fx[0] == ' ') continue;
                const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(fx[0])));
                if (e == 'C' || e == 'F' || e == 'B' || e == 'D') continue;  // volume, speed, jumps
                if (e == '0' && param == 0) continue;
                f.effects.insert(effectName(e, param));
            }
    }
    f.masks.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const auto& on = onsets[static_cast<std::size_t>(c)];
        for (std::size_t b = 0; b * kRowsPerBar < on.size(); ++b) {
            std::uint16_t mask = 0;
            for (int s = 0; s < kRowsPerBar && b * kRowsPerBar + s < on.size(); ++s)
                if (on[b * kRowsPerBar + s]) mask |= static_cast<std::uint16_t>(1u << s);
            f.masks[static_cast<std::size_t>(c)].push_back(mask);
        }
    }
    return f;
}

}  // namespace

std::vector<double> findClicks(const std::vector<float>& lr, const std::vector<std::size_t>& noteOnsets) {
    const std::size_t frames = lr.size() / 2;
    constexpr std::size_t kAround = kRate / 100;     // 10 ms each side: the local level
    constexpr std::size_t kPeriod = kRate * 3 / 100; // 30 ms each side: a low note's period and more
    constexpr std::size_t kCore = kRate / 1000;      // 1 ms around a burst, left out of its level
    constexpr std::size_t kJoin = kRate / 500;       // candidates up to 2 ms apart make one burst
    constexpr double kOverLevel = 10.0;              // peak against the RMS around it
    constexpr double kOverPeaks = 2.5;               // and against the largest peak around it
    constexpr double kQuietest = 0.003;              // smaller jumps (-50 dBFS) go unheard
    constexpr std::size_t kAttackBefore = kRate * 3 / 2000, kAttackAfter = kRate * 6 / 1000;
    constexpr std::size_t kCluster = kRate / 20;     // 50 ms

    // Frames inside a note's attack.
    std::vector<bool> attack(frames, false);
    for (std::size_t on : noteOnsets) {
        const std::size_t from = on > kAttackBefore ? on - kAttackBefore : 0;
        for (std::size_t i = from; i < std::min(frames, on + kAttackAfter); ++i) attack[i] = true;
    }

    std::vector<std::size_t> starts;
    std::vector<double> d(frames), energy(frames + 1, 0.0);
    for (int ch = 0; ch < 2; ++ch) {
        // The second difference: a jump in the waveform or its slope, while
        // low, smooth sound nearly vanishes. Silence lies before and after.
        auto x = [&](std::size_t i) { return i < frames ? double(lr[2 * i + static_cast<std::size_t>(ch)]) : 0.0; };
        for (std::size_t i = 0; i < frames; ++i) {
            d[i] = x(i + 1) - 2 * x(i) + (i > 0 ? x(i - 1) : 0.0);
            energy[i + 1] = energy[i] + d[i] * d[i];
        }
        // RMS and peak of d over [from, to).
        auto sum = [&](std::size_t from, std::size_t to) { return energy[to] - energy[from]; };
        auto around = [&](std::size_t first, std::size_t last, double& rms, double& peak) {
            const std::size_t a0 = first > kAround ? first - kAround : 0, a1 = first > kCore ? first - kCore : 0;
            const std::size_t b0 = std::min(frames, last + kCore + 1), b1 = std::min(frames, last + kAround + 1);
            const std::size_t n = (a1 - a0) + (b1 - b0);
            rms = n ? std::sqrt((sum(a0, a1) + sum(b0, b1)) / double(n)) : 0.0;
            // The largest peak within a low note's period or so: a waveform
            // with an edge in every period (a saw, a square) is not clicking.
            peak = 0;
            for (std::size_t i = first > kPeriod ? first - kPeriod : 0; i < a1; ++i) peak = std::max(peak, std::abs(d[i]));
            for (std::size_t i = b0; i < std::min(frames, last + kPeriod + 1); ++i) peak = std::max(peak, std::abs(d[i]));
        };
        auto candidate = [&](std::size_t i) {
            const double v = std::abs(d[i]);
            if (v < kQuietest) return false;
            const std::size_t a0 = i > kAround ? i - kAround : 0, a1 = i > kCore ? i - kCore : 0;
            const std::size_t b0 = std::min(frames, i + kCore + 1), b1 = std::min(frames, i + kAround + 1);
            const std::size_t n = (a1 - a0) + (b1 - b0);
            const double level = n ? (sum(a0, a1) + sum(b0, b1)) / double(n) : 0.0;
            return v * v > kOverLevel * kOverLevel * level;
        };
        for (std::size_t i = 0; i < frames; ++i) {
            if (!candidate(i)) continue;
            // The burst: candidates no more than kJoin apart.
            std::size_t last = i;
            for (std::size_t j = i + 1; j < frames && j <= last + kJoin; ++j)
                if (candidate(j)) last = j;
            const std::size_t first = i;
            i = last;
            bool inAttack = false;
            double peak = 0;
            for (std::size_t j = first; j <= last; ++j) {
                inAttack = inAttack || attack[j];
                peak = std::max(peak, std::abs(d[j]));
            }
            if (inAttack) continue;
            double rms = 0, peakAround = 0;
            around(first, last, rms, peakAround);
            if (peak >= kOverLevel * rms && peak >= kOverPeaks * peakAround) starts.push_back(first);
        }
    }
    std::sort(starts.begin(), starts.end());
    // Everything within 50 ms of a cluster's first click belongs to it.
    std::vector<double> clicks;
    std::size_t clusterStart = 0;
    for (std::size_t s : starts)
        if (clicks.empty() || s > clusterStart + kCluster) {
            clicks.push_back(double(s) / kRate);
            clusterStart = s;
        }
    return clicks;
}

Figures measurePiece(const std::vector<std::uint8_t>& bytes, const PlayedPiece& piece, MeasureOptions options) {
    Figures f;
    openmpt::module_ext mod(bytes);
    applyPlayerSettings(mod);
    const int channels = mod.get_num_channels();
    const PatternFacts facts = readPatterns(mod);
    std::vector<std::size_t> onsets;
    const std::vector<float> lr = renderWithOnsets(mod, onsets);
    const std::size_t frames = lr.size() / 2;
    f.seconds = double(frames) / kRate;

    // Rhythm from the pattern data.
    Piece score;
    if (piece.composerIndex == kMo3Score) score = makeLumenDriftFull();
    else if (piece.composerIndex >= 0) score = makePiece(piece.composerIndex);
    int distinct = 0;
    f.fewestPatterns = 1 << 30;
    for (int c = 0; c < channels; ++c) {
        ChannelFigures cf;
        std::map<std::uint16_t, int> count;
        for (std::uint16_t mask : facts.masks[static_cast<std::size_t>(c)])
            if (mask) {
                ++count[mask];
                ++cf.bars;
            }
        cf.patterns = static_cast<int>(count.size());
        int most = 0;
        for (const auto& [mask, n] : count) most = std::max(most, n);
        cf.commonestShare = cf.bars ? double(most) / cf.bars : 0.0;
        if (static_cast<std::size_t>(c) < score.channels.size())
            for (const std::string& part : score.channels[static_cast<std::size_t>(c)])
                cf.role += (cf.role.empty() ? "" : "+") + part;
        distinct += cf.patterns;
        f.fewestPatterns = std::min(f.fewestPatterns, cf.patterns);
        f.commonestShare = std::max(f.commonestShare, cf.commonestShare);
        f.channels.push_back(cf);
    }
    f.rhythmsPerMinute = f.seconds > 0 ? distinct / (f.seconds / 60.0) : 0;
    for (const std::string& e : facts.effects) f.effectKinds.push_back(e);
    f.pitchSlides = facts.effects.count("pitch slide up") || facts.effects.count("pitch slide down") ||
                    facts.effects.count("fine slide up") || facts.effects.count("fine slide down");

    // Loudness of the whole.
    {
        Meter m(EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
        m.add(lr.data(), frames);
        f.integrated = m.integrated();
        double lra = 0;
        ebur128_loudness_range(m.st, &lra);
        f.loudnessRange = lra;
        double tp = 0, sp = 0;
        for (unsigned ch = 0; ch < 2; ++ch) {
            double v = 0, s = 0;
            ebur128_true_peak(m.st, ch, &v);
            ebur128_sample_peak(m.st, ch, &s);
            tp = std::max(tp, v);
            sp = std::max(sp, s);
        }
        f.truePeak = 20.0 * std::log10(std::max(tp, 1e-9));
        f.samplePeak = 20.0 * std::log10(std::max(sp, 1e-9));
    }
    f.atTargetVolume = f.integrated + 20.0 * std::log10(piece.targetVolume / 100.0);
    const std::size_t twenty = static_cast<std::size_t>(20 * kRate);
    f.openingVsBody = integratedOf(lr, 0, twenty) - f.integrated;
    f.endingVsBody = integratedOf(lr, frames > twenty ? frames - twenty : 0, frames) - f.integrated;

    // A build into a climax: the climax's first three seconds against the
    // quietest moment of the build.
    {
        const double rowSeconds = score.speed * 2.5 / score.tempo;
        double t = 0, buildStart = -1, climaxStart = -1;
        for (const Section& s : score.sections) {
            if (s.name == "build" && buildStart < 0) buildStart = t;
            if (s.name == "climax" && buildStart >= 0 && climaxStart < 0) climaxStart = t;
            t += s.bars * kRowsPerBar * rowSeconds;
        }
        if (buildStart >= 0 && climaxStart > buildStart) {
            const std::vector<double> st = shortTerm(lr);
            auto at = [&](double sec) {
                const std::size_t i = static_cast<std::size_t>(std::max(0.0, sec * 10 - 1));
                return i < st.size() ? st[i] : -120.0;
            };
            double low = 1e9;
            for (double s = buildStart + 3.0; s <= climaxStart; s += 0.1) low = std::min(low, at(s));
            f.buildRise = at(climaxStart + 3.0) - low;
        }
    }

    // Stereo.
    {
        double mid = 0, side = 0, ll = 0, rr = 0, lrSum = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double l = lr[2 * i], r = lr[2 * i + 1];
            mid += (l + r) * (l + r);
            side += (l - r) * (l - r);
            ll += l * l;
            rr += r * r;
            lrSum += l * r;
        }
        f.sideToMid = 10.0 * std::log10(std::max(side, 1e-12) / std::max(mid, 1e-12));
        f.correlation = (ll > 0 && rr > 0) ? lrSum / std::sqrt(ll * rr) : 0.0;
    }

    f.clickSeconds = findClicks(lr, onsets);
    f.clicks = static_cast<int>(f.clickSeconds.size());

    // Balance: each channel alone.
    if (options.channelsAlone) {
        double hi = -1e9, lo = 1e9, lead = 0, harm = 0;
        bool haveLead = false, haveHarm = false;
        for (int c = 0; c < channels; ++c) {
            ChannelFigures& cf = f.channels[static_cast<std::size_t>(c)];
            const std::vector<float> solo = renderChannel(bytes, c);
            cf.loudness = integratedOf(solo, 0, solo.size() / 2);
            if (cf.bars > 0) {  // a channel without notes has no level to compare
                hi = std::max(hi, cf.loudness);
                lo = std::min(lo, cf.loudness);
            }
            const std::string first = static_cast<std::size_t>(c) < score.channels.size()
                                          ? score.channels[static_cast<std::size_t>(c)].front()
                                          : std::string();
            if (first == "lead") {
                lead = cf.loudness;
                haveLead = true;
            }
            if (first == "harm" || first == "arp") {
                // the louder of the chord and arpeggio channels speaks for the harmony
                harm = haveHarm ? std::max(harm, cf.loudness) : cf.loudness;
                haveHarm = true;
            }
        }
        f.channelSpread = hi >= lo ? hi - lo : 0.0;
        f.harmonyUnderLead = haveLead && haveHarm ? lead - harm : 0.0;
    }
    return f;
}

std::vector<std::string> missedTargets(const Figures& f, const PlayedPiece& piece) {
    std::vector<std::string> miss;
    auto need = [&](bool ok, const std::string& what) {
        if (!ok) miss.push_back(what);
    };
    const bool mo3 = piece.composerIndex == kMo3Score;
    need(f.rhythmsPerMinute >= 14.0, "at least 14 distinct rhythms per minute");
    need(f.fewestPatterns > 3, "every channel more than 3 rhythms");
    need(f.commonestShare <= 0.60, "no channel on one rhythm in more than 60 % of its bars");
    need(f.channelSpread <= (mo3 ? 8.0 : 6.0), "channels alone within 6 LU (8 LU in the MO3)");
    need(f.harmonyUnderLead <= 5.0, "chord or arpeggio part within 5 LU of the lead");
    need(std::abs(f.atTargetVolume + 19.0) <= 1.0, "-19 +- 1 LUFS at the target volume");
    need(f.truePeak <= -1.0, "true peak at most -1 dBTP");
    need(f.openingVsBody >= (piece.startsSoftly ? -10.0 : -8.0), "first 20 s not far under the body");
    need(f.effectKinds.size() >= 6, "at least 6 kinds of effect");
    if (mo3) need(f.sideToMid >= -13.0 && f.sideToMid <= -8.0, "side/mid between -13 and -8 dB");
    if (piece.composerIndex == 6) need(f.endingVsBody <= -6.0, "ends quietly: last 20 s 6 LU under the body");
    if (mo3 || piece.composerIndex == 4) need(f.buildRise >= 8.0, "the build rises 8 LU into the climax");
    if (piece.composerIndex == 7) need(f.loudnessRange >= 3.0, "loudness range at least 3 LU");
    need(f.clicks <= 2, "at most 2 clicks");
    return miss;
}

}  // namespace lumi::music
