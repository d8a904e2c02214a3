#include "platform/web/program_host.h"

namespace lumi::platform {

std::string WebProgramHost::musicFolderHelp() {
  return "The music is read from music/ beside the page.\n";
}

// The page lays the canvas out at the largest whole scale that fits.
bool WebProgramHost::openDisplay(const CommandLine&, std::string*) { return true; }

}  // namespace lumi::platform
