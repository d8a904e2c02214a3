#pragma once
// The composer: turns a small score description per piece (form, chords,
// motifs, styles, instruments) into a tracker module.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/music/module.h"

namespace lumi::music {

// One section of a piece's form.
struct Section {
    std::string name;
    int bars = 4;
    std::string chords;  // bar-wise chord symbols, cycled; "Am+G" splits a bar
    std::string drums;   // drum style, "" = none
    std::string bass;    // bass style, "" = none
    std::string harm;    // harmony style, "" = none
    std::string lead;    // motif plan, "" = no melody
    std::string arp;     // extra arpeggio part (only where a channel is free)
    int level = 2;       // dynamics 0..3
    bool fill = false;   // drum fill in the last bar
    int degreeShift = 0; // melody degrees are counted from this scale step
    bool ending = false; // last section: the music rings out and fades
    bool crescendo = false;  // every part grows from soft to full over the section
    bool diminuendo = false; // every part falls from full to soft over the section
    int fadeIn = 0;          // bars at the start over which every part swells in by volume slides
    int fadeOut = 0;         // bars at the end over which every part fades by volume slides
};

struct Instrument {
    Sample sample;
    int cOctave = 3;       // pitched: which C sounds at C-2
    int fixedNote = 24;    // unpitched: the note it is played at
    bool pitched = true;
    // A short form of a drum (see the composer) that lays the parts a hit
    // may start from out at offsets of its own: per part, the sample offset
    // (9xx) of the whole drum, the offset here and the points until the next
    // part begins.
    struct Part {
        int from = 0, to = 0, span = 0;
    };
    std::vector<Part> parts;
};

struct Piece {
    std::string title;
    std::string fileName;  // "music/N - Title.mod" or content path
    int tempo = 125;
    int speed = 6;
    int tonic = 9;                 // pitch class
    std::vector<int> scale;        // semitones of the 7 degrees
    int leadTonicMidi = 69;        // MIDI note of melody degree 0
    int leadLow = 55, leadHigh = 86;
    std::map<char, std::string> motifs;
    std::vector<Section> sections;
    std::map<std::string, Instrument> inst;
    std::map<std::string, int> mix;  // base volume per part
    // Channel layout: per channel, the parts it plays in priority order.
    std::vector<std::vector<std::string>> channels;
    std::vector<int> channelPan;
    // Style details.
    int leadVibrato = 0x34;   // 4xy of long melody notes, 0 = none
    bool leadSlides = true;   // '~' notes glide with 3xx
    bool leadChipArp = false; // long melody notes shimmer with 0xy
    int echoDelay = 3;        // rows
    double echoLevel = 0.42;  // echo volume against the lead
    bool echoShimmer = false; // echo notes flicker an octave up on their second row
    bool echoPingPong = false;  // echo notes alternate left and right (multi-channel MO3)
    bool swing = false;       // off-beat 16ths of hats delayed (EDx)
    // Where a section's chords come round again: 1 = bass and chords play as
    // before, 2 = the drums too (but for the pickups into the next phrase).
    int backingRepeats = 0;
    std::string padStyle = "pad";  // sample family for chord samples: pad, ep, chip
    int highestNote = 35;     // 35 = B-3 (ProTracker); an MO3 may go higher
    double gain = 1.0;        // scales every volume: evens out loudness across pieces
    std::uint32_t seed = 1;
};

// The eight pieces: index 0..6 the disk tracks, 7 the bonus.
Piece makePiece(int index);
// Lumen Drift in its full eight-channel arrangement with 16-bit samples.
Piece makeLumenDriftFull();

Module compose(const Piece& p);

struct MusicFile {
    std::string path;  // relative to the source root
    std::vector<std::uint8_t> bytes;
};
inline constexpr std::size_t kBonusBytes = 79204;
inline constexpr std::size_t kTrack5Mo3Bytes = 156484;
// Every file the music tools ship: the seven tracks, the bonus and the MO3.
std::vector<MusicFile> buildAllMusic();
// A single one by index (0..6 tracks, 7 bonus, 8 MO3).
MusicFile buildMusicFile(int index);
extern const char* const kTrackTitles[7];
extern const int kTrackTempo[8];
extern const int kTrackTonic[8];  // pitch class
extern const char* const kTrackMode[8];

}  // namespace lumi::music
