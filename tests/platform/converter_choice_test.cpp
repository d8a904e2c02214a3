#include <gtest/gtest.h>

#include "platform/sdl/sdl_platform.h"

namespace lumi::platform {
namespace {

TEST(ConverterChoice, EachSdlFormatGetsItsConverter) {
  struct Case {
    std::uint32_t format;
    PixelConverter expected;  // nullptr: none
  };
  const Case cases[] = {
      {SDL_PIXELFORMAT_RGB888, convertXrgb32},
      {SDL_PIXELFORMAT_ARGB8888, convertXrgb32},  // the alpha mask is not consulted
      {SDL_PIXELFORMAT_BGR888, convertXbgr32},
      {SDL_PIXELFORMAT_ABGR8888, convertXbgr32},
      // SDL names byte orders in memory: its RGB24 is R, G, B in memory, the
      // layout with red in the low byte.
      {SDL_PIXELFORMAT_BGR24, convertRgb24},
      {SDL_PIXELFORMAT_RGB24, convertBgr24},
      {SDL_PIXELFORMAT_RGB565, convertRgb565},
      {SDL_PIXELFORMAT_BGR565, convertBgr565},
      // 5-5-5 reported with 16 bits per pixel.
      {SDL_PIXELFORMAT_ARGB1555, convertRgb555},
      {SDL_PIXELFORMAT_ABGR1555, convertBgr555},
      // 5-5-5 reported with 15 bits per pixel has none, as on a display
      // driver that reports it that way.
      {SDL_PIXELFORMAT_RGB555, nullptr},
      {SDL_PIXELFORMAT_BGR555, nullptr},
      // Palettes and layouts outside the table.
      {SDL_PIXELFORMAT_INDEX8, nullptr},
      {SDL_PIXELFORMAT_INDEX4LSB, nullptr},
      {SDL_PIXELFORMAT_INDEX1MSB, nullptr},
      {SDL_PIXELFORMAT_RGB332, nullptr},
      {SDL_PIXELFORMAT_RGBA8888, nullptr},
      {SDL_PIXELFORMAT_ARGB2101010, nullptr},
      {SDL_PIXELFORMAT_RGB444, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetPixelFormatName(c.format));
    SDL_PixelFormat* format = SDL_AllocFormat(c.format);
    ASSERT_NE(format, nullptr) << SDL_GetError();
    EXPECT_EQ(converterForFormat(format), c.expected);
    SDL_FreeFormat(format);
  }
}

TEST(ConverterChoice, FifteenBitFormatReallyReportsFifteen) {
  // The case above depends on SDL's report; keep it honest.
  SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_RGB555);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->BitsPerPixel, 15);
  EXPECT_EQ(format->Rmask, 0x7C00u);
  SDL_FreeFormat(format);
  EXPECT_EQ(converterForFormat(nullptr), nullptr);
}

}  // namespace
}  // namespace lumi::platform
