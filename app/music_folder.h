#pragma once
// Where the module files are read from: the folder whose music/ holds at
// least one of the seven pieces by name. The working directory comes first,
// then the data folder of the program's own install prefix, then lumivorten/
// under each folder of $XDG_DATA_DIRS.
#include <string>
#include <vector>

namespace lumi {

struct MusicFolderSearch {
  bool found = false;
  // The folder that holds music/; "" for the working directory.
  std::string folder;
  // Every folder looked at, in order, as absolute paths.
  std::vector<std::string> tried;
};

// executableFolder: the folder of the running program ("" when unknown);
// dataFromBin: the path from an installed bin folder to the program's data
// folder (normally "../share/lumivorten"); xdgDataDirs: the variable's value
// or null.
MusicFolderSearch findMusicFolder(const std::string& executableFolder, const std::string& dataFromBin,
                                  const char* xdgDataDirs);

// The one line (with its line feed) that says no folder held music/.
std::string musicNotFoundLine(const MusicFolderSearch& search);

}  // namespace lumi
