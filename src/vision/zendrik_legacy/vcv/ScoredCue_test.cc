// The scored template: comparisons through the held cue, and its record.
#include "vision/zendrik_legacy/vcv/ScoredCue.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

namespace vcv_scored_cue_test {
namespace {

using ::testing::HasSubstr;

// A float cue holding one value.
evc_FloatCue valueCue(float valueA) {
  // One-element cue, so PairRelator can read entry 0.
  evc_FloatCue cue;
  cue.vector().size(1, false);
  cue.vector()[0] = valueA;
  return cue;
}

// 10 x the first cue's value + the second's; both must be float cues.
class PairRelator : public evc_Relator {
 public:
  using evc_Relator::sim;
  // The weights differ, so the result shows which cue came first.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    return 10.0f * dynamic_cast<const evc_FloatCue&>(cue1A).vector()[0] +
           dynamic_cast<const evc_FloatCue&>(cue2A).vector()[0];
  }
};

class VcvScoredCueTest : public testing::Test {
 protected:
  // Registration runs once, before any test of the suite.
  static void SetUpTestSuite() { vfr_init(); }
};

TEST_F(VcvScoredCueTest, ComparesTheHeldCues) {
  const PairRelator relator;
  const vcv_ScoredCue one(valueCue(1), 0.5f);
  const vcv_ScoredCue two(valueCue(2), 0.9f);
  EXPECT_EQ(one.score(), 0.5f);
  // Both sides are unwrapped: 10 × 1 + 2 = 12.
  EXPECT_EQ(one.sim(two, relator), 12.0f);
  // A plain cue is used as it is: 10 × 2 + 3 = 23.
  EXPECT_EQ(two.sim(valueCue(3), relator), 23.0f);

  const vcv_ScoredCue empty;
  const std::string noCue =
      "ert_Error float vcv_ScoredCue::sim( const evc_Cue& cueA, const evc_Relator& relatorA ) "
      "const:\nscored cue holds no cue";
  // An empty scored cue fails on either side of the comparison.
  EXPECT_EQ(ebs_errorOf([&] { empty.sim(one, relator); }), noCue);
  EXPECT_EQ(ebs_errorOf([&] { one.sim(empty, relator); }), noCue);

  // The copy holds its own score: changing it leaves the original at 0.5, and the held cues
  // compare as before.
  vcv_ScoredCue copy(one);
  copy.score(0.25f);
  EXPECT_EQ(copy.sim(two, relator), 12.0f);
  EXPECT_EQ(one.score(), 0.5f);
  // A plain float cue cannot be assigned to a scored cue.
  EXPECT_EQ(ebs_errorOf([&] { copy = valueCue(4); }),
            "ert_Error ebs_Object& vcv_ScoredCue::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'evc_FloatCue&' into 'vcv_ScoredCue&'");
}

TEST_F(VcvScoredCueTest, Records) {
  const vcv_ScoredCue scored(valueCue(2), 0.75f);
  // The cue is written and read back, and the copy keeps both the score and the held value.
  ebs_ObjectPtr back = ebs_expectRoundTrip(scored);
  const auto& read = dynamic_cast<const vcv_ScoredCue&>(*back);
  EXPECT_EQ(read.score(), 0.75f);
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(*read.cuePtr()).vector()[0], 2.0f);
  EXPECT_EQ(ebs_recordOf(vcv_ScoredCue(), esm_IO_ASCII),
            "vcv_ScoredCue 1.00\n{\n\tcue ref = ebs_ObjectRef to NULL \n\tscore =   0\n}\n");

  // Typed by hand: entries in any order; a missing score keeps its value.
  vcv_ScoredCue typed;
  // The entries come in reverse order, and a NULL reference is accepted.
  ebs_readText(typed, "vcv_ScoredCue 1.00\n{\n\tscore = 0.5\n\tcue ref = NULL\n}\n");
  EXPECT_EQ(typed.score(), 0.5f);
  // An empty block keeps the score read before.
  ebs_readText(typed, "vcv_ScoredCue 1.00\n{\n}\n");
  EXPECT_EQ(typed.score(), 0.5f);
  // An unknown entry ends the block with a parse error.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, "vcv_ScoredCue 1.00\n{\n\tsize = 1\n}\n"); }),
              HasSubstr("'}' expected"));
  esm_OutMemStream nullRef(esm_IO_BINARY);
  ebs_ObjectRef().write(nullRef);
  // The binary form is the class header, the reference and the raw float, in that order.
  const std::string binary =
      ebs_binaryHeader(0x42E006) + ebs_bytesOf(nullRef) + ebs_rawBytes(0.25f);
  // The whole record is consumed.
  EXPECT_EQ(ebs_readRecord(typed, binary, esm_IO_BINARY), static_cast<int64>(binary.size()));
  EXPECT_EQ(typed.score(), 0.25f);
  EXPECT_EQ(typed.cuePtr(), nullptr);
  // The held object must be a cue.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(
                    typed, "vcv_ScoredCue 1.00\n{\n\tcue ref = ebs_ObjectRef to ebs_IntObj 0\n}\n");
              }),
              HasSubstr("cue ref holds 'ebs_IntObj', not a cue"));
  // The rejected record left the score from the binary read.
  EXPECT_EQ(typed.score(), 0.25f);
}

}  // namespace
}  // namespace vcv_scored_cue_test
