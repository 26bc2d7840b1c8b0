// The colour roll channels and angle map: what differs from the gray twins
// (the luminance variance of the four-channel tables, the colour features,
// the refusals of a record) and their records.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vcf/AngleMap.h"
#include "vision/zendrik_legacy/vcf/ChannelArr.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/Image3C.h"
#include "vision/zendrik_legacy/vcf/RectFeature.h"

namespace {

using ::testing::HasSubstr;

class ColorChannelsTest : public testing::Test {
 protected:
  // Registers the module's classes once, before any test of the suite, so records naming vcf
  // classes can be read.
  static void SetUpTestSuite() { vcf_init(); }
};

// A colour rectangle feature on 4 x 4 patches, one stage with one item on
// channel 0 adding nothing, threshold thresholdA; pose (roll, roll dev 20,
// pan).
vcf_RectFeature colorFeature(float rollA, float panA, float thresholdA) {
  vcf_RectFeature f;
  f.dataE.patchWidthE = 4;
  f.dataE.patchHeightE = 4;
  // 1/16 is the inverse of the 16 pixels of a 4 x 4 patch.
  f.invAreaE = 1.0f / 16.0f;
  f.dataE.stageSizeArrE.size(1, false);
  f.dataE.rejThrArrE.size(1, false);
  f.dataE.itemsE.size(1, false);
  f.dataE.stageSizeArrE[0] = 1;
  f.dataE.rejThrArrE[0] = thresholdA;
  // Item at x 1, y 0, one pixel wide and two high. The type 18 * 4 = 72 means shape 18 (the
  // single-rectangle pattern) on channel 0, since a type is shape × 4 + channel.
  EXPECT_TRUE(f.dataE.itemsE[0].create(4, 4, 1, 0, 1, 2, 18 * 4));
  f.dataE.specsE.rollE = rollA;
  f.dataE.specsE.rollDevE = 20.0f;
  f.dataE.specsE.panE = panA;
  // Makes every stage of the cascade active after the stage arrays were filled by hand.
  f.resetActiveStages();
  return f;
}

// Records, in call order, the channel index, opinion status and pan of each feed; the members are
// mutable because feed is const.
struct ColorFeedRecorder {
  void feed(const vcf_Patch&, const vcf_Opinion& opinionA, const vcf_Specs& specsA,
            int32 indexA) const {
    calls.push_back(indexA);
    statuses.push_back(opinionA.statusE);
    pans.push_back(specsA.panE);
  }
  mutable std::vector<int32> calls;
  mutable std::vector<int32> statuses;
  mutable std::vector<float> pans;
};

TEST_F(ColorChannelsTest, QuickEvaluateOnLuminance) {
  vcf_ChannelArr arr;
  arr.addFeature(colorFeature(0, 30, -1.0f));
  arr.addFeature(colorFeature(0, 0, 1.0f));
  // Roll start -45 and range 90 on 4 x 4 patches; the first feature (pan 30) yields itself and its
  // mirror with pan -30, the second (pan 0) one channel.
  arr.init(-45, 90, 4, 4);
  ASSERT_EQ(arr.channels(), 3);  // unturned, mirrored, then the second feature
  EXPECT_EQ(arr.channel(1).specs().panE, -30.0f);

  // Channel 0 (red, taken as luminance) flat at 90, the others varying: the
  // luminance variance is 0.
  eim_RGBByteImage rgb(4, 4, false);
  for (int32 i = 0; i < 16; ++i) {
    // Red stays 90 while green steps by 15 and blue falls by 1, so only channels other than 0
    // vary.
    rgb.pixels()[i] = ebs_RGBByte(90, static_cast<uint8>(i * 15), static_cast<uint8>(255 - i));
  }
  vcf_Image3C image;
  image = rgb;
  vcf_PatchBuf buf;
  vcf_Patch patch;
  image.getPatch(patch, buf);
  EXPECT_EQ(arr.quickEvaluate(patch, 0.0f), 0);

  // Luminance 0 and 10 alternating by column: variance 25.
  for (int32 i = 0; i < 16; ++i) image.pixels()[3 * i] = static_cast<uint8>(i % 2 * 10);
  image.getPatch(patch, buf);
  // A variance equal to the minimum is rejected; at 24.99 the patch passes with two active
  // channels, the second being channel 1.
  EXPECT_EQ(arr.quickEvaluate(patch, 25.0f), 0);
  EXPECT_EQ(arr.quickEvaluate(patch, 24.99f), 2);
  EXPECT_EQ(arr.activeIndex(1), 1);

  ColorFeedRecorder recorder;
  arr.evaluate(patch, recorder);
  EXPECT_EQ(recorder.calls, (std::vector<int32>{0, 1, 2}));
  // The item adds nothing, so each response is 0. That is at least the threshold -1 of channels 0
  // and 1 (status 0) but below the threshold 1 of channel 2 (status -1).
  EXPECT_EQ(recorder.statuses, (std::vector<int32>{0, 0, -1}));
  EXPECT_EQ(recorder.pans, (std::vector<float>{30, -30, 0}));
}

TEST_F(ColorChannelsTest, Records) {
  vcf_ChannelArr arr;
  arr.addFeature(colorFeature(0, 30, -1.0f));
  ebs_expectRoundTrip(arr);
  // Each triple is the text to replace, its replacement and the expected error: an empty
  // reference, then a vcf_PatchSize in place of the feature.
  ebs_expectEditsRefused(
      arr, {{"ebs_ObjectRef to vcf_RectFeature",
             "ebs_ObjectRef to NULL\nebs_ObjectRef to vcf_RectFeature",
             "ert_Error esm_InStream& vcf_ChannelArr::read( esm_InStream& inA ):\nmissing "
             "feature"},
            {"ebs_ObjectRef to vcf_RectFeature",
             "ebs_ObjectRef to vcf_PatchSize 1.00\nwidth = 4\nheight = 4\nebs_ObjectRef to "
             "vcf_RectFeature",
             "esm_InStream& vcf_ChannelArr::read( esm_InStream& inA ):\ninvalid feature "
             "(vcf_PatchSize); must inherit vcf_Feature"}});
  // Assigning an object of another class through an ebs_Object reference is refused by name.
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(arr) = vcf_AngleMap(); }),
              HasSubstr("cannot convert class 'vcf_AngleMap&' into 'vcf_ChannelArr&'"));

  ebs_FloatArr src;
  ebs_FloatArr dst;
  src.add(30);
  src.add(60);
  dst.add(20);
  dst.add(70);
  vcf_AngleMap map(src, dst);
  EXPECT_EQ(map.map(-100.0f), -96.666664f);
  ebs_expectRoundTrip(map);
  vcf_AngleMap listed;
  // The anchor-list text form must give the same binary record as the map built from the two
  // arrays.
  ebs_readText(listed, "vcf_AngleMap 1.00\nanchor list: 30 -> 20 60 -> 70 end_of_list\n");
  EXPECT_EQ(ebs_recordOf(listed, esm_IO_BINARY), ebs_recordOf(map, esm_IO_BINARY));
  src.add(45);
  // src is now 30, 60, 45; anchor 2 (45) is not above 60, so the constructor refuses; src serves
  // as both arrays.
  EXPECT_EQ(ebs_errorOf([&] { vcf_AngleMap(src, src); }),
            "ert_Error vcf_AngleMap::vcf_AngleMap( const ebs_FloatArr& srcArrA, const "
            "ebs_FloatArr& dstArrA ):\nsrc anchor 2 (45) does not ascend");
}

}  // namespace
