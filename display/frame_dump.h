#pragma once
// The frame dump of every platform: with LUMI_FRAME_DUMP set, each shown
// frame replaces the file of that name whole (cols x rows 32-bit pixels as
// the frame holds them), so that a test outside the process can compare
// what was shown with what was composed. Written beside it first and then
// renamed over it, so a reader never sees half a frame.
#include <cstdint>
#include <string>

namespace lumi {

class FrameDump {
 public:
  // The path from $LUMI_FRAME_DUMP; inactive when that is unset or empty.
  FrameDump();
  explicit FrameDump(std::string path) : path_(std::move(path)) {}

  bool active() const { return !path_.empty(); }
  // Replaces the dump with the frame; false when it could not be written.
  bool write(const std::uint32_t* pixels, int cols, int rows) const;

 private:
  std::string path_;
};

}  // namespace lumi
