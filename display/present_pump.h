#pragma once
// The message pump a present runs, shared by the presenters of every
// platform. Presenting hands the window's waiting messages to the window
// procedure, so input is answered while frames are shown; two rules keep
// that bounded:
// - A present made while such a pump runs (a handler presenting) pumps
//   nothing: each waiting message would otherwise run one level deeper than
//   the last, and a flood of input would overflow the stack.
// - The pump leaves the animation message for the message loop. Run inside
//   a pump, each animation step would post the next one into the same pump,
//   and a queue that returns posted messages before input (Windows) would
//   run the whole animation there while the input waits behind it. Left to
//   the loop, every frame of an animation answers all input waiting then.
#include <cstdint>

#include "app/platform_api.h"

namespace lumi {

class PresentPump {
 public:
  // The one message the pump leaves waiting.
  static constexpr std::uint32_t kLeftForLoop = animateMessage;
  static constexpr bool takes(std::uint32_t message) { return message != kLeftForLoop; }

  // Runs pumpWaiting() (which dispatches the waiting messages the pump
  // takes) unless a pump runs already.
  template <typename PumpWaiting>
  void operator()(PumpWaiting&& pumpWaiting) {
    if (depth_ > 0) return;
    struct Depth {
      int& d;
      explicit Depth(int& v) : d(v) { ++d; }
      ~Depth() { --d; }
    } depth(depth_);
    pumpWaiting();
  }
  bool running() const { return depth_ > 0; }

 private:
  int depth_ = 0;
};

}  // namespace lumi
