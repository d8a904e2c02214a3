#pragma once
// The program from its command line to its end, the same on every platform:
// the options, the display, the music folder, the one-line errors, and then
// runMusicDisk. A platform's entry point builds its platform objects and a
// ProgramHost for the few things that differ, and hands them over:
//
//   int main(int argc, char** argv) {
//     SdlPlatform platform;
//     SdlModulePlayer player(platform);
//     SdlProgramHost host(platform, player, "../share/lumivorten");
//     return lumi::runProgram(argc, argv, host, platform, player);
//   }
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/platform_api.h"
#include "audio/audio_api.h"

namespace lumi {

class ProgramHost {
 public:
  virtual ~ProgramHost() = default;
  // Shows the text --help or --version asks for (standard output unless
  // overridden). False, with the reason in *why, when it could not be shown
  // whole (a closed output, a full disk).
  virtual bool showText(const std::string& text, std::string* why);
  // Tells the user of a failure: whole lines, each ending in a line feed
  // (standard error unless overridden).
  virtual void showError(const std::string& lines);
  // The folders to look for music/ in, in order; "" is the working
  // directory (app/music_folder.h has the usual lists).
  virtual std::vector<std::string> musicFolders() = 0;
  // How --help describes that search: whole lines.
  virtual std::string musicFolderHelp() = 0;
  // Makes the display ready for the window the command line asks for (its
  // scale: 1 to 8, 0 when the display chooses; full screen or not). False,
  // with the reason (no line feed) in *why, when there is no display.
  virtual bool openDisplay(const CommandLine& commandLine, std::string* why) = 0;
};

// Parses the command line; answers --help and --version (exit code 0, or 1
// when the text could not be shown); refuses a bad command line with one line
// and the hint (exit code 2); opens the display or says in one line why not
// (exit code 1); finds the music folder, or says in one line where it looked;
// then runs the musicdisk on a fresh application object and returns what
// runMusicDisk returns.
int runProgram(int argc, const char* const* argv, ProgramHost& host, Platform& platform,
               AudioLibrary& audio);

}  // namespace lumi
