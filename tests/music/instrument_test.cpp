// The instruments the composer builds: recorded notes from the sound font
// (tuning, loops, repeatability), synthesised loops, and the points where a
// sample offset (9xx) starts a note inside a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/music/composer.h"
#include "tools/music/soundfont.h"
#include "tools/music/synth.h"

namespace lumi::musictest {
namespace {

using music::Module;
using music::Sample;

constexpr double kPi = 3.14159265358979323846;

// The nine modules as composed, made once for the tests that read them.
const std::vector<Module>& allModules() {
    // The static is filled on the first call only, so a run that filters out the tests using it
    // composes nothing. Indices 0 to 7 are the numbered pieces and index 8 is the full Lumen
    // Drift.
    static const std::vector<Module> all = [] {
        std::vector<Module> m;
        for (int i = 0; i < 8; ++i) m.push_back(music::compose(music::makePiece(i)));
        m.push_back(music::compose(music::makeLumenDriftFull()));
        return m;
    }();
    return all;
}

double peakOf(const Sample& s) {
    // The tiny floor keeps the result above zero, so a strict "less than a share of the peak"
    // check still holds for a sample that is all zeros.
    double m = 1e-9;
    for (float v : s.data) m = std::max(m, std::abs(static_cast<double>(v)));
    return m;
}

// Points per cycle by autocorrelation over a stretch of the sample.
double periodOf(const std::vector<float>& d, std::size_t from, std::size_t len, double lo, double hi) {
    // Starts far below zero so that the first lag is taken even when its correlation is negative.
    // On a tie the shorter lag stays.
    double best = -1e9;
    int bestLag = 0;
    for (int lag = static_cast<int>(lo); lag <= static_cast<int>(hi) + 1; ++lag) {
        double c = 0;
        // Reads up to index from + len + int(hi) without a bounds check, so the caller must leave
        // that much data after the window.
        for (std::size_t i = from; i < from + len; ++i) c += double(d[i]) * d[i + static_cast<std::size_t>(lag)];
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    return bestLag;
}

TEST(Instruments, EveryNoteStartedInsideASampleStartsNearSilence) {
    int offsets = 0;
    for (const Module& m : allModules()) {
        SCOPED_TRACE(m.title);
        // The sample last named on each channel, carried across rows and patterns, because a note
        // without a sample number plays that one again.
        std::vector<int> current(static_cast<std::size_t>(m.channels), 0);
        for (int o : m.order) {
            const auto& pat = m.patterns[static_cast<std::size_t>(o)];
            for (int row = 0; row < 64; ++row) {
                for (int ch = 0; ch < m.channels; ++ch) {
                    const music::Cell& c = pat.at(row, ch);
                    // Must come before the skip below: a cell may name a sample without striking a
                    // note, and later notes on the channel then use it.
                    if (c.sample > 0) current[static_cast<std::size_t>(ch)] = c.sample;
                    if (c.note < 0 || c.effect != 9 || current[static_cast<std::size_t>(ch)] == 0) continue;
                    const Sample& s = m.samples[static_cast<std::size_t>(current[static_cast<std::size_t>(ch)] - 1)];
                    // One step of the 9xx parameter is 256 points, so a parameter of 16 starts the
                    // note at point 4096.
                    const std::size_t at = static_cast<std::size_t>(c.param) * 256;
                    ASSERT_LT(at, s.data.size()) << s.name;
                    ++offsets;
                    EXPECT_LT(std::abs(s.data[at]), 0.05 * peakOf(s)) << s.name << " at offset " << c.param;
                }
            }
        }
    }
    // Guards against passing with nothing checked, for instance if the composer stopped writing
    // offsets. The count runs over all the modules together.
    EXPECT_GT(offsets, 100) << "pads and snares are struck inside their samples";
}

TEST(Instruments, LoopsRunOnFromTheirEndIntoTheirStart) {
    for (const Module& m : allModules()) {
        SCOPED_TRACE(m.title);
        for (const Sample& s : m.samples) {
            // ProTracker marks a sample without a loop by a loop length of one word, that is two
            // points.
            if (s.loopLength <= 2) continue;
            SCOPED_TRACE(s.name);
            const std::size_t start = static_cast<std::size_t>(s.loopStart);
            const std::size_t end = start + static_cast<std::size_t>(s.loopLength);
            ASSERT_LE(end, s.data.size());
            // The step across the seam is no larger than the steps the loop takes anyway.
            std::vector<double> steps;
            // Starts at the second point of the loop, so the step across the seam is not among the
            // steps it is judged against.
            for (std::size_t i = start + 1; i < end; ++i) steps.push_back(std::abs(double(s.data[i]) - s.data[i - 1]));
            std::sort(steps.begin(), steps.end());
            // The 99th percentile, so a few extreme steps do not set the limit. A loop of 8000
            // points gives 7999 steps and picks index 7919.
            const double usual = steps[steps.size() * 99 / 100];
            // The share of the peak leaves room where the wave moves very little. With a usual
            // step of 0.04 and a peak of 0.8 the limit is 0.06 + 0.008 = 0.068.
            EXPECT_LE(std::abs(double(s.data[start]) - s.data[end - 1]), 1.5 * usual + 0.01 * peakOf(s));
        }
    }
}

TEST(Instruments, RecordedNotesAreTunedToTheirOctaveAndRepeatable) {
    struct Case {
        int program, key, cOctave;
        double loop;
    };
    // A flute (looped), a square lead and a picked bass.
    for (const Case& c : {Case{73, 71, 4, 0.25}, Case{80, 67, 4, 0.25}, Case{34, 40, 2, 0.0}}) {
        SCOPED_TRACE(c.program);
        const music::soundfont::NoteRecipe r{.name = "probe", .program = c.program, .key = c.key,
                                             .cOctave = c.cOctave, .hold = 0.8, .length = 0.8, .loop = c.loop};
        const Sample a = music::soundfont::note(r);
        const Sample b = music::soundfont::note(r);
        // Exact equality, with no tolerance: rendering the same recipe twice must give the same
        // points.
        EXPECT_EQ(a.data, b.data);
        // Whatever key is rendered, at C-2 the note sounds C of cOctave: one
        // cycle takes as many points as that C takes at the C-2 rate.
        const double rate = music::soundfont::storeRate(r);
        const double expected = music::synth::kRateC2 / music::synth::cHz(c.cOctave);
        // Measures from 0.3 s into the note, past its attack. The time is turned into points at
        // the rate the note is stored at, not the C-2 rate.
        const std::size_t from = static_cast<std::size_t>(0.3 * rate);
        // Correlates eight expected cycles. The lags stop at 1.25 cycles, because a periodic wave
        // matches itself just as well two cycles later.
        const double period = periodOf(a.data, from, static_cast<std::size_t>(8 * expected), expected * 0.8, expected * 1.25);
        // The extra point allows for lags being whole numbers: for an expected 32 points the
        // tolerance is 0.96 + 1.
        EXPECT_NEAR(period, expected, 0.03 * expected + 1.0);
        // A note starts from silence.
        EXPECT_LT(std::abs(a.data[0]), 1e-3);
        if (c.loop > 0) {
            EXPECT_GT(a.loopLength, 512);
            // The loop has to reach the very end of the data, with no tail stored after it.
            EXPECT_EQ(a.loopStart + a.loopLength, static_cast<int>(a.data.size()));
        }
    }
}

TEST(Instruments, CrossfadedLoopEndsWhereItsStartBegins) {
    // A tone whose pitch drifts: a plain cut would jump at the seam.
    Sample s;
    s.name = "drift";
    double ph = 0;
    for (int i = 0; i < 20000; ++i) {
        // Adding up the phase keeps the wave continuous while the pitch climbs from 100 Hz to 140
        // Hz, so a cycle shrinks from 80 points to about 57 over the sample.
        ph += 2 * kPi * (100.0 + 0.002 * i) / 8000.0;
        s.data.push_back(static_cast<float>(0.8 * std::sin(ph)));
    }
    music::soundfont::crossfadeLoop(s, 4000, 800);
    // The loop may differ from the 4000 points asked for, but by less than 200.
    ASSERT_GT(s.loopLength, 3800);
    ASSERT_LT(s.loopLength, 4200);
    // Module files store loop start and length in words of two bytes, so odd values could not be
    // written.
    EXPECT_EQ(s.loopStart % 2, 0);
    EXPECT_EQ(s.loopLength % 2, 0);
    const std::size_t start = static_cast<std::size_t>(s.loopStart), end = start + static_cast<std::size_t>(s.loopLength);
    // The last points lead into the start as the points before the start do.
    EXPECT_NEAR(s.data[end - 1], s.data[start - 1], 0.02);
    // A second point checks that the slope agrees at the seam as well as the level.
    EXPECT_NEAR(s.data[end - 2], s.data[start - 2], 0.02);
}

TEST(Instruments, PadLoopsStartWhereAnOffsetLandsAndVibratoKeepsTheLoopWhole) {
    music::synth::ToneRecipe pad{.name = "pad", .wave = music::synth::Wave::Saw, .cOctave = 3, .voices = 3,
                                 .detuneCents = 24, .attack = 0.2, .pre = 0.3, .minLoop = 8000, .maxLoop = 8400,
                                 .chord = {0, 4, 7}, .offsetLoop = true};
    const Sample p = music::synth::tone(pad);
    // Sample offsets move in steps of 256 points, so only a multiple of 256 lets a 9xx note begin
    // exactly at the loop start.
    EXPECT_EQ(p.loopStart % 256, 0);
    EXPECT_LT(std::abs(p.data[static_cast<std::size_t>(p.loopStart)]), 0.05 * peakOf(p));

    // A vibrato tone repeats itself exactly one loop later.
    music::synth::ToneRecipe lead{.name = "lead", .wave = music::synth::Wave::Square, .cOctave = 4, .pre = 0.1,
                                  .minLoop = 4000, .maxLoop = 4400, .vibratoCents = 20, .vibratoHz = 3};
    const Sample v = music::synth::tone(lead);
    // The same recipe with only the vibrato removed, so any difference between the two tones comes
    // from the vibrato.
    const music::synth::ToneRecipe flat = [&] {
        auto r = lead;
        r.vibratoCents = 0;
        return r;
    }();
    const Sample f = music::synth::tone(flat);
    // Vibrato must not change the loop length. Equal lengths also keep the point by point
    // comparison below meaningful.
    ASSERT_EQ(v.loopLength, f.loopLength);
    double diff = 0;
    for (std::size_t i = 0; i < v.data.size() && i < f.data.size(); ++i) diff += std::abs(double(v.data[i]) - f.data[i]);
    EXPECT_GT(diff / std::min(v.data.size(), f.data.size()), 0.05) << "the vibrato changes the wave";
}

TEST(Instruments, SectionsPlayTheirOwnInstrumentWhereOneIsGiven) {
    music::Piece p;
    p.title = "sections";
    p.scale = {0, 2, 4, 5, 7, 9, 11};
    p.tonic = 0;
    p.leadTonicMidi = 60;
    p.motifs = {{'A', "0:4 2:4 4:4 2:4"}};
    // Two bars each, so "a" fills bars 0 and 1, "b" bars 2 and 3, and "a" returns in bars 4 and 5.
    p.sections = {{"a", 2, "C", "", "", "", "A A", ""}, {"b", 2, "C", "", "", "", "A A", ""},
                  {"a", 2, "C", "", "", "", "A A", ""}};
    auto instrument = [](const std::string& name) {
        music::Instrument in;
        in.sample.name = name;
        // Silent data is enough, as the test follows sample names and never listens.
        in.sample.data.assign(64, 0.0f);
        in.cOctave = 4;
        return in;
    };
    p.inst["lead"] = instrument("plain");
    // The part after the @ names the section in which this instrument replaces the plain lead.
    p.inst["lead@b"] = instrument("other");
    p.channels = {{"lead"}, {}, {}, {}};
    p.echoLevel = 0;
    const Module m = music::compose(p);
    std::map<int, std::string> byBar;  // bar -> sample names heard
    int row = 0;
    for (int o : m.order) {
        for (int r = 0; r < 64; ++r, ++row) {
            const music::Cell& c = m.patterns[static_cast<std::size_t>(o)].at(r, 0);
            // Rows count on across patterns, 16 to a bar, so row 40 belongs to bar 2. Cells
            // without a sample number add nothing.
            if (c.sample > 0) byBar[row / 16] += m.samples[static_cast<std::size_t>(c.sample - 1)].name + " ";
        }
    }
    // The return to "a" in bars 4 and 5 shows that the replacement ends with its section.
    for (int bar : {0, 1, 4, 5}) EXPECT_EQ(byBar[bar].find("other"), std::string::npos) << bar;
    for (int bar : {2, 3}) {
        EXPECT_NE(byBar[bar].find("other"), std::string::npos) << bar;
        EXPECT_EQ(byBar[bar].find("plain"), std::string::npos) << bar;
    }
}

}  // namespace
}  // namespace lumi::musictest
