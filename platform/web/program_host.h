#pragma once
// What the shared start-up (app/program.h) asks of the page: the music is in
// music/ of the working folder, where the page puts the files it fetched
// from beside itself; the canvas is always there to show the frame on.
#include <string>
#include <vector>

#include "app/program.h"

namespace lumi::platform {

class WebProgramHost final : public ProgramHost {
 public:
  std::vector<std::string> musicFolders() override { return {""}; }
  std::string musicFolderHelp() override;
  bool openDisplay(const CommandLine& commandLine, std::string* why) override;
};

}  // namespace lumi::platform
