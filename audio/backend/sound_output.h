#pragma once
// A sound output of the audio layer: the device behind device -1. Each
// platform has its own (SDL2 audio on Linux, waveOut on Windows); the mixing
// and the no-sound device are shared in ModulePlayer.
#include <string>

namespace lumi::audio {

class ModuleMixer;

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Opens the default output and starts pulling sound from `mixer` on a
  // thread of the output's own. False, with nothing left open, when there is
  // no usable output.
  virtual bool open(ModuleMixer& mixer) = 0;
  // Stops pulling and closes the output; harmless when it is not open.
  virtual void close() = 0;
  // What the open output is (a driver or file name); "" when closed.
  virtual const std::string& name() const = 0;
  // Why the last open failed, in a few words ("" when it did not fail or
  // the output cannot tell).
  virtual std::string whyNotOpen() const { return ""; }
};

}  // namespace lumi::audio
