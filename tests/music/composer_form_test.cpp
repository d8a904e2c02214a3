// The composer's form: sections that come back, fades by volume slides, and
// drums and voices that do not cut each other off, checked on small scores
// built from a real piece's instruments and on the pieces themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tools/music/composer.h"
#include "tools/music/measure.h"

namespace lumi::musictest {
namespace {

// Copper Morning's instruments and mix with a short form of our own.
music::Piece smallPiece(std::vector<music::Section> sections) {
    music::Piece p = music::makePiece(0);
    p.sections = std::move(sections);
    return p;
}

const music::Section kIntro{"intro", 4, "Am F C G", "hats", "", "arp0", "", "", 1, false};
const music::Section kVerse{"verse", 8, "Am F C G", "pop", "eighth", "arp0", "A A' B A'", "", 2, true};
const music::Section kChorus{"chorus", 8, "C G Am F", "pop3", "chip", "pad", "C D C D'", "", 3, true};
const music::Section kEnd{"outro", 4, "Am F C Am", "pop", "eighth", "arp0", "A", "", 2, false, 0, true};

// One 16-row bar of a channel, as cells, following the order list.
std::vector<music::Cell> bar(const music::Module& m, int channel, int barIndex) {
    std::vector<music::Cell> out;
    for (int r = barIndex * 16; r < barIndex * 16 + 16; ++r)
        out.push_back(m.patterns[static_cast<std::size_t>(m.order[static_cast<std::size_t>(r / 64)])].at(r % 64, channel));
    return out;
}

TEST(ComposerForm, AChorusThatComesBackIsPlayedFromTheSamePatterns) {
    const music::Module m = music::compose(smallPiece({kIntro, kVerse, kChorus, kVerse, kChorus, kEnd}));
    // 4 + 8 + 8 + 8 + 8 + 4 bars: the second verse and chorus replay patterns 1..4.
    ASSERT_EQ(m.order.size(), 10u);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(m.order[static_cast<std::size_t>(4 + i)], m.order[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::set<int>(m.order.begin(), m.order.end()).size(), 6u);
}

TEST(ComposerForm, AReturningSectionWithAnotherMelodyKeepsItButReplaysTheBand) {
    music::Section chorus2 = kChorus;
    chorus2.lead = "D C D C'";
    const music::Module m = music::compose(smallPiece({kIntro, kVerse, kChorus, kVerse, chorus2, kEnd}));
    int leadDiffers = 0;
    for (int b = 0; b < 8; ++b) {
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(bar(m, ch, 12 + b), bar(m, ch, 28 + b)) << "channel " << ch << " bar " << b;
        leadDiffers += bar(m, 3, 12 + b) != bar(m, 3, 28 + b) ? 1 : 0;
    }
    EXPECT_GE(leadDiffers, 4);
    // A section that differs in its chords is written afresh.
    music::Section other = kChorus;
    other.chords = "C G F Am";
    const music::Module n = music::compose(smallPiece({kIntro, kVerse, kChorus, kVerse, other, kEnd}));
    EXPECT_NE(bar(n, 1, 12 + 2), bar(n, 1, 28 + 2));
}

// Volume of every note that sets one, per row of a channel, over the song.
std::vector<int> noteVolumes(const music::Module& m, int channel) {
    std::vector<int> v;
    for (int o : m.order)
        for (int r = 0; r < 64; ++r) {
            const music::Cell& c = m.patterns[static_cast<std::size_t>(o)].at(r, channel);
            v.push_back(c.note >= 0 && c.effect == 0xC ? c.param : -1);
        }
    return v;
}

TEST(ComposerForm, SectionsFadeAlongARampWithVolumeSlidesBetweenNotes) {
    struct Case {
        bool in;
        int fadeFirst, fadeLast;  // rows of the fade
    };
    for (const Case& fc : {Case{false, 288, 320}, Case{true, 192, 224}}) {
        SCOPED_TRACE(fc.in ? "fade in" : "fade out");
        music::Section chorus = kChorus;
        if (fc.in) chorus.fadeIn = 2;
        else chorus.fadeOut = 2;
        const music::Module plain = music::compose(smallPiece({kIntro, kVerse, kChorus, kEnd}));
        const music::Module faded = music::compose(smallPiece({kIntro, kVerse, chorus, kEnd}));
        int slides = 0, compared = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const std::vector<int> a = noteVolumes(plain, ch), b = noteVolumes(faded, ch);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t r = 0; r < a.size(); ++r) {
                const int row = static_cast<int>(r);
                if (a[r] < 0 || b[r] < 0) continue;
                if (row < fc.fadeFirst || row >= fc.fadeLast) {
                    EXPECT_EQ(a[r], b[r]) << "outside the fade, row " << row;
                    continue;
                }
                // the quiet end of the ramp is a tenth of the written volume
                const double t = (row - fc.fadeFirst + 0.5) / (fc.fadeLast - fc.fadeFirst);
                const double g = fc.in ? 0.1 + 0.9 * t : 1.0 - 0.9 * t;
                EXPECT_NEAR(b[r], a[r] * g, 1.0) << "row " << row;
                ++compared;
            }
            for (int r = fc.fadeFirst; r < fc.fadeLast; ++r) {
                const auto at = [&](const music::Module& m) -> const music::Cell& {
                    return m.patterns[static_cast<std::size_t>(m.order[static_cast<std::size_t>(r / 64)])].at(r % 64, ch);
                };
                const music::Cell& c = at(faded);
                const bool fine = c.effect == 0xE && ((c.param >> 4) == 0xA || (c.param >> 4) == 0xB);
                const bool slide = c.effect == 0xA || c.effect == 5 || c.effect == 6 || fine;
                if (c.note >= 0 || !slide || c == at(plain)) continue;
                ++slides;
                // slides run the fade's way only
                if (fine)
                    EXPECT_EQ(c.param >> 4, fc.in ? 0xA : 0xB) << "row " << r;
                else
                    EXPECT_EQ(c.param & (fc.in ? 0x0F : 0xF0), 0) << "row " << r;
            }
        }
        EXPECT_GE(compared, 8);
        EXPECT_GE(slides, 4);
    }
}

// A quiet part fades along the ramp row by row, not in jumps: its volume,
// followed through the song as the player sets it, moves at least every
// fourth row until it nears the quiet end, and ends there. (Coarse slides
// alone move a part at 30 in steps of five, five or more rows apart.)
TEST(ComposerForm, AQuietPartFadesWithoutLongSteps) {
    constexpr int kLead = 3, kFirst = 288, kLast = 320;
    for (int mix : {30, 44}) {
        SCOPED_TRACE("lead at " + std::to_string(mix));
        music::Section chorus = kChorus;
        chorus.fadeOut = 2;
        music::Piece p = smallPiece({kIntro, kVerse, chorus, kEnd});
        p.mix["lead"] = mix;
        const music::Module m = music::compose(p);
        const int ticks = p.speed - 1;
        int vol = 0, start = -1, still = 0, longest = 0;
        for (int r = 0; r < kLast; ++r) {
            const music::Cell& c =
                m.patterns[static_cast<std::size_t>(m.order[static_cast<std::size_t>(r / 64)])].at(r % 64, kLead);
            const int before = vol;
            if (c.note >= 0 && c.sample > 0)
                vol = c.effect == 0xC ? c.param : m.samples[static_cast<std::size_t>(c.sample - 1)].volume;
            else if (c.effect == 0xC)
                vol = c.param;
            if (c.effect == 0xA || c.effect == 5 || c.effect == 6)
                vol += (c.param >> 4 ? (c.param >> 4) : -(c.param & 15)) * ticks;
            if (c.effect == 0xE && (c.param >> 4) == 0xA) vol += c.param & 15;
            if (c.effect == 0xE && (c.param >> 4) == 0xB) vol -= c.param & 15;
            vol = std::clamp(vol, 0, 64);
            if (r == kFirst - 1) start = vol;
            if (r < kFirst) continue;
            // rows on which nothing moves while the fade still has a way to go
            still = vol == before && vol > start / 10 + ticks ? still + 1 : 0;
            longest = std::max(longest, still);
        }
        ASSERT_GT(start, 0);
        EXPECT_LE(longest, 3);
        EXPECT_LE(vol, start / 10 + ticks);
    }
}

TEST(ComposerForm, NoSnareCutsARingingKickOnTheDrumsChannel) {
    for (int i = 0; i < 8; ++i) {
        const music::Piece p = music::makePiece(i);
        const music::Module m = music::compose(p);
        SCOPED_TRACE(p.title);
        for (int ch = 0; ch < m.channels; ++ch) {
            bool kickBefore = false;
            for (int o : m.order)
                for (int r = 0; r < 64; ++r) {
                    const music::Cell& c = m.patterns[static_cast<std::size_t>(o)].at(r, ch);
                    const std::string name = c.sample ? m.samples[static_cast<std::size_t>(c.sample - 1)].name : "";
                    const auto is = [&](const char* drum) { return name.rfind(drum, 0) == 0; };  // short forms too
                    if (c.note >= 0 && (is("perc: snare") || is("perc: clap") || is("perc: chip snare"))) {
                        EXPECT_FALSE(kickBefore) << "order " << o << " row " << r;
                    }
                    kickBefore = c.note >= 0 && name.find("kick") != std::string::npos;
                }
        }
    }
}

// A drum hit that the next hit on its channel follows before it has died
// away plays a short form of the drum, from the part its offset asks for,
// and that form is silent by the time the next hit comes. (A retriggered
// hit plays a stroke that has faded before it starts again.)
TEST(ComposerForm, ADrumCutSoonPlaysAShortFormSilentByTheNextHit) {
    for (int i = 0; i < 8; ++i) {
        const music::Piece p = music::makePiece(i);
        const music::Module m = music::compose(p);
        SCOPED_TRACE(p.title);
        const double tick = 2.5 / p.tempo;
        int shortHits = 0;
        for (int ch = 0; ch < m.channels; ++ch) {
            std::vector<music::Cell> col;
            for (int o : m.order)
                for (int r = 0; r < 64; ++r) col.push_back(m.patterns[static_cast<std::size_t>(o)].at(r, ch));
            int last = -1, lastSample = 0, sample = 0;
            for (int r = 0; r < static_cast<int>(col.size()); ++r) {
                const music::Cell& c = col[static_cast<std::size_t>(r)];
                if (c.sample) sample = c.sample;
                if (c.note < 0 || !sample) continue;  // a note without a sample number strikes the last one again
                if (last >= 0) {
                    const music::Cell& before = col[static_cast<std::size_t>(last)];
                    const music::Sample& s = m.samples[static_cast<std::size_t>(lastSample - 1)];
                    const bool shortForm = s.name.size() > 2 && s.name[s.name.size() - 2] == '~';
                    const bool retrigger = before.effect == 0xE && (before.param >> 4) == 9 && (before.param & 15);
                    EXPECT_FALSE(shortForm && retrigger) << s.name << " at row " << last;
                    // a stutter's stroke: from its last retrigger in the row
                    const std::size_t n = s.name.size();
                    const bool stroke = n > 3 && s.name.compare(n - 3, 2, " r") == 0;
                    if (stroke) {
                        ASSERT_TRUE(retrigger) << s.name << " at row " << last;
                        ++shortHits;
                        const int every = before.param & 15, lastStart = every * ((p.speed - 1) / every);
                        const double at = ((r - last) * p.speed - lastStart) * tick * 3546895.0 / 856.0 *
                                          std::pow(2.0, before.note / 12.0);
                        EXPECT_GE(at, static_cast<double>(s.data.size())) << s.name << " at row " << last;
                    }
                    if (shortForm && !retrigger) {
                        ++shortHits;
                        const auto delay = [](const music::Cell& x) { return x.effect == 0xE && (x.param >> 4) == 0xD ? x.param & 15 : 0; };
                        const double seconds = ((r - last) * p.speed - delay(before) + delay(c)) * tick;
                        const int from = before.effect == 9 ? before.param * 256 : 0;
                        const double at = from + seconds * 3546895.0 / 856.0 * std::pow(2.0, before.note / 12.0);
                        double loudest = 0;
                        for (long k = static_cast<long>(at) - 64; k < static_cast<long>(at) + 64; ++k)
                            if (k >= from && k < static_cast<long>(s.data.size()))
                                loudest = std::max(loudest, std::abs(double(s.data[static_cast<std::size_t>(k)])));
                        EXPECT_LT(loudest, 0.01) << s.name << " at row " << last << ", next hit at row " << r;
                        // and it starts as the whole drum does from the same place
                        EXPECT_LT(std::abs(double(s.data[static_cast<std::size_t>(from)])), 0.05) << s.name;
                    }
                }
                last = r;
                lastSample = sample;
            }
        }
        EXPECT_GE(shortHits, 1);
    }
}

// Where one section hands over to the next, a note of another instrument
// starts on a channel whose voice still rings: a pad after a piano that
// arpeggiates to the last row, a gated chord struck on the row before the
// next chord, a shaker over the echo of a fading piano, a slap bass after a
// fretless one, hats dragged late between other drums. Each pair of sections
// of a real score, composed alone before the score's ending, starts every
// note cleanly.
TEST(ComposerForm, ANoteOfAnotherInstrumentNeverCutsARingingVoice) {
    struct Case {
        int piece;  // makePiece index, 8 = the eight-channel Lumen Drift
        std::size_t from, to;  // the score's sections kept
    };
    const Case cases[] = {
        {0, 1, 3},  // Copper Morning: verse (piano arpeggio) into chorus (pads)
        {2, 0, 2},  // Northbound Signal: intro and drive, hats among snares
        {3, 2, 4},  // Glasshouse: bloom fading into the theme
        {5, 4, 6},  // Rust and Velvet: the solo's fretless into the bridge
        {8, 0, 3},  // Lumen Drift (MO3): from the start to the gated rise
    };
    // (an MO3 holds its samples packed: the measure takes them from the score's instruments)
    const music::PlayedPiece fixture{"fixture", "", music::kNoScore, 100, false};
    const music::PlayedPiece mo3Fixture{"fixture", "", music::kMo3Score, 100, false};
    for (const Case& c : cases) {
        music::Piece p = c.piece == 8 ? music::makeLumenDriftFull() : music::makePiece(c.piece);
        // and the score's ending, so that the song stops before it starts again
        const music::Section ending = p.sections.back();
        p.sections = std::vector<music::Section>(p.sections.begin() + static_cast<long>(c.from),
                                                 p.sections.begin() + static_cast<long>(c.to));
        p.sections.push_back(ending);
        SCOPED_TRACE(p.title + " from section " + std::to_string(c.from));
        const music::Module m = music::compose(p);
        const std::vector<std::uint8_t> bytes = c.piece == 8 ? music::writeMo3(m) : music::writeProTracker(m);
        const music::Figures f = music::measurePiece(bytes, c.piece == 8 ? mo3Fixture : fixture, {.channelsAlone = false});
        std::string why;
        for (const std::string& w : f.startClickWhy) why += "\n  " + w;
        EXPECT_EQ(f.startClicks, 0) << why;
    }
}

}  // namespace
}  // namespace lumi::musictest
