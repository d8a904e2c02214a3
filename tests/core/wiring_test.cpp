// Start-up wiring of the real content: which compiled-in picture each
// control and knob dot ends up showing, how the controls are pre-composed,
// and which module file each track reads.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/decoders.h"
#include "audio/track_loader.h"
#include "tests/core/frame_checks.h"
#include "tests/support/harness.h"

namespace lumi {

// The records by the names the content manifest gives them.
extern const AssetRecord buttonLit0, buttonLit1, buttonLit2, buttonLit3, buttonLit4, buttonLit5,
    buttonLit6;
extern const AssetRecord buttonUnlit0, buttonUnlit1, buttonUnlit2, buttonUnlit3, buttonUnlit4,
    buttonUnlit5, buttonUnlit6;
extern const AssetRecord arrowUpLit, arrowUpUnlit, arrowDownLit, arrowDownUnlit;

namespace {

using testing::blendPixel;
using testing::Harness;

// Images cannot be copied or moved: tests hold them behind a pointer.
std::unique_ptr<Image> decoded(const AssetRecord& record) {
  auto image = std::make_unique<Image>();
  decodeArgb32(*image, record);
  return image;
}

bool samePixels(const Image& a, const Image& b) {
  if (a.rows != b.rows || a.cols != b.cols) return false;
  for (int i = 0; i < a.pixelCount; ++i)
    if (a.pixels[i] != b.pixels[i]) return false;
  return true;
}

// What pre-composition must give for a look placed at (row, col): the
// background, for the arrows the panel (resting at column 0) over it, and the
// look over that, each blended with its own alpha.
std::unique_ptr<Image> expectedLook(const MusicDisk& d, const AssetRecord& record, int row,
                                    int col, bool overPanel) {
  const std::unique_ptr<Image> look = decoded(record);
  const Image& src = *look;
  auto result = std::make_unique<Image>(src.rows, src.cols);
  Image& want = *result;
  for (int r = 0; r < src.rows; ++r)
    for (int c = 0; c < src.cols; ++c) {
      std::uint32_t under = d.background.image.at(row + r, col + c);
      if (overPanel) {
        const std::uint32_t p = d.panel.image.at(row + r, col + c);
        under = blendPixel(under, p, static_cast<int>(p >> 24));
      }
      const std::uint32_t s = src.at(r, c);
      want.at(r, c) = blendPixel(under, s, static_cast<int>(s >> 24));
    }
  return result;
}

struct ControlLooks {
  const char* name;
  bool arrow;
  int index;
  const AssetRecord* lit;
  const AssetRecord* unlit;
};

const ControlLooks kControls[] = {
    {"button 0", false, 0, &buttonLit0, &buttonUnlit0},
    {"button 1", false, 1, &buttonLit1, &buttonUnlit1},
    {"button 2", false, 2, &buttonLit2, &buttonUnlit2},
    {"button 3", false, 3, &buttonLit3, &buttonUnlit3},
    {"button 4", false, 4, &buttonLit4, &buttonUnlit4},
    {"button 5", false, 5, &buttonLit5, &buttonUnlit5},
    {"button 6", false, 6, &buttonLit6, &buttonUnlit6},
    {"up arrow", true, 0, &arrowUpLit, &arrowUpUnlit},
    {"down arrow", true, 1, &arrowDownLit, &arrowDownUnlit},
};

// Every control shows its own lit and unlit pictures, pre-composed over the
// bare background (buttons) or over the panel (arrows).
TEST(Wiring, EachControlShowsItsOwnPicturesPrecomposedInPlace) {
  Harness h;
  const MusicDisk& d = h.d();
  for (const ControlLooks& c : kControls) {
    SCOPED_TRACE(c.name);
    const Button& b = c.arrow ? d.arrows[c.index] : d.buttons[c.index];
    EXPECT_EQ(b.litAsset, c.lit);
    EXPECT_EQ(b.unlitAsset, c.unlit);
    EXPECT_TRUE(samePixels(b.litImage, *expectedLook(d, *c.lit, b.row, b.col, c.arrow)));
    EXPECT_TRUE(samePixels(b.unlitImage, *expectedLook(d, *c.unlit, b.row, b.col, c.arrow)));
  }
}

// The checks above can only tell swapped pictures apart where the pictures
// differ: the visible controls' looks do, and so do the two arrows'.
TEST(Wiring, ThePicturesTheChecksTellApartDiffer) {
  Harness h;
  const MusicDisk& d = h.d();
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(samePixels(d.buttons[i].litImage, d.buttons[i].unlitImage)) << i;
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(samePixels(d.arrows[i].litImage, d.arrows[i].unlitImage)) << i;
  EXPECT_FALSE(samePixels(*decoded(arrowUpLit), *decoded(arrowDownLit)));
  EXPECT_FALSE(samePixels(*decoded(arrowUpUnlit), *decoded(arrowDownUnlit)));
  // Over the panel the arrows differ from the same looks over the background.
  const Button& up = d.arrows[0];
  EXPECT_FALSE(samePixels(up.unlitImage, *expectedLook(d, arrowUpUnlit, up.row, up.col, false)));
}

TEST(Wiring, KnobDotsAreTheNormalAndTheMutedPicture) {
  Harness h;
  const MusicDisk& d = h.d();
  EXPECT_TRUE(samePixels(d.knobDot.image, *decoded(knobDotAsset)));
  EXPECT_TRUE(samePixels(d.knobDotMuted.image, *decoded(knobDotMutedAsset)));
  EXPECT_FALSE(samePixels(d.knobDot.image, d.knobDotMuted.image));
}

// Every track reads its own shipped module, which passes its checksum.
TEST(Wiring, EveryTrackReadsItsOwnShippedModule) {
  Harness h;
  const MusicDisk& d = h.d();
  const char* const paths[] = {
      "music\\1 - Copper Morning.mod",    "music\\2 - Paper Lanterns.mod",
      "music\\3 - Northbound Signal.mod", "music\\4 - Glasshouse.mod",
      "music\\5 - Lumen Drift.mod",       "music\\6 - Rust and Velvet.mod",
      "music\\7 - Last Tram Home.mod"};
  ASSERT_EQ(d.trackFileCount, 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_STREQ(d.trackFiles[i].path, paths[i]);
    std::ifstream in(std::string(LUMI_ROOT) + "/" + platformPath(d.trackFiles[i].path),
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(crc32Of(bytes.data(), static_cast<long>(bytes.size())), d.trackFiles[i].expectedCrc);
  }
}

}  // namespace
}  // namespace lumi
