/*
 * Plays the mixer's sound through waveOut, or writes it to a file at the same pace. open picks the
 * destination, and from then on one thread of its own pulls sound from the mixer until close stops
 * it. On a device, four buffers circulate: the device marks a buffer done and signals an event,
 * and the thread refills and requeues it. A non-empty name_ marks the output as open, which makes
 * a second open fail and a second close do nothing.
 */
#include "platform/win32/wave_output.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/backend/module_mixer.h"
#include "audio/sound_settings.h"

#include <mmreg.h>

namespace lumi::win32 {

namespace {

constexpr std::size_t kFrames = static_cast<std::size_t>(sound::kDeviceBufferFrames);
static_assert(kFrames <= 2048, "device buffers hold at most 2048 frames");

WAVEFORMATEX waveFormat(bool floatSamples) {
  WAVEFORMATEX format{};
  format.wFormatTag = floatSamples ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  format.nChannels = sound::kChannels;
  format.nSamplesPerSec = sound::kSampleRate;
  format.wBitsPerSample = floatSamples ? 32 : 16;
  // Bytes per frame: stereo takes 8 as float and 4 as 16-bit. At 44100 frames a second that makes
  // 352800 or 176400 bytes.
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  return format;
}

}  // namespace

bool WaveOutput::open(audio::ModuleMixer& mixer) {
  if (!name_.empty()) return false;
  const char* path = std::getenv("LUMI_AUDIO_FILE");
  // When a file is named, failing to open it fails the whole open; no device is tried instead.
  if (path != nullptr && path[0] != '\0') return openFile(mixer, path);
  return openDevice(mixer, true) || openDevice(mixer, false);
}

// Opens the device in one sample format. A refusal undoes the event as well, so open can call this
// again with the other format.
bool WaveOutput::openDevice(audio::ModuleMixer& mixer, bool floatSamples) {
  bufferDone_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (bufferDone_ == nullptr) return false;
  const WAVEFORMATEX format = waveFormat(floatSamples);
  if (waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(bufferDone_), 0,
                  CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    device_ = nullptr;
    CloseHandle(bufferDone_);
    bufferDone_ = nullptr;
    return false;
  }
  floatSamples_ = floatSamples;
  for (int i = 0; i < kBufferCount; ++i) {
    // The headers point into this memory, so it must not be resized while the device is open.
    memory_[i].assign(kFrames * format.nBlockAlign, 0);
    headers_[i] = WAVEHDR{};
    headers_[i].lpData = reinterpret_cast<LPSTR>(memory_[i].data());
    headers_[i].dwBufferLength = static_cast<DWORD>(memory_[i].size());
    waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
  }
  name_ = floatSamples ? "waveout-float" : "waveout-pcm16";
  stop_ = false;
  // The device starts with every buffer queued, then the thread refills each
  // one as the device hands it back.
  for (int i = 0; i < kBufferCount; ++i) queueBuffer(mixer, i);
  // Started after the first buffers are queued, so the mixer is never rendered from two threads at
  // once here.
  thread_ = std::thread([this, &mixer] { deviceLoop(mixer); });
  return true;
}

void WaveOutput::queueBuffer(audio::ModuleMixer& mixer, int index) {
  WAVEHDR& header = headers_[index];
  if (floatSamples_) {
    mixer.render(reinterpret_cast<float*>(header.lpData), kFrames);
  } else {
    mixer.render(reinterpret_cast<std::int16_t*>(header.lpData), kFrames);
  }
  // Cleared before the buffer is queued, so deviceLoop does not take it again until the device has
  // finished with it.
  header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
  waveOutWrite(device_, &header, sizeof(WAVEHDR));
}

void WaveOutput::deviceLoop(audio::ModuleMixer& mixer) {
  while (!stop_) {
    // The timeout lets the loop look at stop_ and the buffers at least every 100 ms, even without
    // a signal.
    WaitForSingleObject(bufferDone_, 100);
    if (stop_) break;
    // Several buffers may finish before the thread wakes, yet the event holds just one signal, so
    // every header is checked. The order of the indexes does not matter, because the sound is
    // rendered at the moment of queueing.
    for (int i = 0; i < kBufferCount; ++i) {
      if ((headers_[i].dwFlags & WHDR_DONE) != 0) queueBuffer(mixer, i);
    }
  }
}

bool WaveOutput::openFile(audio::ModuleMixer& mixer, const char* path) {
  file_ = std::fopen(path, "wb");
  if (file_ == nullptr) return false;
  name_ = "file";
  stop_ = false;
  std::FILE* file = file_;
  thread_ = std::thread([this, &mixer, file] { fileLoop(mixer, file); });
  return true;
}

// One buffer per buffer time, as a sound card would take it; after a stall
// the pace resumes from now instead of rushing to catch up.
void WaveOutput::fileLoop(audio::ModuleMixer& mixer, std::FILE* file) {
  using Clock = std::chrono::steady_clock;
  // The playing time of one buffer; 2048 frames at 44.1 kHz would last about 46 ms.
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(kFrames) / sound::kSampleRate));
  std::vector<float> buffer(kFrames * sound::kChannels);
  auto next = Clock::now();
  while (!stop_) {
    mixer.render(buffer.data(), kFrames);
    std::fwrite(buffer.data(), sizeof(float), buffer.size(), file);
    std::fflush(file);
    next += period;
    const auto now = Clock::now();
    // Up to eight periods of delay are made up by writing without a pause; beyond that, the lost
    // time is dropped.
    if (now - next > 8 * period) next = now;
    while (!stop_ && Clock::now() < next) {
      // Whole milliseconds are rounded down, so the last fraction becomes Sleep(0) and the loop
      // repeats until the time is reached.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
      Sleep(static_cast<DWORD>(left.count() > 0 ? left.count() : 0));
    }
  }
}

void WaveOutput::close() {
  if (name_.empty()) return;
  // The flag is set before the event, so the woken thread sees it. The thread must have ended
  // before the device, the event or the file is given up, as it uses them without a lock.
  stop_ = true;
  if (bufferDone_ != nullptr) SetEvent(bufferDone_);
  if (thread_.joinable()) thread_.join();
  if (device_ != nullptr) {
    // Makes the device hand back the buffers it still holds; queued ones could be neither
    // unprepared nor closed.
    waveOutReset(device_);
    for (WAVEHDR& header : headers_) waveOutUnprepareHeader(device_, &header, sizeof(WAVEHDR));
    waveOutClose(device_);
    device_ = nullptr;
  }
  if (bufferDone_ != nullptr) CloseHandle(bufferDone_);
  bufferDone_ = nullptr;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  name_.clear();
}

}  // namespace lumi::win32
