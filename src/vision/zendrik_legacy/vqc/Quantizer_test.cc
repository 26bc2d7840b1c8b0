// The quantiser: levels against a count of the thresholds reached, the
// packing against words assembled by hand, the refusals and the record.
#include "vision/zendrik_legacy/vqc/Quantizer.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/VecMap.h"

namespace vqc_quantizer_test {

using ets_test::vec;

class QuantizerTest : public testing::Test {
 protected:
  // vqc_init runs once for the suite, before its first test.
  static void SetUpTestSuite() { vqc_init(); }
};

// The prefix every refusal of map carries: the error class, map's signature and a line break.
const std::string kMap =
    "ert_Error void vqc_Quantizer::map( const ets_FloatVec& fVecA, vqc_Cue& cueA ) const:\n";

// countA values, each with the thresholds 0.5, 1.5, ... of expA bits.
ebs_FloatArr ladder(int32 countA, int32 expA) {
  // With thresholds at t + 0.5, an integer x in 0 .. 2^e - 1 has level x, and any x at or above
  // 2^e - 1.5 has the top level.
  ebs_FloatArr thresholds;
  for (int32 k = 0; k < countA; ++k) {
    for (int32 t = 0; t < (1 << expA) - 1; ++t) thresholds.add(t + 0.5f);
  }
  return thresholds;
}

ebs_IntArr indices(std::vector<int32> valuesA) {
  ebs_IntArr result;
  for (int32 value : valuesA) result.add(value);
  return result;
}

ebs_IntArr firstIndices(int32 countA) {
  ebs_IntArr result;
  for (int32 k = 0; k < countA; ++k) result.add(k);
  return result;
}

// The data words as unsigned bit patterns, to compare with words assembled by hand.
std::vector<uint32> words(const vqc_Cue& cueA) {
  std::vector<uint32> result;
  for (int32 i = 0; i < cueA.data().size(); ++i) {
    result.push_back(static_cast<uint32>(cueA.data()[i]));
  }
  return result;
}

TEST_F(QuantizerTest, QtmCountsTheThresholdsReached) {
  const ebs_FloatArr thresholds = ladder(1, 4);
  const float* thr = thresholds.arrPtr();
  // Values on, just below and just above thresholds: a value equal to a threshold counts it as
  // reached.
  for (float x : {-5.0f, 0.4f, 0.5f, 0.6f, 7.49f, 7.5f, 14.4f, 14.5f, 100.0f}) {
    int32 reached = 0;
    for (int32 t = 0; t < 15; ++t) reached += thr[t] <= x ? 1 : 0;
    EXPECT_EQ(vqc_Quantizer::qtm(x, thr, 4), reached) << x;
  }
  // NaN reaches all 15 thresholds; with e = 1 the single threshold 0.5 gives 0.7 level 1.
  EXPECT_EQ(vqc_Quantizer::qtm(NAN, thr, 4), 15);
  EXPECT_EQ(vqc_Quantizer::qtm(0.7f, thr, 1), 1);
  // qtm refuses exponent 0 itself, so the error names qtm, not map.
  EXPECT_EQ(ebs_errorOf([&] { vqc_Quantizer::qtm(1, thr, 0); }),
            "ert_Error int32 vqc_Quantizer::qtm( float xA, const float* thrA, int32 expA ):\n"
            "qtmExpE (0) out of range [1, 16]");
}

TEST_F(QuantizerTest, MapPacksTheLevelsIntoWords) {
  // e = 4, ten values: level k + 5 (mod 16) for value k, read from the
  // vector in reverse order.
  vqc_Quantizer quantizer;
  std::vector<int32> reverse;
  for (int32 k = 9; k >= 0; --k) reverse.push_back(k);
  quantizer.init(nullptr, 4, indices(reverse), ladder(10, 4));
  ets_FloatVec features;
  // Feature i is (14 - i) mod 16 and value k reads feature 9 - k, so value k is (k + 5) mod 16;
  // with the ladder each level equals its feature.
  for (int32 i = 0; i < 10; ++i) features.add(static_cast<float>((9 - i + 5) % 16));
  vqc_Cue cue;
  cue.formatId(4);
  cue.invNorm(0.5f);
  quantizer.map(features, cue);
  EXPECT_EQ(cue.bits(), 4);
  EXPECT_EQ(cue.packSize(), 8);
  EXPECT_EQ(cue.size(), 10);
  uint32 first = 0;
  // Values 0 to 7 fill the first word at 4 bits each; values 8 and 9 are 13 and 14 in the second
  // word.
  for (int32 k = 0; k < 8; ++k) first |= static_cast<uint32>((k + 5) % 16) << (4 * k);
  EXPECT_EQ(words(cue), (std::vector<uint32>{first, 13u | 14u << 4}));
  // map leaves the format id and inv norm set before it untouched.
  EXPECT_EQ(cue.formatId(), 4u);
  EXPECT_EQ(cue.invNorm(), 0.5f);

  // e = 3: ten values to a word in bits 0 to 29; e = 16: two to a word.
  quantizer.init(nullptr, 3, firstIndices(12), ladder(12, 3));
  ets_FloatVec high;
  for (int32 i = 0; i < 12; ++i) high.add(100);
  // Feature 100 passes all 7 thresholds: level 7 each. Ten of them fill bits 0 to 29 (0x3FFFFFFF)
  // and the last two give 0x3F.
  EXPECT_EQ(words(quantizer(high)), (std::vector<uint32>{0x3FFFFFFFu, 0x3Fu}));
  quantizer.init(nullptr, 16, firstIndices(3), ladder(3, 16));
  // Levels 2, 65535 (70000 passes every threshold) and 1 (0.7 passes only 0.5), two values a word.
  EXPECT_EQ(words(quantizer(vec({2, 70000, 0.7f}))), (std::vector<uint32>{2u | 65535u << 16, 1u}));
}

TEST_F(QuantizerTest, MapRunsTheVectorMapFirst) {
  vqc_Quantizer quantizer;
  const vqc_ScaleVecMap scale(3.0f);
  quantizer.init(&scale, 2, indices({1, 0}), ladder(2, 2));
  // (1, 0.2) becomes (3, 0.6): levels 1 and 3.
  EXPECT_EQ(words(quantizer(vec({1.0f, 0.2f}))), (std::vector<uint32>{1u | 3u << 2}));
  // The copy holds its own clone of the map.
  vqc_Quantizer copy(quantizer);
  quantizer.init(nullptr, 2, indices({1, 0}), ladder(2, 2));
  // After init without a map the original reads (1, 0.2) unscaled: levels 0 and 1, while the copy
  // still scales.
  EXPECT_EQ(words(quantizer(vec({1.0f, 0.2f}))), (std::vector<uint32>{1u << 2}));
  EXPECT_EQ(words(copy(vec({1.0f, 0.2f}))), (std::vector<uint32>{1u | 3u << 2}));
  // Equality compares the class only, so a copy holding parameters equals a default quantiser.
  EXPECT_TRUE(copy == vqc_Quantizer());

  const ebs_IntObj notAMap(3);
  // init stores any object as the map; map refuses one that is no ets_VectorMap.
  quantizer.init(&notAMap, 2, indices({0}), ladder(1, 2));
  EXPECT_EQ(ebs_errorOf([&] { quantizer(vec({1})); }),
            kMap + "vecMapE holds 'ebs_IntObj', which is no ets_VectorMap");
}

TEST_F(QuantizerTest, MapRefusesWhatDoesNotFit) {
  vqc_Quantizer quantizer;
  vqc_Cue cue;
  cue.packSize(8);
  cue.size(3);
  cue.data()[0] = 7;
  // "qtm exp" 0 (the default) and 17 are refused before the cue changes.
  for (int32 e : {0, 17, -1}) {
    // The exponent check comes first, whatever the thresholds given.
    quantizer.init(nullptr, e, indices({0}), ladder(1, 1));
    EXPECT_EQ(ebs_errorOf([&] { quantizer.map(vec({1}), cue); }),
              kMap + "qtmExpE (" + std::to_string(e) + ") out of range [1, 16]");
    EXPECT_EQ(cue.size(), 3);
    EXPECT_EQ(cue.data()[0], 7);
  }
  // One threshold short; indices outside the vector.
  ebs_FloatArr short1 = ladder(2, 4);
  // Two values of 4 bits need 2 * 15 = 30 thresholds; only 29 are kept.
  short1.size(29, true);
  quantizer.init(nullptr, 4, indices({0, 1}), short1);
  EXPECT_EQ(ebs_errorOf([&] {
              quantizer.map(vec({1, 2}), cue);
            }),
            kMap + "thrArrE has incorrect size");
  // The cue was resized to the two new values (one word) and zeroed before the threshold check
  // failed.
  EXPECT_EQ(cue.size(), 2);
  EXPECT_EQ(cue.data()[0], 0);
  for (int32 bad : {2, -1}) {
    // Index 2 equals the vector size and -1 is negative; both are refused as idxArrE[1].
    quantizer.init(nullptr, 4, indices({0, bad}), ladder(2, 4));
    EXPECT_EQ(ebs_errorOf([&] {
                quantizer.map(vec({9, 9}), cue);
              }),
              kMap + "idxArrE[1] = " + std::to_string(bad) + " lies outside the vector (size 2)");
    EXPECT_EQ(cue.data()[0], 0);
  }
  // An empty vector gives zero values without any check of thresholds or
  // indices.
  quantizer.init(nullptr, 4, indices({0, 5, 9}), ebs_FloatArr());
  // Three values at pack size 8 take one zero word, although no threshold exists and two indices
  // lie outside.
  cue = quantizer(ets_FloatVec());
  EXPECT_EQ(cue.size(), 3);
  EXPECT_EQ(words(cue), (std::vector<uint32>{0}));
}

TEST_F(QuantizerTest, Records) {
  vqc_Quantizer quantizer;
  const vqc_L2NormVecMap norm;
  // A quantiser with an L2-norm vector map, and a default one, must come back unchanged from write
  // and read.
  quantizer.init(&norm, 2, indices({1, 0}), ladder(2, 2));
  ebs_expectRoundTrip(quantizer);
  ebs_expectRoundTrip(vqc_Quantizer());
  EXPECT_EQ(ebs_recordOf(vqc_Quantizer(), esm_IO_ASCII),
            "vqc_Quantizer 1.00\nvec map = ebs_ObjectRef to NULL \nqtm exp = 0\nidx arr = ebs_IntArr size = 0 (  "
            ")\nthr arr = ebs_FloatArr size = 0 (  )\n");
  vqc_Quantizer read;
  ebs_readText(read,
               "vqc_Quantizer 1.00\nvec map = vqc_ScaleVecMap 1.00 factor = 10\nqtm exp = 1\n"
               "idx arr = ebs_IntArr size = 2 ( 1, 0 )\nthr arr = ebs_FloatArr size = 2 ( 5, 25 "
               ")\n");
  // Scale 10 maps (2, 1) to (20, 10). Value 0 reads 10 against its one threshold 5 (level 1) and
  // value 1 reads 20 against 25 (level 0): word 1.
  EXPECT_EQ(words(read(vec({2, 1}))), (std::vector<uint32>{1u}));
  // A vqc_Cue passed as ebs_Object is refused by the class check of operator=.
  EXPECT_EQ(ebs_errorOf([&] { read = static_cast<const ebs_Object&>(vqc_Cue()); }),
            "ert_Error ebs_Object& vqc_Quantizer::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vqc_Cue&' into 'vqc_Quantizer&'");
}

}  // namespace vqc_quantizer_test
