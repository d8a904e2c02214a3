#pragma once
// Where the module files are read from: the folder whose music/ holds at
// least one of the seven pieces by name, found by trying a platform's list of
// folders in order, and the paths of the track-file table inside it.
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

// Tries each folder in turn; "" stands for the working directory. A folder
// that names one already tried is passed over, and so is a working directory
// that no longer exists.
MusicFolderSearch findMusicFolder(const std::vector<std::string>& folders);

// The folders a program installed on a Unix-like system looks in: the
// working directory, then the data folder of its own install prefix
// (executableFolder / dataFromBin, left out when the program's folder is
// unknown), then lumivorten/ under each absolute folder of xdgDataDirs
// (/usr/local/share:/usr/share when it is null or empty).
std::vector<std::string> installedMusicFolders(const std::string& executableFolder,
                                               const std::string& dataFromBin,
                                               const char* xdgDataDirs);

// The folders of a program that is unpacked and run where it lies: its own
// folder, then the working directory.
std::vector<std::string> besideProgramMusicFolders(const std::string& executableFolder);

// How --help describes each of the two searches above: whole lines.
const char* installedMusicFolderHelp();
const char* besideProgramMusicFolderHelp();

// The one line (with its line feed) that says no folder held music/.
std::string musicNotFoundLine(const MusicFolderSearch& search);

// The folder the table's relative paths start from: "" (the working
// directory, the default) or the folder that holds music/ when the program
// found it elsewhere.
void setModuleFolder(const std::string& folder);
// The table keeps paths with backslashes; this gives the path with the
// separator every system takes.
std::string platformPath(const char* tablePath);
// The path a module file of the table is read from.
std::string modulePath(const char* tablePath);

}  // namespace lumi
