#include "platform/sdl/program_host.h"

#include <SDL.h>

#include <cstdlib>

#include "app/music_folder.h"

namespace lumi::platform {

namespace {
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

std::vector<std::string> SdlProgramHost::musicFolders() {
  return installedMusicFolders(executableFolder(), dataFromBin_, std::getenv("XDG_DATA_DIRS"));
}

std::string SdlProgramHost::musicFolderHelp() { return installedMusicFolderHelp(); }

bool SdlProgramHost::openDisplay(int scale, std::string* why) {
  platform_.setDisplayScale(scale);
  if (platform_.initialise()) return true;
  if (why != nullptr) *why = platform_.error();
  return false;
}

}  // namespace lumi::platform
