// The arrangement engine: section by section it writes drum, bass, harmony,
// arpeggio, melody and echo parts over the chord progression, then lays the
// parts onto the module's channels and cuts them into 64-row patterns.
#include "tools/music/composer.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace lumi::music {

namespace {
// Frames of a sample played per second at a note (0 = C-1, period 856), for
// notes above the ProTracker range too.
double playRate(int note) { return 3546895.0 / 856.0 * std::pow(2.0, note / 12.0); }
}  // namespace

namespace {

constexpr int kRowsPerBar = 16;

struct Ev {
    int midi = -1;       // pitched note, or -1
    int modNote = -1;    // unpitched: note override
    std::string inst;    // empty: effect only
    int vol = -1;        // -1: sample default
    int fx = -1;         // effect nibble, -1: none
    int param = 0;
};
using Part = std::map<int, Ev>;

struct Chord {
    int root = 0;
    std::vector<int> iv;
    std::string quality;
};

int pitchClass(const std::string& s, std::size_t& i) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (i >= s.size() || s[i] < 'A' || s[i] > 'G') throw std::runtime_error("bad chord: " + s);
    int pc = base[s[i] - 'A'];
    ++i;
    if (i < s.size() && s[i] == '#') {
        ++pc;
        ++i;
    } else if (i < s.size() && s[i] == 'b') {
        --pc;
        ++i;
    }
    return (pc + 12) % 12;
}

Chord parseChord(const std::string& sym) {
    Chord c;
    std::size_t i = 0;
    c.root = pitchClass(sym, i);
    c.quality = sym.substr(i);
    static const std::map<std::string, std::vector<int>> q = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},    {"sus4", {0, 5, 7}},
        {"sus2", {0, 2, 7}},      {"dim", {0, 3, 6}},       {"m9", {0, 3, 7, 10, 14}},
        {"9", {0, 4, 7, 10, 14}}, {"6", {0, 4, 7, 9}},      {"add9", {0, 4, 7, 14}},
        {"m6", {0, 3, 7, 9}},     {"maj9", {0, 4, 7, 11, 14}}};
    auto it = q.find(c.quality);
    if (it == q.end()) throw std::runtime_error("unknown chord quality: " + sym);
    c.iv = it->second;
    return c;
}

std::vector<std::string> split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string t;
    while (in >> t) out.push_back(t);
    return out;
}

struct Rng {
    std::uint32_t s;
    explicit Rng(std::uint32_t seed) : s(seed * 747796405u + 2891336453u) {
        if (!s) s = 1;
    }
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Drum grooves: per variation, kick / snare / hat lines of 16 steps.
// Digits are velocities (9 = full); g = ghost snare, b = brush, o = open hat,
// c = snare chopped in by a sample offset, r = snare stuttering by retrigger.
struct Groove {
    const char* kick;
    const char* snare;
    const char* hat;
};
const std::map<std::string, std::vector<Groove>>& grooves() {
    static const std::map<std::string, std::vector<Groove>> g = {
        {"pop", {{"9.......9.6.....", "....9.......9...", "7.5.7.5.7.5.7.5."},
                 {"9.......9.....7.", "....9.......9..5", "7.5.7.5.7.5.7.o."},
                 {"9.......9.6...6.", "....9.......9.77", "7.5.7.5.7.5.o..."}}},
        {"pop3", {{"9.......9.6.....", "....9.......9...", "7464746474647464"},
                  {"9.......9.....7.", "....9.......9..5", "746474647464o.64"},
                  {"9.......9.6...6.", "....9.......9.77", "74647464746474.."}}},
        {"hats", {{"................", "................", "7.5.7.5.7.5.7.5."},
                  {"................", "................", "7.5.7.5.7.5.7.o."}}},
        {"brush", {{"7.........5.....", "....b.......b...", "5.4.5.4.5.4.5.4."},
                   {"7.........5..4..", "....b..g....b.gb", "5.4.5.4.5.4.5.o."}}},
        {"break", {{"9.....7...9.....", "....9..g.g..9..g", "6.4.6.4.6.4.6.4."},
                   {"9.7.......9..6..", "....9..g.9..9.9c", "6.4.6.4.6.4.o.4."},
                   {"9.....7...9.....", "....9..g.g..9grr", "6.4.6.4.6.4.o..."}}},
        {"kickbass", {{"9.......9.......", "................", "..4...4...4...4."},
                      {"9.......9.....7.", "................", "..4...4...4...o."}}},
        {"trance", {{"9...9...9...9...", "....9.......9...", "..o...o...o...o."},
                    {"9...9...9...9...", "....9.......9...", "..o...o...o...o."}}},
        {"trance3", {{"9...9...9...9...", "....9.......9...", "3.o33.o33.o33.o3"},
                     {"9...9...9...9...", "....9.......9..5", "3.o33.o33.o33.o3"},
                     {"9...9...9...9...", "....9.......9.59", "3.o33.o33.o3...."}}},
        {"four", {{"9...9...9...9...", "................", "..5...5...5...5."},
                  {"9...9...9...9...", "................", "..5...5...5...o."}}},
        {"funk", {{"9......7..8.....", "....9.g..g..9..g", "6.4.6.4.6.4.6.4."},
                  {"9..7...7..8.....", "....9.g..g..9.gg", "6.4.6.4.6.4.6.o."},
                  {"9..7...7..8...7.", "....9.g..g..9.g9", "6.4.6.4.6.4.o..."}}},
        {"chip", {{"9.......9.9.....", "....9.......9...", "5.5.5.5.5.5.5.5."},
                  {"9.......9.......", "....9.......9..7", "5.5.5.5.5.5.o.5."}}},
        {"chip3", {{"9.......9.9.....", "....9.......9...", "5454545454545454"},
                   {"9.....9.9.......", "....9.......9.77", "54545454545454o."},
                   {"9.......9.9.....", "....9.......9999", "545454545454...."}}},
        {"sparse", {{"7...............", "............g...", "3.2.3.2.3.2.3.2."},
                    {"7.........5.....", "............g...", "3.2.3.2.3.2.3.2."}}},
    };
    return g;
}

const double kLevel[4] = {0.62, 0.78, 0.9, 1.0};

// Where the gated pad retriggers (x), holds (-) or stops (.).
const char* const kGates[4] = {"x-.xx.x-.xx.x-x.", "x.xx.x-.x.xx.x-.", "x-.xx.x-.xx.x.xx", "x.x.x-.xx.x.x-x."};

class Arranger {
public:
    explicit Arranger(const Piece& p) : p_(p), rng_(p.seed) {}

    std::map<std::string, Part> parts;
    int totalRows = 0;

    void run() {
        int bar = 0;
        for (std::size_t si = 0; si < p_.sections.size(); ++si) {
            const Section& s = p_.sections[si];
            secOrd_ = static_cast<int>(si);
            scale_ = 1.0;
            const bool prevQuieter = si == 0 || p_.sections[si - 1].level < s.level || p_.sections[si - 1].drums.empty();
            if (!s.drums.empty() && s.level >= 2 && prevQuieter && has("crash")) hit("crash", bar * kRowsPerBar, "crash", 1.0, s.level);
            for (int b = 0; b < s.bars; ++b) {
                const bool endBars = s.ending && b >= s.bars - 2;
                if (endBars) continue;
                scale_ = barScale(s, b);
                const int row0 = (bar + b) * kRowsPerBar;
                if (p_.backingRepeats && b >= 8 && b < s.bars - 1 && sameBar(s, b, b - 8)) {
                    // the second phrase over the same chords: the band plays as in the
                    // first, but for the drummer's pickups into the next phrase
                    for (const char* part : {"bass", "harm", "arp"}) copyRows(part, row0 - 8 * kRowsPerBar, row0, kRowsPerBar);
                    if (p_.backingRepeats >= 2 && b % 8 != 7) {
                        for (const char* part : {"kick", "snare", "hat"}) copyRows(part, row0 - 8 * kRowsPerBar, row0, kRowsPerBar);
                        continue;
                    }
                    drums(s, b, row0);
                    continue;
                }
                drums(s, b, row0);
                bass(s, b, row0);
                harmony(s, b, row0, "harm", s.harm);
                if (!s.arp.empty()) harmony(s, b, row0, "arp", s.arp);
            }
            scale_ = 1.0;
            // Where the next section drops to a lower level or loses its
            // drums, the bass's last note falls away in pitch.
            const bool dropAhead = si + 1 < p_.sections.size() &&
                                   (p_.sections[si + 1].level < s.level || p_.sections[si + 1].drums.empty());
            if (dropAhead && !s.bass.empty()) fallAway("bass", (bar + s.bars) * kRowsPerBar, 0x06);
            lead(s, bar);
            if (s.ending) ending(s, bar);
            bar += s.bars;
        }
        totalRows = bar * kRowsPerBar;
        crowdedDrags();
        spaceDrums();
        reprise(false);
        echo();
        reprise(true);
    }

private:
    const Piece& p_;
    Rng rng_;
    int secOrd_ = 0;      // index of the section being written
    double scale_ = 1.0;  // crescendo factor of the bar being written

    // A section that comes back with the same length, chords and styles is
    // played as it was the first time, and with the same melody where its
    // plan is the same: the listener hears the chorus return. The echo is
    // copied once it has been written from the final melody.
    static bool sameBacking(const Section& a, const Section& b) {
        return a.bars == b.bars && a.chords == b.chords && a.drums == b.drums &&
               a.bass == b.bass && a.harm == b.harm && a.arp == b.arp && a.level == b.level && a.fill == b.fill &&
               a.degreeShift == b.degreeShift && !a.ending && !b.ending && a.crescendo == b.crescendo &&
               a.diminuendo == b.diminuendo && a.fadeIn == b.fadeIn && a.fadeOut == b.fadeOut;
    }
    bool sameBar(const Section& s, int a, int b) const {
        for (int step : {0, 8}) {
            const Chord x = chordAt(s, a, step), y = chordAt(s, b, step);
            if (x.root != y.root || x.quality != y.quality) return false;
        }
        return chordAt(s, a + 1, 0).root == chordAt(s, b + 1, 0).root;
    }
    void copyRows(const std::string& part, int src0, int dst0, int rows) {
        Part& pr = parts[part];
        pr.erase(pr.lower_bound(dst0), pr.lower_bound(dst0 + rows));
        const std::vector<std::pair<int, Ev>> src(pr.lower_bound(src0), pr.lower_bound(src0 + rows));
        for (const auto& [r, e] : src) pr[r - src0 + dst0] = e;
    }
    void reprise(bool echoOnly) {
        std::vector<int> start;
        int bar = 0;
        for (const Section& s : p_.sections) {
            start.push_back(bar);
            bar += s.bars;
        }
        std::vector<std::string> names;
        for (const auto& [name, part] : parts) names.push_back(name);
        for (std::size_t j = 1; j < p_.sections.size(); ++j) {
            for (std::size_t i = 0; i < j; ++i) {
                const Section& a = p_.sections[i];
                const Section& b = p_.sections[j];
                if (!sameBacking(a, b)) continue;
                const bool melody = a.lead == b.lead;
                for (const std::string& name : names) {
                    const bool melodic = name == "lead" || name == "echo";
                    if ((name == "echo") != echoOnly || (melodic && !melody)) continue;
                    copyRows(name, start[i] * kRowsPerBar, start[j] * kRowsPerBar, a.bars * kRowsPerBar);
                }
                break;
            }
        }
    }

    // A hat dragged half a row late among other strokes on its channel would
    // come while the one before still rings, or be cut by the next one while
    // it rings: after a stroke it is played on time, before one it comes only
    // a third of a row late, so that its short form has faded.
    void crowdedDrags() {
        if (!parts.count("hat")) return;
        std::vector<std::string> beside;  // the other drum parts on the hat's channel
        for (const auto& ch : p_.channels)
            if (std::find(ch.begin(), ch.end(), "hat") != ch.end())
                for (const std::string& part : ch)
                    if (part == "kick" || part == "snare" || part == "crash") beside.push_back(part);
        Part& hats = parts["hat"];
        // how long a stroke of an instrument rings at a note, in seconds
        const auto rings = [](const Instrument& in, int note) { return double(in.sample.data.size()) / playRate(note); };
        // how long the stroke of another drum at a row rings, in seconds (0: none there)
        const auto ringsAt = [&](int row, const std::string& own) {
            double longest = 0;
            const auto add = [&](const Ev& e) {
                if (e.inst.empty() || e.inst == own || !has(e.inst)) return;
                const Instrument& in = p_.inst.at(e.inst);
                longest = std::max(longest, rings(in, e.modNote >= 0 ? e.modNote : in.fixedNote));
            };
            for (const std::string& part : beside)
                if (auto it = parts[part].find(row); it != parts[part].end()) add(it->second);
            if (auto h = hats.find(row); h != hats.end()) add(h->second);
            return longest;
        };
        const double tick = 2.5 / p_.tempo;
        for (auto& [row, e] : hats) {
            if (e.inst.empty() || e.fx != 0xE || e.param != 0xD3 || !has(e.inst)) continue;
            const Instrument& own = p_.inst.at(e.inst);
            const double hatRings = rings(own, own.fixedNote);
            const bool next = ringsAt(row + 1, e.inst) > 0 && hatRings > (p_.speed - 3) * tick;
            if (ringsAt(row - 1, e.inst) > (p_.speed + 3) * tick) {
                e.fx = -1;
                e.param = 0;
            } else if (next) {
                e.param = 0xD2;  // a third of a row late: the hat's short form fades before the next stroke
            }
        }
    }

    // Where the snare shares the kick's channel, a snare struck the row
    // after a kick would cut the kick while it still rings: it is left out.
    void spaceDrums() {
        bool shared = false;
        for (const auto& ch : p_.channels)
            shared = shared || (std::find(ch.begin(), ch.end(), "kick") != ch.end() &&
                                std::find(ch.begin(), ch.end(), "snare") != ch.end());
        if (!shared || !parts.count("kick") || !parts.count("snare")) return;
        const Part& k = parts["kick"];
        Part& sn = parts["snare"];
        for (auto it = sn.begin(); it != sn.end();) {
            auto kit = k.find(it->first - 1);
            if (kit != k.end() && !kit->second.inst.empty() && !k.count(it->first)) it = sn.erase(it);
            else ++it;
        }
    }

    // The dynamics of a bar inside its section.
    static double barScale(const Section& s, int b) {
        const double t = double(b) / std::max(1, s.bars - 1);
        if (s.crescendo) return 0.12 + 0.88 * t;
        if (s.diminuendo) return 0.6 - 0.4 * t;
        return 1.0;
    }

    // The last note of a part before endRow slides down over its last rows.
    void fallAway(const std::string& part, int endRow, int speed) {
        auto& pr = parts[part];
        auto it = pr.lower_bound(endRow);
        while (it != pr.begin()) {
            --it;
            if (it->second.inst.empty()) continue;
            const int from = std::max(it->first + 1, endRow - 4);
            for (int r = from; r < endRow; ++r) fxOnly(part, r, 2, speed);
            return;
        }
    }

    bool has(const std::string& inst) const { return p_.inst.count(inst) != 0; }
    int baseVol(const std::string& part) const {
        auto it = p_.mix.find(part);
        return it == p_.mix.end() ? 48 : it->second;
    }
    int vol(const std::string& part, double factor, int level) const {
        return std::clamp(static_cast<int>(std::lround(baseVol(part) * kLevel[std::clamp(level, 0, 3)] * factor * scale_)), 1, 64);
    }
    void put(const std::string& part, int row, const Ev& e) { parts[part][row] = e; }
    void hit(const std::string& part, int row, const std::string& inst, double factor, int level, int modNote = -1) {
        Ev e;
        e.inst = inst;
        e.vol = vol(part, factor, level);
        e.modNote = modNote;
        put(part, row, e);
    }
    void fxOnly(const std::string& part, int row, int fx, int param) {
        auto& pr = parts[part];
        if (pr.count(row)) return;
        Ev e;
        e.fx = fx;
        e.param = param;
        pr[row] = e;
    }

    Chord chordAt(const Section& s, int barInSec, int step) const {
        const std::vector<std::string> toks = split(s.chords);
        const int n = static_cast<int>(toks.size());
        std::string t = toks[static_cast<std::size_t>(((barInSec % n) + n) % n)];
        const std::size_t plus = t.find('+');
        if (plus != std::string::npos) t = step < 8 ? t.substr(0, plus) : t.substr(plus + 1);
        return parseChord(t);
    }
    Chord nextChord(const Section& s, int barInSec, int step) const {
        // chord after the current one within the bar structure
        if (step < 8) {
            const Chord b = chordAt(s, barInSec, 8);
            const Chord a = chordAt(s, barInSec, 0);
            if (b.root != a.root || b.quality != a.quality) return b;
        }
        return chordAt(s, barInSec + 1, 0);
    }

    // Bass register: roots between A1 and G#2.
    static int bassMidi(int pc) {
        int m = 36 + pc;
        if (m > 44) m -= 12;
        return m;
    }

    void drums(const Section& s, int b, int row0) {
        if (s.drums.empty()) return;
        const bool fillBar = s.fill && b == s.bars - 1;
        if (s.drums == "build") {
            const double f = double(b) / s.bars;
            const int every = f < 0.25 ? 4 : (f < 0.5 ? 2 : 1);
            for (int st = 0; st < 16; st += every) {
                const double v = 0.35 + 0.65 * (b * 16 + st) / (s.bars * 16.0);
                hit("snare", row0 + st, "snare", v, 3);
                if (f >= 0.75 && b == s.bars - 1 && st >= 8) {
                    Ev e = parts["snare"][row0 + st];
                    e.fx = 0xE;
                    e.param = 0x93;
                    parts["snare"][row0 + st] = e;
                }
            }
            if (f >= 0.5)
                for (int st = 0; st < 16; st += 4) hit("kick", row0 + st, "kick", 0.9, 3);
            return;
        }
        auto git = grooves().find(s.drums);
        if (git == grooves().end()) throw std::runtime_error("unknown drum style " + s.drums);
        // Two grooves alternate; a third, where there is one, leads into
        // the next four-bar phrase. Each section starts the alternation at
        // its own place and has a feel of its own.
        const std::size_t nv = git->second.size();
        const std::size_t variant = (nv > 2 && b % 4 == 3) ? 2 : static_cast<std::size_t>((b + secOrd_) % 2);
        const Groove& g = git->second[variant];
        const int feel = secOrd_ % 3;  // 0 as written, 1 busier hats, 2 half-time backbeat
        const bool halfTime = feel == 2 && s.level >= 2 && b % 4 < 2 && s.drums != "four" && s.drums != "trance" &&
                              s.drums != "trance3" && s.drums != "hats";
        const bool shortFill = !fillBar && b % 8 == 7;
        const int stop = fillBar ? 8 : (shortFill ? 12 : 16);
        std::uint32_t bits = rng_.next();
        auto chance = [&](int percent) {
            const bool yes = static_cast<int>(bits % 100) < percent;
            bits = bits / 100 + rng_.next() % 7919;
            return yes;
        };
        for (int st = 0; st < stop; ++st) {
            const int row = row0 + st;
            const char k = g.kick[st], h = g.hat[st];
            char sn = g.snare[st];
            if (halfTime && (st == 4 || st == 12) && sn >= '1' && sn <= '9') sn = st == 12 ? 'g' : '.';
            if (halfTime && st == 8) sn = '9';
            // half time: the kick gives beat three to the snare, which shares its channel
            if (k >= '1' && k <= '9' && !(halfTime && st == 8)) hit("kick", row, "kick", (k - '0') / 9.0, s.level);
            if (sn >= '1' && sn <= '9') hit("snare", row, has("snare") ? "snare" : "rim", (sn - '0') / 9.0, s.level);
            if (sn == 'g') {
                hit("snare", row, has("rim") ? "rim" : "snare", 0.32, s.level);
                if (!has("rim")) {
                    parts["snare"][row].fx = 9;  // start into the decay: a softer ghost
                    parts["snare"][row].param = 0x08;
                }
            }
            if (sn == 'b') hit("snare", row, has("brush") ? "brush" : "snare", 1.0, s.level);
            if (sn == 'c' || sn == 'r') {
                // chopped: the hit starts inside the sample; stutter: retriggered
                hit("snare", row, "snare", 0.9, s.level);
                parts["snare"][row].fx = sn == 'c' ? 9 : 0xE;
                parts["snare"][row].param = sn == 'c' ? 0x03 : 0x92;
            }
            if ((h >= '1' && h <= '9') || h == 'o') {
                const bool open = h == 'o' && has("ohat");
                // a drummer's hand: each hat a little louder or softer
                const double hand = 0.88 + 0.24 * rng_.below(101) / 100.0;
                hit("hat", row, open ? "ohat" : "hat", (h == 'o' ? 0.85 : (h - '0') / 9.0) * hand, s.level);
                if (p_.swing && st % 4 == 2) {
                    parts["hat"][row].fx = 0xE;
                    parts["hat"][row].param = 0xD2;  // late by a third of a row
                }
            } else if (feel == 1 && st % 2 == 1 && st >= 8 && b % 2 == 1) {
                // busier hats: sixteenths in the second half of every other bar
                hit("hat", row, "hat", 0.45, s.level);
            }
        }
        // Sixteenth hats breathe: one or two strokes left out where nothing
        // else plays.
        int hats = 0;
        for (int st = 0; st < stop; ++st) hats += parts["hat"].count(row0 + st) ? 1 : 0;
        if (hats > 11) {
            const int drop = 1 + rng_.below(2);
            for (int d = 0; d < drop; ++d) {
                const int st = 1 + 2 * rng_.below(std::max(1, stop / 2));
                const int row = row0 + st;
                if (st < stop && !parts["kick"].count(row) && !parts["snare"].count(row)) parts["hat"].erase(row);
            }
        }
        const bool straightKick = s.drums == "four" || s.drums == "trance" || s.drums == "trance3";
        if (straightKick && chance(50)) {
            // the four-to-the-floor kick doubles a beat or skips one
            const int st = rng_.below(2) ? 14 : 7;
            if (st < stop && !parts["kick"].count(row0 + st)) hit("kick", row0 + st, "kick", 0.6, s.level);
        } else if (straightKick && chance(20) && parts["kick"].count(row0 + 12)) {
            parts["kick"].erase(row0 + 12);
        }
        // The drummer's own small changes: ghost notes, a pushed kick, a
        // hat left out or played a hair late.
        if (s.drums != "hats" && chance(55)) {
            static const int ghostAt[6] = {3, 7, 9, 11, 13, 15};
            const int st = ghostAt[rng_.below(6)];
            if (st < stop && !parts["snare"].count(row0 + st)) hit("snare", row0 + st, has("rim") ? "rim" : "snare", 0.3, s.level);
        }
        if (chance(30)) {
            const int st = rng_.below(2) ? 14 : 6;
            if (st < stop && !parts["kick"].count(row0 + st)) hit("kick", row0 + st, "kick", 0.7, s.level);
        }
        if (chance(35)) {
            const int st = 1 + 2 * rng_.below(std::max(1, stop / 2));
            if (st < stop && !parts["hat"].count(row0 + st) && !parts["snare"].count(row0 + st) &&
                !parts["kick"].count(row0 + st)) {
                hit("hat", row0 + st, "hat", 0.5, s.level);
                parts["hat"][row0 + st].fx = 0xE;
                parts["hat"][row0 + st].param = 0xD3;  // dragged: half a row late
            }
        }
        if (shortFill) {
            // a short pickup into the next phrase: snare sixteenths, the last one stuttering
            for (int st = 12; st < 16; ++st) {
                if (s.level < 2 && st % 2 == 1) continue;
                hit("snare", row0 + st, has("snare") ? "snare" : "rim", 0.5 + 0.12 * (st - 12), s.level);
            }
            if (parts["snare"].count(row0 + 15)) {
                parts["snare"][row0 + 15].fx = 0xE;
                parts["snare"][row0 + 15].param = 0x93;
            }
            if (s.level >= 2) hit("kick", row0 + 12, "kick", 0.8, s.level);
        }
        if (fillBar) {
            // A roll over the second half bar, falling in pitch like toms.
            static const int tomNotes[8] = {27, 27, 25, 25, 22, 22, 20, 20};
            const Instrument& sn = p_.inst.at("snare");
            for (int st = 8; st < 16; ++st) {
                const bool play = s.level >= 2 || st % 2 == 0;
                if (!play) continue;
                const int note = std::clamp(sn.fixedNote + tomNotes[st - 8] - 24, 0, 35);
                hit("snare", row0 + st, "snare", 0.55 + 0.45 * (st - 8) / 7.0, s.level, note);
            }
            hit("kick", row0 + 8, "kick", 0.9, s.level);
        }
    }

    // Bass lines are rhythm cells of 16 steps: R root, r a soft root, O the
    // octave above, F the fifth, T the chord's third, b the seventh below,
    // A a step into the next chord's root (or the octave when it stays),
    // S the next root reached by a slide, x a cut. Each section keeps to its
    // own cell, the last bar of a phrase turns with the next one, and now
    // and then the player adds a pickup.
    static const std::vector<const char*>& bassCells(const std::string& style) {
        static const std::map<std::string, std::vector<const char*>> cells = {
            {"eighth", {"R.R.O.R.R.R.O.A.", "R..RR.O.R..RO.A.", "R.RO.RR.R.RO.RA.", "R...R.ORR.R.O.A."}},
            {"pump", {"..R...R...R...R.", "..R...R...R..RR.", "..R.R.R...R...O."}},
            {"roll", {".RRR.RRR.RRR.RRA", ".RRO.RRR.RRO.RRA", ".RR.RRR..RRORR.A"}},
            {"chip", {"R.O.R.O.R.O.R.A.", "R.OOR.O.R.ORR.A.", "R..OR.O.R..OR.OA", "RRO.R.O.RRO.R.A."}},
            {"lazy", {"R.....F.R.....A.", "R.....F.R..F..A.", "R..R..F.R.....O.", "R.......R...F.A."}},
            {"funk", {"R..Ox.RbR.OFx.AS", "R.ROx.R.R..Ox.AS", "R..O.xRbR.O.FxA.", "RR.Ox.R.R.OFx.RS"}},
            {"sustain", {"R.......R.......", "R.........F.....", "R.......O...F...", "R.....R.R......."}},
            {"drone", {"R...............", "R.......F.......", "R...........R...", "R.....O.........", "R.........F.....",
                       "R.......R...O..."}},
        };
        auto it = cells.find(style);
        if (it == cells.end()) throw std::runtime_error("unknown bass style " + style);
        return it->second;
    }

    bool inScale(int midi) const {
        const int pc = ((midi - p_.tonic) % 12 + 12) % 12;
        return std::find(p_.scale.begin(), p_.scale.end(), pc) != p_.scale.end();
    }

    void bass(const Section& s, int b, int row0) {
        if (s.bass.empty()) return;
        const std::vector<const char*>& cells = bassCells(s.bass);
        const int n = static_cast<int>(cells.size());
        int idx = secOrd_ % n;
        if (b % 4 == 3) idx = (idx + 1) % n;            // the phrase turns
        if (b % 8 == 5) idx = (idx + 2) % n;
        if (b % 8 == 6 && s.level <= 1) idx = (idx + 3) % n;
        std::string cell = cells[static_cast<std::size_t>(idx)];
        // a pickup: the octave on the last free sixteenth
        if (s.level >= 2 && rng_.below(100) < 25 && s.bass != "sustain" && s.bass != "drone") {
            for (int st = 15; st > 8; --st)
                if (cell[static_cast<std::size_t>(st)] == '.' && cell[static_cast<std::size_t>(st - 1)] != 'x') {
                    cell[static_cast<std::size_t>(st)] = 'O';
                    break;
                }
        }
        for (int st = 0; st < 16; ++st) {
            char ch = cell[static_cast<std::size_t>(st)];
            if (ch == '.') continue;
            // a quiet section's bass does not slide into the next bar: it stops short there
            if (ch == 'S' && s.level <= 1) ch = 'x';
            const int row = row0 + st;
            if (ch == 'x') {
                Ev e;
                e.fx = 0xC;
                e.param = 0;
                put("bass", row, e);
                continue;
            }
            const int h0 = st < 8 ? 0 : 8;
            const Chord c = chordAt(s, b, h0);
            const int r = bassMidi(c.root);
            // sustained styles hold through a half bar whose chord stays
            if ((s.bass == "sustain" || s.bass == "drone") && st == 8 && chordAt(s, b, 0).root == c.root &&
                cell[0] == 'R')
                continue;
            const Chord nx = nextChord(s, b, h0);
            const int nr = bassMidi(nx.root);
            int m = r;
            double f = st % 4 == 0 ? 1.0 : 0.8;
            int fx = -1, param = 0;
            switch (ch) {
                case 'r': f = 0.55; break;
                case 'O': m = r + 12; break;
                case 'F': m = r + 7 > 47 ? r - 5 : r + 7; break;
                case 'T': m = r + (c.iv.size() > 1 ? c.iv[1] : 4); break;
                case 'b': m = r + 10 > 47 ? r - 2 : r + 10; f = 0.7; break;
                case 'A':
                    if (nx.root == c.root) {
                        m = r + 12;
                    } else {
                        // a half step below the next root, chromatic where the scale has none
                        m = nr - 1;
                    }
                    f = 0.85;
                    break;
                case 'S':
                    m = nr;
                    fx = 3;
                    param = 0x30;
                    f = 0.9;
                    break;
                default: break;
            }
            Ev e;
            e.inst = "bass";
            e.midi = m;
            e.vol = vol("bass", f, s.level);
            e.fx = fx;
            e.param = param;
            put("bass", row, e);
        }
    }

    // A sample offset (9xx, in steps of 256 frames) into a chord's sustain
    // that starts the wave close to zero, so the restart does not tick.
    static int quietOffset(const Sample& s) {
        const int frames = static_cast<int>(s.data.size());
        const int want = std::min(255, s.loopStart / 256);
        int best = want;
        double bestCost = 1e9;
        for (int k = std::max(1, want - 8); k <= std::min(255, want + 8); ++k) {
            const int f = k * 256;
            if (f + 1 >= frames) break;
            const double cost = std::abs(s.data[static_cast<std::size_t>(f)]) +
                                0.5 * std::abs(s.data[static_cast<std::size_t>(f + 1)] - s.data[static_cast<std::size_t>(f)]) +
                                0.002 * std::abs(k - want);
            if (cost < bestCost) {
                bestCost = cost;
                best = k;
            }
        }
        return best;
    }

    std::string chordInst(const std::string& family, const Chord& c) const {
        const std::string name = family + ":" + c.quality;
        if (has(name)) return name;
        // fall back on the triad of the same colour
        const bool minor = std::find(c.iv.begin(), c.iv.end(), 3) != c.iv.end();
        const std::string tri = family + ":" + (minor ? "m" : "");
        if (has(tri)) return tri;
        throw std::runtime_error("no chord sample " + name + " in " + p_.title);
    }

    // Comping rhythms of the harmony, one per half bar: X a fresh chord,
    // o the chord struck again from inside its sustain, x a note of a
    // tracker arpeggio, - silence.
    static const char* compCell(const std::string& style, int pick) {
        static const std::map<std::string, std::vector<const char*>> cells = {
            {"pad", {"X.......", "X.....o.", "X..o..o.", "X...o.o.", "X.o...o.", "X......."}},
            {"padlong", {"X.......", "X.......", "X...o...", "X.....o.", "X..o...."}},
            {"arp0", {"x...x...", "x.....x.", "x...x.x.", "x..x..x.", "x.x...x.", "xx..x..."}},
            {"chiparp", {"x.x.x.x.", "x.xx.x.x", "x...x.x.", "x.x.x..x", "xx.x.x..", "x.x...xx"}},
            {"arp16", {"xxxxxxxx", "xxx.xxx.", "xx.xxx.x", "x.xxx.xx", "xxxx.xx.", "xxxxxx.."}},
        };
        const auto& v = cells.at(style);
        return v[static_cast<std::size_t>(pick) % v.size()];
    }
    int compPick(int b, int half) {
        // the section's own cell, changed at the end of each phrase and now and then in between
        int pick = secOrd_ * 2 + half;
        if (b % 4 == 3) pick += 3;
        if (rng_.below(100) < 30) pick += 1 + rng_.below(3);
        return pick;
    }

    void harmony(const Section& s, int b, int row0, const std::string& part, const std::string& style) {
        if (style.empty()) return;
        for (int half = 0; half < 2; ++half) {
            const int h0 = half * 8;
            const Chord c = chordAt(s, b, h0);
            const Chord prevC = half == 1 ? chordAt(s, b, 0) : chordAt(s, b - 1, 8);
            const bool change = (b == 0 && half == 0) || prevC.root != c.root || prevC.quality != c.quality;
            int root = 52 + ((c.root - 4 + 12) % 12);  // E3..D#4
            if (style == "pad" || style == "padlong") {
                const char* cell = compCell(style, compPick(b, half));
                const bool fresh = change || (half == 0 && style == "pad" && b % 2 == 0);
                const Instrument& in = p_.inst.at(chordInst("pad", c));
                const int offset = quietOffset(in.sample);
                for (int k = 0; k < 8; ++k) {
                    char ch = cell[k];
                    if (k == 0 && ch == 'X' && !fresh) ch = half == 1 ? 'o' : '.';
                    if (ch == '.' || ch == '-') continue;
                    Ev e;
                    e.inst = chordInst("pad", c);
                    e.midi = root;
                    const int full = vol(part, ch == 'X' ? 1.0 : 0.8, s.level);
                    e.vol = full;
                    if (ch == 'o') {
                        // struck again from inside the sustain, without the slow attack
                        e.fx = 9;
                        e.param = offset;
                    } else if (style == "padlong") {
                        // long pads swell into each chord with a volume slide
                        e.vol = std::max(1, full * 11 / 20);
                        const int rows = std::min(7, (full - e.vol + 4) / 5);
                        for (int j = 1; j <= rows; ++j) fxOnly(part, row0 + h0 + j, 0xA, 0x10);
                    }
                    put(part, row0 + h0 + k, e);
                }
            } else if (style == "gate") {
                const Instrument& in = p_.inst.at(chordInst("pad", c));
                const int offset = quietOffset(in.sample);
                const char* g = kGates[(b / 2 + secOrd_) % 4];
                bool sounding = false;
                for (int k = 0; k < 8; ++k) {
                    const char ch = g[h0 + k];
                    Ev e;
                    if (ch == 'x') {
                        e.inst = chordInst("pad", c);
                        e.midi = root;
                        if (scale_ < 0.999) {
                            // growing: each chop swells in from the start of the chord
                            e.vol = vol(part, 1.0, s.level);
                        } else {
                            e.fx = 9;
                            e.param = offset;
                        }
                        put(part, row0 + h0 + k, e);
                        sounding = true;
                    } else if (ch == '.' && sounding) {
                        e.fx = 0xC;
                        e.param = 0;
                        put(part, row0 + h0 + k, e);
                        sounding = false;
                    }
                }
            } else if (style == "stab") {
                static const char* const comp[6] = {"..9...7...9..7..", "9..7..9...7...8.", ".9..7...9.7...7.",
                                                    "9.....7..9..7.9.", "..9.7...9...7...", "9...7..9..7.7..."};
                const char* r = comp[(b % 2 + secOrd_ + (b % 4 == 3 ? 2 : 0) + (rng_.below(100) < 25 ? 3 : 0)) % 6];
                for (int k = 0; k < 8; ++k) {
                    const char ch = r[h0 + k];
                    if (ch < '1' || ch > '9') continue;
                    Ev e;
                    e.inst = chordInst("ep", c);
                    e.midi = root;
                    e.vol = vol(part, (ch - '0') / 9.0, s.level);
                    put(part, row0 + h0 + k, e);
                }
            } else if (style == "arp0" || style == "chiparp") {
                // One voice playing the chord by the tracker's arpeggio,
                // struck in a comping rhythm.
                const int x = c.iv.size() > 1 ? c.iv[1] : 4, y = c.iv.size() > 2 ? c.iv[2] : 7;
                const int param = (std::min(x, 15) << 4) | std::min(y, 15);
                const char* cell = compCell(style, compPick(b, half));
                for (int k = 0; k < 8; ++k) {
                    Ev e;
                    e.fx = 0;
                    e.param = param;
                    if (cell[k] == 'x' || (k == 0 && change)) {
                        // the struck row sets the volume; the rows after it arpeggiate
                        e.inst = "arp";
                        e.midi = root + 12;
                        e.fx = -1;
                        e.vol = vol(part, k == 0 ? 1.0 : 0.8, s.level);
                    }
                    put(part, row0 + h0 + k, e);
                }
            } else if (style == "arp16") {
                const int base = 60 + c.root;
                std::vector<int> tones;
                for (int iv : c.iv)
                    if (iv < 12) tones.push_back(base + iv);
                tones.push_back(base + 12);
                std::vector<int> seq = tones;
                for (int i = static_cast<int>(tones.size()) - 2; i > 0; --i) seq.push_back(tones[static_cast<std::size_t>(i)]);
                const char* cell = compCell(style, compPick(b, half));
                for (int k = 0; k < 8; ++k) {
                    if (cell[k] != 'x') continue;
                    const int idx = (h0 + k) % static_cast<int>(seq.size());
                    Ev e;
                    e.inst = "arp";
                    e.midi = seq[static_cast<std::size_t>(idx)];
                    e.vol = vol(part, k % 4 == 0 ? 1.0 : (k % 2 ? 0.6 : 0.8), s.level);
                    put(part, row0 + h0 + k, e);
                }
            } else if (style == "pluck") {
                static const int pat[8] = {0, -1, 2, 1, -1, 2, 3, -1};
                const int base = 55 + ((c.root - 7 + 12) % 12);
                std::vector<int> tones;
                for (int iv : c.iv)
                    if (iv < 12) tones.push_back(base + iv);
                tones.push_back(base + 12);
                for (int k = 0; k < 8; ++k) {
                    if (pat[k] < 0) continue;
                    Ev e;
                    e.inst = "arp";
                    e.midi = tones[static_cast<std::size_t>(pat[k]) % tones.size()];
                    e.vol = vol(part, k == 0 ? 1.0 : 0.7, s.level);
                    put(part, row0 + h0 + k, e);
                }
            } else {
                throw std::runtime_error("unknown harmony style " + style);
            }
        }
    }

    int degreeMidi(int deg) const {
        const int oct = static_cast<int>(std::floor(deg / 7.0));
        const int d = deg - oct * 7;
        return p_.leadTonicMidi + p_.scale[static_cast<std::size_t>(d)] + 12 * oct;
    }

    static int nearestChordTone(int midi, const Chord& c, int dir, int low, int high) {
        int best = midi, bestDist = 99;
        for (int m = midi - 3; m <= midi + 3; ++m) {
            if (m < low || m > high) continue;
            const int pc = ((m - c.root) % 12 + 12) % 12;
            bool tone = false;
            for (int iv : c.iv) tone = tone || (iv % 12) == pc;
            if (!tone) continue;
            int dist = std::abs(m - midi) * 2 + ((m - midi) * dir < 0 ? 1 : 0);
            if (dist < bestDist) {
                bestDist = dist;
                best = m;
            }
        }
        return best;
    }

    void lead(const Section& s, int bar0) {
        if (s.lead.empty()) return;
        const std::vector<std::string> plan = split(s.lead);
        const int rows = (s.ending ? s.bars - 2 : s.bars) * kRowsPerBar;
        int pos = 0;
        std::size_t pi = 0;
        int prevMidi = degreeMidi(s.degreeShift);
        while (pos < rows) {
            const std::string& tok = plan[pi++ % plan.size()];
            if (tok == "_") {
                Ev e;
                e.fx = 0xC;
                e.param = 0;
                put("lead", bar0 * kRowsPerBar + pos, e);
                pos += kRowsPerBar;
                continue;
            }
            const char letter = tok[0];
            int transpose = 0;
            bool cadence = false, octave = false;
            for (std::size_t i = 1; i < tok.size(); ++i) {
                if (tok[i] == '\'') cadence = true;
                else if (tok[i] == '^') octave = true;
                else if (tok[i] == '+' || tok[i] == '-') {
                    const int v = tok[i + 1] - '0';
                    transpose = tok[i] == '+' ? v : -v;
                    ++i;
                }
            }
            auto mit = p_.motifs.find(letter);
            if (mit == p_.motifs.end()) throw std::runtime_error(std::string("unknown motif ") + letter);
            const std::vector<std::string> notes = split(mit->second);
            // The whole motif moves by octaves to fit the melody's range, so
            // its contour survives.
            int lo = 999, hi = -999;
            for (const std::string& n : notes) {
                if (n[0] == 'r') continue;
                const int m = degreeMidi(std::stoi(n.substr(0, n.find(':'))) + transpose + s.degreeShift);
                lo = std::min(lo, m);
                hi = std::max(hi, m);
            }
            int shift = octave ? 12 : 0;
            while (hi + shift > p_.leadHigh) shift -= 12;
            while (lo + shift < p_.leadLow && hi + shift + 12 <= p_.leadHigh) shift += 12;
            int r = 0;
            for (std::size_t ni = 0; ni < notes.size(); ++ni) {
                const std::string& n = notes[ni];
                const std::size_t colon = n.find(':');
                const std::string degStr = n.substr(0, colon);
                std::string lenStr = n.substr(colon + 1);
                const bool slide = !lenStr.empty() && lenStr.back() == '~';
                if (slide) lenStr.pop_back();
                const int len = std::stoi(lenStr);
                const int row = bar0 * kRowsPerBar + pos + r;
                if (pos + r >= rows) break;
                if (degStr == "r") {
                    Ev e;
                    e.fx = 0xC;
                    e.param = 0;
                    put("lead", row, e);
                } else {
                    const int deg = std::stoi(degStr) + transpose + s.degreeShift;
                    int midi = degreeMidi(deg) + shift;
                    const int barInSec = (pos + r) / kRowsPerBar, step = (pos + r) % kRowsPerBar;
                    const Chord c = chordAt(s, barInSec, step);
                    bool last = true;
                    for (std::size_t nj = ni + 1; nj < notes.size(); ++nj)
                        if (notes[nj][0] != 'r') last = false;
                    if (cadence && last) {
                        // resolve on the chord's root nearest the line
                        int best = midi, bd = 99;
                        for (int m = prevMidi - 9; m <= prevMidi + 9; ++m)
                            if (m >= p_.leadLow && m <= p_.leadHigh && ((m - c.root) % 12 + 12) % 12 == 0 &&
                                std::abs(m - prevMidi) < bd) {
                                bd = std::abs(m - prevMidi);
                                best = m;
                            }
                        midi = best;
                    } else if (step % 8 == 0 || len >= 6) {
                        midi = nearestChordTone(midi, c, midi >= prevMidi ? 1 : -1, p_.leadLow, p_.leadHigh);
                    } else {
                        // a passing note a semitone from a chromatic chord tone
                        // (the leading tone of a dominant) takes that tone
                        for (int d : {1, -1}) {
                            const int pc = ((midi + d) % 12 + 12) % 12;
                            bool chordTone = false;
                            for (int iv : c.iv) chordTone = chordTone || (c.root + iv) % 12 == pc;
                            bool inScale = false;
                            for (int sc : p_.scale) inScale = inScale || (p_.tonic + sc) % 12 == pc;
                            if (chordTone && !inScale && midi + d <= p_.leadHigh) {
                                midi += d;
                                break;
                            }
                        }
                    }
                    while (midi < p_.leadLow) midi += 12;
                    while (midi > p_.leadHigh) midi -= 12;
                    Ev e;
                    e.inst = "lead";
                    e.midi = midi;
                    const double accent = step % 4 == 0 ? 1.0 : 0.88;
                    scale_ = barScale(s, barInSec);
                    e.vol = vol("lead", accent, s.level);
                    scale_ = 1.0;
                    if (slide && p_.leadSlides && std::abs(midi - prevMidi) <= 5) {
                        e.fx = 3;
                        e.param = 0x28;
                    } else if (p_.leadChipArp && len >= 8) {
                        e.fx = 0;
                        e.param = 0x0C;  // octave shimmer on long notes
                    }
                    put("lead", row, e);
                    if (p_.leadChipArp && len >= 8)
                        for (int k = 1; k < std::min(len, 4); ++k) fxOnly("lead", row + k, 0, 0x0C);
                    if (p_.leadVibrato && len >= 6)
                        for (int k = 3; k < len; ++k)
                            fxOnly("lead", row + k, 4, k < 5 ? ((p_.leadVibrato & 0xF0) | 1) : p_.leadVibrato);
                    // A note that opens a phrase gets a quick turn to the
                    // scale step above on its second row.
                    const bool opens = ni == 0 || notes[ni - 1][0] == 'r';
                    if (opens && len >= 4) {
                        const int up = inScale(midi + 1) ? 1 : 2;
                        fxOnly("lead", row + 1, 0, up);
                    }
                    // A long note that closes a phrase dies away, and before
                    // a rest it falls off in pitch.
                    const bool restNext = ni + 1 < notes.size() && notes[ni + 1][0] == 'r';
                    if (len >= 6 && (restNext || ni + 1 == notes.size())) {
                        for (int k = len - 3; k < len; ++k) {
                            Ev x;
                            x.fx = p_.leadVibrato ? 6 : 0xA;
                            x.param = 0x02;
                            parts["lead"][row + k] = x;
                        }
                        if (restNext) {
                            Ev x;
                            x.fx = 2;
                            x.param = 0x08;
                            parts["lead"][row + len - 1] = x;
                        }
                    }
                    prevMidi = midi;
                }
                r += len;
            }
            pos += r;
        }
    }

    void ending(const Section& s, int bar0) {
        const int row = (bar0 + s.bars - 2) * kRowsPerBar;
        const int endRow = (bar0 + s.bars) * kRowsPerBar;
        const std::vector<std::string> toks = split(s.chords);
        const Chord c = parseChord(toks.back().substr(0, toks.back().find('+')));
        const int root = 52 + ((c.root - 4 + 12) % 12);
        if (has("crash")) hit("crash", row, "crash", 0.8, 2);
        if (has("kick")) hit("kick", row, "kick", 0.8, 2);
        if (!s.harm.empty()) {
            Ev e;
            const bool chip = s.harm == "arp0" || s.harm == "chiparp" || s.harm == "arp16" || s.harm == "pluck";
            if (chip) {
                e.inst = "arp";
                e.midi = root + 12;
                e.fx = 0;
                e.param = ((c.iv[1] & 15) << 4) | (c.iv[2] & 15);
            } else {
                e.inst = chordInst(s.harm == "stab" ? "ep" : "pad", c);
                e.midi = root;
                e.vol = vol("harm", 0.9, 2);
            }
            put("harm", row, e);
            if (chip)
                for (int r = row + 1; r < endRow; ++r) fxOnly("harm", r, 0, e.param);
        }
        if (!s.bass.empty()) {
            Ev e;
            e.inst = "bass";
            e.midi = bassMidi(c.root);
            e.vol = vol("bass", 0.9, 2);
            put("bass", row, e);
        }
        if (!s.lead.empty()) {
            Ev e;
            e.inst = "lead";
            int m = degreeMidi(s.degreeShift);
            while (m < p_.leadLow) m += 12;
            e.midi = m;
            e.vol = vol("lead", 0.85, 2);
            put("lead", row, e);
        }
        // Everything fades to silence over the two bars.
        for (int r = row + 2; r < endRow; ++r) {
            const int speed = r < row + 16 ? 0x01 : 0x02;
            for (const char* part : {"harm", "bass", "lead", "arp", "echo"}) {
                auto& pr = parts[part];
                auto it = pr.find(r);
                if (it != pr.end()) {
                    if (it->second.inst.empty() && it->second.fx == 0) {
                        // arpeggio rows: alternate arpeggio and slide
                        if (r % 2 == 0) {
                            it->second.fx = 0xA;
                            it->second.param = speed;
                        }
                    }
                    continue;
                }
                if (r % 2 == 0) fxOnly(part, r, 0xA, speed);
            }
        }
        Ev stop;
        stop.fx = 0xC;
        stop.param = 0;
        for (const char* part : {"harm", "bass", "lead", "arp", "echo"}) parts[part][endRow - 1] = stop;
    }

    void echo() {
        if (!parts.count("lead")) return;
        Part& e = parts["echo"];
        for (const auto& [row, ev] : parts["lead"]) {
            if (ev.inst.empty() && !(ev.fx == 0xC && ev.param == 0)) continue;
            Ev x;
            if (ev.inst.empty()) {
                x.fx = 0xC;
                x.param = 0;
            } else {
                x.inst = ev.inst;
                x.midi = ev.midi;
                x.vol = std::max(1, static_cast<int>(std::lround(ev.vol * p_.echoLevel)));
            }
            if (row + p_.echoDelay < totalRows) e[row + p_.echoDelay] = x;
        }
        if (p_.echoShimmer || p_.echoPingPong) {
            // The echo sparkles an octave up on its second row, and in a
            // stereo mix it answers from alternate sides.
            bool left = true;
            std::vector<int> rows;
            for (const auto& [row, ev] : e)
                if (!ev.inst.empty()) rows.push_back(row);
            for (int row : rows) {
                if (p_.echoShimmer) fxOnly("echo", row + 1, 0, 0x0C);
                if (p_.echoPingPong && row > 0 && !e.count(row - 1)) {
                    fxOnly("echo", row - 1, 8, left ? 0x30 : 0xD0);
                    left = !left;
                }
            }
        }
    }
};

int toModNote(const Instrument& in, const Ev& e, int highest) {
    if (!in.pitched) return e.modNote >= 0 ? e.modNote : in.fixedNote;
    int idx = e.midi - 12 * in.cOctave;
    while (idx < 0) idx += 12;
    while (idx > highest) idx -= 12;
    return idx;
}

}  // namespace

Module compose(const Piece& p) {
    Arranger a(p);
    a.run();

    Module m;
    m.title = p.title;
    m.channels = static_cast<int>(p.channels.size());
    m.channelPan = p.channelPan;
    std::map<std::string, int> sampleNo;
    auto scaled = [&](int v) { return std::clamp(static_cast<int>(std::lround(v * p.gain)), v > 0 ? 1 : 0, 64); };
    // Notes that carry an effect have no room for a volume and play at the
    // sample's own: that is the part's volume at the middle level.
    auto partOf = [](std::string inst) -> std::string {
        inst = inst.substr(0, inst.find('@'));
        if (inst.rfind("pad:", 0) == 0 || inst.rfind("ep:", 0) == 0) return "harm";
        if (inst == "ohat") return "hat";
        if (inst == "lead" || inst == "bass" || inst == "hat") return inst;
        return "";
    };
    for (const auto& [name, in] : p.inst) {
        m.samples.push_back(in.sample);
        int v = in.sample.volume;
        const std::string part = partOf(name);
        if (!part.empty() && p.mix.count(part))
            v = std::min(v, static_cast<int>(std::lround(p.mix.at(part) * kLevel[2])));
        m.samples.back().volume = scaled(v);
        sampleNo[name] = static_cast<int>(m.samples.size());
    }
    if (m.samples.size() > 31) throw std::runtime_error("more than 31 samples in " + p.title);

    const int rows = (a.totalRows + 63) / 64 * 64;
    // A part may change its instrument in the sections of one name: the
    // instrument "name@section" stands in for "name" there.
    std::vector<std::string> sectionAt(static_cast<std::size_t>(rows));
    {
        int r = 0;
        for (const Section& s : p.sections)
            for (int k = 0; k < s.bars * kRowsPerBar && r < rows; ++k) sectionAt[static_cast<std::size_t>(r++)] = s.name;
    }
    auto instAt = [&](const std::string& inst, int row) {
        const std::string alt = inst + "@" + sectionAt[static_cast<std::size_t>(row)];
        return p.inst.count(alt) ? alt : inst;
    };
    std::vector<std::vector<Cell>> cols(p.channels.size(), std::vector<Cell>(static_cast<std::size_t>(rows)));
    for (std::size_t ch = 0; ch < p.channels.size(); ++ch) {
        for (int r = 0; r < rows; ++r) {
            for (const std::string& partName : p.channels[ch]) {
                auto pit = a.parts.find(partName);
                if (pit == a.parts.end()) continue;
                auto eit = pit->second.find(r);
                if (eit == pit->second.end()) continue;
                const Ev& e = eit->second;
                Cell c;
                if (!e.inst.empty()) {
                    const std::string name = instAt(e.inst, r);
                    const Instrument& in = p.inst.at(name);
                    c.note = toModNote(in, e, p.highestNote);
                    c.sample = sampleNo.at(name);
                }
                if (e.fx >= 0) {
                    c.effect = e.fx;
                    c.param = e.param;
                } else if (e.vol >= 0) {
                    c.effect = 0xC;
                    c.param = scaled(std::min(e.vol, 64));
                }
                cols[ch][static_cast<std::size_t>(r)] = c;
                break;
            }
        }
    }
    // An arpeggio never climbs past the highest note: beyond the period
    // table a ProTracker voice stops dead for the tick (libopenmpt holds the
    // wave still), a hard break in the sound each time. Such a step is left out.
    for (auto& col : cols) {
        int sounding = -1;
        for (Cell& c : col) {
            if (c.note >= 0) sounding = c.note;
            if (c.effect == 0 && c.param != 0 && sounding >= 0 &&
                sounding + std::max(c.param >> 4, c.param & 15) > p.highestNote)
                c.param = 0;
        }
    }
    // A drum hit that the next hit on its channel follows while it still
    // rings plays the drum's short form ("name|1", "name|2"), which has faded
    // out within one or two rows, where the score has one that fits: the next
    // hit does not cut it while it rings. The channel is read backwards, so
    // each hit is judged against the sample the next one finally plays. A hit
    // from a sample offset keeps the whole drum.
    {
        std::map<int, std::string> nameOf;
        for (const auto& [name, no] : sampleNo) nameOf[no] = name;
        const auto delayOf = [](const Cell& c) { return c.effect == 0xE && (c.param >> 4) == 0xD ? c.param & 15 : 0; };
        for (auto& col : cols) {
            int next = -1;
            for (int r = rows - 1; r >= 0; --r) {
                Cell& c = col[static_cast<std::size_t>(r)];
                if (c.note < 0 || !c.sample) continue;
                if (next >= 0) {
                    const Cell& after = col[static_cast<std::size_t>(next)];
                    const int ticks = (next - r) * p.speed - delayOf(c) + delayOf(after);
                    const double seconds = ticks * 2.5 / p.tempo;
                    const int from = c.effect == 9 ? c.param : 0;
                    const Sample& whole = m.samples[static_cast<std::size_t>(c.sample - 1)];
                    const double rings =
                        whole.loopLength ? 1e9 : (static_cast<double>(whole.data.size()) - from * 256) / playRate(c.note);
                    // a retriggered hit starts again late in its row: no short form helps it
                    const bool retrigger = c.effect == 0xE && (c.param >> 4) == 9 && (c.param & 15);
                    const bool cut = rings > seconds && c.sample != after.sample && !retrigger;
                    if (retrigger && rings > seconds && c.sample != after.sample) {
                        // a stutter plays the stroke that fades within its retrigger time
                        const int every = c.param & 15, lastStart = every * ((p.speed - 1) / every);
                        const auto it = sampleNo.find(nameOf[c.sample] + "|r" + std::to_string(every));
                        if (it != sampleNo.end() && ticks - lastStart >= every) c.sample = it->second;
                    }
                    for (int rowsAhead : {2, 1}) {
                        if (!cut || ticks < rowsAhead * p.speed - 2) continue;
                        const std::string shortName = nameOf[c.sample] + "|" + std::to_string(rowsAhead);
                        const auto it = sampleNo.find(shortName);
                        if (it == sampleNo.end()) continue;
                        // the part the hit starts from, if it runs no further than the next hit
                        const auto& parts = p.inst.at(shortName).parts;
                        const auto part = std::find_if(parts.begin(), parts.end(), [&](const Instrument::Part& q) { return q.from == from; });
                        if (part == parts.end() || part->span <= seconds * playRate(c.note) + 128) continue;
                        c.sample = it->second;
                        if (c.effect == 9) c.param = part->to;
                        break;
                    }
                }
                next = r;
            }
        }
    }
    // Fades into and out of sections, as a tracker musician writes them:
    // over the fade volume slides carry each channel along the ramp, and a
    // note of the instrument already sounding drops its sample number, so it
    // plays on at the volume the channel has reached (its volume or sample
    // offset gives way to the slide). A note of another instrument starts at
    // its volume scaled along the ramp.
    {
        struct Fade {
            int r0, r1;
            double from, to;
        };
        std::vector<Fade> fades;
        int bar = 0;
        for (const Section& s : p.sections) {
            if (s.fadeIn > 0) fades.push_back({bar * 16, (bar + s.fadeIn) * 16, 0.1, 1.0});
            if (s.fadeOut > 0) fades.push_back({(bar + s.bars - s.fadeOut) * 16, (bar + s.bars) * 16, 1.0, 0.1});
            bar += s.bars;
        }
        const int ticks = std::max(1, p.speed - 1);
        for (const Fade& fd : fades) {
            for (auto& col : cols) {
                int base = -1, cur = -1, smp = 0;
                for (int r = fd.r0 - 1; r >= 0; --r) {
                    const Cell& c = col[static_cast<std::size_t>(r)];
                    if (c.note < 0 || !c.sample) continue;
                    smp = c.sample;
                    base = cur = c.effect == 0xC ? c.param : m.samples[static_cast<std::size_t>(c.sample - 1)].volume;
                    break;
                }
                // a fade-in starts from the first note it strikes
                if (fd.from < fd.to) base = cur = -1;
                for (int r = fd.r0; r < std::min(fd.r1, rows); ++r) {
                    const double g = fd.from + (fd.to - fd.from) * (r - fd.r0 + 0.5) / (fd.r1 - fd.r0);
                    Cell& c = col[static_cast<std::size_t>(r)];
                    // A step smaller than a tick's worth of the slide is made
                    // by a fine slide (EAx, EBx) where the row has room for it,
                    // so that quiet channels fade on every row and not by jumps.
                    const auto slideTo = [&](int target, bool fine) {
                        const int diff = std::abs(target - cur);
                        if (diff == 0) return false;
                        if (diff < ticks && fine) {
                            c.effect = 0xE;
                            c.param = (target > cur ? 0xA0 : 0xB0) | std::min(15, diff);
                            cur = std::clamp(target, 0, 64);
                            return true;
                        }
                        const int steps = std::min(15, (diff + ticks / 2) / ticks);
                        if (steps == 0) return false;
                        c.effect = 0xA;
                        c.param = target > cur ? steps << 4 : steps;
                        cur = std::clamp(cur + (target > cur ? 1 : -1) * steps * ticks, 0, 64);
                        return true;
                    };
                    if (c.note >= 0 && c.sample) {
                        const int own = m.samples[static_cast<std::size_t>(c.sample - 1)].volume;
                        if (c.sample == smp && cur >= 0 && (c.effect == 0xC || c.effect == 9 || (c.effect == 0 && c.param == 0))) {
                            // the ramp follows the channel's loudest note, not each accent
                            if (c.effect == 0xC) base = std::max(base, c.param);
                            c.sample = 0;
                            c.effect = c.param = 0;
                            slideTo(static_cast<int>(std::lround(base * g)), true);
                            continue;
                        }
                        if (c.effect == 9) c = Cell{c.note, c.sample, 0xC, own};
                        if (c.effect == 0xC) {
                            base = c.param;
                            c.param = std::clamp(static_cast<int>(std::lround(base * g)), 1, 64);
                            cur = c.param;
                            smp = c.sample;
                        } else if (c.sample == smp && cur >= 0) {
                            c.sample = 0;  // keeps the volume it has reached
                        } else {
                            base = cur = own;
                            smp = c.sample;
                        }
                        continue;
                    }
                    if (c.effect == 0xC) {
                        if (c.param == 0) base = cur = -1;
                        continue;
                    }
                    // a free row takes a volume slide; a vibrato or a glide
                    // goes on with the slide beside it (6xy, 5xy)
                    const bool free = c.effect == 0 && c.param == 0;
                    const bool held = c.note < 0 && (c.effect == 4 || c.effect == 3);
                    if (!(free || held) || base <= 0) continue;
                    const int kind = c.effect;
                    if (slideTo(static_cast<int>(std::lround(base * g)), free) && held) c.effect = kind == 4 ? 6 : 5;
                }
            }
        }
    }
    // Where a note of another sample would cut a voice that still rings
    // loudly, the row before it fades that voice out by a volume slide, as a
    // player damps a string before the next chord. Chords fade so before
    // every new chord that cuts them, whatever its sample, so that a bar of
    // chords reads the same wherever it comes back. Before a note of another
    // sample the row before gives way where it holds no free effect column:
    // an arpeggio, a pitch slide or a glide rests for that row, a vibrato or
    // a portamento goes on beside the slide (6xy, 5xy), a fade's own slide
    // down becomes the steeper one; and where the voice was struck only the
    // row before, that last stroke of a pitched instrument is left out, so
    // the voice before it is the one that fades. The channel's volume and
    // its voice are followed as the player plays them.
    {
        const double tickSeconds = 2.5 / p.tempo;
        const int ticks = std::max(1, p.speed - 1);
        const auto delayOf = [](const Cell& c) { return c.effect == 0xE && (c.param >> 4) == 0xD ? c.param & 15 : 0; };
        const auto free = [](const Cell& c) { return c.note < 0 && !c.sample && c.effect == 0 && c.param == 0; };
        // a row without a note whose effect may give way to the fade, or a glide
        // (a slide up is left alone: a swell or a fade-in runs one way only)
        const auto givesWay = [](const Cell& c) {
            if (c.effect == 3 || c.effect == 5) return true;
            if (c.note >= 0 || c.sample) return false;
            const int hi = c.param >> 4;
            const bool down = (c.effect == 0xA || c.effect == 6) && hi == 0;
            return (c.effect == 0 && c.param) || c.effect == 1 || c.effect == 2 || c.effect == 4 || down ||
                   (c.effect == 0xE && hi == 0xB);
        };
        // a stroke that may be left out: a plain note, at most with its volume or offset
        const auto plainNote = [](const Cell& c) {
            const int hi = c.param >> 4;
            return c.note >= 0 && (c.effect == 0 || c.effect == 0xC || c.effect == 9 ||
                                   (c.effect == 0xE && (hi == 0xA || hi == 0xB)));
        };
        std::vector<bool> pitchedSample(m.samples.size() + 1, false);
        for (const auto& [name, no] : sampleNo) pitchedSample[static_cast<std::size_t>(no)] = p.inst.at(name).pitched;
        struct Voice {
            bool on = false;
            int sample = 0, note = 0, row = 0, delay = 0, offset = 0;
        };
        struct State {
            int vol = 64, sample = 0, lastOffset = 0;
            Voice v;
        };
        for (std::size_t ch = 0; ch < cols.size(); ++ch) {
            auto& col = cols[ch];
            const bool chords = std::find(p.channels[ch].begin(), p.channels[ch].end(), "harm") != p.channels[ch].end();
            State st, before;  // now, and as the previous row found it
            // how widely the voice swings where a note at row r (delayed by delay ticks) starts
            const auto swingAt = [&](const State& s, int r, int delay) {
                const Voice& v = s.v;
                const Sample& os = m.samples[static_cast<std::size_t>(v.sample - 1)];
                const double seconds = ((r - v.row) * p.speed + delay - v.delay) * tickSeconds;
                double pos = v.offset + seconds * playRate(v.note);
                if (os.loopLength > 0 && pos >= os.loopStart + os.loopLength)
                    pos = os.loopStart + std::fmod(pos - os.loopStart, double(os.loopLength));
                double swing = 0;
                const long at = static_cast<long>(pos), size = static_cast<long>(os.data.size());
                for (long k = std::max(0L, at - 64); k < std::min(size, at + 64); ++k)
                    swing = std::max(swing, std::abs(double(os.data[static_cast<std::size_t>(k)])));
                return swing;
            };
            const auto ringing = [&](const State& s, int r, int delay) { return swingAt(s, r, delay) * s.vol / 64.0; };
            for (int r = 0; r < rows; ++r) {
                Cell& c = col[static_cast<std::size_t>(r)];
                State atStart = st;
                const int sample = c.sample ? c.sample : st.sample;
                const bool glide = c.effect == 3 || c.effect == 5;
                if (c.note >= 0 && sample && !glide) {
                    const auto cutsOther = [&] { return st.v.on && st.v.sample != sample; };
                    if (cutsOther() && r >= 2 && st.v.row == r - 1 &&
                        pitchedSample[static_cast<std::size_t>(st.v.sample)] && plainNote(col[static_cast<std::size_t>(r - 1)]) &&
                        ringing(st, r, delayOf(c)) >= 0.08) {
                        col[static_cast<std::size_t>(r - 1)] = Cell{};
                        st = before;
                    }
                    if (r >= 2) {
                        Cell& prev = col[static_cast<std::size_t>(r - 1)];
                        const bool room = free(prev) || (cutsOther() && givesWay(prev));
                        if (st.v.on && (cutsOther() || chords) && r > st.v.row + 1 && room) {
                            const State kept = st;
                            if (!free(prev)) st = before;  // the row before as if it held nothing
                            // a pitch slide that would vanish goes back a row: onto a free row, or
                            // in place of a fine fade step onto the note it bends
                            const bool bend = prev.note < 0 && (prev.effect == 1 || prev.effect == 2);
                            Cell& earlier = col[static_cast<std::size_t>(r - 2)];
                            const int eh = earlier.param >> 4;
                            const bool fine = earlier.effect == 0xE && (eh == 0xA || eh == 0xB);
                            const bool onNote = earlier.note >= 0 && st.v.row == r - 2 && (fine || (earlier.effect == 0 && earlier.param == 0));
                            const Cell slide = prev;
                            const bool moveBend = bend && (free(earlier) || onNote);
                            // the note no longer takes its fine step: the fade starts from there
                            if (moveBend && fine && onNote) st.vol = std::clamp(st.vol + (eh == 0xA ? -1 : 1) * (earlier.param & 15), 0, 64);
                            const double swing = swingAt(st, r, delayOf(c));
                            if (swing * st.vol / 64.0 >= 0.08) {
                                const int quiet = static_cast<int>(0.06 * 64.0 / swing);
                                const int steps = std::clamp((st.vol - quiet + ticks - 1) / ticks, 1, 15);
                                const int kind = prev.note < 0 && prev.effect == 4 ? 6 : (prev.note < 0 && prev.effect == 3 ? 5 : 0xA);
                                prev = Cell{-1, 0, kind, steps};
                                st.vol = std::max(0, st.vol - steps * ticks);
                                if (moveBend) {
                                    earlier.effect = slide.effect;
                                    earlier.param = slide.param;
                                }
                            } else {
                                st = kept;  // no fade needed: the row stays as it was
                            }
                        }
                    }
                    atStart = st;  // the row before as it now stands
                    if (c.sample) st.sample = c.sample;
                    if (c.effect == 9 && c.param) st.lastOffset = c.param * 256;
                    if (c.sample) st.vol = m.samples[static_cast<std::size_t>(c.sample - 1)].volume;
                    st.v = {true, st.sample, c.note, r, delayOf(c), c.effect == 9 ? st.lastOffset : 0};
                } else if (c.sample) {
                    st.sample = c.sample;
                    st.vol = m.samples[static_cast<std::size_t>(c.sample - 1)].volume;
                }
                const int hi = c.param >> 4, lo = c.param & 15;
                if (c.effect == 0xC) st.vol = std::min(c.param, 64);
                if (c.effect == 0xA || c.effect == 5 || c.effect == 6) st.vol = std::clamp(st.vol + (hi ? hi : -lo) * ticks, 0, 64);
                if (c.effect == 0xE && hi == 0xA) st.vol = std::min(64, st.vol + lo);
                if (c.effect == 0xE && hi == 0xB) st.vol = std::max(0, st.vol - lo);
                if ((c.effect == 0xE && hi == 0xC) || (c.effect == 0xC && c.param == 0)) st.v.on = false;
                before = atStart;
            }
        }
    }
    // Speed and tempo in the first row, in the channels with a free effect column.
    {
        std::vector<std::size_t> freeCh;
        for (std::size_t ch = 0; ch < cols.size(); ++ch)
            if (cols[ch][0].effect == 0 && cols[ch][0].param == 0) freeCh.push_back(ch);
        for (std::size_t ch = cols.size(); ch-- > 0 && freeCh.size() < 2;)
            if (std::find(freeCh.begin(), freeCh.end(), ch) == freeCh.end()) freeCh.push_back(ch);
        cols[freeCh[0]][0].effect = 0xF;
        cols[freeCh[0]][0].param = p.speed;
        cols[freeCh[1]][0].effect = 0xF;
        cols[freeCh[1]][0].param = p.tempo;
    }
    for (int pat = 0; pat < rows / 64; ++pat) {
        Pattern pt(m.channels);
        for (int r = 0; r < 64; ++r)
            for (int ch = 0; ch < m.channels; ++ch)
                pt.at(r, ch) = cols[static_cast<std::size_t>(ch)][static_cast<std::size_t>(pat * 64 + r)];
        auto it = std::find(m.patterns.begin(), m.patterns.end(), pt);
        if (it == m.patterns.end()) {
            m.patterns.push_back(pt);
            m.order.push_back(static_cast<int>(m.patterns.size()) - 1);
        } else {
            m.order.push_back(static_cast<int>(it - m.patterns.begin()));
        }
    }
    return m;
}

}  // namespace lumi::music
