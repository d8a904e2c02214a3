#pragma once
// The SDL2 implementation of the services the musicdisk core runs on: one
// window, its message queue and timers, cursors, the message box, and the two
// presenters (the window surface in the display's own format, and an SDL
// renderer as the compatibility path).
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/platform_api.h"
#include "display/frame_dump.h"
#include "display/pixel_converters.h"
#include "display/present_pump.h"
#include "display/scaled_convert.h"
#include "platform/sdl/event_translator.h"
#include "platform/sdl/message_queue.h"

namespace lumi::platform {

// The converter for an SDL pixel format (bits per pixel and the red, green
// and blue masks); nullptr for palette formats and layouts without one.
PixelConverter converterForFormat(const SDL_PixelFormat* format);

class SdlPlatform final : public Platform {
 public:
  SdlPlatform();
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // Sets SDL's hints and starts its video subsystem. False, with the reason
  // in error(), when no display can be opened.
  bool initialise();
  const char* error() const { return error_.c_str(); }

  // The display scale of the window the next open makes: 1 to 8, or 0 for
  // the largest that suits the display (app/command_line.h).
  void setDisplayScale(int scale) { requestedScale_ = scale; }
  // The scale of the open window (1 before one is open).
  int displayScale() const { return scale_; }
  // Full screen shows the frame at the largest whole scale that fits the
  // screen, centred on black; leaving it gives the window back its size,
  // scale and place. F11 and Alt+Enter switch it (the platform handles
  // them; the core never sees these keys). This starts the window in it.
  void setStartFullscreen(bool on) { startFullscreen_ = on; }
  bool fullscreen() const { return fullscreen_; }
  void toggleFullscreen();
  // Called on the window thread after each message the window procedure
  // handled (the media-player interface publishes the state from here).
  void setAfterDispatch(std::function<void()> hook) { afterDispatch_ = std::move(hook); }

  std::uint32_t timeMs() override;
  void sleepMs(std::uint32_t ms) override;
  // One refresh of the window's display (60 a second when SDL knows no rate).
  std::uint32_t frameIntervalMs() override;

  bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                   LParam lParam) override;
  bool getMessage(Message& out) override;
  bool peekWindowMessage(WindowHandle window, Message& out) override;
  LResult dispatchMessage(const Message& msg) override;
  LResult defaultWindowProc(WindowHandle window, std::uint32_t message, WParam wParam,
                            LParam lParam) override;

  std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) override;
  bool killTimer(WindowHandle window, std::uintptr_t id) override;

  CursorHandle loadCursor(CursorShape shape) override;
  void setCursor(CursorHandle cursor) override;
  void trackMouseLeave(WindowHandle window) override;

  void showMessageBox(const char* text) override;
  void openUrl(const char* url) override;
  [[noreturn]] void exitProcess(int code) override;

  bool openNativePresenter(const char* title, int width, int height, WindowProc proc,
                           std::uint32_t classStyle, WindowHandle* window) override;
  bool presentNative(const std::uint32_t* pixels) override;
  void repaintNative() override;
  void closeNativePresenter() override;
  bool openCompatPresenter(const char* title, int width, int height, WindowProc proc,
                           std::uint32_t classStyle, WindowHandle* window) override;
  bool presentCompat(const std::uint32_t* pixels) override;
  void paintCompat() override;
  void closeCompatPresenter() override;

 private:
  bool createWindow(const char* title, int width, int height, WindowProc proc);
  void destroyWindow();
  // Translates every SDL event waiting now into queued messages.
  void pumpEvents();
  void handleEvent(const SDL_Event& event);
  // Hands the window's waiting messages to the window procedure, by the
  // rules of PresentPump.
  void pumpWindowMessages();
  PresentPump pump_;
  // The SDL cursor behind a handle of loadCursor, made on first use.
  SDL_Cursor* sdlCursor(CursorHandle cursor);
  // Fits the frame to a client area of the given size: in a window at its
  // own scale, in full screen at the largest that fits, centred. Tells the
  // input translation and the converter; nothing when the size is the last.
  void layOut(int clientWidth, int clientHeight);
  // Converts the frame into the window surface and shows it.
  bool drawNative(const std::uint32_t* pixels);

  std::string error_;
  bool videoReady_ = false;
  std::uint32_t wakeEvent_ = 0;
  SDL_threadID windowThread_ = 0;
  MessageQueue queue_;
  EventTranslator translator_;

  SDL_Window* window_ = nullptr;
  WindowProc proc_ = nullptr;
  // The frame's size; the window's client area is scale_ times as large.
  int width_ = 0;
  int height_ = 0;
  std::uint32_t frameIntervalMs_ = 17;
  int requestedScale_ = 0;
  // The scale the frame is shown at now, and the window's own.
  int scale_ = 1;
  int windowScale_ = 1;
  bool startFullscreen_ = false;
  bool fullscreen_ = false;
  // The window's place before full screen.
  int savedX_ = 0;
  int savedY_ = 0;
  // The client area the layout was made for, and the frame's place in it.
  int layoutWidth_ = 0;
  int layoutHeight_ = 0;
  int originX_ = 0;
  int originY_ = 0;
  // The area around the frame is to be painted black at the next draw.
  bool clearBorders_ = false;
  // The frame last shown (it lives as long as the process).
  const std::uint32_t* lastPixels_ = nullptr;
  SDL_Cursor* cursors_[3] = {nullptr, nullptr, nullptr};
  CursorHandle currentCursor_ = nullptr;

  // Native presenter.
  PixelConverter converter_ = nullptr;
  std::uint32_t surfaceFormat_ = 0;
  int bytesPerPixel_ = 4;
  ScaledConverter scaledConverter_;
  // Compatibility presenter.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  const std::uint32_t* framePixels_ = nullptr;

  FrameDump dump_;
  std::function<void()> afterDispatch_;
};

}  // namespace lumi::platform
