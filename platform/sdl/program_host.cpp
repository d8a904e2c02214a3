#include "platform/sdl/program_host.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/music_disk.h"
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

bool SdlProgramHost::openDisplay(const CommandLine& commandLine, std::string* why) {
  platform_.setDisplayScale(commandLine.scale);
  platform_.setStartFullscreen(commandLine.fullscreen);
  if (!platform_.initialise()) {
    if (why != nullptr) *why = platform_.error();
    return false;
  }
  platform_.setAfterDispatch([this] { afterEachMessage(); });
  return true;
}

// The installed menu icon as a file:// address, "" when there is none.
std::string SdlProgramHost::installedIconUrl() const {
  const std::string bin = executableFolder();
  if (bin.empty()) return "";
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path icon = fs::weakly_canonical(
      fs::path(bin) / dataFromBin_ / ".." / "icons/hicolor/256x256/apps/lumivorten.png", ec);
  if (ec || !fs::is_regular_file(icon, ec)) return "";
  return "file://" + icon.string();
}

NowPlaying SdlProgramHost::nowPlaying() const {
  const MusicDisk& d = *theMusicDisk;
  NowPlaying now;
  now.started = d.playbackStarted != 0;
  now.paused = d.paused != 0;
  now.track = d.currentTrack;
  now.volume = d.volume;
  now.muted = d.muted != 0;
  now.channel = musicChannel;
  return now;
}

// The pieces' titles: the file names without number and extension, then the
// bonus piece.
std::vector<std::string> SdlProgramHost::pieceTitles() const {
  const MusicDisk& d = *theMusicDisk;
  std::vector<std::string> titles;
  for (int i = 0; i < d.trackFileCount; ++i) {
    std::string name = platformPath(d.trackFiles[i].path);
    name = name.substr(name.find_last_of('/') + 1);
    if (const std::size_t dash = name.find(" - "); dash != std::string::npos) name = name.substr(dash + 3);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
    titles.push_back(name);
  }
  titles.push_back("Afterglow");
  return titles;
}

// The first message handled means the window and the content are there:
// the player goes on the bus then, and after every message it hears what
// changed.
void SdlProgramHost::afterEachMessage() {
  if (theMusicDisk == nullptr) return;
  if (!onBus_) {
    onBus_ = true;
    MprisSetup setup;
    setup.poster = &platform_;
    setup.window = mainWindow;
    setup.titles = pieceTitles();
    setup.desktopEntry = "net.lumivorten.musicdisk";
    setup.artUrl = installedIconUrl();
    audio::SdlModulePlayer& player = player_;
    setup.positionSeconds = [&player](AudioHandle h) { return player.mixer().positionSeconds(h); };
    setup.lengthSeconds = [&player](AudioHandle h) { return player.mixer().durationSeconds(h); };
    mediaPlayer_.start(std::move(setup), nowPlaying());
    return;
  }
  mediaPlayer_.publish(nowPlaying());
}

}  // namespace lumi::platform
