/*
 * Runs the program from its arguments to its exit code. Help, version and bad options are settled
 * before a display is touched, and a display that cannot open ends the run. A missing music folder
 * is only reported, and the run goes on. The services and the MusicDisk, which lives on this stack
 * frame, reach the other code through globals set just before runMusicDisk.
 */
#include "app/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/music_disk.h"
#include "app/music_folder.h"
#include "app/startup.h"

namespace lumi {

bool ProgramHost::showText(const std::string& text, std::string* why) {
  // Cleared first, so that an older error is not given as the reason for this failure.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may only fill the buffer, so a full disk can first show at the flush.
  const bool flushed = std::fflush(stdout) == 0;
  if (written && flushed && !std::ferror(stdout)) return true;
  if (why != nullptr) *why = errno != 0 ? std::strerror(errno) : "the output is closed";
  return false;
}

void ProgramHost::showError(const std::string& lines) {
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

int runProgram(int argc, const char* const* argv, ProgramHost& host, Platform& platform,
               AudioLibrary& audio) {
  const CommandLine commandLine = parseCommandLine(argc, argv);
  switch (commandLine.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version: {
      const bool help = commandLine.action == CommandLine::Action::Help;
      const std::string text = help ? usageText() + host.musicFolderHelp() : versionText();
      std::string why;
      if (host.showText(text, &why)) return 0;
      host.showError(std::string("lumivorten: cannot write the ") + (help ? "help" : "version") +
                     " text: " + why + "\n");
      return 1;
    }
    case CommandLine::Action::Fail:
      host.showError(commandLine.error + "\n" + usageHint());
      return kUsageExitCode;
    case CommandLine::Action::Run:
      break;
  }
  std::string why;
  if (!host.openDisplay(commandLine, &why)) {
    host.showError("lumivorten: cannot open a display: " + why + "\n");
    return 1;
  }
  const MusicFolderSearch music = findMusicFolder(host.musicFolders());
  if (music.found) {
    setModuleFolder(music.folder);
  } else {
    host.showError(musicNotFoundLine(music));
  }
  hostPlatform = &platform;
  audioLibrary = &audio;
  MusicDisk disk(kFrameRows, kFrameCols);
  theMusicDisk = &disk;
  std::vector<char*> args;
  // No closing null pointer is added to args, so argc is its only bound.
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  const int code = runMusicDisk(argc, args.data(), platform, audio);
  // The disk dies with this function, so the global must not keep its address.
  theMusicDisk = nullptr;
  return code;
}

}  // namespace lumi
