/*
 * Tests the rectangle arithmetic, the size checks of the image factories and the plane layout of
 * each pixel format, with expected values worked out from the padding and rounding rules.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "platform/media/core_graphics.h"
#include "platform/media/core_video.h"

namespace {

// Compares the raw fields, so a rectangle with a negative size is checked as stored, not
// standardised.
void ExpectRect(CGRect rect, CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  EXPECT_EQ(rect.origin.x, x);
  EXPECT_EQ(rect.origin.y, y);
  EXPECT_EQ(rect.size.width, width);
  EXPECT_EQ(rect.size.height, height);
}

TEST(CoreGraphicsTest, RectangleArithmetic) {
  ExpectRect(CGRectStandardize(CGRectMake(10, 20, -4, -6)), 6, 14, 4, 6);
  // The overlap runs from x 5 to 10 and y 0 to 5, giving (5, 0, 5, 5).
  ExpectRect(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, -5, 10, 10)), 5, 0, 5, 5);
  // Touching rectangles meet in an empty rectangle; apart ones not at all.
  const CGRect touching = CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 5));
  EXPECT_FALSE(CGRectIsNull(touching));
  EXPECT_TRUE(CGRectIsEmpty(touching));
  EXPECT_TRUE(CGRectIsNull(CGRectIntersection(CGRectMake(0, 0, 1, 1), CGRectMake(2, 2, 1, 1))));
  EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
  EXPECT_FALSE(CGRectIsEmpty(CGRectMake(0, 0, 1, 1)));
  // Equality standardises both sides first, so a rectangle and its flipped form compare equal.
  EXPECT_TRUE(CGRectEqualToRect(CGRectMake(10, 20, -4, -6), CGRectMake(6, 14, 4, 6)));
}

TEST(CoreGraphicsTest, ImagesMatchTheirSize) {
  EXPECT_NE(CGImage::CreateRGBA(2, 3, std::vector<uint8_t>(24)), nullptr);
  EXPECT_EQ(CGImage::CreateRGBA(2, 3, std::vector<uint8_t>(23)), nullptr);
  EXPECT_EQ(CGImage::CreateGray(0, 3, std::vector<uint8_t>()), nullptr);
  const auto gray = CGImage::CreateGray(2, 2, {1, 2, 3, 4});
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(gray->colorSpaceModel(), kCGColorSpaceModelMonochrome);
  EXPECT_EQ(gray->bytesPerPixel(), 1);
  EXPECT_EQ(gray->pixels()[3], 4);

  // A block taken over as it is.
  std::unique_ptr<uint8_t[]> block(new uint8_t[2 * 3 * 4]);
  // The block is taken over without copying, so the image's pixels start at the same address.
  const uint8_t* address = block.get();
  const auto rgba = CGImage::CreateRGBA(2, 3, std::move(block));
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->pixels(), address);
  EXPECT_EQ(CGImage::CreateRGBA(2, 3, std::unique_ptr<uint8_t[]>()), nullptr);
  EXPECT_EQ(CGImage::CreateGray(2, 0, std::make_unique<uint8_t[]>(1)), nullptr);
}

TEST(CoreVideoTest, PlanesOfEachFormat) {
  const auto yuv = CVPixelBuffer::Create(5, 3, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
  ASSERT_NE(yuv, nullptr);
  EXPECT_EQ(yuv->planeCount(), 2u);
  // Five luma bytes pad to one 16-byte row; the chroma plane has (5 + 1) / 2 = 3 pairs by (3 + 1)
  // / 2 = 2 rows, 6 bytes per row padded to 16.
  EXPECT_EQ(yuv->bytesPerRowOfPlane(0), 16u);
  EXPECT_EQ(yuv->widthOfPlane(1), 3);
  EXPECT_EQ(yuv->heightOfPlane(1), 2);
  EXPECT_EQ(yuv->bytesPerRowOfPlane(1), 16u);
  EXPECT_EQ(yuv->baseAddressOfPlane(2), nullptr);
  const auto bgra = CVPixelBuffer::Create(5, 3, kCVPixelFormatType_32BGRA);
  ASSERT_NE(bgra, nullptr);
  EXPECT_EQ(bgra->planeCount(), 0u);
  // Five BGRA pixels are 20 bytes, padded to 32.
  EXPECT_EQ(bgra->bytesPerRow(), 32u);
  // An unsupported fourcc and a zero width both give null.
  EXPECT_EQ(CVPixelBuffer::Create(5, 3, CVFourCC('y', '4', '1', '6')), nullptr);
  EXPECT_EQ(CVPixelBuffer::Create(0, 3, kCVPixelFormatType_32BGRA), nullptr);
  EXPECT_EQ(CMSampleBufferGetImageBuffer(std::make_shared<CMSampleBuffer>(bgra)), bgra);
}

}  // namespace
