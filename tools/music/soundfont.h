#pragma once
// Recorded instruments: single notes of a General MIDI sound font rendered
// through FluidSynth (dry, fixed gain, fixed rate), resampled to the rate the
// module stores them at, then cut and looped. Only the composer uses this;
// the program plays the finished samples.
#include <string>
#include <vector>

#include "tools/music/module.h"

namespace lumi::music::soundfont {

// Where the composer finds its sound font (Debian's fluid-soundfont-gm).
inline constexpr const char* kFontPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct NoteRecipe {
    std::string name;
    int bank = 0;
    int program = 0;        // General MIDI program 0..127
    int key = 60;           // MIDI key that is rendered
    std::vector<int> chord = {0};  // keys struck together, in semitones above key
    int velocity = 100;
    int cOctave = 3;        // the stored sample sounds this octave's C at C-2
    double hold = 1.0;      // seconds the key is held down
    double length = 1.5;    // seconds kept, release included
    double loop = 0.0;      // > 0: a sustained sound looped over about this many seconds at its end
    double fadeIn = 0.0015; // seconds: the stored note starts from silence
    // Movement added to the recording: unison copies spread over detune
    // cents (they beat against each other) and a vibrato that sets in after
    // the attack.
    int voices = 1;
    double detuneCents = 0.0;
    double vibratoCents = 0.0;
    double vibratoHz = 5.0;
    double vibratoDelay = 0.15;  // seconds until the vibrato is full
    // Level above which the note is held down (a fraction of its peak): a
    // recording's first transient would otherwise set the whole note's level.
    double limit = 0.35;
};

// The rate a note is stored at so that C-2 sounds C of cOctave, when the
// recording is exactly in tune (note() corrects it by the pitch it hears).
double storeRate(const NoteRecipe& r);

// Throws std::runtime_error when the sound font cannot be read.
Sample note(const NoteRecipe& r);

// A loop of about loopPoints that ends at the sample's end, placed on rising
// zero crossings and cross-faded so that its end runs on into its start.
void crossfadeLoop(Sample& s, int loopPoints, int fadePoints);

}  // namespace lumi::music::soundfont
