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
  std::error_code ec;
  for (int i = 0; i < kTrackFileCount; ++i) {
    std::string file = trackFileTablePath(i);
    for (char& c : file)
      if (c == '\\') c = '/';
    if (fs::is_regular_file(folder / file, ec)) return true;
  }
  return false;
}

std::string shown(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) absolute = folder;
  std::string text = absolute.lexically_normal().string();
  // "/usr/share/" and "/usr/share" name the same folder; show one form.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

MusicFolderSearch findMusicFolder(const std::string& executableFolder, const std::string& dataFromBin,
                                  const char* xdgDataDirs) {
  MusicFolderSearch search;
  search.tried.push_back(shown(fs::current_path()));
  if (holdsMusic(".")) {
    search.found = true;
    return search;
  }
  std::vector<fs::path> candidates;
  if (!executableFolder.empty()) candidates.push_back(fs::path(executableFolder) / dataFromBin);
  std::string dirs = xdgDataDirs != nullptr ? xdgDataDirs : "";
  if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // Relative entries are not valid in $XDG_DATA_DIRS and are skipped.
    if (!dir.empty() && dir[0] == '/') candidates.push_back(fs::path(dir) / "lumivorten");
    start = end + 1;
  }
  for (const fs::path& candidate : candidates) {
    const std::string name = shown(candidate);
    bool seen = false;
    for (const std::string& t : search.tried) seen = seen || t == name;
    if (seen) continue;
    search.tried.push_back(name);
    if (holdsMusic(candidate)) {
      search.found = true;
      search.folder = name;
      return search;
    }
  }
  return search;
}

std::string musicNotFoundLine(const MusicFolderSearch& search) {
  std::string line = "lumivorten: no music folder in ";
  for (std::size_t i = 0; i < search.tried.size(); ++i) {
    if (i > 0) line += ", ";
    line += search.tried[i];
  }
  line += "; the pieces will not play\n";
  return line;
}

}  // namespace lumi
