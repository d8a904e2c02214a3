#pragma once
// What the shared start-up (app/program.h) asks of the SDL program: the
// folders an installed program finds its music in, and SDL's display. Once
// the first message is handled the player also goes on the session bus as a
// media player (platform/sdl/mpris.h) and hears after every message what
// changed.
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/sdl/mpris.h"
#include "platform/sdl/sdl_output.h"
#include "platform/sdl/sdl_platform.h"

namespace lumi::platform {

class SdlProgramHost final : public ProgramHost {
 public:
  // dataFromBin: the path from the installed bin folder to the program's
  // data folder.
  SdlProgramHost(SdlPlatform& platform, audio::SdlModulePlayer& player, std::string dataFromBin)
      : platform_(platform), player_(player), dataFromBin_(std::move(dataFromBin)) {}

  std::vector<std::string> musicFolders() override;
  std::string musicFolderHelp() override;
  bool openDisplay(const CommandLine& commandLine, std::string* why) override;

 private:
  void afterEachMessage();
  NowPlaying nowPlaying() const;
  std::vector<std::string> pieceTitles() const;
  std::string installedIconUrl() const;

  SdlPlatform& platform_;
  audio::SdlModulePlayer& player_;
  std::string dataFromBin_;
  MprisService mediaPlayer_;
  bool onBus_ = false;
};

}  // namespace lumi::platform
