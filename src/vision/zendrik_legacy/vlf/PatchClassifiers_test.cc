// The two-sided and the multi-class patch classifiers over cascades of fixed
// opinions, and the regression scalar map: scores, squashing, best class,
// refusals and records.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/vlf/BinSymClassifier.h"
#include "vision/zendrik_legacy/vlf/MclRegSclMap.h"
#include "vision/zendrik_legacy/vlf/MultiClassifier.h"
#include "vision/zendrik_legacy/vlf/TestPatchClassifiers.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

namespace patch_classifiers_test {
namespace {

using ::testing::HasSubstr;

// Tests the two-sided and multi-class patch classifiers and the regression scalar map, mostly on
// an 8 x 8 image whose pixels are all 90 and the test diamond graph. Since every window of that
// image looks the same, each window gives the same cascade opinion, and the expected scores can be
// worked out by hand. Each classifier is built by a helper, then a single field is changed or
// spoilt to check one score, one refusal message or one record round trip. vfc_init runs once for
// the suite before any test.
eim_ByteImage face() { return eim_testGray(8, 8, std::vector<uint8>(64, 90)); }

// Sizes the vector to the list's length, then fills it in list order, so vec({2, 3}) gives entries
// 0 and 1 equal to 2 and 3.
ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec result;
  result.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (float v : valuesA) result[i++] = v;
  return result;
}

// 4 x 4 windows with a border of 1 around an identity cut: nine windows.
vlf_BinSymClassifier symmetric(const vfc_FixedCascade& positiveA,
                               const vfc_FixedCascade& negativeA) {
  vlf_BinSymClassifier result;
  result.tagE = "joy";
  result.patchSizeE = vlf_PatchSize(4, 4);
  result.borderE = 1;
  result.patchTrafoE = vlf_testIdentityTrafo();
  result.posFeatureE = positiveA;
  result.negFeatureE = negativeA;
  // The expected attenuations in the tests below, such as 0.5^2 for a rejection at stage 1 of 3,
  // depend on this stage base of 0.5.
  result.stageBaseE = 0.5f;
  return result;
}

// One cascade per class goes into the feature array, and one tag per class goes into the tag list;
// the two counts must agree or process refuses. With factor 1 and offset 0, a raw cascade value r
// comes out as tanh(r / 2), so a cascade of 2 scores tanh(1).
vlf_MultiClassifier multi(const std::vector<vfc_FixedCascade>& cascadesA,
                          std::initializer_list<const char*> tagsA) {
  vlf_MultiClassifier result;
  result.patchSizeE = vlf_PatchSize(4, 4);
  result.borderE = 1;
  result.patchTrafoE = vlf_testIdentityTrafo();
  result.stageBaseE = 0.5f;
  ebs_ObjectArr features;
  for (const vfc_FixedCascade& cascade : cascadesA) features.add() = cascade;
  result.featureArrE = features;
  result.confFactorE = 1;
  result.confOffsetE = 0;
  for (const char* tag : tagsA) result.tagListE.add(tag);
  return result;
}

// Only order, coefficients, offset and output bounds are set; use exp and fix offs keep their
// defaults unless a test sets them.
vlf_MclRegSclMap regression(int32 orderA, const ets_FloatVec& vecA, float offsA, float minA,
                            float maxA) {
  vlf_MclRegSclMap map;
  map.orderE = orderA;
  map.vecE = vecA;
  map.mapOffsE = offsA;
  map.minOutE = minA;
  map.maxOutE = maxA;
  return map;
}

class PatchClassifiersTest : public testing::Test {
 protected:
  // Runs once per suite, before any classifier is built or run.
  static void SetUpTestSuite() { vfc_init(); }
};

TEST_F(PatchClassifiersTest, SymmetricClassifierAveragesPositiveMinusNegative) {
  const vfc_FixedCascade passes(1.5f, -1, 3);
  // Rejected at stage 1 of 3 with confidence 2: 2 x 0.5^2 = 0.5.
  const vfc_FixedCascade rejectedEarly(2.0f, 1, 3);
  // The same cascade is used as both positive and negative opinion, so every window scores 0 and
  // so does the average.
  EXPECT_EQ(symmetric(passes, passes).process(face(), vlf_testDiamond(4, 4)), 0.0f);
  vlf_BinSymClassifier mixed = symmetric(rejectedEarly, passes);
  // Each window scores 0.5 from the attenuated positive cascade minus 1.5 from the passing
  // negative cascade, and the average over the identical windows is -1.
  EXPECT_FLOAT_EQ(mixed.process(face(), vlf_testDiamond(4, 4)), -1.0f);
  mixed.confOperatorE = vop_LogitSclOp(1, 0, 0, 1);
  // 1 / (1 + e^1).
  EXPECT_NEAR(mixed.process(face(), vlf_testDiamond(4, 4)), 0.26894142, 1e-7);
  EXPECT_STREQ(mixed.classTag(), "joy");
  // A negative border has no window: the average is 0.
  mixed.borderE = -1;
  // With no window the average is 0, and the logistic operator set above still applies: 1 / (1 +
  // e^0) = 0.5.
  EXPECT_FLOAT_EQ(mixed.process(face(), vlf_testDiamond(4, 4)), 0.5f);
}

TEST_F(PatchClassifiersTest, SymmetricClassifierRefusals) {
  const vfc_FixedCascade cascade(1, -1, 3);
  struct Case {
    const char* message;
    void (*spoil)(vlf_BinSymClassifier&);
  };
  // Each case spoils exactly one field of a classifier that otherwise works and gives the text
  // that must follow the process signature in the error.
  const Case cases[] = {
      {"patch trafo missing", [](vlf_BinSymClassifier& c) { c.patchTrafoE.free(); }},
      {"invalid patch trafo", [](vlf_BinSymClassifier& c) { c.patchTrafoE = ebs_IntObj(1); }},
      {"positive feature missing", [](vlf_BinSymClassifier& c) { c.posFeatureE.free(); }},
      {"negative feature missing", [](vlf_BinSymClassifier& c) { c.negFeatureE.free(); }},
      {"invalid positive feature", [](vlf_BinSymClassifier& c) { c.posFeatureE = ebs_IntObj(1); }},
      {"invalid negative feature", [](vlf_BinSymClassifier& c) { c.negFeatureE = ebs_IntObj(1); }},
      {"active stages mismatch",
       [](vlf_BinSymClassifier& c) { c.negFeatureE = vfc_FixedCascade(1, -1, 2); }},
      {"the cascade's 4 x 4 window is larger than the 3 x 4 patch",
       [](vlf_BinSymClassifier& c) { c.patchSizeE = vlf_PatchSize(3, 4); }},
  };
  for (const Case& c : cases) {
    // A fresh classifier is built for each case so that one spoilt field never carries over into
    // the next case.
    vlf_BinSymClassifier spoilt = symmetric(cascade, cascade);
    c.spoil(spoilt);
    EXPECT_THAT(ebs_errorOf([&] { spoilt.process(face(), vlf_testDiamond(4, 4)); }),
                HasSubstr(std::string("float vlf_BinSymClassifier::process( eim_Image& imageA, "
                                      "const egp_SpatialGraph& graphA ) const:\n") +
                          c.message));
  }
  // A UV byte image is refused as input even when the classifier itself is valid.
  EXPECT_THAT(
      ebs_errorOf([&] {
        symmetric(cascade, cascade).process(eim_UVByteImage(8, 8, false), vlf_testDiamond(4, 4));
      }),
      HasSubstr("imageA must be eim_ByteImage"));
}

TEST_F(PatchClassifiersTest, SymmetricClassifierRecords) {
  vlf_BinSymClassifier plain;
  plain.tagE = "blink";
  plain.patchSizeE = vlf_PatchSize(4, 4);
  plain.patchTrafoE = vlf_testIdentityTrafo();
  plain.confOperatorE = vop_LogitSclOp(2, 1, 0, 1);
  // Writing and reading back must reproduce every field set above, the logistic operator included.
  ebs_expectRoundTrip(plain);
  EXPECT_THAT(ebs_recordOf(plain, esm_IO_ASCII),
              HasSubstr("vlf_BinSymClassifier 1.01\ntag = \"blink\"\npatch size =    "));
  // 1.00: conf factor 2 and offset 1 become the logistic operator with
  // factor 2 and offset 1 (not reduced by 1).
  vlf_BinSymClassifier old;
  // Version 1.00 records keep the reference distance and conf factor and offset on the classifier
  // itself; reading them builds the operator and puts the distance into the patch trafo.
  ebs_readText(old,
               "vlf_BinSymClassifier 1.00 tag = \"joy\" patch size = vlf_PatchSize 1.00 width = "
               "4 height = 4 border = 1 ref graph = NULL ref distance = 42 pos feature = NULL "
               "neg feature = NULL stage base = 0.5 conf factor = 2 conf offset = 1");
  // dynamic_cast on a reference throws std::bad_cast if reading produced any other operator type.
  const auto& logistic = dynamic_cast<const vop_LogitSclOp&>(*old.confOperatorE.ptr());
  EXPECT_NEAR(logistic.map(0), 0.7310586, 1e-6);  // 1 / (1 + e^-1)
  EXPECT_EQ(dynamic_cast<const vlf_PatchImageTrafo&>(*old.patchTrafoE.ptr()).refDistanceE.valueE,
            42);
  // Oversized windows are refused when read.
  plain.borderE = 128;
  // The record is written without complaint, and the border check applies only when the record is
  // read back.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(old, ebs_recordOf(plain, esm_IO_BINARY), esm_IO_BINARY);
              }),
              HasSubstr("esm_InStream& vlf_BinSymClassifier::read( esm_InStream& inA ):\n"
                        "border 128 exceeds 127"));
}

TEST_F(PatchClassifiersTest, MultiClassifierSquashesAndPicksTheBest) {
  const double t1 = tanh(1.0);
  const vfc_FixedCascade zero(0, -1, 2), two(2, -1, 2), minusTwo(-2, -1, 2);
  vlf_MultiClassifier classifier = multi({zero, two, minusTwo}, {"a", "b", "c"});
  ebs_FloatArr scores;
  // These are sentinels: best must be overwritten, while bestValue must stay untouched when there
  // is no class val map.
  int best = -1;
  float bestValue = -FLT_MAX;
  const float confidence =
      classifier.process(face(), vlf_testDiamond(4, 4), scores, &best, &bestValue);
  ASSERT_EQ(scores.size(), 3);
  EXPECT_EQ(scores[0], 0.0f);
  EXPECT_FLOAT_EQ(scores[1], static_cast<float>(t1));
  EXPECT_FLOAT_EQ(scores[2], static_cast<float>(-t1));
  // Class 1 wins because tanh(1) is the largest of 0, tanh(1) and -tanh(1).
  EXPECT_EQ(best, 1);
  EXPECT_EQ(bestValue, -FLT_MAX);  // no class val map
  // Without a conf map, the confidence is the best class's squashed score.
  EXPECT_FLOAT_EQ(confidence, static_cast<float>(t1));
  EXPECT_EQ(classifier.classes(), 3);
  EXPECT_STREQ(classifier.classTag(2), "c");
  EXPECT_THAT(ebs_errorOf([&] { classifier.classTag(3); }), HasSubstr("index 3 out of range"));

  // Equal scores: the lowest index wins. A rejected window is attenuated
  // (2 x 0.5^1 = 1), then factor and offset apply: tanh((1 x 2 + 0) / 2).
  vlf_MultiClassifier tie = multi({vfc_FixedCascade(2, 1, 2), two}, {"x", "y"});
  // Worked through with factor 2 and offset 2: the attenuated raw value 1 gives tanh((1 x 2 + 2) /
  // 2) = tanh(2), and the passing 2 gives tanh((2 x 2 + 2) / 2) = tanh(3).
  tie.confFactorE = 2;
  tie.confOffsetE = 2;
  best = -1;
  tie.process(face(), vlf_testDiamond(4, 4), scores, &best, nullptr);
  EXPECT_FLOAT_EQ(scores[0], static_cast<float>(tanh(2.0)));
  EXPECT_FLOAT_EQ(scores[1], static_cast<float>(tanh(3.0)));
  vlf_MultiClassifier equal = multi({two, two}, {"x", "y"});
  best = -1;
  // Both scores are tanh(1), so the tie goes to index 0.
  equal.process(face(), vlf_testDiamond(4, 4), scores, &best, nullptr);
  EXPECT_EQ(best, 0);

  // The class val map gives the value, the conf map the confidence, but only
  // for a caller that asks for the value.
  classifier.classValMapE = regression(1, vec({1, 1, 1}), 10, -100, 100);
  classifier.confMapE = regression(1, vec({0, 0, 0}), 7, -100, 100);
  EXPECT_FLOAT_EQ(classifier.process(face(), vlf_testDiamond(4, 4), scores, &best, &bestValue), 7);
  EXPECT_FLOAT_EQ(bestValue, 10);
  // With null best and value pointers neither map is consulted, and the confidence falls back to
  // tanh(1).
  EXPECT_FLOAT_EQ(classifier.process(face(), vlf_testDiamond(4, 4), scores, nullptr, nullptr),
                  static_cast<float>(t1));
}

TEST_F(PatchClassifiersTest, MultiClassifierTagsAndRefusals) {
  const vfc_FixedCascade one(1, -1, 2);
  // There are three cascades but only two tags, which process refuses until a vector map reduces
  // the scores to two.
  vlf_MultiClassifier twoTags = multi({one, one, one}, {"a", "b"});
  ebs_FloatArr scores;
  EXPECT_THAT(ebs_errorOf([&] {
                twoTags.process(face(), vlf_testDiamond(4, 4), scores, nullptr, nullptr);
              }),
              HasSubstr("float vlf_MultiClassifier::process( .... ) const:\nnumber of tags "
                        "mismatch"));
  // A vector map from three raw entries to two: (r0 + r1, r2) = (2, 1).
  ets_FloatMat toTwo(3, 2);
  toTwo[0][0] = 1;
  toTwo[0][1] = 1;
  toTwo[0][2] = 0;
  toTwo[1][0] = 0;
  toTwo[1][1] = 0;
  toTwo[1][2] = 1;
  twoTags.vectorMapE = toTwo;
  // Every cascade passes with raw value 1, so the map gives (2, 1), which squashes to tanh(2 / 2)
  // and tanh(1 / 2).
  twoTags.process(face(), vlf_testDiamond(4, 4), scores, nullptr, nullptr);
  ASSERT_EQ(scores.size(), 2);
  EXPECT_FLOAT_EQ(scores[0], static_cast<float>(tanh(1.0)));
  EXPECT_FLOAT_EQ(scores[1], static_cast<float>(tanh(0.5)));

  struct Case {
    const char* message;
    void (*spoil)(vlf_MultiClassifier&);
  };
  // The freed feature array is reported with the text "positive feature missing", the same message
  // the two-sided classifier uses.
  const Case cases[] = {
      {"patch trafo missing", [](vlf_MultiClassifier& c) { c.patchTrafoE.free(); }},
      {"invalid patch trafo", [](vlf_MultiClassifier& c) { c.patchTrafoE = ebs_IntObj(1); }},
      {"positive feature missing", [](vlf_MultiClassifier& c) { c.featureArrE.free(); }},
      {"invalid feature array", [](vlf_MultiClassifier& c) { c.featureArrE = ebs_IntObj(1); }},
      {"no features available", [](vlf_MultiClassifier& c) { c.featureArrE = ebs_ObjectArr(); }},
      {"invalid feature",
       [](vlf_MultiClassifier& c) {
         ebs_ObjectArr features;
         features.add() = ebs_IntObj(1);
         c.featureArrE = features;
       }},
  };
  for (const Case& c : cases) {
    // One cascade with one tag is a working baseline for each case.
    vlf_MultiClassifier spoilt = multi({one}, {"a"});
    c.spoil(spoilt);
    EXPECT_THAT(
        ebs_errorOf(
            [&] { spoilt.process(face(), vlf_testDiamond(4, 4), scores, nullptr, nullptr); }),
        HasSubstr(std::string("float vlf_MultiClassifier::process( .... ) const:\n") + c.message));
  }
}

TEST_F(PatchClassifiersTest, MultiClassifierRecords) {
  vlf_MultiClassifier classifier = multi({}, {"happy", "sad"});
  classifier.featureArrE = ebs_ObjectArr();
  classifier.classValMapE = regression(2, vec({1, 2, 3, 4}), 0.5f, -1, 1);
  ebs_expectRoundTrip(classifier);
  EXPECT_THAT(ebs_recordOf(classifier, esm_IO_ASCII),
              HasSubstr("vlf_MultiClassifier 1.00\npatch size =    "));
  EXPECT_THAT(ebs_recordOf(classifier, esm_IO_ASCII),
              HasSubstr("conf offset =   0\ntag list = \n"));
  vlf_MultiClassifier read;
  ebs_readText(read,
               "vlf_MultiClassifier 1.00 patch size = vlf_PatchSize 1.00 width = 4 height = 4 "
               "border = 2 patch trafo = NULL stage base = 0.25 feature arr = NULL vector map = "
               "NULL conf factor = 3 conf offset = -1 tag list = \"p\" \"q\" end_of_list class "
               "val map = NULL conf map = NULL");
  // Each field checked here differs from what the multi helper sets, so these values can only have
  // come from the text.
  EXPECT_EQ(read.borderE, 2);
  EXPECT_EQ(read.confFactorE, 3);
  EXPECT_EQ(read.confOffsetE, -1);
  ASSERT_EQ(read.classes(), 2);
  EXPECT_STREQ(read.classTag(1), "q");
  // The truncated record fails at the first field it lacks, and the error names it.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(read,
                             "vlf_MultiClassifier 1.00 patch size = vlf_PatchSize 1.00 "
                             "width = 4 height = 4 border = 2 patch trafo = NULL");
              }),
              HasSubstr("stage base ="));
  // Oversized windows are refused when read.
  classifier.patchSizeE = vlf_PatchSize(4, 600);
  // The patch size 4 x 600 is written without complaint and refused only when the record is read
  // back.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, ebs_recordOf(classifier, esm_IO_ASCII), esm_IO_ASCII);
              }),
              HasSubstr("esm_InStream& vlf_MultiClassifier::read( esm_InStream& inA ):\n"
                        "patch size 4 x 600 with border 1 exceeds 512 pixels a side"));
}

TEST_F(PatchClassifiersTest, RegressionMapValues) {
  struct Case {
    int32 order;
    std::vector<float> coefficients;
    float mapOffs;
    bool useExp;
    float fixOffs, minOut, maxOut;
    std::vector<float> input;
    float expected;
  };
  const Case cases[] = {
      {1, {2, 3}, 1, false, 0, -100, 100, {1, 1}, 6},          // 2 + 3 + 1
      {2, {1, 1}, 0, false, 0, -100, 100, {2}, 6},             // 2 + 4
      {1, {4}, 0, true, 1, -100, 100, {0}, 0},                 // e^0 - 1
      {1, {1}, 0, false, 0, 5, 3, {4}, 3},                     // min out above max out
      {2, {1, 0.5f}, 0, false, 0, 0.25f, 0.25f, {-7}, 0.25f},  // min out = max out
  };
  for (const Case& c : cases) {
    // Labels any failure with the expected value of its case.
    SCOPED_TRACE(c.expected);
    ets_FloatVec coefficients;
    coefficients.size(static_cast<int32>(c.coefficients.size()), false);
    for (size_t i = 0; i < c.coefficients.size(); ++i) {
      coefficients[static_cast<int32>(i)] = c.coefficients[i];
    }
    vlf_MclRegSclMap map = regression(c.order, coefficients, c.mapOffs, c.minOut, c.maxOut);
    map.useExpE = c.useExp;
    map.fixOffsE = c.fixOffs;
    ets_FloatVec input;
    input.size(static_cast<int32>(c.input.size()), false);
    for (size_t i = 0; i < c.input.size(); ++i) input[static_cast<int32>(i)] = c.input[i];
    EXPECT_FLOAT_EQ(map.map(input), c.expected);
  }
  // The polynomial features and a pre map: (u0 + u1) with u = (1, 2) first.
  vlf_MclRegSclMap map = regression(2, vec({1, 1}), 0, -100, 100);
  ets_FloatVec features;
  // Order 2 gives two features per input, and each input's square comes right after it, so 4 sits
  // at index 1 and 9 at index 3.
  map.fMap(vec({2, 3}), features);
  ASSERT_EQ(features.size(), 4);
  EXPECT_EQ(features[1], 4);
  EXPECT_EQ(features[3], 9);
  // This pre map is a single row that adds the two inputs, so (1, 2) becomes 3 before the order 2
  // features (3, 9) are formed.
  ets_FloatMat sum(2, 1);
  sum[0][0] = 1;
  sum[0][1] = 1;
  map.preMapE = sum;
  EXPECT_FLOAT_EQ(map.map(vec({1, 2})), 12);  // 3 + 9

  // Order 2 on three inputs gives six features, but only five coefficients are supplied, so the
  // dot product refuses with exactly this message.
  vlf_MclRegSclMap wrong = regression(2, vec({1, 2, 3, 4, 5}), 0, -100, 100);
  EXPECT_EQ(ebs_errorOf([&] {
              wrong.map(vec({1, 2, 3}));
            }),
            "ert_Error float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const "
            "ets_FloatVec& refVecA ) const:\nrefVecA has incorrect size");
}

TEST_F(PatchClassifiersTest, RegressionMapRecords) {
  vlf_MclRegSclMap map = regression(2, vec({1, 2}), 0.5f, -1, 1);
  map.useExpE = true;
  ebs_expectRoundTrip(map);
  EXPECT_THAT(
      ebs_recordOf(map, esm_IO_ASCII),
      HasSubstr("vlf_MclRegSclMap 1.00\npre map =  ebs_ObjectRef to NULL \norder =    2\nvec "
                "=      ets_FloatVec size = 2 ( 1, 2 )\nmap offs = 0.5\nuse exp =  true\n"));
  vlf_MclRegSclMap zeroOrder = map;
  zeroOrder.orderE = 0;
  vlf_MclRegSclMap read;
  // A record with order 0 is written without complaint, and the order check rejects it on reading
  // in both text and binary form.
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(zeroOrder, type), type); }),
                HasSubstr("order 0 is below 1"));
  }
  ebs_readText(read,
               "vlf_MclRegSclMap 1.00 pre map = NULL order = 1 vec = ets_FloatVec size = 2 ( 2, "
               "3 ) map offs = 1 use exp = false fix offs = 0 min out = -100 max out = 100");
  // Worked through: 2 x 1 + 3 x 1 + map offs 1 = 6.
  EXPECT_FLOAT_EQ(read.map(vec({1, 1})), 6);
  EXPECT_THAT(
      ebs_errorOf([&] { ebs_readText(read, "vlf_MclRegSclMap 1.00 pre map = NULL order = 1"); }),
      HasSubstr("vec ="));
}

}  // namespace
}  // namespace patch_classifiers_test
