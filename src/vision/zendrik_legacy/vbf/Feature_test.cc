// The bit-feature combiners: boosted scores with early rejection, weights,
// stage limits, records and the refusal of inconsistent records.
#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"
#include "vision/zendrik_legacy/vbf/Feature.h"
#include "vision/zendrik_legacy/vbf/TestFeatures.h"

namespace feature_test {
namespace {

// Passed to every activity call; the expected scores below are worked out from the stages' values
// and thresholds alone.
const uint32 kPatch[4] = {0, 0, 0, 0};

// The suite initialises the vbe module once. Each test starts with vbe_evaluations() at 0, so the
// evaluation counts checked below are its own.
class VbfFeatureTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vbe_init(); }
  void SetUp() override { vbe_evaluations() = 0; }
};

// Builds a combiner with one stage per pair. Each stage is a vbe_ConstFeature made from the pair's
// first value with a 4 x 8 patch, added with the second value as its threshold, so a stage's
// margin is first minus second.
template <class Combiner>
Combiner combiner(std::initializer_list<std::pair<float, float>> stagesA) {
  Combiner result;
  for (const auto& stage : stagesA) result.add(vbe_ConstFeature(stage.first, 4, 8), stage.second);
  return result;
}

TEST_F(VbfFeatureTest, CascadeScoresHalfTheMeanMarginOrRejectsEarly) {
  // With no stage, both combiners score 1.
  EXPECT_EQ(vbf_Cascade().activity(kPatch), 1.0f);
  EXPECT_EQ(vbf_Sequence().activity(kPatch), 1.0f);
  // Margins 0.5, 0 (equal to the threshold passes), 0.25: 0.5 * 0.75 / 3.
  vbf_Cascade passing = combiner<vbf_Cascade>({{1.0f, 0.5f}, {0.3f, 0.3f}, {0.75f, 0.5f}});
  EXPECT_FLOAT_EQ(passing.activity(kPatch), 0.125f);
  // Every stage passed, so each of the three features was evaluated once.
  EXPECT_EQ(vbe_evaluations(), 3);
  EXPECT_EQ(passing.patchWidth(), 4);
  EXPECT_EQ(passing.patchHeight(), 8);
  // Rejected in stage 1 with d = -0.5: R = -3 + 0.5 - 0.5, result 0.5 R / 3;
  // stage 2 is not evaluated.
  vbe_evaluations() = 0;
  vbf_Cascade rejecting = combiner<vbf_Cascade>({{1.0f, 0.5f}, {0.0f, 0.5f}, {9.0f, 0.0f}});
  EXPECT_FLOAT_EQ(rejecting.activity(kPatch), 0.5f * -3.0f / 3.0f);
  // Two evaluations: the third stage, whose margin 9 would pass, is never reached.
  EXPECT_EQ(vbe_evaluations(), 2);
  // A difference that is not a number passes.
  vbe_evaluations() = 0;
  vbf_Cascade nan = combiner<vbf_Cascade>({{std::numeric_limits<float>::quiet_NaN(), 0.0f}});
  // The score itself becomes NaN.
  EXPECT_TRUE(std::isnan(nan.activity(kPatch)));
  vbf_Cascade nanThenReject = combiner<vbf_Cascade>(
      {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, {0.0f, 1.0f}});
  EXPECT_TRUE(std::isnan(nanThenReject.activity(kPatch)));
  // One evaluation comes from nan and two from nanThenReject. The second stage's margin -1 still
  // rejects, yet the NaN already summed keeps the score NaN.
  EXPECT_EQ(vbe_evaluations(), 3);
}

TEST_F(VbfFeatureTest, SequenceWeightsTheSumButNotTheRejection) {
  vbf_Sequence unweighted = combiner<vbf_Sequence>({{0.8f, 0.5f}, {0.2f, 0.4f}});
  vbf_Cascade cascade = combiner<vbf_Cascade>({{0.8f, 0.5f}, {0.2f, 0.4f}});
  // Without weights, a sequence scores exactly as a cascade with the same stages.
  EXPECT_EQ(unweighted.activity(kPatch), cascade.activity(kPatch));
  // Weight 2, first stage d = -0.25 of n = 2: 0.5 (2 d - n) / n = -0.625.
  vbf_Sequence weighted = combiner<vbf_Sequence>({{0.25f, 0.5f}, {1.0f, 0.0f}});
  ebs_FloatArr weights;
  weights.add(2.0f);
  weights.add(3.0f);
  // One weight per stage: 2 for stage 0 and 3 for stage 1.
  weighted.wgtArr(weights);
  EXPECT_FLOAT_EQ(weighted.activity(kPatch), 0.5f * (2.0f * -0.25f - 2.0f) / 2.0f);
  // Passing both: 0.5 (-2 + 2 * 0.5 + 3 * 1 + 2) / 2.
  vbf_Sequence passing = combiner<vbf_Sequence>({{1.0f, 0.5f}, {1.0f, 0.0f}});
  passing.wgtArr(weights);
  // Expected 0.5 * 4 / 2 = 1.
  EXPECT_FLOAT_EQ(passing.activity(kPatch), 0.5f * (-2.0f + 1.0f + 3.0f + 2.0f) / 2.0f);
  weights.add(1.0f);
  // A third weight for two stages is refused, since the weight count must match the stage count.
  EXPECT_THROW(passing.wgtArr(weights), ert_Error);
}

TEST_F(VbfFeatureTest, StageLimitScoresTheLeadingStagesOnly) {
  vbf_Cascade cascade = combiner<vbf_Cascade>({{1.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}});
  // Limit 1 scores stage 0 alone, margin 1, as a one-stage cascade would.
  cascade.stageLimit(1);
  EXPECT_FLOAT_EQ(cascade.activity(kPatch), 0.5f);  // 0.5 (-1 + 1 + 1) / 1
  cascade.stageLimit(0);
  // Limit 0 scores like an empty combiner.
  EXPECT_EQ(cascade.activity(kPatch), 1.0f);
  cascade.stageLimit(-1);
  // Limit -1 lifts the limit: all three stages count, rejected at stage 1 with margin -1, giving
  // -0.5.
  EXPECT_FLOAT_EQ(cascade.activity(kPatch), 0.5f * (-3.0f + 1.0f - 1.0f) / 3.0f);
  vbf_Cascade copy(cascade);
  // The copy keeps the limit.
  EXPECT_EQ(copy.stageLimit(), -1);
}

TEST_F(VbfFeatureTest, RecordsRoundTripAndOlderSequencesHaveNoWeights) {
  ebs_expectRoundTrip(vbf_Cascade());
  ebs_expectRoundTrip(vbf_Sequence());
  vbf_Cascade cascade = combiner<vbf_Cascade>({{0.5f, 0.25f}});
  cascade.info("trained on set 4");
  // A one-stage cascade with info text; its margin 0.25 gives 0.125 after reading back.
  ebs_ObjectPtr back = ebs_expectRoundTrip(cascade, false);
  EXPECT_FLOAT_EQ(dynamic_cast<const vbf_Cascade&>(*back).activity(kPatch), 0.125f);
  EXPECT_EQ(dynamic_cast<const vbf_Cascade&>(*back).info(), ebs_String("trained on set 4"));
  std::string text = ebs_textOf(cascade);
  // The text record opens with the class name and version 1.00, then the stage array and its size.
  EXPECT_EQ(text.substr(0, text.find("ebs_ObjectRef")),
            "vbf_Cascade 1.00\nfeature arr = ebs_ObjectArr size = 1\n");
  EXPECT_NE(text.find("thr arr =     ebs_FloatArr"), std::string::npos);
  EXPECT_NE(text.find("info = \"trained on set 4\"\n"), std::string::npos);

  vbf_Sequence sequence = combiner<vbf_Sequence>({{0.5f, 0.25f}, {0.5f, 0.0f}});
  ebs_FloatArr weights;
  weights.add(1.5f);
  weights.add(0.5f);
  sequence.wgtArr(weights);
  sequence.infoList().add("line one");
  // Version 1.01 records carry the weights.
  ebs_expectRoundTrip(sequence, false);
  // Version 1.00 has no weights: a new object keeps an empty array.
  std::string old = ebs_textOf(sequence);
  // Rewriting the version and cutting everything from "wgt arr" up to "info list" turns the text
  // into a 1.00 record.
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("wgt arr"), old.find("info list") - old.find("wgt arr"));
  vbf_Sequence fromOld;
  ebs_readText(fromOld, old);
  EXPECT_EQ(fromOld.wgtArr().size(), 0);
  // Both stages are still read.
  EXPECT_EQ(fromOld.stages().size(), 2);
}

TEST_F(VbfFeatureTest, InconsistentCombinersAreRefusedWhenRead) {
  const std::string stage =
      "ebs_ObjectRef to vbe_ConstFeature value = 1 width = 4 height = 8 fail = false\n";
  const std::string wide =
      "ebs_ObjectRef to vbe_ConstFeature value = 1 width = 5 height = 8 fail = false\n";
  auto cascade = [](const std::string& stagesA, int32 countA, const std::string& thrA) {
    return "vbf_Cascade 1.00\nfeature arr = ebs_ObjectArr size = " + std::to_string(countA) +
           "\n" + stagesA + "thr arr = ebs_FloatArr size = " + thrA + "\ninfo = \"\"\n";
  };
  const std::string function = "ert_Error esm_InStream& vbf_Cascade::read( esm_InStream& inA ):\n";
  struct Case {
    std::string record;
    std::string message;
  };
  // Each record must fail with its own message: a threshold count unlike the stage count, a stage
  // of another class, a NULL stage, and a stage whose patch size differs from stage 0's.
  const Case cases[] = {
      {cascade(stage + stage, 2, "1 ( 0 )"), "1 thresholds for 2 stages"},
      {cascade(stage + "ebs_ObjectRef to vbf_BitParam 1.01 outer radius = 1 inner radius = 0\n",
               2, "2 ( 0, 0 )"),
       "stage 1 holds 'vbf_BitParam', not a vbf_Feature"},
      {cascade(stage + "NULL \n", 2, "2 ( 0, 0 )"), "stage 1 holds 'NULL', not a vbf_Feature"},
      {cascade(stage + wide, 2, "2 ( 0, 0 )"),
       "stage 1 reads a 5 x 8 patch, stage 0 a 4 x 8 patch"},
  };
  for (const Case& c : cases) {
    // Starts from one stage {1, 0}, which alone would score 0.5.
    vbf_Cascade read = combiner<vbf_Cascade>({{1.0f, 0.0f}});
    // The error text is the read function's signature followed by the case's message.
    EXPECT_EQ(ebs_errorOf([&] { ebs_readText(read, c.record); }), function + c.message);
    EXPECT_EQ(read.activity(kPatch), 1.0f);  // no stage is scored
  }
  vbf_Sequence sequence;
  // A sequence also checks its weight count against its stage count when read.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(sequence, "vbf_Sequence 1.01\nfeature arr = ebs_ObjectArr size = 1\n" +
                                         stage +
                                         "thr arr = ebs_FloatArr size = 1 ( 0 )\n"
                                         "wgt arr = ebs_FloatArr size = 2 ( 1, 1 )\n"
                                         "info list = \nend_of_list\n");
            }),
            "ert_Error esm_InStream& vbf_Sequence::read( esm_InStream& inA ):\n2 weights for 1 "
            "stages");
  vbf_Cascade narrow;
  narrow.add(vbe_ConstFeature(1.0f, 4, 8), 0.0f);
  // add applies the same checks as read: a 4 x 9 patch after a 4 x 8 one throws, and so does an
  // object that is no feature.
  EXPECT_THROW(narrow.add(vbe_ConstFeature(1.0f, 4, 9), 0.0f), ert_Error);
  EXPECT_THROW(narrow.add(vbf_BitParam(), 0.0f), ert_Error);
}

TEST_F(VbfFeatureTest, AnyTwoFeaturesCompareEqualAndAssignmentChecksTheClass) {
  vbf_Cascade cascade;
  vbf_Sequence sequence;
  // == is true for any two features, whatever their classes, and false against a non-feature
  // object.
  EXPECT_TRUE(cascade == sequence);
  EXPECT_TRUE(cascade == vbe_ConstFeature());
  EXPECT_FALSE(cascade == vbf_BitParam());
  // Assigning through the base reference throws when the source's class differs.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(cascade) = sequence; }),
            "ert_Error ebs_Object& vbf_Cascade::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vbf_Sequence&' into 'vbf_Cascade&'");
}

}  // namespace
}  // namespace feature_test
