/*
 * Finds the folder that holds the music and turns the table's file names into paths inside it. A
 * platform builds its candidate list with one of the two list functions, findMusicFolder takes the
 * first that holds a piece, and setModuleFolder stores the choice that modulePath puts in front of
 * each name. Throughout, an empty folder string means the working directory.
 */
#include "app/music_folder.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/music_disk.h"
#include "assets/content_tables.h"

namespace lumi {

namespace fs = std::filesystem;

namespace {

// A folder holds the music when its music/ holds at least one of the seven
// pieces by name: an empty or unrelated music/ does not stop the search.
bool holdsMusic(const fs::path& folder) {
  // With an error code, a missing or unreadable folder counts as holding nothing instead of
  // throwing.
  std::error_code ec;
  for (int i = 0; i < kTrackFileCount; ++i) {
    std::string file = trackFileTablePath(i);
    for (char& c : file)
      if (c == '\\') c = '/';
    if (fs::is_regular_file(folder / file, ec)) return true;
  }
  return false;
}

// The folder as an absolute path without a trailing separator; "" when it
// cannot be made absolute (a working directory that was deleted).
std::string shown(const fs::path& folder) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  if (ec) return "";
  // Normalising also removes "." and "..", so "/opt/bin/../share" becomes "/opt/share". For the
  // working directory, "/home/." becomes "/home/", whose slash the loop below drops; a lone "/" is
  // kept.
  std::string text = absolute.lexically_normal().string();
  // "/usr/share/" and "/usr/share" name the same folder; show one form.
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

std::string moduleFolder;

}  // namespace

MusicFolderSearch findMusicFolder(const std::vector<std::string>& folders) {
  MusicFolderSearch search;
  for (const std::string& folder : folders) {
    const bool working = folder.empty();
    const std::string name = shown(working ? fs::path(".") : fs::path(folder));
    if (name.empty()) continue;
    bool seen = false;
    // Compares the normalised names, so a folder reached twice, such as a working directory that
    // is also the program's folder, is searched and listed once.
    for (const std::string& t : search.tried) seen = seen || t == name;
    if (seen) continue;
    search.tried.push_back(name);
    if (holdsMusic(working ? fs::path(".") : fs::path(name))) {
      search.found = true;
      // The working directory is returned as "", which keeps module paths relative; its absolute
      // name serves only for the list of tried folders.
      search.folder = working ? std::string() : name;
      return search;
    }
  }
  return search;
}

std::vector<std::string> installedMusicFolders(const std::string& executableFolder,
                                               const std::string& dataFromBin,
                                               const char* xdgDataDirs) {
  std::vector<std::string> folders{""};
  if (!executableFolder.empty()) folders.push_back((fs::path(executableFolder) / dataFromBin).string());
  std::string dirs = xdgDataDirs != nullptr ? xdgDataDirs : "";
  // An empty variable is treated like an unset one.
  if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
  std::size_t start = 0;
  // The <= lets an empty last entry through, which the test below skips. For "/a:/b" start goes 0,
  // 3, 6 and the loop ends past the size of 5.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // Relative entries are not valid in $XDG_DATA_DIRS and are skipped.
    if (!dir.empty() && dir[0] == '/') folders.push_back((fs::path(dir) / "lumivorten").string());
    start = end + 1;
  }
  return folders;
}

std::vector<std::string> besideProgramMusicFolders(const std::string& executableFolder) {
  std::vector<std::string> folders;
  // Without a known program folder only the working directory is searched.
  if (!executableFolder.empty()) folders.push_back(executableFolder);
  folders.push_back("");
  return folders;
}

const char* installedMusicFolderHelp() {
  return "The music is read from a folder named music that holds at least one of the\n"
         "seven pieces by name: in the working directory, then in share/lumivorten\n"
         "beside the installed program's bin folder, then in lumivorten under each\n"
         "folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share when it is not set).\n"
         "Each piece is checked against its checksum; a changed file stays silent.\n";
}

const char* besideProgramMusicFolderHelp() {
  return "The music is read from a folder named music that holds at least one of the\n"
         "seven pieces by name: beside the program, then in the working directory.\n"
         "Each piece is checked against its checksum; a changed file stays silent.\n";
}

// Lists the folders in search order, without duplicates or those that could not be made absolute.
std::string musicNotFoundLine(const MusicFolderSearch& search) {
  std::string line = "lumivorten: no music folder in ";
  for (std::size_t i = 0; i < search.tried.size(); ++i) {
    if (i > 0) line += ", ";
    line += search.tried[i];
  }
  line += "; the pieces will not play\n";
  return line;
}

void setModuleFolder(const std::string& folder) { moduleFolder = folder; }

std::string platformPath(const char* tablePath) {
  std::string path(tablePath);
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  return path;
}

// A folder from findMusicFolder has no trailing separator unless it is a root, so one slash is
// added here.
std::string modulePath(const char* tablePath) {
  const std::string path = platformPath(tablePath);
  if (moduleFolder.empty()) return path;
  return moduleFolder + "/" + path;
}

}  // namespace lumi
