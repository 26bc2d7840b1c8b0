// Compact rectangle items and features: patterns, quantisation, turns and
// mirrors, the stage loop with its bookkeeping, and records.
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

using ::testing::HasSubstr;

// vlf_init runs once for the suite, ahead of every test in it.
class CompactRectTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
};

// A gray image with its integral tables and a patch over the whole of it.
struct TestImage {
  // Pixels start at 0, so an image that is not scrambled is flat.
  TestImage(int32 widthA, int32 heightA) : width(widthA), height(heightA) {
    pixels.assign(static_cast<size_t>(widthA * heightA), 0);
  }
  uint8& at(int32 xA, int32 yA) { return pixels[static_cast<size_t>(yA * width + xA)]; }
  // Fills the image from a fixed hash of the position.
  void scramble(uint32 seedA) {
    // Each pixel takes the top 8 bits of a product hash of (x, y, seed), so the same seed gives
    // the same image on every run.
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = 0; x < width; ++x) {
        uint32 h = (static_cast<uint32>(x) * 73856093u) ^ (static_cast<uint32>(y) * 19349663u) ^
                   seedA;
        at(x, y) = static_cast<uint8>((h * 2654435761u) >> 24);
      }
    }
  }
  const vlf_Patch& patch() {
    // The patch and both integral tables are rebuilt on each call, so pixel changes made before
    // the call are seen.
    patchE.create(pixels.data(), width, height, integral, squared);
    return patchE;
  }
  // Returns the integral table as unsigned words for response and activation, whose rows are width
  // + 1 entries long.
  const uint32* table() { return reinterpret_cast<const uint32*>(patch().intPtr()); }

  int32 width;
  int32 height;
  std::vector<uint8> pixels;
  ebs_IntArr integral;
  ebs_IntArr squared;
  vlf_Patch patchE;
};

// The patterns as grids of cell weights, row by row.
struct Grid {
  int32 cols;
  int32 rows;
  std::vector<int32> weights;
};
// Entry t is pattern t of the header's list.
const Grid kGrids[19] = {
    {2, 1, {1, -1}},
    {3, 1, {1, -2, 1}},
    {4, 1, {1, -1, -1, 1}},
    {1, 2, {1, -1}},
    {1, 3, {1, -2, 1}},
    {1, 4, {1, -1, -1, 1}},
    {3, 3, {1, 1, 1, 1, -8, 1, 1, 1, 1}},
    {2, 2, {1, -1, -1, 1}},
    {2, 2, {1, -3, 1, 1}},
    {2, 2, {1, 1, 1, -3}},
    {2, 2, {1, 1, -3, 1}},
    {2, 2, {-3, 1, 1, 1}},
    {3, 2, {1, -5, 1, 1, 1, 1}},
    {3, 2, {1, 1, 1, 1, -5, 1}},
    {2, 3, {1, 1, 1, -5, 1, 1}},
    {2, 3, {1, 1, -5, 1, 1, 1}},
    {3, 2, {1, -1, 1, -1, 1, -1}},
    {2, 3, {1, -1, -1, 1, 1, -1}},
    {1, 1, {1}},
};

// The pattern sum counted pixel by pixel.
int32 bruteForceSum(TestImage& imageA, const vlf_CompactRectData& itemA) {
  const Grid& grid = kGrids[itemA.typeE];
  int32 sum = 0;
  for (int32 r = 0; r < grid.rows; ++r) {
    for (int32 c = 0; c < grid.cols; ++c) {
      for (int32 y = 0; y < itemA.hE; ++y) {
        for (int32 x = 0; x < itemA.wE; ++x) {
          // Cell (r, c) starts at (xE + c * wE, yE + r * hE), and every pixel in it gets that
          // cell's weight.
          sum += grid.weights[r * grid.cols + c] *
                 imageA.at(itemA.xE + c * itemA.wE + x, itemA.yE + r * itemA.hE + y);
        }
      }
    }
  }
  return sum;
}

// The image turned or mirrored as the item operations assume.
enum class Move { kRight, kLeft, kMirrorX, kMirrorY };
// A right turn of a W x H image gives an H x W image with out(x, y) = in(y, H - 1 - x). A left
// turn reads in(W - 1 - y, x), and the mirrors flip one axis.
TestImage moved(TestImage& imageA, Move moveA) {
  bool swap = moveA == Move::kRight || moveA == Move::kLeft;
  TestImage out(swap ? imageA.height : imageA.width, swap ? imageA.width : imageA.height);
  for (int32 y = 0; y < out.height; ++y) {
    for (int32 x = 0; x < out.width; ++x) {
      switch (moveA) {
        case Move::kRight:
          out.at(x, y) = imageA.at(y, imageA.height - 1 - x);
          break;
        case Move::kLeft:
          out.at(x, y) = imageA.at(imageA.width - 1 - y, x);
          break;
        case Move::kMirrorX:
          out.at(x, y) = imageA.at(imageA.width - 1 - x, y);
          break;
        case Move::kMirrorY:
          out.at(x, y) = imageA.at(x, imageA.height - 1 - y);
          break;
      }
    }
  }
  return out;
}

// An item of the type with distinct activations per bin.
vlf_CompactRectData item(uint32 typeA, int32 argOffsetA) {
  vlf_CompactRectData data;
  // The corner is (2, 3) with 3 x 2 cells. The widest pattern, 4 cells, ends at x = 14 and the
  // tallest at y = 11, inside 24 x 20, so every type fits.
  EXPECT_TRUE(data.create(24, 20, 2, 3, 3, 2, typeA)) << typeA;
  data.argOffsetE = argOffsetA;
  // Each bin gets a different activation, so any change of bin changes the activation.
  data.actShiftE = 4;
  for (int32 i = 0; i < 16; ++i) data.actArrE[i] = static_cast<int8>(i * i - 40);
  return data;
}

TEST_F(CompactRectTest, ResponsesAreThePatternSums) {
  TestImage image(24, 20);
  image.scramble(7);
  for (uint32 type = 0; type < 19; ++type) {
    vlf_CompactRectData data = item(type, 0);
    // response is the pattern sum times argWeightE; the reference multiplies in uint32 and casts
    // back to int32.
    EXPECT_EQ(data.response(image.table(), 25),
              static_cast<int32>(static_cast<uint32>(bruteForceSum(image, data)) *
                                 data.argWeightE))
        << type;
  }
  // create sets argWeightE to 16384 over the grid's pixel count. Type 6 has 9 cells of 3 x 2
  // pixels, 54 in all.
  EXPECT_EQ(item(6, 0).argWeightE, 16384 / 54);

  TestImage row(4, 1);
  for (int32 x = 0; x < 4; ++x) row.at(x, 0) = x < 2 ? 10 : 30;
  vlf_CompactRectData pair;
  ASSERT_TRUE(pair.create(4, 1, 0, 0, 2, 1, 0));
  // Two 2 x 1 cells are 4 pixels, and 16384 / 4 = 4096.
  EXPECT_EQ(pair.argWeightE, 4096);
  pair.argWeightE = 1;
  // With weight 1 the response is the raw sum 10 + 10 - 30 - 30 = -40.
  EXPECT_EQ(pair.response(row.table(), 5), -40);
}

TEST_F(CompactRectTest, TurnsAndMirrorsKeepTheActivation) {
  TestImage image(24, 20);
  image.scramble(11);
  const struct {
    Move move;
    vlf_ItemMove itemMove;
    int32 size;
  } moves[] = {{Move::kRight, vlf_ROTATE_RIGHT, 20},
               {Move::kLeft, vlf_ROTATE_LEFT, 24},
               {Move::kMirrorX, vlf_MIRROR_X, 24},
               {Move::kMirrorY, vlf_MIRROR_Y, 20}};
  std::set<int32> seen;
  for (const auto& m : moves) {
    TestImage turned = moved(image, m.move);
    for (uint32 type = 0; type < 19; ++type) {
      // Offsets in units of 1 << 24 shift the bin, as BinsAndQuantisation shows; each case is
      // tried at three norms.
      for (int32 offset : {0, 3 << 24, 8 << 24}) {
        vlf_CompactRectData data = item(type, offset);
        vlf_CompactRectData changed = data;
        // The size is the side the move flips: height 20 for a right turn or a y mirror, width 24
        // for a left turn or an x mirror.
        vlf_MoveItem()(changed, m.itemMove, m.size);
        ASSERT_TRUE(changed.inside(turned.width, turned.height));
        for (int32 norm : {1, 40, 700}) {
          seen.insert(data.activation(norm, image.table(), image.width + 1));
          EXPECT_EQ(changed.activation(norm, turned.table(), turned.width + 1),
                    data.activation(norm, image.table(), image.width + 1))
              << "move " << static_cast<int32>(m.move) << " type " << type << " offset "
              << offset << " norm " << norm;
        }
      }
    }
  }
  EXPECT_GE(seen.size(), 12u);  // the cases reach many bins
  vlf_CompactRectData eight = item(8, 0);
  eight.mirrorX(24);
  // An x mirror turns "+1 -3 / +1 +1" into "-3 +1 / +1 +1", which is type 11. It sets x to 24 - (2
  // + 2 * 3).
  EXPECT_EQ(eight.typeE, 11);
  EXPECT_EQ(eight.xE, 24 - (2 + 6));
  vlf_CompactRectData bad = item(3, 0);
  bad.typeE = 19;
  // An unknown type raises an error in rotateRight, but response answers 0 for it.
  EXPECT_EQ(ebs_errorOf([&] { bad.rotateRight(20); }),
            "ert_Error void vlf_CompactRectData::rotateRight( int32 patchHeightA ): unhandled "
            "type '19'");
  EXPECT_EQ(bad.response(image.table(), 25), 0);
}

TEST_F(CompactRectTest, BinsAndQuantisation) {
  TestImage flat(4, 4);
  vlf_CompactRectData data;
  // Type 18, a single 1 x 1 cell, sits on an all-zero image, so the response is 0 and argOffsetE
  // alone picks the bin.
  ASSERT_TRUE(data.create(4, 4, 0, 0, 1, 1, 18));
  for (int32 i = 0; i < 16; ++i) data.actArrE[i] = static_cast<int8>(i + 1);
  data.actShiftE = 0;
  const struct {
    int32 offset;
    int32 activation;
  } bins[] = {{15 << 24, 16}, {0x0FFFFFFF, 16}, {0x10000000, 16}, {0x7FFFFFFF, 16},
              {-1, 1},        {5 << 24, 6},     {(5 << 24) - 1, 5}};
  // The bin is the value shifted right by 24 and held to 0 .. 15. 5 << 24 gives bin 5 and
  // activation 6, one less gives bin 4, anything from 15 << 24 up gives bin 15, and -1 gives bin
  // 0.
  for (const auto& b : bins) {
    data.argOffsetE = b.offset;
    EXPECT_EQ(data.activation(1, flat.table(), 5), b.activation) << b.offset;
  }
  // Shift 255 turns every activation into 0.
  data.actShiftE = 255;
  EXPECT_EQ(data.activation(1, flat.table(), 5), 0);

  ebs_FloatArr halves;
  halves.size(16, false);
  halves.init(0.5f);
  // activation is act << actShift, with 1 << 16 standing for 1.0. For 0.5, actArr picks shift 9
  // and bytes 64, since 64 << 9 = 32768 = 0.5 * 65536.
  data.actArr(halves);
  EXPECT_EQ(data.actShiftE, 9);
  for (int8 act : data.actArrE) EXPECT_EQ(act, 64);
  halves.init(0.0f);
  // All-zero activations get shift 255 and zero bytes.
  data.actArr(halves);
  EXPECT_EQ(data.actShiftE, 255);
  for (int8 act : data.actArrE) EXPECT_EQ(act, 0);
  halves.size(15, false);
  EXPECT_EQ(ebs_errorOf([&] { data.actArr(halves); }),
            "ert_Error void vlf_CompactRectData::actArr( const ebs_FloatArr& actArrA ):\n"
            "actArrA.size() = 15 must be 16");

  vlf_CompactRectData empty;
  EXPECT_FALSE(empty.create(4, 4, 0, 0, 0, 1, 0));  // no area
  EXPECT_FALSE(empty.create(4, 4, 0, 0, 1, 1, 19));
  // Type 0 has two 1-pixel cells, so x = 3 ends at 5, past the 4-wide patch.
  EXPECT_FALSE(empty.create(4, 4, 3, 0, 1, 1, 0));  // outside
  empty.typeE = 0;
  empty.wE = 0;
  // setWgtOffs checks the area itself, after the fields were changed by hand.
  EXPECT_THAT(ebs_errorOf([&] { empty.setWgtOffs(1.0f, 0.0f); }), HasSubstr("has no area"));
}

// A feature whose items answer a fixed activation: stage s adds valuesA[s].
vlf_CompactRectFeature constantFeature(const std::vector<int8>& valuesA,
                                       const std::vector<float>& thresholdsA) {
  // All 16 entries are equal, so the bin does not matter, and shift 16 makes each stage add
  // valuesA[s] as a whole number. The 1 x 1 type 18 items fit the 4 x 4 patch.
  vlf_CompactRectFeature feature;
  feature.dataE.patchWidthE = 4;
  feature.dataE.patchHeightE = 4;
  // invAreaE is one over the patch's 16 pixels.
  feature.invAreaE = 1.0f / 16.0f;
  int32 n = static_cast<int32>(valuesA.size());
  feature.dataE.stageSizeArrE.size(n, false);
  feature.dataE.rejThrArrE.size(n, false);
  feature.dataE.itemsE.size(n, false);
  for (int32 s = 0; s < n; ++s) {
    feature.dataE.stageSizeArrE[s] = 1;
    feature.dataE.rejThrArrE[s] = thresholdsA[static_cast<size_t>(s)];
    vlf_CompactRectData& data = feature.dataE.itemsE[s];
    EXPECT_TRUE(data.create(4, 4, 0, 0, 1, 1, 18));
    for (int8& act : data.actArrE) act = valuesA[static_cast<size_t>(s)];
    data.actShiftE = 16;
  }
  feature.resetActiveStages();
  feature.checkIntegrity();
  return feature;
}

TEST_F(CompactRectTest, StageLoopBookkeeping) {
  TestImage image(4, 4);
  image.scramble(3);
  const vlf_Patch& patch = image.patch();
  // Running activities 2, 3, 5, 4, 6; stage 2 fails (threshold 6 > 5).
  vlf_CompactRectFeature feature = constantFeature({2, 1, 2, -1, 2}, {1.0f, 2.5f, 6.0f, 0, 0});
  vlf_Opinion opinion;
  opinion.stageE = 10;
  opinion.stagesE = 20;
  opinion.confidenceE = 0.5f;
  EXPECT_EQ(feature.evaluate(patch, opinion), -1);
  // Stages 0 and 1 passed, so stageE grows by 2. stagesE grows by the five stages, and activityE
  // holds 5, the sum at the failing stage.
  EXPECT_EQ(opinion.stageE, 12u);
  EXPECT_EQ(opinion.stagesE, 25u);
  EXPECT_EQ(opinion.activityE, 5.0f);
  EXPECT_EQ(opinion.confidenceE, 0.5f + 1.0f + 0.5f);
  EXPECT_EQ(opinion.statusE, -1);
  EXPECT_EQ(feature.evaluate(patch), -1);
  // activity runs all five stages regardless of thresholds: 2 + 1 + 2 - 1 + 2 = 6.
  EXPECT_EQ(feature.activity(patch), 6.0f);

  // Two passes over three stages accumulate.
  vlf_CompactRectFeature pass = constantFeature({1, 1, 1}, {0, 0, 0});
  vlf_Opinion twice;
  EXPECT_EQ(pass.evaluate(patch, twice), 0);
  EXPECT_EQ(pass.evaluate(patch, twice), 0);
  // Each accepted call adds 3 to stageE, to stagesE and to activityE.
  EXPECT_EQ(twice.stageE, 6u);
  EXPECT_EQ(twice.stagesE, 6u);
  EXPECT_EQ(twice.activityE, 6.0f);
  EXPECT_EQ(pass.evaluate(patch, 0.25f), 0);

  // Active stages 0 accept; -1 sums all stages in activity but rejects in
  // the opinion form with stages decreased by one.
  pass.activeStages(0);
  vlf_Opinion none;
  EXPECT_EQ(pass.evaluate(patch, none), 0);
  // With no active stages, stagesE stays at 0.
  EXPECT_EQ(none.stagesE, 0u);
  pass.activeStages(-1);
  EXPECT_EQ(pass.activity(patch), 3.0f);
  EXPECT_EQ(pass.evaluate(patch), 0);
  EXPECT_EQ(pass.evaluate(patch, none), -1);
  // stagesE of 0 minus one reads as 0xFFFFFFFF in the unsigned field.
  EXPECT_EQ(none.stagesE, 0xFFFFFFFFu);
  pass.activeStages(7);
  // A count beyond the stage count is held at 3.
  EXPECT_EQ(pass.activeStages(), 3);
}

TEST_F(CompactRectTest, FlatPatchesAreRejectedNotCrashed) {
  TestImage flat(4, 4);
  for (uint8& p : flat.pixels) p = 90;
  const vlf_Patch& patch = flat.patch();
  vlf_CompactRectFeature feature = constantFeature({1, 1}, {0, 0});
  // On a flat patch the norm is 0, so the offset alone decides the bin.
  feature.dataE.itemsE[0].argOffsetE = 3 << 24;  // bin 3 at norm 0
  feature.dataE.itemsE[0].actArrE[3] = 5;
  vlf_Opinion opinion;
  opinion.activityE = 2.0f;
  // The flat patch is refused before any stage runs, so the opinion's activity and stage count
  // stay as they were.
  EXPECT_EQ(feature.evaluate(patch, opinion), -1);
  EXPECT_EQ(opinion.statusE, -1);
  EXPECT_EQ(opinion.activityE, 2.0f);
  EXPECT_EQ(opinion.stagesE, 0u);
  EXPECT_EQ(feature.evaluate(patch), -1);
  EXPECT_EQ(feature.activity(patch), 6.0f);  // norm 0: bin 3 of item 0, then 1

  // With a ground variance the same patch passes.
  feature.groundVarianceE = 4.0f;
  // With groundVarianceE 4, the patch's zero variance no longer refuses it.
  EXPECT_EQ(feature.evaluate(patch), 0);
  // A min variance above the patch's rejects it.
  feature.minVarianceE = 5.0f;
  EXPECT_EQ(feature.evaluate(patch), -1);

  // A patch built with this constructor has no integral tables, and evaluate refuses it.
  vlf_Patch noTables(4, 4, 4, 4, 5);
  EXPECT_THAT(ebs_errorOf([&] { feature.evaluate(noTables); }), HasSubstr("no integral tables"));
  TestImage small(3, 3);
  EXPECT_THAT(ebs_errorOf([&] { feature.activity(small.patch()); }),
              HasSubstr("patch of 3 x 3 is smaller than the feature's 4 x 4"));
}

TEST_F(CompactRectTest, IntegrityTests) {
  vlf_CompactRectFeature feature = constantFeature({1, 1}, {0, 0});
  // Three active stages on a feature of two stages.
  feature.dataE.activeStagesE = 3;
  EXPECT_EQ(ebs_errorOf([&] { feature.checkIntegrity(); }),
            "ert_Error void vlf_CompactRectFeature::checkIntegrity() const:\n"
            "3 active stages exceed the stage count 2");
  feature.resetActiveStages();
  feature.dataE.rejThrArrE.size(1, true);
  EXPECT_THAT(ebs_errorOf([&] { feature.checkIntegrity(); }),
              HasSubstr(":\n2 stages but 1 rejection thresholds"));
  feature.dataE.rejThrArrE.size(2, true);
  // xE = 4 puts the 1 x 1 item outside the 4-wide patch.
  feature.dataE.itemsE[1].xE = 4;
  EXPECT_THAT(ebs_errorOf([&] { feature.checkIntegrity(); }),
              HasSubstr("vlf_CompactRectData::checkIntegrity( int32 patchWidthA, int32 "
                        "patchHeightA ) const:\nIntegrity test failed"));
}

TEST_F(CompactRectTest, RollAndMirrorRestore) {
  vlf_CompactRectFeature feature;
  feature.dataE.patchWidthE = 24;
  feature.dataE.patchHeightE = 20;
  feature.dataE.stageSizeArrE.size(1, false);
  feature.dataE.stageSizeArrE[0] = 19;
  feature.dataE.rejThrArrE.size(1, false);
  feature.dataE.rejThrArrE[0] = -0.5f;
  feature.dataE.itemsE.size(19, false);
  for (uint32 type = 0; type < 19; ++type) {
    // Every type appears once, with offsets type << 23, so a wrong turn of any pattern shows in
    // the record.
    feature.dataE.itemsE[static_cast<int32>(type)] = item(type, static_cast<int32>(type) << 23);
  }
  feature.resetActiveStages();
  feature.dataE.specsE.rollE = 10.0f;
  const std::string original = ebs_recordOf(feature, esm_IO_ASCII);

  // A right turn makes the patch 20 wide and adds 90 to the specs roll.
  feature.roll(90.0f);
  EXPECT_EQ(feature.patchWidth(), 20);
  EXPECT_EQ(feature.specs().rollE, 100.0f);
  feature.roll(-90.0f);
  EXPECT_EQ(ebs_recordOf(feature, esm_IO_ASCII), original);
  vlf_CompactRectFeature twice = feature;
  twice.roll(90.0f);
  twice.roll(90.0f);
  feature.roll(180.0f);
  // roll(180) gives the same record as two 90-degree rolls.
  EXPECT_EQ(ebs_recordOf(feature, esm_IO_ASCII), ebs_recordOf(twice, esm_IO_ASCII));
  feature.roll(-180.0f);
  feature.roll(270.0f);
  feature.roll(-270.0f);
  EXPECT_EQ(ebs_recordOf(feature, esm_IO_ASCII), original);
  for (float angle : {0.0f, 90.0f}) {
    feature.mirror(angle);
    // At angles 0 and 90 alike, one mirror changes the record and a second restores it.
    EXPECT_NE(ebs_recordOf(feature, esm_IO_ASCII), original);
    feature.mirror(angle);
    EXPECT_EQ(ebs_recordOf(feature, esm_IO_ASCII), original);
  }
  EXPECT_EQ(ebs_errorOf([&] { feature.roll(45.0f); }),
            "ert_Error void vlf_CompactRectFeature::roll( float angleA ):\nangleA must be "
            "multiple of 90 within range -270, ..., 270");
  EXPECT_THAT(ebs_errorOf([&] { feature.mirror(45.0f); }),
              HasSubstr("only angle values 0, 90 are allowed"));
  // The refused roll and mirror leave the record unchanged.
  EXPECT_EQ(ebs_recordOf(feature, esm_IO_ASCII), original);
}

TEST_F(CompactRectTest, Records) {
  vlf_CompactRectFeature feature = constantFeature({3, -2}, {0.5f, -1.0f});
  feature.dataE.fprArrE.size(1, false);
  feature.dataE.fprArrE[0] = 0.01f;
  feature.groundVarianceE = 2.0f;
  // 40000 is beyond int16 but within the uint16 arg weight of the binary form.
  feature.dataE.itemsE[1].argWeightE = 40000;
  ebs_ObjectPtr back = ebs_expectRoundTrip(feature);
  EXPECT_EQ(static_cast<vlf_CompactRectFeature&>(*back).dataE.itemsE[1].argWeightE, 40000);

  // A hand-typed version 1.00 record: no ground variance; two stages of
  // 2 and 1 items.
  const char* itemText =
      "x = 1 y = 2 w = 1 h = 1 type = 18\narg offset = 50331648 arg weight = 16384\n"
      "act arr = (0,0,0,7,0,0,0,0,0,0,0,0,0,0,0,0)\nact shift = 16\n\n";
  std::string v100 = std::string(
                         "vlf_CompactRectFeature 1.00\npatch width = 4\npatch height = 4\n"
                         "inv area = 0.0625\nmin variance = 0\n"
                         "stage size arr = ebs_ShortArr size = 2 ( 2, 1 )\n"
                         "rej thr arr = ebs_FloatArr size = 2 ( 1, 2 )\n"
                         "fpr arr = ebs_FloatArr size = 0 ( )\n"
                         "specs = vlf_Specs 1.00\ntilt = 0\npan = 0\nroll = 0\ntilt dev = 0\n"
                         "pan dev = 0\nroll dev = 0\ntrans dev = 1.5\nscale dev = -1\n"
                         "active stages = 2\n") +
                     itemText + itemText + itemText;
  vlf_CompactRectFeature old;
  // Version 1.00 carries no ground variance, so the field is set before reading to hold a known
  // value.
  old.groundVarianceE = 0.0f;
  ebs_readText(old, v100);
  // Stage sizes 2 and 1 give three items.
  EXPECT_EQ(old.atoms(), 3);
  EXPECT_EQ(old.stride(), 3);
  EXPECT_EQ(old.dataE.itemsE[2].actArrE[3], 7);
  TestImage flat(4, 4);
  EXPECT_EQ(old.activity(flat.patch()), 3 * 7.0f);  // norm 0: bin 3, 7 << 16 each
  ebs_expectRoundTrip(old);

  // The stage sizes ask for more items than the record holds.
  std::string shortRecord = v100.substr(0, v100.size() - 2 * std::string(itemText).size());
  // Dropping the last two items leaves one of the three items the stage sizes ask for.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(old, shortRecord); }), HasSubstr("parse error"));
  std::string tooFar = v100;
  // Only the first item moves to x = 4, off the 4-wide patch.
  tooFar.replace(tooFar.find("x = 1"), 5, "x = 4");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(old, tooFar); }),
              HasSubstr("Integrity test failed"));
  std::string fewThresholds = v100;
  // Leaves one rejection threshold for two stages.
  fewThresholds.replace(fewThresholds.find("size = 2 ( 1, 2 )"), 17, "size = 1 ( 1 )");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(old, fewThresholds); }),
              HasSubstr(":\n2 stages but 1 rejection thresholds"));

  EXPECT_THAT(ebs_errorOf([&] { feature = vlf_Opinion(); }),
              HasSubstr("cannot convert class 'vlf_Opinion&' into 'vlf_CompactRectFeature&'"));
  ebs_ObjectPtr created;
  created.adopt(vlf_create(0x425007));
  EXPECT_EQ(created->pid().name(), std::string("vlf_CompactRectFeature"));
}

}  // namespace
