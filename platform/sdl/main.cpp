// The musicdisk's entry point: the SDL platform, the audio library on
// libopenmpt, and the one application object.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/music_disk.h"
#include "app/music_folder.h"
#include "app/startup.h"
#include "audio/backend/sdl_output.h"
#include "audio/track_loader.h"
#include "platform/sdl/sdl_platform.h"

#ifndef LUMI_DATA_FROM_BIN
#define LUMI_DATA_FROM_BIN "../share/lumivorten"
#endif

namespace {

// Built before main, in this order: the platform first, installed at once so
// that the application object can take its cursors while it is constructed.
lumi::platform::SdlPlatform sdlPlatform;
lumi::Platform* const installedPlatform = (lumi::hostPlatform = &sdlPlatform);
lumi::audio::SdlModulePlayer modulePlayer(sdlPlatform);
lumi::MusicDisk musicDisk(lumi::kFrameRows, lumi::kFrameCols);

// The folder of the running program, "" when SDL cannot tell.
std::string executableFolder() {
  std::string folder;
  if (char* base = SDL_GetBasePath()) {
    folder = base;
    SDL_free(base);
  }
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  const lumi::CommandLine commandLine = lumi::parseCommandLine(argc, argv);
  switch (commandLine.action) {
    case lumi::CommandLine::Action::Help:
      std::fputs(lumi::usageText(), stdout);
      return 0;
    case lumi::CommandLine::Action::Version:
      std::fputs(lumi::versionText().c_str(), stdout);
      return 0;
    case lumi::CommandLine::Action::Fail:
      std::fprintf(stderr, "%s\n%s", commandLine.error.c_str(), lumi::usageHint());
      return lumi::kUsageExitCode;
    case lumi::CommandLine::Action::Run:
      break;
  }
  const lumi::MusicFolderSearch music =
      lumi::findMusicFolder(executableFolder(), LUMI_DATA_FROM_BIN, std::getenv("XDG_DATA_DIRS"));
  if (music.found) {
    lumi::setModuleFolder(music.folder);
  } else {
    std::fputs(lumi::musicNotFoundLine(music).c_str(), stderr);
  }
  sdlPlatform.setDisplayScale(commandLine.scale);
  if (!sdlPlatform.initialise()) {
    std::fprintf(stderr, "lumivorten: cannot open a display: %s\n", sdlPlatform.error());
    sdlPlatform.exitProcess(1);
  }
  lumi::hostPlatform = installedPlatform;
  lumi::audioLibrary = &modulePlayer;
  lumi::theMusicDisk = &musicDisk;
  return lumi::runMusicDisk(argc, argv, sdlPlatform, modulePlayer);
}
