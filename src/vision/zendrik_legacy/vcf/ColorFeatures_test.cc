// The colour compact features: items on one channel of the colour tables,
// the rectangle cascade against its gray twin, quad and wave items on a
// channel, integrity and records.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/QuadFeature.h"
#include "vision/zendrik_legacy/vcf/RectFeature.h"
#include "vision/zendrik_legacy/vcf/WaveFeature.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

namespace {

using ::testing::HasSubstr;

class ColorFeaturesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcf_init(); }
};

// A colour image (YRGB tables, so channels 1 to 3 are the pixels' bytes)
// and a patch over the whole of it.
struct ColorScene {
  ColorScene(int32 widthA, int32 heightA, uint32 seedA)
      : width(widthA), height(heightA), image(widthA, heightA, false) {
    for (int32 i = 0; i < widthA * heightA; ++i) {
      // The multiplier scatters the bits of each index so every seed gives distinct, repeatable
      // pixels; the top three bytes become red, green and blue.
      uint32 hash = (static_cast<uint32>(i) * 5 + seedA) * 2654435761u;
      image.pixels()[i] = ebs_RGBByte(hash >> 24, (hash >> 16) & 255, (hash >> 8) & 255);
    }
  }
  // Channel 0 .. 3 (Y, R, G, B) of a pixel.
  int32 channel(int32 xA, int32 yA, uint32 kA) const {
    const ebs_RGBByte& p = image.pixels()[yA * width + xA];
    switch (kA) {
      case 0:
        // Channel 0 is the luminance of the three bytes, the value the Y table holds.
        return ebs_luminance(p.rE, p.gE, p.bE);
      case 1:
        return p.rE;
      case 2:
        return p.gE;
      default:
        return p.bE;
    }
  }
  const vcf_Patch& patch() {
    // Rebuilds the YRGB tables into buf on each call and returns the same member, so a reference
    // from an earlier call sees the newest tables.
    patchE.create(image, vcf_YRGB, buf);
    return patchE;
  }
  // One channel as a gray image with its tables.
  const vlf_Patch& grayPatch(uint32 kA) {
    gray.resize(static_cast<size_t>(width * height));
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = 0; x < width; ++x) gray[static_cast<size_t>(y * width + x)] =
          static_cast<uint8>(channel(x, y, kA));
    }
    // The gray tables are built from a copy of one channel, so the gray feature reads exactly the
    // values the colour item reads on that channel.
    grayPatchE.create(gray.data(), width, height, grayIntegral, graySquared);
    return grayPatchE;
  }

  int32 width;
  int32 height;
  eim_RGBByteImage image;
  vcf_PatchBuf buf;
  vcf_Patch patchE;
  std::vector<uint8> gray;
  ebs_IntArr grayIntegral;
  ebs_IntArr graySquared;
  vlf_Patch grayPatchE;
};

// The pattern sums of the rectangle patterns counted pixel by pixel.
const int32 kPatternCols[19] = {2, 3, 4, 1, 1, 1, 3, 2, 2, 2, 2, 2, 3, 3, 2, 2, 3, 2, 1};
// Shape s is a grid of kPatternCols[s] × kPatternRows[s] cells whose weights are stored row by
// row. For example, shape 1 is three cells in a row weighted 1, -2, 1, and shape 6 is a 3 × 3 grid
// with -8 in the centre.
const int32 kPatternRows[19] = {1, 1, 1, 2, 3, 4, 3, 2, 2, 2, 2, 2, 2, 2, 3, 3, 2, 3, 1};
const int32 kPatternWeights[19][9] = {
    {1, -1},          {1, -2, 1},       {1, -1, -1, 1},   {1, -1},
    {1, -2, 1},       {1, -1, -1, 1},   {1, 1, 1, 1, -8, 1, 1, 1, 1},
    {1, -1, -1, 1},   {1, -3, 1, 1},    {1, 1, 1, -3},    {1, 1, -3, 1},
    {-3, 1, 1, 1},    {1, -5, 1, 1, 1, 1}, {1, 1, 1, 1, -5, 1}, {1, 1, 1, -5, 1, 1},
    {1, 1, -5, 1, 1, 1}, {1, -1, 1, -1, 1, -1}, {1, -1, -1, 1, 1, -1}, {1}};

// Sums weight × pixel over every cell of the item's pattern on the item's channel. Cell (r, c)
// covers w × h pixels starting at x + c × w, y + r × h. For example, shape 0 with w 2 at x 1
// covers x 1 to 2 with weight 1 and x 3 to 4 with -1.
int32 patternSum(const ColorScene& sceneA, const vcf_RectData& itemA) {
  uint32 shape = itemA.shape();
  int32 sum = 0;
  for (int32 r = 0; r < kPatternRows[shape]; ++r) {
    for (int32 c = 0; c < kPatternCols[shape]; ++c) {
      for (int32 y = 0; y < itemA.hE; ++y) {
        for (int32 x = 0; x < itemA.wE; ++x) {
          sum += kPatternWeights[shape][r * kPatternCols[shape] + c] *
                 sceneA.channel(itemA.xE + c * itemA.wE + x, itemA.yE + r * itemA.hE + y,
                                itemA.channel());
        }
      }
    }
  }
  return sum;
}

TEST_F(ColorFeaturesTest, RectItemsReadTheirChannel) {
  ColorScene scene(20, 16, 1);
  const vcf_Patch& patch = scene.patch();
  // Types 0, 3, ..., 75 step through all four channels and shapes 0 to 18, since type = shape × 4
  // + channel and the last valid type is 75.
  for (uint32 type = 0; type < 76; type += 3) {
    vcf_RectData item;
    ASSERT_TRUE(item.create(20, 16, 1, 2, 2, 2, type)) << type;
    // A weight of 1 lets the response be compared with the raw pattern sum.
    item.argWeightE = 1;
    // 84 is (20 + 1) × 4, the row stride of the four-channel table for a 20-wide patch, matching
    // 76 for 18 and 68 for 16 below.
    EXPECT_EQ(item.response(patch.intPtr(), 84), patternSum(scene, item)) << type;
  }
  vcf_RectData item;
  // Type 76 would be shape 19, past the 19 shapes, so create refuses.
  EXPECT_FALSE(item.create(20, 16, 0, 0, 1, 1, 76));
  item.typeE = 76;
  EXPECT_EQ(ebs_errorOf([&] { item.inside(20, 16); }),
            "ert_Error bool vcf_RectData::inside( int32 patchWidthA, int32 patchHeightA ) const:\n"
            "invalid type");
  EXPECT_EQ(ebs_errorOf([&] { item.rotateRight(16); }),
            "ert_Error void vcf_RectData::rotateRight( int32 patchHeightA ): unhandled type '76'");
  // A type forced out of range makes inside and rotateRight throw, while the response yields 0.
  EXPECT_EQ(item.response(patch.intPtr(), 84), 0);

  // Shape 0 on channel 1: mirroring keeps the type and inverts the item; a
  // clockwise turn makes it shape 3 on channel 1.
  ASSERT_TRUE(item.create(20, 16, 1, 2, 2, 2, 1));
  item.argOffsetE = 5 << 24;
  item.actArrE[0] = 9;
  vcf_RectData mirrored = item;
  mirrored.mirrorX(20);
  EXPECT_EQ(mirrored.typeE, 1);
  // Shape 0 spans two cells of width 2, four pixels from x 1, so the mirrored left edge is 20 - 5
  // = 15.
  EXPECT_EQ(mirrored.xE, 20 - (1 + 4));
  // The offset is reflected about 0x0FFFFFFF and the 16 bins are reversed, bin 0 moving to bin 15.
  EXPECT_EQ(mirrored.argOffsetE, 0x0FFFFFFF - (5 << 24));
  EXPECT_EQ(mirrored.actArrE[15], 9);
  vcf_RectData turned = item;
  turned.rotateRight(16);
  // 13 = shape 3 (two cells stacked) × 4 + channel 1; turning leaves the offset alone.
  EXPECT_EQ(turned.typeE, 13);
  EXPECT_EQ(turned.argOffsetE, 5 << 24);
}

TEST_F(ColorFeaturesTest, RectItemRecords) {
  vcf_RectData item;
  ASSERT_TRUE(item.create(8, 8, 1, 2, 1, 1, 29));
  const std::string text = ebs_textOf(item);
  // 29 = 7 × 4 + 1, written as shape 7 on channel 1.
  EXPECT_EQ(text.substr(0, text.find('\n')), "x = 1 y = 2 w = 1 h = 1 shape = 7 color = 1");
  vcf_RectData back;
  ebs_readText(back, text);
  EXPECT_EQ(back.typeE, 29);
  EXPECT_EQ(back.argWeightE, item.argWeightE);
  esm_OutMemStream binary(esm_IO_BINARY);
  item.write(binary);
  // The binary record holds x, y, w, h and the type 0x1D as single bytes, then 0 and the arg
  // weight as raw values, then 17 zero bytes.
  EXPECT_EQ(ebs_bytesOf(binary), std::string("\x01\x02\x01\x01\x1D", 5) + ebs_rawBytes(0) +
                                     ebs_rawBytes(item.argWeightE) + std::string(17, '\0'));
  const std::string rest = text.substr(text.find('\n'));
  // Shape 19 and channel 4 are out of range. 1073741831 is 2^30 + 7, so shape × 4 + colour in 32
  // bits would wrap back to 29; the reader must refuse it all the same.
  for (const char* line : {"x = 1 y = 2 w = 1 h = 1 shape = 19 color = 1",
                           "x = 1 y = 2 w = 1 h = 1 shape = 7 color = 4",
                           "x = 1 y = 2 w = 1 h = 1 shape = 1073741831 color = 1"}) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(back, line + rest); }),
                HasSubstr("is no rectangle item"))
        << line;
  }
}

// The same cascade as a gray feature on luminance and as a colour feature
// on channel 0: stage s holds one item of the given patterns.
template <class Feature>
Feature cascadeOf(int32 typeStepA) {
  // A 12 x 12 cascade with one item per stage. Item s sits at x s, y 1, two wide and three high,
  // in shapes 0, 7, 12 and 17. The gray feature takes the shape as type (step 1); the colour
  // feature takes shape × 4, which is channel 0, the luminance.
  Feature feature;
  feature.dataE.patchWidthE = 12;
  feature.dataE.patchHeightE = 12;
  feature.invAreaE = 1.0f / 144.0f;
  const uint32 shapes[4] = {0, 7, 12, 17};
  feature.dataE.stageSizeArrE.size(4, false);
  feature.dataE.rejThrArrE.size(4, false);
  feature.dataE.itemsE.size(4, false);
  for (int32 s = 0; s < 4; ++s) {
    feature.dataE.stageSizeArrE[s] = 1;
    // Stage 2 alone has a real threshold, 0.4, so some patches pass and some are rejected.
    feature.dataE.rejThrArrE[s] = s == 2 ? 0.4f : -2.0f;
    auto& item = feature.dataE.itemsE[s];
    EXPECT_TRUE(item.create(12, 12, s, 1, 2, 3, shapes[s] * static_cast<uint32>(typeStepA)));
    item.argOffsetE = 8 << 24;
    // Bins run from -20 to 25 in steps of 3, identical in both features.
    for (int32 i = 0; i < 16; ++i) item.actArrE[i] = static_cast<int8>(3 * i - 20);
    item.actShiftE = 11;
  }
  feature.resetActiveStages();
  // checkIntegrity throws on an inconsistent feature, so a bad cascade fails here rather than in
  // the comparison.
  feature.checkIntegrity();
  return feature;
}

TEST_F(ColorFeaturesTest, RectCascadeAgreesWithTheGrayOneOnLuminance) {
  vlf_CompactRectFeature gray = cascadeOf<vlf_CompactRectFeature>(1);
  vcf_RectFeature color = cascadeOf<vcf_RectFeature>(4);
  // Index 0 counts accepted patches (result 0), index 1 rejected ones.
  int32 decisions[2] = {0, 0};
  for (uint32 seed = 0; seed < 12; ++seed) {
    ColorScene scene(12, 12, seed);
    vlf_Opinion grayOpinion;
    vcf_Opinion colorOpinion;
    int32 grayResult = gray.evaluate(scene.grayPatch(0), grayOpinion);
    EXPECT_EQ(color.evaluate(scene.patch(), colorOpinion), grayResult) << seed;
    EXPECT_EQ(colorOpinion.stageE, grayOpinion.stageE);
    EXPECT_EQ(colorOpinion.activityE, grayOpinion.activityE);
    EXPECT_EQ(color.activity(scene.patch()), gray.activity(scene.grayPatch(0)));
    float invDev = scene.patch().explicitInvDev(0);
    // Both features get the same inverse deviation of channel 0, so only the item responses are
    // compared.
    EXPECT_EQ(color.evaluate(scene.patch(), invDev), gray.evaluate(scene.grayPatch(0), invDev));
    ++decisions[grayResult == 0 ? 0 : 1];
  }
  EXPECT_GT(decisions[0], 0);  // the cases pass and fail
  EXPECT_GT(decisions[1], 0);

  // A patch flat in luminance is rejected, whatever its colour.
  ColorScene flat(12, 12, 0);
  for (int32 i = 0; i < 144; ++i) flat.image.pixels()[i] = ebs_RGBByte(50, 60, 70);
  vcf_Opinion opinion;
  EXPECT_EQ(color.evaluate(flat.patch(), opinion), -1);
  // No stage was counted, so the flat luminance patch is turned away before any stage is counted.
  EXPECT_EQ(opinion.stagesE, 0u);
}

TEST_F(ColorFeaturesTest, RectFeatureRecords) {
  vcf_RectFeature feature = cascadeOf<vcf_RectFeature>(4);
  feature.minVarianceE = 3.0f;
  feature.dataE.specsE.colorFormatE = vcf_YUV0;
  ebs_ObjectPtr back = ebs_expectRoundTrip(feature);
  const vcf_RectFeature& read = static_cast<const vcf_RectFeature&>(*back);
  // 68 = shape 17 × 4 + channel 0, read back unchanged.
  EXPECT_EQ(read.dataE.itemsE[3].typeE, 68);
  EXPECT_EQ(read.dataE.specsE.colorFormatE, vcf_YUV0);

  const std::string record = ebs_recordOf(feature, esm_IO_ASCII);
  EXPECT_EQ(record.substr(0, record.find("stage size arr")),
            "vcf_RectFeature 1.00\npatch width =    12\npatch height =   12\n"
            "inv area =       0.00694444\nmin variance =   3\n");
  std::string tooMany = record;
  // The text "active stages = 4" is 17 characters; stage count 4 allows at most 4.
  tooMany.replace(tooMany.find("active stages = 4"), 17, "active stages = 5");
  std::string empty = record;
  // Setting "w = 2" (5 characters) to w = 0 gives an item with no area.
  empty.replace(empty.find("w = 2"), 5, "w = 0");
  for (const auto& bad : {std::make_pair(tooMany, "vcf_RectFeature::checkIntegrity() const:\n"
                                                  "5 active stages exceed the stage count 4"),
                          std::make_pair(empty, "has no area")}) {
    vcf_RectFeature target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, bad.first); }), HasSubstr(bad.second));
  }
  vcf_RectFeature moved = feature;
  moved.roll(90.0f);
  // Rolling by 90 turns item 0 from shape 0 into shape 3, type 12; rolling back restores the
  // record exactly.
  EXPECT_EQ(moved.dataE.itemsE[0].typeE, 3 * 4);
  moved.roll(-90.0f);
  EXPECT_EQ(ebs_recordOf(moved, esm_IO_ASCII), record);
  EXPECT_THAT(ebs_errorOf([&] { moved.mirror(30.0f); }),
              HasSubstr("vcf_RectFeature::mirror( float angleA ):\nonly angle values 0, 90"));
}

// The quad response counted pixel by pixel on the item's channel.
double quadResponse(const ColorScene& sceneA, const vcf_QuadData& itemA) {
  double signedSum = 0.0;
  double sum = 0.0;
  double squares = 0.0;
  for (int32 y = 0; y < 4 * itemA.hE; ++y) {
    for (int32 x = 0; x < 4 * itemA.wE; ++x) {
      double p = sceneA.channel(itemA.xE + x, itemA.yE + y, itemA.colorE);
      signedSum += ((itemA.sigE >> (4 * (y / itemA.hE) + x / itemA.wE)) & 1) ? p : -p;
      sum += p;
      squares += p * p;
    }
  }
  double n = 16.0 * itemA.wE * itemA.hE;
  return signedSum / std::sqrt(n * squares - sum * sum);
}

TEST_F(ColorFeaturesTest, QuadItemsOnAChannel) {
  ColorScene scene(18, 14, 4);
  // Channel 2 flat at 200 makes the normaliser zero; the item must then answer exactly 0.
  for (int32 i = 0; i < 18 * 14; ++i) scene.image.pixels()[i].gE = 200;  // channel 2 flat
  const vcf_Patch& patch = scene.patch();
  for (int32 color = 0; color < 4; ++color) {
    for (uint16 sig : {0x0001, 0xA5C3, 0xFFFF}) {
      vcf_QuadData item;
      // Item at x 1, y 2 with cells 4 × 3: 16 × 12 pixels, ending at x 17 and y 14 of the 18 × 14
      // patch; 76 = 19 × 4 is the stride.
      ASSERT_TRUE(item.create(18, 14, 1, 2, 4, 3, sig, color));
      float response = item.response(patch.intPtr(), patch.sqrPtr(), 76, 0.0f);
      if (color == 2) {
        EXPECT_EQ(response, 0.0f);
      } else {
        double expected = quadResponse(scene, item);
        // The tolerance allows float against double: a relative 1e-5 plus 1e-7 for results near 0.
        EXPECT_NEAR(response, expected, 1e-5 * std::fabs(expected) + 1e-7) << color << " " << sig;
      }
    }
  }
  vcf_QuadData item;
  // Channel 4 is refused, and checkIntegrity names the colour.
  EXPECT_FALSE(item.create(18, 14, 0, 0, 1, 1, 0, 4));
  EXPECT_THAT(ebs_errorOf([&] { item.checkIntegrity(18, 14); }), HasSubstr("color (4)"));
  ASSERT_TRUE(item.create(18, 14, 0, 0, 2, 2, 0x00FF, 3));
  vcf_QuadData turned = item;
  turned.rotateRight(14);
  // After the turn the width is the old height 14; turning and mirroring keep channel 3.
  turned.mirrorX(14);
  EXPECT_EQ(turned.colorE, 3);
}

TEST_F(ColorFeaturesTest, QuadFeatureRecords) {
  vcf_QuadFeature feature;
  feature.dataE.patchWidthE = 8;
  feature.dataE.patchHeightE = 8;
  feature.dataE.stageSizeArrE.size(1, false);
  feature.dataE.stageSizeArrE[0] = 2;
  feature.dataE.rejThrArrE.size(1, false);
  feature.dataE.rejThrArrE[0] = 0.5f;
  feature.dataE.itemsE.size(2, false);
  ASSERT_TRUE(feature.dataE.itemsE[0].create(8, 8, 0, 0, 2, 2, 0x1234, 1));
  ASSERT_TRUE(feature.dataE.itemsE[1].create(8, 8, 4, 4, 1, 1, 0xFEDC, 2));
  feature.dataE.itemsE[1].argWeightE = 3.5f;
  feature.resetActiveStages();
  ebs_ObjectPtr back = ebs_expectRoundTrip(feature);
  // The second item's channel 2 must survive the round trip.
  EXPECT_EQ(static_cast<const vcf_QuadFeature&>(*back).dataE.itemsE[1].colorE, 2);

  const std::string item = ebs_textOf(feature.dataE.itemsE[1]);
  EXPECT_EQ(item.substr(0, item.find("arg weight")),
            "x = 4 y = 4 w = 1 h = 1 sig = 65244\ncolor = 2\n");
  esm_OutMemStream binary(esm_IO_BINARY);
  feature.dataE.itemsE[1].write(binary);
  // x, y, w, h as bytes, sig as a raw uint16 and the colour as a byte, then the weight 3.5, 0.0
  // and 32 zero bytes.
  EXPECT_EQ(ebs_bytesOf(binary), std::string("\x04\x04\x01\x01", 4) +
                                     ebs_rawBytes(uint16{0xFEDC}) + "\x02" + ebs_rawBytes(3.5f) +
                                     ebs_rawBytes(0.0f) + std::string(32, '\0'));
  std::string record = ebs_recordOf(feature, esm_IO_ASCII);
  std::string wrongChannel = record;
  // "color = 2" is 9 characters long; channel 9 is out of range.
  wrongChannel.replace(wrongChannel.find("color = 2"), 9, "color = 9");
  std::string tooMany = record;
  tooMany.replace(tooMany.find("active stages = 1"), 17, "active stages = 3");
  for (const auto& bad : {std::make_pair(wrongChannel, "color (9) is not a channel 0 .. 3"),
                          std::make_pair(tooMany, ":\n3 active stages exceed the stage count 1")}) {
    vcf_QuadFeature target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, bad.first); }), HasSubstr(bad.second));
  }
  // On a flat patch both items answer 0: bins at offset 0 give activation 0.
  ColorScene flat(8, 8, 0);
  for (int32 i = 0; i < 64; ++i) flat.image.pixels()[i] = ebs_RGBByte(1, 2, 3);
  vcf_Opinion opinion;
  // An activity of 0 is below the stage threshold 0.5, so the patch is rejected in the first
  // stage.
  EXPECT_EQ(feature.evaluate(flat.patch(), opinion), -1);
  EXPECT_EQ(opinion.stagesE, 1u);
  EXPECT_EQ(opinion.activityE, 0.0f);
}

TEST_F(ColorFeaturesTest, WaveItemsAndRecords) {
  ColorScene scene(16, 16, 6);
  vcf_WaveData item;
  ASSERT_TRUE(item.create(16, 16, 1, 1, 4, 4, 3, 0.6f, 0.7f, 2.0f, 3));
  EXPECT_EQ(item.colorE, 3u);
  vlf_CompactWaveData gray;
  // Copying only the wave cells into a gray item lets both items be compared on identical
  // geometry.
  static_cast<vlf_WaveCells&>(gray) = item;
  float meanFactor = vlf_waveMeanFactor(3);
  const vcf_Patch& patch = scene.patch();
  const vlf_Patch& grayPatch = scene.grayPatch(3);
  // The colour item on channel 3 with stride 68 must match the gray item on a copy of channel 3
  // with stride 17.
  EXPECT_EQ(item.response(patch.intPtr(), patch.sqrPtr(), 68, 3, 0.0f, meanFactor),
            gray.response(grayPatch.intPtr(), grayPatch.sqrPtr(), 17, 3, 0.0f, meanFactor));
  // Both modules use the same sine table.
  EXPECT_EQ(&vcf_sin256TblG[0], &vlf_sin256TblG[0]);
  EXPECT_FALSE(item.create(16, 16, 1, 1, 4, 4, 3, 0.6f, 0.7f, 2.0f, 5));
  EXPECT_THAT(ebs_errorOf([&] { item.create(16, 16, 0, 0, 1, 1, 3, 9.0f, 0.0f, 2.0f, 1); }),
              HasSubstr("bool vcf_WaveData::create( .... ):\nkx (367) out of range"));
  EXPECT_EQ(item.colorE, 5u);  // the refused create kept it

  vcf_WaveFeature feature;
  feature.dataE.patchWidthE = 16;
  feature.dataE.patchHeightE = 16;
  feature.colsE = 3;
  feature.dataE.stageSizeArrE.size(1, false);
  feature.dataE.stageSizeArrE[0] = 1;
  feature.dataE.rejThrArrE.size(1, false);
  feature.dataE.rejThrArrE[0] = -1.0f;
  feature.dataE.itemsE.size(1, false);
  ASSERT_TRUE(feature.dataE.itemsE[0].create(16, 16, 1, 1, 4, 4, 3, 0.6f, 0.7f, 2.0f, 2));
  feature.resetActiveStages();
  // No acceptance thresholds: the record reads back with the largest float.
  std::string record = ebs_recordOf(feature, esm_IO_ASCII);
  EXPECT_THAT(record, HasSubstr("cols =           3\nstage size arr = "));
  EXPECT_THAT(record, HasSubstr("fpr arr =        ebs_FloatArr"));
  EXPECT_THAT(record, HasSubstr("active stages =  1\nx = 1"));
  EXPECT_THAT(record, HasSubstr("act shift = 0\ncolor = 2\n"));
  esm_OutMemStream binary(esm_IO_BINARY);
  feature.dataE.itemsE[0].write(binary);
  const std::string bytes = ebs_bytesOf(binary);
  // 8 + 8 + 32 + 4 = 52 bytes, the last four at offset 48 holding the channel as a uint32.
  ASSERT_EQ(bytes.size(), 8u + 8u + 32u + 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x01\x04\x04", 4));
  EXPECT_EQ(bytes.substr(48), ebs_rawBytes(uint32{2}));
  vcf_WaveFeature read;
  ebs_readText(read, record);
  ASSERT_EQ(read.accThrArrE.size(), 1);
  // The single acceptance threshold reads back as the largest float, 3.4028235e38.
  EXPECT_EQ(read.accThrArrE[0], 3.4028235e38f);
  ebs_expectRoundTrip(read);

  std::string pastTable = record;
  const std::string step = "gauss step = " + std::to_string(feature.dataE.itemsE[0].gaussStepE);
  // A gauss step of 90 would run past the table's last entry 256.
  pastTable.replace(pastTable.find(step), step.size(), "gauss step = 90");
  std::string tooMany = record;
  // The padded text "active stages =  1" is 18 characters long.
  tooMany.replace(tooMany.find("active stages =  1"), 18, "active stages =  2");
  std::string wrongChannel = record;
  wrongChannel.replace(wrongChannel.find("color = 2"), 9, "color = 4");
  for (const auto& bad : {std::make_pair(pastTable, "pass the last table entry 256"),
                          std::make_pair(tooMany, "vcf_WaveFeature::checkIntegrity() const:\n"
                                                  "2 active stages exceed the stage count 1"),
                          std::make_pair(wrongChannel, "color (4) is not a channel 0 .. 3")}) {
    vcf_WaveFeature target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, bad.first); }), HasSubstr(bad.second));
  }
  vcf_Opinion opinion;
  // With one stage at threshold -1 the patch is accepted (0), and the opinion records stage 1.
  EXPECT_EQ(read.evaluate(scene.patch(), opinion), 0);
  EXPECT_EQ(opinion.stageE, 1u);
}

}  // namespace
