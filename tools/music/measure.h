#pragma once
// Measurements of a finished module as the musicdisk plays it: rendered
// through libopenmpt with the player's settings, loudness and true peak by
// EBU R128 (libebur128), rhythms and effects counted from the pattern data.
#include <cstdint>
#include <string>
#include <vector>

namespace lumi::music {

inline constexpr int kMo3Score = -1;
inline constexpr int kNoScore = -2;  // a module the composer did not write: no roles, no sections

// The nine pieces as the program plays them: tracks 1-4, 6 and 7 as MODs,
// track 5 as the MO3, and the bonus.
struct PlayedPiece {
    const char* name;
    const char* path;      // relative to the source root
    int composerIndex;     // makePiece index; kMo3Score = makeLumenDriftFull, kNoScore = none

    int targetVolume;      // the program's volume for it, 0..100
    bool startsSoftly;     // its description says it begins softly
};
extern const PlayedPiece kPlayedPieces[9];

struct ChannelFigures {
    int bars = 0;              // 16-row bars with at least one note
    int patterns = 0;          // distinct onset patterns in those bars
    double commonestShare = 0; // share of those bars on the commonest pattern
    double loudness = 0;       // LUFS of the channel rendered alone, full volume
    std::string role;          // the parts the composer lays on it ("bass", "harm", ...)
};

// One sample that the pattern data plays.
struct InstrumentFigures {
    int sample = 0;            // 1-based
    std::string name;
    bool pitched = false;
    bool lead = false;         // the melody's instrument
    int notes = 0;             // notes struck with it (glides into a note not counted)
    int medianNote = 0;        // libopenmpt note number, 1 = C-0
    double flux = 0;           // spectral movement of one note at medianNote, alone
    int loopLength = 0;        // frames, 0 = not looped
    std::vector<int> intervals;  // pitch classes one note sounds above its own: {0}, or a chord
};

struct Figures {
    double seconds = 0;
    // Rhythm.
    double rhythmsPerMinute = 0;   // distinct one-channel onset patterns, summed over channels, per minute
    int fewestPatterns = 0;        // of any channel
    double commonestShare = 0;     // worst channel
    std::vector<ChannelFigures> channels;
    // Balance (channels rendered alone).
    double channelSpread = 0;      // loudest minus quietest channel, LU
    double harmonyUnderLead = 0;   // lead minus the chord/arpeggio channel, LU
    // Loudness.
    double integrated = 0;         // LUFS at full volume
    double atTargetVolume = 0;     // LUFS at the program's volume
    double truePeak = 0;           // dBTP at full volume
    double samplePeak = 0;         // dBFS at full volume
    double openingVsBody = 0;      // first 20 s against the whole, LU
    double endingVsBody = 0;       // last 20 s against the whole, LU
    double loudnessRange = 0;      // LRA, LU
    double buildRise = 0;          // for a piece with a "build" before a "climax": LU, else 0
    // Expression.
    std::vector<std::string> effectKinds;  // besides volume, speed and jumps
    bool pitchSlides = false;      // 1xx / 2xx (or fine slides)
    // Stereo.
    double sideToMid = 0;          // dB of side energy against mid energy
    double correlation = 0;        // left/right
    // Clicks.
    std::vector<double> clickSeconds;  // where each click (or cluster within 50 ms) starts
    int clicks = 0;
    // Clicks at note starts (see kStartClickLevel).
    std::vector<double> startClickSeconds;
    std::vector<std::string> startClickWhy;  // when, where, which sample and why
    int startClicks = 0;
    // Timbre.
    std::vector<InstrumentFigures> instruments;
    int pitchedInstruments = 0;    // pitched samples that play at least one note
    double timbreFlux = 0;         // their flux, weighted by how many notes each plays
    double leadFlux = 0;
    double chipLoopShare = 0;      // of the pitched instruments, those looped over <= 512 frames
    // Harmony: one triad per beat (four rows).
    int chords = 0;                // distinct triads on at least 2 % of the beats that have one
    std::vector<std::string> chordNames;  // those triads, commonest first
    double chordChangesPerMinute = 0;
    double outsideKeyShare = 0;    // of the notes' pitch classes, those outside the key's scale
    // Form.
    double repeatedBarShare = 0;       // full 16-row bars identical (all channels) to an earlier one
    double copiedChannelBarShare = 0;  // channel-bars with notes identical to an earlier one on that channel
    double replayedPatternShare = 0;   // order-list plays of a pattern played before
    // Dynamics over 8-bar blocks.
    std::vector<double> blockLoudness;  // LUFS per full 8-bar block
    double largestBlockStep = 0;   // dB between neighbours
    double medianBlockStep = 0;
    int volumeFades = 0;           // volume-slide fades into or out of a section
    // Pitch slides.
    int leadNotes = 0;
    double leadSlideShare = 0;     // of the lead's notes, those with 1xx, 2xx, 3xx or 5xx
    // Top end.
    double above12kVsRest = 0;     // dB
    double above8kShare = 0;
};

struct MeasureOptions {
    bool channelsAlone = true;  // render each channel alone for the balance figures
    // The key of a module the composer did not write, for the notes outside
    // it (a piece of the disk has the key of its description).
    int keyTonic = -1;          // pitch class, -1 = none
    const char* keyMode = "major";  // "major", "minor" or "dorian"
};

// Clicks in a stereo render (interleaved, at the player's rate): sudden
// jumps in the waveform or its slope that stand far above the signal's own
// high-frequency activity around them, and well above any other jump within
// 30 ms (a saw or square has one in every cycle: that is its tone). The
// first milliseconds after each note onset (frames in noteOnsets, from the
// pattern data) belong to the note's attack and are not searched. Clicks
// within 50 ms of each other count as one; returns the second each starts.
std::vector<double> findClicks(const std::vector<float>& lr, const std::vector<std::size_t>& noteOnsets);

// Throws std::runtime_error when libopenmpt cannot read the bytes.
Figures measurePiece(const std::vector<std::uint8_t>& bytes, const PlayedPiece& piece,
                     MeasureOptions options = {});

// A note start clicks, judged by the samples, when its sample's frame at the
// start offset (0, or 9xx x 256) is not near zero at the note's volume: it
// begins mid-wave; or when it cuts a voice of another sample on the same
// channel that still rings: the old voice, a looped sample or a one-shot not
// yet at its end, swings wider than this level (at its volume) where it is
// cut. A sample struck again on its own channel is the instrument's own
// articulation, as a player retakes a note. Levels against full scale 1.
inline constexpr double kStartClickLevel = 0.1;

// A target a piece misses: a short id (the known-miss list uses it) and what
// the target asks.
struct Miss {
    std::string id;
    std::string text;
};
// The targets every piece must meet; an empty list means it meets all of them.
std::vector<Miss> missedTargets(const Figures& f, const PlayedPiece& piece);

// Pieces in which at least this share of the lead's notes slide in pitch;
// at least kSlidingPieces of the nine must.
inline constexpr double kLeadSlideShare = 0.05;
inline constexpr int kSlidingPieces = 4;

}  // namespace lumi::music
