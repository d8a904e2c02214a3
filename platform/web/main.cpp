// The musicdisk in a browser page: the web platform, the audio layer on
// libopenmpt with the Web Audio output, and the one application object. The
// page (page.js) calls the functions below; nothing here loops.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/music_disk.h"
#include "app/startup.h"
#include "assets/asset_table.h"
#include "audio/backend/module_player.h"
#include "audio/track_loader.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_sound_output.h"
#include "screens/transition.h"

namespace {

lumi::platform::WebPlatform webPlatform;
lumi::Platform* const installedPlatform = (lumi::hostPlatform = &webPlatform);
lumi::platform::WebSoundOutput soundOutput;
lumi::audio::ModulePlayer modulePlayer(webPlatform, soundOutput);
lumi::MusicDisk* disk = nullptr;
bool running = false;

// Windows' double click: the second press within 500 ms and 2 pixels of the
// first; a third press is a plain press again.
struct PressMemory {
  std::uint32_t atMs = 0;
  int row = 0;
  int col = 0;
  int count = 0;
} lastPress;
bool leftHeld = false;

// A new application object, its content, and its window showing the first
// frame of the intro.
void prepareDisk() {
  lumi::resetProcessState();
  webPlatform.reset();
  delete disk;
  disk = new lumi::MusicDisk(lumi::kFrameRows, lumi::kFrameCols);
  lumi::theMusicDisk = disk;
  lumi::audioLibrary = &modulePlayer;
  disk->loadContent();
  disk->selectBackEnd(disk->title, lumi::windowProc, false);
  lumi::transition.begin(lumi::IntroSlideIn, disk->transitionMs, &disk->introText.image);
  disk->composeFrame();
  disk->presentFrame();
}

lumi::LParam at(int row, int col) { return lumi::makePointerParam(row, col); }

}  // namespace

extern "C" {

// The names of the module files the page fetches from music/, one per call
// (index 0 up); null past the last.
EMSCRIPTEN_KEEPALIVE const char* lumi_music_file(int index) {
  static std::string name;
  if (disk == nullptr || index < 0 || index >= disk->trackFileCount) return nullptr;
  name = std::filesystem::path(lumi::platformPath(disk->trackFiles[index].path)).filename().string();
  return name.c_str();
}

// Stores a fetched module file where the track loader reads it.
EMSCRIPTEN_KEEPALIVE void lumi_store_music(const char* name, const std::uint8_t* bytes, int size) {
  std::error_code error;
  std::filesystem::create_directories("music", error);
  const std::string path = std::string("music/") + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(bytes, 1, static_cast<std::size_t>(size), f);
    std::fclose(f);
  }
}

// The page is loaded: the first frame of the intro, still.
EMSCRIPTEN_KEEPALIVE void lumi_show_first_frame() {
  if (!running) prepareDisk();
}

// The start gesture (and a start again after the end): sound, then the
// intro from its first frame on.
EMSCRIPTEN_KEEPALIVE void lumi_start() {
  if (running) return;
  if (disk == nullptr || lumi::mainWindow == nullptr) prepareDisk();
  running = true;
  webPlatform.setWaitWork([] { soundOutput.feed(); });
  if (!disk->startAudio(lumi::mainWindow)) {
    webPlatform.showMessageBox(lumi::errorText);
    return;
  }
  lumi::transition.begin(lumi::IntroSlideIn, disk->transitionMs, &disk->introText.image);
  webPlatform.postMessage(lumi::mainWindow, lumi::animateMessage, 0, 0);
}

// The program ended (Escape): the next start begins afresh.
EMSCRIPTEN_KEEPALIVE void lumi_ended() {
  running = false;
  lumi::mainWindow = nullptr;
}

EMSCRIPTEN_KEEPALIVE void lumi_animation_frame() { webPlatform.animationFrame(); }
EMSCRIPTEN_KEEPALIVE void lumi_wake() { webPlatform.handleWaiting(); }

EMSCRIPTEN_KEEPALIVE void lumi_feed_sound() {
  soundOutput.feed();
  webPlatform.handleWaiting();
}

// Keys: the browser's key code is the Windows virtual-key code.
EMSCRIPTEN_KEEPALIVE void lumi_key(int code, int repeat) {
  if (!running) return;
  lumi::LParam lp = 1;
  if (repeat) lp |= lumi::kKeyRepeatBit;
  webPlatform.input({webPlatform.window(), lumi::WM_KEYDOWN, static_cast<lumi::WParam>(code), lp});
}

// A typed character, with the Ctrl and Alt keys as Windows treats them.
EMSCRIPTEN_KEEPALIVE void lumi_char(int c, int repeat, int ctrl, int alt) {
  if (!running || c <= 0 || c >= 0x80) return;
  const lumi::LParam lp = 1 | (repeat ? lumi::kKeyRepeatBit : 0);
  const lumi::WindowHandle w = webPlatform.window();
  if (alt && !ctrl) {
    webPlatform.input({w, lumi::WM_SYSCHAR, static_cast<lumi::WParam>(c), lp | (lumi::LParam{1} << 29)});
  } else if (ctrl && !alt) {
    const int lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (lower >= 'a' && lower <= 'z') webPlatform.input({w, lumi::WM_CHAR, lumi::WParam(lower - 'a' + 1), lp});
  } else {
    webPlatform.input({w, lumi::WM_CHAR, static_cast<lumi::WParam>(c), lp});
  }
}

// Pointer events in frame pixels: 0 move, 1 left press, 2 left release,
// 3 right press. `held` says whether the left button is down during a move.
EMSCRIPTEN_KEEPALIVE void lumi_pointer(int kind, int row, int col, int held) {
  if (!running) return;
  const lumi::WindowHandle w = webPlatform.window();
  webPlatform.pointerEntered();
  switch (kind) {
    case 0:
      leftHeld = held != 0;
      webPlatform.input({w, lumi::WM_MOUSEMOVE, leftHeld ? lumi::MK_LBUTTON : 0, at(row, col)});
      break;
    case 1: {
      const std::uint32_t now = webPlatform.timeMs();
      const bool near = std::abs(row - lastPress.row) <= 2 && std::abs(col - lastPress.col) <= 2;
      lastPress.count = (lastPress.count > 0 && near && now - lastPress.atMs <= 500) ? lastPress.count + 1 : 1;
      lastPress = {now, row, col, lastPress.count};
      leftHeld = true;
      const bool second = lastPress.count % 2 == 0;
      webPlatform.input({w, second ? lumi::WM_LBUTTONDBLCLK : lumi::WM_LBUTTONDOWN, lumi::MK_LBUTTON,
                         at(row, col)});
      break;
    }
    case 2:
      leftHeld = false;
      webPlatform.input({w, lumi::WM_LBUTTONUP, 0, at(row, col)});
      break;
    case 3:
      webPlatform.input({w, lumi::WM_RBUTTONDOWN, (leftHeld ? lumi::MK_LBUTTON : 0) | 2, at(row, col)});
      break;
    default:
      break;
  }
}

// Wheel notches, positive away from the user.
EMSCRIPTEN_KEEPALIVE void lumi_wheel(int notches, int row, int col) {
  if (!running) return;
  const int step = notches > 0 ? 120 : -120;
  for (int n = notches > 0 ? notches : -notches; n > 0; --n) {
    const lumi::WParam wp = (static_cast<lumi::WParam>(static_cast<std::uint16_t>(step)) << 16) |
                            (leftHeld ? lumi::MK_LBUTTON : 0);
    webPlatform.input({webPlatform.window(), lumi::WM_MOUSEWHEEL, wp, at(row, col)});
  }
}

EMSCRIPTEN_KEEPALIVE void lumi_pointer_left() {
  leftHeld = false;
  if (running) webPlatform.pointerLeft();
}

}  // extern "C"

int main() {
  lumi::hostPlatform = installedPlatform;
  // The page keeps the program alive; its calls above do the work.
  emscripten_exit_with_live_runtime();
  return 0;
}
