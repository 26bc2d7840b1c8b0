// The stereo image: its sub type and type code, the two images made on
// first need, assignment, arithmetic, painting side by side and its record.
#include "vision/zendrik_legacy/eim/StereoImage.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace stereo_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class StereoImageTest : public testing::Test {
 protected:
  // Runs eim_init once for the whole suite, before any test creates an image.
  static void SetUpTestSuite() { eim_init(); }
};

// Lets the cases use raw codes such as 769 and 1537.
eim_ImageType typeOf(int32 codeA) { return static_cast<eim_ImageType>(codeA); }

// A byte pair whose left pixels are leftA and right pixels rightA.
eim_StereoImage grayPair(int32 widthA, int32 heightA, const std::vector<uint8>& leftA,
                         const std::vector<uint8>& rightA) {
  // Sizing first creates both byte images. Each is then replaced by a gray image, whose pixel list
  // must hold width x height values.
  eim_StereoImage pair;
  pair.size(widthA, heightA);
  *pair.leftImagePtr() = eim_testGray(widthA, heightA, leftA);
  *pair.rightImagePtr() = eim_testGray(widthA, heightA, rightA);
  return pair;
}

TEST_F(StereoImageTest, SubTypeCodesAndImagesMadeOnFirstNeed) {
  // code is passed to the constructor; subType and type are the values expected back; imageClass
  // is the class id both images must get on first access.
  struct Case {
    int32 code;
    int32 subType;
    int32 type;
    uint32 imageClass;
  };
  // 512 alone used to keep sub type 512, a pair of pairs without end.
  const Case cases[] = {{513, 1, 513, 0x4005}, {518, 6, 518, 0x4013}, {6, 6, 518, 0x4013},
                        {512, 1, 513, 0x4005}, {769, 257, 769, 0x4012}, {2, 2, 514, 0x4009}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const eim_StereoImage pair(typeOf(c.code));
    EXPECT_EQ(pair.imageSubType(), c.subType);
    EXPECT_EQ(pair.imageType(), c.type);
    EXPECT_EQ(pair.imageGrpType(), 512);
    EXPECT_EQ(pair.leftImagePtr()->pid().id(), c.imageClass);
    EXPECT_EQ(pair.rightImagePtr()->pid().id(), c.imageClass);
  }
  // eim_ImagePtr::create with any stereo code makes a pair; 512 alone reports 513, a pair of byte
  // images.
  for (int32 code : {512, 513, 518, 769}) {
    eim_ImagePtr made;
    made.create(typeOf(code));
    EXPECT_EQ(made->pid().id(), 0x4017u);
    EXPECT_EQ(made->imageType(), code == 512 ? 513 : code);
  }

  eim_StereoImage pair;
  EXPECT_EQ(pair.imageType(), 513);
  EXPECT_EQ(pair.width(), 0);
  pair.size(640, 480);
  // 7 is neither named side, so imagePtr gives the right image. width * 1000 + height packs 640 x
  // 480 into the single number 640480.
  for (eim_StereoComponent side : {eim_LeftImage, eim_RightImage, static_cast<eim_StereoComponent>(7)}) {
    const eim_Image& image = *pair.imagePtr(side);
    EXPECT_EQ(image.pid().id(), 0x4005u);
    EXPECT_EQ(image.width() * 1000 + image.height(), 640480);
  }
  EXPECT_EQ(pair.imagePtr(eim_RightImage).ptr(), pair.rightImagePtr().ptr());
  // 0 is not eim_LeftImage here, so it too gives the right image.
  EXPECT_EQ(pair.imagePtr(static_cast<eim_StereoComponent>(0)).ptr(), pair.rightImagePtr().ptr());
  EXPECT_EQ(pair.imagePtr(eim_LeftImage).ptr(), pair.leftImagePtr().ptr());
  // size() counts the pixels of the left image only.
  EXPECT_EQ(pair.size(), 640 * 480);

  pair.imageSubType(eim_BYTE_IMAGE);  // the same sub type keeps the images
  EXPECT_EQ(pair.width(), 640);
  // Every code with the 512 bit set is refused, and the images keep their width.
  for (int32 code : {512, 513, 1537}) {
    EXPECT_EQ(ebs_errorOf([&] { pair.imageSubType(typeOf(code)); }),
              "ert_Error void eim_StereoImage::imageSubType( eim_ImageType typeA ): a stereo image "
              "cannot hold images of type " + std::to_string(code));
  }
  EXPECT_EQ(pair.width(), 640);
  // A new sub type frees both images: width becomes 0, the type becomes 514, and the recreated
  // images have the float class.
  pair.imageSubType(eim_FLOAT_IMAGE);
  EXPECT_EQ(pair.imageType(), 514);
  EXPECT_EQ(pair.width(), 0);
  EXPECT_EQ(pair.leftImagePtr()->pid().id(), 0x4009u);
  pair.free();
  // After free, the right image is recreated at the float sub type, not at the default byte type.
  EXPECT_EQ(pair.rightImagePtr()->pid().id(), 0x4009u);
}

TEST_F(StereoImageTest, AssignsCombinesAndPaintsSideBySide) {
  const eim_StereoImage gray = grayPair(2, 1, {10, 20}, {30, 40});
  eim_StereoImage colour(eim_RGB_BYTE_IMAGE);
  // The pixels are converted into RGB: the second right pixel, 40, becomes green 40.
  colour = gray;  // the images convert to this pair's sub type
  EXPECT_EQ(colour.imageType(), 518);
  const auto& right = dynamic_cast<const eim_RGBByteImage&>(*colour.rightImagePtr());
  EXPECT_EQ(right.pixels()[1].gE, 40);
  // Copies and clones keep the pixel type; assignment converts.
  const eim_StereoImage colourCopy(colour);
  EXPECT_EQ(colourCopy.imageType(), 518);
  ebs_ObjectPtr clone = colour.clone();
  const eim_StereoImage& cloned = dynamic_cast<const eim_StereoImage&>(*clone);
  EXPECT_EQ(cloned.imageType(), 518);
  EXPECT_EQ(dynamic_cast<const eim_RGBByteImage&>(*cloned.rightImagePtr()).pixels()[1].gE, 40);
  eim_StereoImage copy(gray);
  EXPECT_THAT(eim_pixelsOf(dynamic_cast<const eim_ByteImage&>(*copy.rightImagePtr())), ElementsAre(30, 40));
  EXPECT_EQ(ebs_errorOf([&] { copy = static_cast<const eim_Image&>(eim_testGray(1, 1, {0})); }),
            "ert_Error operator=( const eim_Image& ) cannot copy image of type 'ByteImage'into "
            "StereoImage");
  // The base comparison passes here, so the pair comparison is reached, and it throws.
  EXPECT_EQ(ebs_errorOf([&] { (void)(copy == static_cast<const eim_Image&>(gray)); }),
            "ert_NotImplementedError bool eim_StereoImage::operator==( const eim_StereoImage& /* "
            "stereoImageA */ ) const: not impleneted");
  // The base comparison already fails against the colour pair, so no exception is raised.
  EXPECT_FALSE(copy == static_cast<const eim_Image&>(colour));

  copy += gray;
  EXPECT_THAT(eim_pixelsOf(dynamic_cast<const eim_ByteImage&>(*copy.leftImagePtr())), ElementsAre(20, 40));
  EXPECT_THAT(eim_pixelsOf(dynamic_cast<const eim_ByteImage&>(*copy.rightImagePtr())), ElementsAre(60, 80));
  // A single image is subtracted from both sides: {20, 40} - 5 gives {15, 35} and {60, 80} - 5
  // gives {55, 75}.
  copy -= eim_testGray(2, 1, {5, 5});
  EXPECT_THAT(eim_pixelsOf(dynamic_cast<const eim_ByteImage&>(*copy.leftImagePtr())), ElementsAre(15, 35));
  EXPECT_THAT(eim_pixelsOf(dynamic_cast<const eim_ByteImage&>(*copy.rightImagePtr())), ElementsAre(55, 75));

  eim_StereoImage wide;
  wide.size(100, 3);
  egr_TestGraphics target;
  wide.paint(target, 10, 5);
  // The left image is drawn at x 10 and the right at 10 + 100 + 4 = 114.
  EXPECT_THAT(target.log(), ElementsAre("bitmap 10 5 100 3 0 0 100 3", "bitmap 114 5 100 3 0 0 100 3"));
  target.clear();
  wide.paint(target, 10, 5, 41, 3);
  // With width 41, half is 20, so each side is 18 wide and the right side starts at 10 + 20 + 2 =
  // 32.
  EXPECT_THAT(target.log(), ElementsAre("bitmap 10 5 18 3 0 0 18 3", "bitmap 32 5 18 3 0 0 18 3"));
}

TEST_F(StereoImageTest, RecordHoldsBothImagesOfOneSetting) {
  const eim_StereoImage pair = grayPair(3, 2, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1});
  const eim_ByteImage left = eim_testGray(3, 2, {1, 2, 3, 4, 5, 6});
  const eim_ByteImage right = eim_testGray(3, 2, {6, 5, 4, 3, 2, 1});
  // The binary record is the pair's header followed directly by the left and the right image
  // records.
  EXPECT_EQ(ebs_recordOf(pair, esm_IO_BINARY),
            ebs_binaryHeader(0x4017) + ebs_recordOf(left, esm_IO_BINARY) +
                ebs_recordOf(right, esm_IO_BINARY));
  EXPECT_THAT(ebs_recordOf(pair, esm_IO_ASCII),
              HasSubstr("eim_StereoImage 1.00 " + ebs_recordOf(left, esm_IO_ASCII) +
                        ebs_recordOf(right, esm_IO_ASCII)));
  ebs_ObjectPtr back = ebs_expectRoundTrip(pair);
  const eim_StereoImage& read = dynamic_cast<const eim_StereoImage&>(*back);
  EXPECT_THAT(eim_pixelsOf(dynamic_cast<const eim_ByteImage&>(*read.rightImagePtr())), ElementsAre(6, 5, 4, 3, 2, 1));
  eim_StereoImage colour(eim_RGB_BYTE_IMAGE);
  colour.size(2, 1);
  ebs_expectRoundTrip(colour);
  // Reading a byte pair record into the colour pair makes its sub type 1 and its type 513.
  ebs_readRecord(colour, ebs_recordOf(pair, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_EQ(colour.imageType(), 513);  // the sub type follows the images read

  // A right image two pixels narrower: refused, both images kept.
  eim_StereoImage narrow;
  // The left image is 3 x 2 and the right 1 x 2. read installs both before checking, so after the
  // error the right width is 1 and the left width is 3.
  const std::string narrowRecord = ebs_binaryHeader(0x4017) + ebs_recordOf(left, esm_IO_BINARY) +
                                   ebs_recordOf(eim_testGray(1, 2, {7, 8}), esm_IO_BINARY);
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(narrow, narrowRecord, esm_IO_BINARY); }),
            "ert_Error esm_InStream& eim_StereoImage::read( esm_InStream& inA ): left and right "
            "image have different settings ");
  EXPECT_EQ(narrow.rightImagePtr()->width(), 1);
  EXPECT_EQ(narrow.width(), 3);

  // Pairs inside a pair, and classes that are no images, are refused.
  eim_StereoImage nested;
  // The first inner pair is refused when its class id is peeked, before anything is installed, so
  // the width stays 0.
  const std::string nestedRecord = ebs_binaryHeader(0x4017) + ebs_recordOf(pair, esm_IO_BINARY) +
                                   ebs_recordOf(pair, esm_IO_BINARY);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(nested, nestedRecord, esm_IO_BINARY); }),
              HasSubstr("a stereo image cannot hold stereo images"));
  EXPECT_EQ(nested.width(), 0);
  // A raised version number and a class name that is not an image are both refused.
  ebs_expectEditsRefused(pair, {{"1.00", "1.01", "higher version number"},
                                {"eim_ByteImage", "eim_Camera", "unsupported file format"}});
}

}  // namespace stereo_test
