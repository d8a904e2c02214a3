#pragma once
// Starts the real core on the recording fakes, the way the entry point does,
// and drives it through windowProc with a clock the test moves.
#include <memory>
#include <string>

#include "app/music_disk.h"
#include "screens/transition.h"
#include "tests/support/fakes.h"

namespace lumi::testing {

class Harness {
 public:
  // Builds the content tables, decodes every picture and derives the text
  // view; the window is the fake's and the native presenter is active.
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // The last start-up step: the intro slides in, one animation message waits.
  void startUp();
  LResult send(std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
  LResult key(std::uint32_t vk) { return send(WM_KEYDOWN, vk); }
  LResult chr(char c) { return send(WM_CHAR, static_cast<unsigned char>(c)); }
  LResult press(int row, int col) { return send(WM_LBUTTONDOWN, MK_LBUTTON, makePointerParam(row, col)); }
  LResult release(int row, int col) { return send(WM_LBUTTONUP, 0, makePointerParam(row, col)); }
  LResult move(int row, int col, WParam keys = 0) {
    return send(WM_MOUSEMOVE, keys, makePointerParam(row, col));
  }
  // Dispatches the messages waiting now (at most `limit`); returns how many.
  int pump(int limit = 100000);
  // Moves the clock in steps, pumping after each step.
  void runFor(std::uint32_t ms, std::uint32_t stepMs = 10);
  // From start-up through the intro to track 1's description at rest.
  void reachTextShown();
  // From the description page to the list at rest.
  void reachListShown();
  // Writes seven small module files into a fresh temporary folder and points
  // the track-file table at them, with their checksums.
  void useFixtureMusic();
  std::string fixtureDir;

  FakePlatform platform;
  FakeAudio audio{platform};
  std::unique_ptr<MusicDisk> disk;
  MusicDisk& d() { return *disk; }
  int state() const { return transition.state; }
};

// The bytes of fixture module file i (0..6).
std::string fixtureModuleBytes(int i);

}  // namespace lumi::testing
