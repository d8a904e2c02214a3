#pragma once
// The audio layer's output in a browser: Web Audio, fed from the mixer on
// the page's thread. The page's sound node (an AudioWorklet, or a
// ScriptProcessorNode where worklets are missing) plays queued blocks; feed()
// renders as many blocks as keep the queue at its target length. The mixer
// renders at the context's own rate.
#include <string>
#include <vector>

#include "audio/backend/module_mixer.h"
#include "audio/backend/sound_output.h"

namespace lumi::platform {

class WebSoundOutput final : public audio::SoundOutput {
 public:
  bool open(audio::ModuleMixer& mixer) override;
  void close() override;
  const std::string& name() const override { return name_; }
  // Renders what the page's queue lacks now; harmless when closed.
  void feed();

 private:
  audio::ModuleMixer* mixer_ = nullptr;
  std::string name_;
  std::vector<float> block_;
  bool feeding_ = false;
};

}  // namespace lumi::platform
