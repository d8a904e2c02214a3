#include "platform/sdl/sdl_platform.h"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "assets/asset_table.h"
#include "platform/sdl/mpris.h"

namespace lumi::platform {

PixelConverter converterForFormat(const SDL_PixelFormat* format) {
  if (format == nullptr || format->palette != nullptr) return nullptr;
  return selectConverter(format->BitsPerPixel, format->Rmask, format->Gmask, format->Bmask);
}

namespace {

// The window icon from the compiled-in 32 x 32 picture (bytes A, R, G, B per
// pixel); null when the record has another layout.
SDL_Surface* makeIcon(const AssetRecord& record) {
  if (record.data == nullptr || record.dim0 <= 0 || record.dim1 <= 0 ||
      record.byteCount != record.dim0 * record.dim1 * 4) {
    return nullptr;
  }
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormat(0, record.dim1, record.dim0, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return nullptr;
  const std::uint8_t* p = record.data;
  for (int r = 0; r < record.dim0; ++r) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(icon->pixels) +
                                                 r * icon->pitch);
    for (int c = 0; c < record.dim1; ++c, p += 4) {
      row[c] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
               std::uint32_t{p[2]} << 8 | p[3];
    }
  }
  return icon;
}

void yieldProcessor() { sched_yield(); }

// When the X server goes away, Xlib calls its I/O error handler, whose
// default says so in several lines and calls exit(): the process would then
// tear down what it holds, and SDL's teardown waits for an answer from the
// dead connection for ever. This one says it in one line and ends the
// process at once, with nothing torn down.
int onDisplayLost(void*) {
  static const char kLine[] = "lumivorten: the connection to the display was lost\n";
  const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  static_cast<void>(written);
  _exit(1);
}

// Installs onDisplayLost in the Xlib that SDL's X11 driver has loaded.
void endAtOnceWhenTheDisplayIsLost() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(onDisplayLost);
  // SDL keeps the library loaded; this only drops the extra reference.
  dlclose(xlib);
}

// The scale for the first display when none was asked for.
int scaleForDisplay() {
  SDL_DisplayMode mode;
  SDL_Rect usable;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, mode.w, mode.h};
  return defaultDisplayScale(mode.h, usable.w, usable.h);
}

}  // namespace

SdlPlatform::SdlPlatform() = default;

SdlPlatform::~SdlPlatform() {
  destroyWindow();
  for (SDL_Cursor*& c : cursors_) {
    if (c != nullptr) SDL_FreeCursor(c);
    c = nullptr;
  }
  if (videoReady_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlPlatform::initialise() {
  // The window surface must be the display's own format, not a texture SDL
  // converts behind our back.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window never captures the pointer: a drag that leaves it ends with
  // WM_MOUSELEAVE.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  // SIGINT and SIGTERM keep their default effect instead of becoming quit
  // events that nothing here would act on.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A double click needs its second press within 2 pixels of the first, as
  // on Windows (a 4 x 4 rectangle), not SDL's default of 32.
  SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "2");
  // The window's class, as the window manager sees it.
  setenv("SDL_VIDEO_X11_WMCLASS", "musicdisk", 0);
  // Which display: what SDL_VIDEODRIVER asks for, else the X server named by
  // DISPLAY when no Wayland compositor is named. Without either there is no
  // display to open.
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const bool explicitDriver = requested != nullptr && *requested != '\0';
  if (!explicitDriver) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool haveX = x != nullptr && *x != '\0';
    const bool haveWayland = wayland != nullptr && *wayland != '\0';
    if (!haveX && !haveWayland) {
      error_ = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return false;
    }
    if (haveX && !haveWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* x = std::getenv("DISPLAY");
    error_ = SDL_GetError();
    if (!explicitDriver && x != nullptr && *x != '\0') {
      error_ = std::string("the X server ") + x + " does not answer (" + error_ + ")";
    }
    return false;
  }
  // SDL falls back to drivers that show nothing; they count only when asked
  // for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!explicitDriver && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error_ = std::string("no display, only SDL's \"") + driver + "\" video driver";
    return false;
  }
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) endAtOnceWhenTheDisplayIsLost();
  videoReady_ = true;
  wakeEvent_ = SDL_RegisterEvents(1);
  windowThread_ = SDL_ThreadID();
  SDL_StartTextInput();
  return true;
}

std::uint32_t SdlPlatform::timeMs() { return static_cast<std::uint32_t>(SDL_GetTicks64()); }

void SdlPlatform::sleepMs(std::uint32_t ms) { SDL_Delay(ms); }

std::uint32_t SdlPlatform::frameIntervalMs() { return frameIntervalMs_; }

// --- messages -----------------------------------------------------------------

bool SdlPlatform::postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                              LParam lParam) {
  queue_.post(Message{window, message, wParam, lParam});
  // A post from another thread wakes the window thread if it waits in SDL.
  if (videoReady_ && wakeEvent_ != static_cast<std::uint32_t>(-1) &&
      SDL_ThreadID() != windowThread_) {
    SDL_Event wake{};
    wake.type = wakeEvent_;
    SDL_PushEvent(&wake);
  }
  return true;
}

namespace {

// F11 alone, or Alt+Enter (not with Ctrl, which with Alt is AltGr).
bool isFullscreenKey(const SDL_Keysym& key) {
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  if (key.sym == SDLK_F11) return (key.mod & (KMOD_ALT | KMOD_CTRL | KMOD_SHIFT | KMOD_GUI)) == 0;
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && alt && !ctrl;
}

}  // namespace

void SdlPlatform::handleEvent(const SDL_Event& event) {
  if (event.type == wakeEvent_) return;
  if (window_ != nullptr) {
    const std::uint32_t id = SDL_GetWindowID(window_);
    // Full screen belongs to the platform: these keys never reach the core.
    if (event.type == SDL_KEYDOWN && (event.key.windowID == id || event.key.windowID == 0) &&
        isFullscreenKey(event.key.keysym)) {
      if (event.key.repeat == 0) toggleFullscreen();
      return;
    }
    // A new size gives the window a new, empty surface (even when the size
    // is the one laid out already): the next paint lays out and draws the
    // frame again.
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == id &&
        event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      layoutWidth_ = layoutHeight_ = 0;
      queue_.postPaint(window_);
    }
  }
  EventTranslator::Result r = translator_.translate(event);
  for (int i = 0; i < r.count; ++i) queue_.post(r.messages[i]);
  if (r.paint && window_ != nullptr) queue_.postPaint(window_);
}

void SdlPlatform::pumpEvents() {
  if (!videoReady_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
}

bool SdlPlatform::getMessage(Message& out) {
  for (;;) {
    pumpEvents();
    if (queue_.take(timeMs(), out)) return true;
    std::int64_t wait = queue_.msUntilNextTimer(timeMs());
    if (!videoReady_) {
      SDL_Delay(wait < 0 || wait > 10 ? 10 : static_cast<std::uint32_t>(wait));
      continue;
    }
    SDL_Event event;
    int got = wait < 0 ? SDL_WaitEvent(&event)
                       : SDL_WaitEventTimeout(&event, static_cast<int>(wait));
    if (got) handleEvent(event);
  }
}

bool SdlPlatform::peekWindowMessage(WindowHandle window, Message& out) {
  pumpEvents();
  return queue_.takeFor(window, timeMs(), out);
}

LResult SdlPlatform::dispatchMessage(const Message& msg) {
  if (msg.window == nullptr || msg.window != static_cast<WindowHandle>(window_) ||
      proc_ == nullptr) {
    return 0;
  }
  if (msg.message == kRaiseWindowMessage) {
    SDL_RaiseWindow(window_);
    return 0;
  }
  const LResult result = proc_(msg.window, msg.message, msg.wParam, msg.lParam);
  if (afterDispatch_) afterDispatch_();
  return result;
}

LResult SdlPlatform::defaultWindowProc(WindowHandle window, std::uint32_t message, WParam,
                                       LParam) {
  // Default painting validates the window: a waiting repaint is dropped.
  if (message == WM_PAINT) queue_.validate(window);
  return 0;
}

void SdlPlatform::pumpWindowMessages() {
  pump_([this] {
    Message msg;
    while (window_ != nullptr) {
      pumpEvents();
      if (!queue_.takeFor(window_, timeMs(), msg, PresentPump::kLeftForLoop)) break;
      dispatchMessage(msg);
    }
  });
}

// --- timers, cursors, pointer -------------------------------------------------

std::uintptr_t SdlPlatform::setTimer(WindowHandle window, std::uintptr_t id,
                                     std::uint32_t periodMs) {
  return queue_.setTimer(window, id, periodMs, timeMs());
}

bool SdlPlatform::killTimer(WindowHandle window, std::uintptr_t id) {
  return queue_.killTimer(window, id);
}

// A cursor handle is the address of its slot here, so handles can be given
// out before SDL's video is up (the application object loads its cursors
// while it is constructed); the SDL cursor is made when first needed.
CursorHandle SdlPlatform::loadCursor(CursorShape shape) {
  int index = static_cast<int>(shape);
  if (index < 0 || index > 2) return nullptr;
  return &cursors_[index];
}

SDL_Cursor* SdlPlatform::sdlCursor(CursorHandle cursor) {
  auto* slot = static_cast<SDL_Cursor* const*>(cursor);
  if (slot < cursors_ || slot >= cursors_ + 3 || !videoReady_) return nullptr;
  const auto index = slot - cursors_;
  if (cursors_[index] == nullptr) {
    static constexpr SDL_SystemCursor kSystem[3] = {
        SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_SIZENS};
    cursors_[index] = SDL_CreateSystemCursor(kSystem[index]);
  }
  return cursors_[index];
}

void SdlPlatform::setCursor(CursorHandle cursor) {
  if (cursor == nullptr || cursor == currentCursor_) return;
  SDL_Cursor* c = sdlCursor(cursor);
  if (c == nullptr) return;
  SDL_SetCursor(c);
  currentCursor_ = cursor;
}

void SdlPlatform::trackMouseLeave(WindowHandle window) {
  if (window == nullptr || window != static_cast<WindowHandle>(window_)) return;
  if (translator_.trackLeave()) queue_.post(Message{window, WM_MOUSELEAVE, 0, 0});
}

// --- message box, web address, exit -------------------------------------------

void SdlPlatform::showMessageBox(const char* text) {
  if (SDL_ShowSimpleMessageBox(0, "Error", text, nullptr) != 0) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

void SdlPlatform::openUrl(const char* url) { SDL_OpenURL(url); }

void SdlPlatform::exitProcess(int code) {
  std::fflush(nullptr);
  _exit(code);
}

// --- the window ---------------------------------------------------------------

bool SdlPlatform::createWindow(const char* title, int width, int height, WindowProc proc) {
  if (!videoReady_) return false;
  width_ = width;
  height_ = height;
  if (requestedScale_ >= kMinDisplayScale && requestedScale_ <= kMaxDisplayScale) {
    scale_ = requestedScale_;
    // A scale asked for that would not fit becomes the largest that does.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      scale_ = fittingDisplayScale(requestedScale_, usable.w, usable.h);
      if (scale_ != requestedScale_) {
        std::fputs(scaleDoesNotFitLine(requestedScale_, scale_, usable.w, usable.h).c_str(), stderr);
        std::fflush(stderr);
      }
    }
  } else {
    scale_ = scaleForDisplay();
  }
  windowScale_ = scale_;
  fullscreen_ = false;
  layoutWidth_ = layoutHeight_ = 0;
  lastPixels_ = nullptr;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                             SDL_WINDOWPOS_CENTERED_DISPLAY(0), width * scale_, height * scale_,
                             SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error_ = SDL_GetError();
    return false;
  }
  // Everything the window manager reads is in place before the window shows.
  if (SDL_Surface* icon = makeIcon(iconAsset)) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  SDL_ShowWindow(window_);
  // Shown windows take the keyboard focus, as on Windows.
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
  proc_ = proc;
  translator_.attach(window_, SDL_GetWindowID(window_));
  if (startFullscreen_) toggleFullscreen();
  int clientWidth = width * scale_, clientHeight = height * scale_;
  if (fullscreen_) SDL_GetWindowSize(window_, &clientWidth, &clientHeight);
  layOut(clientWidth, clientHeight);
  // Animation frames follow the refresh rate of the window's display.
  frameIntervalMs_ = 17;
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    frameIntervalMs_ = static_cast<std::uint32_t>((1000 + mode.refresh_rate - 1) / mode.refresh_rate);
  setCursor(loadCursor(CursorShape::Arrow));
  // As window creation does on Windows, the procedure sees WM_CREATE before
  // the open returns.
  if (proc_ != nullptr) proc_(window_, WM_CREATE, 0, 0);
  return true;
}

void SdlPlatform::layOut(int clientWidth, int clientHeight) {
  if (clientWidth == layoutWidth_ && clientHeight == layoutHeight_) return;
  layoutWidth_ = clientWidth;
  layoutHeight_ = clientHeight;
  int scale = windowScale_;
  if (fullscreen_ && width_ > 0 && height_ > 0) {
    scale = std::min(clientWidth / width_, clientHeight / height_);
    scale = std::clamp(scale, kMinDisplayScale, kMaxDisplayScale);
  }
  scale_ = scale;
  originX_ = std::max(0, (clientWidth - width_ * scale) / 2);
  originY_ = std::max(0, (clientHeight - height_ * scale) / 2);
  translator_.setScale(scale);
  translator_.setOrigin(originX_, originY_);
  translator_.setClientSize(clientWidth, clientHeight);
  // A double click's second press must stay within 2 frame pixels.
  SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, std::to_string(2 * scale).c_str());
  if (converter_ != nullptr) scaledConverter_.configure(converter_, bytesPerPixel_, width_, height_, scale);
  clearBorders_ = true;
}

void SdlPlatform::toggleFullscreen() {
  if (window_ == nullptr) return;
  if (!fullscreen_) {
    SDL_Rect screen;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) return;
    SDL_GetWindowPosition(window_, &savedX_, &savedY_);
    // The window covers the screen by itself, without a frame, so that it
    // does so also where no window manager acts on the request below.
    SDL_SetWindowResizable(window_, SDL_TRUE);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    // The window manager's own full screen: above the desktop's panels.
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullscreen_ = true;
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowResizable(window_, SDL_FALSE);
    SDL_SetWindowSize(window_, width_ * windowScale_, height_ * windowScale_);
    SDL_SetWindowPosition(window_, savedX_, savedY_);
    fullscreen_ = false;
  }
  // The frame is drawn again at the next paint, in the new layout.
  layoutWidth_ = layoutHeight_ = 0;
  queue_.postPaint(window_);
}

void SdlPlatform::destroyWindow() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_ != nullptr) {
    queue_.validate(window_);
    SDL_DestroyWindow(window_);
  }
  window_ = nullptr;
  currentCursor_ = nullptr;
  translator_.detach();
  converter_ = nullptr;
  framePixels_ = nullptr;
}

// --- the native presenter: the window surface in the display's format --------

bool SdlPlatform::openNativePresenter(const char* title, int width, int height, WindowProc proc,
                                      std::uint32_t, WindowHandle* window) {
  if (!createWindow(title, width, height, proc)) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    error_ = SDL_GetError();
    destroyWindow();
    return false;
  }
  converter_ = converterForFormat(surface->format);
  if (converter_ == nullptr) {
    error_ = std::string("no converter for the display format ") +
             SDL_GetPixelFormatName(surface->format->format);
    destroyWindow();
    return false;
  }
  surfaceFormat_ = surface->format->format;
  bytesPerPixel_ = surface->format->BytesPerPixel;
  scaledConverter_.configure(converter_, bytesPerPixel_, width_, height_, scale_);
  if (window != nullptr) *window = window_;
  return true;
}

bool SdlPlatform::drawNative(const std::uint32_t* pixels) {
  if (window_ == nullptr || converter_ == nullptr || pixels == nullptr) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // The converter was chosen once; a surface in another format is not drawn.
  if (surface == nullptr || surface->format->format != surfaceFormat_) return false;
  layOut(surface->w, surface->h);
  if (clearBorders_ && SDL_FillRect(surface, nullptr, 0) == 0) clearBorders_ = false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  auto* origin = static_cast<std::uint8_t*>(surface->pixels) +
                 static_cast<std::size_t>(originY_) * static_cast<std::size_t>(surface->pitch) +
                 static_cast<std::size_t>(originX_) * static_cast<std::size_t>(bytesPerPixel_);
  scaledConverter_.convert(pixels, origin, static_cast<std::size_t>(surface->pitch),
                           surface->w - originX_, surface->h - originY_);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
  lastPixels_ = pixels;
  return true;
}

bool SdlPlatform::presentNative(const std::uint32_t* pixels) {
  pumpWindowMessages();
  if (!drawNative(pixels)) return false;
  dump_.write(pixels, width_, height_);
  yieldProcessor();
  return true;
}

void SdlPlatform::repaintNative() {
  if (window_ == nullptr || converter_ == nullptr) return;
  // Shows the surface again as it is; only a surface of a new size (full
  // screen on or off) gets the last frame drawn into it.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface != nullptr && lastPixels_ != nullptr &&
      (surface->w != layoutWidth_ || surface->h != layoutHeight_)) {
    drawNative(lastPixels_);
    return;
  }
  SDL_UpdateWindowSurface(window_);
}

void SdlPlatform::closeNativePresenter() { destroyWindow(); }

// --- the compatibility presenter: an SDL renderer converts the frame ---------

bool SdlPlatform::openCompatPresenter(const char* title, int width, int height, WindowProc proc,
                                      std::uint32_t, WindowHandle* window) {
  if (!createWindow(title, width, height, proc)) return false;
  // Whole-factor enlargement shows each frame pixel as a sharp block.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
  }
  if (renderer_ == nullptr || texture_ == nullptr) {
    error_ = SDL_GetError();
    destroyWindow();
    return false;
  }
  if (window != nullptr) *window = window_;
  return true;
}

bool SdlPlatform::presentCompat(const std::uint32_t* pixels) {
  if (window_ == nullptr) return true;
  framePixels_ = pixels;
  // As a sent WM_PAINT: the window procedure paints before this continues.
  if (proc_ != nullptr) proc_(window_, WM_PAINT, 0, 0);
  pumpWindowMessages();
  yieldProcessor();
  return true;
}

void SdlPlatform::paintCompat() {
  if (window_ == nullptr) return;
  if (framePixels_ != nullptr && renderer_ != nullptr && texture_ != nullptr) {
    int outputWidth = width_ * scale_, outputHeight = height_ * scale_;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    layOut(outputWidth, outputHeight);
    SDL_UpdateTexture(texture_, nullptr, framePixels_, width_ * 4);
    SDL_Rect area{0, 0, width_, height_};
    SDL_Rect shown{originX_, originY_, width_ * scale_, height_ * scale_};
    // Black around the frame (in full screen).
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, &area, &shown);
    SDL_RenderPresent(renderer_);
    dump_.write(framePixels_, width_, height_);
  }
  queue_.validate(window_);
}

void SdlPlatform::closeCompatPresenter() {
  framePixels_ = nullptr;
  destroyWindow();
}

}  // namespace lumi::platform
