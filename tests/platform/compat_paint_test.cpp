// The compatibility presenter on SDL's dummy video driver: a paint that
// arrives before any frame was presented draws nothing but still validates
// the window, so the waiting paint is gone and no further one follows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl/sdl_platform.h"

namespace lumi::platform {
namespace {

LResult quietProc(WindowHandle, std::uint32_t, WParam, LParam) { return 0; }

int waitingPaints(SdlPlatform& platform, WindowHandle window) {
  int paints = 0;
  Message m;
  while (platform.peekWindowMessage(window, m)) paints += m.message == WM_PAINT;
  return paints;
}

TEST(CompatPaint, APaintBeforeTheFirstPresentStillValidates) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SdlPlatform platform;
  ASSERT_TRUE(platform.initialise()) << platform.error();
  WindowHandle window = nullptr;
  ASSERT_TRUE(platform.openCompatPresenter("Lumivorten musicdisk (compatibility mode)", 421, 268,
                                           quietProc, CS_DBLCLKS, &window));
  waitingPaints(platform, window);  // whatever showing the window queued

  SDL_Event expose{};
  expose.type = SDL_WINDOWEVENT;
  expose.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window));
  expose.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&expose);
  Message m;
  WindowHandle nobody = reinterpret_cast<WindowHandle>(0x1);
  EXPECT_FALSE(platform.peekWindowMessage(nobody, m));  // translates the exposure
  EXPECT_EQ(waitingPaints(platform, window), 1);       // an exposure waits as one paint

  SDL_PushEvent(&expose);
  EXPECT_FALSE(platform.peekWindowMessage(nobody, m));
  platform.paintCompat();  // no frame yet: nothing to draw, the paint is done all the same
  EXPECT_EQ(waitingPaints(platform, window), 0);
  platform.closeCompatPresenter();
}

}  // namespace
}  // namespace lumi::platform
