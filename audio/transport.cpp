// Starting, pausing, changing and ending tracks; volume and mute; opening and
// closing the track list.
#include "app/music_disk.h"
#include "screens/transition.h"

namespace lumi {

void MusicDisk::startPlayback() {
  volume = 100;
  muted = 0;
  if (!isListState()) drawKnobDot();
  audioLibrary->setConfig(kConfigMusicVolume, 100);
  loadTrack(0, &introText.image);
}

namespace {
// Flips the pause state: output stops and the blink timer runs, or the
// reverse.
void flipPause(MusicDisk& d) {
  d.paused ^= 1;
  if (d.paused) {
    audioLibrary->pause();
    startTimer(kBlinkTimer, static_cast<std::uint32_t>(d.blinkMs));
  } else {
    stopTimer(kBlinkTimer);
    audioLibrary->start();
  }
}
}  // namespace

void MusicDisk::togglePause() {
  if (!playbackStarted) {
    startPlayback();
    return;
  }
  flipPause(*this);
  drawButtons(false);
}

void MusicDisk::blinkTick() {
  blinkPhase ^= 1;
  drawButtons(false);
}

void MusicDisk::fadeOutAndFree() {
  const AudioHandle leaving = musicChannel;
  musicChannel = 0;
  if (fadingChannel != 0) {
    // A fade runs already: the piece that waited for it was never heard.
    if (leaving != 0) audioLibrary->freeModule(leaving);
    return;
  }
  if (leaving == 0) return;
  if (paused) {
    audioLibrary->freeModule(leaving);
    return;
  }
  audioLibrary->slideAttributes(leaving, kKeepFrequency, 0, kKeepPan,
                                static_cast<std::uint32_t>(fadeOutMs));
  fadingChannel = leaving;
  startTimer(kFadeOutTimer, kFadeOutCheckMs);
}

void MusicDisk::finishFadeOut() {
  if (fadingChannel != 0 && audioLibrary->isSliding(fadingChannel)) return;
  stopTimer(kFadeOutTimer);
  if (fadingChannel == 0) return;
  audioLibrary->freeModule(fadingChannel);
  fadingChannel = 0;
  // The piece loaded meanwhile waited for this moment.
  if (musicChannel != 0) startMusic(musicChannel, currentTrack);
}

void MusicDisk::stepTrack(int delta) {
  // The user's choice unless the programme's own advance says otherwise
  // after this returns.
  programmeAdvance = 0;
  if (!playbackStarted) {
    setVolume(100);
    loadTrack(0, &introText.image);
    return;
  }
  if (currentTrack < 0 || currentTrack >= trackCount) return;
  fadeOutAndFree();
  if (paused) togglePause();
  // The text that fades out is the one on screen: during a fade-out that is
  // still the fading text, not the piece it was leaving for.
  const Image* outgoing =
      transition.state == TextFadeOut ? transition.target : currentTextImage();
  long n = static_cast<long>(currentTrack) + delta;
  if (n < 0)
    n = trackCount - 2;
  else if (n >= trackCount - 1)
    n = 0;
  currentTrack = static_cast<int>(n);
  // The outgoing text fades out where it was scrolled to; the offset starts
  // again when the fade-out ends. The list page shows no text to fade.
  if (isListState()) textScroll = 0;
  loadTrack(currentTrack, outgoing);
  lastTrackChangeMs = hostPlatform->timeMs();
  trackChanged = 1;
}

int MusicDisk::nextPlayableTrack(int from, int direction) {
  const int pieces = trackCount - 1;
  if (pieces <= 0) return -1;
  for (int k = 1; k <= pieces; ++k) {
    const int index = ((from + k * direction) % pieces + pieces) % pieces;
    if (trackFileChecksOut(index)) return index;
  }
  return -1;
}

void MusicDisk::moveOnIfUnplayable() {
  // A change the user made meanwhile, or a page that is no longer the
  // description at rest, is left as it is.
  if (!programmeAdvance || transition.state != TextShown) return;
  if (currentTrack < 0 || currentTrack >= trackCount - 1 || !trackUnplayable[currentTrack]) return;
  const int next = nextPlayableTrack(currentTrack, +1);
  // None can play: the programme rests here.
  if (next < 0 || next == currentTrack) return;
  stepTrack(next - currentTrack);
  programmeAdvance = 1;
}

void MusicDisk::onModuleEnded() {
  if (currentTrack >= 0 && currentTrack < trackCount) tracks[currentTrack].played = 1;
  bool all = true;
  for (int i = 0; i <= trackCount - 2; ++i)
    if (!tracks[i].played) all = false;
  if (trackCount - 1 <= 0 || all) allPlayed = 1;
  // On to the next piece that can play, passing over those that cannot; the
  // bonus piece, and a programme with no piece that can play, go on to the
  // next as always.
  int delta = +1;
  if (currentTrack >= 0 && currentTrack < trackCount - 1) {
    const int next = nextPlayableTrack(currentTrack, +1);
    if (next >= 0) delta = next - currentTrack;
  }
  stepTrack(delta);
  programmeAdvance = 1;
}

void MusicDisk::setVolume(int v) {
  volume = v < 0 ? 0 : v > 100 ? 100 : v;
  muted = 0;
  if (!isListState()) drawKnobDot();
  audioLibrary->setConfig(kConfigMusicVolume, volume);
}

void MusicDisk::toggleMute() {
  muted ^= 1;
  audioLibrary->setConfig(kConfigMusicVolume, muted ? 0 : volume);
  if (!isListState()) drawKnobDot();
}

void MusicDisk::playBonusTrack() {
  if (transition.state != ListShown || !allPlayed) return;
  programmeAdvance = 0;
  fadeOutAndFree();
  if (paused) togglePause();
  const Image* outgoing = currentTextImage();
  currentTrack = trackCount - 1;
  textScroll = 0;
  loadTrack(currentTrack, outgoing);
  startTransition(ListSlideOut, transitionMs, transition.target);
}

void MusicDisk::showTrackList() {
  if (transition.state != IntroHold && transition.state != TextShown) return;
  if (!playbackStarted) startPlayback();
  startTransition(TextSlideOut, transitionMs, transition.target);
}

void MusicDisk::hideTrackList() {
  if (transition.state != ListShown) return;
  startTransition(ListSlideOut, transitionMs, transition.target);
}

}  // namespace lumi
