#pragma once
// What the shared start-up (app/program.h) asks of the Windows program: its
// texts on the console it was started from, or in a message box when there
// is none; the music folder beside the program, then the working directory;
// and a display that is DPI aware per monitor, with the scale from the
// monitor's DPI unless --scale says otherwise.
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/win32/win32_platform.h"

namespace lumi::win32 {

class Win32ProgramHost final : public ProgramHost {
 public:
  explicit Win32ProgramHost(Win32Platform& platform) : platform_(platform) {}

  bool showText(const std::string& text, std::string* why) override;
  void showError(const std::string& lines) override;
  std::vector<std::string> musicFolders() override;
  std::string musicFolderHelp() override;
  bool openDisplay(const CommandLine& commandLine, std::string* why) override;

 private:
  // Writes to the standard handle (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE),
  // or to the console of the process that started this one. False with
  // *noOutput set when there is neither; false alone when writing failed.
  bool writeOut(DWORD which, const std::string& text, bool* noOutput, std::string* why);

  Win32Platform& platform_;
  bool consoleAttached_ = false;
};

}  // namespace lumi::win32
