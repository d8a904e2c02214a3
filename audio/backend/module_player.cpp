/*
 * Maps the program's numeric audio calls onto one mixer and decides who pulls sound from it.
 * init() picks the platform output or a thread that renders into a scratch buffer, and output_
 * records the choice, so pause(), start() and free() know whether anything is running. Loading and
 * the calls on a handle go to the mixer without consulting output_. A refused call returns 0.
 */
#include "audio/backend/module_player.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_settings.h"

namespace lumi::audio {

ModulePlayer::ModulePlayer(MessagePoster& poster, SoundOutput& device, ClockUs clock)
    : mixer_(poster, std::move(clock)), device_(device) {}

// Stops the output before the members go: the loop uses mixer_ until it is joined, and destroying
// a joinable std::thread terminates the program.
ModulePlayer::~ModulePlayer() { free(); }

std::uint32_t ModulePlayer::version() { return kAudioLibraryVersion; }

void ModulePlayer::startNoSound() {
  {
    std::lock_guard lock(noSoundMutex_);
    // Cleared before the thread exists: a true left by an earlier stopNoSound() would end the new
    // loop at its first test.
    noSoundStop_ = false;
  }
  noSoundThread_ = std::thread([this] { noSoundLoop(); });
}

void ModulePlayer::stopNoSound() {
  {
    std::lock_guard lock(noSoundMutex_);
    // Changed under the mutex so the loop cannot test the flag, miss the notification and then
    // sleep out its wait.
    noSoundStop_ = true;
  }
  noSoundWake_.notify_all();
  if (noSoundThread_.joinable()) noSoundThread_.join();
}

// Consumes the mix at the pace a sound card would: one device buffer per
// buffer time. When the thread falls far behind (a stalled machine), it
// resumes from now instead of rushing to catch up.
void ModulePlayer::noSoundLoop() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(sound::kDeviceBufferFrames) / sound::kSampleRate));
  std::vector<float> sink(static_cast<std::size_t>(sound::kDeviceBufferFrames) * sound::kChannels);
  auto next = Clock::now();
  std::unique_lock lock(noSoundMutex_);
  while (!noSoundStop_) {
    // Rendering runs unlocked, so stopNoSound() can set the flag meanwhile.
    lock.unlock();
    mixer_.render(sink.data(), static_cast<std::size_t>(sound::kDeviceBufferFrames));
    lock.lock();
    next += period;
    const auto now = Clock::now();
    // 1024 frames at 44100 Hz make a period of about 23.2 ms, so the limit is about 186 ms. A lag
    // of 100 ms keeps its deadlines, and the waits return at once until about four buffers have
    // made it up; a lag of 300 ms is dropped.
    if (now - next > 8 * period) next = now;
    noSoundWake_.wait_until(lock, next, [this] { return noSoundStop_; });
  }
}

int ModulePlayer::init(int device, int /*rate*/, std::uint32_t /*flags*/, WindowHandle endWindow) {
  if (output_ != Output::None) return 0;
  if (device != kDefaultDevice && device != kNoSoundDevice) return 0;
  // The window and pause state are set first, since rendering may begin on another thread as soon
  // as an output opens.
  mixer_.setEndWindow(endWindow);
  mixer_.setPaused(false);
  if (device == kDefaultDevice) {
    if (!device_.open(mixer_)) {
      // The program then runs silent; one line says why.
      const std::string why = device_.whyNotOpen();
      std::fprintf(stderr, "lumivorten: %s; the pieces play silently\n",
                   why.empty() ? "no sound device" : why.c_str());
      std::fflush(stderr);
      return 0;
    }
    output_ = Output::Device;
  } else {
    startNoSound();
    output_ = Output::NoSound;
  }
  return 1;
}

int ModulePlayer::setConfig(int option, int value) {
  if (option != kConfigMusicVolume) return 0;
  mixer_.setGlobalVolume(value);
  return 1;
}

AudioHandle ModulePlayer::loadModule(std::uint32_t source, const void* data, std::uint32_t offset,
                                     std::uint32_t length, std::uint32_t /*flags*/,
                                     int /*frequency*/) {
  if (source != kLoadFromMemory || data == nullptr || length == 0) return 0;
  return mixer_.load(static_cast<const std::uint8_t*>(data) + offset, length);
}

// Frequency and pan changes are not supported: the program only ever passes
// "keep" for both. A volume of -1 keeps the volume.
int ModulePlayer::setAttributes(AudioHandle handle, int /*frequency*/, int volume, int /*pan*/) {
  if (!mixer_.isLoaded(handle)) return 0;
  if (volume != kKeepVolume) mixer_.setVolume(handle, volume);
  return 1;
}

int ModulePlayer::slideAttributes(AudioHandle handle, int /*frequency*/, int volume, int /*pan*/,
                                  std::uint32_t ms) {
  if (!mixer_.isLoaded(handle)) return 0;
  if (volume != kKeepVolume) mixer_.slideVolume(handle, volume, ms);
  return 1;
}

int ModulePlayer::isSliding(AudioHandle handle) { return mixer_.isSliding(handle) ? 1 : 0; }

int ModulePlayer::play(AudioHandle handle, int /*restart*/) { return mixer_.play(handle) ? 1 : 0; }

std::uint32_t ModulePlayer::setSync(AudioHandle handle, std::uint32_t type,
                                    std::uint64_t /*param*/, std::uint32_t message,
                                    std::uint32_t user) {
  if (type != kSyncEnd) return 0;
  return mixer_.armEndReport(handle, message, user);
}

int ModulePlayer::freeModule(AudioHandle handle) { return mixer_.free(handle) ? 1 : 0; }

int ModulePlayer::pause() {
  if (output_ == Output::None) return 0;
  mixer_.setPaused(true);
  return 1;
}

int ModulePlayer::start() {
  if (output_ == Output::None) return 0;
  mixer_.setPaused(false);
  return 1;
}

int ModulePlayer::free() {
  const Output was = output_;
  if (was == Output::Device) {
    device_.close();
  } else if (was == Output::NoSound) {
    stopNoSound();
  }
  output_ = Output::None;
  // Runs after the output has stopped pulling, and also when none was open, because loadModule()
  // accepts modules without one.
  mixer_.freeAll();
  return was == Output::None ? 0 : 1;
}

}  // namespace lumi::audio
