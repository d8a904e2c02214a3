// The eight pieces: instruments, form, chords and motifs.
//
// Motifs are written as "degree:rows" pairs, degree counted in scale steps
// from the melody's tonic (7 = an octave up), "r" a rest, a trailing "~" a
// glide into the note. A melody plan strings motifs: "A+1" moves motif A up
// one scale step, "A'" ends it on the chord's root, "A^" an octave up, "_" a
// bar of rest.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tools/music/composer.h"
#include "tools/music/mo3.h"
#include "tools/music/soundfont.h"
#include "tools/music/synth.h"

namespace lumi::music {

// Titles for the seven tracks; the bonus has none here. buildMusicFile puts them into the file
// names, so each entry must stand at the index where makePiece builds that piece: index 4, "Lumen
// Drift", becomes "music/5 - Lumen Drift.mod".
const char* const kTrackTitles[7] = {"Copper Morning", "Paper Lanterns", "Northbound Signal", "Glasshouse",
                                     "Lumen Drift",    "Rust and Velvet", "Last Tram Home"};
// This table and the two after it repeat the tempo, tonic and scale that the builders below set,
// and nothing here ties the two together, so a change in a builder has to be made here as well.
// Index 7 is the bonus: 150, pitch class 4 and "major" are what afterglow() uses.
const int kTrackTempo[8] = {125, 92, 140, 76, 132, 108, 88, 150};
const int kTrackTonic[8] = {9, 2, 4, 5, 7, 10, 0, 4};
const char* const kTrackMode[8] = {"minor", "major", "minor", "major", "minor", "dorian", "minor", "major"};

namespace {

using namespace synth;

// Semitones above the tonic for degrees 0 to 6. Higher degrees wrap with an octave added: degree 9
// is 7 + 2, so in a major piece it lies 12 + 4 = 16 semitones up. kMinor and kDorian differ in the
// sixth degree alone, 8 against 9.
const std::vector<int> kMajor = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};
const std::vector<int> kDorian = {0, 2, 3, 5, 7, 9, 10};

// cOct must be the octave the sample was really built at. Callers give it twice, once to the
// recipe or recording and once here, and if the two differ every note of the instrument sounds
// whole octaves off. vol replaces whatever volume the sample came with.
Instrument pitched(Sample s, int cOct, int vol) {
    s.volume = vol;
    Instrument in;
    in.sample = std::move(s);
    in.cOctave = cOct;
    return in;
}
// note is a cell note, not a MIDI note: 24 is C-3 and 35 is B-3. It has to stay within 0..35,
// because withShortDrums looks up its playback rate in the 36 ProTracker periods.
Instrument drum(Sample s, int note, int vol) {
    s.volume = vol;
    Instrument in;
    in.sample = std::move(s);
    in.pitched = false;
    in.fixedNote = note;
    return in;
}

std::vector<int> chordIntervals(const std::string& q) {
    // Semitones above the chord's root, with 14 standing for a ninth above the octave. The empty
    // key is the plain major triad, since a symbol such as "F" has nothing after its root.
    static const std::map<std::string, std::vector<int>> m = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},    {"sus4", {0, 5, 7}},
        {"sus2", {0, 2, 7}},      {"dim", {0, 3, 6}},       {"m9", {0, 3, 7, 10, 14}},
        {"9", {0, 4, 7, 10, 14}}, {"6", {0, 4, 7, 9}},      {"add9", {0, 4, 7, 14}},
        {"m6", {0, 3, 7, 9}},     {"maj9", {0, 4, 7, 11, 14}}};
    // A quality that is not in the table throws std::out_of_range, so a new chord symbol in a
    // score needs its intervals added above before a piece can use it in a pad or stab section.
    return m.at(q);
}

// Chord qualities used by the sections whose harmony needs chord samples.
std::set<std::string> qualitiesFor(const Piece& p, const std::set<std::string>& styles) {
    // A set keeps each quality once and in sorted order. addPads numbers its seeds in that order,
    // so the same score gives the same samples on every run.
    std::set<std::string> q;
    for (const Section& s : p.sections) {
        // An ending section counts for the pads whatever harmony style it names. That is how
        // Copper Morning's outro, written with "arp0", still adds its chords to the list.
        if (!styles.count(s.harm) && !(s.ending && styles.count("pad"))) continue;
        std::istringstream in(s.chords);
        std::string t;
        while (in >> t) {
            std::size_t start = 0;
            // Splits a bar at each plus: "Gmaj7+Em7" gives "Gmaj7" and then "Em7". Every piece
            // needs its root letter, because an empty one, as after a trailing plus, makes the
            // substr(i) below throw.
            while (start <= t.size()) {
                const std::size_t plus = t.find('+', start);
                const std::string sym = t.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
                // Skips the root letter and one accidental, and what is left is the quality:
                // "F#m7" gives "m7", "Bbm" gives "m" and "Bb" gives the empty string. The b is
                // taken as a flat only directly after the root.
                std::size_t i = 1;
                if (i < sym.size() && (sym[i] == '#' || sym[i] == 'b')) ++i;
                q.insert(sym.substr(i));
                if (plus == std::string::npos) break;
                start = plus + 1;
            }
        }
    }
    return q;
}

void addPads(Piece& p, ToneRecipe recipe, int vol) {
    // Each chord quality gets a seed of its own, so the pads do not share one random start. With
    // the recipe's seed 14 and the qualities "", "7" and "m", the samples are built from 114, 115
    // and 116. A new quality that sorts before others shifts the seeds, and so the sound, of those
    // after it.
    int seed = 100;
    for (const std::string& q : qualitiesFor(p, {"pad", "padlong", "gate"})) {
        ToneRecipe s = recipe;
        s.offsetLoop = true;
        s.name = "pad " + (q.empty() ? std::string("maj") : q);
        s.chord = chordIntervals(q);
        s.seed = recipe.seed + static_cast<std::uint32_t>(seed++);
        p.inst["pad:" + q] = pitched(tone(s), recipe.cOctave, vol);
    }
}

// Electric piano chords as recorded, two takes a little apart in tuning.
void addEpiano(Piece& p, int vol) {
    // The same scheme as addPads, but for "stab" sections and stored under "ep:" plus the quality.
    // The octave is 3 in both the recording and the call to pitched, and the two must stay equal.
    for (const std::string& q : qualitiesFor(p, {"stab"})) {
        p.inst["ep:" + q] = pitched(soundfont::note({.name = "e.piano " + (q.empty() ? std::string("maj") : q),
                                                     .program = 4, .key = 57, .chord = chordIntervals(q),
                                                     .velocity = 96, .cOctave = 3, .hold = 0.9, .length = 1.3,
                                                     .voices = 2, .detuneCents = 10}),
                                    3, vol);
    }
}

// A recorded instrument: General MIDI program, key rendered, C-2 octave, and
// for sustained sounds the length of the loop at the end.
Sample recorded(const std::string& name, int program, int key, int cOctave, double length, double loop,
                int voices, double detuneCents, double vibratoCents = 0.0, double limit = 0.35) {
    // A looped sound keeps its key down for the full length, so the loop at its end is cut from
    // the held note and not from its release. A sound without a loop is let go after one second at
    // the latest: a vibraphone of 2.0 s is held for 1.0 s and rings on for the rest. Program
    // numbers count from 0, so 0 is the piano and 81 the saw lead.
    return soundfont::note({.name = name, .program = program, .key = key, .cOctave = cOctave,
                            .hold = loop > 0 ? length : std::min(length, 1.0), .length = length, .loop = loop,
                            .voices = voices, .detuneCents = detuneCents, .vibratoCents = vibratoCents,
                            .limit = limit});
}

// A sample played back softer than its peak allows: for a sustained sound
// that would otherwise stand out over plucked ones of the same part.
Sample softer(Sample s, double gain) {
    // Scales the wave itself and leaves the volume field alone. The mix has a single entry for the
    // lead, so this is how two lead instruments of one piece can be balanced against each other.
    // The cost is that a quieter wave uses fewer of the steps the writers quantise to.
    for (float& v : s.data) v = static_cast<float>(v * gain);
    return s;
}

std::vector<std::vector<std::string>> fourChannels() {
    // The crash comes first in the drum channel and so has priority over the kick on the same row,
    // which is why its sample has to contain the kick too. There is no channel for "arp" or
    // "echo", so pieces with this layout do without those parts.
    return {{"crash", "kick", "snare", "hat"}, {"bass"}, {"harm"}, {"lead"}};
}

// With the drums sharing one channel, the cymbal that opens a section is
// struck together with the kick: one sample holds both.
Sample kickAndCrash(const Sample& kickSample, int points, std::uint32_t seed) {
    // The result is exactly as long as the cymbal, and a kick longer than points would be cut off
    // there. Both sounds are added point by point, so the kick must have been built for the same
    // playback rate as the cymbal.
    Sample c = crash("perc: crash", points, kRateC3, seed);
    // Starts just above zero so that a silent mix does not lead to a division by zero below.
    double peak = 1e-9;
    for (std::size_t i = 0; i < c.data.size(); ++i) {
        const double k = i < kickSample.data.size() ? kickSample.data[i] : 0.0;
        c.data[i] = static_cast<float>(k + 0.6 * c.data[i]);
        peak = std::max(peak, std::abs(static_cast<double>(c.data[i])));
    }
    // Brings the loudest point to 0.99. The kick plus 0.6 of the cymbal can reach about 1.6, which
    // would clip when quantised; if the sum peaks at 1.5, every point is multiplied by 0.66.
    for (float& v : c.data) v = static_cast<float>(v * 0.99 / peak);
    return c;
}

// ---------------------------------------------------------------------------
Piece copperMorning() {
    Piece p;
    p.title = "Copper Morning";
    p.tempo = 125;
    p.tonic = 9;
    p.scale = kMinor;
    // Must be a MIDI note of the tonic's pitch class, here 69 % 12 = 9, or the melody would be in
    // another key than the chords suggest. This holds in every builder.
    p.leadTonicMidi = 69;
    p.leadLow = 60;
    // The lead samples are built with cOctave 4, so cell note 12 (C-2) sounds as MIDI 60. MIDI 83
    // is then cell note 35, B-3, the highest that ProTracker's period range holds.
    p.leadHigh = 83;
    p.seed = 101;
    p.gain = 1.0;
    // The rows of every motif, here and in the other pieces, add up to 32, which is two bars of 16
    // rows. In A that is 6 + 2 + 4 + 4 + 6 + 2 + 8. Eight motifs therefore fill a 16-bar section
    // exactly, and a motif of another length would shift all that follow it against the chords.
    p.motifs = {
        {'A', "4:6 3:2 2:4 0:4 1:6 2:2~ 4:8"},
        {'B', "5:4 4:4 2:4 4:4~ 3:8 1:4 0:4"},
        {'C', "4:4 4:2 5:2 4:4 2:4 1:8 2:4~ 4:4"},
        {'D', "5:6 4:2 2:4 4:4~ 3:8 1:4 2:4"},
        {'E', "0:2 2:2 4:4 r:8 2:2 4:2 5:4 4:8"},
    };
    // The values follow the order of Section's fields, so a new field in the middle of that struct
    // would silently move them. The chorus ends in a degreeShift of 2: its degrees count from C
    // instead of A, so degree 4 of motif C becomes scale step 6, ten semitones above A, which is
    // G. A four-chord list in eight bars is played twice.
    p.sections = {
        {"intro", 8, "Am F C E", "hats", "", "arp0", "", "", 2, true},
        {"verse", 16, "Am F C G Am Dm E7 Am", "pop", "eighth", "arp0", "A A' B A' A A+2 B A'", "", 2, true},
        {"chorus", 16, "C Em Am F C A7 Dm G", "pop3", "chip", "pad", "C D C D' C D C+1 D'", "", 3, true, 2},
        {"break", 8, "F G Em Am", "", "sustain", "pad", "_ E _ E'", "", 1, true},
        {"verse", 16, "Am F C G Am Dm E7 Am", "pop", "eighth", "arp0", "A A' B A' A A+2 B A'", "", 2, true},
        {"chorus", 16, "C Em Am F C A7 Dm G", "pop3", "chip", "pad", "C D C D' C D C+1 D'", "", 3, true, 2},
        {"outro", 16, "Am F C G Am Dm E7 Am", "pop", "eighth", "arp0", "A A' _ _", "", 2, false, 0, true},
    };
    // Sections are picked by position, here the two choruses. Inserting or removing a section
    // above means adjusting these indices, in this piece and in the others that set fades the same
    // way.
    p.sections[2].fadeOut = p.sections[5].fadeOut = 2;  // the chorus fades into what follows
    ToneRecipe lead{.name = "lead: singing saw", .wave = Wave::Saw, .cOctave = 4, .cutStart = 9, .cutEnd = 6,
                  .resonance = 1.4, .voices = 2, .detuneCents = 12, .attack = 0.01, .pre = 0.12,
                  .sustain = 0.85, .minLoop = 1200, .maxLoop = 2400, .seed = 11};
    ToneRecipe bass{.name = "bass: filtered saw", .wave = Wave::Saw, .cOctave = 2, .cutStart = 14, .cutEnd = 4,
                  .resonance = 1.8, .attack = 0.003, .pre = 0.18, .sustain = 0.55, .attackNoise = 0.1,
                  .minLoop = 120, .maxLoop = 520, .seed = 12};
    ToneRecipe arp{.name = "arp: pulse", .wave = Wave::Pulse25, .cOctave = 4, .cutStart = 12, .cutEnd = 3,
                 .resonance = 1.2, .attack = 0.002, .pre = 0.12, .sustain = 0.3, .minLoop = 64, .maxLoop = 400,
                 .seed = 13};
    ToneRecipe pad{.name = "pad", .wave = Wave::Saw, .cOctave = 3, .cutStart = 4, .cutEnd = 5, .resonance = 0.8,
                 .voices = 3, .detuneCents = 22, .attack = 0.2, .pre = 0.3, .sustain = 1.0, .minLoop = 8000,
                 .maxLoop = 8400, .seed = 14};
    p.inst["kick"] = drum(kick({.fStart = 170, .fEnd = 50, .sweep = 0.035, .decay = 0.22, .click = 0.35}), 24, 64);
    p.inst["snare"] = drum(snare({.toneHz = 190, .noiseDecay = 0.13}), 24, 64);
    // Hats are played at B-3, about 31.4 kHz, where the kick and snare at C-3 run at about 16.6
    // kHz. The higher rate leaves room for content up to some 15.7 kHz instead of 8.3.
    p.inst["hat"] = drum(hat({.decay = 0.035}), 35, 64);
    p.inst["ohat"] = drum(hat({.name = "perc: open hat", .decay = 0.16, .length = 0.3, .seed = 31}), 35, 64);
    // The kick must already be in the map at this point. Indexing a missing key would quietly
    // create an empty instrument, and the crash would then be a cymbal with no kick in it.
    p.inst["crash"] = drum(kickAndCrash(p.inst["kick"].sample, 14000, 41), 24, 64);
    (void)lead;
    (void)bass;
    (void)arp;
    p.inst["lead"] = pitched(recorded("lead: saw lead", 81, 69, 4, 1.2, 0.25, 1, 0, 10), 4, 64);
    // The word after the @ is the name of a section of this piece, and the instrument takes the
    // part over there. The spelling must match the name in p.sections; both choruses share this
    // one.
    p.inst["lead@chorus"] = pitched(recorded("lead: brass", 61, 72, 4, 1.2, 0.3, 1, 0, 8), 4, 64);
    p.inst["bass"] = pitched(recorded("bass: picked", 34, 43, 2, 1.0, 0.25, 2, 20), 2, 64);
    p.inst["bass@chorus"] = pitched(recorded("bass: synth", 38, 43, 2, 0.9, 0.25, 2, 30), 2, 64);
    p.inst["arp"] = pitched(recorded("arp: piano", 0, 67, 4, 1.2, 0, 2, 8), 4, 60);
    p.inst["arp@intro"] = pitched(recorded("arp: vibraphone", 11, 67, 4, 1.4, 0, 2, 12), 4, 60);
    // Reads the chord symbols in p.sections, so it has to come after they are set. This piece
    // needs three pads: major, minor and seventh.
    addPads(p, pad, 64);
    // Keyed by the part names used in p.channels and not by instrument, so the open hat and the
    // instruments with an @ have no entries of their own.
    p.mix = {{"kick", 64}, {"snare", 54}, {"hat", 30}, {"crash", 62}, {"bass", 50},
             {"harm", 58}, {"lead", 36}};
    p.channels = fourChannels();
    return p;
}

Piece paperLanterns() {
    Piece p;
    p.title = "Paper Lanterns";
    p.tempo = 92;
    p.tonic = 2;
    p.scale = kMajor;
    p.leadTonicMidi = 62;
    p.leadLow = 60;
    p.leadHigh = 83;
    p.seed = 202;
    p.gain = 1.15;
    p.swing = true;
    p.leadVibrato = 0;
    p.leadSlides = false;
    // Degrees may be negative: -1 is the step below the tonic, here C#, MIDI 61, one above the
    // leadLow of 60. Degree 9 in motif D reaches 62 + 16 = 78.
    p.motifs = {
        {'A', "4:4 2:2 4:2 7:8 5:4 4:4 2:8"},
        {'B', "2:2 4:2 5:4 4:4 2:4 1:4 0:4 -1:8"},
        {'C', "7:4 6:2 4:2 4:8 5:4 4:2 2:2 1:8"},
        {'D', "4:4 5:4 7:4 9:4 8:8 7:8"},
        {'E', "7:6 4:2 2:8 r:16"},
    };
    p.sections = {
        {"intro", 8, "Dmaj7 Bm7 Gmaj7+Em7 A", "", "", "pad", "_ _ E _", "", 1, false},
        {"verse", 16, "Dmaj7+F#m7 Bm7 Gmaj7+Em7 A", "brush", "lazy", "pad", "A B A B' A+2 B A B'", "", 2, true},
        {"chorus", 16, "G A F#m Bm+B7 Em7 A Gm D+A", "brush", "lazy", "pad", "C D C D' C D C+1 D'", "", 3, true},
        {"break", 8, "Gmaj7 A+F#m Dmaj7 Bm7", "", "drone", "pad", "E _ E' _", "", 1, false},
        {"verse", 8, "Dmaj7+F#m7 Bm7 Gmaj7+Em7 A", "brush", "lazy", "pad", "A B'", "", 2, true},
        {"chorus", 16, "G A F#m Bm+B7 Em7 A Gm D+A", "brush", "lazy", "pad", "C D C D' C D C+1 D'", "", 3, true},
        {"outro", 8, "Gmaj7 Gm Dmaj7 D", "", "drone", "pad", "E _ _", "", 1, false, 0, true},
    };
    p.sections[2].fadeOut = p.sections[5].fadeOut = 2;  // the chorus fades into what follows
    ToneRecipe bass{.name = "bass: warm", .wave = Wave::Triangle, .cOctave = 2, .cutStart = 6, .cutEnd = 3,
                  .resonance = 0.7, .attack = 0.01, .pre = 0.25, .sustain = 0.7, .minLoop = 120, .maxLoop = 520,
                  .seed = 21};
    ToneRecipe pad{.name = "pad", .wave = Wave::Saw, .cOctave = 3, .cutStart = 2.5, .cutEnd = 3.2, .resonance = 0.7,
                 .voices = 3, .detuneCents = 26, .attack = 0.45, .pre = 0.5, .sustain = 1.0, .minLoop = 8000,
                 .maxLoop = 8400, .seed = 24};
    p.inst["kick"] = drum(kick({.fStart = 120, .fEnd = 48, .sweep = 0.05, .decay = 0.25, .click = 0.05,
                                .drive = 1.1}), 24, 64);
    p.inst["snare"] = drum(snare({.toneHz = 170, .noiseDecay = 0.2, .hp = 1500, .lp = 5000, .bodyMix = 0.3}), 24, 64);
    p.inst["brush"] = drum(brush("perc: brush", kRateC3, 33), 24, 64);
    p.inst["hat"] = drum(hat({.decay = 0.03, .hp = 7000, .metal = 0.2}), 35, 22);
    p.inst["ohat"] = drum(hat({.name = "perc: open hat", .decay = 0.12, .length = 0.25, .metal = 0.2, .seed = 32}),
                          35, 26);
    (void)bass;
    p.inst["lead"] = pitched(recorded("lead: nylon guitar", 24, 69, 4, 1.6, 0, 2, 10), 4, 64);
    // The flute holds its notes where the guitar's die away: it plays softer.
    p.inst["lead@chorus"] = pitched(softer(recorded("lead: flute", 73, 71, 4, 1.2, 0.25, 2, 10), 0.7), 4, 64);
    p.inst["bass"] = pitched(recorded("bass: upright", 32, 40, 2, 1.2, 0.3, 2, 20), 2, 64);
    // All sections use "pad", so every quality in the piece gets a sample. That makes five: major,
    // "7", "m", "m7" and "maj7". Each further quality in the chords costs one more pad in the
    // file.
    addPads(p, pad, 64);
    p.mix = {{"kick", 56}, {"snare", 36}, {"hat", 26}, {"bass", 50}, {"harm", 64}, {"lead", 44}};
    p.channels = fourChannels();
    return p;
}

Piece northboundSignal() {
    Piece p;
    p.title = "Northbound Signal";
    p.tempo = 140;
    p.tonic = 4;
    p.scale = kMinor;
    p.leadTonicMidi = 64;
    p.leadLow = 59;
    p.leadHigh = 83;
    p.seed = 303;
    p.gain = 0.88;
    p.leadVibrato = 0x24;
    p.motifs = {
        {'A', "0:2 0:2 3:2 0:2 4:4~ 3:2 2:2 0:3 r:1 -1:2 0:2 2:8"},
        {'B', "7:4 6:4~ 4:4 3:4 4:6 3:2 2:4~ 0:4"},
        {'C', "4:2 r:2 4:2 5:2 7:4 5:2 4:2 3:6 2:2~ 0:8"},
    };
    p.sections = {
        {"intro", 8, "Em C G D", "break", "", "", "", "", 1, true},
        {"drive", 16, "Em C G D", "break", "eighth", "arp16", "", "", 2, true},
        {"theme", 16, "Em C G D Em A C B7", "break", "eighth", "arp16", "A A' B A' A A+2 B A'", "", 3, true},
        {"turn", 16, "Am D G Em C F#7 B7 B7", "break", "eighth", "pad", "C C' B A' C C+1 B A'", "", 3, true},
        {"break", 8, "C D Em Em", "", "sustain", "pad", "_ _ A _", "", 1, false},
        {"build", 8, "Am C D B7", "build", "eighth", "arp16", "", "", 2, false},
        {"theme", 16, "Em C G D Em A C B7", "break", "eighth", "arp16", "A A' B A' A A+2 B A'", "", 3, true},
        {"turn", 16, "Am D G Em C F#7 B7 B7", "break", "eighth", "pad", "C C' B A' C+2 C' B+1 A'", "", 3, true},
        {"outro", 8, "Em C D Em", "break", "eighth", "arp16", "", "", 2, false, 0, true},
    };
    p.sections[3].fadeOut = p.sections[7].fadeOut = 2;  // the turn fades into what follows
    p.backingRepeats = 1;
    ToneRecipe bass{.name = "bass: sawtooth", .wave = Wave::Saw, .cOctave = 2, .cutStart = 18, .cutEnd = 6,
                  .resonance = 2.5, .cutCurve = 3.0, .attack = 0.002, .pre = 0.12, .sustain = 0.6,
                  .attackNoise = 0.15, .minLoop = 120, .maxLoop = 520, .seed = 31};
    ToneRecipe lead{.name = "lead: square", .wave = Wave::Square, .cOctave = 4, .cutStart = 10, .cutEnd = 7,
                  .resonance = 1.1, .voices = 2, .detuneCents = 8, .attack = 0.004, .pre = 0.08, .sustain = 0.8,
                  .minLoop = 1200, .maxLoop = 2400, .seed = 32};
    ToneRecipe arp{.name = "arp: saw pluck", .wave = Wave::Saw, .cOctave = 4, .cutStart = 12, .cutEnd = 2,
                 .resonance = 2.0, .attack = 0.002, .pre = 0.09, .sustain = 0.15, .minLoop = 64, .maxLoop = 400,
                 .seed = 33};
    ToneRecipe pad{.name = "pad", .wave = Wave::Saw, .cOctave = 3, .cutStart = 6, .cutEnd = 3.5, .resonance = 1.2,
                 .voices = 3, .detuneCents = 20, .attack = 0.05, .pre = 0.4, .sustain = 0.9, .minLoop = 8000,
                 .maxLoop = 8400, .seed = 34};
    p.inst["kick"] = drum(kick({.fStart = 200, .fEnd = 52, .sweep = 0.025, .decay = 0.18, .click = 0.45,
                                .drive = 2.2}), 24, 64);
    p.inst["snare"] = drum(snare({.toneHz = 210, .noiseDecay = 0.11, .hp = 1200, .lp = 8000, .bodyMix = 0.55}), 24,
                           64);
    p.inst["hat"] = drum(hat({.decay = 0.03, .metal = 0.6}), 35, 64);
    p.inst["ohat"] = drum(hat({.name = "perc: open hat", .decay = 0.12, .length = 0.24, .metal = 0.6, .seed = 34}),
                          35, 64);
    // As in Copper Morning, this depends on the kick built a few lines earlier; changing that kick
    // changes the start of every crash as well.
    p.inst["crash"] = drum(kickAndCrash(p.inst["kick"].sample, 16000, 43), 24, 64);
    (void)lead;
    (void)bass;
    (void)arp;
    p.inst["lead"] = pitched(recorded("lead: square lead", 80, 67, 4, 1.2, 0.25, 1, 0, 12), 4, 64);
    p.inst["lead@turn"] = pitched(recorded("lead: saw lead", 81, 69, 4, 1.2, 0.25, 1, 0, 10), 4, 64);
    p.inst["bass"] = pitched(recorded("bass: picked", 34, 40, 2, 0.9, 0.25, 2, 30), 2, 64);
    p.inst["arp"] = pitched(recorded("arp: steel guitar", 25, 67, 4, 0.6, 0, 2, 12), 4, 64);
    p.inst["arp@build"] = pitched(recorded("arp: harp", 46, 67, 4, 0.8, 0, 2, 12), 4, 64);
    // The two sections called "theme" use "arp16" and are not looked at. The pads come from the
    // turn, the break and the ending: major, minor and seventh, where "F#7" counts as "7" once its
    // sharp is skipped.
    addPads(p, pad, 64);
    p.mix = {{"kick", 64}, {"snare", 56}, {"hat", 30}, {"crash", 62}, {"bass", 52}, {"harm", 64}, {"lead", 36}};
    p.channels = fourChannels();
    return p;
}

Piece glasshouse() {
    Piece p;
    p.title = "Glasshouse";
    p.tempo = 76;
    p.tonic = 5;
    p.scale = kMajor;
    p.leadTonicMidi = 65;
    p.leadLow = 62;
    p.leadHigh = 84;
    p.seed = 404;
    p.leadVibrato = 0;
    p.leadSlides = false;
    // A row lasts 6 ticks of 2.5 / 76 s, about 0.2 s, so three rows put the echo roughly 0.6 s
    // behind the bell.
    p.echoDelay = 3;
    p.echoLevel = 0.6;
    p.echoShimmer = true;
    p.gain = 1.35;
    p.motifs = {
        {'A', "4:8 2:4 1:4 0:12 r:4"},
        {'B', "2:4 4:4 5:8 4:8 2:8"},
        {'C', "7:6 6:2 4:8 5:6 4:2 2:4 r:4"},
        {'D', "4:4 5:2 4:2 2:8 1:12 r:4"},
        {'E', "9:6 7:2 4:8 r:16"},
        {'F', "7:4 9:4 7:2 4:6 r:16"},
    };
    p.sections = {
        {"intro", 8, "F Am Bb+Gm C", "", "", "padlong", "_ _ E _ _ _ F _", "", 1, false},
        {"theme", 16, "F Am Bb Bbm F+Am D7 Gm C", "", "drone", "padlong", "A B C D A+2 B C D'", "", 2, false},
        {"bloom", 16, "Dm Bb F A7 Dm Gm C+Bb F", "sparse", "lazy", "padlong", "C D A B'", "", 3, false},
        {"theme", 16, "F Am Bb Bbm F+Am D7 Gm C", "", "drone", "padlong", "A B C D A+2 B C D'", "", 2, false},
        {"outro", 8, "Bb Bbm F Dm Gm C F F", "", "drone", "padlong", "F _ A' _", "", 1, false, 0, true},
    };
    p.sections[2].fadeOut = 2;  // the bloom fades back into the theme
    ToneRecipe bass{.name = "bass: sub", .wave = Wave::Triangle, .cOctave = 2, .cutStart = 3, .cutEnd = 2.5,
                  .resonance = 0.7, .attack = 0.05, .pre = 0.3, .sustain = 0.9, .minLoop = 120, .maxLoop = 520,
                  .seed = 41};
    ToneRecipe pad{.name = "pad", .wave = Wave::Saw, .cOctave = 3, .cutStart = 2.0, .cutEnd = 3.0, .resonance = 0.9,
                 .voices = 3, .detuneCents = 30, .attack = 0.7, .pre = 0.8, .sustain = 1.0, .minLoop = 8000,
                 .maxLoop = 8400, .seed = 44};
    p.inst["kick"] = drum(kick({.fStart = 100, .fEnd = 45, .sweep = 0.06, .decay = 0.3, .click = 0.02,
                                .drive = 1.0}), 24, 64);
    // The piece stores its rim stroke as "rim" and has no "snare" instrument, although the mix and
    // the channels speak of a snare part. Code that looks up "snare" in p.inst has to cope with
    // finding nothing, as withQuietOffsets does.
    p.inst["rim"] = drum(snare({.name = "perc: rim", .toneHz = 420, .toneDecay = 0.02, .noiseDecay = 0.03,
                                .noiseMix = 0.4, .hp = 2000, .length = 0.12, .bodyMix = 0.8}), 24, 64);
    p.inst["hat"] = drum(hat({.name = "perc: shaker", .decay = 0.05, .length = 0.1, .hp = 5000, .metal = 0.0}), 35,
                         64);
    (void)bass;
    p.inst["lead"] = pitched(recorded("lead: vibraphone", 11, 72, 4, 2.0, 0, 2, 12, 0, 0.2), 4, 64);
    p.inst["lead@bloom"] = pitched(recorded("lead: piano", 0, 72, 4, 2.0, 0, 2, 8, 0, 0.2), 4, 64);
    p.inst["bass"] = pitched(recorded("bass: upright", 32, 38, 2, 1.6, 0.3, 2, 20, 0, 0.25), 2, 64);
    p.inst["bass@bloom"] = pitched(recorded("bass: fingered", 33, 38, 2, 1.6, 0.3, 2, 24, 0, 0.25), 2, 64);
    addPads(p, pad, 64);
    p.mix = {{"kick", 50}, {"snare", 30}, {"hat", 22}, {"bass", 56}, {"harm", 60}, {"lead", 64}};
    // The echo answers the bell from the other side.
    p.channels = {{"bass"}, {"echo", "kick", "snare", "hat"}, {"harm"}, {"lead"}};
    return p;
}

Piece lumenDrift(bool full) {
    Piece p;
    p.title = "Lumen Drift";
    p.tempo = 132;
    p.tonic = 7;
    p.scale = kMinor;
    p.leadTonicMidi = 67;
    p.leadLow = 60;
    p.leadHigh = 83;
    p.seed = 505;
    p.gain = 0.95;
    p.leadVibrato = 0x35;
    p.echoDelay = 3;
    p.motifs = {
        {'A', "4:3 3:3 2:2 4:3 3:3 2:2~ 0:6 1:2 2:8"},
        {'B', "7:3 6:3 4:2 7:3 6:3 4:2~ 5:8 4:4 3:4"},
        {'C', "2:4 4:4 7:8 6:4 4:4 2:8"},
    };
    // The build sets the thirteenth value, crescendo, which means that degreeShift and ending have
    // to be written out before it. The theme and the climax are alike in everything but the name;
    // a change to one belongs in the other too if the climax is to go on repeating the theme.
    p.sections = {
        {"intro", 8, "Gm Eb Bb F", "four", "", "padlong", "", "", 1, false},
        {"intro", 8, "Gm Eb Bb F", "four", "pump", "padlong", "", "", 1, true},
        {"rise", 16, "Gm Eb Bb F Gm Eb Dm D", "trance", "roll", "gate", "", "arp16", 2, true},
        {"theme", 16, "Gm Eb Bb F Gm G7 Cm D", "trance3", "roll", "gate", "A B A B' A B A+1 B'", "arp16", 3, true},
        {"breakdown", 16, "Eb Bb F Dm Cm Ab F D", "", "", "padlong", "C _ C' _ A B", "", 1, false},
        {"build", 8, "Cm Eb F D", "build", "", "gate", "", "arp16", 2, false, 0, false, true},
        {"climax", 16, "Gm Eb Bb F Gm G7 Cm D", "trance3", "roll", "gate", "A B A B' A B A+1 B'", "arp16", 3, true},
        {"outro", 16, "Gm Eb Bb F Gm Ab F Gm", "trance", "roll", "gate", "C _ _ _", "", 2, false, 0, true},
    };
    // The theme and the climax get the same fade, which keeps their last two bars alike as well.
    p.sections[3].fadeOut = p.sections[6].fadeOut = 2;  // the theme fades into the breakdown, the climax into the outro
    p.backingRepeats = 2;
    ToneRecipe bass{.name = "bass: rolling saw", .wave = Wave::Saw, .cOctave = 2, .cutStart = 16, .cutEnd = 3,
                  .resonance = 2.0, .voices = 3, .detuneCents = 30, .attack = 0.002, .pre = 0.35, .sustain = 0.45,
                  .minLoop = 8000, .maxLoop = 8400, .seed = 51};
    ToneRecipe lead{.name = "lead: supersaw", .wave = Wave::Saw, .cOctave = 4, .cutStart = 10, .cutEnd = 8,
                  .resonance = 1.0, .voices = 3, .detuneCents = 24, .attack = 0.01, .pre = 0.1, .sustain = 0.9,
                  .minLoop = 3000, .maxLoop = 5200, .seed = 52};
    ToneRecipe arp{.name = "arp: pluck", .wave = Wave::Pulse25, .cOctave = 4, .cutStart = 10, .cutEnd = 2,
                 .resonance = 1.5, .voices = 2, .detuneCents = 20, .attack = 0.002, .pre = 0.1, .sustain = 0.2,
                 .minLoop = 8000, .maxLoop = 8400, .seed = 53};
    ToneRecipe arp2{.name = "arp: saw pluck", .wave = Wave::Saw, .cOctave = 4, .cutStart = 12, .cutEnd = 2.5,
                  .resonance = 2.0, .voices = 3, .detuneCents = 22, .attack = 0.002, .pre = 0.12, .sustain = 0.25,
                  .minLoop = 8000, .maxLoop = 8400, .seed = 56};
    ToneRecipe lead2{.name = "lead: square", .wave = Wave::Square, .cOctave = 4, .cutStart = 12, .cutEnd = 8,
                   .resonance = 0.9, .voices = 2, .detuneCents = 16, .attack = 0.01, .pre = 0.12, .sustain = 0.85,
                   .minLoop = 8000, .maxLoop = 8400, .seed = 57, .vibratoCents = 10, .vibratoHz = 2.5};
    ToneRecipe pad{.name = "pad", .wave = Wave::Saw, .cOctave = 3, .cutStart = 5, .cutEnd = 4.5, .resonance = 1.0,
                 .voices = 3, .detuneCents = 28, .attack = 0.25, .pre = 0.32, .sustain = 1.0,
                 .minLoop = 8000, .maxLoop = 8400, .seed = 54};
    p.inst["kick"] = drum(kick({.fStart = 180, .fEnd = 46, .sweep = 0.03, .decay = 0.26, .click = 0.3,
                                .drive = 1.8, .length = 0.3}), 24, 64);
    p.inst["snare"] = drum(clap("perc: clap", kRateC3, 55), 24, 64);
    p.inst["hat"] = drum(hat({.decay = 0.03}), 35, 64);
    p.inst["ohat"] = drum(hat({.name = "perc: open hat", .decay = 0.09, .length = 0.18, .seed = 35}), 35, 64);
    // In the full arrangement the kick has its own channel and sounds together with the cymbal, so
    // the crash is a plain one. With four channels they share one, and the sample must hold both.
    p.inst["crash"] = drum(full ? crash("perc: crash", 9000, kRateC3, 45) : kickAndCrash(p.inst["kick"].sample, 16000, 45),
                           24, 64);
    // The full arrangement may use notes above B-3, so its melodic samples
    // are built an octave lower with twice the points per cycle.
    const int melodic = full ? 3 : 4;
    // Set before any of these recipes is rendered, because the octave decides how many points a
    // cycle gets. The same variable goes to pitched below, so sample and instrument cannot
    // disagree.
    lead.cOctave = arp.cOctave = arp2.cOctave = lead2.cOctave = melodic;
    if (full) arp.sustain = arp2.sustain = 0.3;  // the arpeggio has a channel of its own and carries further
    p.inst["lead"] = pitched(tone(lead), melodic, 64);
    p.inst["lead@breakdown"] = pitched(tone(lead2), melodic, 64);
    p.inst["bass"] = pitched(tone(bass), 2, 64);
    p.inst["arp"] = pitched(tone(arp), melodic, 64);
    // Instruments that change with a section do so in sections heard once, so
    // that the climax can replay the theme's patterns as they were.
    p.inst["arp@build"] = pitched(tone(arp2), melodic, 64);
    if (!full) {
        // Four channels leave the arpeggios out: the rise has a bass of its
        // own and the outro a brighter lead instead.
        ToneRecipe bass2 = bass;
        bass2.name = "bass: square";
        bass2.wave = Wave::Square;
        bass2.cutStart = 12;
        bass2.seed = 58;
        ToneRecipe lead3 = lead;
        lead3.name = "lead: bright supersaw";
        lead3.cutStart = lead3.cutEnd = 12;
        lead3.seed = 59;
        p.inst["bass@rise"] = pitched(tone(bass2), 2, 64);
        p.inst["lead@outro"] = pitched(tone(lead3), melodic, 64);
        p.inst.erase("arp@build");
    }
    addPads(p, pad, 64);
    p.mix = {{"kick", full ? 54 : 64}, {"snare", 48}, {"hat", 30}, {"crash", full ? 50 : 62}, {"bass", 50},
             {"harm", full ? 40 : 48}, {"arp", 64}, {"lead", full ? 38 : 46}};
    if (full) {
        p.title = "Lumen Drift (full)";
        p.channels = {{"kick"}, {"crash", "hat"}, {"snare"}, {"bass"}, {"harm"}, {"arp"}, {"lead"}, {"echo"}};
        // One value per channel, in the order of p.channels, so the two lists must be edited
        // together. The lead sits at 64, left of the centre at 128, and the echo at 236 on the
        // right.
        p.channelPan = {128, 16, 196, 128, 236, 20, 64, 236};
        p.echoPingPong = true;
        p.echoShimmer = true;
        // These two lines replace entries of the mix set above, so in the full arrangement the hat
        // ends at 52 and the lead at 30. They have to stay after that assignment.
        p.mix["hat"] = 52;
        p.mix["lead"] = 30;
        p.echoLevel = 0.5;
        // Sixteen bits keep every bit of a cymbal's hiss, and the full mix
        // keeps its top end down: hats built at the rate of D#-3 reach no
        // higher than 10 kHz.
        const double hatRate = 3546895.0 / 180.0;
        // The fixed note 27 is the index of 180 in kPeriods, the same period that hatRate is
        // computed from. If one changes without the other, the hats sound at the wrong pitch and
        // speed.
        p.inst["hat"] = drum(hat({.decay = 0.03, .hp = 5000, .rate = hatRate}), 27, 64);
        p.inst["ohat"] = drum(hat({.name = "perc: open hat", .decay = 0.09, .length = 0.18, .hp = 5000,
                                   .rate = hatRate, .seed = 35}), 27, 64);
        // 59 is two octaves above B-3 (35 + 24). With cOctave 3, cell note 12 sounds as MIDI 48,
        // so the leadHigh of 94 below is cell note 58 and still fits. Drums must stay at 35 or
        // lower, since their rate comes from the ProTracker periods.
        p.highestNote = 59;
        p.leadHigh = 94;
        // Runs after all instruments are in the map; one added later would stay at 8 bits. The
        // short drum forms made afterwards are copies and inherit the setting.
        for (auto& [name, in] : p.inst) in.sample.sixteenBit = true;
    } else {
        p.channels = fourChannels();
    }
    return p;
}

Piece rustAndVelvet() {
    Piece p;
    p.title = "Rust and Velvet";
    p.tempo = 108;
    p.tonic = 10;
    p.scale = kDorian;
    p.leadTonicMidi = 70;
    p.leadLow = 62;
    p.leadHigh = 84;
    p.seed = 606;
    p.gain = 0.76;
    p.swing = true;
    p.leadVibrato = 0x23;
    p.motifs = {
        {'A', "4:2 2:2 4:3 r:1 6:2 7:2~ 6:2 4:2 3:2 2:2 0:4 r:8"},
        {'B', "7:4 9:2 7:2 6:4~ 4:4 5:4 4:2 2:2~ 0:8"},
        {'C', "0:2 2:2 3:2 4:2~ 6:4 4:2 3:2 2:8 4:2 2:2 0:4"},
    };
    p.sections = {
        {"intro", 4, "Bbm7 Eb7", "funk", "funk", "", "", "", 2, true},
        {"head", 16, "Bbm7 Bbm7 Eb7 Eb7 Bbm7 G7 C7 F7", "funk", "funk", "stab", "A A' B A' A A+1 B A'", "", 2, true},
        {"bridge", 8, "Dbmaj7 Cm7+F7 Bbm7 Eb7", "funk", "funk", "stab", "B C'", "", 3, true},
        {"head", 16, "Bbm7 Bbm7 Eb7 Eb7 Bbm7 G7 C7 F7", "funk", "funk", "stab", "A B A+1 B'", "", 3, true},
        {"solo", 8, "Abmaj7 C7 Fm7 Eb7", "sparse", "funk", "stab", "C C+2 C C'", "", 1, true},
        {"bridge", 8, "Dbmaj7 Cm7+F7 Bbm7 Eb7", "funk", "funk", "stab", "B C'", "", 3, true},
        {"head", 16, "Bbm7 Bbm7 Eb7 Eb7 Bbm7 G7 C7 F7", "funk", "funk", "stab", "A B A+1 B'", "", 3, true},
        {"outro", 8, "Bbm7 Eb7 Bbm7 Bbm7", "funk", "funk", "stab", "A _", "", 2, false, 0, true},
    };
    p.sections[3].fadeOut = p.sections[6].fadeOut = 2;  // the band fades into the solo and into the outro
    ToneRecipe bass{.name = "bass: slap", .wave = Wave::Reed, .cOctave = 2, .cutStart = 22, .cutEnd = 4,
                  .resonance = 2.2, .cutCurve = 4.0, .attack = 0.001, .pre = 0.16, .sustain = 0.45,
                  .attackNoise = 0.3, .minLoop = 120, .maxLoop = 520, .seed = 61};
    ToneRecipe lead{.name = "lead: reed", .wave = Wave::Reed, .cOctave = 4, .cutStart = 5, .cutEnd = 6,
                  .resonance = 1.6, .voices = 2, .detuneCents = 6, .attack = 0.025, .pre = 0.1, .sustain = 0.9,
                  .minLoop = 1200, .maxLoop = 2400, .seed = 62};
    p.inst["kick"] = drum(kick({.fStart = 150, .fEnd = 55, .sweep = 0.03, .decay = 0.16, .click = 0.4,
                                .drive = 1.4, .length = 0.25}), 24, 64);
    p.inst["snare"] = drum(snare({.toneHz = 200, .noiseDecay = 0.12, .hp = 1000, .lp = 7500, .bodyMix = 0.5}), 24,
                           64);
    p.inst["hat"] = drum(hat({.decay = 0.028, .metal = 0.55}), 35, 26);
    p.inst["ohat"] = drum(hat({.name = "perc: open hat", .decay = 0.1, .length = 0.2, .metal = 0.55, .seed = 36}),
                          35, 30);
    (void)lead;
    (void)bass;
    p.inst["lead"] = pitched(recorded("lead: alto sax", 65, 72, 4, 1.2, 0.25, 1, 0, 10), 4, 64);
    p.inst["lead@solo"] = pitched(recorded("lead: brass", 61, 72, 4, 1.2, 0.3, 1, 0, 8), 4, 64);
    p.inst["bass"] = pitched(recorded("bass: slap", 36, 39, 2, 0.9, 0.2, 2, 20, 0, 0.25), 2, 64);
    p.inst["bass@solo"] = pitched(recorded("bass: fretless", 35, 39, 2, 1.2, 0.3, 2, 24, 0, 0.25), 2, 64);
    // Three chords are recorded: "7", "m7" and "maj7". The intro names no harmony style and is
    // passed over, but its chords occur in the other sections anyway.
    addEpiano(p, 64);
    p.mix = {{"kick", 64}, {"snare", 54}, {"hat", 28}, {"bass", 64}, {"harm", 56}, {"lead", 42}};
    p.channels = fourChannels();
    return p;
}

Piece lastTramHome() {
    Piece p;
    p.title = "Last Tram Home";
    p.tempo = 88;
    p.tonic = 0;
    p.scale = kMinor;
    p.leadTonicMidi = 60;
    p.leadLow = 60;
    p.leadHigh = 82;
    p.seed = 707;
    p.gain = 1.3;
    p.leadVibrato = 0x43;
    p.leadSlides = true;
    p.leadChipArp = false;
    p.motifs = {
        {'A', "4:4 3:2 2:2 3:4 2:4 0:4 -1:2 0:2 2:8"},
        {'B', "5:4 4:4 3:4 2:4 4:8 r:2 3:2 2:4~"},
        {'C', "7:6 5:2 4:4 3:4 2:6 3:2 0:8"},
    };
    // Every section has "chiparp" as its harmony, so the piece calls neither addPads nor
    // addEpiano. A section switched to a pad style would need that call added. The outro spells
    // out crescendo as false in order to reach the last value, diminuendo.
    p.sections = {
        {"intro", 8, "Cm Ab Fm+Db G", "", "", "chiparp", "", "", 2, false},
        {"theme", 16, "Cm Ab Eb G Fm Cm+C7 Fm+Db G", "chip", "chip", "chiparp", "A B A B' A+2 B A B'", "", 2, true},
        {"second", 16, "Ab Bb Cm Cm+Bb Fm Bb Eb+D7 G", "chip3", "chip", "chiparp", "C B C A' C B C+1 A'", "", 3, true},
        {"break", 8, "Ab Eb Fm+Db G", "", "drone", "chiparp", "A B'", "", 1, false},
        {"theme", 16, "Cm Ab Eb G Fm Cm+C7 Fm+Db G", "chip", "chip", "chiparp", "A B A B' A+2 B A B'", "", 2, true},
        {"outro", 8, "Ab Fm+Db G Cm", "", "drone", "chiparp", "C A'", "", 1, false, 0, true, false, true},
    };
    p.sections[2].fadeOut = 2;  // the second theme fades into the break
    p.backingRepeats = 2;
    ToneRecipe bass{.name = "bass: square", .wave = Wave::Square, .cOctave = 2, .cutStart = 10, .cutEnd = 5,
                  .resonance = 0.8, .attack = 0.003, .pre = 0.1, .sustain = 0.7, .minLoop = 120, .maxLoop = 520,
                  .seed = 71};
    ToneRecipe lead{.name = "lead: square", .wave = Wave::Square, .cOctave = 4, .cutStart = 12, .cutEnd = 9,
                  .resonance = 0.7, .voices = 2, .detuneCents = 18, .attack = 0.006, .pre = 0.12, .sustain = 0.8,
                  .minLoop = 8000, .maxLoop = 8400, .seed = 72};
    ToneRecipe arp{.name = "arp: thin pulse", .wave = Wave::Pulse12, .cOctave = 4, .cutStart = 14, .cutEnd = 14,
                 .resonance = 0.7, .attack = 0.002, .pre = 0.25, .sustain = 0.35, .minLoop = 64, .maxLoop = 400,
                 .seed = 73};
    p.inst["kick"] = drum(chipDrum("perc: chip kick", 0, 0.09, 220, 50, 0.18, 74), 24, 64);
    p.inst["snare"] = drum(chipDrum("perc: chip snare", 3, 0.08, 300, 180, 0.2, 75), 24, 64);
    p.inst["hat"] = drum(chipDrum("perc: chip hat", 1, 0.02, 0, 0, 0.05, 76), 24, 64);
    p.inst["lead"] = pitched(tone(lead), 4, 64);
    p.inst["bass"] = pitched(tone(bass), 2, 64);
    p.inst["arp"] = pitched(tone(arp), 4, 60);
    p.mix = {{"kick", 52}, {"snare", 40}, {"hat", 18}, {"bass", 30}, {"harm", 64}, {"lead", 29}};
    p.channels = fourChannels();
    return p;
}

Piece afterglow() {
    Piece p;
    p.title = "Afterglow";
    p.tempo = 150;
    p.tonic = 4;
    p.scale = kMajor;
    p.leadTonicMidi = 64;
    p.leadLow = 60;
    p.leadHigh = 83;
    p.seed = 808;
    p.gain = 0.95;
    p.leadVibrato = 0x42;
    p.leadChipArp = true;
    p.motifs = {
        {'A', "0:2 2:2 4:2 7:2 4:2 2:2 4:4 5:2 4:2 2:2 4:2 2:8"},
        {'B', "7:4 9:2 7:2 4:4 2:4 5:4 4:4 2:4 1:4"},
        {'C', "4:2 4:2 5:2 7:2 9:4 7:4 8:2 7:2 5:2 4:2 2:8"},
    };
    p.sections = {
        {"intro", 4, "E C#m A B", "hats", "chip", "chiparp", "", "", 1, true},
        {"theme", 16, "E C#m A B E G#7 C#m B", "chip3", "chip", "chiparp", "A B A B' A+2 B A B'", "", 3, true},
        {"lift", 16, "A B G#m C#m F#m B C D", "chip", "chip", "pad", "C B C B' C B C+1 B'", "", 2, true},
        {"theme", 16, "E C#m A B E G#7 C#m B", "chip3", "chip", "chiparp", "A B A B' A+2 B A B'", "", 3, true},
        {"outro", 8, "A B E E", "chip", "chip", "chiparp", "C A'", "", 2, false, 0, true},
    };
    p.sections[1].fadeOut = p.sections[3].fadeOut = 2;  // the theme fades into the lift and into the outro
    p.backingRepeats = 1;
    ToneRecipe bass{.name = "bass: square", .wave = Wave::Square, .cOctave = 2, .cutStart = 12, .cutEnd = 6,
                  .resonance = 0.8, .attack = 0.002, .pre = 0.08, .sustain = 0.7, .minLoop = 120, .maxLoop = 520,
                  .seed = 81};
    ToneRecipe lead{.name = "lead: pulse", .wave = Wave::Pulse25, .cOctave = 4, .cutStart = 14, .cutEnd = 14,
                  .resonance = 0.7, .voices = 2, .detuneCents = 16, .attack = 0.003, .pre = 0.05, .sustain = 0.85,
                  .minLoop = 8000, .maxLoop = 8400, .seed = 82};
    ToneRecipe arp{.name = "arp: square", .wave = Wave::Square, .cOctave = 4, .cutStart = 14, .cutEnd = 14,
                 .resonance = 0.7, .attack = 0.002, .pre = 0.15, .sustain = 0.4, .minLoop = 64, .maxLoop = 400,
                 .seed = 83};
    ToneRecipe pad{.name = "pad", .wave = Wave::Pulse25, .cOctave = 3, .cutStart = 8, .cutEnd = 6, .resonance = 0.8,
                 .voices = 2, .detuneCents = 14, .attack = 0.02, .pre = 0.1, .sustain = 0.9, .minLoop = 2000,
                 .maxLoop = 2400, .seed = 84};
    // buildMusicFile finds this kick, and the crash below, by the exact sample name in order to
    // bring the bonus to its size. Renaming either one means changing the names there too.
    p.inst["kick"] = drum(chipDrum("perc: chip kick", 0, 0.08, 260, 55, 0.16, 84), 24, 64);
    p.inst["snare"] = drum(chipDrum("perc: chip snare", 2, 0.07, 320, 200, 0.18, 85), 24, 64);
    p.inst["hat"] = drum(chipDrum("perc: chip hat", 1, 0.018, 0, 0, 0.04, 86), 24, 64);
    // The length of 20000 is a starting value. buildMusicFile builds the crash again with the
    // length that gives the file its exact size, using the same seed 87, which has to stay the
    // same in both places for the sound to match.
    p.inst["crash"] = drum(kickAndCrash(p.inst["kick"].sample, 20000, 87), 24, 64);
    p.inst["lead"] = pitched(tone(lead), 4, 44);
    p.inst["bass"] = pitched(tone(bass), 2, 64);
    p.inst["arp"] = pitched(tone(arp), 4, 28);
    // Covers the lift and the ending, which need a major and a minor pad. G#7 appears in the theme
    // alone, whose harmony is "chiparp", so no seventh pad takes up space.
    addPads(p, pad, 64);
    p.mix = {{"kick", 56}, {"snare", 44}, {"hat", 22}, {"crash", 56}, {"bass", 30}, {"harm", 32}, {"lead", 52}};
    p.channels = fourChannels();
    return p;
}

}  // namespace

// Ghost and chopped snares start inside the sample (at 768 and 2048 points):
// there the sample passes through silence, so they start without a click.
Piece withQuietOffsets(Piece p) {
    // Runs before withShortDrums, which copies the snare from the same two offsets, so the short
    // forms start from silence as well. A piece without a snare passes through unchanged.
    auto it = p.inst.find("snare");
    if (it != p.inst.end())
        for (int at : {0x03 * 256, 0x08 * 256}) quietAt(it->second.sample, at, 24);
    return p;
}

// A drum that shares its channel with other drums is cut by the next hit
// there. Each such drum also comes in short forms, "name|1" and "name|2":
// the same hit fading to silence before one and before two rows have passed
// at the piece's tempo (less the two ticks a swung hit may come late). The
// composer plays a short form where the next hit follows that soon, so no
// hit cuts another that still rings.
Piece withShortDrums(Piece p, const std::set<std::string>& only = {}) {
    std::set<std::string> parts;  // drum parts on a channel with another drum part
    const std::set<std::string> drumParts = {"kick", "snare", "hat", "crash", "echo"};
    for (const auto& ch : p.channels) {
        int drums = 0;
        // The echo may share a channel with drums but does not count as one. A channel with a
        // single drum part is left out, since no other drum can cut it there.
        for (const std::string& part : ch) drums += drumParts.count(part) && part != "echo" ? 1 : 0;
        if (drums < 2) continue;
        for (const std::string& part : ch) parts.insert(part);
    }
    // With kick and snare both on shared channels, every unpitched instrument gets short forms,
    // including those whose names are not parts, such as "brush", "rim" and "ohat". Otherwise just
    // the hats and the crash qualify, each if its own part shares a channel.
    const bool allDrums = parts.count("kick") && parts.count("snare");
    // A tracker tick lasts 2.5 / tempo seconds: 0.02 s at tempo 125, so a row of six ticks takes
    // 0.12 s.
    const double tickSeconds = 2.5 / p.tempo;
    // Collected apart from p.inst because "kick|1" would sort right behind "kick": added during
    // the loop, it would be visited itself and be shortened again.
    std::map<std::string, Instrument> shorts;
    for (const auto& [name, in] : p.inst) {
        // Pitched and looped instruments are left whole. An empty set in only means no
        // restriction.
        if (in.pitched || in.sample.loopLength > 0 || (!only.empty() && !only.count(name))) continue;
        const bool hat = name == "hat" || name == "ohat";
        if (!allDrums && !(hat && parts.count("hat")) && !(name == "crash" && parts.count("crash"))) continue;
        const double rate = noteRate(in.fixedNote);
        // the snare is also struck from inside, as a ghost or a chop
        const std::vector<int> starts = name == "snare" ? std::vector<int>{0, 0x03, 0x08} : std::vector<int>{0};
        for (int rowsAhead : {1, 2}) {
            // For one row at tempo 125 and speed 6, a drum at C-3 gets 4 ticks x 0.02 s x 16574 Hz
            // x 0.95 = 1259 points, rounded down to 1258; for two rows it is 3148. The count is
            // kept even because ProTracker stores sample lengths in words of two bytes.
            const int points = static_cast<int>((rowsAhead * p.speed - 2) * tickSeconds * rate * 0.95) / 2 * 2;
            // No short form is made when it would be a mere click, or when the whole drum is
            // hardly longer than it and so has ended by then anyway. Code that looks up "name|1"
            // must therefore expect it to be absent.
            if (points < 64 || points + 64 >= static_cast<int>(in.sample.data.size())) continue;
            Instrument s = in;
            // each part: its first points, the last 40 % fading out along a
            // half cosine, then silence as long again before the next part
            const int stride = (2 * points + 255) / 256 * 256;
            // Filled with zeros first, so the gaps between parts are silent, and so is the rest of
            // a part whose source ends early.
            s.sample.data.assign(static_cast<std::size_t>(stride * static_cast<int>(starts.size())), 0.0f);
            const int fade = points * 2 / 5;
            for (std::size_t k = 0; k < starts.size(); ++k) {
                const int from = starts[k] * 256, to = static_cast<int>(k) * stride;
                for (int i = 0; i < points && from + i < static_cast<int>(in.sample.data.size()); ++i) {
                    // The + 1 makes the last point land on cos(pi), a weight of exactly 0. For
                    // 1258 points the first 755 are unchanged and the last 503 fade. As points is
                    // at least 64, fade cannot be zero.
                    const double w = i < points - fade ? 1.0 : 0.5 + 0.5 * std::cos(3.14159265358979323846 * (i - (points - fade) + 1) / fade);
                    s.sample.data[static_cast<std::size_t>(to + i)] = static_cast<float>(in.sample.data[static_cast<std::size_t>(from + i)] * w);
                }
                // the last part runs on into the sample's end: silence
                s.parts.push_back({starts[k], to / 256, k + 1 < starts.size() ? stride : 1 << 30});
            }
            // Drops the silence behind the last part to save space. With the snare's three parts
            // that leaves 2 x 2560 + 1258 = 6378 points, and with a single part just its own.
            s.sample.data.resize(static_cast<std::size_t>(stride * (static_cast<int>(starts.size()) - 1) + points));
            // 19 characters plus the three of the suffix fit the 22 that a ProTracker sample name
            // can have. The suffix also keeps these names different from the whole drum's.
            s.sample.name = in.sample.name.substr(0, 19) + " ~" + std::to_string(rowsAhead);
            shorts[name + "|" + std::to_string(rowsAhead)] = std::move(s);
        }
        // A stuttered snare (E92, E93) starts again every two or three ticks:
        // its stroke fades out within that time, so the last one has gone
        // when the next hit comes.
        if (name != "snare") continue;
        for (int every : {2, 3}) {
            // At tempo 125 a stroke every two ticks gets 596 points and one every three ticks 894.
            // The factor 0.9 leaves a little silence before each restart.
            const int points = static_cast<int>(every * tickSeconds * rate * 0.9) / 2 * 2;
            if (points < 64 || points + 64 >= static_cast<int>(in.sample.data.size())) continue;
            Instrument s = in;
            s.sample.data.resize(static_cast<std::size_t>(points));
            // Half of the stroke fades out, against 40 % in the forms above. The first half keeps
            // the attack as it was, and the last point again ends at zero.
            const int fade = points / 2;
            for (int i = 0; i < fade; ++i)
                s.sample.data[static_cast<std::size_t>(points - fade + i)] *=
                    static_cast<float>(0.5 + 0.5 * std::cos(3.14159265358979323846 * (i + 1) / fade));
            s.sample.name = in.sample.name.substr(0, 19) + " r" + std::to_string(every);
            shorts[name + "|r" + std::to_string(every)] = std::move(s);
        }
    }
    p.inst.insert(shorts.begin(), shorts.end());
    return p;
}

Piece makePiece(int index) {
    switch (index) {
        // The quiet spots are made first, then the short forms, in every case. The cases must keep
        // the order of kTrackTitles, because buildMusicFile pairs the two by index.
        case 0: return withShortDrums(withQuietOffsets(copperMorning()));
        case 1: return withShortDrums(withQuietOffsets(paperLanterns()));
        case 2: return withShortDrums(withQuietOffsets(northboundSignal()));
        case 3: return withShortDrums(withQuietOffsets(glasshouse()));
        case 4: return withShortDrums(withQuietOffsets(lumenDrift(false)));
        case 5: return withShortDrums(withQuietOffsets(rustAndVelvet()));
        case 6: return withShortDrums(withQuietOffsets(lastTramHome()));
        case 7: return withShortDrums(withQuietOffsets(afterglow()));
        default: throw std::runtime_error("no such piece");
    }
}

// The MO3 has room for the open hat's short form only: the hat cuts it most.
Piece makeLumenDriftFull() { return withShortDrums(withQuietOffsets(lumenDrift(true)), {"ohat"}); }

MusicFile buildMusicFile(int index) {
    MusicFile f;
    if (index >= 0 && index < 7) {
        f.path = "music/" + std::to_string(index + 1) + " - " + kTrackTitles[index] + ".mod";
        f.bytes = writeProTracker(compose(makePiece(index)));
    } else if (index == 7) {
        // The encore must have an exact size: the crash cymbal's tail takes up the difference.
        f.path = "content/music/bonus.mod";
        // Composed and written once to learn the size with the starting crash, then written again
        // below with the corrected one.
        Module m = compose(makePiece(7));
        const std::size_t size = writeProTracker(m).size();
        const Sample* kick = nullptr;
        // Compares the full name, so the short forms, whose names end in a suffix, are not
        // mistaken for the whole kick.
        for (const Sample& s : m.samples)
            if (s.name == "perc: chip kick") kick = &s;
        if (!kick) throw std::runtime_error("bonus module without its kick");
        // A copy of its own, because kick points into the list of samples that the next loop
        // changes.
        const Sample kickCopy = *kick;
        for (Sample& s : m.samples) {
            if (s.name != "perc: crash") continue;
            // In an 8-bit module one point is one byte, so the difference in size goes straight
            // into the crash's length. If the first version came to 80204 bytes, 1000 above the
            // goal, a crash of 20000 points would become one of 19000.
            const long points = static_cast<long>(s.data.size()) + static_cast<long>(kBonusBytes) - static_cast<long>(size);
            // 131070 bytes is the longest sample a ProTracker header can describe, 65535 words of
            // two bytes. Below 2000 points too little of the cymbal would be left, so the build
            // stops and the piece itself has to be made smaller.
            if (points < 2000 || points > 131070) throw std::runtime_error("bonus module cannot reach its size");
            Sample c = kickAndCrash(kickCopy, static_cast<int>(points), 87);
            // The rebuilt sample comes with a default volume, so the one the composer's module had
            // is carried over.
            c.volume = s.volume;
            s = c;
        }
        f.bytes = writeProTracker(m);
        // Compares the finished bytes once more, which also catches a module in which no sample
        // with the crash's name was found.
        if (f.bytes.size() != kBonusBytes) throw std::runtime_error("bonus module size");
    } else if (index == 8) {
        f.path = "content/music/track5.mo3";
        // The second argument is a size to fill up to with zero bytes, not a limit: a module that
        // is already larger comes out at its own size, with no exception raised here.
        f.bytes = writeMo3(compose(makeLumenDriftFull()), kTrack5Mo3Bytes);
    } else {
        throw std::runtime_error("no such music file");
    }
    return f;
}

std::vector<MusicFile> buildAllMusic() {
    std::vector<MusicFile> all;
    // Nine files: indices 0 to 6 are the tracks, 7 the bonus and 8 the MO3. Lumen Drift is built
    // twice, with four channels at 4 and in full at 8. An exception from any of them ends the
    // whole run.
    for (int i = 0; i < 9; ++i) all.push_back(buildMusicFile(i));
    return all;
}

}  // namespace lumi::music
