// The ProTracker writer: the bytes it lays down for a small module, read
// back by the independent reader, and the modules it refuses to write.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/music/module_reader.h"
#include "tools/music/module.h"

namespace lumi::musictest {
namespace {

// Builds the module both tests start from. Pattern 0 appears twice in the order, so the song
// length (3) differs from the number of stored patterns (2) and a mix-up of the two would show.
music::Module small() {
    music::Module m;
    m.title = "small";
    music::Sample looped;
    looped.name = "looped";
    looped.data.assign(400, 0.5f);
    looped.data[0] = -1.0f;
    looped.loopStart = 100;
    // The loop ends exactly at the sample's end, 100 + 300 = 400, which the writer must still
    // accept.
    looped.loopLength = 300;
    looped.volume = 40;
    looped.finetune = -3;
    music::Sample once;
    once.name = "once";
    once.data.assign(64, 0.25f);
    m.samples = {looped, once};
    music::Pattern p(4);
    // Notes 0 and 35 are the two ends of the range the writer takes. The cell in row 63 has note
    // -1, meaning no note, so its effect must survive alone.
    p.at(0, 0) = {0, 1, 0xF, 6};    // C-1
    p.at(1, 3) = {35, 2, 0xC, 33};  // B-3
    p.at(63, 2) = {-1, 0, 0xA, 0x01};
    m.patterns = {p, music::Pattern(4)};
    m.order = {0, 1, 0};
    return m;
}

TEST(ProTrackerWriter, WritesHeaderPatternsAndSamplesWhereTheyBelong) {
    const std::vector<std::uint8_t> bytes = music::writeProTracker(small());
    // The header takes 1084 bytes, each pattern 64 rows * 4 channels * 4 bytes = 1024, and the
    // samples follow at one byte per value.
    ASSERT_EQ(bytes.size(), 1084u + 2 * 1024u + 400u + 64u);
    const ModFile f = parseMod(bytes);
    EXPECT_EQ(f.title, "small");
    EXPECT_EQ(f.tag, "M.K.");
    EXPECT_EQ(f.songLength, 3);
    EXPECT_EQ(f.order, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(f.patternCount, 2);
    EXPECT_EQ(f.samples[0].name, "looped");
    EXPECT_EQ(f.samples[0].length, 400);
    EXPECT_EQ(f.samples[0].volume, 40);
    EXPECT_EQ(f.samples[0].finetune, 0x0D);  // -3 as a nibble
    EXPECT_EQ(f.samples[0].loopStart, 100);
    EXPECT_EQ(f.samples[0].loopLength, 300);
    EXPECT_EQ(f.samples[1].loopLength, 2);  // no loop
    EXPECT_EQ(f.samples[2].length, 0);
    const ModCell& a = f.cell(0, 0, 0);
    EXPECT_EQ(a.period, 856);
    EXPECT_EQ(a.sample, 1);
    EXPECT_EQ(a.effect, 0xF);
    EXPECT_EQ(a.param, 6);
    const ModCell& b = f.cell(0, 1, 3);
    EXPECT_EQ(b.period, 113);
    EXPECT_EQ(b.sample, 2);
    EXPECT_EQ(b.param, 33);
    EXPECT_EQ(f.cell(0, 63, 2).effect, 0xA);
    // Pattern 1 was left untouched, so an empty cell must be stored as period 0 and not as note 0,
    // whose period is 856.
    EXPECT_EQ(f.cell(1, 0, 0).period, 0);
    // sample data: 8-bit signed, full scale to 127
    EXPECT_EQ(static_cast<std::int8_t>(bytes[1084 + 2048]), -127);
    // 0.5 * 127 = 63.5 rounds to 64 and 0.25 * 127 = 31.75 to 32. Offset 400 is the first byte of
    // the second sample, right behind the first.
    EXPECT_EQ(static_cast<std::int8_t>(bytes[1084 + 2048 + 1]), 64);
    EXPECT_EQ(static_cast<std::int8_t>(bytes[1084 + 2048 + 400]), 32);
}

TEST(ProTrackerWriter, RefusesWhatAProTrackerFileCannotHold) {
    // Several cases go just past a limit: note 36 follows the highest note 35, 32 samples exceed
    // the format's 31, and 100 + 302 = 402 overruns 400 values while staying even.
    const std::vector<std::pair<const char*, std::function<void(music::Module&)>>> cases = {
        {"odd sample length", [](music::Module& m) { m.samples[1].data.push_back(0.0f); }},
        {"loop past the end", [](music::Module& m) { m.samples[0].loopLength = 302; }},
        {"odd loop start", [](music::Module& m) { m.samples[0].loopStart = 101; }},
        {"note above B-3", [](music::Module& m) { m.patterns[0].at(5, 1).note = 36; }},
        {"eight channels", [](music::Module& m) { m.channels = 8; }},
        {"no order", [](music::Module& m) { m.order.clear(); }},
        {"32 samples", [](music::Module& m) { m.samples.resize(32, m.samples[1]); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        // A fresh module for each case keeps the changes from adding up.
        music::Module m = small();
        change(m);
        EXPECT_THROW(music::writeProTracker(m), std::runtime_error);
    }
}

}  // namespace
}  // namespace lumi::musictest
