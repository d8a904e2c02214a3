#pragma once
// The program's entry sequence: content, pictures, the window and its
// presenter, the audio library, the first screen state and the message loop.
#include "app/platform_api.h"
#include "audio/audio_api.h"

namespace lumi {

// True when any argument after the program's own name contains "gdi"
// (case-sensitive, also inside longer words).
bool argumentsAskForCompatibility(int argc, char** argv);

// Runs the musicdisk on *theMusicDisk with the given services (which it
// installs as hostPlatform and audioLibrary). Returns the wParam of the last
// message the loop retrieved, or 0 when the audio library is not usable; the
// ordinary exit paths end the process from inside and never return here.
int runMusicDisk(int argc, char** argv, Platform& platform, AudioLibrary& audio);

}  // namespace lumi
