// Compact wave items and features: the tables, item construction, the wave
// energy against a direct computation, turns, early acceptance, integrity
// and records.
#include "vision/zendrik_legacy/vlf/CompactWaveFeature.h"

#include <cfloat>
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

class CompactWaveTest : public testing::Test {
 protected:
  // Runs vlf_init once before the suite's first test; the tests below read the global sine and
  // window tables and create a feature by class id.
  static void SetUpTestSuite() { vlf_init(); }
};

// The wave energy in double precision from the pixels, with the sines and
// the window computed from their formulas.
double directEnergy(const vlf_TestImage& imageA, const vlf_CompactWaveData& itemA, int32 colsA) {
  const double pi = 3.14159265358979323846;
  // Cell sums in row-major order: colsA by colsA cells of wE x hE pixels starting at (xE, yE),
  // read back below as i * colsA + j.
  std::vector<double> cells;
  double sum = 0.0;
  double squares = 0.0;
  for (int32 i = 0; i < colsA; ++i) {
    for (int32 j = 0; j < colsA; ++j) {
      double cell = 0.0;
      for (int32 y = 0; y < itemA.hE; ++y) {
        for (int32 x = 0; x < itemA.wE; ++x) {
          double p = imageA.at(itemA.xE + j * itemA.wE + x, itemA.yE + i * itemA.hE + y);
          cell += p;
          // Squares are summed per pixel, not per cell, so the variance term describes the pixels
          // themselves.
          squares += p * p;
        }
      }
      cells.push_back(cell);
      sum += cell;
    }
  }
  // n counts every pixel under the grid: 3 columns of 3 x 4 cells give 9 * 12 = 108.
  double n = static_cast<double>(colsA) * colsA * itemA.wE * itemA.hE;
  // n times the sum of squares less the squared sum is n squared times the pixel variance, and it
  // is zero only when every pixel under the grid is equal.
  double variance = squares * n - sum * sum;
  // The mean of the cell sums, subtracted so that a zero frequency gives zero energy.
  double mean = sum / (colsA * colsA);
  auto window = [&](int32 tA) {
    // A step of 0 turns the window off, so every weight is 1.
    if (itemA.gaussStepE == 0) return 1.0;
    double k = itemA.gaussStartE + tA * itemA.gaussStepE;
    // A Gaussian over table positions 0..256 centred on 128, with weight 1 at 128 and exp(-9) at
    // either end; with start 120 and step 8, rows 0, 1 and 2 sample 120, 128 and 136.
    return std::exp(-9.0 * ((k - 128.0) / 128.0) * ((k - 128.0) / 128.0));
  };
  double re = 0.0;
  double im = 0.0;
  for (int32 i = 0; i < colsA; ++i) {
    for (int32 j = 0; j < colsA; ++j) {
      double d = (cells[static_cast<size_t>(i * colsA + j)] - mean) * window(i) * window(j);
      // kxE and kyE count 1/256 of a full turn per cell, matching the 256-entry sine table: kx 64
      // advances a quarter turn from one column to the next.
      double phase = 2.0 * pi * (i * itemA.kyE + j * itemA.kxE) / 256.0;
      re += d * std::cos(phase);
      im += d * std::sin(phase);
    }
  }
  // The squared magnitude of the windowed, mean-free transform at (kx, ky), divided by the
  // variance term.
  return (re * re + im * im) / variance;
}

TEST_F(CompactWaveTest, Tables) {
  // Sine entries are in 1/256 of a turn, so 32 is an eighth, 64 a quarter and 192 three quarters;
  // entry 128, half a turn, is checked against the small nonzero value written here, not 0.
  EXPECT_EQ(vlf_sin256TblG[0], 0.0f);
  EXPECT_EQ(vlf_sin256TblG[32], 0.707106781f);
  EXPECT_EQ(vlf_sin256TblG[64], 1.0f);
  EXPECT_EQ(vlf_sin256TblG[128], 1.22515e-16f);
  EXPECT_EQ(vlf_sin256TblG[192], -1.0f);
  EXPECT_EQ(vlf_sin256TblG[1], 0.024541229f);
  // The window table has 257 entries so both ends, 0 and 256, exist; they are equal at exp(-9),
  // and 128 is the peak.
  EXPECT_EQ(vlf_gauss257TblG[128], 1.0f);
  EXPECT_EQ(vlf_gauss257TblG[0], 0.00012341f);
  EXPECT_EQ(vlf_gauss257TblG[256], 0.00012341f);
  EXPECT_EQ(vlf_gauss257TblG[64], 0.105399225f);  // exp(-9 / 4)
}

TEST_F(CompactWaveTest, Create) {
  vlf_CompactWaveData item;
  // At angle 0, k 0.5 goes wholly into kx: 0.5 * 256 / (2π) ≈ 20.4, which rounds to 20; with sigma
  // 2 the step is 8, and the 3 columns are centred on 128 as 120, 128, 136.
  ASSERT_TRUE(item.create(24, 24, 2, 3, 4, 4, 3, 0.5f, 0.0f, 2.0f));
  EXPECT_EQ(item.kxE, 20);
  EXPECT_EQ(item.kyE, 0);
  EXPECT_EQ(item.gaussStartE, 120);
  EXPECT_EQ(item.gaussStepE, 8);
  EXPECT_EQ(item.argWeightE, 1.0f);
  // Even cols: step 2 round(r 64 / 3) = 8, samples 116 .. 140 around 128.
  ASSERT_TRUE(item.create(24, 24, 0, 0, 3, 3, 4, 0.5f, 1.5707964f, 2.0f));
  EXPECT_EQ(item.kxE, 0);
  EXPECT_EQ(item.kyE, 20);
  EXPECT_EQ(item.gaussStartE, 116);
  EXPECT_EQ(item.gaussStepE, 8);
  // x 20 plus 3 columns of width 3 reaches 29, past the width 24.
  EXPECT_FALSE(item.create(24, 24, 20, 0, 3, 3, 3, 0.5f, 0.0f, 2.0f));  // outside
  EXPECT_FALSE(item.create(24, 24, 0, 0, 3, 3, 0, 0.5f, 0.0f, 2.0f));   // no cols

  const struct {
    float k;
    float sigma;
    const char* error;
  } refused[] = {
      {4.0f, 100.0f, "kx (163) out of range"},
      {2.0f, 0.1f, "gaussian index out of range: reduce ratio ( k / sigma )"},
      {-0.5f, 2.0f, "gStep (-8) out of range"},
  };
  // Each refusal throws a message that starts with the function's signature. k 4 gives kx ≈ 4 *
  // 40.7 = 163, beyond 8 bits; k 2 with sigma 0.1 pushes the window past the table; negative k
  // makes the step -8.
  for (const auto& r : refused) {
    EXPECT_EQ(ebs_errorOf([&] { item.create(24, 24, 0, 0, 3, 3, 3, r.k, 0.0f, r.sigma); }),
              std::string("ert_Error bool vlf_CompactWaveData::create( .... ):\n") + r.error);
  }
}

TEST_F(CompactWaveTest, EnergyMatchesTheDirectComputation) {
  vlf_TestImage image(30, 26, 3);
  const vlf_Patch& patch = image.patch();
  // Fields are set directly rather than through create, so the cases can reach the 8-bit limits
  // (kx -128, ky 127), an off-centre window (start 127, step 1) and no window at all (step 0).
  const struct {
    int32 cols;
    int8 kx;
    int8 ky;
    uint8 start;
    uint8 step;
  } cases[] = {{3, 20, 0, 120, 8}, {3, 0, 0, 0, 0},    {4, -13, 27, 116, 8},
               {5, 64, -64, 96, 16}, {3, 7, 5, 127, 1}, {2, -128, 127, 0, 0}};
  for (const auto& c : cases) {
    vlf_CompactWaveData item;
    item.xE = 2;
    item.yE = 1;
    item.wE = 3;
    item.hE = 4;
    item.kxE = c.kx;
    item.kyE = c.ky;
    item.gaussStartE = c.start;
    item.gaussStepE = c.step;
    // Every case keeps the grid inside the image: 5 columns of 3 x 4 cells from (2, 1) end at x 17
    // and y 21, within 30 x 26, and 96 + 4 * 16 = 160 stays inside the window table.
    item.checkIntegrity(30, 26, c.cols);
    // The stride 31 is the image width plus one, as in every response call in this file (13, 21,
    // 17 below).
    float energy = item.response(patch.intPtr(), patch.sqrPtr(), 31, c.cols, 0.0f,
                                 vlf_waveMeanFactor(c.cols));
    double expected = directEnergy(image, item, c.cols);
    // With kx and ky both 0 the expected value is only rounding noise near 0, so a relative
    // tolerance would mean nothing and an absolute one is used.
    if (c.kx == 0 && c.ky == 0) {
      EXPECT_NEAR(energy, 0.0, 1e-9);  // the mean-free sum vanishes
    } else {
      EXPECT_NEAR(energy, expected, 1e-4 * expected + 1e-9) << int32{c.kx} << " " << c.cols;
    }
  }
  // A flat region answers 0.
  vlf_TestImage flat(12, 12, 0);
  for (uint8& p : flat.pixels) p = 9;
  vlf_CompactWaveData item;
  ASSERT_TRUE(item.create(12, 12, 0, 0, 4, 4, 3, 0.5f, 0.3f, 2.0f));
  EXPECT_EQ(item.response(flat.patch().intPtr(), flat.patch().sqrPtr(), 13, 3, 0.0f,
                          vlf_waveMeanFactor(3)),
            0.0f);
}

TEST_F(CompactWaveTest, TurnsKeepTheEnergy) {
  vlf_TestImage image(20, 16, 11);
  vlf_CompactWaveData item;
  // The item starts at x 1 with 5 columns of 3 x 3 cells, so it covers columns 1..15 of 20 and
  // rows 0..14 of 16.
  ASSERT_TRUE(item.create(20, 16, 1, 0, 3, 3, 5, 0.7f, 0.4f, 3.0f));
  float original = item.response(image.patch().intPtr(), image.patch().sqrPtr(), 21, 5, 0.0f,
                                 vlf_waveMeanFactor(5));
  // kRight gives a quarter-turned image 16 wide and 20 high, hence the stride 17 and the check
  // inside(16, 20, 5).
  vlf_TestImage turned = image.moved(vlf_TestImage::kRight);
  vlf_CompactWaveData right = item;
  // The item's turn takes the original height 16; its frequency turns with it, so the energy on
  // the turned image equals the original up to float rounding.
  right.rotateRight(16, 5);
  ASSERT_TRUE(right.inside(16, 20, 5));
  EXPECT_EQ(right.kxE, -item.kyE);
  EXPECT_EQ(right.kyE, item.kxE);
  float energy = right.response(turned.patch().intPtr(), turned.patch().sqrPtr(), 17, 5, 0.0f,
                                vlf_waveMeanFactor(5));
  EXPECT_NEAR(energy, original, 1e-4 * original);
  // rotateLeft undoes rotateRight field by field.
  right.rotateLeft(16, 5);
  EXPECT_EQ(right.xE, item.xE);
  EXPECT_EQ(right.yE, item.yE);
  EXPECT_EQ(right.wE, item.wE);
  EXPECT_EQ(right.kxE, item.kxE);
  EXPECT_EQ(right.kyE, item.kyE);
  vlf_CompactWaveData extreme = item;
  extreme.kxE = -128;
  extreme.mirrorX(20, 5);
  EXPECT_EQ(extreme.kxE, -128);  // 8-bit negation
}

// A feature on 9 x 9 patches of one-item stages that, on a flat patch, add
// valuesA[s] / 16 each.
vlf_CompactWaveFeature flatFeature(const std::vector<int8>& valuesA) {
  vlf_CompactWaveFeature feature;
  // One 3 x 3 grid of 3 x 3 cells covers the whole 9 x 9 patch.
  feature.dataE.patchWidthE = 9;
  feature.dataE.patchHeightE = 9;
  feature.colsE = 3;
  int32 n = static_cast<int32>(valuesA.size());
  feature.dataE.stageSizeArrE.size(n, false);
  feature.dataE.rejThrArrE.size(n, false);
  // Rejection at -100 and acceptance at FLT_MAX mean no stage rejects or accepts until a test sets
  // its own threshold.
  feature.dataE.rejThrArrE.init(-100.0f);
  feature.accThrArrE.size(n, false);
  feature.accThrArrE.init(FLT_MAX);
  feature.dataE.itemsE.size(n, false);
  for (int32 s = 0; s < n; ++s) {
    feature.dataE.stageSizeArrE[s] = 1;
    vlf_CompactWaveData& item = feature.dataE.itemsE[s];
    EXPECT_TRUE(item.create(9, 9, 0, 0, 3, 3, 3, 0.5f, 0.0f, 2.0f));
    // Only actArrE[0] is set; with thresholds 1..15 and shift 12, a flat patch gets valuesA[s] /
    // 16 from each stage, so {8, 4, 4} adds 0.5, 0.25 and 0.25.
    for (int32 i = 0; i < 15; ++i) item.thrArrE[i] = static_cast<uint8>(i + 1);
    item.actArrE[0] = valuesA[static_cast<size_t>(s)];
    item.actShiftE = 12;
  }
  // Every stage is made active before the integrity check.
  feature.resetActiveStages();
  feature.checkIntegrity();
  return feature;
}

TEST_F(CompactWaveTest, EarlyAcceptance) {
  vlf_TestImage flat(9, 9, 0);
  for (uint8& p : flat.pixels) p = 100;
  const vlf_Patch& patch = flat.patch();
  // Activities 0.5, 0.75, 1.
  vlf_CompactWaveFeature feature = flatFeature({8, 4, 4});
  // Stage 0's acceptance threshold is out of reach; stage 1's threshold of 0.5 is passed by the
  // running activity 0.75, so evaluation stops there with status 1.
  feature.accThrArrE[0] = 1e9f;
  feature.accThrArrE[1] = 0.5f;
  vlf_Opinion opinion;
  EXPECT_EQ(feature.evaluate(patch, opinion), 1);
  EXPECT_EQ(opinion.statusE, 1);
  EXPECT_EQ(opinion.stageE, 1u);  // the accepting stage is not counted
  EXPECT_EQ(opinion.stagesE, 3u);
  EXPECT_EQ(opinion.activityE, 0.75f);
  // The expected confidence is the running activities 0.5 and 0.75, each plus 100.
  EXPECT_EQ(opinion.confidenceE, 100.5f + 100.75f);
  EXPECT_EQ(feature.evaluate(patch), 1);
  // activity ignores the acceptance thresholds and sums all three stages: 0.5 + 0.25 + 0.25 = 1.
  EXPECT_EQ(feature.activity(patch), 1.0f);
  EXPECT_EQ(opinion.globalConfidence() > 3.5, true);

  // A rejection threshold of 0.8, above the activity 0.75 at stage 1, makes the feature reject
  // there with -1.
  feature.dataE.rejThrArrE[1] = 0.8f;
  vlf_Opinion rejected;
  EXPECT_EQ(feature.evaluate(patch, rejected), -1);
  EXPECT_EQ(rejected.stageE, 1u);
  feature.dataE.rejThrArrE[1] = -100.0f;
  // With both thresholds neutral again all 3 stages run, and the result 0 means neither accepted
  // nor rejected.
  feature.accThrArrE[1] = FLT_MAX;
  vlf_Opinion accepted;
  EXPECT_EQ(feature.evaluate(patch, accepted), 0);
  EXPECT_EQ(accepted.stageE, 3u);
  // A negative count evaluates nothing and keeps status 0.
  feature.activeStages(-2);
  vlf_Opinion none;
  EXPECT_EQ(feature.evaluate(patch, none), 0);
  // The negative count is stored as is and reads back as its uint32 wrap.
  EXPECT_EQ(none.stagesE, static_cast<uint32>(-2));
}

TEST_F(CompactWaveTest, RecordsAndIntegrity) {
  vlf_CompactWaveFeature feature = flatFeature({3, -2});
  feature.accThrArrE[1] = 7.5f;
  feature.minVarianceE = 1.0f;
  // A write and read gives back the same feature, including the acceptance thresholds and the
  // minimum variance.
  ebs_ObjectPtr back = ebs_expectRoundTrip(feature);
  EXPECT_EQ(static_cast<const vlf_CompactWaveFeature&>(*back).accThrArrE[1], 7.5f);

  const std::string item =
      "x = 0 y = 0 w = 2 h = 2 kx = -5 ky = 12\n"
      "gauss start = 120 gauss step = 8 arg weight = 1 arg offset = 0\n"
      "thr arr = (1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)\n"
      "act arr = (0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)\nact shift = 16\n\n";
  // Builds a one-stage text record on a 6 x 6 patch with an empty acceptance array; the column
  // count and active stages are parameters.
  auto record = [&](const std::string& colsA, const std::string& activeA,
                    const std::string& itemA) {
    return "vlf_CompactWaveFeature 1.00\npatch width = 6\npatch height = 6\n"
           "min variance = 0\ncols = " +
           colsA +
           "\nstage size arr = ebs_ShortArr size = 1 ( 1 )\n"
           "acc thr arr = ebs_FloatArr size = 0 ( )\n"
           "rej thr arr = ebs_FloatArr size = 1 ( 1 )\n"
           "fpr arr = ebs_FloatArr size = 0 ( )\nspecs = vlf_Specs 1.00\ntilt = 0\npan = 0\n"
           "roll = 0\ntilt dev = 0\npan dev = 0\nroll dev = 0\ntrans dev = 0\nscale dev = -1\n"
           "active stages = " +
           activeA + "\n" + itemA;
  };
  vlf_CompactWaveFeature typed;
  ebs_readText(typed, record("3", "1", item));
  ASSERT_EQ(typed.accThrArrE.size(), 1);
  // The empty acceptance array reads back with one entry, FLT_MAX, for the single stage.
  EXPECT_EQ(typed.accThrArrE[0], 3.4028235e38f);
  EXPECT_EQ(typed.dataE.itemsE[0].kxE, -5);
  EXPECT_EQ(typed.dataE.itemsE[0].gaussStepE, 8);
  esm_OutMemStream binary(esm_IO_BINARY);
  typed.dataE.itemsE[0].write(binary);
  // The expected binary form is built piece by piece: a fixed 8-byte head, two raw floats, 15
  // threshold bytes 1..15, 16 activity bytes 0..15 and one final byte.
  std::string expected = std::string("\x00\x00\x02\x02\xFB\x0C\x78\x08", 8) +
                         ebs_rawBytes(1.0f) + ebs_rawBytes(0.0f);
  for (int32 i = 1; i <= 15; ++i) expected += static_cast<char>(i);
  for (int32 i = 0; i < 16; ++i) expected += static_cast<char>(i);
  EXPECT_EQ(ebs_bytesOf(binary), expected + "\x10");
  ebs_expectRoundTrip(typed);

  std::string pastTable = item;
  // Step 70 puts the third sample at 120 + 2 * 70 = 260, past entry 256.
  pastTable.replace(pastTable.find("gauss step = 8"), 14, "gauss step = 70");
  const struct {
    std::string record;
    const char* error;
  } refused[] = {
      {record("3", "1", pastTable), "window samples 120 .. 260 pass the last table entry 256"},
      {record("0", "1", item), ":\nthe feature has 0 columns, fewer than 1"},
      {record("4", "1", item), "Integrity test failed"},
      {record("3", "2", item), ":\n2 active stages exceed the stage count 1"},
      {record("3", "1", std::string(item).replace(6, 5, "y = 5")), "Integrity test failed"},
  };
  // cols 4 makes cells of width 2 span 8 > 6; y 5 gives 5 + 3 * 2 = 11 > 6; 2 active stages exceed
  // the one stage; each read throws with the listed text.
  for (const auto& r : refused) {
    vlf_CompactWaveFeature target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, r.record); }), HasSubstr(r.error))
        << r.record;
  }
  // A window that stops exactly at the last entry is taken.
  std::string lastEntry = item;
  // Step 68 ends the window at 120 + 2 * 68 = 256.
  lastEntry.replace(lastEntry.find("gauss step = 8"), 14, "gauss step = 68");
  vlf_CompactWaveFeature edge;
  ebs_readText(edge, record("3", "1", lastEntry));

  vlf_CompactWaveFeature moved = typed;
  const std::string original = ebs_recordOf(moved, esm_IO_ASCII);
  // A half turn and its inverse, then the same mirror twice, restore the record exactly.
  moved.roll(180.0f);
  moved.roll(-180.0f);
  moved.mirror(90.0f);
  moved.mirror(90.0f);
  EXPECT_EQ(ebs_recordOf(moved, esm_IO_ASCII), original);
  // Only mirror angles 0 and 90 are accepted, so 45 throws.
  EXPECT_THAT(ebs_errorOf([&] { moved.mirror(45.0f); }),
              HasSubstr("vlf_CompactWaveFeature::mirror( float angleA ):\nonly angle values 0, "
                        "90 are allowed"));
  ebs_ObjectPtr created;
  // Creating by class id through the registry yields this feature class.
  created.adopt(vlf_create(0x42500B));
  EXPECT_EQ(created->pid().name(), std::string("vlf_CompactWaveFeature"));
}

}  // namespace
