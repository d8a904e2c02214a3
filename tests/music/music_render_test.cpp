// Listening checks: every module rendered through libopenmpt with the
// player's settings, as the musicdisk plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/music/module_reader.h"
#include "tests/music/render.h"

namespace lumi::musictest {
namespace {

const std::string kRoot = LUMI_ROOT;

struct Piece {
    const char* path;
    const char* type;
    double minSeconds, maxSeconds;
    int targetVolume;
};
const Piece kPieces[9] = {
    {"music/1 - Copper Morning.mod", "mod", 150, 240, 80},
    {"music/2 - Paper Lanterns.mod", "mod", 150, 240, 75},
    {"music/3 - Northbound Signal.mod", "mod", 150, 240, 78},
    {"music/4 - Glasshouse.mod", "mod", 150, 240, 60},
    {"music/5 - Lumen Drift.mod", "mod", 150, 240, 95},
    {"music/6 - Rust and Velvet.mod", "mod", 150, 240, 100},
    {"music/7 - Last Tram Home.mod", "mod", 150, 240, 68},
    {"content/music/bonus.mod", "mod", 60, 120, 80},
    {"content/music/track5.mo3", "mo3", 150, 240, 95},
};

class Listening : public ::testing::TestWithParam<int> {};

TEST_P(Listening, PlaysItsLengthEndsQuietlyByItselfWithoutClippingOrGaps) {
    const Piece& p = kPieces[GetParam()];
    const std::vector<std::uint8_t> bytes = readFile(kRoot + "/" + p.path);
    ASSERT_FALSE(bytes.empty()) << p.path;
    const Rendered r = render(bytes);
    EXPECT_EQ(r.type, p.type);
    const Measures m = measure(r.lr);
    EXPECT_GE(m.seconds, p.minSeconds);
    EXPECT_LE(m.seconds, p.maxSeconds);
    // Played once it stops on its own, where libopenmpt says the song ends.
    EXPECT_NEAR(m.seconds, r.reportedSeconds, 0.25);
    EXPECT_LT(dB(m.tailRms), dB(m.rms) - 30) << "the last quarter second still sounds";
    EXPECT_LT(m.peak, 1.0) << "reaches full scale";
    EXPECT_GT(m.peak, 0.2) << "hardly audible";
    EXPECT_LE(m.longestInnerSilence, 2.0) << "a silence inside the piece";
    RecordProperty("seconds", std::to_string(m.seconds));
    RecordProperty("peak_dBFS", std::to_string(dB(m.peak)));
    RecordProperty("rms_dBFS", std::to_string(dB(m.rms)));
}

INSTANTIATE_TEST_SUITE_P(Modules, Listening, ::testing::Range(0, 9));

// The seven tracks, each at its target volume, are about equally loud; the
// MO3 that replaces track 5 matches the file it stands in for.
TEST(Loudness, TracksAtTargetVolumeLieWithinThreeDecibels) {
    double lo = 1e9, hi = -1e9;
    double track5 = 0;
    for (int i = 0; i < 7; ++i) {
        const Piece& p = kPieces[i];
        const Measures m = measure(render(readFile(kRoot + "/" + p.path)).lr);
        const double level = dB(m.rms * p.targetVolume / 100.0);
        if (i == 4) track5 = level;
        lo = std::min(lo, level);
        hi = std::max(hi, level);
        RecordProperty(std::string("level_") + std::to_string(i + 1), std::to_string(level));
    }
    EXPECT_LE(hi - lo, 3.0) << "quietest " << lo << " dB, loudest " << hi << " dB";
    const Measures mo3 = measure(render(readFile(kRoot + "/" + kPieces[8].path)).lr);
    EXPECT_NEAR(dB(mo3.rms * kPieces[8].targetVolume / 100.0), track5, 1.5);
}

}  // namespace
}  // namespace lumi::musictest
