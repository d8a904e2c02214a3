#pragma once
// Shared fixtures of the audio layer tests: a hand-driven clock, a poster
// that records end reports, and libopenmpt's own render of a module at the
// layer's sound settings.
#include <libopenmpt/libopenmpt.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/platform_api.h"
#include "audio/backend/module_mixer.h"

namespace lumi::audiotest {

struct FakeClock {
  std::int64_t us = 1'000'000;
  audio::ClockUs fn() {
    return [this] { return us; };
  }
  void advanceMs(double ms) { us += static_cast<std::int64_t>(ms * 1000.0); }
  void advanceFrames(std::size_t frames) {
    us += static_cast<std::int64_t>(double(frames) * 1e6 / audio::ModuleMixer::kSampleRate);
  }
};

struct Posted {
  WindowHandle window;
  std::uint32_t message;
  WParam wParam;
  LParam lParam;
  std::chrono::steady_clock::time_point at;
};

class RecordingPoster : public MessagePoster {
 public:
  bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                   LParam lParam) override {
    std::lock_guard lock(mutex_);
    posted_.push_back({window, message, wParam, lParam, std::chrono::steady_clock::now()});
    return true;
  }
  std::vector<Posted> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Posted> posted_;
};

// A module opened exactly as the layer opens it, with dither off so its
// 16-bit output is deterministic.
inline std::unique_ptr<openmpt::module> referenceModule(const std::vector<std::uint8_t>& bytes) {
  auto m = audio::openModule(bytes.data(), bytes.size());
  if (m) m->ctl_set_integer("dither", 0);
  return m;
}

template <typename Sample>
std::vector<Sample> renderAll(openmpt::module& m, std::size_t chunk = 1024) {
  std::vector<Sample> all;
  std::vector<Sample> buf(chunk * 2);
  for (;;) {
    const std::size_t n = m.read_interleaved_stereo(audio::ModuleMixer::kSampleRate, chunk, buf.data());
    all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n * 2));
    if (n < chunk) break;
  }
  return all;
}

}  // namespace lumi::audiotest
