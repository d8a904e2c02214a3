#pragma once
// The musicdisk's audio library on libopenmpt. ModuleMixer does the mixing;
// this class adds the output: the platform's sound output (device -1, see
// sound_output.h) or a no-sound thread that consumes the mix in real time
// (device 0), so modules advance and report their end without a sound card.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "audio/audio_api.h"
#include "audio/backend/module_mixer.h"
#include "audio/backend/sound_output.h"

namespace lumi::audio {

class ModulePlayer : public AudioLibrary {
 public:
  // `device` is the output behind device -1; it must outlive the player.
  ModulePlayer(MessagePoster& poster, SoundOutput& device, ClockUs clock = steadyClockUs);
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
  // The driver of the open device ("" when none).
  const std::string& driverName() const { return device_.name(); }

 private:
  void startNoSound();
  void stopNoSound();
  void noSoundLoop();

  ModuleMixer mixer_;
  Output output_ = Output::None;
  SoundOutput& device_;
  std::thread noSoundThread_;
  std::mutex noSoundMutex_;
  std::condition_variable noSoundWake_;
  bool noSoundStop_ = false;
};

}  // namespace lumi::audio
