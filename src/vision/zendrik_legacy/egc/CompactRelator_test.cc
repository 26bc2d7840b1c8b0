// The fixed-point template relator.
#include "vision/zendrik_legacy/egc/CompactRelator.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"

namespace compact_relator_test {
namespace {

using ::testing::HasSubstr;

// The fixture adds only the suite setup; each test builds its own parameters, templates and
// relator.
class CompactRelatorTest : public testing::Test {
 protected:
  // egc_init runs once for the whole suite, not before each test.
  static void SetUpTestSuite() { egc_init(); }
};

// Only the level count and sigma vary; the directions (4) and the other arguments are fixed. So
// two templates made from different calls differ in levels or in sigma alone, which is what the
// match tests below rely on.
egc_GaborParam paramOf(int32 levelsA, float sigmaA = 4.63f) {
  egc_GaborParam param;
  param.create(levelsA, 4, 1.4, 0.8333, sigmaA, 6);
  return param;
}

// Jet i of nA, normalised: magnitudes 1 + ((7 i + j) mod 5) / 4, phases
// 7919 (i + 3 j) turned by the displacement (dx, dy), worked out in double.
egc_APhHomCueArr jetsOf(const egc_GaborParam& paramA, int32 nA, double dxA = 0,
                        double dyA = 0) {
  egc_APhHomCueArr arr;
  arr.init(nA, paramA);
  for (int32 i = 0; i < nA; ++i) {
    egc_APhCue jet;
    jet.gaborParam(paramA);
    jet.size(paramA.size());
    // Sum of the squared raw magnitudes; dividing each magnitude by its square root gives every
    // jet unit length.
    double norm = 0;
    for (int32 j = 0; j < jet.size(); ++j) norm += std::pow(1.0 + ((7 * i + j) % 5) / 4.0, 2);
    for (int32 j = 0; j < jet.size(); ++j) {
      const ets_Float2DVec& k = paramA.kArr()[j];
      // The displacement's phase turn in radians for kernel j; the y term enters with a minus
      // sign.
      const double turn = k.xE * dxA - k.yE * dyA;
      // Radians become 65536 steps a turn and are added to the base phase. For i = 0, j = 1 with
      // no displacement this is 7919 x 3 = 23757 steps. The mask below wraps any sum, negative
      // ones included, into one turn.
      const long steps = 7919L * (i + 3 * j) + std::lround(turn * 65536.0 / (2 * M_PI));
      jet[j] = ebs_AbsPhase(static_cast<float>((1.0 + ((7 * i + j) % 5) / 4.0) / std::sqrt(norm)),
                            ebs_Phase(static_cast<uint16>(steps & 0xFFFF)));
    }
    arr.cue(i, jet);
  }
  return arr;
}

// The compact template is made by assignment from the homogeneous jet array.
egc_APhCompactCueArr compactOf(const egc_APhHomCueArr& arrA) {
  egc_APhCompactCueArr compact;
  compact = arrA;
  return compact;
}

// The vector is sized by exportArrSize before the export fills it, so it holds exactly the
// exported words.
std::vector<uint32> blobOf(const evc_Cue& cueA) {
  std::vector<uint32> words(cueA.exportArrSize());
  cueA.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

// A cue-array word array: size in bytes, class id, count, the NOT of the
// first two words, then the elements.
std::vector<uint32> cueArrOf(const std::vector<std::vector<uint32>>& elementsA) {
  // Words 0 and 3 are placeholders here; they are filled in once the elements are appended.
  std::vector<uint32> words = {0, 0x15007, static_cast<uint32>(elementsA.size()), 0};
  for (const auto& e : elementsA) words.insert(words.end(), e.begin(), e.end());
  // The size counts bytes: 4 per word. An empty list gives 4 words, so 16 bytes.
  words[0] = static_cast<uint32>(4 * words.size());
  // Computed after the size, since the check word depends on it.
  words[3] = ~(words[0] + words[1]);
  return words;
}

TEST_F(CompactRelatorTest, FixedPointSimilarityOfHandWorkedJets) {
  // Two equal elements of magnitude 11585 (1/sqrt 2): no displacement, each
  // term (8192 x (11585^2 >> 16) + 4) >> 3 = (8192 x 2047 + 4) >> 3.
  const int16 jet[4] = {11585, 1234, 11585, -4321};
  // A two-entry wave-vector table, (5734, 0) and (0, 5734).
  const int16 k[4] = {5734, 0, 0, 5734};
  // Both elements have the same magnitude and phase, so the result is twice a single term.
  EXPECT_EQ(egc_fixedDispSim(jet, jet, 1, 2, k), 2u * 2096128u);
  // One level by one direction is a single element, below the two-element minimum.
  EXPECT_EQ(egc_fixedDispSim(jet, jet, 1, 1, k), 0u);
  // 11585^2 = 134212225. Two products plus 32, shifted by 6, give 268424482 >> 6 = 4194132.
  EXPECT_EQ(egc_fixedAbsSim(jet, jet, 2), (2u * 134212225u + 32u) >> 6);
  EXPECT_EQ(egc_fixedAbsSim(jet, jet, 0), 0u);

  // 2 levels x 4 directions = 8 kernels, two words each.
  int16 kArr[2 * 8];
  egc_GaborParam param;
  param.create(2, 4, 1.4, 0.5, 4.63, 6);
  egc_createKArr(param, kArr);
  for (int32 j = 0; j < 8; ++j) {
    // std::nearbyint under the default rounding mode rounds ties to even, as egc_createKArr does.
    EXPECT_EQ(kArr[2 * j], static_cast<int16>(std::nearbyint(param.kArr()[j].xE * 4096.0f)));
    EXPECT_EQ(kArr[2 * j + 1], static_cast<int16>(std::nearbyint(param.kArr()[j].yE * 4096.0f)));
  }
  EXPECT_EQ(kArr[0], 5734);  // 1.4 x 4096 = 5734.4
}

TEST_F(CompactRelatorTest, DisplacedJetsScoreLikeTheFloatingPointEstimate) {
  const egc_GaborParam param = paramOf(3);
  const egc_APhHomCueArr still = jetsOf(param, 3);
  // The same jets with every phase turned by the displacement (0.9, -0.6).
  const egc_APhHomCueArr moved = jetsOf(param, 3, 0.9, -0.6);
  egc_APhCompactCueArrRelator relator;
  // init fills the wave-vector table from param; threshold 0 lets every jet count.
  relator.init(param, 0.0f);
  const egc_APhCompactCueArr a = compactOf(moved);
  const egc_APhCompactCueArr b = compactOf(still);
  float floatMean = 0;
  for (int32 i = 0; i < 3; ++i) {
    ets_Float2DVec d;
    // The floating-point disp similarity of each jet pair, averaged over the 3 jets; the estimated
    // displacement d is not checked.
    floatMean += moved.jet(i).disp(still.jet(i), d) / 3;
  }
  // Guards the test data: once displacement is compensated, the jets should still match almost
  // perfectly.
  EXPECT_GT(floatMean, 0.99f);
  EXPECT_NEAR(relator.sim(a, b), floatMean, 0.02f);
  // The magnitude correlation ignores phases, and the magnitudes are unchanged, so it gives about
  // 1.
  relator.useDispSim(false);
  EXPECT_NEAR(relator.sim(a, b), 1.0f, 0.01f);
}

TEST_F(CompactRelatorTest, TemplatesObjectsAndWordArrays) {
  const egc_GaborParam param = paramOf(3);
  const egc_APhCompactCueArr a = compactOf(jetsOf(param, 2));
  egc_APhReducedCueArr reduced;
  // A reduced template is made by assignment from the compact one.
  reduced = a;
  // The relator is not initialised here; it takes its parameters from the templates it compares.
  egc_APhCompactCueArrRelator relator;
  EXPECT_NEAR(relator.sim(a, a), 1.0f, 0.01f);
  EXPECT_NEAR(relator.sim(reduced, a), 1.0f, 0.01f);
  // No jet reaches 1.5, since a jet compared with itself gives about 1. Every jet therefore counts
  // 0 and the mean is 0.
  relator.threshold(1.5f);
  EXPECT_EQ(relator.sim(a, a), 0.0f);
  relator.threshold(0.0f);

  // Sigma and precision may differ, levels may not.
  EXPECT_NEAR(relator.sim(a, compactOf(jetsOf(paramOf(3, 3.0f), 2))), 1.0f, 0.01f);
  // Two levels against three: the templates' levels differ, so the comparison is refused.
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(a, compactOf(jetsOf(paramOf(2), 2))); }),
            "ert_Error float egc_APhCompactCueArrRelator::sim( const evc_Cue& cue1A, const "
            "evc_Cue& cue2A ) const:\ncues don't match");
  egc_APhCompactCueArr empty1, empty2;
  empty1.init(0, param);
  empty2.init(0, param);
  // Templates with no jets score 0 rather than dividing by zero.
  EXPECT_EQ(relator.sim(empty1, empty2), 0.0f);
  // 688 million jets of no elements score 0 at once.
  const uint32 manyEmpty[12] = {12,         0x16020,    100,        0,
                                0x2900ff07, 0,          256,        0x47474700,
                                0x47474747, 0x47474747, 0x3b94747, 0};
  EXPECT_EQ(relator.sim(manyEmpty, 12, manyEmpty, 12), 0.0f);
  // A single jet is not a template, and it is refused as the first argument.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(egc_APhCue(), a); }),
              HasSubstr("cue1A 'egc_APhCue' is incompatible with relator."));

  // Word arrays: templates, cue arrays of templates (best element wins).
  const std::vector<uint32> blobA = blobOf(a);
  // Displaced by (3, 1), enough to score below the template's match with itself.
  const std::vector<uint32> other = blobOf(compactOf(jetsOf(param, 2, 3.0, 1.0)));
  const float direct = relator.sim(a, a);
  // Exporting to words must not change the score: it equals the object comparison exactly.
  EXPECT_FLOAT_EQ(relator.sim(blobA.data(), blobA.size(), blobA.data(), blobA.size()), direct);
  const float worse = relator.sim(other.data(), other.size(), blobA.data(), blobA.size());
  EXPECT_LT(worse, direct);
  // The gallery holds the displaced template and a reduced copy of a. The copy matches a, so the
  // best element wins with about 1.
  const std::vector<uint32> gallery = cueArrOf({other, blobOf(reduced)});
  const float best = relator.sim(blobA.data(), blobA.size(), gallery.data(), gallery.size());
  EXPECT_NEAR(best, 1.0f, 0.01f);
  EXPECT_GT(best, worse);
  // The result does not depend on which argument holds the cue array.
  EXPECT_FLOAT_EQ(relator.sim(gallery.data(), gallery.size(), blobA.data(), blobA.size()), best);
  const std::vector<uint32> none = cueArrOf({});
  // A cue array with no elements scores 0.
  EXPECT_EQ(relator.sim(blobA.data(), blobA.size(), none.data(), none.size()), 0.0f);
  EXPECT_THAT(ebs_errorOf([&] {
                // One word short of the size the array declares.
                relator.sim(blobA.data(), blobA.size(), gallery.data(), gallery.size() - 1);
              }),
              HasSubstr("Buffer too small"));

  // A four-word array of a class the relator does not compare; the expected error names it
  // egc_GaborParam.
  const std::vector<uint32> paramWords = {4, 0x16001, 0, 0};
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(blobA.data(), blobA.size(), paramWords.data(), 4); }),
            "ert_Error float egc_APhCompactCueArrRelator::sim( const uint32* arr1A, int32 "
            "arr1SizeA, const uint32* arr2A, int32 arr2SizeA ) const:\nCannot handle object "
            "egc_GaborParam\n");
  // The same refusal when the unsupported array comes first.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(paramWords.data(), 4, blobA.data(), blobA.size()); }),
              HasSubstr("Cannot handle object egc_GaborParam"));
}

TEST_F(CompactRelatorTest, RecordKeepsThresholdAndFlag) {
  egc_APhCompactCueArrRelator relator;
  relator.threshold(0.5f);
  relator.useDispSim(false);
  // Write and read back must give an equal relator, threshold and flag included.
  ebs_expectRoundTrip(relator);
  EXPECT_EQ(ebs_recordOf(relator, esm_IO_ASCII),
            "egc_APhCompactCueArrRelator egc_APhCompactCueArrRelator version = 1.01\n"
            "threshold =   0.5\nuse disp sim = false\n");
  // The flag is set to false before reading. The 1.00 record has no flag, so it stays false rather
  // than returning to the default true.
  egc_APhCompactCueArrRelator old;
  old.useDispSim(false);
  ebs_readRecord(old,
                 "egc_APhCompactCueArrRelator egc_APhCompactCueArrRelator version = 1.00\n"
                 "threshold = 0.25\n",
                 esm_IO_ASCII);
  EXPECT_EQ(old.threshold(), 0.25f);
  EXPECT_FALSE(old.useDispSim());
  // Assigning an object that is not a relator throws a conversion error.
  EXPECT_THAT(ebs_errorOf([&] { relator = egc_GaborParam(); }),
              HasSubstr("cannot convert class 'egc_GaborParam&'"));
}

}  // namespace
}  // namespace compact_relator_test
