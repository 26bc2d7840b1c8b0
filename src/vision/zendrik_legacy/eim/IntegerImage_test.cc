/*
 * Tests for the integer and short image classes: conversion from other image types, range-mapped
 * imports, component copies, arithmetic that wraps at the pixel width, storage and statistics,
 * text and binary records, and painting. The small helpers build images from literal pixels and
 * read them back in row order so that matchers can compare them. The fixture runs eim_init once,
 * before any image is built. Error tests go through ebs_errorOf and then check that the refused
 * call left the image as it was.
 */
#include "vision/zendrik_legacy/eim/IntegerImage.h"

#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class IntegerImageTest : public testing::Test {
 protected:
  // Runs once before the suite's first test, so every test builds its images after eim_init.
  static void SetUpTestSuite() { eim_init(); }
};

// Copies the pixel buffer in row order; it works for any image with pixels() and size().
template <class Image>
std::vector<int> values(const Image& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

// Copies the vector over the first pixels in row order; callers pass exactly width * height
// values.
eim_IntImage ints(int32 widthA, int32 heightA, std::vector<int32> pixelsA) {
  eim_IntImage result(widthA, heightA, false);
  std::copy(pixelsA.begin(), pixelsA.end(), result.pixels());
  return result;
}

eim_ShortImage shorts(int32 widthA, int32 heightA, std::vector<int16> pixelsA) {
  eim_ShortImage result(widthA, heightA, false);
  std::copy(pixelsA.begin(), pixelsA.end(), result.pixels());
  return result;
}

TEST_F(IntegerImageTest, ConversionsFollowTheSourceType) {
  // Float to int truncates toward zero: -1.7 becomes -1 and 2.9 becomes 2.
  eim_IntImage i(eim_TestFloatImage(2, 1, {-1.7f, 2.9f}));
  EXPECT_THAT(values(i), ElementsAre(-1, 2));
  i = eim_testGray(2, 1, {0, 255});
  EXPECT_THAT(values(i), ElementsAre(0, 255));

  // Int to short keeps the low 16 bits: 70000 = 65536 + 4464 gives 4464, 32768 gives -32768, and
  // -5 is unchanged.
  eim_ShortImage s(ints(3, 1, {70000, 32768, -5}));
  EXPECT_THAT(values(s), ElementsAre(4464, -32768, -5));
  // 70000.9 is truncated to 70000 and then wraps to 4464, the same as the int case.
  s = eim_TestFloatImage(1, 1, {70000.9f});
  EXPECT_THAT(values(s), ElementsAre(4464));
  // Complex magnitude, colour and segmented luminance keep their values.
  s = eim_TestComplexImage(1, 1, {ebs_Complex(3.0f, 4.0f)});
  // The magnitude of 3 + 4i is 5.
  EXPECT_THAT(values(s), ElementsAre(5));
  eim_RGBByteImage colour(1, 1, false);
  colour.init(ebs_RGBByte(255, 0, 0));
  s = colour;
  // A pure red pixel gives 76, and its segmented form gives the same value.
  EXPECT_THAT(values(s), ElementsAre(76));
  s = eim_SegmLCByteImage(colour);
  EXPECT_THAT(values(s), ElementsAre(76));
  // Equality also compares the type code, so a short copy with identical values differs from i
  // while an int copy equals it.
  EXPECT_FALSE(eim_ShortImage(i) == i);
  EXPECT_TRUE(eim_IntImage(i) == i);

  // Unknown types are refused before anything changes.
  EXPECT_EQ(ebs_errorOf([&] { i = s; }),
            "ert_Error eim_Image& eim_IntImage::operator=( const eim_Image& imageA ): attempt to "
            "copy an unknown type");
  // A UV image is an unknown source for short images as well.
  EXPECT_EQ(ebs_errorOf([&] { s = eim_TestUVImage(1, 1, {}); }),
            "ert_Error eim_Image& eim_ShortImage::operator=( const eim_Image& imageA ): attempt to "
            "copy an unknown type");
  // i still holds 0 and 255 from the gray assignment, so the refused assignment changed nothing.
  EXPECT_THAT(values(i), ElementsAre(0, 255));
}

TEST_F(IntegerImageTest, ShortImportsMapTheRangeOntoSixteenBits) {
  eim_ShortImage s;
  // The range [0, 255] maps onto [-32767, 32767]: the ends hit the limits, and 127 and 128 land
  // just either side of zero.
  s.import(eim_testGray(4, 1, {0, 127, 128, 255}), 0.0f, 255.0f);
  EXPECT_THAT(values(s), ElementsAre(-32767, -128, 128, 32767));
  // -1 and 1 lie a quarter and three quarters of the way through [-2, 2], so they land at -16383
  // and 16384.
  s.import(eim_TestFloatImage(2, 1, {-1.0f, 1.0f}), -2.0f, 2.0f);
  EXPECT_THAT(values(s), ElementsAre(-16383, 16384));

  eim_RGBByteImage colour(1, 1, false);
  colour.init(ebs_RGBByte(10, 20, 30));
  const struct {
    ebs_ColorType type;
    int value;
  } channels[] = {{ebs_BLUE, 30}, {ebs_GREEN, 20}, {ebs_RED, 10}, {ebs_LUMINANCE, 18}};
  for (const auto& c : channels) {
    // Over the full short range each channel keeps its byte value; luminance of (10, 20, 30) gives
    // 18.
    EXPECT_THAT(values(s.import(colour, c.type, -32767.0f, 32767.0f)), ElementsAre(c.value));
  }
  // Complex sources truncate, polar sources round.
  eim_TestComplexImage complex(2, 1, {ebs_Complex(-1.5f, 2.5f), ebs_Complex(0.5f, -7.0f)});
  s.import(complex, ebs_IMAGINARY_PART, -32767.0f, 32767.0f);
  // 2.5 truncates to 2.
  EXPECT_THAT(values(s), ElementsAre(2, -7));
  EXPECT_THAT(ebs_errorOf([&] { s.import(eim_testGray(3, 1, {}), ebs_REAL_PART, 0, 1); }),
              HasSubstr("only complex valued images allowed"));
  // The refused import leaves s at its earlier 2 x 1 size.
  EXPECT_EQ(s.width(), 2);
  EXPECT_THAT(ebs_errorOf([&] {
                s.import(eim_TestComplexImage(5, 1, {}), static_cast<ebs_CmplConvType>(7), 0, 1);
              }),
              HasSubstr("wrong conversion type"));
  // A bad conversion type is found only after the image was resized to the 5 x 1 source, so the
  // width is 5.
  EXPECT_EQ(s.width(), 5);

  // Component copies of both classes truncate and wrap.
  eim_IntImage i;
  i.copy(ebs_REAL_PART, complex);
  // Real parts -1.5 and 0.5 truncate toward zero to -1 and 0.
  EXPECT_THAT(values(i), ElementsAre(-1, 0));
  // Collects the warnings raised after it is created; an empty source warns instead of throwing.
  ebs_WarningLog warnings;
  s.copy(ebs_MAGNITUDE, eim_TestComplexImage(0, 0, {}));
  EXPECT_THAT(warnings.lines(),
              ElementsAre("void eim_ShortImage::copy( ebs_CmplConvType typeA, const eim_Image& "
                          "imageA ): source image is empty"));
  EXPECT_THAT(ebs_errorOf([&] { i.copy(ebs_REAL_PART, eim_testGray(1, 1, {1})); }),
              HasSubstr("eim_IntImage::copy( ebs_CmplConvType typeA, const eim_Image& imageA ): "
                        "this copy function is only allowed for comlex and absPhase image"));
}

TEST_F(IntegerImageTest, ArithmeticWrapsInThePixelWidth) {
  eim_IntImage i = ints(2, 1, {10, 7});
  i += eim_TestFloatImage(2, 1, {2.9f, 0.0f});
  EXPECT_THAT(values(i), ElementsAre(12, 7));
  i *= eim_TestFloatImage(2, 1, {1.0f, 0.5f});
  EXPECT_THAT(values(i), ElementsAre(12, 3));
  eim_IntImage five = ints(1, 1, {5});
  eim_IntImage three = ints(1, 1, {3});
  EXPECT_THAT(values(five - three), ElementsAre(2));
  five -= three;
  EXPECT_THAT(values(five), ElementsAre(2));
  eim_IntImage top = ints(1, 1, {2147483647});
  // INT32_MAX + 1 wraps to INT32_MIN.
  EXPECT_THAT(values(top + 1), ElementsAre(-2147483647 - 1));
  // (2^31 - 1)^2 = 2^62 - 2^32 + 1, which is 1 modulo 2^32.
  EXPECT_THAT(values(top * top), ElementsAre(1));
  // 7 * 0.5 = 3.5, truncated to 3.
  EXPECT_THAT(values(ints(1, 1, {7}) * 0.5f), ElementsAre(3));

  eim_ShortImage s = shorts(3, 1, {32767, 2, -3});
  EXPECT_THAT(values(s + shorts(3, 1, {1, 1, 1})), ElementsAre(-32768, 3, -2));
  // 32767 - 65537 = -32770, which wraps by 65536 to 32766.
  EXPECT_THAT(values(s - ints(3, 1, {65536 + 1, 0, 0})), ElementsAre(32766, 2, -3));
  // 32767 * 2 = 65534 wraps to -2.
  EXPECT_THAT(values(s * eim_testGray(3, 1, {2, 3, 4})), ElementsAre(-2, 6, -12));
  // Results truncate toward zero: 32766.5 gives 32766, 1.5 gives 1 and -3.5 gives -3.
  EXPECT_THAT(values(s - eim_TestFloatImage(3, 1, {0.5f, 0.5f, 0.5f})), ElementsAre(32766, 1, -3));

  // The size test comes first, then the type test; nothing changes.
  const struct {
    std::function<void()> call;
    const char* message;
  } errors[] = {
      {[&] { i += eim_TestFloatImage(1, 1, {1}); },
       "ert_RangeError eim_Image& eim_IntImage::operator+=( const eim_Image& imageA ): sizes do not "
       "fit"},
      {[&] { i += shorts(2, 1, {1, 1}); },
       "ert_Error eim_Image& eim_IntImage::operator+=( const eim_Image& imageA ): attempt to add an "
       "unknown type"},
      {[&] { i -= eim_TestUVImage(2, 1, {}); },
       "ert_Error eim_Image& eim_IntImage::operator-=( const eim_Image& imageA ): attempt to "
       "subtract an unknown type"},
      {[&] { s *= eim_TestUVImage(3, 1, {}); },
       "ert_Error eim_Image& eim_ShortImage::operator*=( const eim_Image& imageA ): attempt to "
       "multiply with an unknown type"},
      {[&] { s - eim_TestUVImage(3, 1, {}); },
       "ert_Error eim_ShortImage eim_ShortImage::operator-( const eim_Image& imageA ) const: "
       "attempt to subtract an unknown type"},
      {[&] { s * shorts(1, 1, {1}); },
       "ert_RangeError eim_ShortImage eim_ShortImage::operator*( const eim_Image& imageA ) const: "
       "sizes do not fit"},
  };
  // Each refused call must raise exactly its message.
  for (const auto& e : errors) EXPECT_EQ(ebs_errorOf(e.call), e.message);
  // i keeps the values from before the refused calls.
  EXPECT_THAT(values(i), ElementsAre(12, 3));
}

TEST_F(IntegerImageTest, StorageAndStatistics) {
  eim_IntImage i(5, 4, false);
  const int32* buffer = i.pixels();
  i.size(4, 4);
  // Shrinking 5 x 4 to 4 x 4 keeps the buffer of 20 while exact sizing is off.
  EXPECT_EQ(i.pixels(), buffer);
  EXPECT_EQ(i.allocatedSize(), 20);
  i.shrink(true);
  i.size(4, 4);
  // With exact sizing on, the next resize reallocates to exactly 16.
  EXPECT_EQ(i.allocatedSize(), 16);
  // 70000 * 70000 = 4.9e9 pixels exceeds int32.
  EXPECT_THROW(i.size(70000, 70000), ert_RangeError);

  eim_ShortImage s = shorts(3, 1, {4, -9, 2});
  EXPECT_EQ(s.max(), 4);
  EXPECT_EQ(s.min(), -9);
  ebs_WarningLog warnings;
  int32 low = 1;
  int32 high = 2;
  eim_IntImage empty;
  EXPECT_EQ(empty.max(), 0);
  empty.range(low, high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 2);
  // An empty image's max gives 0 and its range leaves low and high untouched; each call warns
  // once.
  EXPECT_THAT(warnings.lines(), ElementsAre("max: image is empty", "range: image is empty"));
}

TEST_F(IntegerImageTest, RecordsRoundTripAndAreChecked) {
  EXPECT_EQ(ebs_recordOf(shorts(2, 1, {-3, 7}), esm_IO_ASCII),
            "eim_ShortImage eim_ShortImage version = 1.00\nwidth = 2\nheight = 1\n-3 7 \n");
  ebs_expectRoundTrip(shorts(2, 2, {-32768, 32767, 0, 1}));
  ebs_expectRoundTrip(ints(3, 1, {-2147483647 - 1, 2147483647, 5}));
  // An empty image must round-trip too.
  ebs_expectRoundTrip(eim_IntImage());

  // Binary: header, version 100, int32 width and height, host-order pixels.
  const std::string header("\0\3\x10\x40\0\0d\0\0\0", 10);
  eim_IntImage read;
  // One 1 x 1 record whose pixel bytes are all 0xFF, which reads as -1 in either byte order.
  ebs_readRecord(read, header + std::string("\1\0\0\0\1\0\0\0\xFF\xFF\xFF\xFF", 12),
                 esm_IO_BINARY);
  EXPECT_THAT(values(read), ElementsAre(-1));
  // Bad records: 2 x 1 with data for only one pixel; 65535 x 65535 = 4294836225 pixels; width -1;
  // and a header with a different version.
  const struct {
    std::string record;
    const char* message;
  } bad[] = {
      {header + std::string("\2\0\0\0\1\0\0\0\1\0\0\0", 12), "array size 2 is invalid"},
      {header + std::string("\xFF\xFF\0\0\xFF\xFF\0\0", 8), "exceeds 2^31 - 1 pixels"},
      {header + std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8), "is negative"},
      {std::string("\0\3\x10\x40\0\0e\0\0\0", 10), "version"},
  };
  for (const auto& b : bad) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, b.record, esm_IO_BINARY); }),
                HasSubstr(b.message));
  }
  // Failed reads leave the earlier pixel in place.
  EXPECT_THAT(values(read), ElementsAre(-1));
}

TEST_F(IntegerImageTest, ShortImagesPaintThroughAByteImage) {
  egr_TestGraphics target;
  eim_ShortImage().paint(target, 0, 0);
  shorts(2, 1, {3, 300}).paint(target, 4, 5);
  // The empty image adds nothing to the log; the 2 x 1 image gives one bitmap entry at (4, 5).
  EXPECT_THAT(target.log(), ElementsAre("bitmap 4 5 2 1 0 0 2 1"));
}

}  // namespace
