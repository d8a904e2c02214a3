/*
 * Plays a tracker module through libopenmpt and reduces it to figures on rhythm, loudness, clicks,
 * timbre, harmony and form, which are then held against fixed targets. measurePiece first reads
 * the pattern cells, then renders the module once, noting when each row began. That list of played
 * rows ties the cells to the audio: the click search takes its note onsets, and the note walk
 * follows it to rebuild what sounds on each channel. The walk runs twice, because the chords held
 * by samples are found by rendering those samples between the two passes. The length in seconds
 * must be set before the note figures, which divide by it.
 */
#include "tools/music/measure.h"

#include <ebur128.h>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <cstdio>
#include <stdexcept>

#include "audio/sound_settings.h"
#include "tools/music/composer.h"
#include "tools/music/frequency_analysis.h"

namespace lumi::music {

// The number after the path picks the score in the composer, the next is the playing volume in
// percent, and the flag grants the laxer limit for the opening. A volume of 80 lowers the loudness
// by about 1.9 dB.
const PlayedPiece kPlayedPieces[9] = {
    {"1 Copper Morning", "music/1 - Copper Morning.mod", 0, 80, false},
    {"2 Paper Lanterns", "music/2 - Paper Lanterns.mod", 1, 75, true},
    {"3 Northbound Signal", "music/3 - Northbound Signal.mod", 2, 78, false},
    {"4 Glasshouse", "music/4 - Glasshouse.mod", 3, 60, true},
    {"5 Lumen Drift (MO3)", "content/music/track5.mo3", -1, 95, false},
    {"6 Rust and Velvet", "music/6 - Rust and Velvet.mod", 5, 100, false},
    {"7 Last Tram Home", "music/7 - Last Tram Home.mod", 6, 68, true},
    {"Bonus Afterglow", "content/music/bonus.mod", 7, 80, false},
    {"5 Lumen Drift (MOD)", "music/5 - Lumen Drift.mod", 4, 95, false},
};

namespace {

constexpr int kRate = sound::kSampleRate;
// A bar's rhythm is kept as a 16-bit mask with one bit per row, so a larger value here would need
// a wider mask type.
constexpr int kRowsPerBar = 16;

// Both ends are frame numbers and both belong to the burst; a single jump has first equal to last.
struct ClickBurst {
    std::size_t first = 0, last = 0;
};

// A note's attack, which the search for clicks in the mix leaves to the
// judgement of note starts: from 1.5 ms before its start to 6 ms after.
constexpr std::size_t kAttackBefore = kRate * 3 / 2000, kAttackAfter = kRate * 6 / 1000;
constexpr std::size_t kCluster = kRate / 20;  // clicks within 50 ms make one

// Whether a burst lies within the attack of a note that starts at `on`.
bool inAttackOf(const ClickBurst& b, std::size_t on) {
    // The margin is added to the burst's end instead of being taken from `on`, because the frames
    // are unsigned and an onset near frame 0 would wrap around.
    return b.last + kAttackBefore >= on && b.first < on + kAttackAfter;
}

// The render settings are the player's own.
void applyPlayerSettings(openmpt::module& m) { sound::applySoundSettings(m); }

// Reads on until libopenmpt returns no more frames, so the module must be set to stop at its end.
// The buffer holds two floats per frame, hence the factor 2 wherever frames become indexes.
std::vector<float> renderAll(openmpt::module& m) {
    std::vector<float> out, buf(2 * 4096);
    for (;;) {
        const std::size_t n = m.read_interleaved_stereo(kRate, 4096, buf.data());
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(2 * n));
    }
    return out;
}

// The ProTracker effect letter and parameter of one cell ('.' when none).
char effectOf(openmpt::module& m, int pat, int row, int ch, int& param) {
    // The letter comes from the formatted cell and the parameter from the raw one. param is
    // written even when the cell has no effect, so callers must look at the letter first.
    const std::string fx = m.format_pattern_row_channel_command(pat, row, ch, openmpt::module::command_effect);
    param = m.get_pattern_row_channel_command(pat, row, ch, openmpt::module::command_parameter);
    if (fx.empty() || fx[0] == ' ') return '.';
    return static_cast<char>(std::toupper(static_cast<unsigned char>(fx[0])));
}

// A row as it was played, with the frame at which it began.
struct PlayedRow {
    int order = 0, pattern = 0, row = 0;
    std::size_t frame = 0;
    int speed = 6, tempo = 125;
    // A tick lasts 2.5 / tempo seconds: at tempo 125 that is 20 ms, and a row of 6 ticks takes 120
    // ms.
    double tickFrames() const { return kRate * 2.5 / std::max(1, tempo); }
};

// Renders in steps of under a millisecond and notes the frame at which each
// row starts; the row's cells give its note onsets: a note starts on the
// row's first tick or, delayed (EDx), on tick x, and a retrigger (E9x)
// starts it again every x ticks.
std::vector<float> renderWithOnsets(openmpt::module& m, std::vector<std::size_t>& onsets, std::vector<PlayedRow>& played) {
    // The step bounds the error of a row's start. The position is taken before the read and the
    // row is asked for after it, so a row that begins inside a step is dated to the step's first
    // frame.
    constexpr std::size_t kStep = 32;
    std::vector<float> out, buf(2 * kStep);
    int lastOrder = -1, lastRow = -1;
    for (;;) {
        const std::size_t at = out.size() / 2;
        const std::size_t n = m.read_interleaved_stereo(kRate, kStep, buf.data());
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(2 * n));
        const int order = m.get_current_order(), row = m.get_current_row();
        // The player is asked many times per row; a row is taken when its order or row number
        // differs from the last one seen.
        if (order == lastOrder && row == lastRow) continue;
        lastOrder = order;
        lastRow = row;
        const int pat = m.get_order_pattern(order);
        // An order entry need not point at a real pattern. Such rows are left out, so the entries
        // of `played` can be used to index the grid without further checks.
        if (pat < 0 || pat >= m.get_num_patterns() || row < 0 || row >= m.get_pattern_num_rows(pat)) continue;
        const int speed = std::max(1, m.get_current_speed());
        const double tickFrames = kRate * 2.5 / std::max(1, m.get_current_tempo());
        played.push_back({order, pat, row, at, speed, std::max(1, m.get_current_tempo())});
        auto onTick = [&](int tick) {
            // A tick past the row's length is not played: at speed 6 a note delayed with ED7
            // leaves no onset.
            if (tick < speed) onsets.push_back(at + static_cast<std::size_t>(std::lround(tick * tickFrames)));
        };
        for (int c = 0; c < m.get_num_channels(); ++c) {
            const int note = m.get_pattern_row_channel_command(pat, row, c, openmpt::module::command_note);
            int param = 0;
            const char e = effectOf(m, pat, row, c, param);
            const bool hasNote = note >= 1 && note <= 120;
            // Values outside 1 to 120 are no pitches, such as note-off marks. A note reached by a
            // glide does count here, so a jump at its start is left to the attack as well.
            if (hasNote) onTick(e == 'E' && (param >> 4) == 0xD ? (param & 15) : 0);
            // The first retrigger comes after x ticks, since tick 0 belongs to the note itself:
            // E92 at speed 6 adds onsets at ticks 2 and 4. A parameter of 0 is kept out because
            // the loop below would never advance.
            if (e == 'E' && (param >> 4) == 0x9 && (param & 15) > 0)
                for (int t = param & 15; t < speed; t += param & 15) onTick(t);
        }
    }
    // Onsets are gathered channel by channel, so a delayed note on an early channel lands before
    // the undelayed ones of later channels; sorting puts them in time order.
    std::sort(onsets.begin(), onsets.end());
    return out;
}

// Only one channel sounds (solo < 0: all of them).
std::vector<float> renderChannel(const std::vector<std::uint8_t>& bytes, int solo) {
    // The module is loaded anew for each call, so that playback starts at the beginning and no
    // mute from an earlier call remains.
    openmpt::module_ext ext(bytes);
    applyPlayerSettings(ext);
    if (solo >= 0) {
        // Muting goes through the interactive extension, which get_interface may not offer. Going
        // on without it would measure the full mix as if it were one channel, so that case throws.
        auto* inter = static_cast<openmpt::ext::interactive*>(ext.get_interface(openmpt::ext::interactive_id));
        if (!inter) throw std::runtime_error("libopenmpt without the interactive interface");
        for (int c = 0; c < ext.get_num_channels(); ++c) inter->set_channel_mute_status(c, c != solo);
    }
    return renderAll(ext);
}

// Owns one libebur128 state from construction to destruction. Copying is deleted because two
// owners would free the same state. The mode must contain the flag of each figure that is asked
// for later.
struct Meter {
    ebur128_state* st;
    explicit Meter(int mode) : st(ebur128_init(2, kRate, mode)) {
        if (!st) throw std::runtime_error("ebur128_init");
    }
    ~Meter() { ebur128_destroy(&st); }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
    void add(const float* lr, std::size_t frames) { ebur128_add_frames_float(st, lr, frames); }
    double integrated() const {
        double v = -HUGE_VAL;
        ebur128_loudness_global(st, &v);
        // Silence, or too little sound to fill a measuring block, yields minus infinity. It
        // becomes -120 so that differences between two loudness values stay finite.
        return std::isfinite(v) ? v : -120.0;
    }
};

// Both bounds are frames, not floats. The end is clamped to the signal, and an empty range returns
// the -120 of silence.
double integratedOf(const std::vector<float>& lr, std::size_t from, std::size_t to) {
    Meter m(EBUR128_MODE_I);
    to = std::min(to, lr.size() / 2);
    if (from < to) m.add(lr.data() + 2 * from, to - from);
    return m.integrated();
}

// Short-term (3 s) loudness every 100 ms; entry i covers up to (i + 1) * 0.1 s.
std::vector<double> shortTerm(const std::vector<float>& lr) {
    Meter m(EBUR128_MODE_S);
    std::vector<double> out;
    const std::size_t frames = lr.size() / 2, hop = kRate / 10;
    // The meter keeps running over all hops. Entries before index 29 have less than 3 s of music
    // behind them, and a rest shorter than one hop at the end gives no entry.
    for (std::size_t f = 0; f + hop <= frames; f += hop) {
        m.add(lr.data() + 2 * f, hop);
        double v = -HUGE_VAL;
        ebur128_loudness_shortterm(m.st, &v);
        out.push_back(std::isfinite(v) ? v : -120.0);
    }
    return out;
}

// These strings also serve as keys. Effects are counted as kinds by name, so 8xx and E8x are one
// kind, "panning", and measurePiece looks for the four slide names as spelled here.
std::string effectName(char fx, int param) {
    static const std::map<char, const char*> names = {
        {'0', "arpeggio"},         {'1', "pitch slide up"},  {'2', "pitch slide down"},
        {'3', "portamento"},       {'4', "vibrato"},         {'5', "portamento+volume slide"},
        {'6', "vibrato+volume slide"}, {'7', "tremolo"},     {'8', "panning"},
        {'9', "sample offset"},    {'A', "volume slide"}};
    static const std::map<int, const char*> extended = {
        {0x1, "fine slide up"},   {0x2, "fine slide down"},   {0x8, "panning"},      {0x9, "retrigger"},
        {0xA, "fine volume up"},  {0xB, "fine volume down"},  {0xC, "note cut"},     {0xD, "note delay"},
        {0xE, "pattern delay"},   {0x3, "glissando"},         {0x4, "vibrato waveform"}};
    if (fx == 'E') {
        // The upper digit of an E command selects the effect and the lower one is its amount, so
        // EA1 and EA4 share a name. A digit without an entry is named by its number, such as "E5".
        auto it = extended.find(param >> 4);
        return it == extended.end() ? "E" + std::to_string(param >> 4) : it->second;
    }
    auto it = names.find(fx);
    return it == names.end() ? std::string(1, fx) : it->second;
}

struct PatternFacts {
    std::vector<std::vector<std::uint16_t>> masks;  // per channel, per bar
    std::set<std::string> effects;
};

// Goes through the order list rather than the stored patterns, so a pattern listed twice adds its
// bars twice. Jumps and breaks are not followed here: a pattern is taken at its full length.
PatternFacts readPatterns(openmpt::module& m) {
    PatternFacts f;
    const int channels = m.get_num_channels();
    std::vector<std::vector<bool>> onsets(static_cast<std::size_t>(channels));
    for (int o = 0; o < m.get_num_orders(); ++o) {
        const int pat = m.get_order_pattern(o);
        if (pat < 0 || pat >= m.get_num_patterns()) continue;
        for (int r = 0; r < m.get_pattern_num_rows(pat); ++r)
            for (int c = 0; c < channels; ++c) {
                const int note = m.get_pattern_row_channel_command(pat, r, c, openmpt::module::command_note);
                // Each channel gets one unbroken run of flags over all orders, and the bars are
                // cut from that run afterwards, 16 flags at a time.
                onsets[static_cast<std::size_t>(c)].push_back(note >= 1 && note <= 120);
                const std::string fx = m.format_pattern_row_channel_command(pat, r, c, openmpt::module::command_effect);
                const int param = m.get_pattern_row_channel_command(pat, r, c, openmpt::module::command_parameter);
                if (fx.empty() || fx[0] == '.' || fx[0] == ' ') continue;
                const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(fx[0])));
                if (e == 'C' || e == 'F' || e == 'B' || e == 'D') continue;  // volume, speed, jumps
                // 0 with parameter 0 is an empty effect column, not an arpeggio.
                if (e == '0' && param == 0) continue;
                f.effects.insert(effectName(e, param));
            }
    }
    f.masks.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const auto& on = onsets[static_cast<std::size_t>(c)];
        // A last bar shorter than 16 rows still gives a mask, with its missing rows left clear.
        // Notes on rows 0, 4, 8 and 12 give 0x1111; a bar without notes gives 0, which
        // measurePiece skips.
        for (std::size_t b = 0; b * kRowsPerBar < on.size(); ++b) {
            std::uint16_t mask = 0;
            for (int s = 0; s < kRowsPerBar && b * kRowsPerBar + s < on.size(); ++s)
                if (on[b * kRowsPerBar + s]) mask |= static_cast<std::uint16_t>(1u << s);
            f.masks[static_cast<std::size_t>(c)].push_back(mask);
        }
    }
    return f;
}

// ---- What the pattern data plays, note by note --------------------------

// One cell as libopenmpt reads it: note 1..120 (0 none), sample 1.. (0 none),
// the ProTracker effect letter ('.' none) and its parameter.
struct RawCell {
    int note = 0;
    int sample = 0;
    char fx = '.';
    int param = 0;
    // Compares all four fields, so two bars are equal in returnsOf only when their effects and
    // parameters match too, not just their notes.
    bool operator==(const RawCell&) const = default;
};

// Holds the patterns as stored, each one a flat array with the channels of a row side by side.
// With 4 channels, row 2 of channel 1 is cell 9. Nothing is checked in at(), so indexes must come
// from rows that were found valid.
struct Grid {
    int channels = 0;
    std::vector<std::vector<RawCell>> patterns;  // rows x channels
    std::vector<int> rows;
    const RawCell& at(int pat, int row, int ch) const {
        return patterns[static_cast<std::size_t>(pat)][static_cast<std::size_t>(row * channels + ch)];
    }
};

Grid readGrid(openmpt::module& m) {
    Grid g;
    g.channels = m.get_num_channels();
    for (int p = 0; p < m.get_num_patterns(); ++p) {
        const int rows = m.get_pattern_num_rows(p);
        g.rows.push_back(rows);
        std::vector<RawCell> cells(static_cast<std::size_t>(rows * g.channels));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < g.channels; ++c) {
                RawCell& cell = cells[static_cast<std::size_t>(r * g.channels + c)];
                const int note = m.get_pattern_row_channel_command(p, r, c, openmpt::module::command_note);
                // Note-offs and other special codes become 0, so later code can take any note
                // above 0 as a pitch.
                cell.note = note >= 1 && note <= 120 ? note : 0;
                cell.sample = m.get_pattern_row_channel_command(p, r, c, openmpt::module::command_instrument);
                cell.fx = effectOf(m, p, r, c, cell.param);
            }
        g.patterns.push_back(std::move(cells));
    }
    return g;
}

// A sample's frames, as the file holds them.
struct SampleData {
    std::string name;
    std::vector<float> data;
    int loopStart = 0;
    int loopLength = 0;  // frames; 0 = not looped
    int volume = 64;
};

// The samples of a ProTracker file (31 samples, "M.K." and its kin); empty
// when the bytes are not one.
std::vector<SampleData> modSamples(const std::vector<std::uint8_t>& b) {
    // Title 20 bytes, 31 sample headers of 30, two bytes, 128 orders and the four-byte tag: 1084
    // bytes before the first pattern. A shorter input cannot hold the header.
    if (b.size() < 1084) return {};
    const std::string tag(b.begin() + 1080, b.begin() + 1084);
    int channels = 0;
    if (tag == "M.K." || tag == "M!K!" || tag == "FLT4" || tag == "4CHN") channels = 4;
    else if (std::isdigit(static_cast<unsigned char>(tag[0])) && tag.substr(1) == "CHN") channels = tag[0] - '0';
    else if (std::isdigit(static_cast<unsigned char>(tag[0])) && std::isdigit(static_cast<unsigned char>(tag[1])) &&
             tag.substr(2) == "CH")
        channels = (tag[0] - '0') * 10 + (tag[1] - '0');
    if (channels == 0) return {};
    // Numbers in the header are big-endian, and lengths and loop points count words of two bytes,
    // which is why they are doubled below.
    auto be16 = [&](std::size_t at) { return (b[at] << 8) | b[at + 1]; };
    int patterns = 0;
    // The file does not state its number of patterns. It is the highest entry in the order table
    // plus one, looked up over all 128 places, since the sample data begins right after the last
    // stored pattern.
    for (int i = 0; i < 128; ++i) patterns = std::max(patterns, b[952 + static_cast<std::size_t>(i)] + 1);
    // 64 rows of 4-byte cells: with 4 channels a pattern takes 1024 bytes, so 10 patterns put the
    // first sample at 1084 + 10240 = 11324.
    std::size_t pos = 1084 + static_cast<std::size_t>(patterns) * 64 * static_cast<std::size_t>(channels) * 4;
    std::vector<SampleData> out;
    for (int i = 0; i < 31; ++i) {
        const std::size_t h = 20 + 30 * static_cast<std::size_t>(i);
        SampleData s;
        for (std::size_t k = 0; k < 22 && b[h + k]; ++k) s.name += static_cast<char>(b[h + k]);
        const int length = be16(h + 22) * 2;
        s.volume = std::min<int>(64, b[h + 25]);
        const int loopStart = be16(h + 26) * 2, loopLength = be16(h + 28) * 2;
        // A loop of one word, 2 bytes, is the format's way of saying that the sample does not
        // loop.
        if (loopLength > 2) {
            s.loopStart = loopStart;
            s.loopLength = loopLength;
        }
        // A file cut short yields the frames it has; the loop stops at the end of the bytes.
        for (int k = 0; k < length && pos + static_cast<std::size_t>(k) < b.size(); ++k)
            s.data.push_back(static_cast<std::int8_t>(b[pos + static_cast<std::size_t>(k)]) / 128.0f);
        // Advances by the length in the header, not by what was read, so that the next sample
        // starts where the header says.
        pos += static_cast<std::size_t>(length);
        // Empty slots between others are kept, so that entry i stays sample number i + 1. The loop
        // below strips just the trailing slots that have neither data nor a name.
        out.push_back(std::move(s));
    }
    while (!out.empty() && out.back().data.empty() && out.back().name.empty()) out.pop_back();
    return out;
}

// Gives a composed module's samples in the same form as modSamples, for files whose bytes that
// function does not recognise. The data goes through the module's own conversion to 8 or 16 bits,
// so its rounding is included, and is then scaled back to -1 to 1.
std::vector<SampleData> samplesOf(const Module& m) {
    std::vector<SampleData> out;
    for (const Sample& s : m.samples) {
        SampleData d;
        d.name = s.name;
        if (s.sixteenBit) {
            for (std::int16_t v : toPcm16(s.data)) d.data.push_back(v / 32768.0f);
        } else {
            for (std::int8_t v : toPcm8(s.data)) d.data.push_back(v / 128.0f);
        }
        if (s.loopLength > 2) {
            d.loopStart = s.loopStart;
            d.loopLength = s.loopLength;
        }
        d.volume = s.volume;
        out.push_back(std::move(d));
    }
    return out;
}

// The libopenmpt note number of ProTracker's C-1 (period 856).
constexpr int kNoteOfC1 = 49;
// Frames of a sample played per second at a libopenmpt note number.
double playRate(int note) { return 3546895.0 / 856.0 * std::pow(2.0, (note - kNoteOfC1) / 12.0); }

// What the composer knows of a piece: which samples are pitched, which one
// is the lead, the channels the melody plays on and where sections begin.
struct ScoreFacts {
    bool known = false;
    std::vector<bool> pitched;   // per sample, 0-based
    int leadSample = 0;          // 1-based, 0 = none
    std::set<int> leadChannels;
    std::vector<int> sectionRows;  // the row at which each section after the first begins
};

ScoreFacts scoreFacts(const Piece& score, int samples) {
    ScoreFacts f;
    // The score describes these samples only if their numbers agree. Otherwise `known` stays
    // false, and callers fall back on what they can tell from the notes alone.
    if (score.inst.empty() || static_cast<int>(score.inst.size()) != samples) return f;
    f.known = true;
    int i = 0;
    for (const auto& [name, in] : score.inst) {  // the composer numbers samples in this order
        f.pitched.push_back(in.pitched);
        // Sample numbers in the pattern data start at 1, while the list of pitched flags starts at
        // 0.
        if (name == "lead") f.leadSample = i + 1;
        ++i;
    }
    // A channel lists its parts by priority, so the melody's channels are those with "lead" in
    // front. One that takes the lead as a lower-priority part is not included.
    for (std::size_t c = 0; c < score.channels.size(); ++c)
        if (!score.channels[c].empty() && score.channels[c].front() == "lead") f.leadChannels.insert(static_cast<int>(c));
    int bar = 0;
    for (std::size_t s = 0; s < score.sections.size(); ++s) {
        // The first section has nothing to fade from, so it gives no boundary. Sections of 4, 8
        // and 4 bars give rows 64 and 192.
        if (s > 0) f.sectionRows.push_back(bar * kRowsPerBar);
        bar += score.sections[s].bars;
    }
    return f;
}

// A note as the pattern data plays it.
struct NoteEvent {
    std::size_t at = 0;  // index into the played rows
    int channel = 0;
    int sample = 0;
    int note = 0;
    bool glide = false;  // reached by portamento (3xx, 5xx), not struck
    // Semitones above the note taken from a 0xy effect in the note's own row; both stay 0 without
    // one.
    int arpX = 0, arpY = 0;
};

// What rings on a channel. The play position is not stored: voicePosition works it out from the
// start frame, the offset and the note whenever it is needed.
struct Voice {
    bool active = false;
    int sample = 0;
    int note = 0;
    double start = 0;  // frame
    int offset = 0;
};

// Lives on from row to row, because cells may leave things out: a note without a sample number
// uses the last sample, and a 900 uses the last offset.
struct ChannelState {
    Voice voice;
    int sample = 0;
    int note = 0;
    int volume = 64;
    int lastOffset = 0;
};

// uncleanStarts and uncleanWhy grow together, so entry k of one belongs to entry k of the other.
struct Walk {
    std::vector<NoteEvent> notes;
    std::vector<std::array<double, 12>> beats;  // pitch-class weight per beat of four rows
    std::vector<std::size_t> uncleanStarts;    // frames: the starts that click
    std::vector<std::string> uncleanWhy;
};

// Where a voice started at `start` from `offset` is at `frame`, in sample
// frames; -1 once a one-shot has played to its end.
double voicePosition(const Voice& v, const SampleData& s, double frame) {
    // Elapsed output frames divided by kRate give seconds, and the note's rate turns those into
    // sample frames. Note 49 moves on by about 4144 frames a second, note 61 by twice that.
    double pos = v.offset + (frame - v.start) * playRate(v.note) / kRate;
    if (s.loopLength > 0) {
        const double loopEnd = s.loopStart + s.loopLength;
        // Folds the position back into the loop: with a loop start of 1000 and a length of 200,
        // position 1450 becomes 1000 + (450 mod 200) = 1050.
        if (pos >= loopEnd) pos = s.loopStart + std::fmod(pos - s.loopStart, double(s.loopLength));
        return pos;
    }
    return pos < double(s.data.size()) ? pos : -1.0;
}

// The largest swing of a sample within 64 frames of a position.
double swingAround(const SampleData& s, double pos) {
    // A wave passes through zero many times, so the one frame at the position says little about
    // how loud the sample is there; the peak of its surroundings does. The window is clipped to
    // the sample.
    const long from = std::max(0L, static_cast<long>(pos) - 64);
    const long to = std::min(static_cast<long>(s.data.size()), static_cast<long>(pos) + 64);
    double peak = 0;
    for (long k = from; k < to; ++k) peak = std::max(peak, std::abs(double(s.data[static_cast<std::size_t>(k)])));
    return peak;
}

// Replays the cells in the order they were played and keeps a small model of each channel. Within
// a cell the order matters: the sample number sets the volume, then the note starts or glides,
// then volume effects apply, and last the sounding pitch is added to the beat. `intervals` needs
// one entry per sample, as it is indexed by sample number.
Walk walkNotes(const Grid& g, const std::vector<PlayedRow>& played, const std::vector<SampleData>& samples,
               const std::vector<std::vector<int>>& intervals, const std::vector<bool>& pitched) {
    Walk w;
    std::vector<ChannelState> ch(static_cast<std::size_t>(g.channels));
    auto sampleAt = [&](int s) -> const SampleData* {
        return s >= 1 && s <= static_cast<int>(samples.size()) ? &samples[static_cast<std::size_t>(s - 1)] : nullptr;
    };
    auto isPitched = [&](int s) { return s >= 1 && s <= static_cast<int>(pitched.size()) && pitched[static_cast<std::size_t>(s - 1)]; };
    // Beats are counted in played rows, four to a beat. The extra entry holds a remainder: 10 rows
    // need 3 beats. With 8 rows the third stays empty, and beatChords reports no chord for it.
    w.beats.assign(played.size() / 4 + 1, std::array<double, 12>{});
    for (std::size_t i = 0; i < played.size(); ++i) {
        const PlayedRow& pr = played[i];
        const double tick = pr.tickFrames();
        // A row lasts until the next one begins. The last row has no successor, so its length is
        // worked out from its speed and tempo.
        const double rowEnd = i + 1 < played.size() ? double(played[i + 1].frame) : pr.frame + pr.speed * tick;
        int lowest = 999, lowestPc = -1;
        std::array<double, 12>& beat = w.beats[i / 4];
        for (int c = 0; c < g.channels; ++c) {
            ChannelState& st = ch[static_cast<std::size_t>(c)];
            const RawCell& cell = g.at(pr.pattern, pr.row, c);
            const int sub = cell.param >> 4, low = cell.param & 15;
            // Kept from before the cell's own sample number resets the volume, because the voice
            // about to be cut was ringing at this level.
            const int oldVolume = st.volume;
            // A sample number resets the volume to the sample's default even without a note beside
            // it. A number with no sample behind it leaves the volume as it was.
            if (cell.sample > 0) {
                st.sample = cell.sample;
                if (const SampleData* s = sampleAt(cell.sample)) st.volume = s->volume;
            }
            if (cell.note > 0 && st.sample > 0) {
                NoteEvent e;
                e.at = i;
                e.channel = c;
                e.sample = st.sample;
                e.note = cell.note;
                if (cell.fx == '0' && cell.param) {
                    e.arpX = sub;
                    e.arpY = low;
                }
                e.glide = cell.fx == '3' || cell.fx == '5';
                if (e.glide) {
                    // A glide bends the ringing voice: its start and offset stay, and no attack is
                    // checked, since nothing is struck.
                    st.voice.note = cell.note;
                } else {
                    // EDx holds the note back by x ticks, which moves both the new voice's start
                    // and the moment at which the old one is cut.
                    const int delay = cell.fx == 'E' && sub == 0xD ? low : 0;
                    const double start = pr.frame + delay * tick;
                    int offset = 0;
                    if (cell.fx == '9') {
                        // The parameter counts steps of 256 frames, so 904 starts at frame 1024.
                        // 900 repeats the channel's last offset.
                        if (cell.param) st.lastOffset = cell.param * 256;
                        offset = st.lastOffset;
                    }
                    const SampleData* s = sampleAt(st.sample);
                    if (s && offset < static_cast<int>(s->data.size())) {
                        // The new voice's first frame, at the note's volume.
                        int vol = st.volume;
                        // A Cxx in the same cell already applies to the note's first frame, but
                        // the channel's volume is updated further down, so it is taken into
                        // account here.
                        if (cell.fx == 'C') vol = std::min(cell.param, 64);
                        // A sample that does not begin at zero jumps from silence to its first
                        // value. A first frame of 0.5 played at volume 32 gives a jump of 0.25.
                        const double first = std::abs(double(s->data[static_cast<std::size_t>(offset)])) * vol / 64.0;
                        // The voice it cuts, where it is now.
                        double cut = 0;
                        const Voice& old = st.voice;
                        const SampleData* os = sampleAt(old.sample);
                        // Looks at a voice cut off by a different sample; a sample struck again
                        // over itself is not tested for a cut. A one-shot that has run out gives
                        // position -1 and counts as silent.
                        if (old.active && os && old.sample != st.sample) {
                            const double pos = voicePosition(old, *os, start);
                            if (pos >= 0) cut = swingAround(*os, pos) * oldVolume / 64.0;
                        }
                        // A start that fails both tests is recorded once, and the text then names
                        // the new note's own jump rather than the cut.
                        if (first >= kStartClickLevel || cut >= kStartClickLevel) {
                            w.uncleanStarts.push_back(static_cast<std::size_t>(start));
                            char why[160];
                            if (first >= kStartClickLevel)
                                std::snprintf(why, sizeof why, "%.3f s, channel %d: %s starts at %.2f (offset %d)",
                                              start / kRate, c + 1, s->name.c_str(), first, offset);
                            else
                                std::snprintf(why, sizeof why, "%.3f s, channel %d: %s cuts %s ringing at %.2f",
                                              start / kRate, c + 1, s->name.c_str(), os->name.c_str(), cut);
                            w.uncleanWhy.push_back(why);
                        }
                    }
                    // The new voice takes over even if its sample is not known. It is then marked
                    // inactive, so that it adds no pitch to the beat.
                    st.voice = {s != nullptr, st.sample, cell.note, start, offset};
                }
                st.note = cell.note;
                w.notes.push_back(e);
            }
            // Volume.
            if (cell.fx == 'C') st.volume = std::min(cell.param, 64);
            // Slides act on the ticks after a row's first one, so speed 6 gives 5 steps: A04
            // lowers the volume by 20.
            const int ticks = std::max(0, pr.speed - 1);
            if (cell.fx == 'A' || cell.fx == '5' || cell.fx == '6')
                st.volume = std::clamp(st.volume + (sub ? sub * ticks : -low * ticks), 0, 64);
            // The fine slides EAx and EBx act once per row, whatever the speed.
            if (cell.fx == 'E' && sub == 0xA) st.volume = std::min(64, st.volume + low);
            if (cell.fx == 'E' && sub == 0xB) st.volume = std::max(0, st.volume - low);
            // What sounds in this row.
            Voice& v = st.voice;
            const SampleData* vs = sampleAt(v.sample);
            // A cut on tick x takes place only if the row has that many ticks: EC6 at speed 6
            // never comes.
            const bool cutHere = cell.fx == 'E' && sub == 0xC && low < pr.speed;
            // The position is tested at the later of the voice's start and the row's start,
            // because a delayed note has not begun when its row does.
            if (v.active && vs && st.volume > 0 && isPitched(v.sample) && voicePosition(v, *vs, std::max(v.start, double(pr.frame))) >= 0) {
                // Note 1 is a C, so the class is counted from note - 1: note 49 gives 48 mod 12 =
                // 0.
                const int pc = (v.note - 1) % 12;
                std::vector<int> add = intervals[static_cast<std::size_t>(v.sample - 1)];
                // Arpeggio steps weigh as much as the struck tone. A C with 047 adds one each to
                // C, E and G, so a single channel can name a chord.
                if (cell.fx == '0' && cell.param) {
                    add.push_back(sub);
                    add.push_back(low);
                }
                for (int iv : add) beat[static_cast<std::size_t>((pc + iv) % 12)] += 1.0;
                if (v.note < lowest) {
                    lowest = v.note;
                    lowestPc = pc;
                }
            }
            // Ends the voice after it was counted, so a note cut within the row still adds its
            // pitch to this beat but not to the following ones.
            if (cutHere || (cell.fx == 'C' && cell.param == 0)) v.active = false;
            // A one-shot that runs out before the next row must not be taken as ringing when the
            // next note comes.
            if (v.active && vs && voicePosition(v, *vs, rowEnd) < 0) v.active = false;
        }
        if (lowestPc >= 0) beat[static_cast<std::size_t>(lowestPc)] += 1.0;  // the bass names the chord
    }
    return w;
}

// ---- Harmony ------------------------------------------------------------

const char* const kPitchNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

// The best of the 24 major and minor triads for each beat (-1: nothing
// pitched sounds), then each beat takes the chord two of its three
// neighbourhood beats agree on. Chord k: root k % 12, minor when k >= 12.
std::vector<int> beatChords(const std::vector<std::array<double, 12>>& beats) {
    std::vector<int> raw;
    for (const auto& w : beats) {
        double total = 0;
        for (double v : w) total += v;
        if (total <= 0) {
            raw.push_back(-1);
            continue;
        }
        int best = -1;
        double bestScore = -1, bestRoot = -1;
        for (int k = 0; k < 24; ++k) {
            const int r = k % 12, third = (r + (k < 12 ? 4 : 3)) % 12, fifth = (r + 7) % 12;
            const double score = w[static_cast<std::size_t>(r)] + w[static_cast<std::size_t>(third)] + w[static_cast<std::size_t>(fifth)];
            // On equal scores the heavier root wins. With A at 2 and C at 1, F major and A minor
            // both score 3, but the root A weighs 2 and F weighs 0, so it is A minor. If the roots
            // tie too, the lower k stays.
            if (score > bestScore || (score == bestScore && w[static_cast<std::size_t>(r)] > bestRoot)) {
                best = k;
                bestScore = score;
                bestRoot = w[static_cast<std::size_t>(r)];
            }
        }
        raw.push_back(best);
    }
    std::vector<int> out = raw;
    // Reads from `raw` and writes to `out`, so one correction cannot set off the next. Am F Am
    // becomes Am Am Am, and a silent beat between two equal chords is filled in. The first and
    // last beats stay as they are.
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        const int a = raw[i - 1], b = raw[i], c = raw[i + 1];
        if (a >= 0 && a == c && a != b) out[i] = a;
    }
    return out;
}

// k must be 0 to 23; the -1 of a silent beat has no name. 21 gives "Am", since 21 mod 12 is 9.
std::string chordName(int k) { return std::string(kPitchNames[k % 12]) + (k >= 12 ? "m" : ""); }

// Semitones above the tonic. Any mode other than the two named here is treated as natural minor.
std::vector<int> diatonic(const std::string& mode) {
    if (mode == "major") return {0, 2, 4, 5, 7, 9, 11};
    if (mode == "dorian") return {0, 2, 3, 5, 7, 9, 10};
    return {0, 2, 3, 5, 7, 8, 10};  // natural minor
}

// ---- Form ---------------------------------------------------------------

struct Returns {
    // Three shares from 0 to 1: bars that equal an earlier bar, single-channel bars copied from an
    // earlier one on the same channel, and order entries that play a pattern again.
    double bars = 0, channelBars = 0, patterns = 0;
};

Returns returnsOf(const Grid& g, const std::vector<PlayedRow>& played) {
    Returns out;
    // Full bars: 16 rows of one order entry from a row divisible by 16.
    std::vector<std::vector<RawCell>> bars;
    std::vector<bool> hasNotes;
    for (std::size_t i = 0; i + kRowsPerBar <= played.size(); ++i) {
        const PlayedRow& a = played[i];
        if (a.row % kRowsPerBar != 0) continue;
        bool full = true;
        // The rows must follow one another within one order entry. A bar broken off by a jump or a
        // pattern break is left out, as it could not be compared row by row.
        for (int k = 1; k < kRowsPerBar && full; ++k) {
            const PlayedRow& b = played[i + static_cast<std::size_t>(k)];
            full = b.order == a.order && b.row == a.row + k;
        }
        if (!full) continue;
        std::vector<RawCell> cells;
        bool notes = false;
        for (int k = 0; k < kRowsPerBar; ++k)
            for (int c = 0; c < g.channels; ++c) {
                cells.push_back(g.at(a.pattern, a.row + k, c));
                notes = notes || cells.back().note > 0;
            }
        bars.push_back(std::move(cells));
        hasNotes.push_back(notes);
    }
    int counted = 0, repeated = 0, channelBars = 0, copied = 0;
    std::vector<std::set<std::vector<int>>> seen(static_cast<std::size_t>(g.channels));
    for (std::size_t b = 0; b < bars.size(); ++b) {
        // Bars without a note are not counted, since silence would pass as repetition. The break
        // below counts a bar once however many earlier bars it equals.
        if (hasNotes[b]) {
            ++counted;
            for (std::size_t e = 0; e < b; ++e)
                if (bars[e] == bars[b]) {
                    ++repeated;
                    break;
                }
        }
        for (int c = 0; c < g.channels; ++c) {
            std::vector<int> key;
            bool notes = false;
            for (int k = 0; k < kRowsPerBar; ++k) {
                const RawCell& x = bars[b][static_cast<std::size_t>(k * g.channels + c)];
                // The key takes in sample, effect and parameter, so the same notes with another
                // volume or slide count as new material.
                key.insert(key.end(), {x.note, x.sample, x.fx, x.param});
                notes = notes || x.note > 0;
            }
            if (!notes) continue;
            ++channelBars;
            // Each channel has its own set, so a figure that moves to another channel is not a
            // copy. insert reports false when the key was there already.
            if (!seen[static_cast<std::size_t>(c)].insert(key).second) ++copied;
        }
    }
    out.bars = counted ? double(repeated) / counted : 0.0;
    out.channelBars = channelBars ? double(copied) / channelBars : 0.0;
    std::set<int> orders, patterns;
    int replays = 0;
    // Order entries are counted at their first row, thanks to the short circuit below. Patterns 1,
    // 2, 1 in the order list give one replay in three entries, a share of 0.33.
    for (const PlayedRow& r : played)
        if (orders.insert(r.order).second && !patterns.insert(r.pattern).second) ++replays;
    out.patterns = orders.empty() ? 0.0 : double(replays) / double(orders.size());
    return out;
}

// Volume-slide runs on one channel that fade at least half the volume range
// over at least half a bar, ending (down) or starting (up) within a bar of
// the beginning of a section.
int volumeFades(const Grid& g, const std::vector<PlayedRow>& played, const std::vector<int>& sectionRows) {
    // Volume units out of 64, the span in rows from first to last slide, and the widest distance
    // between two slides of one run.
    constexpr int kMinAmount = 32, kMinRows = 8, kMaxGap = 4;
    int fades = 0;
    // Fades may miss the boundary by a row. With a section at row 64, a fade down has to end on
    // rows 48 to 65, and a fade up has to start on rows 63 to 80.
    auto near = [&](long row, bool down) {
        for (int b : sectionRows) {
            if (down && row >= b - kRowsPerBar && row <= b + 1) return true;
            if (!down && row >= b - 1 && row <= b + kRowsPerBar) return true;
        }
        return false;
    };
    for (int c = 0; c < g.channels; ++c) {
        long first = -1, last = -1;
        int amount = 0;
        // Ends the current run and counts it if it was long, deep and well placed. Calling it
        // without an open run does nothing but reset.
        auto close = [&]() {
            if (first >= 0 && last - first + 1 >= kMinRows && std::abs(amount) >= kMinAmount &&
                near(amount < 0 ? last : first, amount < 0))
                ++fades;
            first = last = -1;
            amount = 0;
        };
        for (std::size_t i = 0; i < played.size(); ++i) {
            const RawCell& cell = g.at(played[i].pattern, played[i].row, c);
            const int sub = cell.param >> 4, low = cell.param & 15, ticks = std::max(0, played[i].speed - 1);
            int step = 0;
            if (cell.fx == 'A' || cell.fx == '5' || cell.fx == '6') step = sub ? sub * ticks : -low * ticks;
            if (cell.fx == 'E' && sub == 0xA) step = low;
            if (cell.fx == 'E' && sub == 0xB) step = -low;
            const long row = static_cast<long>(i);
            // A struck note with a sample number or a Cxx sets the volume afresh, so what was
            // faded before no longer counts. A slide in that same cell then opens a new run.
            if ((cell.note > 0 && cell.sample > 0) || cell.fx == 'C' || (first >= 0 && row - last > kMaxGap)) close();
            if (step == 0) continue;
            // A change of direction starts a new run; otherwise a swell and its fall would cancel
            // out in the sum.
            if (first >= 0 && (step > 0) != (amount > 0)) close();
            if (first < 0) first = row;
            last = row;
            // A01 at speed 6 adds -5 per row, so 8 rows in a row reach -40 and pass the minimum of
            // 32.
            amount += step;
        }
        // A fade that lasts to the end of the song is still open here and has to be closed to be
        // counted.
        close();
    }
    return fades;
}

// ---- Timbre -------------------------------------------------------------

// One note of one sample alone, as the player renders it: the module's own
// channels muted, the note struck on a channel of its own; mono.
std::vector<float> renderNoteAlone(const std::vector<std::uint8_t>& bytes, int sample, int note, double seconds) {
    openmpt::module_ext ext(bytes);
    applyPlayerSettings(ext);
    // The note may outlast the song, so rendering must go on after the module's end until the
    // wanted length is reached.
    ext.ctl_set_text("play.at_end", "continue");
    auto* inter = static_cast<openmpt::ext::interactive*>(ext.get_interface(openmpt::ext::interactive_id));
    if (!inter) throw std::runtime_error("libopenmpt without the interactive interface");
    for (int c = 0; c < ext.get_num_channels(); ++c) inter->set_channel_mute_status(c, true);
    // The interface counts samples and notes from 0, the cells from 1, hence the two subtractions.
    // The last two arguments are full volume and the centre of the stereo field.
    inter->play_note(sample - 1, std::clamp(note - 1, 0, 119), 1.0, 0.0);
    const std::size_t want = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> mono, buf(2 * 1024);
    while (mono.size() < want) {
        // The last read is shortened so that the result has exactly the wanted number of frames,
        // unless the player stops early.
        const std::size_t n = ext.read_interleaved_stereo(kRate, std::min<std::size_t>(1024, want - mono.size()), buf.data());
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) mono.push_back(0.5f * (buf[2 * i] + buf[2 * i + 1]));
    }
    return mono;
}

// The pitch classes one note of a sound holds above the note's own: three or
// more classes near the strongest make a chord, else it is one tone.
std::vector<int> heldIntervals(const std::vector<float>& mono, int note) {
    const std::array<double, 12> c = chroma(mono, kRate);
    const int pc = (note - 1) % 12;
    const double top = *std::max_element(c.begin(), c.end());
    std::vector<int> iv;
    if (top <= 0) return {0};
    // The threshold applies to energy, not amplitude. Classes are numbered from the note's own, so
    // a minor triad on any root gives 0, 3 and 7.
    for (int k = 0; k < 12; ++k)
        if (c[static_cast<std::size_t>((pc + k) % 12)] >= 0.35 * top) iv.push_back(k);
    // A single tone's third harmonic already adds a second class, the fifth, so two classes do not
    // make a chord. The note's own class must be among them, or the result falls back to one tone.
    if (iv.size() >= 3 && iv.front() == 0) return iv;
    return {0};
}


// ---- The figures from the notes -----------------------------------------

void measureNotes(Figures& f, const std::vector<std::uint8_t>& bytes, const PlayedPiece& piece, const Piece& score,
                  const Grid& grid, const std::vector<PlayedRow>& played, const std::vector<float>& lr,
                  const MeasureOptions& options) {
    // Sample data comes from the file where it is a ProTracker module. For other formats the score
    // is composed again to get it; without a score the list stays empty and the sample-based
    // figures find nothing to measure.
    std::vector<SampleData> samples = modSamples(bytes);
    if (samples.empty() && !score.inst.empty()) samples = samplesOf(compose(score));
    const int sampleCount = static_cast<int>(samples.size());
    const ScoreFacts facts = scoreFacts(score, sampleCount);

    // Which samples play, how often and how high: a first pass with every
    // sample taken as one tone.
    std::vector<std::vector<int>> intervals(samples.size(), std::vector<int>{0});
    std::vector<bool> pitched(samples.size(), true);
    // Without a matching score no drum can be told from a melody sample, so all samples then count
    // as pitched.
    if (facts.known) pitched = facts.pitched;
    Walk walk = walkNotes(grid, played, samples, intervals, pitched);
    std::map<int, std::vector<int>> struck;  // sample -> notes
    // Glided notes are left out: they do not strike the sample, so they should not shift its count
    // or its median.
    for (const NoteEvent& e : walk.notes)
        if (!e.glide) struck[e.sample].push_back(e.note);
    int leadSample = facts.leadSample;
    // With no score to name the lead, the sample struck most often stands in for it. On a tie the
    // lower number wins, as the map is ordered and the comparison strict.
    if (!facts.known) {
        std::size_t most = 0;
        for (const auto& [s, notes] : struck)
            if (notes.size() > most) {
                most = notes.size();
                leadSample = s;
            }
    }

    // Each pitched sample alone at its median note.
    double weighted = 0;
    int weights = 0, chip = 0;
    for (const auto& [s, notes] : struck) {
        if (s < 1 || s > sampleCount) continue;
        InstrumentFigures in;
        in.sample = s;
        const SampleData& d = samples[static_cast<std::size_t>(s - 1)];
        in.name = d.name;
        in.pitched = pitched[static_cast<std::size_t>(s - 1)];
        in.lead = s == leadSample;
        in.notes = static_cast<int>(notes.size());
        in.loopLength = d.loopLength;
        std::vector<int> sorted = notes;
        std::sort(sorted.begin(), sorted.end());
        // For an even count this is the upper of the two middle notes, so it is a note the piece
        // really plays and not an average between two.
        in.medianNote = sorted[sorted.size() / 2];
        if (in.pitched) {
            // Longer than the half second used for the flux, because the chroma frame is 32768
            // samples long, about 0.68 s at 48 kHz, and would otherwise end in silence.
            const std::vector<float> mono = renderNoteAlone(bytes, s, in.medianNote, 0.75);
            in.flux = spectralFlux(mono, kRate, 0.5);
            in.intervals = heldIntervals(mono, in.medianNote);
            // Stored for the second walk, in which a chord sample adds all its tones to the beat.
            intervals[static_cast<std::size_t>(s - 1)] = in.intervals;
            // Weighted by how often a sample is struck: 30 notes at 0.10 and 10 notes at 0.20
            // average 0.125, not 0.15.
            weighted += in.flux * in.notes;
            weights += in.notes;
            ++f.pitchedInstruments;
            if (in.loopLength > 0 && in.loopLength <= 512) ++chip;
            if (in.lead) f.leadFlux = in.flux;
        } else {
            in.intervals = {};
        }
        f.instruments.push_back(in);
    }
    f.timbreFlux = weights ? weighted / weights : 0.0;
    f.chipLoopShare = f.pitchedInstruments ? double(chip) / f.pitchedInstruments : 0.0;

    // Second pass: chord samples sound their chords.
    walk = walkNotes(grid, played, samples, intervals, pitched);
    // Taken from the second walk alone; the first one found the same starts, and using both would
    // list them twice.
    for (std::size_t k = 0; k < walk.uncleanStarts.size(); ++k) {
        f.startClickSeconds.push_back(double(walk.uncleanStarts[k]) / kRate);
        f.startClickWhy.push_back(walk.uncleanWhy[k]);
    }
    f.startClicks = static_cast<int>(f.startClickSeconds.size());

    // Harmony.
    const std::vector<int> chords = beatChords(walk.beats);
    std::map<int, int> chordCount;
    int beatsWithChord = 0, changes = 0, last = -1;
    for (int k : chords) {
        // Silent beats are passed over without resetting `last`, so a chord that returns after a
        // rest is no change, while a different one is.
        if (k < 0) continue;
        ++beatsWithChord;
        ++chordCount[k];
        if (last >= 0 && k != last) ++changes;
        last = k;
    }
    std::vector<std::pair<int, int>> byCount;
    // Chords on under 2 % of the beats are dropped as passing: with 200 beats a chord needs at
    // least 4. The number of changes above still includes them.
    for (const auto& [k, n] : chordCount)
        if (n >= 0.02 * beatsWithChord) byCount.push_back({n, k});
    // Sorting backwards puts the commonest chord first.
    std::sort(byCount.rbegin(), byCount.rend());
    f.chords = static_cast<int>(byCount.size());
    for (const auto& [n, k] : byCount) f.chordNames.push_back(chordName(k));
    f.chordChangesPerMinute = f.seconds > 0 ? changes / (f.seconds / 60.0) : 0.0;

    // Notes outside the key.
    const int keyIndex = piece.composerIndex == kMo3Score ? 4 : piece.composerIndex;
    // The MO3 shares key entry 4 with the MOD of the same tune. Pieces without an entry use the
    // key from the options, and a negative tonic there skips this figure.
    const bool described = keyIndex >= 0 && keyIndex < 8;
    const int tonic = described ? kTrackTonic[keyIndex] : options.keyTonic;
    if (tonic >= 0) {
        const std::vector<int> scale = diatonic(described ? kTrackMode[keyIndex] : options.keyMode);
        int tones = 0, outside = 0;
        for (const NoteEvent& e : walk.notes) {
            if (e.sample < 1 || e.sample > sampleCount || !pitched[static_cast<std::size_t>(e.sample - 1)]) continue;
            std::vector<int> add = intervals[static_cast<std::size_t>(e.sample - 1)];
            if (e.arpX || e.arpY) {
                add.push_back(e.arpX);
                add.push_back(e.arpY);
            }
            for (int iv : add) {
                // The class is taken relative to the tonic. In A minor, tonic 9, note 49 is a C:
                // 48 - 9 = 39, which is 3 mod 12 and in the scale; the C# above it gives 4 and
                // lies outside. The second modulo keeps the result from going negative.
                const int pc = ((e.note - 1 + iv - tonic) % 12 + 12) % 12;
                ++tones;
                if (std::find(scale.begin(), scale.end(), pc) == scale.end()) ++outside;
            }
        }
        f.outsideKeyShare = tones ? double(outside) / tones : 0.0;
    }

    // The lead's slides: a note slides when its own row or a row before the
    // channel's next note holds 1xx, 2xx, 3xx or 5xx.
    {
        // The walk emits notes in played order, so each channel's list is already sorted, as the
        // binary search below requires.
        std::map<int, std::vector<std::size_t>> byChannel;  // note starts per channel
        for (const NoteEvent& e : walk.notes) byChannel[e.channel].push_back(e.at);
        int notes = 0, sliding = 0;
        for (const NoteEvent& e : walk.notes) {
            // Where the score is known, the lead sample on other channels is left out, so that a
            // part borrowing the sound does not dilute the share.
            if (e.sample != leadSample || (facts.known && !facts.leadChannels.count(e.channel))) continue;
            ++notes;
            const auto& starts = byChannel[e.channel];
            const auto next = std::upper_bound(starts.begin(), starts.end(), e.at);
            // upper_bound skips the note's own row and finds the next start on the channel. The
            // last note reaches to the end of the piece.
            const std::size_t end = next == starts.end() ? played.size() : *next;
            bool slides = false;
            for (std::size_t i = e.at; i < end && !slides; ++i) {
                const RawCell& c = grid.at(played[i].pattern, played[i].row, e.channel);
                // 1xx and 2xx need a parameter to move the pitch here, whereas 3xx and 5xx count
                // with 0 as well, since they carry on a glide already set.
                slides = ((c.fx == '1' || c.fx == '2') && c.param > 0) || c.fx == '3' || c.fx == '5';
            }
            sliding += slides ? 1 : 0;
        }
        f.leadNotes = notes;
        f.leadSlideShare = notes ? double(sliding) / notes : 0.0;
    }

    // Form.
    const Returns ret = returnsOf(grid, played);
    f.repeatedBarShare = ret.bars;
    f.copiedChannelBarShare = ret.channelBars;
    f.replayedPatternShare = ret.patterns;

    // Dynamics: loudness of each full 8-bar block.
    constexpr std::size_t kBlockRows = 8 * kRowsPerBar;
    // Blocks are 128 played rows. A shorter rest at the end is left out, as its loudness would not
    // compare with that of full blocks.
    for (std::size_t i = 0; i + kBlockRows <= played.size(); i += kBlockRows) {
        const std::size_t to = i + kBlockRows < played.size() ? played[i + kBlockRows].frame : lr.size() / 2;
        f.blockLoudness.push_back(integratedOf(lr, played[i].frame, to));
    }
    std::vector<double> steps;
    // One step fewer than there are blocks; with fewer than two blocks the step figures keep their
    // initial values.
    for (std::size_t i = 1; i < f.blockLoudness.size(); ++i) steps.push_back(std::abs(f.blockLoudness[i] - f.blockLoudness[i - 1]));
    if (!steps.empty()) {
        f.largestBlockStep = *std::max_element(steps.begin(), steps.end());
        std::sort(steps.begin(), steps.end());
        f.medianBlockStep = steps.size() % 2 ? steps[steps.size() / 2]
                                             : 0.5 * (steps[steps.size() / 2 - 1] + steps[steps.size() / 2]);
    }
    std::vector<int> sectionRows = facts.sectionRows;
    // Without a score a section is assumed every 64 rows, four bars, so fades can still be matched
    // to a likely boundary.
    if (!facts.known)
        for (std::size_t r = 64; r < played.size(); r += 64) sectionRows.push_back(static_cast<int>(r));
    f.volumeFades = volumeFades(grid, played, sectionRows);
}

}  // namespace

namespace {

// Every burst of jumps that stands out, attacks included.
std::vector<ClickBurst> findClickBursts(const std::vector<float>& lr) {
    const std::size_t frames = lr.size() / 2;
    constexpr std::size_t kAround = kRate / 100;     // 10 ms each side: the local level
    constexpr std::size_t kPeriod = kRate * 3 / 100; // 30 ms each side: a low note's period and more
    constexpr std::size_t kCore = kRate / 1000;      // 1 ms around a burst, left out of its level
    constexpr std::size_t kJoin = kRate / 500;       // candidates up to 2 ms apart make one burst
    constexpr double kOverLevel = 10.0;              // peak against the RMS around it
    constexpr double kOverPeaks = 2.5;               // and against the largest peak around it
    constexpr double kQuietest = 0.003;              // smaller jumps (-50 dBFS) go unheard

    std::vector<ClickBurst> bursts;
    // energy[i] is the sum of d squared over all frames before i, which is why it has one entry
    // more. The energy of any range is then one subtraction, and the level around every frame can
    // be tested cheaply.
    std::vector<double> d(frames), energy(frames + 1, 0.0);
    // Left and right are searched on their own, so a click in one of them is not masked by the
    // other. One heard in both gives two bursts, which the clustering later joins.
    for (int ch = 0; ch < 2; ++ch) {
        // The second difference: a jump in the waveform or its slope, while
        // low, smooth sound nearly vanishes. Silence lies before and after.
        auto x = [&](std::size_t i) { return i < frames ? double(lr[2 * i + static_cast<std::size_t>(ch)]) : 0.0; };
        for (std::size_t i = 0; i < frames; ++i) {
            // A steady slope gives 0. A step of height 0.1 out of silence gives 0.1 and then -0.1,
            // while its level on either side stays at 0.
            d[i] = x(i + 1) - 2 * x(i) + (i > 0 ? x(i - 1) : 0.0);
            energy[i + 1] = energy[i] + d[i] * d[i];
        }
        // RMS and peak of d over [from, to).
        auto sum = [&](std::size_t from, std::size_t to) { return energy[to] - energy[from]; };
        // Measures both sides of a burst but leaves out 1 ms next to it, so that the click does
        // not raise the level it is judged by. Near the ends of the signal the ranges shrink, and
        // n may be 0.
        auto around = [&](std::size_t first, std::size_t last, double& rms, double& peak) {
            const std::size_t a0 = first > kAround ? first - kAround : 0, a1 = first > kCore ? first - kCore : 0;
            const std::size_t b0 = std::min(frames, last + kCore + 1), b1 = std::min(frames, last + kAround + 1);
            const std::size_t n = (a1 - a0) + (b1 - b0);
            rms = n ? std::sqrt((sum(a0, a1) + sum(b0, b1)) / double(n)) : 0.0;
            // The largest peak within a low note's period or so: a waveform
            // with an edge in every period (a saw, a square) is not clicking.
            peak = 0;
            for (std::size_t i = first > kPeriod ? first - kPeriod : 0; i < a1; ++i) peak = std::max(peak, std::abs(d[i]));
            for (std::size_t i = b0; i < std::min(frames, last + kPeriod + 1); ++i) peak = std::max(peak, std::abs(d[i]));
        };
        auto candidate = [&](std::size_t i) {
            const double v = std::abs(d[i]);
            if (v < kQuietest) return false;
            const std::size_t a0 = i > kAround ? i - kAround : 0, a1 = i > kCore ? i - kCore : 0;
            const std::size_t b0 = std::min(frames, i + kCore + 1), b1 = std::min(frames, i + kAround + 1);
            const std::size_t n = (a1 - a0) + (b1 - b0);
            const double level = n ? (sum(a0, a1) + sum(b0, b1)) / double(n) : 0.0;
            // Both sides are squared to save a root per frame: a factor of 10 in amplitude is 100
            // in energy.
            return v * v > kOverLevel * kOverLevel * level;
        };
        for (std::size_t i = 0; i < frames; ++i) {
            if (!candidate(i)) continue;
            // The burst: candidates no more than kJoin apart.
            std::size_t last = i;
            // `last` moves forward with each candidate found, and the search window moves with it,
            // so a burst can grow far beyond 2 ms.
            for (std::size_t j = i + 1; j < frames && j <= last + kJoin; ++j)
                if (candidate(j)) last = j;
            const std::size_t first = i;
            // The search resumes after the burst, so its later jumps do not open bursts of their
            // own.
            i = last;
            double peak = 0;
            for (std::size_t j = first; j <= last; ++j) peak = std::max(peak, std::abs(d[j]));
            double rms = 0, peakAround = 0;
            around(first, last, rms, peakAround);
            // The level is taken again around the whole burst, because for a single frame its
            // neighbours in the same burst counted as surroundings. Being 2.5 times the nearby
            // peaks rules out edges that recur in every period.
            if (peak >= kOverLevel * rms && peak >= kOverPeaks * peakAround) bursts.push_back({first, last});
        }
    }
    // The two channels were searched one after the other, and the clustering needs the bursts in
    // time order.
    std::sort(bursts.begin(), bursts.end(), [](const ClickBurst& a, const ClickBurst& b) { return a.first < b.first; });
    return bursts;
}

// The bursts outside the attacks, as clicks: where each starts, in seconds.
std::vector<double> clicksOutsideAttacks(const std::vector<ClickBurst>& bursts, const std::vector<std::size_t>& noteOnsets) {
    std::vector<std::size_t> sorted = noteOnsets;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> starts;
    for (const ClickBurst& b : bursts) {
        // the first onset that could hold it
        auto it = std::lower_bound(sorted.begin(), sorted.end(), b.first > kAttackAfter ? b.first - kAttackAfter : 0);
        // The scan starts at the earliest onset whose attack can still reach the burst and ends at
        // the first one that comes too late for it, so few onsets are looked at.
        bool inAttack = false;
        for (; it != sorted.end() && *it <= b.last + kAttackBefore && !inAttack; ++it) inAttack = inAttackOf(b, *it);
        if (!inAttack) starts.push_back(b.first);
    }
    // Everything within 50 ms of a cluster's first click belongs to it.
    std::vector<double> clicks;
    // Distance is measured from the cluster's first click, not from the latest one. Clicks at 0,
    // 40 and 80 ms therefore make two entries, at 0 and at 80 ms, and steady crackle is not
    // reduced to one.
    std::size_t clusterStart = 0;
    for (std::size_t s : starts)
        if (clicks.empty() || s > clusterStart + kCluster) {
            clicks.push_back(double(s) / kRate);
            clusterStart = s;
        }
    return clicks;
}

}  // namespace

std::vector<double> findClicks(const std::vector<float>& lr, const std::vector<std::size_t>& noteOnsets) {
    return clicksOutsideAttacks(findClickBursts(lr), noteOnsets);
}

// The order of steps matters: the full render supplies the length, the onsets and the played rows
// that later parts use, and the channel figures must exist before the solo renders add their
// loudness. A piece with no score of its own still gets the figures that can be read from its
// bytes.
Figures measurePiece(const std::vector<std::uint8_t>& bytes, const PlayedPiece& piece, MeasureOptions options) {
    Figures f;
    openmpt::module_ext mod(bytes);
    applyPlayerSettings(mod);
    const int channels = mod.get_num_channels();
    const PatternFacts facts = readPatterns(mod);
    const Grid grid = readGrid(mod);
    std::vector<std::size_t> onsets;
    std::vector<PlayedRow> played;
    const std::vector<float> lr = renderWithOnsets(mod, onsets, played);
    const std::size_t frames = lr.size() / 2;
    f.seconds = double(frames) / kRate;

    // Rhythm from the pattern data.
    Piece score;
    // Any other negative index leaves an empty score. Roles, section times and instrument facts
    // are then missing, and the code below copes by finding nothing to loop over.
    if (piece.composerIndex == kMo3Score) score = makeLumenDriftFull();
    else if (piece.composerIndex >= 0) score = makePiece(piece.composerIndex);
    int distinct = 0;
    // Starts far above any real count so that the first channel replaces it.
    f.fewestPatterns = 1 << 30;
    for (int c = 0; c < channels; ++c) {
        ChannelFigures cf;
        std::map<std::uint16_t, int> count;
        for (std::uint16_t mask : facts.masks[static_cast<std::size_t>(c)])
            if (mask) {
                ++count[mask];
                ++cf.bars;
            }
        cf.patterns = static_cast<int>(count.size());
        int most = 0;
        for (const auto& [mask, n] : count) most = std::max(most, n);
        // The share is taken over bars that hold notes: a rhythm in 18 of 40 such bars gives 0.45,
        // however many empty bars the channel has.
        cf.commonestShare = cf.bars ? double(most) / cf.bars : 0.0;
        if (static_cast<std::size_t>(c) < score.channels.size())
            for (const std::string& part : score.channels[static_cast<std::size_t>(c)])
                cf.role += (cf.role.empty() ? "" : "+") + part;
        // Rhythms are distinct within a channel. The same one on two channels counts twice in the
        // sum.
        distinct += cf.patterns;
        f.fewestPatterns = std::min(f.fewestPatterns, cf.patterns);
        f.commonestShare = std::max(f.commonestShare, cf.commonestShare);
        f.channels.push_back(cf);
    }
    // 48 rhythms in a piece of three minutes make 16 per minute.
    f.rhythmsPerMinute = f.seconds > 0 ? distinct / (f.seconds / 60.0) : 0;
    for (const std::string& e : facts.effects) f.effectKinds.push_back(e);
    f.pitchSlides = facts.effects.count("pitch slide up") || facts.effects.count("pitch slide down") ||
                    facts.effects.count("fine slide up") || facts.effects.count("fine slide down");

    // Loudness of the whole.
    {
        // The mode must name all four figures read below, as libebur128 gathers only what it was
        // asked for at the start.
        Meter m(EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
        m.add(lr.data(), frames);
        f.integrated = m.integrated();
        double lra = 0;
        ebur128_loudness_range(m.st, &lra);
        f.loudnessRange = lra;
        double tp = 0, sp = 0;
        for (unsigned ch = 0; ch < 2; ++ch) {
            double v = 0, s = 0;
            ebur128_true_peak(m.st, ch, &v);
            ebur128_sample_peak(m.st, ch, &s);
            tp = std::max(tp, v);
            sp = std::max(sp, s);
        }
        // The floor of 1e-9 stands for -180 dB and keeps a silent piece from giving minus
        // infinity.
        f.truePeak = 20.0 * std::log10(std::max(tp, 1e-9));
        f.samplePeak = 20.0 * std::log10(std::max(sp, 1e-9));
    }
    // Volume scales the samples, so it shifts the loudness by a fixed amount: at 80 % a piece of
    // -17 LUFS plays at about -18.9.
    f.atTargetVolume = f.integrated + 20.0 * std::log10(piece.targetVolume / 100.0);
    const std::size_t twenty = static_cast<std::size_t>(20 * kRate);
    // Negative when the opening is quieter than the whole. A piece shorter than 20 s is compared
    // with itself, here and for the ending.
    f.openingVsBody = integratedOf(lr, 0, twenty) - f.integrated;
    f.endingVsBody = integratedOf(lr, frames > twenty ? frames - twenty : 0, frames) - f.integrated;

    // A build into a climax: the climax's first three seconds against the
    // quietest moment of the build.
    {
        // Section times are worked out from the score, at 0.12 s per row for speed 6 and tempo
        // 125, and so assume that the piece plays through without changes of tempo.
        const double rowSeconds = score.speed * 2.5 / score.tempo;
        double t = 0, buildStart = -1, climaxStart = -1;
        for (const Section& s : score.sections) {
            if (s.name == "build" && buildStart < 0) buildStart = t;
            // A climax counts only after a build has been seen, and later ones do not move the
            // mark.
            if (s.name == "climax" && buildStart >= 0 && climaxStart < 0) climaxStart = t;
            t += s.bars * kRowsPerBar * rowSeconds;
        }
        if (buildStart >= 0 && climaxStart > buildStart) {
            const std::vector<double> st = shortTerm(lr);
            auto at = [&](double sec) {
                // Entry i ends at (i + 1) * 0.1 s, so second 3.0 is entry 29. Times past the end
                // read as silence.
                const std::size_t i = static_cast<std::size_t>(std::max(0.0, sec * 10 - 1));
                return i < st.size() ? st[i] : -120.0;
            };
            double low = 1e9;
            // Starts 3 s into the build, since an earlier window would still hold music from the
            // section before. The climax is read 3 s in for the same reason.
            for (double s = buildStart + 3.0; s <= climaxStart; s += 0.1) low = std::min(low, at(s));
            f.buildRise = at(climaxStart + 3.0) - low;
        }
    }

    // Stereo.
    {
        double mid = 0, side = 0, ll = 0, rr = 0, lrSum = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double l = lr[2 * i], r = lr[2 * i + 1];
            // The usual halving of mid and side is left out, as it cancels in the ratio.
            mid += (l + r) * (l + r);
            side += (l - r) * (l - r);
            ll += l * l;
            rr += r * r;
            lrSum += l * r;
        }
        // The floors keep the logarithm finite: a mono piece has no side energy at all.
        f.sideToMid = 10.0 * std::log10(std::max(side, 1e-12) / std::max(mid, 1e-12));
        // 1 for equal channels, -1 for inverted ones; 0 is given when a channel is silent, where
        // the division would fail.
        f.correlation = (ll > 0 && rr > 0) ? lrSum / std::sqrt(ll * rr) : 0.0;
    }

    f.clickSeconds = findClicks(lr, onsets);
    f.clicks = static_cast<int>(f.clickSeconds.size());
    {
        const TopEnd top = topEnd(lr, kRate);
        f.above12kVsRest = top.above12kVsRest;
        f.above8kShare = top.above8kShare;
    }
    measureNotes(f, bytes, piece, score, grid, played, lr, options);

    // Balance: each channel alone.
    if (options.channelsAlone) {
        double hi = -1e9, lo = 1e9, lead = 0, harm = 0;
        bool haveLead = false, haveHarm = false;
        for (int c = 0; c < channels; ++c) {
            ChannelFigures& cf = f.channels[static_cast<std::size_t>(c)];
            // The solo render uses the same settings as the mix, so the levels of the channels can
            // be compared with each other.
            const std::vector<float> solo = renderChannel(bytes, c);
            cf.loudness = integratedOf(solo, 0, solo.size() / 2);
            if (cf.bars > 0) {  // a channel without notes has no level to compare
                hi = std::max(hi, cf.loudness);
                lo = std::min(lo, cf.loudness);
            }
            const std::string first = static_cast<std::size_t>(c) < score.channels.size()
                                          ? score.channels[static_cast<std::size_t>(c)].front()
                                          : std::string();
            if (first == "lead") {
                lead = cf.loudness;
                haveLead = true;
            }
            if (first == "harm" || first == "arp") {
                // the louder of the chord and arpeggio channels speaks for the harmony
                harm = haveHarm ? std::max(harm, cf.loudness) : cf.loudness;
                haveHarm = true;
            }
        }
        // hi stays below lo when no channel has notes, and the spread is then 0 instead of a huge
        // negative number.
        f.channelSpread = hi >= lo ? hi - lo : 0.0;
        // Positive when the harmony is softer than the lead. If one of the two is missing there is
        // nothing to compare, and the result is 0.
        f.harmonyUnderLead = haveLead && haveHarm ? lead - harm : 0.0;
    }
    return f;
}

// Compares finished figures with the limits and lists those not met, in the order tested here; an
// empty list means all were met. The limits depend on the composer index, so a piece is judged by
// its own kind.
std::vector<Miss> missedTargets(const Figures& f, const PlayedPiece& piece) {
    std::vector<Miss> miss;
    // Takes the condition that must hold, not the failure. A figure that is not a number makes any
    // comparison false and so shows up as missed.
    auto need = [&](bool ok, const char* id, const std::string& what) {
        if (!ok) miss.push_back({id, what});
    };
    const bool mo3 = piece.composerIndex == kMo3Score;
    // Chiptunes by their descriptions keep their chip sounds; their leads move all the same.
    const bool chiptune = piece.composerIndex == 6 || piece.composerIndex == 7;
    const bool ballad = piece.composerIndex == 3;
    need(f.rhythmsPerMinute >= 14.0, "rhythms", "at least 14 distinct rhythms per minute");
    need(f.fewestPatterns > 3, "channel-rhythms", "every channel more than 3 rhythms");
    need(f.commonestShare <= 0.60, "commonest-rhythm", "no channel on one rhythm in more than 60 % of its bars");
    // This figure and the harmony level below come from the solo renders, so measurePiece has to
    // run with channelsAlone for them to mean anything.
    need(f.channelSpread <= (mo3 ? 8.0 : 6.0), "spread", "channels alone within 6 LU (8 LU in the MO3)");
    need(f.harmonyUnderLead <= 5.0, "harmony-level", "chord or arpeggio part within 5 LU of the lead");
    // Accepts -20 to -18 LUFS, after the piece's own playing volume has been applied.
    need(std::abs(f.atTargetVolume + 19.0) <= 1.0, "loudness", "-19 +- 1 LUFS at the target volume");
    need(f.truePeak <= -1.0, "true-peak", "true peak at most -1 dBTP");
    need(f.samplePeak < 0.0, "clipping", "no sample at full scale");
    if (piece.composerIndex != 7) need(f.seconds >= 150.0 && f.seconds <= 240.0, "length", "2:30 to 4:00 long");
    need(f.openingVsBody >= (piece.startsSoftly ? -8.8 : -8.0), "opening",
         "first 20 s at most 8.8 LU under the body (8 LU where it does not begin softly)");
    need(f.effectKinds.size() >= 6, "effects", "at least 6 kinds of effect");
    if (mo3) need(f.sideToMid >= -13.0 && f.sideToMid <= -8.0, "side-mid", "side/mid between -13 and -8 dB");
    if (piece.composerIndex == 6) need(f.endingVsBody <= -6.0, "ending", "ends quietly: last 20 s 6 LU under the body");
    // Index 4 and the MO3 are two arrangements of one tune, and this pair is asked for a rise from
    // its build into its climax.
    if (mo3 || piece.composerIndex == 4) need(f.buildRise >= 8.0, "build", "the build rises 8 LU into the climax");
    if (piece.composerIndex == 7) need(f.loudnessRange >= 3.0, "range", "loudness range at least 3 LU");
    // Timbre.
    if (!chiptune) {
        need(f.timbreFlux >= 0.08, "flux", "pitched instruments' spectral flux, note-weighted, at least 0.08");
        need(f.chipLoopShare <= 0.10, "chip-loops", "at most 10 % of pitched instruments looped over <= 512 frames");
        need(f.pitchedInstruments >= 7, "instruments", "at least 7 pitched instruments");
    }
    need(f.leadFlux >= 0.05, "lead-flux", "the lead's spectral flux at least 0.05");
    // Harmony.
    need(f.chords >= 8, "chords", "at least 8 distinct chords (each on >= 2 % of beats)");
    // Bounded on both sides: too few outside notes fails just as too many does.
    need(f.outsideKeyShare >= 0.015 && f.outsideKeyShare <= 0.10, "outside-key", "1.5-10 % of notes outside the key's scale");
    need(f.chordChangesPerMinute >= (ballad ? 20.0 : 27.0), "chord-changes",
         "at least 27 chord changes a minute (the ballad 20)");
    // Form.
    need(f.repeatedBarShare >= 0.10 && f.repeatedBarShare <= 0.40, "bar-returns",
         "10-40 % of full bars identical to an earlier bar");
    need(f.copiedChannelBarShare >= 0.45, "channel-bar-copies", "at least 45 % of channel-bars copied from an earlier one");
    need(f.replayedPatternShare >= 0.05, "pattern-replays", "at least 5 % of pattern plays replay an earlier pattern");
    // Dynamics.
    need(f.largestBlockStep <= 9.5, "block-step", "no step above 9.5 dB between neighbouring 8-bar blocks");
    need(f.medianBlockStep <= 1.8, "median-block-step", "median step between 8-bar blocks at most 1.8 dB");
    need(f.volumeFades >= 1, "fade", "a volume-slide fade into or out of a section");
    // Sound.
    need(f.clicks == 0, "clicks", "no clicks in the mix");
    need(f.startClicks == 0, "start-clicks", "no clicks at note starts");
    // The limits on treble and stereo width apply to the MO3 alone.
    if (mo3) {
        need(f.above12kVsRest <= -28.0, "top-12k", "energy above 12 kHz at most -28 dB against the rest");
        need(f.above8kShare <= 0.012, "top-8k", "at most 1.2 % of the energy above 8 kHz");
        need(f.correlation <= 0.85, "correlation", "left/right correlation at most 0.85");
    }
    return miss;
}

}  // namespace lumi::music
