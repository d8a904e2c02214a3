// The Windows program's entry point: the Win32 platform, the audio library
// on libopenmpt and waveOut, and the one application object.
#include <cstdlib>

#include "app/music_disk.h"
#include "app/startup.h"
#include "platform/win32/wave_output.h"
#include "platform/win32/win32_platform.h"

namespace {

// Built before WinMain, in this order: the platform first, installed at once
// so that the application object can take its cursors while it is built.
lumi::win32::Win32Platform win32Platform;
lumi::Platform* const installedPlatform = (lumi::hostPlatform = &win32Platform);
lumi::win32::WaveModulePlayer modulePlayer(win32Platform);
lumi::MusicDisk musicDisk(lumi::kFrameRows, lumi::kFrameCols);

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  lumi::hostPlatform = installedPlatform;
  lumi::audioLibrary = &modulePlayer;
  lumi::theMusicDisk = &musicDisk;
  // The C runtime has split the command line; "gdi" is looked for in every
  // argument after the program's own name.
  return lumi::runMusicDisk(__argc, __argv, win32Platform, modulePlayer);
}
