// Compact quad items and features: bins, sign grids and their responses,
// turns and mirrors, the stage loop, integrity and records.
#include "vision/zendrik_legacy/vlf/CompactQuadFeature.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/TestImage.h"

namespace {

using ::testing::HasSubstr;

// vlf_init runs once for the whole suite, ahead of every test in it, not once per test.
class CompactQuadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
};

// The response counted pixel by pixel in double precision: the signed cell
// sums over N times the standard deviation of the grid region.
double bruteForceResponse(const vlf_TestImage& imageA, const vlf_CompactQuadData& itemA) {
  // The grid is 4 x 4 cells of wE x hE pixels; a set bit 4 * cellRow + cellCol of sigE makes that
  // cell count plus, a clear bit minus.
  double signedSum = 0.0;
  double sum = 0.0;
  double squares = 0.0;
  for (int32 y = 0; y < 4 * itemA.hE; ++y) {
    for (int32 x = 0; x < 4 * itemA.wE; ++x) {
      double p = imageA.at(itemA.xE + x, itemA.yE + y);
      // The cell row is y / hE and the column x / wE. With wE = 3 and hE = 2, pixel (7, 3) lies in
      // cell row 1, column 2, so bit 6 decides its sign.
      bool plus = (itemA.sigE >> (4 * (y / itemA.hE) + x / itemA.wE)) & 1;
      signedSum += plus ? p : -p;
      sum += p;
      squares += p * p;
    }
  }
  // n is the pixel count, so n * squares - sum * sum is n squared times the variance, and its root
  // is n times the standard deviation. A flat region makes it 0, which is why the flat cases below
  // go only to item.response.
  double n = 16.0 * itemA.wE * itemA.hE;
  return signedSum / std::sqrt(n * squares - sum * sum);
}

// Copies the values into an ebs_FloatArr for the thrArr and actArr setters.
ebs_FloatArr floats(const std::vector<float>& valuesA) {
  ebs_FloatArr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arr[static_cast<int32>(i)] = valuesA[i];
  return arr;
}

TEST_F(CompactQuadTest, ThresholdsAndBins) {
  vlf_CompactQuadData item;
  std::vector<float> steps;
  for (int32 i = 0; i < 15; ++i) steps.push_back(static_cast<float>(i));
  // Thresholds 0 .. 14 map linearly onto bytes: the offset becomes the first value and the weight
  // 256 / 14. Threshold i becomes i * 18.29 rounded, e.g. 1 -> 18 and 2 -> 37, and 14 -> 256 is
  // held at 255.
  item.thrArr(floats(steps));
  EXPECT_EQ(item.argOffsetE, 0.0f);
  EXPECT_EQ(item.argWeightE, 256.0f * (1.0f / 14.0f));
  const uint8 expected[15] = {0, 18, 37, 55, 73, 91, 110, 128, 146, 165, 183, 201, 219, 238, 255};
  for (int32 i = 0; i < 15; ++i) EXPECT_EQ(item.thrArrE[i], expected[i]) << i;
  for (int32 i = 0; i < 16; ++i) EXPECT_EQ(item.actArrE[i], i);

  // Thresholds 10 .. 150 with v = t.
  item.argOffsetE = 0.0f;
  item.argWeightE = 1.0f;
  // Threshold i is 10 * (i + 1), so bin k starts at 10 * k.
  for (int32 i = 0; i < 15; ++i) item.thrArrE[i] = static_cast<uint8>(10 * (i + 1));
  const struct {
    float t;
    int32 bin;
  } bins[] = {{9.0f, 0}, {10.0f, 1}, {10.4f, 1}, {79.0f, 7}, {80.0f, 8}, {149.6f, 15},
              {150.0f, 15}, {-5.0f, 0}, {1e12f, 15}, {-1e12f, 0}};
  // index counts the thresholds at or below v: 10 reaches bin 1 and 80 bin 8. 149.6 still reaches
  // bin 15, so v is not truncated before the byte compare. Values far outside the byte range clamp
  // to bins 0 and 15.
  for (const auto& b : bins) EXPECT_EQ(item.index(b.t), b.bin) << b.t;
  // A product far beyond the int32 range saturates instead of wrapping.
  item.argWeightE = 3e38f;
  EXPECT_EQ(item.index(1.0f), 15);
  EXPECT_EQ(item.index(-1.0f), 0);

  // With its two leading arguments equal, this form of the setter yields weight 0.
  item.thrArr(2.0f, 2.0f, floats(steps));
  EXPECT_EQ(item.argWeightE, 0.0f);
  // thrArr takes exactly 15 thresholds and actArr exactly 16 activations; any other size raises an
  // ert_Error naming the setter.
  EXPECT_EQ(ebs_errorOf([&] { item.thrArr(floats({1, 2})); }),
            "ert_Error void vlf_CompactQuadData::thrArr( const ebs_FloatArr& thrArrA ):\n"
            "threshold array has incorrect size");
  EXPECT_THAT(ebs_errorOf([&] { item.actArr(floats({1})); }),
              HasSubstr("vlf_CompactQuadData::actArr( const ebs_FloatArr& actArrA ):\n"
                        "actArrA.size() = 1 must be 16"));
}

TEST_F(CompactQuadTest, CoefficientsAndResponses) {
  vlf_CompactQuadData item;
  // coeffArrE holds the 5 x 5 corner coefficients of the integral table, index 5 * row + col. With
  // every cell plus, the inner corners cancel, leaving +1 at corners 0 and 24 and -1 at 4 and 20.
  ASSERT_TRUE(item.create(12, 12, 0, 0, 3, 3, 0xFFFF));
  for (int32 i = 0; i < 25; ++i) {
    int32 expected = (i == 0 || i == 24) ? 1 : ((i == 4 || i == 20) ? -1 : 0);
    EXPECT_EQ(item.coeffArrE[i], expected) << i;
  }
  ASSERT_TRUE(item.create(12, 12, 0, 0, 3, 3, 0x0001));
  EXPECT_EQ(item.coeffArrE[0], 1);
  // Corner (1, 1) touches cell (0, 0), which is plus, and cells (0, 1), (1, 0) and (1, 1), which
  // are minus: +1 - (-1) - (-1) + (-1) = 2.
  EXPECT_EQ(item.coeffArrE[6], 2);  // corner (1, 1)
  EXPECT_EQ(item.sign(0, 0), 1);
  EXPECT_EQ(item.sign(3, 3), -1);
  // sign answers 0 outside the 4 x 4 grid, while getSig raises an error for the same row.
  EXPECT_EQ(item.sign(4, 0), 0);
  uint16 mask = 0;
  // Row 2, column 1 is bit 4 * 2 + 1 = 9.
  item.setSig(&mask, 2, 1, true);
  EXPECT_EQ(mask, 1 << 9);
  EXPECT_TRUE(item.getSig(&mask, 2, 1));
  EXPECT_EQ(ebs_errorOf([&] { item.getSig(&mask, 4, 0); }),
            "ert_Error bool vlf_CompactQuadData::getSig( uint16* sigPtrA, int32 rowA, int32 colA "
            ") const:\nrow or column out of range");
  // Four cells of 3 pixels span 12, so x = 1 ends at 13, past the 12-wide patch, and create
  // answers false.
  EXPECT_FALSE(item.create(12, 12, 1, 0, 3, 3, 0));

  vlf_TestImage image(17, 14, 5);
  const vlf_Patch& patch = image.patch();
  for (uint16 sig : {0x0000, 0xFFFF, 0x0001, 0x5A3C, 0x8421}) {
    // The grid is 12 x 8 pixels at (2, 1), inside the 17 x 14 image. 18 is the integral-table row
    // stride, width + 1, and the last argument is the min variance.
    ASSERT_TRUE(item.create(17, 14, 2, 1, 3, 2, sig));
    float response = item.response(patch.intPtr(), patch.sqrPtr(), 18, 0.0f);
    double expected = bruteForceResponse(image, item);
    // The tolerance is 1e-5 relative plus 1e-7 absolute, enough for the float response against the
    // double reference.
    EXPECT_NEAR(response, expected, 1e-5 * std::fabs(expected) + 1e-7) << sig;
  }
  // A flat region answers 0, and so does one not above min variance.
  vlf_TestImage flat(8, 8, 0);
  for (uint8& p : flat.pixels) p = 77;
  ASSERT_TRUE(item.create(8, 8, 0, 0, 2, 2, 0x00FF));
  // A min variance of -1 rules out the variance test, so the 0 comes from the flat region itself.
  EXPECT_EQ(item.response(flat.patch().intPtr(), flat.patch().sqrPtr(), 9, -1.0f), 0.0f);
  ASSERT_TRUE(item.create(17, 14, 2, 1, 3, 2, 0x00FF));
  EXPECT_EQ(item.response(patch.intPtr(), patch.sqrPtr(), 18, 1e6f), 0.0f);
}

TEST_F(CompactQuadTest, TurnsAndMirrorsKeepTheResponse) {
  vlf_TestImage image(16, 12, 9);
  vlf_CompactQuadData item;
  // 2 x 2 cells make an 8 x 8 grid at (3, 1) on the 16 x 12 image.
  ASSERT_TRUE(item.create(16, 12, 3, 1, 2, 2, 0x1E27));
  float original = item.response(image.patch().intPtr(), image.patch().sqrPtr(), 17, 0.0f);
  const struct {
    vlf_TestImage::Move move;
    vlf_ItemMove itemMove;
    int32 size;
  } moves[] = {{vlf_TestImage::kRight, vlf_ROTATE_RIGHT, 12},
               {vlf_TestImage::kLeft, vlf_ROTATE_LEFT, 16},
               {vlf_TestImage::kMirrorX, vlf_MIRROR_X, 16}};
  // Each move changes the image and the item together. The size is the patch side the move flips:
  // height 12 for a right turn, width 16 for a left turn or an x mirror. The response must match
  // exactly.
  for (const auto& m : moves) {
    vlf_TestImage moved = image.moved(m.move);
    vlf_CompactQuadData changed = item;
    vlf_MoveItem()(changed, m.itemMove, m.size);
    ASSERT_TRUE(changed.inside(moved.width, moved.height));
    EXPECT_EQ(changed.response(moved.patch().intPtr(), moved.patch().sqrPtr(), moved.width + 1,
                               0.0f),
              original);
  }
  vlf_CompactQuadData turned = item;
  // Each turn swaps width and height, so the heights passed alternate 12, 16, 12, 16; four right
  // turns bring back the corner and the signs.
  for (int32 i = 0; i < 4; ++i) turned.rotateRight(i % 2 == 0 ? 12 : 16);
  EXPECT_EQ(turned.xE, item.xE);
  EXPECT_EQ(turned.yE, item.yE);
  EXPECT_EQ(turned.sigE, item.sigE);
  turned.mirrorY(12);
  // A y mirror puts the top edge at the height minus the old bottom: 12 - (1 + 8) = 3.
  EXPECT_EQ(turned.yE, 12 - (1 + 8));
  turned.mirrorY(12);
  EXPECT_EQ(turned.sigE, item.sigE);
}

// A feature on 8 x 8 patches of one-item stages that, on a flat patch
// (every response 0, bin 0 at offset 0), add valuesA[s] each.
vlf_CompactQuadFeature flatFeature(const std::vector<int8>& valuesA,
                                   const std::vector<float>& thresholdsA) {
  vlf_CompactQuadFeature feature;
  feature.dataE.patchWidthE = 8;
  feature.dataE.patchHeightE = 8;
  int32 n = static_cast<int32>(valuesA.size());
  feature.dataE.stageSizeArrE.size(n, false);
  feature.dataE.rejThrArrE.size(n, false);
  feature.dataE.itemsE.size(n, false);
  for (int32 s = 0; s < n; ++s) {
    feature.dataE.stageSizeArrE[s] = 1;
    feature.dataE.rejThrArrE[s] = thresholdsA[static_cast<size_t>(s)];
    vlf_CompactQuadData& item = feature.dataE.itemsE[s];
    // Each stage has one 2 x 2 cell item, whose 8 x 8 grid covers the whole patch.
    EXPECT_TRUE(item.create(8, 8, 0, 0, 2, 2, 0x0F0F));
    item.argWeightE = 1.0f;
    // With weight 1 and thresholds 1 .. 15, a zero response stays below every threshold and lands
    // in bin 0, the only activation set.
    for (int32 i = 0; i < 15; ++i) item.thrArrE[i] = static_cast<uint8>(i + 1);
    item.actArrE[0] = valuesA[static_cast<size_t>(s)];
    // Shift 16 makes the activation count in whole units in the stage sum, as the running activity
    // 2 + 1 + 2 = 5 below shows.
    item.actShiftE = 16;
  }
  // resetActiveStages makes every stage active; checkIntegrity would throw if stage sizes,
  // thresholds and items disagreed.
  feature.resetActiveStages();
  feature.checkIntegrity();
  return feature;
}

TEST_F(CompactQuadTest, StageLoopBookkeeping) {
  vlf_TestImage flat(8, 8, 0);
  for (uint8& p : flat.pixels) p = 40;
  const vlf_Patch& patch = flat.patch();
  // Running activities 2, 3, 5; stage 2 fails (threshold 6 > 5).
  vlf_CompactQuadFeature feature = flatFeature({2, 1, 2, 1}, {1.0f, 2.5f, 6.0f, 0.0f});
  vlf_Opinion opinion;
  opinion.stageE = 10;
  opinion.stagesE = 20;
  opinion.confidenceE = 0.5f;
  EXPECT_EQ(feature.evaluate(patch, opinion), -1);
  // Stages 0 and 1 passed, so stageE grows by 2. stagesE grows by the feature's 4 stages, and
  // activityE holds the sum at the failing stage.
  EXPECT_EQ(opinion.stageE, 12u);
  EXPECT_EQ(opinion.stagesE, 24u);
  EXPECT_EQ(opinion.activityE, 5.0f);
  EXPECT_EQ(opinion.confidenceE, 0.5f + 1.0f + 0.5f);
  EXPECT_EQ(feature.evaluate(patch), -1);
  EXPECT_EQ(feature.evaluate(patch, 0.5f), feature.evaluate(patch));
  // activity ignores the thresholds and sums all four stages: 2 + 1 + 2 + 1 = 6.
  EXPECT_EQ(feature.activity(patch), 6.0f);

  // With two active stages the loop stops after stage 1 at activity 3, having met both thresholds,
  // so the patch passes and stageE counts 2.
  feature.activeStages(2);
  vlf_Opinion passed;
  EXPECT_EQ(feature.evaluate(patch, passed), 0);
  EXPECT_EQ(passed.stageE, 2u);
  EXPECT_EQ(feature.activity(patch), 3.0f);
  // A negative count evaluates nothing and rejects.
  feature.activeStages(-1);
  vlf_Opinion none;
  EXPECT_EQ(feature.evaluate(patch, none), -1);
  EXPECT_EQ(feature.activity(patch), 0.0f);

  // A patch smaller than the feature's is refused, not read past.
  vlf_TestImage small(6, 6, 1);
  EXPECT_THAT(ebs_errorOf([&] { feature.evaluate(small.patch()); }),
              HasSubstr("patch of 6 x 6 is smaller than the feature's 8 x 8"));
}

TEST_F(CompactQuadTest, RecordsAndIntegrity) {
  vlf_CompactQuadFeature feature = flatFeature({3, -2}, {0.5f, -1.0f});
  feature.minVarianceE = 2.5f;
  feature.dataE.fprArrE.size(1, false);
  feature.dataE.fprArrE[0] = 0.25f;
  feature.dataE.itemsE[1].argOffsetE = -1.5f;
  // The round trip covers min variance, a false-positive rate and a negative arg offset;
  // coefficients come back equal after reading.
  ebs_ObjectPtr back = ebs_expectRoundTrip(feature);
  const vlf_CompactQuadFeature& read = static_cast<const vlf_CompactQuadFeature&>(*back);
  EXPECT_EQ(read.dataE.itemsE[1].argOffsetE, -1.5f);
  EXPECT_EQ(read.dataE.itemsE[1].coeffArrE[0], feature.dataE.itemsE[1].coeffArrE[0]);

  // A hand-typed record: arg weight before arg offset, the signs rebuilt
  // into coefficients.
  const std::string item =
      "x = 1 y = 2 w = 1 h = 1 sig = 65535\narg weight = 2 arg offset = 0.5\n"
      "thr arr = (1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)\n"
      "act arr = (0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)\nact shift = 16\n\n";
  // The header sets a 6 x 6 patch with one stage of one item. The item's 1 x 1 cells at (1, 2)
  // form a 4 x 4 grid ending at 5 and 6, inside the patch.
  const std::string head =
      "vlf_CompactQuadFeature 1.00\npatch width = 6\npatch height = 6\nmin variance = 0\n"
      "stage size arr = ebs_ShortArr size = 1 ( 1 )\nrej thr arr = ebs_FloatArr size = 1 ( 1 )\n"
      "fpr arr = ebs_FloatArr size = 0 ( )\nspecs = vlf_Specs 1.01\ntilt = 0\npan = 0\n"
      "roll = 0\ntilt dev = 0\npan dev = 0\nroll dev = 0\ntrans dev = 0.5\nscale dev = -1\n"
      "ref distance = vde_RefDistance 1.00\nid1 = 0\nid2 = 1\nvalue = 0\n";
  vlf_CompactQuadFeature typed;
  // The threshold bytes are taken as typed, not through thrArr, so thrArrE[14] is 15. coeffArrE is
  // rebuilt from sig 0xFFFF, which puts +1 at corner 24.
  ebs_readText(typed, head + "active stages = 1\n" + item);
  const vlf_CompactQuadData& data = typed.dataE.itemsE[0];
  EXPECT_EQ(data.sigE, 0xFFFF);
  EXPECT_EQ(data.argWeightE, 2.0f);
  EXPECT_EQ(data.argOffsetE, 0.5f);
  EXPECT_EQ(data.thrArrE[14], 15);
  EXPECT_EQ(data.coeffArrE[24], 1);
  EXPECT_EQ(typed.stride(), 1);
  // The binary item has x, y, w and h as one byte each, sig as uint16, then weight and offset as
  // floats, 15 threshold bytes, 16 activation bytes and the shift byte 0x10 = 16.
  esm_OutMemStream binary(esm_IO_BINARY);
  data.write(binary);
  std::string expected = std::string("\x01\x02\x01\x01", 4) + ebs_rawBytes(uint16{0xFFFF}) +
                         ebs_rawBytes(2.0f) + ebs_rawBytes(0.5f);
  for (int32 i = 1; i <= 15; ++i) expected += static_cast<char>(i);
  for (int32 i = 0; i < 16; ++i) expected += static_cast<char>(i);
  EXPECT_EQ(ebs_bytesOf(binary), expected + "\x10");
  ebs_expectRoundTrip(typed);

  const struct {
    std::string record;
    const char* error;
  } refused[] = {
      {head + "active stages = 2\n" + item, ":\n2 active stages exceed the stage count 1"},
      {head + "active stages = 1\n" + std::string(item).replace(0, 5, "x = 3"),
       "Integrity test failed"},
      {head + "active stages = 1\n" + std::string(item).replace(12, 5, "w = 0"),
       "has no area"},
      {head + "active stages = 1\n", "parse error"},
  };
  // The refusals are: two active stages for one stage; x = 3, which pushes the grid to 7 on a
  // 6-wide patch; w = 0, where offset 12 is the start of "w = 1"; and a header with no item.
  for (const auto& r : refused) {
    vlf_CompactQuadFeature target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, r.record); }), HasSubstr(r.error))
        << r.record;
  }

  // Turns and mirrors come back to the same record.
  vlf_CompactQuadFeature moved = typed;
  const std::string original = ebs_recordOf(moved, esm_IO_ASCII);
  // roll and mirror each undo themselves: 90 followed by -90, and two mirrors at angle 0.
  moved.roll(90.0f);
  moved.roll(-90.0f);
  moved.mirror(0.0f);
  moved.mirror(0.0f);
  EXPECT_EQ(ebs_recordOf(moved, esm_IO_ASCII), original);
  // roll accepts only multiples of 90 up to 270 either way.
  EXPECT_EQ(ebs_errorOf([&] { moved.roll(30.0f); }),
            "ert_Error void vlf_CompactQuadFeature::roll( float angleA ):\nangleA must be "
            "multiple of 90 within range -270, ..., 270");
  // Assigning an object of another class goes through the class check and raises an ert_Error.
  EXPECT_THAT(ebs_errorOf([&] { moved = vlf_Opinion(); }),
              HasSubstr("cannot convert class 'vlf_Opinion&' into 'vlf_CompactQuadFeature&'"));
  ebs_ObjectPtr created;
  // vlf_create builds an object from its class id; this id yields vlf_CompactQuadFeature.
  created.adopt(vlf_create(0x425009));
  EXPECT_EQ(created->pid().name(), std::string("vlf_CompactQuadFeature"));
}

}  // namespace
