// Start-up, the exit sequence, the presenter dispatch and the window timers.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/music_disk.h"
#include "screens/transition.h"

namespace lumi {

namespace {
constexpr const char* kCompatibilitySuffix = " (compatibility mode)";
constexpr const char* kVersionMissing = "bass.dll version 2.2 was not found\n";
constexpr int kOutputRate = 44100;
}  // namespace

bool argumentsAskForCompatibility(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::strstr(argv[i], "gdi") != nullptr) return true;
  }
  return false;
}

// Sets nativePresenterActive, which presentFrame, closeBackEnd and the WM_PAINT case later use to
// pick the presenter. The suffix is appended to windowTitle in place, so the caller's own buffer
// changes.
void MusicDisk::selectBackEnd(char* windowTitle, WindowProc proc, bool forceGdi) {
  bool shown = false;
  if (forceGdi) {
    nativePresenterActive = 0;
  } else {
    nativePresenterActive = hostPlatform->openNativePresenter(windowTitle, frame.cols, frame.rows, proc,
                                                         CS_DBLCLKS, &mainWindow)
                           ? 1
                           : 0;
    // A native open that failed goes on to the compatibility presenter, just as a forced choice
    // does.
    if (nativePresenterActive) return;
  }
  appendText(windowTitle, kCompatibilitySuffix);
  shown = hostPlatform->openCompatPresenter(windowTitle, frame.cols, frame.rows, proc, CS_DBLCLKS,
                                            &mainWindow);
  if (!shown) {
    // Running on without any way to show the window would help nobody.
    std::fputs("lumivorten: cannot show the window: this display offers no usable pixel format\n",
               stderr);
    hostPlatform->exitProcess(1);
  }
}

int MusicDisk::startAudio(WindowHandle window) {
  if (audioLibrary->version() == kAudioLibraryVersion) {
    // An init result of 0 means failure. The no-sound device is then opened instead, so a machine
    // without sound still runs the musicdisk, and only a version mismatch makes this method return
    // 0.
    if (audioLibrary->init(kDefaultDevice, kOutputRate, 0, window) == 0) {
      audioLibrary->init(kNoSoundDevice, kOutputRate, 0, window);
    }
    return 1;
  }
  appendText(errorText, kVersionMissing);
  return 0;
}

// Never returns, so callers need no code for what follows it. It works outside the message loop:
// no message is fetched here while the sound fades.
void MusicDisk::shutdown() {
  // During a change's fade-out the piece heard is the one fading; the piece
  // that waits for it never sounded.
  if (fadingChannel != 0) {
    stopTimer(kFadeOutTimer);
    // Frees the waiting piece and puts the fading one in musicChannel, so that the slide, the wait
    // and the free below all act on the piece being heard.
    if (musicChannel != 0) audioLibrary->freeModule(musicChannel);
    musicChannel = fadingChannel;
    fadingChannel = 0;
  }
  audioLibrary->slideAttributes(musicChannel, kKeepFrequency, kFadeToStop, kKeepPan,
                                static_cast<std::uint32_t>(exitFadeMs));
  while (audioLibrary->isSliding(musicChannel) != 0) hostPlatform->sleepMs(1);
  // The module goes before the library that owns it, and the process ends last, since nothing
  // after that call runs.
  audioLibrary->freeModule(musicChannel);
  audioLibrary->free();
  closeBackEnd();
  hostPlatform->exitProcess(0);
  std::abort();  // not reached: the platform's exit does not return
}

void MusicDisk::presentFrame() {
  if (nativePresenterActive != 0) {
    hostPlatform->presentNative(frame.pixels);
  } else {
    hostPlatform->presentCompat(frame.pixels);
  }
}

void MusicDisk::closeBackEnd() {
  if (nativePresenterActive != 0) {
    hostPlatform->closeNativePresenter();
  } else {
    hostPlatform->closeCompatPresenter();
  }
}

std::uintptr_t startTimer(std::uintptr_t id, std::uint32_t periodMs) {
  // One flag serves both repeat timers. While it is set, scroll keys and the wheel are ignored, so
  // they do not add to the scrolling of a held arrow.
  if (id == kUpRepeatTimer || id == kDownRepeatTimer) scrollRepeatActive = 1;
  return hostPlatform->setTimer(mainWindow, id, periodMs);
}

bool stopTimer(std::uintptr_t id) {
  bool stopped = hostPlatform->killTimer(mainWindow, id);
  if (id == kUpRepeatTimer || id == kDownRepeatTimer) scrollRepeatActive = 0;
  return stopped;
}

// theMusicDisk must already point to a live disk. The window is opened before the audio library
// starts because startAudio passes its handle to init.
int runMusicDisk(int argc, char** argv, Platform& platform, AudioLibrary& audio) {
  hostPlatform = &platform;
  audioLibrary = &audio;
  MusicDisk& disk = *theMusicDisk;

  disk.loadContent();
  const bool forceGdi = argumentsAskForCompatibility(argc, argv);
  disk.selectBackEnd(disk.title, windowProc, forceGdi);
  if (!disk.startAudio(mainWindow)) {
    platform.showMessageBox(errorText);
    return 0;
  }
  // The transition is set up before the first animateMessage is posted, because windowProc answers
  // that message with animationStep.
  transition.begin(IntroSlideIn, disk.transitionMs, &disk.introText.image);
  platform.postMessage(mainWindow, animateMessage, 0, 0);

  Message msg;
  while (platform.getMessage(msg)) platform.dispatchMessage(msg);
  // When getMessage returns false it has left the exit code in wParam.
  return static_cast<int>(msg.wParam);
}

}  // namespace lumi
