// The committed music files: that the composer still makes them byte for
// byte, that the CRC table belongs to them, and their ProTracker structure,
// tempo and key.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "assets/track_checksums.h"
#include "tests/music/module_reader.h"
#include "tools/music/composer.h"
#include "tools/music/mo3.h"

namespace lumi::musictest {
namespace {

const std::string kRoot = LUMI_ROOT;

// The order matters: the same index selects a track's entry in kTrackFileCrc (first seven only),
// kTrackTempo, kTrackTonic and kTrackMode, and the piece from makePiece.
const char* const kModPaths[8] = {"music/1 - Copper Morning.mod", "music/2 - Paper Lanterns.mod",
                                  "music/3 - Northbound Signal.mod", "music/4 - Glasshouse.mod",
                                  "music/5 - Lumen Drift.mod",      "music/6 - Rust and Velvet.mod",
                                  "music/7 - Last Tram Home.mod",   "content/music/bonus.mod"};

TEST(MusicFiles, ComposerRemakesEveryCommittedFileByteForByte) {
    const std::vector<music::MusicFile> made = music::buildAllMusic();
    ASSERT_EQ(made.size(), 9u);
    for (const music::MusicFile& f : made) {
        SCOPED_TRACE(f.path);
        const std::vector<std::uint8_t> committed = readFile(kRoot + "/" + f.path);
        EXPECT_EQ(committed.size(), f.bytes.size());
        // std::mismatch reads as many bytes from the second range as the first one has, so unequal
        // sizes must not reach it.
        if (committed.size() != f.bytes.size()) continue;
        const auto diff = std::mismatch(committed.begin(), committed.end(), f.bytes.begin());
        EXPECT_TRUE(diff.first == committed.end()) << "first difference at byte " << (diff.first - committed.begin());
    }
    // The seven tracks and the bonus are where the player looks for them.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(made[static_cast<std::size_t>(i)].path, kModPaths[i]);
    EXPECT_EQ(made[8].path, "content/music/track5.mo3");
}

TEST(MusicFiles, Crc32IsTheStandardOne) {
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(music::crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(music::crc32(nullptr, 0), 0u);
}

TEST(MusicFiles, CrcTableMatchesEveryShippedTrack) {
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(kModPaths[i]);
        const std::vector<std::uint8_t> bytes = readFile(kRoot + "/" + kModPaths[i]);
        // readFile gives an empty vector for a missing file, and the altered copy below needs at
        // least one byte to change.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(music::crc32(bytes), kTrackFileCrc[i]);
        // one changed byte no longer passes
        std::vector<std::uint8_t> altered = bytes;
        // Flipping a single bit is enough, since a CRC-32 changes with every one-bit error.
        altered[altered.size() / 2] ^= 0x01;
        EXPECT_NE(music::crc32(altered), kTrackFileCrc[i]);
    }
}

TEST(MusicFiles, BonusModuleHasItsExactSize) {
    EXPECT_EQ(readFile(kRoot + "/content/music/bonus.mod").size(), 79204u);
}

// The parameter is an index into kModPaths; 7 is the bonus module, which some checks treat apart.
class ProTrackerFile : public ::testing::TestWithParam<int> {};

TEST_P(ProTrackerFile, IsAWellFormedFourChannelModule) {
    const std::vector<std::uint8_t> bytes = readFile(kRoot + "/" + kModPaths[GetParam()]);
    const ModFile m = parseMod(bytes);
    EXPECT_EQ(m.tag, "M.K.");
    ASSERT_GE(m.songLength, 1);
    ASSERT_LE(m.songLength, 128);
    EXPECT_LE(m.patternCount, 64);
    std::size_t sampleBytes = 0;
    for (const ModSample& s : m.samples) {
        SCOPED_TRACE(s.name);
        sampleBytes += static_cast<std::size_t>(s.length);
        EXPECT_LE(s.volume, 64);
        // A loop length of 2 bytes is ProTracker's mark for no loop, so only longer ones need to
        // fit inside the sample.
        if (s.loopLength > 2) {
            EXPECT_LE(s.loopStart + s.loopLength, s.length);
        }
    }
    // Everything behind the patterns must be sample data, with neither a missing nor a surplus
    // byte.
    EXPECT_EQ(m.sampleDataBytes, sampleBytes) << "file size does not match the sample table";

    // Only patterns that the song plays are examined; m.order already ends at the song's length.
    std::set<int> used;
    for (int o : m.order) used.insert(o);
    for (int p : used) {
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < 4; ++ch) {
                const ModCell& c = m.cell(p, row, ch);
                if (c.period != 0) {
                    EXPECT_GE(periodIndex(c.period), 0) << "period " << c.period << " pattern " << p;
                }
                // the song runs straight through its order list and so ends
                EXPECT_NE(c.effect, 0xB) << "position jump in pattern " << p;
                if (c.sample != 0) {
                    // This has to stop the test, because the next line indexes the 31 samples with
                    // the number less one.
                    ASSERT_LE(c.sample, 31);
                    EXPECT_GT(m.samples[c.sample - 1].length, 2) << "empty sample played";
                }
            }
        }
    }
    // Speed and tempo are set in the first row.
    int speed = 0, tempo = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const ModCell& c = m.cell(m.order[0], 0, ch);
        // Effect F carries two settings: parameters below 0x20 set the ticks per row, and those
        // from 0x20 up set the tempo.
        if (c.effect == 0xF && c.param > 0 && c.param < 0x20) speed = c.param;
        if (c.effect == 0xF && c.param >= 0x20) tempo = c.param;
    }
    EXPECT_GT(speed, 0);
    EXPECT_GT(tempo, 0);
    // With four rows to a beat, beats per minute are tempo * 6 / speed: tempo 125 at speed 6 gives
    // 125, at speed 3 it gives 250. The std::max keeps a missing speed, which the EXPECT above
    // lets through, from dividing by zero.
    EXPECT_EQ(tempo * 6 / std::max(speed, 1), music::kTrackTempo[GetParam()]) << "beats per minute";
    if (GetParam() < 7) {
        EXPECT_GE(used.size(), 8u) << "distinct patterns";
    }
}

// Pitch classes weighted by how long each note sounds (up to a bar), over
// the pitched samples; the drums' names begin with "perc".
TEST_P(ProTrackerFile, StaysInItsKeyAndEndsOnTheTonic) {
    const int index = GetParam();
    const ModFile m = parseMod(readFile(kRoot + "/" + kModPaths[index]));
    double weight[12] = {};
    int lastBassPc = -1;
    for (int ch = 0; ch < 4; ++ch) {
        int heldPc = -1, heldRows = 0;
        // Credits the note held so far, at most 16 rows of it. Percussion and the time before the
        // first note have heldPc -1 and add nothing.
        auto flush = [&]() {
            if (heldPc >= 0) weight[heldPc] += std::min(heldRows, 16);
        };
        // The sample number stays in force until another is named, so a note without one is judged
        // by the last sample set. This and the held note live outside the order loop because both
        // carry over from one pattern to the next.
        int current = 0;
        for (int o : m.order) {
            for (int row = 0; row < 64; ++row) {
                const ModCell& c = m.cell(o, row, ch);
                if (c.sample) current = c.sample;
                if (c.period) {
                    // The old note must be credited before heldRows and heldPc are overwritten.
                    flush();
                    heldRows = 0;
                    const bool pitched = current && m.samples[current - 1].name.rfind("perc", 0) != 0;
                    // The period table starts at a C, so the index modulo 12 is the pitch class
                    // with C as 0.
                    heldPc = pitched ? periodIndex(c.period) % 12 : -1;
                    if (pitched && m.samples[current - 1].name.rfind("bass", 0) == 0) lastBassPc = heldPc;
                }
                ++heldRows;
            }
        }
        // No further note comes to end the last one, so its weight would be lost without this
        // call.
        flush();
    }
    // A mode not listed here leaves the scale empty; the share inside it is then 0 and the test
    // fails.
    std::vector<int> scale;
    const std::string mode = music::kTrackMode[index];
    if (mode == "major") scale = {0, 2, 4, 5, 7, 9, 11};
    if (mode == "minor") scale = {0, 2, 3, 5, 7, 8, 10};
    if (mode == "dorian") scale = {0, 2, 3, 5, 7, 9, 10};
    const int tonic = music::kTrackTonic[index];
    double in = 0, total = 0;
    for (int pc = 0; pc < 12; ++pc) {
        total += weight[pc];
        // The pitch class is measured upwards from the tonic, and the added 12 keeps the remainder
        // from going negative. With tonic A = 9, the note C = 0 gives (0 - 9 + 12) % 12 = 3, which
        // is in the minor scale.
        if (std::find(scale.begin(), scale.end(), (pc - tonic + 12) % 12) != scale.end()) in += weight[pc];
    }
    ASSERT_GT(total, 0);
    EXPECT_GE(in / total, 0.85) << "share of notes inside the scale";
    EXPECT_EQ(lastBassPc, tonic) << "the bass ends on the tonic";
    // Krumhansl-Kessler key profiles: the piece's own key is among the three
    // best matching of the 24 (its relative major or minor shares the notes;
    // the bass's last note above tells them apart).
    static const double kMajorProfile[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    static const double kMinorProfile[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
    // The Pearson correlation between a profile and the weights, with the weights read from the
    // key's tonic upwards so that entry 0 of both is the tonic. Subtracting the means and dividing
    // by the spreads makes the result independent of the piece's length.
    auto correlation = [&](const double* profile, int key) {
        double mw = 0, mp = 0;
        for (int i = 0; i < 12; ++i) {
            mw += weight[(key + i) % 12] / 12;
            mp += profile[i] / 12;
        }
        double num = 0, dw = 0, dp = 0;
        for (int i = 0; i < 12; ++i) {
            const double a = weight[(key + i) % 12] - mw, b = profile[i] - mp;
            num += a * b;
            dw += a * a;
            dp += b * b;
        }
        return num / std::sqrt(dw * dp);
    };
    // There is no Dorian profile, so Dorian pieces are compared with the minor one, whose third
    // they share.
    const double own = correlation(mode == "major" ? kMajorProfile : kMinorProfile, tonic);
    int better = 0;
    for (int k = 0; k < 12; ++k) {
        // The small margin keeps the piece's own key, which this loop meets again, from counting
        // as better than itself through rounding.
        if (correlation(kMajorProfile, k) > own + 1e-9) ++better;
        if (correlation(kMinorProfile, k) > own + 1e-9) ++better;
    }
    EXPECT_LE(better, 2) << "keys matching better than the piece's own";
    EXPECT_GE(own, 0.6);
    // For D Dorian, tonic 2, this weighs B at (2 + 9) % 12 = 11 against B flat at 10. Without it a
    // plain minor piece could pass, as the scale check leaves room for 15 percent of other notes.
    if (mode == "dorian") {
        // the raised sixth is the mode's colour
        EXPECT_GT(weight[(tonic + 9) % 12], 2 * weight[(tonic + 8) % 12]);
    }
}

// Range leaves out its end, so the indexes run from 0 to 7.
INSTANTIATE_TEST_SUITE_P(Tracks, ProTrackerFile, ::testing::Range(0, 8));

TEST(MusicFiles, Mo3OfLumenDriftIsWhatLibopenmptReadsAsMo3) {
    const std::vector<std::uint8_t> mo3 = readFile(kRoot + "/content/music/track5.mo3");
    ASSERT_EQ(mo3.size(), 156484u);
    EXPECT_EQ(std::string(mo3.begin(), mo3.begin() + 3), "MO3");
    EXPECT_EQ(mo3[3], 1);
    // The packed music data unpacks to the declared size.
    const std::uint32_t unpacked = mo3[4] | (mo3[5] << 8) | (mo3[6] << 16) | (static_cast<std::uint32_t>(mo3[7]) << 24);
    std::size_t consumed = 0;
    // The packed stream starts after eight bytes: the three letters, one more byte and the
    // four-byte little-endian size. The input length given is all the rest of the file, so
    // consumed is not expected to equal it.
    const std::vector<std::uint8_t> music = music::mo3Unpack(mo3.data() + 8, mo3.size() - 8, unpacked, &consumed);
    EXPECT_EQ(music.size(), unpacked);
    // It begins with the song's header, orders and tracks (sample headers follow).
    const std::vector<std::uint8_t> head = music::mo3MusicData(music::compose(music::makeLumenDriftFull()));
    // std::equal reads head.size() bytes from the unpacked data, so that must be at least as long.
    ASSERT_LE(head.size(), music.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), music.begin()));

    openmpt::module mod(mo3);
    EXPECT_EQ(mod.get_metadata("type"), "mo3");
    EXPECT_EQ(mod.get_num_channels(), 8);
    EXPECT_EQ(mod.get_num_samples(), static_cast<std::int32_t>(music::makeLumenDriftFull().inst.size()));
    // The four-channel file of the same piece serves as the reference: the eight-channel version
    // has to last as long to within half a second.
    const openmpt::module disk(readFile(kRoot + "/" + kModPaths[4]));
    EXPECT_NEAR(mod.get_duration_seconds(), disk.get_duration_seconds(), 0.5);
}

// Past the highest note there is no period: an arpeggio step beyond it halts
// the voice for its tick, a hard break in the sound.
TEST(MusicFiles, ArpeggiosNeverClimbPastTheHighestNote) {
    for (int i = 0; i < 9; ++i) {
        const music::Piece p = i < 8 ? music::makePiece(i) : music::makeLumenDriftFull();
        SCOPED_TRACE(p.title);
        const music::Module m = music::compose(p);
        int arpeggios = 0;
        for (int ch = 0; ch < m.channels; ++ch) {
            // The last note on the channel, -1 before the first. It is kept across patterns
            // because an arpeggio may stand in a row without a note and then acts on the one still
            // sounding.
            int sounding = -1;
            for (int pat : m.order)
                for (int row = 0; row < 64; ++row) {
                    const music::Cell& c = m.patterns[static_cast<std::size_t>(pat)].at(row, ch);
                    if (c.note >= 0) sounding = c.note;
                    // Effect 0 is an arpeggio only with a non-zero parameter; 0 with 0 is an empty
                    // effect column.
                    if (c.effect != 0 || c.param == 0 || sounding < 0) continue;
                    ++arpeggios;
                    // The two halves of the parameter are semitones above the note, so the higher
                    // one decides. Note 24 with 0x37 steps to 27 and 31, and 31 must not exceed
                    // the limit.
                    EXPECT_LE(sounding + std::max(c.param >> 4, c.param & 15), p.highestNote)
                        << "channel " << ch << " pattern " << pat << " row " << row;
                }
        }
        // A piece without arpeggios would pass the check above without testing anything.
        EXPECT_GT(arpeggios, 0);
    }
}

TEST(MusicFiles, InstrumentLoopsJoinOnAZeroCrossingWithoutAJump) {
    for (int i = 0; i < 8; ++i) {
        const music::Piece p = music::makePiece(i);
        for (const auto& [name, in] : p.inst) {
            const music::Sample& s = in.sample;
            if (s.loopLength == 0) continue;
            SCOPED_TRACE(p.title + " / " + s.name);
            // The frame before the loop is read below, so the loop cannot begin at frame 0.
            ASSERT_GE(s.loopStart, 1);
            // The loop covers the frames from a up to but not including e, so playback goes from e
            // - 1 back to a.
            const std::size_t a = static_cast<std::size_t>(s.loopStart), e = a + static_cast<std::size_t>(s.loopLength);
            ASSERT_LE(e, s.data.size());
            // With the next line this demands a rising zero crossing between the last frame before
            // the loop and its first.
            EXPECT_LE(s.data[a - 1], 0.0f);
            EXPECT_GE(s.data[a], 0.0f);
            // what plays after the loop end is what followed its start
            EXPECT_NEAR(s.data[e - 1], s.data[a - 1], 0.01);
            // ProTracker stores loop points in units of two bytes, so an odd value could not be
            // written exactly.
            EXPECT_EQ(s.loopStart % 2, 0);
            EXPECT_EQ(s.loopLength % 2, 0);
        }
    }
}

}  // namespace
}  // namespace lumi::musictest

namespace lumi::musictest {
namespace {

// Pitched instruments are tuned so that the note C-2 sounds a C: the strongest
// periodicity near the expected period lies within a few cents of it.
TEST(MusicFiles, MelodicInstrumentsAreTunedToC) {
    // 428 is the C-2 period in periodIndex's table; the quotient, about 8287, is the number of
    // sample frames played per second at that note.
    const double kRateC2 = 3546895.0 / 428.0;
    int checked = 0;
    for (int i = 0; i < 8; ++i) {
        const music::Piece p = music::makePiece(i);
        for (const auto& [name, in] : p.inst) {
            const std::string& sn = in.sample.name;
            if (!in.pitched || sn.find("bell") != std::string::npos || name.rfind("pad:", 0) == 0 ||
                name.rfind("ep:", 0) == 0)
                continue;
            SCOPED_TRACE(p.title + " / " + sn);
            // The length in frames of one cycle of the expected C. With cOctave 4 it is 8287 /
            // 261.63, or about 31.68 frames; each octave up halves it.
            const double period = kRateC2 / (261.6255653005986 * std::pow(2.0, in.cOctave - 4));
            const std::vector<float>& d = in.sample.data;
            // The measurement starts at the loop, or an eighth of the way into an unlooped sample,
            // to leave the attack out.
            const std::size_t from = in.sample.loopLength ? static_cast<std::size_t>(in.sample.loopStart) : d.size() / 8;
            const std::size_t span = static_cast<std::size_t>(period * 4);
            // looped samples continue through their loop, as a player plays them
            auto at = [&](std::size_t k) {
                // Positions past the data are moved back by whole loop lengths until they fall
                // inside it. Unlooped samples read as silence there.
                if (in.sample.loopLength)
                    while (k >= d.size()) k -= static_cast<std::size_t>(in.sample.loopLength);
                return k < d.size() ? static_cast<double>(d[k]) : 0.0;
            };
            ASSERT_LT(from, d.size());
            // Compares four cycles of the sound with itself shifted by lag frames; 1 means a
            // perfect repeat. Fractional lags blend two neighbouring frames: at 31.675, frame 31
            // counts 0.325 and frame 32 counts 0.675. The tiny term under the root avoids dividing
            // zero by zero on silence.
            auto corr = [&](double lag) {
                const std::size_t l = static_cast<std::size_t>(lag);
                const double fr = lag - static_cast<double>(l);
                double num = 0, e0 = 0, e1 = 0;
                for (std::size_t k = from; k < from + span; ++k) {
                    const double a = at(k);
                    const double b = at(k + l) * (1 - fr) + at(k + l + 1) * fr;
                    num += a * b;
                    e0 += a * a;
                    e1 += b * b;
                }
                return num / std::sqrt(e0 * e1 + 1e-12);
            };
            // A correlation cannot fall below -1, so starting at -2 lets the first lag tried
            // replace the initial guess.
            double best = period, bestC = -2;
            // Fifteen percent either way keeps the search clear of the double and half periods, an
            // octave off, which can match as well. At a period of 31.68 frames a step of 0.02 is
            // about one cent, fine enough for the 12-cent limit.
            for (double lag = period * 0.85; lag <= period * 1.15; lag += 0.02) {
                const double c = corr(lag);
                if (c > bestC) {
                    bestC = c;
                    best = lag;
                }
            }
            EXPECT_GT(bestC, 0.8) << "no clear pitch";
            // A positive value means the found cycle is shorter than expected, that is, the sample
            // sounds sharp.
            EXPECT_NEAR(1200.0 * std::log2(period / best), 0.0, 12.0) << "cents off C";
            ++checked;
        }
    }
    // The exclusions above skip instruments by name, so this makes sure that enough are left to be
    // measured.
    EXPECT_GE(checked, 20);
}

}  // namespace
}  // namespace lumi::musictest
