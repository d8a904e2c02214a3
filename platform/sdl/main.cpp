// The musicdisk's entry point: the SDL platform, the audio library on
// libopenmpt, and the one application object.
#include <cstdio>

#include "app/music_disk.h"
#include "app/startup.h"
#include "audio/backend/sdl_output.h"
#include "platform/sdl/sdl_platform.h"

namespace {

// Built before main, in this order: the platform first, installed at once so
// that the application object can take its cursors while it is constructed.
lumi::platform::SdlPlatform sdlPlatform;
lumi::Platform* const installedPlatform = (lumi::hostPlatform = &sdlPlatform);
lumi::audio::SdlModulePlayer modulePlayer(sdlPlatform);
lumi::MusicDisk musicDisk(lumi::kFrameRows, lumi::kFrameCols);

}  // namespace

int main(int argc, char** argv) {
  if (!sdlPlatform.initialise()) {
    std::fprintf(stderr, "lumivorten: cannot open a display: %s\n", sdlPlatform.error());
    sdlPlatform.exitProcess(1);
  }
  lumi::hostPlatform = installedPlatform;
  lumi::audioLibrary = &modulePlayer;
  lumi::theMusicDisk = &musicDisk;
  return lumi::runMusicDisk(argc, argv, sdlPlatform, modulePlayer);
}
