// The musicdisk's entry point: the SDL platform, the audio library on
// libopenmpt, and the one application object.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/music_disk.h"
#include "app/music_folder.h"
#include "app/startup.h"
#include "audio/backend/sdl_output.h"
#include "audio/track_loader.h"
#include "platform/sdl/mpris.h"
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

lumi::platform::MprisService mediaPlayer;

// The folder of the running program, "" when SDL cannot tell.
std::string executableFolder() {
  std::string folder;
  if (char* base = SDL_GetBasePath()) {
    folder = base;
    SDL_free(base);
  }
  return folder;
}

// The installed menu icon as a file:// address, "" when there is none.
std::string installedIconUrl() {
  const std::string bin = executableFolder();
  if (bin.empty()) return "";
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path icon = fs::weakly_canonical(
      fs::path(bin) / LUMI_DATA_FROM_BIN / ".." / "icons/hicolor/256x256/apps/lumivorten.png", ec);
  if (ec || !fs::is_regular_file(icon, ec)) return "";
  return "file://" + icon.string();
}

lumi::platform::NowPlaying nowPlaying() {
  const lumi::MusicDisk& d = musicDisk;
  lumi::platform::NowPlaying now;
  now.started = d.playbackStarted != 0;
  now.paused = d.paused != 0;
  now.track = d.currentTrack;
  now.volume = d.volume;
  now.muted = d.muted != 0;
  now.channel = lumi::musicChannel;
  return now;
}

// The pieces' titles: the file names without number and extension, then the
// bonus piece.
std::vector<std::string> pieceTitles() {
  std::vector<std::string> titles;
  for (int i = 0; i < musicDisk.trackFileCount; ++i) {
    std::string name = lumi::platformPath(musicDisk.trackFiles[i].path);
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
void afterEachMessage() {
  static bool started = false;
  if (!started) {
    started = true;
    lumi::platform::MprisSetup setup;
    setup.poster = &sdlPlatform;
    setup.window = lumi::mainWindow;
    setup.titles = pieceTitles();
    setup.desktopEntry = "net.lumivorten.musicdisk";
    setup.artUrl = installedIconUrl();
    setup.positionSeconds = [](lumi::AudioHandle h) { return modulePlayer.mixer().positionSeconds(h); };
    setup.lengthSeconds = [](lumi::AudioHandle h) { return modulePlayer.mixer().durationSeconds(h); };
    mediaPlayer.start(std::move(setup), nowPlaying());
    return;
  }
  mediaPlayer.publish(nowPlaying());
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
  sdlPlatform.setStartFullscreen(commandLine.fullscreen);
  if (!sdlPlatform.initialise()) {
    std::fprintf(stderr, "lumivorten: cannot open a display: %s\n", sdlPlatform.error());
    sdlPlatform.exitProcess(1);
  }
  lumi::hostPlatform = installedPlatform;
  lumi::audioLibrary = &modulePlayer;
  lumi::theMusicDisk = &musicDisk;
  sdlPlatform.setAfterDispatch(afterEachMessage);
  return lumi::runMusicDisk(argc, argv, sdlPlatform, modulePlayer);
}
