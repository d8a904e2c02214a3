/*
 * Tests the basic storage types: Image with its views, the bounded text helpers, ImageSlot and
 * ByteBuffer. Image and ByteBuffer share one rule: storage is obtained once, and a later allocate
 * returns false and changes nothing. Refusals such as a zero size are reported by return value,
 * whereas an image too large to get memory for ends the program.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/image.h"

namespace lumi {
namespace {

TEST(Image, EmptyAndAllocate) {
  Image empty(0, 0);
  EXPECT_EQ(empty.pixels, nullptr);
  EXPECT_EQ(empty.pixelCount, 0);
  EXPECT_FALSE(empty.allocate(0, 5));
  EXPECT_EQ(empty.pixels, nullptr);

  Image img;
  ASSERT_TRUE(img.allocate(2, 3));
  EXPECT_EQ(img.pixelCount, 6);
  img.pixels[5] = 0x12345678;
  EXPECT_FALSE(img.allocate(4, 4));  // storage already there: nothing changes
  EXPECT_EQ(img.rows, 2);
  EXPECT_EQ(img.cols, 3);
  EXPECT_EQ(img.pixels[5], 0x12345678u);
}

TEST(Image, CopyPixelsFromCopiesThisImagesSize) {
  Image empty;
  Image src(2, 2);
  for (int i = 0; i < 4; ++i) src.pixels[i] = 0x100u + i;
  // The count comes from the destination, so an empty image copies nothing even though the source
  // has four pixels.
  EXPECT_EQ(empty.copyPixelsFrom(src), 0);
  Image dst(2, 2);
  EXPECT_EQ(dst.copyPixelsFrom(src), 4);
  EXPECT_EQ(dst.pixels[3], 0x103u);
}

TEST(Image, PasteChangesExactlyTheRectangle) {
  Image frame(268, 421);
  for (int i = 0; i < frame.pixelCount; ++i) frame.pixels[i] = 0xAAAAAAAA;
  Image button(13, 18);
  // Each pixel holds its own index, so a shifted or wrongly strided paste shows up: frame pixel
  // (249, 297) must be 12 * 18 + 17 = 233, the button's last.
  for (int i = 0; i < button.pixelCount; ++i) button.pixels[i] = static_cast<std::uint32_t>(i);
  auto v = frame.view(237, 280);
  EXPECT_EQ(v.first, frame.pixels + 237 * 421 + 280);
  // The stride is the frame's width, not the button's; it takes the paste from one row to the
  // next.
  EXPECT_EQ(v.stride, 421);
  v.paste(button);
  for (int r = 0; r < frame.rows; ++r)
    for (int c = 0; c < frame.cols; ++c) {
      bool inside = r >= 237 && r < 250 && c >= 280 && c < 298;
      std::uint32_t want = inside ? static_cast<std::uint32_t>((r - 237) * 18 + (c - 280)) : 0xAAAAAAAA;
      ASSERT_EQ(frame.at(r, c), want) << r << "," << c;
    }
}

TEST(Text, BoundedCopiesAndAppends) {
  char buf[kTextCapacity];
  std::string longText(300, 'x');
  copyText(buf, longText.c_str());
  EXPECT_EQ(std::strlen(buf), 255u);
  copyText(buf, "");
  EXPECT_EQ(buf[0], '\0');
  copyText(buf, "abcdef", 3);
  EXPECT_STREQ(buf, "abc");

  copyText(buf, "Lumivorten musicdisk");
  appendText(buf, " (compatibility mode)");
  EXPECT_STREQ(buf, "Lumivorten musicdisk (compatibility mode)");
  copyText(buf, std::string(250, 'a').c_str());
  appendText(buf, "0123456789");
  EXPECT_EQ(std::strlen(buf), 255u);
  // 250 characters leave room for five more before the terminator at index 255, so the append is
  // cut after 01234.
  EXPECT_EQ(std::string(buf).substr(250), "01234");
  EXPECT_EQ(buf[255], '\0');
}

TEST(ImageSlot, AssignmentCopiesPixelsAndLabel) {
  ImageSlot a, b;
  a.image.allocate(1, 2);
  a.image.pixels[0] = 7;
  a.image.pixels[1] = 8;
  copyText(a.label, "list");
  b.image.allocate(1, 2);
  b = a;
  EXPECT_EQ(b.image.pixels[1], 8u);
  EXPECT_STREQ(b.label, "list");
  // The slots must end up with equal pixels in separate storage, so a later change to one does not
  // show in the other.
  EXPECT_NE(b.image.pixels, a.image.pixels);
}

TEST(ImageDeathTest, StorageThatCannotBeHadEndsTheProgram) {
  // EXPECT_EXIT runs the statement in a child process and matches its error output. 70000 * 70000
  // is 4.9 billion pixels, more than a 32-bit count can hold.
  EXPECT_EXIT(Image(70000, 70000), ::testing::ExitedWithCode(1), "out of memory while allocating an image");
  // 2^40 pixels would wrap to 0 in 32-bit arithmetic and look like an empty image, so the size has
  // to be judged before any narrowing.
  EXPECT_EXIT(
      {
        Image img;
        img.allocate(1 << 20, 1 << 20);
      },
      ::testing::ExitedWithCode(1), "out of memory");
}

TEST(ByteBuffer, AllocateOnceAndFill) {
  ByteBuffer buf;
  EXPECT_EQ(buf.fill(1), 0);
  // A refused size of 0 does not use up the single allocation; the next call still succeeds.
  EXPECT_FALSE(buf.allocate(0));
  ASSERT_TRUE(buf.allocate(16));
  EXPECT_FALSE(buf.allocate(32));
  EXPECT_EQ(buf.count, 16);
  EXPECT_EQ(buf.fill(0xAB), 16);
  EXPECT_EQ(buf.data[15], 0xAB);
}

}  // namespace
}  // namespace lumi
