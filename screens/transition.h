#pragma once
// The screen flow: which of the ten screen states holds, since when, for how
// long, and which picture it shows in the text or list region.
#include <cstdint>

#include "assets/image.h"

namespace lumi {

enum ScreenState : std::int32_t {
  IntroSlideIn = 1,
  IntroHold = 2,
  TextSlideOut = 3,
  TextFadeIn = 4,
  TextFadeOut = 5,
  TextSlideIn = 6,
  TextShown = 7,
  ListSlideIn = 9,
  ListShown = 10,
  ListSlideOut = 11,
};

struct Transition {
  std::int32_t state = 0;
  std::uint32_t startTime = 0;
  std::int32_t durationMs = 0;
  Image emptyImage;
  const Image* target = &emptyImage;

  // Stores the state, the start time, the duration and the target; posts nothing.
  void begin(std::int32_t newState, std::int32_t newDurationMs, const Image* newTarget);
};

extern Transition transition;

// begin, then post one animation message to the window.
void startTransition(std::int32_t state, std::int32_t durationMs, const Image* target);
bool isListState();
bool isValidScreenState(std::int32_t state);

// Forgets when the last animation frame was shown (tests start many
// programs in one process).
void resetAnimationPacing();

// One arrival of the animation message: compose, update the cursor, present,
// then post again or move the state machine on.
void animationStep();

}  // namespace lumi
