#include "screens/transition.h"

#include "app/music_disk.h"

namespace lumi {

Transition transition;

void Transition::begin(std::int32_t newState, std::int32_t newDurationMs, const Image* newTarget) {
  state = newState;
  startTime = hostPlatform->timeMs();
  durationMs = newDurationMs;
  target = newTarget;
}

void startTransition(std::int32_t state, std::int32_t durationMs, const Image* target) {
  transition.begin(state, durationMs, target);
  hostPlatform->postMessage(mainWindow, animateMessage, 0, 0);
}

bool isListState() {
  return transition.state == ListSlideIn || transition.state == ListShown ||
         transition.state == ListSlideOut;
}

bool isValidScreenState(std::int32_t state) {
  return (state >= IntroSlideIn && state <= TextShown) ||
         (state >= ListSlideIn && state <= ListSlideOut);
}

namespace {
// When the last animation frame was composed; frames are paced to at most
// one per Platform::frameIntervalMs.
std::uint32_t lastAnimationFrameMs = 0;
std::int32_t animationFrameShown = 0;

// Animation frames come no closer together than one refresh of the display:
// waits out the rest of the interval since the last frame, so that the frame
// composed next shows the state at the time it is drawn.
void paceAnimation() {
  const std::uint32_t interval = hostPlatform->frameIntervalMs();
  if (interval != 0 && animationFrameShown) {
    const std::uint32_t since = hostPlatform->timeMs() - lastAnimationFrameMs;
    if (since < interval) hostPlatform->sleepMs(interval - since);
  }
  lastAnimationFrameMs = hostPlatform->timeMs();
  animationFrameShown = 1;
}
}  // namespace

void resetAnimationPacing() {
  lastAnimationFrameMs = 0;
  animationFrameShown = 0;
}

void animationStep() {
  MusicDisk& d = *theMusicDisk;
  paceAnimation();
  bool finished = d.composeFrame();
  d.updateCursor();
  d.presentFrame();
  if (!finished) {
    hostPlatform->postMessage(mainWindow, animateMessage, 0, 0);
    return;
  }
  bool trackValid = d.currentTrack >= 0 && d.currentTrack < d.trackCount;
  switch (transition.state) {
    case IntroSlideIn:
      startTransition(IntroHold, d.introMs, &d.introText.image);
      break;
    case IntroHold:
      // The programme's own start: piece 1, passed over for the next that
      // can play once its text is in when it cannot.
      d.loadTrack(0, &d.introText.image);
      d.programmeAdvance = 1;
      d.updateCursor();
      d.presentFrame();
      break;
    case TextFadeOut:
      if (trackValid) {
        d.textScroll = 0;
        startTransition(TextFadeIn, d.trackChangeMs, d.currentTextImage());
      }
      break;
    case TextFadeIn:
      if (trackValid) {
        transition.begin(TextShown, 0, d.currentTextImage());
        d.composeFrame();
        d.updateCursor();
        d.presentFrame();
        d.moveOnIfUnplayable();
      }
      break;
    case TextSlideOut:
      startTransition(ListSlideIn, d.transitionMs, &d.trackListView.image);
      break;
    case ListSlideIn:
      transition.begin(ListShown, 0, &d.trackListView.image);
      d.composeFrame();
      d.updateCursor();
      d.presentFrame();
      break;
    case ListSlideOut:
      startTransition(TextSlideIn, d.transitionMs, d.currentTextImage());
      break;
    case TextSlideIn:
      transition.begin(TextShown, 0, d.currentTextImage());
      d.composeFrame();
      d.updateCursor();
      d.presentFrame();
      d.moveOnIfUnplayable();
      break;
    default:
      break;
  }
}

}  // namespace lumi
