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
  audioLibrary->slideAttributes(musicChannel, kKeepFrequency, 0, kKeepPan,
                                static_cast<std::uint32_t>(fadeOutMs));
  while (audioLibrary->isSliding(musicChannel)) hostPlatform->sleepMs(1);
  audioLibrary->freeModule(musicChannel);
}

void MusicDisk::stepTrack(int delta) {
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
  trackChanged = true;
}

void MusicDisk::moveOnIfUnplayable() {
  if (currentTrack < 0 || currentTrack >= trackCount || !trackUnplayable[currentTrack]) return;
  bool nonePlays = true;
  for (int i = 0; i <= trackCount - 2; ++i)
    if (!trackUnplayable[i]) nonePlays = false;
  if (nonePlays) {
    if (currentTrack != 0) stepTrack(-currentTrack);
    return;
  }
  stepTrack(+1);
}

void MusicDisk::onModuleEnded() {
  if (currentTrack >= 0 && currentTrack < trackCount) tracks[currentTrack].played = 1;
  bool all = true;
  for (int i = 0; i <= trackCount - 2; ++i)
    if (!tracks[i].played) all = false;
  if (trackCount - 1 <= 0 || all) allPlayed = 1;
  stepTrack(+1);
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
