// The measuring program's figures of timbre, harmony, form, dynamics,
// slides, note starts and top end, each on small made-up modules or signals
// that show the fault it finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "tools/music/measure.h"
#include "tools/music/module.h"
#include "tools/music/frequency_analysis.h"

namespace lumi::musictest {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = sound::kSampleRate;
constexpr int kC3 = 24;          // the module note C-3 ...
constexpr int kNoteC3 = 49 + 24;  // ... as libopenmpt numbers it

const music::PlayedPiece kFixture{"fixture", "", music::kNoScore, 100, false};

// A sample of the given frames: a sum of sines whose periods are given in
// frames, each at its amplitude, the whole looped when loop is true.
music::Sample tones(const std::string& name, std::vector<std::pair<double, double>> periodAndAmp, int frames,
                    bool loop) {
    music::Sample s;
    s.name = name;
    for (int i = 0; i < frames; ++i) {
        double v = 0;
        for (auto [period, amp] : periodAndAmp) v += amp * std::sin(2 * kPi * i / period);
        s.data.push_back(static_cast<float>(v));
    }
    if (loop) s.loopLength = frames;
    return s;
}
music::Sample sine(const std::string& name, double period, int frames = 8192, bool loop = true, double amp = 0.8) {
    return tones(name, {{period, amp}}, frames, loop);
}

// A bright tone whose upper partials die away fast, as a filter closes on a
// plucked string: its spectrum moves from frame to frame.
music::Sample closingTone(const std::string& name) {
    music::Sample s;
    s.name = name;
    const double period = 64;
    for (int i = 0; i < 16000; ++i) {
        double v = 0;
        for (int h = 1; h <= 10; ++h) v += std::sin(2 * kPi * h * i / period) / h * std::exp(-i * h / 3000.0);
        s.data.push_back(static_cast<float>(0.5 * v * std::exp(-i / 12000.0)));
    }
    return s;
}

music::Figures measure(const music::Module& m, music::MeasureOptions opt = {.channelsAlone = false}) {
    return music::measurePiece(music::writeProTracker(m), kFixture, opt);
}

const music::InstrumentFigures* instrument(const music::Figures& f, int sample) {
    for (const auto& in : f.instruments)
        if (in.sample == sample) return &in;
    return nullptr;
}

TEST(Spectrum, FluxIsNilForAStillToneAndClearForOneThatChanges) {
    std::vector<float> still, changing;
    for (int i = 0; i < kRate; ++i) {
        still.push_back(static_cast<float>(0.5 * std::sin(2 * kPi * 440.0 * i / kRate)));
        const double hz = (i / 2048) % 2 ? 440.0 : 660.0;  // a new pitch every frame or so
        changing.push_back(static_cast<float>(0.5 * std::sin(2 * kPi * hz * i / kRate)));
    }
    EXPECT_LT(music::spectralFlux(still, kRate), 0.01);
    EXPECT_GT(music::spectralFlux(changing, kRate), 0.3);
    // The noise floor of a quiet 8-bit sample, 30 dB under its tone, is no
    // movement.
    std::vector<float> grainy = still;
    std::uint32_t seed = 7;
    for (float& v : grainy) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(0.1 * v + 0.0016 * (double(seed >> 8) / double(1u << 23) - 1.0));
    }
    EXPECT_LT(music::spectralFlux(grainy, kRate), 0.02);
    // A pair of silent frames says nothing: a tone that stops is not moving forever after.
    std::vector<float> stops(still.begin(), still.begin() + kRate / 10);
    stops.resize(kRate, 0.0f);
    EXPECT_LT(music::spectralFlux(stops, kRate), 0.5);
    EXPECT_EQ(music::spectralFlux(std::vector<float>(kRate, 0.0f), kRate), 0.0) << "silence has no pairs";
}

TEST(Spectrum, TopEndSplitsTheEnergyAbove12And8Kilohertz) {
    std::vector<float> low, both;
    for (int i = 0; i < kRate; ++i) {
        const double a = 0.3 * std::sin(2 * kPi * 1000.0 * i / kRate), b = 0.3 * std::sin(2 * kPi * 15000.0 * i / kRate);
        low.insert(low.end(), {static_cast<float>(a), static_cast<float>(a)});
        both.insert(both.end(), {static_cast<float>(a + b), static_cast<float>(a - b)});
    }
    const music::TopEnd l = music::topEnd(low, kRate), b = music::topEnd(both, kRate);
    EXPECT_LT(l.above12kVsRest, -60.0);
    EXPECT_LT(l.above8kShare, 1e-4);
    EXPECT_NEAR(b.above12kVsRest, 0.0, 0.5);
    EXPECT_NEAR(b.above8kShare, 0.5, 0.02);
}

TEST(Spectrum, ChromaFindsTheThreeNotesOfAChord) {
    std::vector<float> chord;
    for (int i = 0; i < kRate; ++i) {
        double v = 0;
        for (double hz : {261.63, 329.63, 392.0}) v += 0.2 * std::sin(2 * kPi * hz * i / kRate);  // C E G
        chord.push_back(static_cast<float>(v));
    }
    const auto c = music::chroma(chord, kRate);
    for (int pc : {0, 4, 7}) EXPECT_GT(c[static_cast<std::size_t>(pc)], 0.5 * c[0]) << pc;
    for (int pc : {1, 2, 3, 5, 6, 8, 9, 10, 11}) EXPECT_LT(c[static_cast<std::size_t>(pc)], 0.05 * c[0]) << pc;
}

// Sample 1 holds a still sine (looped long), sample 2 a closing tone, sample
// 3 a short chip loop; sample 1 plays most and is taken for the lead.
TEST(Timbre, EachInstrumentAloneAtItsMedianNoteMovesOrStandsStill) {
    music::Module m;
    m.samples = {sine("still", 64), closingTone("closing"), sine("chip", 32, 256)};
    music::Pattern p(4);
    for (int r = 0; r < 48; r += 8) p.at(r, 0) = {r == 8 ? kC3 - 12 : kC3, 1, 0, 0};
    p.at(0, 1) = {kC3, 2, 0, 0};
    p.at(32, 1) = {kC3, 2, 0, 0};
    p.at(0, 2) = {kC3, 3, 0, 0};
    p.at(32, 2) = {kC3, 3, 0, 0};
    m.patterns = {p};
    m.order = {0};
    const music::Figures f = measure(m);
    ASSERT_EQ(f.instruments.size(), 3u);
    const auto* still = instrument(f, 1);
    const auto* closing = instrument(f, 2);
    const auto* chip = instrument(f, 3);
    ASSERT_TRUE(still && closing && chip);
    EXPECT_EQ(still->notes, 6);
    EXPECT_EQ(still->medianNote, kNoteC3);
    EXPECT_TRUE(still->lead);
    EXPECT_LT(still->flux, 0.01);
    EXPECT_GT(closing->flux, 0.05);
    EXPECT_EQ(f.pitchedInstruments, 3);
    EXPECT_DOUBLE_EQ(f.leadFlux, still->flux);
    EXPECT_NEAR(f.timbreFlux, (6 * still->flux + 2 * closing->flux + 2 * chip->flux) / 10, 1e-12);
    EXPECT_NEAR(f.chipLoopShare, 1.0 / 3, 1e-12) << "only the 256-frame loop is a chip loop";
    EXPECT_EQ(chip->loopLength, 256);
}

// Chord samples: three sines a major or minor triad apart, looped over a
// length that holds whole periods of each.
music::Sample triad(const std::string& name, bool minor) {
    const double root = 64, third = root / std::pow(2.0, (minor ? 3 : 4) / 12.0), fifth = root / std::pow(2.0, 7 / 12.0);
    return tones(name, {{root, 0.3}, {third, 0.3}, {fifth, 0.3}}, 16384, true);
}

TEST(Harmony, BeatTriadsCountChordsAndChangesWithStrayBeatsFilteredOut) {
    // C Am F G twice, one chord a bar from chord samples, the bass on the
    // root; in the first bar one beat of E major strays in.
    music::Module m;
    m.samples = {triad("major", false), triad("minor", true), sine("bass", 64)};
    const int roots[4] = {0, 9, 5, 7};
    const bool minor[4] = {false, true, false, false};
    for (int pat = 0; pat < 2; ++pat) {
        music::Pattern p(4);
        for (int bar = 0; bar < 4; ++bar) {
            p.at(bar * 16, 0) = {kC3 + roots[bar], minor[bar] ? 2 : 1, 0, 0};
            p.at(bar * 16, 1) = {kC3 - 12 + roots[bar], 3, 0, 0};
        }
        if (pat == 0) {
            p.at(4, 0) = {kC3 + 4, 1, 0, 0};  // E major for one beat
            p.at(4, 1) = {kC3 - 12 + 4, 3, 0, 0};
            p.at(8, 0) = {kC3, 1, 0, 0};
            p.at(8, 1) = {kC3 - 12, 3, 0, 0};
        }
        m.patterns.push_back(p);
    }
    m.order = {0, 1};
    music::MeasureOptions opt{.channelsAlone = false, .keyTonic = 0, .keyMode = "major"};
    const music::Figures f = measure(m, opt);
    ASSERT_TRUE(instrument(f, 1) && instrument(f, 2) && instrument(f, 3));
    EXPECT_EQ(instrument(f, 1)->intervals, (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(instrument(f, 2)->intervals, (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(instrument(f, 3)->intervals, (std::vector<int>{0}));
    std::vector<std::string> names = f.chordNames;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Am", "C", "F", "G"}));
    EXPECT_EQ(f.chords, 4);
    EXPECT_NEAR(f.chordChangesPerMinute * f.seconds / 60.0, 7.0, 1e-9) << "E major stays out";
    // The stray E major brings G#, outside C major: one tone among all
    // those of the chords (three each) and the bass notes.
    const int tones = 10 * 3 + 10;
    EXPECT_NEAR(f.outsideKeyShare, 1.0 / tones, 1e-12);
}

TEST(Harmony, NotesOutsideTheKeyCountPerToneOfTheirChordAndArpeggio) {
    // Nine notes of C major and one F#, then one note with an arpeggio that
    // adds a minor third (Eb, outside) and a fifth.
    music::Module m;
    m.samples = {sine("tone", 64)};
    music::Pattern p(4);
    const int scale[9] = {0, 2, 4, 5, 7, 9, 11, 12, 14};
    for (int i = 0; i < 9; ++i) p.at(i * 4, 0) = {kC3 - 12 + scale[i], 1, 0, 0};
    p.at(36, 0) = {kC3 + 6, 1, 0, 0};
    p.at(40, 0) = {kC3, 1, 0x0, 0x37};
    m.patterns = {p};
    m.order = {0};
    const music::Figures inC = measure(m, {.channelsAlone = false, .keyTonic = 0, .keyMode = "major"});
    EXPECT_NEAR(inC.outsideKeyShare, 2.0 / 13, 1e-12);
    // In C minor, E, A, B and F# are the strangers and Eb belongs.
    const music::Figures inCm = measure(m, {.channelsAlone = false, .keyTonic = 0, .keyMode = "minor"});
    EXPECT_NEAR(inCm.outsideKeyShare, 4.0 / 13, 1e-12);
    const music::Figures noKey = measure(m);
    EXPECT_EQ(noKey.outsideKeyShare, 0.0);
}

TEST(Form, CopiedBarsAndReplayedPatternsAreReturns) {
    // Pattern 0's third bar repeats its first exactly; the order list plays
    // pattern 0, pattern 1, then pattern 0 again.
    music::Module m;
    m.samples = {sine("tone", 64)};
    music::Pattern a(4), b(4);
    for (int bar = 0; bar < 4; ++bar)
        for (int st = 0; st < 16; st += 4) {
            a.at(bar * 16 + st, 0) = {kC3 - 12 + (bar == 2 ? 0 : bar) + st / 4, 1, 0, 0};
            b.at(bar * 16 + st, 0) = {kC3 - 5 + bar + st / 4, 1, 0, 0};
        }
    m.patterns = {a, b};
    m.order = {0, 1, 0};
    const music::Figures f = measure(m);
    EXPECT_NEAR(f.repeatedBarShare, 5.0 / 12, 1e-12) << "bar 3 and the four bars of the replay";
    EXPECT_NEAR(f.copiedChannelBarShare, 5.0 / 12, 1e-12);
    EXPECT_NEAR(f.replayedPatternShare, 1.0 / 3, 1e-12);
    // Without the replay only the copied bar returns, and a note on another
    // channel is a channel-bar of its own.
    b.at(17, 1) = {kC3, 1, 0, 0};
    m.patterns = {a, b};
    m.order = {0, 1};
    const music::Figures once = measure(m);
    EXPECT_NEAR(once.repeatedBarShare, 1.0 / 8, 1e-12);
    EXPECT_NEAR(once.copiedChannelBarShare, 1.0 / 9, 1e-12);
    EXPECT_EQ(once.replayedPatternShare, 0.0);
}

// A held note at the given volume for a whole pattern, optionally fading
// out by volume slides over rows [fadeFrom, fadeTo).
music::Pattern held(int volume, int fadeFrom = -1, int fadeTo = -1) {
    music::Pattern p(4);
    p.at(0, 0) = {kC3, 1, 0xC, volume};
    for (int r = std::max(fadeFrom, 1); r < fadeTo; ++r) p.at(r, 0) = {-1, 0, 0xA, 0x04};
    return p;
}

TEST(Dynamics, EightBarBlocksStepAndVolumeSlidesFadeAtSections) {
    music::Module m;
    m.samples = {sine("tone", 64)};
    // Loud, soft (12 dB under), loud: two patterns a block.
    m.patterns = {held(64), held(16)};
    m.order = {0, 0, 1, 1, 0, 0};
    const music::Figures f = measure(m);
    ASSERT_EQ(f.blockLoudness.size(), 3u);
    EXPECT_NEAR(f.largestBlockStep, 12.04, 0.3);
    EXPECT_NEAR(f.medianBlockStep, 12.04, 0.3);
    EXPECT_EQ(f.volumeFades, 0);
    struct Case {
        int from, to, fades;
    };
    // A fade over the pattern's last 12 rows leads out of it into the next;
    // the same in its middle, or over 5 rows, is no fade of a section.
    for (const Case c : {Case{52, 64, 1}, Case{20, 32, 0}, Case{59, 64, 0}}) {
        m.patterns = {held(64), held(64, c.from, c.to)};
        m.order = {0, 1, 0};
        EXPECT_EQ(measure(m).volumeFades, c.fades) << "rows " << c.from << "-" << c.to;
    }
}

TEST(Slides, TheLeadsNotesThatSlideInPitch) {
    // Eight notes of the lead: one glides in (3xx), one bends up later on
    // (1xx), one has a 1xx without a speed, which moves nothing.
    music::Module m;
    m.samples = {sine("lead", 64), sine("other", 32)};
    music::Pattern p(4);
    for (int i = 0; i < 8; ++i) p.at(i * 8, 0) = {kC3 + i, 1, 0, 0};
    p.at(8, 0) = {kC3 + 1, 1, 0x3, 0x20};
    p.at(19, 0) = {-1, 0, 0x1, 0x04};
    p.at(27, 0) = {-1, 0, 0x1, 0x00};
    for (int r = 0; r < 64; r += 16) p.at(r, 1) = {kC3, 2, 0x2, 0x04};  // another part's slides do not count
    m.patterns = {p};
    m.order = {0};
    const music::Figures f = measure(m);
    EXPECT_EQ(f.leadNotes, 8);
    EXPECT_NEAR(f.leadSlideShare, 2.0 / 8, 1e-12);
}

// Clicks at note starts on channel 0: a held note (row 0), then a second
// start at row 3 (0.36 s) or row 5 (0.6 s).
struct StartCase {
    const char* name;
    music::Sample first;
    music::Cell second;
    int secondRow;
    int clicks;
};

const music::Sample kOneShot = sine("one-shot", 64, 8000, false);  // 0.48 s at C-3

TEST(NoteStarts, AStartClicksWhenItBeginsMidWaveOrCutsAnotherSoundStillRinging) {
    const StartCase cases[] = {
        // 9xx: 256 frames into a sine of 83 frames lands mid-wave, into one
        // of 64 on a zero crossing.
        {"offset mid-wave", sine("83", 83), {kC3, 1, 0x9, 0x01}, 3, 1},
        {"offset at a zero crossing", sine("64", 64), {kC3, 1, 0x9, 0x01}, 3, 0},
        // A second sample cuts the first while it still sounds...
        {"cuts a ringing one-shot", kOneShot, {kC3, 2, 0, 0}, 3, 1},
        {"cuts a ringing loop", sine("64", 64), {kC3, 2, 0, 0}, 5, 1},
        // ... or after it has played to its end, or after it was cut.
        {"after the one-shot ended", kOneShot, {kC3, 2, 0, 0}, 5, 0},
        // The same sample struck again is the instrument's own articulation.
        {"the same sample again", kOneShot, {kC3 + 2, 1, 0, 0}, 3, 0},
        // A quiet ringing voice is no click.
        {"cuts a faint one-shot", sine("faint", 64, 8000, false, 0.08), {kC3, 2, 0, 0}, 3, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        music::Module m;
        m.samples = {c.first, sine("second", 50)};
        music::Pattern p(4);
        p.at(0, 0) = {kC3, 1, 0, 0};
        p.at(c.secondRow, 0) = c.second;
        p.at(20, 0) = {-1, 0, 0xC, 0};
        m.patterns = {p};
        m.order = {0};
        const music::Figures f = measure(m);
        EXPECT_EQ(f.startClicks, c.clicks);
        if (c.clicks) {
            ASSERT_EQ(f.startClickSeconds.size(), 1u);
            EXPECT_NEAR(f.startClickSeconds[0], c.secondRow * 0.12, 0.002);
        }
    }
    // A voice cut by EC0 just before has decayed.
    music::Module m;
    m.samples = {kOneShot, sine("second", 50)};
    music::Pattern p(4);
    p.at(0, 0) = {kC3, 1, 0, 0};
    p.at(2, 0) = {-1, 0, 0xE, 0xC0};
    p.at(3, 0) = {kC3, 2, 0, 0};
    m.patterns = {p};
    m.order = {0};
    EXPECT_EQ(measure(m).startClicks, 0);
}

}  // namespace
}  // namespace lumi::musictest
