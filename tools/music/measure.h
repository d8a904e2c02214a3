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
};

struct MeasureOptions {
    bool channelsAlone = true;  // render each channel alone for the balance figures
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

// The targets every piece must meet; an empty list means it meets all of them.
std::vector<std::string> missedTargets(const Figures& f, const PlayedPiece& piece);

}  // namespace lumi::music
