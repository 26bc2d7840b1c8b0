// The colour cascade framework: colour integral tables, the colour patch
// and its buffer, overlap of detections, the colour records (specs,
// opinion, patch size), the colour feature interface, the colour sequence
// and the module's factory.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Patch.h"
#include "vision/zendrik_legacy/vcf/PatchSize.h"
#include "vision/zendrik_legacy/vcf/RectFeature.h"
#include "vision/zendrik_legacy/vcf/Sequence.h"
#include "vision/zendrik_legacy/vcf/Specs.h"

namespace {

using ::testing::HasSubstr;

// The fixture's SetUpTestSuite calls vcf_init once, before the first test of the suite runs.
class ColorPatchTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcf_init(); }
};

// Copies pixelsA into a new widthA x heightA image, pixel (x, y) at index y * widthA + x; pixelsA
// must hold at least widthA * heightA pixels.
eim_RGBByteImage rgbImage(int32 widthA, int32 heightA, const std::vector<ebs_RGBByte>& pixelsA) {
  eim_RGBByteImage image(widthA, heightA, false);
  for (int32 i = 0; i < widthA * heightA; ++i) image.pixels()[i] = pixelsA[static_cast<size_t>(i)];
  return image;
}

// Word k of entry (row, col) of a table over an image widthA wide.
uint32 word(const ebs_IntArr& tableA, int32 widthA, int32 rowA, int32 colA, int32 kA) {
  // The tables have heightA + 1 rows of widthA + 1 entries with four words per entry, one per
  // channel. For widthA = 1, word 0 of entry (1, 1) is at 4 * (1 * 2 + 1) = 12.
  return static_cast<uint32>(tableA[4 * (rowA * (widthA + 1) + colA) + kA]);
}

// The channels of a pixel in a format, from the conversion's formulas in
// floating point.
std::vector<int32> channelsOf(const ebs_RGBByte& pixelA, vcf_ColorFormat formatA) {
  double r = pixelA.rE;
  double g = pixelA.gE;
  double b = pixelA.bE;
  auto clamp = [](double vA) { return static_cast<int32>(vA < 0 ? 0 : (vA > 255 ? 255 : vA)); };
  // The luminance weights sum to 65536, so white (255, 255, 255) gives floor((255 * 65536 + 32768)
  // / 65536) = 255, while red (255, 0, 0) gives floor(5029748 / 65536) = 76.
  int32 y = static_cast<int32>(std::floor((19596 * r + 38469 * g + 7471 * b + 32768) / 65536));
  if (formatA == vcf_YRGB) return {y, pixelA.rE, pixelA.gE, pixelA.bE};
  // YRGB keeps the bytes after the luminance. Otherwise both chrominance values are offset by 128
  // and clamped to 0 .. 255, and the fourth word is 0; green's v, for example, is floor(-8607397 /
  // 65536) + 128 = -4, clamped to 0.
  return {y, clamp(std::floor((-9568 * r - 18874 * g + 28443 * b + 32768) / 65536) + 128),
          clamp(std::floor((40436 * r - 33883 * g - 6554 * b + 32768) / 65536) + 128), 0};
}

// Each colour goes into a 1 x 1 image whose tables have 2 x 2 entries. Entry (1, 1) holds the
// pixel's channels and the squared table their squares, while row 0 and column 0 stay zero.
TEST_F(ColorPatchTest, ConversionOfSingleColours) {
  const struct {
    ebs_RGBByte pixel;
    uint32 y, u, v;
  } colours[] = {{ebs_RGBByte(255, 255, 255), 255, 128, 128}, {ebs_RGBByte(255, 0, 0), 76, 91, 255},
                 {ebs_RGBByte(0, 0, 255), 29, 239, 102},      {ebs_RGBByte(0, 255, 0), 150, 55, 0},
                 {ebs_RGBByte(128, 128, 128), 128, 128, 128}};
  for (const auto& c : colours) {
    eim_RGBByteImage image = rgbImage(1, 1, {c.pixel});
    vcf_PatchBuf buf;
    vcf_Patch patch;
    patch.create(image, vcf_YUV0, buf);
    const uint32 expected[4] = {c.y, c.u, c.v, 0};
    for (int32 k = 0; k < 4; ++k) {
      EXPECT_EQ(word(buf.linE, 1, 1, 1, k), expected[k]) << k;
      EXPECT_EQ(word(buf.sqrE, 1, 1, 1, k), expected[k] * expected[k]) << k;
      EXPECT_EQ(word(buf.linE, 1, 0, 1, k), 0u);
      EXPECT_EQ(word(buf.linE, 1, 1, 0, k), 0u);
    }
    // Creating again with the same buffer refills it in YRGB, where word 1 is the red byte and
    // word 3 the blue one.
    patch.create(image, vcf_YRGB, buf);
    EXPECT_EQ(word(buf.linE, 1, 1, 1, 0), c.y);
    EXPECT_EQ(word(buf.linE, 1, 1, 1, 1), c.pixel.rE);
    EXPECT_EQ(word(buf.sqrE, 1, 1, 1, 3), uint32{c.pixel.bE} * c.pixel.bE);
  }
}

TEST_F(ColorPatchTest, TablesHoldTheChannelSums) {
  const int32 w = 7;
  const int32 h = 5;
  std::vector<ebs_RGBByte> pixels;
  // A multiplicative hash of the index gives varied pixels without a stored table.
  for (uint32 i = 0; i < w * h; ++i) {
    uint32 hash = (i + 3) * 2654435761u;
    pixels.emplace_back(hash >> 24, (hash >> 16) & 255, (hash >> 8) & 255);
  }
  eim_RGBByteImage image = rgbImage(w, h, pixels);
  for (vcf_ColorFormat format : {vcf_YRGB, vcf_YUV0}) {
    vcf_PatchBuf buf;
    vcf_Patch patch;
    patch.create(image, format, buf);
    // For 7 x 5 pixels that is 8 x 6 entries of four words, 192 in all, with a table row of 4 * 8
    // = 32 words.
    ASSERT_EQ(buf.linE.size(), 4 * (w + 1) * (h + 1));
    EXPECT_EQ(patch.intWidth(), 4 * (w + 1));
    EXPECT_EQ(patch.intPtr(), reinterpret_cast<const uint32*>(buf.linE.arrPtr()));
    for (int32 row = 0; row <= h; ++row) {
      for (int32 col = 0; col <= w; ++col) {
        for (int32 k = 0; k < 4; ++k) {
          // Entry (row, col) must equal the sum over the pixels above row and left of col, both
          // bounds exclusive, so row 0 and column 0 are zero. The largest square sum, 35 * 255 *
          // 255, fits in uint32.
          uint32 sum = 0;
          uint32 squares = 0;
          for (int32 y = 0; y < row; ++y) {
            for (int32 x = 0; x < col; ++x) {
              uint32 value = static_cast<uint32>(
                  channelsOf(pixels[static_cast<size_t>(y * w + x)], format)[static_cast<size_t>(k)]);
              sum += value;
              squares += value * value;
            }
          }
          ASSERT_EQ(word(buf.linE, w, row, col, k), sum) << format << " " << row << " " << col;
          ASSERT_EQ(word(buf.sqrE, w, row, col, k), squares);
        }
      }
    }
  }
}

TEST_F(ColorPatchTest, CreateRefusesOtherImagesAndFormats) {
  eim_RGBByteImage image = rgbImage(3, 2, std::vector<ebs_RGBByte>(6, ebs_RGBByte(1, 2, 3)));
  vcf_PatchBuf buf;
  vcf_Patch patch;
  // A format outside the known ones raises this exact text. Yet the buffer is already sized for
  // the 3 x 2 tables (4 * 4 * 3 words), while the patch keeps width 0 and gets no tables.
  EXPECT_EQ(ebs_errorOf([&] { patch.create(image, static_cast<vcf_ColorFormat>(1000), buf); }),
            "ert_Error void vcf_Patch::create( const eim_Image& patchA, vcf_ColorFormat formatA, "
            "vcf_PatchBuf& bufA ):\nunsupported destination format '1000'");
  EXPECT_EQ(buf.linE.size(), 4 * 4 * 3);
  EXPECT_EQ(patch.width(), 0);
  EXPECT_FALSE(patch.hasTables());
  eim_ByteImage gray;
  gray.size(2, 2);
  EXPECT_THAT(ebs_errorOf([&] { patch.create(gray, vcf_YRGB, buf); }),
              HasSubstr("unsupported image type eim_ByteImage"));
  // Default specs hold format 1000, so unchanged vcf_Specs cannot create a patch.
  vcf_Specs specs;
  EXPECT_THAT(ebs_errorOf([&] { patch.create(image, specs.colorFormatE, buf); }),
              HasSubstr("unsupported destination format '1000'"));
}

TEST_F(ColorPatchTest, InverseDeviationPerChannel) {
  // Red is 0 and 2 in the two pixels, green 10 in both, and blue 20 and 40; the expected values
  // below are worked from these.
  eim_RGBByteImage image = rgbImage(2, 1, {ebs_RGBByte(0, 10, 20), ebs_RGBByte(2, 10, 40)});
  vcf_PatchBuf buf;
  vcf_Patch patch;
  patch.create(image, vcf_YRGB, buf);
  EXPECT_EQ(patch.explicitInvDev(1), 1.0f);  // 2 / sqrt(2 * 4 - 2 * 2)
  EXPECT_EQ(patch.explicitInvDev(2), 0.0f);  // uniform green
  EXPECT_EQ(patch.explicitInvDev(3), 0.1f);  // 2 / sqrt(2 * 2000 - 60 * 60)
  // Channel 4 lies past the four words, and a patch that was never created has no tables to read.
  EXPECT_THAT(ebs_errorOf([&] { patch.explicitInvDev(4); }), HasSubstr("channel 4"));
  EXPECT_EQ(patch.slack(), 0);
  vcf_Patch read;
  EXPECT_THAT(ebs_errorOf([&] { read.explicitInvDev(0); }), HasSubstr("no integral tables"));
}

// Positions are (x, y, scale) with a 10 x 20 patch. The same position overlaps fully, doubling the
// scale at the same point leaves a quarter, a shift by the whole width leaves nothing, a shift by
// half the width and half the height leaves a quarter, and scale 0 gives 0.
TEST_F(ColorPatchTest, Overlap) {
  vcf_PatchSize size(10, 20);
  EXPECT_EQ(vcf_overlap(ets_Float3DVec(3, 4, 1), ets_Float3DVec(3, 4, 1), size), 1.0f);
  EXPECT_EQ(vcf_overlap(ets_Float3DVec(3, 4, 1), ets_Float3DVec(3, 4, 2), size), 0.25f);
  EXPECT_EQ(vcf_overlap(ets_Float3DVec(0, 0, 1), ets_Float3DVec(10, 0, 1), size), 0.0f);
  EXPECT_EQ(vcf_overlap(ets_Float3DVec(0, 0, 1), ets_Float3DVec(5, 10, 1), size), 0.25f);
  EXPECT_EQ(vcf_overlap(ets_Float3DVec(0, 0, 0), ets_Float3DVec(0, 0, 0), size), 0.0f);
}

TEST_F(ColorPatchTest, Records) {
  // The colour format by name reads as its number and is written as one.
  vcf_Specs specs;
  EXPECT_EQ(specs.scaleDevE, 0.0f);
  EXPECT_EQ(specs.colorFormatE, 1000);
  const std::string text =
      "vcf_Specs 1.00\ntilt =      0\npan =       10\nroll =      30\ntilt dev =  0\n"
      "pan dev =   0\nroll dev =  15\ntrans dev = 1.5\nscale dev = 0\n";
  // Text reads the format by name but writes its number, so vcf_YUV0 is written as 1; the binary
  // record below ends with int32 0 for vcf_YRGB.
  ebs_readText(specs, text + "color format = vcf_YUV0\n");
  EXPECT_EQ(specs.colorFormatE, vcf_YUV0);
  EXPECT_EQ(ebs_recordOf(specs, esm_IO_ASCII), text + "color format = 1\n");
  ebs_readText(specs, text + "color format = vcf_YRGB\n");
  EXPECT_EQ(specs.colorFormatE, vcf_YRGB);
  ebs_expectRoundTrip(specs);
  // The binary record is the header with class id 0x427008, followed by the eight angle and
  // deviation floats in text order and then the format as an int32.
  std::string binary = ebs_binaryHeader(0x427008);
  for (float value : {0.0f, 10.0f, 30.0f, 0.0f, 0.0f, 15.0f, 1.5f, 0.0f}) {
    binary += ebs_rawBytes(value);
  }
  EXPECT_EQ(ebs_recordOf(specs, esm_IO_BINARY), binary + ebs_rawBytes(int32{0}));
  specs.mirrorY();
  EXPECT_EQ(specs.rollE, 150.0f);
  EXPECT_EQ(specs.panE, -10.0f);
  EXPECT_EQ(specs.rollOverlap(140.0f, 30.0f), 25.0f);

  vcf_Opinion opinion;
  // A default opinion has global confidence 0.5. Its record lists activity, stage, stages, status
  // and confidence in that order.
  EXPECT_EQ(opinion.globalConfidence(), 0.5);
  opinion.stageE = 3;
  opinion.statusE = -1;
  opinion.confidenceE = 2.0f;
  EXPECT_EQ(ebs_recordOf(opinion, esm_IO_ASCII),
            "vcf_Opinion 1.00\nactivity =   0\nstage =      3\nstages =     0\n"
            "status =     -1\nconfidence = 2\n");
  ebs_expectRoundTrip(opinion);

  vcf_PatchSize size(24, 20);
  EXPECT_EQ(ebs_recordOf(size, esm_IO_ASCII), "vcf_PatchSize 1.00\nwidth =  24\nheight = 20\n");
  ebs_expectRoundTrip(size);
  vcf_PatchSize shortForm;
  // Besides the full record, a patch size also reads from the short form ( width , height ).
  ebs_readText(shortForm, "( 16 , 12 )");
  EXPECT_EQ(shortForm.widthE, 16);
  EXPECT_EQ(shortForm.heightE, 12);

  eim_RGBByteImage image = rgbImage(2, 1, {ebs_RGBByte(0, 10, 20), ebs_RGBByte(2, 10, 40)});
  vcf_PatchBuf buf;
  vcf_Patch patch;
  patch.create(image, vcf_YUV0, buf);
  // The patch record holds only sizes, the table width 4 * (2 + 1) = 12 and the position, so a
  // patch read back has no tables. The buffer's own record carries the tables; index 20 is word 0
  // of entry (1, 2).
  EXPECT_EQ(ebs_recordOf(patch, esm_IO_ASCII),
            "vcf_Patch 1.00\nwidth =     2\nheight =    1\nimg width = 2\nimg height = 1\n"
            "int width = 12\nx =         0\ny =         0\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(patch);
  EXPECT_FALSE(static_cast<const vcf_Patch&>(*back).hasTables());
  ebs_ObjectPtr bufBack = ebs_expectRoundTrip(buf);
  EXPECT_EQ(static_cast<const vcf_PatchBuf&>(*bufBack).linE[4 * 3 + 4 * 2], buf.linE[20]);
  // Assigning an object of another class through ebs_Object is refused, and the error names both
  // classes.
  EXPECT_THAT(ebs_errorOf([&] { patch = opinion; }),
              HasSubstr("cannot convert class 'vcf_Opinion&' into 'vcf_Patch&'"));
}

// Each id creates the class of its row: for example, vcf_classIdArrG[5] and [6] are vcf_Opinion
// and vcf_Feature, with ids 0x427005 and 0x427006.
TEST_F(ColorPatchTest, FactoryRows) {
  const struct {
    uint32 id;
    const char* name;
  } rows[] = {{0x427004, "vcf_Patch"},       {0x427005, "vcf_Opinion"},
              {0x427007, "vcf_Sequence"},    {0x427008, "vcf_Specs"},
              {0x427009, "vcf_RectFeature"}, {0x42700A, "vcf_QuadFeature"},
              {0x42700B, "vcf_WaveFeature"}, {0x42700C, "vcf_PatchSize"},
              {0x42700F, "vcf_PatchBuf"}};
  for (const auto& r : rows) {
    ebs_ObjectPtr created;
    created.adopt(vcf_create(r.id));
    EXPECT_EQ(created->pid().name(), std::string(r.name));
    EXPECT_EQ(created->pid().id(), r.id);
  }
  // The vcf_Feature row exists but cannot be created, and 0x427012 (4354066) is not registered.
  EXPECT_EQ(ebs_errorOf([] { vcf_create(0x427006); }),
            "ert_Error ebs_Object* vcf_create( uint32 classIdA ): creation of class 'vcf_Feature' "
            "is disabled or not implemented");
  EXPECT_THAT(ebs_errorOf([] { vcf_create(0x427002); }), HasSubstr("'vcf_QuadData'"));
  EXPECT_EQ(ebs_errorOf([] { vcf_create(0x427012); }),
            "ert_Error ebs_Object* vcf_create( uint32 classIdA ): cannot create class of type "
            "number '4354066' class is not registred");
}

// A colour rectangle feature on 2 x 2 patches whose stage s adds addsA[s] /
// 16 whatever the patch (one item of pattern 18 on channel 0, every bin the
// same), with rejection threshold thresholdsA[s].
vcf_RectFeature constantFeature(const std::vector<int8>& addsA,
                                const std::vector<float>& thresholdsA) {
  vcf_RectFeature feature;
  feature.dataE.patchWidthE = 2;
  feature.dataE.patchHeightE = 2;
  // invAreaE is 1 / (2 * 2) for the 2 x 2 patch.
  feature.invAreaE = 0.25f;
  int32 n = static_cast<int32>(addsA.size());
  // There is one stage per entry of addsA, each with a single item, so thresholdsA must be at
  // least as long as addsA.
  feature.dataE.stageSizeArrE.size(n, false);
  feature.dataE.rejThrArrE.size(n, false);
  feature.dataE.itemsE.size(n, false);
  for (int32 s = 0; s < n; ++s) {
    feature.dataE.stageSizeArrE[s] = 1;
    feature.dataE.rejThrArrE[s] = thresholdsA[static_cast<size_t>(s)];
    vcf_RectData& item = feature.dataE.itemsE[s];
    EXPECT_TRUE(item.create(2, 2, 0, 0, 1, 1, 18 * 4));
    for (int8& act : item.actArrE) act = addsA[static_cast<size_t>(s)];
    item.actShiftE = 12;
  }
  // Called after the stages are built, so that evaluation runs over all of them.
  feature.resetActiveStages();
  return feature;
}

TEST_F(ColorPatchTest, SequenceOfColourFeatures) {
  eim_RGBByteImage image =
      rgbImage(2, 2, {ebs_RGBByte(0, 0, 0), ebs_RGBByte(255, 255, 255), ebs_RGBByte(90, 20, 200),
                      ebs_RGBByte(10, 200, 30)});
  vcf_PatchBuf buf;
  vcf_Patch patch;
  patch.create(image, vcf_YUV0, buf);

  vcf_Sequence sequence;
  // An empty sequence has stride 1, evaluates to -1 and has no specs to return.
  EXPECT_EQ(sequence.stride(), 1);
  EXPECT_EQ(sequence.evaluate(patch), -1);
  EXPECT_EQ(ebs_errorOf([&] { sequence.specs(); }),
            "ert_Error const vcf_Specs& vcf_Sequence::specs() const:\nsequence is empty");
  // Members of 3 and 4 stages; the second rejects after passing one stage.
  sequence.addFeature(constantFeature({1, 1, 1}, {-1, -1, -1}));
  sequence.addFeature(constantFeature({1, 1, 1, 1}, {-1, 1, 1, 1}));
  vcf_Opinion opinion;
  // Traced in steps of 1/16: the first member passes its three stages (activity 3/16), and the
  // second passes its stage 1 (4/16) and stops at stage 2, whose threshold 1 exceeds 5/16. The
  // opinion thus records stage 4 of 7 stages, and its activity keeps the rejecting stage's
  // response.
  EXPECT_EQ(sequence.evaluate(patch, opinion), -1);
  EXPECT_EQ(opinion.stageE, 4u);
  EXPECT_EQ(opinion.stagesE, 7u);
  EXPECT_EQ(opinion.activityE, 5.0f / 16.0f);
  EXPECT_EQ(sequence.stages(), 7);
  EXPECT_EQ(sequence.atoms(), 7);
  // With 3 active stages only the first member stays active, and all its stages pass, giving
  // status 0.
  sequence.activeStages(3);
  EXPECT_EQ(sequence.activeSize(), 1);
  EXPECT_EQ(sequence.evaluate(patch), 0);
  EXPECT_EQ(ebs_errorOf([&] { sequence.activeStages(0); }),
            "ert_Error void vcf_Sequence::activeStages( int32 stagesA ):\n0 active stages: a "
            "sequence needs at least 1");
  // vcf_classIdArrG[5] is the vcf_Opinion row, which addFeature refuses because it is not a
  // feature.
  EXPECT_THAT(ebs_errorOf([&] { sequence.addFeature(vcf_classIdArrG[5]); }),
              HasSubstr("'vcf_Opinion' is not a vcf_Feature"));
  // Both members are active again before the record is written and read back with size 2.
  sequence.resetActiveStages();
  ebs_ObjectPtr back = ebs_expectRoundTrip(sequence);
  EXPECT_EQ(static_cast<const vcf_Sequence&>(*back).size(), 2);
}

}  // namespace
