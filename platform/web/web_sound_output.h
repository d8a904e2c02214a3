#pragma once
// The audio layer's output in a browser: Web Audio, fed from the mixer on
// the page's thread. The page's sound node (an AudioWorklet, or a
// ScriptProcessorNode where worklets are missing) plays queued blocks; feed()
// renders as many blocks as keep the queue at its target length. The mixer
// renders at the audio context's own rate, known once the page made the
// context in the start gesture: nothing is rendered before.
//
// The page renders ahead of what it plays, several blocks at a time when
// its thread was busy. The mixer's clock (clock()) is therefore the sound's
// own timeline: the time of the next frame to be rendered, which runs on
// with every block rendered and never falls behind the wall clock. A slide
// begins at the next frame rendered and lasts its length in frames, however
// the blocks were bunched.
#include <string>
#include <vector>

#include "audio/backend/module_mixer.h"
#include "audio/backend/sound_output.h"
#include "platform/web/web_platform.h"

namespace lumi::platform {

class WebSoundOutput final : public audio::SoundOutput {
 public:
  // Feeds the sound whenever the platform waits or sleeps.
  explicit WebSoundOutput(WebPlatform& platform);
  ~WebSoundOutput() override;

  bool open(audio::ModuleMixer& mixer) override;
  void close() override;
  const std::string& name() const override { return name_; }
  // Renders what the page's queue lacks now; harmless when closed.
  void feed();
  // The mixer's clock (see above), in microseconds.
  audio::ClockUs clock();
  std::int64_t clockUs() const;

 private:
  WebPlatform& platform_;
  audio::ModuleMixer* mixer_ = nullptr;
  int rate_ = 0;
  // Where the sound's timeline stands after the blocks rendered so far.
  std::int64_t nextUs_ = 0;
  std::string name_;
  std::vector<float> block_;
  bool feeding_ = false;
};

}  // namespace lumi::platform
