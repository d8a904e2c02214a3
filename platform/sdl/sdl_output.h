#pragma once
// The Linux sound output: an SDL2 audio device that pulls float stereo at
// 44.1 kHz from the mixer in its callback.
//
// Default device rule: SDL's "dummy" and "disk" drivers are not sound cards.
// Device -1 refuses them unless SDL_AUDIODRIVER (environment or hint) names
// that driver explicitly; with no usable card init(-1) therefore fails and the
// caller falls back to device 0. SDL_AUDIODRIVER=disk still lets a test
// capture the real output path into a file.
#include <cstdint>
#include <string>

#include "audio/backend/module_player.h"
#include "audio/backend/sound_output.h"

namespace lumi::audio {

class SdlOutput final : public SoundOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() override { close(); }
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  bool open(ModuleMixer& mixer) override;
  void close() override;
  const std::string& name() const override { return driver_; }
  std::string whyNotOpen() const override { return failure_; }

  // Whether device -1 may use SDL driver `name` given the SDL_AUDIODRIVER
  // request `requested` (may be null): the dummy and disk drivers only when
  // named there.
  static bool driverAllowed(const char* name, const char* requested);

 private:
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID
  std::string driver_;
  std::string failure_;
};

namespace detail {
// Holds the output so that it is built before, and destroyed after, the
// player that uses it.
struct SdlOutputHolder {
  SdlOutput sdlOutput;
};
}  // namespace detail

// The audio library of the Linux program: the shared player on SDL2 audio.
class SdlModulePlayer : private detail::SdlOutputHolder, public ModulePlayer {
 public:
  explicit SdlModulePlayer(MessagePoster& poster, ClockUs clock = steadyClockUs)
      : ModulePlayer(poster, sdlOutput, std::move(clock)) {}
  static bool driverAllowed(const char* name, const char* requested) {
    return SdlOutput::driverAllowed(name, requested);
  }
};

}  // namespace lumi::audio
