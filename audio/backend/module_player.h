#pragma once
// The musicdisk's audio library on libopenmpt and SDL2 audio. ModuleMixer
// does the mixing; this class adds the output: an SDL audio device (device
// -1) or a no-sound thread that consumes the mix in real time (device 0), so
// modules advance and report their end without a sound card.
//
// Default device rule: SDL's "dummy" and "disk" drivers are not sound cards.
// Device -1 refuses them unless SDL_AUDIODRIVER (environment or hint) names
// that driver explicitly; with no usable card init(-1) therefore fails and the
// caller falls back to device 0. SDL_AUDIODRIVER=disk still lets a test
// capture the real output path into a file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "audio/audio_api.h"
#include "audio/backend/module_mixer.h"

namespace lumi::audio {

class ModulePlayer : public AudioLibrary {
 public:
  explicit ModulePlayer(MessagePoster& poster, ClockUs clock = steadyClockUs);
  ~ModulePlayer() override;
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  std::uint32_t version() override;
  int init(int device, int rate, std::uint32_t flags, WindowHandle endWindow) override;
  int setConfig(int option, int value) override;
  AudioHandle loadModule(std::uint32_t source, const void* data, std::uint32_t offset,
                         std::uint32_t length, std::uint32_t flags, int frequency) override;
  int setAttributes(AudioHandle handle, int frequency, int volume, int pan) override;
  int slideAttributes(AudioHandle handle, int frequency, int volume, int pan,
                      std::uint32_t ms) override;
  int isSliding(AudioHandle handle) override;
  int play(AudioHandle handle, int restart) override;
  std::uint32_t setSync(AudioHandle handle, std::uint32_t type, std::uint64_t param,
                        std::uint32_t message, std::uint32_t user) override;
  int freeModule(AudioHandle handle) override;
  int pause() override;
  int start() override;
  int free() override;

  // Inspection for tests and diagnostics.
  ModuleMixer& mixer() { return mixer_; }
  enum class Output { None, Device, NoSound };
  Output output() const { return output_; }
  // The SDL driver of the open device ("" when none).
  const std::string& driverName() const { return driver_; }
  // Whether device -1 may use SDL driver `name` given the SDL_AUDIODRIVER
  // request `requested` (may be null): the dummy and disk drivers only when
  // named there.
  static bool driverAllowed(const char* name, const char* requested);

 private:
  bool openDevice();
  void startNoSound();
  void stopNoSound();
  void noSoundLoop();

  ModuleMixer mixer_;
  Output output_ = Output::None;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID
  std::string driver_;
  std::thread noSoundThread_;
  std::mutex noSoundMutex_;
  std::condition_variable noSoundWake_;
  bool noSoundStop_ = false;
};

}  // namespace lumi::audio
