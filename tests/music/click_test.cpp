// The click finder: on small made-up signals whose clicks are known, then on
// small modules played through libopenmpt, where the note onsets come from
// the pattern data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "tools/music/measure.h"
#include "tools/music/module.h"

namespace lumi::musictest {
namespace {

constexpr int kRate = sound::kSampleRate;
constexpr double kPi = 3.14159265358979323846;

std::size_t frameAt(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

std::vector<float> stereo(const std::vector<double>& mono) {
    std::vector<float> lr;
    for (double v : mono) {
        lr.push_back(static_cast<float>(v));
        lr.push_back(static_cast<float>(v));
    }
    return lr;
}

// A held 220 Hz sine at half scale that fades in and out over 10 ms.
std::vector<double> heldSine(double seconds) {
    const std::size_t n = frameAt(seconds), fade = frameAt(0.010);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double edge = std::min(1.0, double(std::min(i, n - 1 - i)) / double(fade));
        x[i] = 0.5 * edge * std::sin(2 * kPi * 220.0 * double(i) / kRate);
    }
    return x;
}

// Plucked notes: a bright tone that starts at full swing at once and decays.
// The notes overlap.
struct Plucks {
    std::vector<double> x;
    std::vector<std::size_t> onsets;
};
Plucks plucks(double seconds) {
    Plucks p;
    p.x.assign(frameAt(seconds), 0.0);
    const double hz[4] = {110.0, 146.8, 196.0, 261.6};
    for (int k = 0; k < 4; ++k) {
        const std::size_t on = frameAt(0.1 + 0.25 * k);
        for (std::size_t i = on; i < p.x.size(); ++i) {
            const double t = double(i - on) / kRate;
            double v = 0;
            for (int h = 1; h <= 6; ++h) v += std::cos(2 * kPi * h * hz[k] * t) / std::pow(h, 1.5);
            p.x[i] += 0.15 * v * std::exp(-t / 0.25);
        }
        p.onsets.push_back(on);
    }
    return p;
}

// Fades the last 10 ms out, so that the signal does not stop mid-wave.
void fadeOut(std::vector<double>& x) {
    const std::size_t fade = std::min(x.size(), frameAt(0.010));
    for (std::size_t k = 0; k < fade; ++k) x[x.size() - 1 - k] *= double(k) / double(fade);
}

int clicksIn(const std::vector<double>& x, const std::vector<std::size_t>& onsets) {
    return static_cast<int>(music::findClicks(stereo(x), onsets).size());
}

// A waveform with a jump in every cycle, as a saw or square sample plays:
// its edges are its tone, not clicks, however low the note. It fades in.
Plucks buzz(double hz, bool square) {
    Plucks p;
    p.x.assign(frameAt(1.0), 0.0);
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        const double phase = std::fmod(hz * double(i) / kRate, 1.0);
        const double fadeIn = std::min(1.0, double(i) / double(frameAt(0.010)));
        p.x[i] = 0.3 * fadeIn * (square ? (phase < 0.5 ? 1.0 : -1.0) : 2 * phase - 1);
    }
    return p;
}

// A note whose sample brings in a burst of noise 15 ms after its onset, as
// a snare does after its first thump: a sound, not a click.
Plucks lateNoise() {
    Plucks p;
    p.x.assign(frameAt(1.0), 0.0);
    std::uint32_t seed = 12345;
    const std::size_t on = frameAt(0.3), noiseAt = on + frameAt(0.015);
    for (std::size_t i = on; i < p.x.size(); ++i) {
        const double t = double(i - on) / kRate;
        p.x[i] = 0.3 * std::sin(2 * kPi * 80.0 * t) * std::exp(-t / 0.1);
        if (i >= noiseAt) {
            seed = seed * 1664525u + 1013904223u;
            p.x[i] += 0.4 * (double(seed >> 8) / double(1u << 23) - 1.0) * std::exp(-double(i - noiseAt) / kRate / 0.03);
        }
    }
    p.onsets.push_back(on);
    return p;
}

Plucks sineNote() { return {heldSine(1.0), {}}; }
Plucks pluckedNotes() { return plucks(1.2); }

struct SignalCase {
    const char* name;
    Plucks (*make)();
    std::function<void(std::vector<double>&)> spoil;
    int fewest, most;
};

void jumpFrom(std::vector<double>& x, double seconds, double by) {
    for (std::size_t i = frameAt(seconds); i < x.size(); ++i) x[i] += by;
}
// Silence from the first crest after the given time until the next note.
void cutAtCrest(std::vector<double>& x, double seconds, double until) {
    std::size_t i = frameAt(seconds);
    while (i + 1 < x.size() && !(std::abs(x[i]) > 0.1 && std::abs(x[i + 1]) < std::abs(x[i]))) ++i;
    for (; i < std::min(x.size(), frameAt(until)); ++i) x[i] = 0.0;
}

const SignalCase kSignals[] = {
    {"clean sine", sineNote, [](std::vector<double>&) {}, 0, 0},
    {"plucked notes", pluckedNotes, [](std::vector<double>&) {}, 0, 0},
    {"low saw", [] { return buzz(41.2, false); }, [](std::vector<double>&) {}, 0, 0},
    {"low square", [] { return buzz(55.0, true); }, [](std::vector<double>&) {}, 0, 0},
    {"noise late in a note", lateNoise, [](std::vector<double>&) {}, 0, 0},
    {"sine with a step", sineNote, [](std::vector<double>& x) { jumpFrom(x, 0.5, 0.05); }, 1, 1},
    {"plucks with a step", pluckedNotes, [](std::vector<double>& x) { jumpFrom(x, 0.47, 0.05); }, 1, 1},
    {"sine cut hard at a crest", sineNote, [](std::vector<double>& x) { cutAtCrest(x, 0.5, 1e9); }, 1, 1},
    {"pluck cut hard at a crest", pluckedNotes, [](std::vector<double>& x) { cutAtCrest(x, 0.45, 0.6); }, 1, 2},
    {"three steps, two within 50 ms", sineNote,
     [](std::vector<double>& x) {
         jumpFrom(x, 0.30, 0.05);
         jumpFrom(x, 0.34, -0.05);
         jumpFrom(x, 0.60, 0.05);
     },
     2, 2},
    // A jump hidden in the sine's own slope changes.
    {"sine with a tiny step", sineNote, [](std::vector<double>& x) { jumpFrom(x, 0.5, 0.001); }, 0, 0},
    // Under -50 dBFS a jump goes unheard, even in a quiet passage.
    {"quiet sine with a tiny step", sineNote,
     [](std::vector<double>& x) {
         for (double& v : x) v *= 0.02;
         jumpFrom(x, 0.5, 0.002);
     },
     0, 0},
    {"a 3 ms blip of noise", sineNote,
     [](std::vector<double>& x) {
         std::uint32_t seed = 99;
         for (std::size_t i = frameAt(0.5); i < frameAt(0.503); ++i) {
             seed = seed * 1664525u + 1013904223u;
             x[i] += 0.2 * (double(seed >> 8) / double(1u << 23) - 1.0);
         }
     },
     1, 1},
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ClickSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ClickSignals, CountsJumpsButNotNotesOrTheirAttacks) {
    const SignalCase& c = GetParam();
    Plucks p = c.make();
    std::vector<double>& x = p.x;
    const std::vector<std::size_t>& onsets = p.onsets;
    c.spoil(x);
    fadeOut(x);
    const int n = clicksIn(x, onsets);
    EXPECT_GE(n, c.fewest);
    EXPECT_LE(n, c.most);
}

INSTANTIATE_TEST_SUITE_P(Signals, ClickSignals, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             std::string s;
                             for (const char* q = info.param.name; *q; ++q)
                                 if (std::isalnum(static_cast<unsigned char>(*q))) s += *q;
                             return s;
                         });

TEST(ClickFinder, APluckWhoseOnsetThePatternDataDoesNotShowIsAClick) {
    // The attack is as sudden as a click; only the onset tells them apart.
    Plucks p = plucks(1.2);
    fadeOut(p.x);
    EXPECT_EQ(clicksIn(p.x, p.onsets), 0);
    std::vector<std::size_t> allButThird = p.onsets;
    allButThird.erase(allButThird.begin() + 2);
    const std::vector<double> at = music::findClicks(stereo(p.x), allButThird);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(at[0], double(p.onsets[2]) / kRate, 0.002);
}

TEST(ClickFinder, ReportsWhereEachClickStartsAndHearsEitherSide) {
    std::vector<double> x = heldSine(1.0);
    std::vector<float> lr = stereo(x);
    // A jump in the right channel only.
    for (std::size_t i = frameAt(0.4); i < frameAt(0.7); ++i) lr[2 * i + 1] += 0.05f;
    const std::vector<double> at = music::findClicks(lr, {});
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0], 0.4, 0.001);
    EXPECT_NEAR(at[1], 0.7, 0.001);
    EXPECT_TRUE(music::findClicks({}, {}).empty());
}

// Modules: a note's onset is taken from its row, delayed by EDx and repeated
// by E9x. (libopenmpt itself smooths a sample that ends mid-wave and ramps
// volume changes; a sample loop whose ends do not meet it plays as it is.)
const music::PlayedPiece kFixture{"fixture", "", music::kNoScore, 100, false};

music::Module toneModule(bool loopMeets) {
    music::Module m;
    music::Sample s;
    s.name = "tone";
    // Starts at full swing at once, so every note begins with a jump.
    for (int i = 0; i < 64 * 100; ++i) s.data.push_back(static_cast<float>(0.8 * std::cos(2 * kPi * i / 64.0)));
    s.loopStart = 64 * 20;
    s.loopLength = 64 * 80 - (loopMeets ? 0 : 16);
    m.samples.push_back(s);
    music::Pattern p(4);
    auto fadeAway = [&](int ch, int from) {
        for (int row = from; row < from + 4; ++row) p.at(row, ch).effect = 0xA, p.at(row, ch).param = 0x04;
    };
    p.at(0, 0) = music::Cell{12, 1, 0, 0};
    fadeAway(0, 40);
    p.at(4, 1) = music::Cell{19, 1, 0xE, 0xD3};   // delayed by three ticks
    p.at(20, 1) = music::Cell{14, 1, 0xE, 0x92};  // struck again every two ticks
    fadeAway(1, 30);
    p.at(36, 2) = music::Cell{24, 1, 0x9, 0x10};  // from a sample offset
    fadeAway(2, 44);
    m.patterns = {p};
    m.order = {0};
    return m;
}

TEST(ClickFinder, NoteAttacksInAModuleAreNotClicksButALoopThatDoesNotMeetIs) {
    const music::Figures clean =
        music::measurePiece(music::writeProTracker(toneModule(true)), kFixture, {.channelsAlone = false});
    EXPECT_EQ(clean.clicks, 0);
    auto missesClicks = [](const std::vector<music::Miss>& misses) {
        return std::any_of(misses.begin(), misses.end(), [](const music::Miss& m) { return m.id == "clicks"; });
    };
    EXPECT_FALSE(missesClicks(music::missedTargets(clean, kFixture)));
    const music::Figures broken =
        music::measurePiece(music::writeProTracker(toneModule(false)), kFixture, {.channelsAlone = false});
    // Channel 0's loop comes round every 0.62 s from 0.15 s until it fades at 4.8 s.
    EXPECT_GE(broken.clicks, 5);
    EXPECT_TRUE(missesClicks(music::missedTargets(broken, kFixture)));
}

TEST(ClickFinder, AnArpeggioPastTheHighestNoteStopsTheVoiceAndClicks) {
    // ProTracker has no period beyond B-3: arpeggio steps past it halt the
    // voice for their tick.
    music::Module m;
    music::Sample s;
    s.name = "sine";
    for (int i = 0; i < 64; ++i) s.data.push_back(static_cast<float>(0.7 * std::sin(2 * kPi * i / 64.0)));
    s.loopStart = 0;
    s.loopLength = 64;
    m.samples.push_back(s);
    music::Pattern p(4);
    p.at(0, 0) = music::Cell{26, 1, 0x0, 0x07};  // D-3: up to A-3, inside the table
    p.at(32, 0) = music::Cell{26, 1, 0x0, 0x0C};  // D-3: up to D-4, outside
    p.at(63, 0).effect = 0xC;
    // Glasshouse's tempo: the voice stops for 33 ms on two ticks of the row.
    p.at(0, 1).effect = 0xF;
    p.at(0, 1).param = 76;
    m.patterns = {p};
    m.order = {0};
    const music::Figures f = music::measurePiece(music::writeProTracker(m), kFixture, {.channelsAlone = false});
    ASSERT_FALSE(f.clickSeconds.empty());
    const double rowSeconds = 6 * 2.5 / 76;
    EXPECT_GE(f.clickSeconds.front(), 32 * rowSeconds) << "the arpeggio inside the table clicks";
}

}  // namespace
}  // namespace lumi::musictest
