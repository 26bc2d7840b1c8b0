// The resolution pyramid: levels, their computation, the image interface
// it answers with its base image, and its record, which is not stored.
#include "vision/zendrik_legacy/eim/PyramidalImage.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace pyramidal_image_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture whose only job is the one-time setup below.
class PyramidalImageTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { eim_init(); }
};

// The cast throws std::bad_cast when the level is not a gray image.
std::vector<int> grays(const eim_Image& imageA) {
  return eim_pixelsOf(dynamic_cast<const eim_ByteImage&>(imageA));
}

TEST_F(PyramidalImageTest, LevelsHalveTheBaseImage) {
  eim_PyramidalImage pyramid;
  pyramid.depth(4);
  eim_ByteImage base(640, 480, false);
  base.init(7);
  // This goes through baseImage(); 640 and 480 are both multiples of 8, as depth 4 needs.
  pyramid = base;
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_EQ(pyramid.image(i).width(), 640 >> i);
    EXPECT_EQ(pyramid.image(i).height(), 480 >> i);
  }
  // A constant image keeps its value at every level: (7 * 4 + 2) >> 2 = 7.
  EXPECT_THAT(grays(pyramid.image(3)), testing::Each(7));
  EXPECT_EQ(pyramid.width(), 640);
  EXPECT_EQ(pyramid.size(), 640 * 480);
  EXPECT_EQ(pyramid.imageType(), 257);
  EXPECT_EQ(pyramid.imageGrpType(), 256);

  // 2 x 2 means, rounded: (1 + 2 + 3 + 4 + 2) >> 2 = 3.
  eim_PyramidalImage small;
  small.depth(2);
  small.baseImage(eim_testGray(2, 2, {1, 2, 3, 4}));
  EXPECT_THAT(grays(small.image(1)), ElementsAre(3));
  eim_PyramidalImage three;
  three.depth(3);
  // Row-major 4 x 4. The top-left block 0, 4, 1, 5 sums to 10, and (10 + 2) >> 2 = 3. The other
  // blocks sum to 42, 18 and 50, giving 11, 5 and 13. Level 2 is (3 + 11 + 5 + 13 + 2) >> 2 = 8.
  three = eim_testGray(4, 4, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15});
  EXPECT_THAT(grays(three.image(1)), ElementsAre(3, 11, 5, 13));
  EXPECT_THAT(grays(three.image(2)), ElementsAre(8));

  // Assigning a pyramid recomputes the levels from its base image.
  eim_PyramidalImage copy;
  // Level 2 is overwritten by hand; the copy below still shows 8 because levels are recomputed
  // from the base image.
  three.image(2).operator=(eim_testGray(1, 1, {99}));
  copy = three;
  EXPECT_EQ(copy.depth(), 3);
  EXPECT_THAT(grays(copy.image(2)), ElementsAre(8));
  // The copy constructor goes through the same pyramid assignment.
  eim_PyramidalImage constructed(copy);
  EXPECT_THAT(grays(constructed.image(1)), ElementsAre(3, 11, 5, 13));
}

TEST_F(PyramidalImageTest, ColourAndSegmentedLevels) {
  eim_RGBByteImage colour(2, 2, false);
  colour.pixels()[0] = ebs_RGBByte(1, 10, 100);
  colour.pixels()[1] = ebs_RGBByte(2, 20, 100);
  colour.pixels()[2] = ebs_RGBByte(3, 30, 100);
  colour.pixels()[3] = ebs_RGBByte(4, 40, 101);
  eim_PyramidalImage pyramid(eim_classIdArrG[0x13]);
  pyramid.depth(2);
  pyramid.baseImage(colour);
  const ebs_RGBByte& mean = dynamic_cast<const eim_RGBByteImage&>(pyramid.image(1)).pixels()[0];
  // Red (10 + 2) >> 2 = 3, green (100 + 2) >> 2 = 25, blue (401 + 2) >> 2 = 100.
  EXPECT_EQ(mean, ebs_RGBByte(3, 25, 100));
  // The type code stays 257 with a colour base.
  EXPECT_EQ(pyramid.imageType(), 257);

  eim_SegmLCByteImage segmented(colour);
  // The new class renews the levels before the segmented image is copied in.
  pyramid.baseImage(segmented);
  const eim_SegmLCByteImage& half = dynamic_cast<const eim_SegmLCByteImage&>(pyramid.image(1));
  EXPECT_EQ(half.width(), 1);
  // The expected luminance is the four-pixel sum shifted by 2, with no rounding term.
  EXPECT_EQ(half.yImage().pixels()[0],
            (segmented.yImage().pixels()[0] + segmented.yImage().pixels()[1] +
             segmented.yImage().pixels()[2] + segmented.yImage().pixels()[3]) >>
                2);

  eim_PyramidalImage ints(eim_classIdArrG[0x10]);
  ints.depth(2);
  EXPECT_EQ(
      ebs_errorOf([&] { ints.baseImage(eim_IntImage(2, 2, false)); }),
      "ert_Error void eim_PyramidalImage::create() : instance of baseImageL 'eim_IntImage' is "
      "not handled");
  // A pyramid as base image is refused by the class check.
  EXPECT_THAT(ebs_errorOf([&] { ints.baseImage(pyramid); }),
              HasSubstr("a pyramid cannot hold images of class 'eim_PyramidalImage'"));
}

TEST_F(PyramidalImageTest, DepthsAndIndexesAreChecked) {
  eim_PyramidalImage pyramid;
  pyramid.depth(4);
  // Depth 4 needs multiples of 8, and 642 & 7 = 2.
  EXPECT_EQ(ebs_errorOf([&] { pyramid.size(642, 480); }),
            "ert_RangeError void eim_PyramidalImage::size( int32 widthA, int32 heightA ): cannot "
            "allocate pyramid of depth 4 from width = 642 and height = 480");
  pyramid.depth(2);
  // Depth 2 needs even sizes only, so level 1 is 321 wide.
  pyramid.size(642, 480);
  EXPECT_EQ(pyramid.image(1).width(), 321);
  // A depth the base size does not allow is refused before any level goes.
  EXPECT_EQ(
      ebs_errorOf([&] { pyramid.depth(3); }),
      "ert_RangeError void eim_PyramidalImage::depth( int32 depthA ): cannot allocate pyramid "
      "of depth 3 from width = 642 and height = 480");
  // The refused depth 3 (642 & 3 = 2) leaves depth and levels unchanged.
  EXPECT_EQ(pyramid.depth(), 2);
  EXPECT_EQ(pyramid.image(1).width(), 321);
  // Assigning a deeper pyramid brings its own base image along.
  eim_PyramidalImage deeper;
  deeper.depth(3);
  // 8 x 4 suits depth 3 because both are multiples of 4.
  deeper = eim_ByteImage(8, 4, false);
  eim_PyramidalImage assigned(pyramid);
  assigned = deeper;
  EXPECT_EQ(assigned.depth(), 3);
  // The depth-2 target takes depth 3 and the 8 x 4 base, so level 2 is 8 >> 2 = 2 wide.
  EXPECT_EQ(assigned.image(2).width(), 2);
  EXPECT_EQ(ebs_errorOf([&] { pyramid.depth(0); }),
            "ert_RangeError void eim_PyramidalImage::depth( int32 depthA ): depthA = 0 must be "
            "higher than 0");
  EXPECT_EQ(
      ebs_errorOf([&] { pyramid.image(2); }),
      "ert_RangeError eim_Image& eim_PyramidalImage::image( int32 indexA ): indexA = 2 is out "
      "of range [ 0, 1 ]");
  // The const overload reports through its own message.
  const eim_PyramidalImage& constant = pyramid;
  EXPECT_EQ(
      ebs_errorOf([&] { constant.image(-1); }),
      "ert_RangeError const eim_Image& eim_PyramidalImage::image( int32 indexA ) const: indexA "
      "= -1 is out of range [ 0, 1 ]");

  // Within the allocated levels a depth hides and shows them again; beyond
  // it the levels are dropped.
  eim_PyramidalImage levels;
  levels.depth(4);
  levels = eim_ByteImage(32, 32, false);
  levels.depth(2);
  // Still within the allocation, so level 3 keeps its old 4 x 4 size without recomputation.
  levels.depth(4);
  EXPECT_EQ(levels.image(3).width(), 4);
  // Growing past the allocation drops every level, and level 0 is recreated empty.
  levels.depth(6);
  EXPECT_EQ(levels.image(0).width(), 0);
  // levelCount() cleared the flag on the first change of depth.
  EXPECT_FALSE(levels.shrink());
  levels.free();
  EXPECT_EQ(levels.depth(), 1);
}

TEST_F(PyramidalImageTest, ArithmeticPaintingAndComparison) {
  eim_PyramidalImage pyramid;
  pyramid.depth(2);
  pyramid = eim_testGray(2, 2, {1, 2, 3, 4});
  pyramid += eim_testGray(2, 2, {4, 4, 4, 4});
  EXPECT_THAT(grays(pyramid.image(0)), ElementsAre(5, 6, 7, 8));
  // (5 + 6 + 7 + 8 + 2) >> 2 = 7.
  EXPECT_THAT(grays(pyramid.image(1)), ElementsAre(7));
  eim_PyramidalImage other;
  other.depth(2);
  other = eim_testGray(2, 2, {1, 1, 1, 1});
  pyramid -= other;
  // Level 0 becomes {4, 5, 6, 7}, and (22 + 2) >> 2 = 6.
  EXPECT_THAT(grays(pyramid.image(1)), ElementsAre(6));
  other = eim_testGray(4, 4, std::vector<uint8>(16, 1));
  // A 4 x 4 pyramid operand against the 2 x 2 base fails the size check in combine().
  EXPECT_EQ(ebs_errorOf([&] { pyramid *= other; }),
            "ert_RangeError eim_Image& eim_PyramidalImage::operator*=( const eim_Image& imageA ): "
            "images differ in size");

  // A plain gray image compares false without reaching the raising overload.
  EXPECT_FALSE(pyramid == eim_testGray(2, 2, {1, 2, 3, 4}));
  // A pyramid operand reaches the overload that always raises.
  EXPECT_EQ(ebs_errorOf([&] { (void)(pyramid == static_cast<const eim_Image&>(other)); }),
            "ert_NotImplementedError bool eim_PyramidalImage::operator==( const "
            "eim_PyramidalImage& /* pyramidalImageA */ ) const: not impleneted");

  egr_TestGraphics target;
  pyramid.paint(target, 1, 2);
  // One draw of the 2 x 2 base image at (1, 2).
  EXPECT_THAT(target.log(), ElementsAre("bitmap 1 2 2 2 0 0 2 2"));
}

TEST_F(PyramidalImageTest, RecordsStopAfterTheVersion) {
  const eim_PyramidalImage pyramid;
  esm_OutMemStream text(esm_IO_ASCII);
  EXPECT_EQ(ebs_errorOf([&] { pyramid.write(text); }),
            "ert_NotImplementedError write(esm_OutStream& outA) not yet implemented");
  // Header and version reach the text stream before the raise.
  EXPECT_EQ(ebs_bytesOf(text), "eim_PyramidalImage 1.00 ");
  esm_OutMemStream binary(esm_IO_BINARY);
  EXPECT_EQ(ebs_errorOf([&] { pyramid.write(binary); }),
            "ert_NotImplementedError write( esm_OutStream& outA ) not yet implemented");
  // The binary stream holds exactly the bytes the helper builds for id 0x4012.
  EXPECT_EQ(ebs_bytesOf(binary), ebs_binaryHeader(0x4012));
  ebs_storeSeed(pyramid, ebs_bytesOf(text), esm_IO_ASCII);
  ebs_storeSeed(pyramid, ebs_bytesOf(binary), esm_IO_BINARY);

  eim_PyramidalImage read;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(read, "eim_PyramidalImage 1.00 ", esm_IO_ASCII); }),
            "ert_NotImplementedError read(esm_InStream& inA) not yet implemented");
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(read, ebs_binaryHeader(0x4012), esm_IO_BINARY); }),
            "ert_NotImplementedError read( esm_InStream& inA ) not yet implemented");
  // Version 1.01 is above the 1.00 this reader accepts.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, "eim_PyramidalImage 1.01 ", esm_IO_ASCII); }),
              HasSubstr("higher version number"));
  eim_PyramidalImagePtr loaded;
  const std::string record = ebs_binaryHeader(0x4012);
  esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
  // Loading through the pointer ends in the same binary read.
  EXPECT_EQ(ebs_errorOf([&] { loaded.load(in); }),
            "ert_NotImplementedError read( esm_InStream& inA ) not yet implemented");
  ebs_ObjectPtr made;
  // Ownership of the created object passes to the pointer.
  made.adopt(eim_create(0x4012));
  EXPECT_EQ(made->pid().id(), 0x4012u);
}

}  // namespace pyramidal_image_test
