// The cell-pattern builders: trained cells scored by a per-cell reference
// against what the built features score, hand-worked packings, and refusals
// that leave the feature as it was.
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vbf/CellFeatures.h"

namespace cell_builders_test {
namespace {

// vbf_init runs once for the whole suite before any feature is built.
class VbfCellBuildersTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vbf_init(); }
};

using Columns = std::vector<uint32>;

// Strips the "ert_Error " prefix (10 characters) when present, so cases compare only the builder's
// own message.
std::string errorText(const std::function<void()>& functionA) {
  std::string message = ebs_errorOf(functionA);
  return message.rfind("ert_Error ", 0) == 0 ? message.substr(10) : message;
}

// A patch is one word per column with bit r for row r.
int pixel(const Columns& patchA, int columnA, int rowA) {
  return static_cast<int>((patchA[columnA] >> rowA) & 1u);
}

// A trained model: per cell a pattern, a threshold and a weight.
struct Trained {
  // Pattern bits of each cell, bit k at the position Geometry gives.
  std::vector<int> patterns;
  std::vector<int> thresholds;
  std::vector<float> weights;
};

// The cells of a geometry: how many, and the patch position of pattern bit
// k of cell n (column, row).
struct Geometry {
  // Number of cells the builder expects.
  int cells;
  // Pattern bits per cell.
  int bits;
  // Maps cell n and pattern bit k to the patch column and row.
  std::function<void(int, int, int*, int*)> position;
  bool exact;  // Dns2x2: all bits must match
};

Geometry dnsGeometry(int colsA, int rowsA, int widthA, int heightA) {
  // Cell n sits at column n / perStep and row n % perStep; bit k walks down the cell's rows first,
  // then its columns, e.g. for 2x4 bit 5 is column + 1, row + 1.
  int perStep = heightA - rowsA + 1;
  return Geometry{(widthA - colsA + 1) * perStep, colsA * rowsA,
                  [=](int cellA, int bitA, int* columnA, int* rowA) {
                    *columnA = cellA / perStep + bitA / rowsA;
                    *rowA = cellA % perStep + bitA % rowsA;
                  },
                  colsA == 2 && rowsA == 2};
}

Geometry tiledGeometry(int widthA) {
  return Geometry{widthA / 8 * 32, 8,
                  [](int cellA, int bitA, int* columnA, int* rowA) {
                    // Each tiled cell is a 2-column by 4-row tile: pair s picks the columns, row
                    // group k the rows, within group g's 8 columns.
                    int g = cellA / 32, s = cellA / 8 % 4, k = cellA % 8;
                    *columnA = 8 * g + 2 * s + bitA / 4;
                    *rowA = 4 * k + bitA % 4;
                  },
                  false};
}

bool matches(const Geometry& geometryA, const Trained& trainedA, const Columns& patchA, int cellA) {
  // Counts the pattern bits that differ from the patch.
  int differing = 0;
  for (int k = 0; k < geometryA.bits; ++k) {
    int column = 0, row = 0;
    geometryA.position(cellA, k, &column, &row);
    differing += pixel(patchA, column, row) != ((trainedA.patterns[cellA] >> k) & 1);
  }
  // Exact cells need no differing bit; the others match while the differences stay within the
  // cell's threshold.
  return geometryA.exact ? differing == 0 : differing <= trainedA.thresholds[cellA];
}

// The trained score t and the weight of the matching cells.
void scoresOf(const Geometry& geometryA, const Trained& trainedA, const Columns& patchA,
              double* trainedScoreA, double* matchedWeightA) {
  *trainedScoreA = 0.0;
  *matchedWeightA = 0.0;
  // The score adds the weight of each matching cell and subtracts each other one; M adds only the
  // matching ones.
  for (int n = 0; n < geometryA.cells; ++n) {
    bool match = matches(geometryA, trainedA, patchA, n);
    *trainedScoreA += match ? trainedA.weights[n] : -trainedA.weights[n];
    if (match) *matchedWeightA += trainedA.weights[n];
  }
}

// Random cells; weights are whole numbers up to levelsA (so that 4- and
// 6-bit planes hold them exactly), the largest and 0 present, negative ones
// when signedA.
Trained randomTrained(std::mt19937& randomA, int cellsA, int bitsA, int maxThresholdA, int levelsA,
                      bool signedA) {
  Trained trained;
  for (int n = 0; n < cellsA; ++n) {
    // The mask keeps patterns within the cell's bit count.
    trained.patterns.push_back(static_cast<int>(randomA() & ((1u << bitsA) - 1u)));
    trained.thresholds.push_back(static_cast<int>(randomA() % (maxThresholdA + 1)));
    int weight = static_cast<int>(randomA() % (levelsA + 1));
    if (signedA && (randomA() & 1u)) weight = -weight;
    trained.weights.push_back(static_cast<float>(weight));
  }
  // Forcing the largest level and a 0 makes the normalized weights quantize back exactly: the
  // largest normalized weight is levels / S, so the factor is 1 / S and each weight w / S becomes
  // w again.
  trained.weights[0] = static_cast<float>(levelsA);
  trained.weights[1] = 0.0f;
  return trained;
}

// A patch close to the patterns (so that many cells match) with noise.
Columns randomPatch(std::mt19937& randomA, const Geometry& geometryA, const Trained& trainedA,
                    int widthA) {
  // Four extra columns leave room for any cell's reach beyond the width.
  Columns patch(widthA + 4, 0);
  for (uint32& column : patch) column = randomA();
  // Every third cell's pattern is written in, so many cells match; later cells overwrite
  // overlapping pixels of earlier ones.
  for (int n = 0; n < geometryA.cells; n += 3) {
    for (int k = 0; k < geometryA.bits; ++k) {
      int column = 0, row = 0;
      geometryA.position(n, k, &column, &row);
      uint32 bit = 1u << row;
      patch[column] =
          ((trainedA.patterns[n] >> k) & 1) ? patch[column] | bit : patch[column] & ~bit;
    }
  }
  return patch;
}

// Copies the values into a sized record array, converting each element on assignment.
template <class Arr, class Value>
Arr arrOf(const std::vector<Value>& valuesA) {
  Arr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arr[static_cast<int32>(i)] = valuesA[i];
  return arr;
}

// S, the sum against which all scores and tolerances are measured.
double absoluteSum(const Trained& trainedA) {
  double sum = 0.0;
  for (float w : trainedA.weights) sum += std::fabs(w);
  return sum;
}

// How a built feature relates to the trained score t, S and the weight M
// of the matching cells.
enum Relation {
  kOverS,        // activity = t / S
  kOffset,       // t = result (activity + offset), result = 2 S
  kMatchedOverS  // activity = M / S
};

struct BuilderCase {
  // Shown by SCOPED_TRACE when a case fails.
  const char* name;
  Geometry geometry;
  // Pattern bits per cell, passed to randomTrained.
  int bits;
  // Upper bound for the random thresholds; 0 for the exact 2x2 cells.
  int maxThreshold;
  // Largest random weight, matching the builder's quantization levels for the plane builders.
  int levels;
  // Signed weights only for the table builders, since the planes hold no negative values.
  bool signedWeights;
  // How the built activity is compared with the trained scores.
  Relation relation;
  double tolerance;  // relative to S
  // Creates the feature into its out argument and returns the builder's result, 0 when it has
  // none.
  std::function<float(const Trained&, vbf_Feature**, float*)> build;
};

TEST_F(VbfCellBuildersTest, BuiltFeaturesScoreTheTrainedCells) {
  using B = ebs_ByteArr;
  using S = ebs_ShortArr;
  using F = ebs_FloatArr;
  auto bytes = [](const std::vector<int>& v) { return arrOf<B>(v); };
  auto shorts = [](const std::vector<int>& v) { return arrOf<S>(v); };
  auto floats = [](const std::vector<float>& v) { return arrOf<F>(v); };
  // The int16 tables round each entry, so table cases get a looser tolerance than the exact
  // planes.
  const double kTable = 1e-3;
  const BuilderCase cases[] = {
      {"L04Tld2x4", tiledGeometry(16), 8, 7, 15, false, kOffset, 1e-5,
       [&](const Trained& t, vbf_Feature** f, float* off) {
         auto* ftr = new vbf_L04Tld2x4Ftr;
         *f = ftr;
         return ftr->create(16, 32, bytes(t.patterns), bytes(t.thresholds), floats(t.weights), off);
       }},
      {"I04Tld2x4", tiledGeometry(16), 8, 7, 9, true, kOverS, kTable,
       [&](const Trained& t, vbf_Feature** f, float*) {
         auto* ftr = new vbf_I04Tld2x4Ftr;
         *f = ftr;
         ftr->create(16, 32, bytes(t.patterns), bytes(t.thresholds), floats(t.weights));
         return 0.0f;
       }},
      {"L04Dns2x2", dnsGeometry(2, 2, 5, 12), 4, 0, 15, false, kMatchedOverS, 1e-5,
       [&](const Trained& t, vbf_Feature** f, float*) {
         auto* ftr = new vbf_L04Dns2x2Ftr;
         *f = ftr;
         ftr->create(5, 12, bytes(t.patterns), floats(t.weights));
         return 0.0f;
       }},
      {"I04Dns2x2", dnsGeometry(2, 2, 5, 13), 4, 0, 9, true, kOverS, kTable,
       [&](const Trained& t, vbf_Feature** f, float*) {
         auto* ftr = new vbf_I04Dns2x2Ftr;
         *f = ftr;
         return ftr->create(5, 13, bytes(t.patterns), floats(t.weights));
       }},
      {"L04Dns2x4", dnsGeometry(2, 4, 6, 32), 8, 7, 15, false, kOffset, 1e-5,
       [&](const Trained& t, vbf_Feature** f, float* off) {
         auto* ftr = new vbf_L04Dns2x4Ftr;
         *f = ftr;
         return ftr->create(6, 32, bytes(t.patterns), bytes(t.thresholds), floats(t.weights), off);
       }},
      {"I04Dns2x4", dnsGeometry(2, 4, 6, 32), 8, 7, 9, true, kOverS, kTable,
       [&](const Trained& t, vbf_Feature** f, float*) {
         auto* ftr = new vbf_I04Dns2x4Ftr;
         *f = ftr;
         ftr->create(6, 32, bytes(t.patterns), bytes(t.thresholds), floats(t.weights));
         return 0.0f;
       }},
      {"L04Dns3x3", dnsGeometry(3, 3, 6, 32), 9, 9, 15, false, kMatchedOverS, 1e-5,
       [&](const Trained& t, vbf_Feature** f, float*) {
         auto* ftr = new vbf_L04Dns3x3Ftr;
         *f = ftr;
         ftr->create(6, 32, shorts(t.patterns), bytes(t.thresholds), floats(t.weights));
         return 0.0f;
       }},
      {"L06Dns3x3", dnsGeometry(3, 3, 6, 32), 9, 9, 63, false, kOffset, 1e-5,
       [&](const Trained& t, vbf_Feature** f, float* off) {
         auto* ftr = new vbf_L06Dns3x3Ftr;
         *f = ftr;
         return ftr->create(6, 32, shorts(t.patterns), shorts(t.thresholds), floats(t.weights),
                            off);
       }},
      {"W16Dns3x3", dnsGeometry(3, 3, 6, 32), 9, 9, 9, true, kOverS, kTable,
       [&](const Trained& t, vbf_Feature** f, float*) {
         auto* ftr = new vbf_W16Dns3x3Ftr;
         *f = ftr;
         ftr->create(6, 32, shorts(t.patterns), bytes(t.thresholds), floats(t.weights));
         return 0.0f;
       }},
      {"L06Dns4x4", dnsGeometry(4, 4, 7, 32), 16, 15, 63, false, kOffset, 1e-5,
       [&](const Trained& t, vbf_Feature** f, float* off) {
         auto* ftr = new vbf_L06Dns4x4Ftr;
         *f = ftr;
         return ftr->create(7, 32, shorts(t.patterns), shorts(t.thresholds), floats(t.weights),
                            off);
       }},
  };
  // A fixed seed keeps the random models and patches the same on every run.
  std::mt19937 random(114);
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Trained trained =
        randomTrained(random, c.geometry.cells, c.bits, c.maxThreshold, c.levels, c.signedWeights);
    vbf_Feature* feature = nullptr;
    float offset = 0.0f;
    float result = c.build(trained, &feature, &offset);
    // Takes ownership of the feature the case allocated.
    std::unique_ptr<vbf_Feature> owner(feature);
    double s = absoluteSum(trained);
    if (c.relation == kOffset) {
      // The result must equal 2 S exactly for the offset builders.
      EXPECT_FLOAT_EQ(result, 2.0 * s);
    }
    for (int trial = 0; trial < 6; ++trial) {
      // Width 16 covers the widest case geometry.
      Columns patch = randomPatch(random, c.geometry, trained, 16);
      double t = 0.0, matched = 0.0;
      scoresOf(c.geometry, trained, patch, &t, &matched);
      double activity = feature->activity(patch.data());
      // kOverS and kMatchedOverS both scale the activity by S; kOffset rebuilds t from the result
      // and offset.
      double got = c.relation == kOverS    ? activity * s
                   : c.relation == kOffset ? result * (activity + offset)
                                           : activity * s;
      double want = c.relation == kMatchedOverS ? matched : t;
      EXPECT_NEAR(got, want, c.tolerance * s) << "trial " << trial;
    }
  }
}

TEST_F(VbfCellBuildersTest, HandWorkedPackings) {
  // Three 2x2 cells (width 2, height 4), weights 1, 2, 5: normalized 0.125,
  // 0.25, 0.625, shift 0.125, factor 0.5 / 15, cells 0, 4 and 15.
  vbf_L04Dns2x2Ftr dns2x2;
  dns2x2.create(2, 4, arrOf<ebs_ByteArr>(std::vector<int>{0x1, 0x2, 0xF}),
                arrOf<ebs_FloatArr>(std::vector<float>{1, 2, 5}));
  const vbf_PatternData& d = dns2x2.data();
  EXPECT_EQ(d.heightE, 4);
  EXPECT_FLOAT_EQ(d.shiftE, 0.125f);
  EXPECT_FLOAT_EQ(d.factorE, 0.5f / 15.0f);
  ASSERT_EQ(d.wordsE.size(), 8);
  // Complemented planes: plane k set at cell r unless pattern bit k is set.
  EXPECT_EQ(d.wordsE[0], ~0x5);
  EXPECT_EQ(d.wordsE[1], ~0x6);
  EXPECT_EQ(d.wordsE[2], ~0x4);
  EXPECT_EQ(d.wordsE[3], ~0x4);
  // Weight planes 8, 4, 2, 1: cell 1 holds 4, cell 2 holds 15.
  EXPECT_EQ(d.wordsE[4], 0x4);
  EXPECT_EQ(d.wordsE[5], 0x6);
  EXPECT_EQ(d.wordsE[6], 0x4);
  EXPECT_EQ(d.wordsE[7], 0x4);

  // Width 8: the factor 1/256; the pattern scores 0, its inverse 1.
  vbf_L00Tld1x1Ftr tld;
  std::vector<int> pattern(256, 0);
  // Every third cell is non-zero, the rest 0.
  for (int i = 0; i < 256; i += 3) pattern[i] = 7;
  tld.create(8, 32, arrOf<ebs_ByteArr>(pattern));
  EXPECT_FLOAT_EQ(tld.activityFactor(), 1.0f / 256.0f);
  Columns same(8, 0), inverse(8, 0);
  for (int c = 0; c < 8; ++c) {
    for (int r = 0; r < 32; ++r) same[c] |= (pattern[32 * c + r] != 0 ? 1u : 0u) << r;
    inverse[c] = ~same[c];
  }
  // A patch equal to the packed mask scores 0 and its complement scores 1.
  EXPECT_FLOAT_EQ(tld.activity(same.data()), 0.0f);
  EXPECT_FLOAT_EQ(tld.activity(inverse.data()), 1.0f);

  // W16: coefficients -w / f (f the largest weight over 32767), sum offs
  // the sum shifted right, towards minus infinity for the odd sum -32773.
  std::vector<float> weights(30, 0.0f);
  weights[0] = 32767.0f;
  weights[1] = 6.0f;
  vbf_W16Dns3x3Ftr w16;
  // Width 3 gives one step of 30 cells.
  w16.create(3, 32, arrOf<ebs_ShortArr>(std::vector<int>(30, 0)),
             arrOf<ebs_ByteArr>(std::vector<int>(30, 3)), arrOf<ebs_FloatArr>(weights));
  EXPECT_EQ(w16.data().shortsE[0], -32767);
  EXPECT_EQ(w16.data().shortsE[1], -6);
  // -32767 - 6 = -32773 becomes -(32774 / 2) = -16387.
  EXPECT_EQ(w16.data().sumOffsE, -16387);  // (-32773) >> 1
  // Threshold words: complement of nibbles 3, so 0xC in every existing
  // cell; cells 30 and 31 (word 2 and 3, nibble 7) read 15.
  EXPECT_EQ(static_cast<uint32>(w16.data().words2E[0]), 0xCCCCCCCCu);
  EXPECT_EQ(static_cast<uint32>(w16.data().words2E[2]), 0xFCCCCCCCu);

  // Quantized weights summing to 100 store the offset -50 factor: 6-bit
  // weights 63, 37 (and zeros).
  std::vector<float> sixBit(29, 0.0f);
  sixBit[0] = 63.0f;
  sixBit[5] = 37.0f;
  vbf_L06Dns4x4Ftr dns4x4;
  float offset = 0.0f;
  // Width 4 gives one step of 29 cells; weights 63 and 37 give S = 100, so the result is 2 * 100 =
  // 200.
  float result = dns4x4.create(4, 32, arrOf<ebs_ShortArr>(std::vector<int>(29, 0)),
                               arrOf<ebs_ShortArr>(std::vector<int>(29, 0)),
                               arrOf<ebs_FloatArr>(sixBit), &offset);
  EXPECT_FLOAT_EQ(result, 200.0f);
  EXPECT_FLOAT_EQ(offset, -50.0f * dns4x4.activityFactor());

  // Several layers: the layer count from the pattern count (extra patterns
  // ignored). The same weights twice halve the factor and double the count.
  vbf_L06DnsNx4x4Ftr layered;
  std::vector<float> twice(sixBit);
  twice.insert(twice.end(), sixBit.begin(), sixBit.end());
  // 63 patterns over 29 cells per layer give 2 layers; doubled weights double S, which halves the
  // factor.
  layered.create(4, 32, arrOf<ebs_ShortArr>(std::vector<int>(58 + 5, 0)),
                 arrOf<ebs_ShortArr>(std::vector<int>(58, 0)), arrOf<ebs_FloatArr>(twice), nullptr);
  EXPECT_EQ(layered.data().layersE, 2);
  Columns zero(4, 0);
  // An all-zero patch must score the same on both, with its activity factor halved.
  EXPECT_FLOAT_EQ(layered.activity(zero.data()), dns4x4.activity(zero.data()));
  EXPECT_FLOAT_EQ(layered.activityFactor(), 0.5f * dns4x4.activityFactor());

  // Masks: factor 1 / (non-zero entries), an empty mask gives 0.
  vbf_L01Dns2x4Ftr masked;
  std::vector<int> mask(29, 0);
  mask[3] = mask[7] = 1;
  // Width 2 gives one step of 29 cells; mask entries 3 and 7 make word 8, the mask word, 0x88.
  masked.create(2, 32, arrOf<ebs_ByteArr>(std::vector<int>(29, 0)),
                arrOf<ebs_ByteArr>(std::vector<int>(29, 0)), arrOf<ebs_IntArr>(mask));
  EXPECT_FLOAT_EQ(masked.activityFactor(), 0.5f);
  EXPECT_EQ(masked.data().wordsE[8], 0x88);
  EXPECT_FLOAT_EQ(masked.activity(zero.data()), 1.0f);
  // Rebuilding the same feature with an empty mask gives factor 0, so its activity is 0.
  masked.create(2, 32, arrOf<ebs_ByteArr>(std::vector<int>(29, 0)),
                arrOf<ebs_ByteArr>(std::vector<int>(29, 0)),
                arrOf<ebs_IntArr>(std::vector<int>(29, 0)));
  EXPECT_FLOAT_EQ(masked.activity(zero.data()), 0.0f);
}

TEST_F(VbfCellBuildersTest, RefusalsKeepTheFeature) {
  using B = ebs_ByteArr;
  auto bytes = [](int n, int v) { return arrOf<B>(std::vector<int>(n, v)); };
  auto floats = [](int n, float v) { return arrOf<ebs_FloatArr>(std::vector<float>(n, v)); };
  const std::string dns2x4 =
      "void vbf_L04Dns2x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& "
      "ptnArrA, const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA )";
  const std::string tld =
      "void vbf_L01Tld2x4Ftr::create( int32 patchWidthA, "
      "int32 patchHeightA, const ebs_ByteArr& "
      "ptnArrA, const ebs_ByteArr& thrArrA )";

  vbf_L04Dns2x4Ftr feature;
  // A valid feature is built first and its record kept, so each refusal below can be checked
  // against it.
  feature.create(2, 32, bytes(29, 0x5A), bytes(29, 2), floats(29, 1.0f), nullptr);
  std::string before = ebs_recordOf(feature, esm_IO_ASCII);
  std::vector<float> negative(29, 1.0f);
  negative[4] = -0.5f;
  struct {
    std::function<void()> build;
    std::string message;
  } cases[] = {
      {[&] {
         // Patterns and thresholds are valid, so only the negative weight can cause the refusal.
         feature.create(2, 32, bytes(29, 0), bytes(29, 2), arrOf<ebs_FloatArr>(negative), nullptr);
       },
       dns2x4 + ":\nWeights must be all positive"},
      {[&] { feature.create(2, 32, bytes(29, 0), bytes(29, 8), floats(29, 1), nullptr); },
       dns2x4 + ":\nthreshold >= 8 found"},
      {[&] { feature.create(2, 31, bytes(29, 0), bytes(29, 2), floats(29, 1), nullptr); },
       dns2x4 + ":\npatchHeightA must be 32"},
      {[&] { feature.create(3, 32, bytes(29, 0), bytes(58, 2), floats(58, 1), nullptr); },
       dns2x4 + ":\nptnArrA holds 29 entries, the feature needs 58"},
      {[&] { feature.create(3, 32, bytes(58, 0), bytes(58, 2), floats(57, 1), nullptr); },
       dns2x4 + ":\nffcArrA holds 57 entries, the feature needs 58"},
  };
  // Each refusal must report its message and leave the record as before.
  for (const auto& c : cases) {
    EXPECT_EQ(errorText(c.build), c.message);
    EXPECT_EQ(ebs_recordOf(feature, esm_IO_ASCII), before);
  }

  vbf_L01Tld2x4Ftr tiled;
  EXPECT_EQ(errorText([&] {
              // Wrong in width, height and thresholds, but only the width is reported, since it is
              // checked first.
              tiled.create(12, 31, bytes(64, 0), bytes(64, 9),
                           arrOf<ebs_IntArr>(std::vector<int>(64, 1)));
            }),
            tld + ":\npatchWidthA must be a multiple of 8");
  // A refused first create leaves the width at 0.
  EXPECT_EQ(tiled.patchWidth(), 0);
  vbf_L06Dns4x4Ftr dns4x4;
  EXPECT_EQ(errorText([&] {
              dns4x4.create(4, 32, arrOf<ebs_ShortArr>(std::vector<int>(29, 0)),
                            arrOf<ebs_ShortArr>(std::vector<int>(29, 16)), floats(29, 1), nullptr);
            }),
            "void vbf_L06Dns4x4Ftr::create( .... ):\n threshold > 15 found");
  vbf_L04Dns3x3Ftr dns3x3;
  EXPECT_EQ(errorText([&] {
              dns3x3.create(3, 16, arrOf<ebs_ShortArr>(std::vector<int>(30, 0)), bytes(30, 1),
                            floats(30, 1));
            }),
            "void vbf_L04Dns3x3Ftr::create( .... ):\n patchHeightA must be 32");
  vbf_L01Dns2x4Ftr wide;
  EXPECT_EQ(errorText([&] {
              // Width 33 is refused before any array length is looked at.
              wide.create(33, 32, bytes(29 * 32, 0), bytes(29 * 32, 0),
                          arrOf<ebs_IntArr>(std::vector<int>(29 * 32, 1)));
            }),
            "void vbf_L01Dns2x4Ftr::create( .... ):\npatchWidthA must not exceed 32");
  vbf_L00Tld1x1Ftr columns;
  // Width 6 is not a multiple of 4.
  EXPECT_EQ(errorText([&] { columns.create(6, 32, bytes(192, 0)); }),
            "void vbf_L00Tld1x1Ftr::create( int32 patchWidthA, int32 "
            "patchHeightA, const "
            "ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA ):\npatchWidthA "
            "must multiple of 4");
  // A 2x2 height the words cannot hold is refused when taken.
  vbf_L04Dns2x2Ftr tall;
  // dnsMap caps the cells at 32, so the builder itself accepts this; only take refuses it, and any
  // error text passes.
  EXPECT_NE(errorText([&] { tall.create(2, 40, bytes(39, 1), floats(39, 1)); }), "no error");
  // The height stays 0, so the refused record was not stored.
  EXPECT_EQ(tall.patchHeight(), 0);
}

}  // namespace
}  // namespace cell_builders_test
