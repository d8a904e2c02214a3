/*
 * Saves a frame as raw pixels with no header, in a temporary file that takes the dump's name only
 * once written and closed without error.
 */
#include "display/frame_dump.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumi {

FrameDump::FrameDump() {
  const char* path = std::getenv("LUMI_FRAME_DUMP");
  if (path != nullptr) path_ = path;
}

bool FrameDump::write(const std::uint32_t* pixels, int cols, int rows) const {
  if (path_.empty() || pixels == nullptr || cols <= 0 || rows <= 0) return false;
  const std::string part = path_ + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (f == nullptr) return false;
  const std::size_t count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  bool ok = std::fwrite(pixels, sizeof(std::uint32_t), count, f) == count;
  // fclose stands first so that it runs even after a short write; buffered data may fail to reach
  // the disk only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return false;
  // Replaces an existing dump on every system, Windows included.
  std::error_code error;
  std::filesystem::rename(part, path_, error);
  return !error;
}

}  // namespace lumi
