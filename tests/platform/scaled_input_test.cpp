// Input on a scaled window: pointer positions reach the core in frame pixels
// at every scale, and the keyboard's media keys come as the program's own
// keys.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/event_translator.h"

namespace lumi::platform {
namespace {

WindowHandle const kWindow = reinterpret_cast<WindowHandle>(0x78);
constexpr std::uint32_t kWindowId = 9;

std::vector<Message> run(EventTranslator& t, const SDL_Event& e) {
  EventTranslator::Result r = t.translate(e);
  return std::vector<Message>(r.messages, r.messages + r.count);
}

SDL_Event pointerEvent(std::uint32_t type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = kWindowId;
    e.motion.x = x;
    e.motion.y = y;
  } else if (type == SDL_MOUSEWHEEL) {
    e.wheel.windowID = kWindowId;
    e.wheel.y = 1;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
  } else {
    e.button.windowID = kWindowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

struct PointerCase {
  int scale;
  int x, y;        // window pixels
  int col, row;    // the frame pixel they show
  int originX = 0, originY = 0;  // where the frame sits (full screen: centred)
};

class PointerMapping : public ::testing::TestWithParam<PointerCase> {};

// Every kind of pointer message carries the frame pixel under the pointer.
TEST_P(PointerMapping, EveryPointerMessageCarriesTheFramePixel) {
  const PointerCase c = GetParam();
  EventTranslator t;
  t.attach(kWindow, kWindowId);
  t.setScale(c.scale);
  t.setClientSize(421 * c.scale + 2 * c.originX, 268 * c.scale + 2 * c.originY);
  t.setOrigin(c.originX, c.originY);
  for (std::uint32_t type : {static_cast<std::uint32_t>(SDL_MOUSEMOTION),
                             static_cast<std::uint32_t>(SDL_MOUSEBUTTONDOWN),
                             static_cast<std::uint32_t>(SDL_MOUSEBUTTONUP),
                             static_cast<std::uint32_t>(SDL_MOUSEWHEEL)}) {
    SCOPED_TRACE(type);
    std::vector<Message> m = run(t, pointerEvent(type, c.x, c.y));
    // A motion that ends outside the client area gives no message at all.
    if (type == SDL_MOUSEMOTION && (c.x < 0 || c.y < 0)) {
      EXPECT_TRUE(m.empty());
      continue;
    }
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(pointerCol(m[0].lParam), c.col);
    EXPECT_EQ(pointerRow(m[0].lParam), c.row);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PointerMapping,
    ::testing::Values(
        // Scale 1: positions as they are.
        PointerCase{1, 0, 0, 0, 0}, PointerCase{1, 364, 86, 364, 86},
        PointerCase{1, 420, 267, 420, 267},
        // Scale 2: both window pixels of a block give its frame pixel.
        PointerCase{2, 0, 0, 0, 0}, PointerCase{2, 1, 1, 0, 0}, PointerCase{2, 728, 172, 364, 86},
        PointerCase{2, 729, 173, 364, 86}, PointerCase{2, 841, 535, 420, 267},
        // Scale 3: the last window pixel of a block still belongs to it.
        PointerCase{3, 2, 2, 0, 0}, PointerCase{3, 3, 5, 1, 1}, PointerCase{3, 1094, 260, 364, 86},
        PointerCase{3, 1262, 803, 420, 267},
        // Left of or above the window: still outside the frame.
        PointerCase{2, -1, -1, -1, -1}, PointerCase{3, -3, -4, -1, -2},
        // Full screen at 1920 x 1080: scale 4, the frame at (118, 4) on black.
        PointerCase{4, 118, 4, 0, 0, 118, 4}, PointerCase{4, 121, 7, 0, 0, 118, 4},
        PointerCase{4, 1574, 348, 364, 86, 118, 4}, PointerCase{4, 1801, 1075, 420, 267, 118, 4},
        // On the black border left of and above the frame: outside it.
        PointerCase{4, 117, 3, -1, -1, 118, 4}));

// The keyboard's media keys give exactly what the program's own keys give.
TEST(MediaKeys, ActAsTheProgramsOwnKeys) {
  struct Case {
    SDL_Keycode key;
    std::uint32_t message;
    WParam wParam;
  };
  const Case cases[] = {
      {SDLK_AUDIOPLAY, WM_CHAR, ' '},     {SDLK_AUDIONEXT, WM_KEYDOWN, VK_RIGHT},
      {SDLK_AUDIOPREV, WM_KEYDOWN, VK_LEFT}, {SDLK_VOLUMEUP, WM_CHAR, '+'},
      {SDLK_VOLUMEDOWN, WM_CHAR, '-'},    {SDLK_AUDIOMUTE, WM_CHAR, 'm'},
      {SDLK_MUTE, WM_CHAR, 'm'},
  };
  EventTranslator t;
  t.attach(kWindow, kWindowId);
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.key));
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = kWindowId;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = c.key;
    std::vector<Message> m = run(t, e);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].window, kWindow);
    EXPECT_EQ(m[0].message, c.message);
    EXPECT_EQ(m[0].wParam, c.wParam);
    EXPECT_EQ(m[0].lParam & kKeyRepeatBit, 0);
    // A held media key repeats as a held key does, marked as a repeat.
    e.key.repeat = 1;
    m = run(t, e);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].wParam, c.wParam);
    EXPECT_NE(m[0].lParam & kKeyRepeatBit, 0);
    e.key.repeat = 0;
    // Released media keys give nothing, as released keys never do.
    e.type = SDL_KEYUP;
    EXPECT_TRUE(run(t, e).empty());
  }
}

}  // namespace
}  // namespace lumi::platform
