#pragma once
// What the shared start-up (app/program.h) asks of the SDL program: the
// folders an installed program finds its music in, and SDL's display.
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/sdl/sdl_platform.h"

namespace lumi::platform {

class SdlProgramHost final : public ProgramHost {
 public:
  // dataFromBin: the path from the installed bin folder to the program's
  // data folder.
  SdlProgramHost(SdlPlatform& platform, std::string dataFromBin)
      : platform_(platform), dataFromBin_(std::move(dataFromBin)) {}

  std::vector<std::string> musicFolders() override;
  std::string musicFolderHelp() override;
  bool openDisplay(int scale, std::string* why) override;

 private:
  SdlPlatform& platform_;
  std::string dataFromBin_;
};

}  // namespace lumi::platform
