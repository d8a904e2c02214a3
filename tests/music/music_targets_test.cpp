// The measuring program's figures: first on small modules whose rhythms,
// effects and levels are known, then the targets every shipped piece meets
// as the musicdisk plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "tests/music/module_reader.h"
#include "tools/music/measure.h"
#include "tools/music/module.h"

namespace lumi::musictest {
namespace {

const std::string kRoot = LUMI_ROOT;

music::Sample squareLoop() {
    music::Sample s;
    s.name = "square";
    for (int i = 0; i < 4096; ++i) s.data.push_back((i / 32) % 2 ? 0.5f : -0.5f);
    s.loopStart = 0;
    s.loopLength = 4096;
    return s;
}

const music::PlayedPiece kFixture{"fixture", "", music::kNoScore, 100, false};

// One 64-row pattern: four bars of 16 rows.
music::Module fixtureModule() {
    music::Module m;
    m.title = "fixture";
    m.samples.push_back(squareLoop());
    music::Pattern p(4);
    auto note = [&](int row, int ch, int effect = 0, int param = 0) {
        p.at(row, ch) = music::Cell{24, 1, effect, param};
    };
    // Channel 0: quarter notes in bars 0-2, two eighths in bar 3.
    for (int bar = 0; bar < 3; ++bar)
        for (int st = 0; st < 16; st += 4) note(bar * 16 + st, 0);
    note(48, 0);
    note(50, 0);
    // Channel 1: a note with a different effect in each bar; volume and
    // speed do not count as effects.
    note(0, 1, 0x1, 0x04);   // pitch slide up
    note(17, 1, 0x4, 0x34);  // vibrato
    note(34, 1, 0xE, 0x93);  // retrigger
    note(51, 1, 0xC, 0x20);  // volume
    p.at(52, 1).effect = 0xA;  // volume slide without a note
    p.at(52, 1).param = 0x02;
    p.at(0, 3).effect = 0xF;
    p.at(0, 3).param = 6;
    m.patterns.push_back(p);
    m.order = {0};
    return m;
}

TEST(Measuring, CountsRhythmsAndEffectKindsFromThePatternData) {
    const music::Figures f =
        music::measurePiece(music::writeProTracker(fixtureModule()), kFixture, {.channelsAlone = false});
    ASSERT_EQ(f.channels.size(), 4u);
    EXPECT_EQ(f.channels[0].bars, 4);
    EXPECT_EQ(f.channels[0].patterns, 2);
    EXPECT_DOUBLE_EQ(f.channels[0].commonestShare, 0.75);
    // Each of channel 1's bars has its one note on another row.
    EXPECT_EQ(f.channels[1].patterns, 4);
    EXPECT_DOUBLE_EQ(f.channels[1].commonestShare, 0.25);
    EXPECT_EQ(f.channels[2].bars, 0);
    EXPECT_EQ(f.fewestPatterns, 0);
    EXPECT_NEAR(f.rhythmsPerMinute, 6 / (f.seconds / 60.0), 1e-9);
    const std::vector<std::string> want = {"pitch slide up", "retrigger", "vibrato", "volume slide"};
    EXPECT_EQ(f.effectKinds, want);
    EXPECT_TRUE(f.pitchSlides);
}

TEST(Measuring, ChannelsRenderedAloneShowHowFarApartTheirLevelsAre) {
    // Two channels hold the same note, one at volume 64 and one at 16:
    // 12 dB apart, each rendered alone.
    music::Module m;
    m.samples.push_back(squareLoop());
    music::Pattern p(4);
    p.at(0, 0) = music::Cell{24, 1, 0xC, 64};
    p.at(0, 1) = music::Cell{24, 1, 0xC, 16};
    p.at(63, 2).effect = 0xC;  // the pattern runs out on a silent row
    m.patterns = {p, p};
    m.order = {0, 1};
    const music::Figures f = music::measurePiece(music::writeProTracker(m), kFixture);
    ASSERT_EQ(f.channels.size(), 4u);
    EXPECT_NEAR(f.channels[0].loudness - f.channels[1].loudness, 12.04, 0.3);
    // The silent channels take no part in the spread.
    EXPECT_NEAR(f.channelSpread, 12.04, 0.3);
    // Channels 0 and 1 sit on opposite sides of the stereo field, which the
    // player narrows: the same square 12 dB apart leaves a side signal well
    // under the mid, and at equal volumes none at all.
    EXPECT_NEAR(f.sideToMid, -13.6, 1.0);
    p.at(0, 1).param = 64;
    m.patterns = {p, p};
    const music::Figures even = music::measurePiece(music::writeProTracker(m), kFixture, {.channelsAlone = false});
    EXPECT_LT(even.sideToMid, -60.0);
    EXPECT_GT(even.correlation, 0.999);
    EXPECT_LT(f.truePeak, 0.0);
    EXPECT_GT(f.integrated, -40.0) << "the meter hears the square";
}

// The targets each piece misses for now (tests/music/known_misses.txt): a
// piece name, a colon and target ids. An empty list is a list too: every
// piece meets every target; a file that cannot be read gives nothing.
std::optional<std::map<std::string, std::set<std::string>>> knownMisses() {
    std::ifstream in(kRoot + "/tests/music/known_misses.txt");
    if (!in) return std::nullopt;
    std::map<std::string, std::set<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream ids(line.substr(colon + 1));
        std::set<std::string>& set = out[line.substr(0, colon)];
        for (std::string id; ids >> id;) set.insert(id);
    }
    return out;
}

// Compares what a piece misses with the list: both ways.
void expectKnownMisses(const std::string& piece, const std::set<std::string>& missed, const std::string& detail) {
    const auto all = knownMisses();
    ASSERT_TRUE(all.has_value()) << "tests/music/known_misses.txt cannot be read";
    const auto it = all->find(piece);
    const std::set<std::string> known = it == all->end() ? std::set<std::string>{} : it->second;
    for (const std::string& id : missed)
        EXPECT_TRUE(known.count(id)) << piece << " now misses '" << id << "'" << detail;
    for (const std::string& id : known)
        EXPECT_TRUE(missed.count(id)) << piece << " now meets '" << id
                                      << "': take it off tests/music/known_misses.txt";
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, PieceMovesSitsAtItsLoudnessAndKeepsItsForm) {
    const music::PlayedPiece& p = music::kPlayedPieces[GetParam()];
    const std::vector<std::uint8_t> bytes = readFile(kRoot + "/" + p.path);
    ASSERT_FALSE(bytes.empty()) << p.path;
    const music::Figures f = music::measurePiece(bytes, p);
    const bool mo3 = p.composerIndex == music::kMo3Score;
    SCOPED_TRACE(p.name);
    // Rhythm.
    EXPECT_GE(f.rhythmsPerMinute, 14.0);
    for (std::size_t c = 0; c < f.channels.size(); ++c) {
        EXPECT_GT(f.channels[c].patterns, 3) << "channel " << c << " (" << f.channels[c].role << ")";
        EXPECT_LE(f.channels[c].commonestShare, 0.60) << "channel " << c << " (" << f.channels[c].role << ")";
    }
    // Balance.
    EXPECT_LE(f.channelSpread, mo3 ? 8.0 : 6.0);
    EXPECT_LE(f.harmonyUnderLead, 5.0);
    // Loudness.
    EXPECT_NEAR(f.atTargetVolume, -19.0, 1.0);
    EXPECT_LE(f.truePeak, -1.0);
    EXPECT_GE(f.openingVsBody, p.startsSoftly ? -10.0 : -8.0);
    // Expression.
    EXPECT_GE(f.effectKinds.size(), 6u);
    // Form and stereo.
    if (mo3) {
        EXPECT_GE(f.sideToMid, -13.0);
        EXPECT_LE(f.sideToMid, -8.0);
    }
    if (p.composerIndex == music::kMo3Score || p.composerIndex == 4) {
        EXPECT_GE(f.buildRise, 8.0);
    }
    if (p.composerIndex == 6) {
        EXPECT_LE(f.endingVsBody, -6.0) << "Last Tram Home ends quietly";
    }
    if (p.composerIndex == 7) {
        EXPECT_GE(f.loudnessRange, 3.0) << "the bonus changes level between sections";
    }
    // Every target of the music, against the list of those it misses for now.
    std::set<std::string> missed;
    std::string detail;
    for (const music::Miss& m : music::missedTargets(f, p)) {
        missed.insert(m.id);
        detail += "\n  " + m.id + ": " + m.text;
    }
    for (double t : f.clickSeconds) detail += "\n  click in the mix at " + std::to_string(t) + " s";
    for (std::size_t i = 0; i < f.startClickWhy.size() && i < 10; ++i) detail += "\n  click at " + f.startClickWhy[i];
    expectKnownMisses(p.name, missed, detail);
    RecordProperty("lufs_at_volume", std::to_string(f.atTargetVolume));
    RecordProperty("rhythms_per_minute", std::to_string(f.rhythmsPerMinute));
    RecordProperty("clicks", std::to_string(f.clicks));
}

INSTANTIATE_TEST_SUITE_P(Pieces, Targets, ::testing::Range(0, 9));

TEST(Targets, AtLeastFourPiecesSlideInPitch) {
    int sliding = 0, leadsSliding = 0;
    std::string shares;
    for (int i = 0; i < 8; ++i) {
        const music::PlayedPiece& p = music::kPlayedPieces[i];
        const music::Figures f = music::measurePiece(readFile(kRoot + "/" + p.path), p, {.channelsAlone = false});
        sliding += f.pitchSlides ? 1 : 0;
        leadsSliding += f.leadSlideShare >= music::kLeadSlideShare ? 1 : 0;
        shares += " " + std::to_string(f.leadSlideShare);
    }
    EXPECT_GE(sliding, 4);
    std::set<std::string> missed;
    if (leadsSliding < music::kSlidingPieces) missed.insert("sliding-pieces");
    expectKnownMisses("all", missed, "; lead notes that slide:" + shares);
}

}  // namespace
}  // namespace lumi::musictest
