/*
 * Runs the disk on a fake platform and fake audio, reached through process-wide pointers that the
 * constructor sets and the destructor clears, so one Harness may exist at a time. Input goes in
 * through windowProc; posted messages wait in the fake queue until pump dispatches them. Time
 * moves only in runFor, which advances the fake clock, posts due timers and pumps.
 */
#include "tests/support/harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audio/track_loader.h"

namespace lumi::testing {

std::string fixtureModuleBytes(int i) {
  std::string bytes = "fixture module " + std::to_string(i + 1) + " ";
  // Length and filler depend on i, so no two modules match: i = 0 appends 200 'a', i = 6 appends
  // 422 'g'.
  bytes.append(static_cast<size_t>(200 + 37 * i), static_cast<char>('a' + i));
  return bytes;
}

Harness::Harness() {
  resetProcessState();
  hostPlatform = &platform;
  audioLibrary = &audio;
  disk = std::make_unique<MusicDisk>(kFrameRows, kFrameCols);
  theMusicDisk = disk.get();
  disk->loadContent();
  disk->nativePresenterActive = 1;
  mainWindow = platform.window;
}

Harness::~Harness() {
  if (!fixtureDir.empty()) std::filesystem::remove_all(fixtureDir);
  // The globals are cleared here because the members they point to are destroyed after this body.
  theMusicDisk = nullptr;
  hostPlatform = nullptr;
  audioLibrary = nullptr;
  resetProcessState();
}

void Harness::startUp() {
  transition.begin(IntroSlideIn, disk->transitionMs, &disk->introText.image);
  platform.postMessage(mainWindow, animateMessage, 0, 0);
}

LResult Harness::send(std::uint32_t message, WParam wParam, LParam lParam) {
  return windowProc(mainWindow, message, wParam, lParam);
}

int Harness::pump(int limit) {
  // One round: the messages waiting now. Animation steps post their next step
  // for the next round, so a frozen clock cannot spin here.
  int n = 0;
  int waiting = static_cast<int>(platform.queue.size());
  if (waiting < limit) limit = waiting;
  Message m;
  while (n < limit && platform.getMessage(m)) {
    platform.dispatchMessage(m);
    ++n;
  }
  return n;
}

void Harness::runFor(std::uint32_t ms, std::uint32_t stepMs) {
  pump();
  // A remainder is rounded up to a whole step: 25 ms in steps of 10 advances the clock by 30.
  // stepMs must not be 0, or the loop would not end.
  for (std::uint32_t t = 0; t < ms; t += stepMs) {
    platform.now += stepMs;
    platform.postDueTimers();
    pump();
  }
}

void Harness::reachTextShown() {
  startUp();
  runFor(800 + 6000 + 400 + 700 + 100);
}

void Harness::reachListShown() {
  if (transition.state != TextShown) reachTextShown();
  chr('p');
  runFor(800 + 800 + 100);
}

void Harness::useFixtureMusic() {
  char tmpl[] = "/tmp/lumi-music-XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  fixtureDir = dir;
  for (int i = 0; i < kTrackFileCount; ++i) {
    std::string bytes = fixtureModuleBytes(i);
    std::string name = std::to_string(i + 1) + " - Fixture.mod";
    std::ofstream(fixtureDir + "/" + name, std::ios::binary) << bytes;
    // The table keeps its paths with backslashes.
    copyText(disk->trackFiles[i].path, (fixtureDir + "\\" + name).c_str());
    disk->trackFiles[i].expectedCrc =
        crc32Of(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<long>(bytes.size()));
  }
}

}  // namespace lumi::testing
