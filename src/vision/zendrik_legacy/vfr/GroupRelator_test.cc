// Group cues and the group relator.
#include "vision/zendrik_legacy/vfr/GroupRelator.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestClusterCues.h"

namespace vfr_group_relator_test {

// The class registry and the test cue classes are set up once for the suite, before any class row
// is used or any record is read.
class VfrGroupTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfr_init();
    vfr_registerTestClusterCues();
  }
};

// A probe (index 0) and a group of members 1..n whose similarities to the
// probe are the given values.
struct ProbeAndGroup {
  // setE holds n + 1 cues: cue 0 is the probe and cue k + 1 becomes member k. Its similarity to
  // the probe is set in the table before it is added.
  explicit ProbeAndGroup(const std::vector<float>& simsA)
      : setE(static_cast<int32>(simsA.size()) + 1) {
    for (size_t k = 0; k < simsA.size(); ++k) {
      setE.set(0, static_cast<int32>(k) + 1, simsA[k]);
      groupE.objectArr().add() = setE.cue(static_cast<int32>(k) + 1);
    }
  }
  evt_CueSet setE;
  vfr_GroupCue groupE;
};

// Runs both argument orders, since sim unpacks only the side it finds to be a group, and returns
// the group-first value.
float groupSim(vfr_GroupSimType typeA, bool negA, const std::vector<float>& simsA) {
  ProbeAndGroup data(simsA);
  vfr_GroupRelator relator;
  relator.simType(typeA);
  relator.negSimHandling(negA);
  // The group on either side gives the same value.
  const float reversed = relator.sim(data.setE.cue(0), data.groupE);
  const float result = relator.sim(data.groupE, data.setE.cue(0));
  EXPECT_EQ(result, reversed);
  return result;
}

TEST_F(VfrGroupTest, SimTypesCombineMemberSimilarities) {
  // Without the flag, negatives count in the divisor: the sum -0.3 clamps to 0, while {0.8, 0.4}
  // averages to 0.6.
  EXPECT_EQ(groupSim(vfr_GS_AVG, false, {0.8f, -0.2f, -0.9f}), 0.0f);
  EXPECT_EQ(groupSim(vfr_GS_AVG, false, {0.8f, 0.4f}), 0.6f);
  // With the flag, negatives are skipped, giving 0.8 / 1. No non-negative value, or no value at
  // all, gives -1 instead of 0.
  EXPECT_EQ(groupSim(vfr_GS_AVG, true, {0.8f, -0.2f, -0.9f}), 0.8f);
  EXPECT_EQ(groupSim(vfr_GS_AVG, true, {-0.2f, -0.9f}), -1.0f);
  EXPECT_EQ(groupSim(vfr_GS_AVG, true, {}), -1.0f);
  EXPECT_EQ(groupSim(vfr_GS_AVG, false, {}), 0.0f);
  // pow(0.125, 0.3333) = exp(0.3333 ln 0.125) = 0.5000346...
  EXPECT_NEAR(groupSim(vfr_GS_RMC, false, {0.5f}), 0.500035f, 5e-7f);
  EXPECT_NE(groupSim(vfr_GS_RMC, false, {0.5f}), 0.5f);
  // Cubes keep their sign: -0.125 + 0.008 is negative, so the result is 0.
  EXPECT_EQ(groupSim(vfr_GS_RMC, false, {-0.5f, 0.2f}), 0.0f);
  // (0.36 + 0.64) / 2 = 0.5 before the root.
  EXPECT_FLOAT_EQ(groupSim(vfr_GS_RMS, false, {0.6f, 0.8f}), std::sqrt(0.5f));
  EXPECT_EQ(groupSim(vfr_GS_MED, false, {0.1f, 0.4f, 0.3f, 0.2f}), 0.3f);
  // MAX alone can return a negative value, and it gives 0 on an empty group whether or not the
  // flag is set.
  EXPECT_EQ(groupSim(vfr_GS_MAX, false, {-0.4f, -0.3f}), -0.3f);
  EXPECT_EQ(groupSim(vfr_GS_MAX, true, {}), 0.0f);
  // An out-of-range type falls to combine's default.
  EXPECT_EQ(groupSim(static_cast<vfr_GroupSimType>(9), false, {0.5f}), 0.0f);
}

// The sub relator is set to show that the refusal comes before any leaf is compared, whichever
// side the group is on.
TEST_F(VfrGroupTest, NegSimHandlingIsRefusedForRootAndMedianTypes) {
  const std::string kStart =
      "ert_Error float vfr_GroupRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const:\n "
      "neg sim handling not implemented for ";
  for (vfr_GroupSimType type : {vfr_GS_RMS, vfr_GS_RMC, vfr_GS_MED}) {
    ProbeAndGroup data({0.5f});
    vfr_GroupRelator relator;
    relator.simType(type);
    relator.negSimHandling(true);
    evt_TableRelator leaves;
    relator.subRelator(leaves);
    EXPECT_EQ(ebs_errorOf([&] { relator.sim(data.groupE, data.setE.cue(0)); }),
              kStart + vfr_name(type));
    EXPECT_EQ(ebs_errorOf([&] { relator.sim(data.setE.cue(0), data.groupE); }),
              kStart + vfr_name(type));
  }
}

TEST_F(VfrGroupTest, GroupsOnBothSidesAndSubRelator) {
  // Group A = cues 0, 1; group B = cues 2, 3, 4.
  evt_CueSet set(5);
  // sims[i][j] is the similarity of A's member i to B's member j, stored in the cue set's table.
  const float sims[2][3] = {{0.1f, 0.5f, -0.3f}, {0.2f, 0.9f, 0.4f}};
  vfr_GroupCue a;
  vfr_GroupCue b;
  for (int32 i = 0; i < 2; ++i) a.objectArr().add() = set.cue(i);
  for (int32 j = 0; j < 3; ++j) {
    b.objectArr().add() = set.cue(j + 2);
    for (int32 i = 0; i < 2; ++i) set.set(i, j + 2, sims[i][j]);
  }
  vfr_GroupRelator relator;
  // Default type MAX: recursion reaches every leaf pair, and 0.9 is the largest.
  EXPECT_EQ(relator.sim(a, b), 0.9f);
  relator.simType(vfr_GS_AVG);
  // Member 0: (0.1 + 0.5 - 0.3) / 3 = 0.1; member 1: 1.5 / 3 = 0.5.
  EXPECT_FLOAT_EQ(relator.sim(a, b), 0.3f);

  // Leaves go to the sub relator when there is one.
  evt_TableRelator leaves;
  relator.subRelator(leaves);
  // AVG with a sub relator: 2 members of A times 3 of B give six leaf comparisons, and the table
  // relator's log records each one.
  relator.sim(a, b);
  const evt_TableRelator& held = dynamic_cast<const evt_TableRelator&>(*relator.subRelator().ptr());
  EXPECT_EQ(held.logE.size(), 6u);
  // Two plain cues skip combine and go straight to the sub relator.
  EXPECT_EQ(relator.sim(set.cue(1), set.cue(3)), 0.9f);

  // The group cue's own similarity: the largest of 0 and all pairs.
  EXPECT_EQ(a.sim(b), 0.9f);
  for (int32 i = 0; i < 2; ++i) {
    // With every pair at -0.5, the group cue's own sim clamps at 0, whether against a group or a
    // single cue; an empty group also gives 0.
    for (int32 j = 0; j < 3; ++j) set.set(i, j + 2, -0.5f);
  }
  EXPECT_EQ(a.sim(b), 0.0f);
  EXPECT_EQ(a.sim(set.cue(2)), 0.0f);
  EXPECT_EQ(vfr_GroupCue().sim(b), 0.0f);
}

TEST_F(VfrGroupTest, RelatorRecords) {
  vfr_GroupRelator relator;
  relator.simType(vfr_GS_MED);
  // A group relator is itself an evc_Relator, so it is a valid sub relator and round-trips.
  relator.subRelator(vfr_GroupRelator());
  ebs_expectRoundTrip(relator);
  const std::string text = ebs_recordOf(relator, esm_IO_ASCII);
  // Everything before the version text is the class header, reused below to build hand-written
  // records.
  const std::string header = text.substr(0, text.find("1.01\n"));
  EXPECT_NE(text.find("1.01\nsim type = vfr_GS_MED\nneg sim handling = false\nsub relator = "
                      "ebs_ObjectRef to vfr_GroupRelator"),
            std::string::npos)
      << text;

  // Version 1.00 holds a dimension that is dropped; the flag keeps its value.
  vfr_GroupRelator old;
  // A version 1.00 record: the sub dim value is read and dropped, and the flag keeps the fresh
  // object's false.
  ebs_readRecord(old, header + "1.00\nsim type = vfr_GS_AVG\nsub dim = 12\nsub relator = NULL\n",
                 esm_IO_ASCII);
  EXPECT_EQ(old.simType(), vfr_GS_AVG);
  EXPECT_FALSE(old.negSimHandling());
  EXPECT_TRUE(old.subRelator().empty());

  // Binary by hand: type 9, flag, null reference; type 9 gives 0 for groups.
  esm_OutMemStream nullOut(esm_IO_BINARY);
  ebs_ObjectRef().write(nullOut);
  vfr_GroupRelator odd;
  // Binary header for the relator's class id at version 101, then type 9 as an int32, the flag as
  // the byte 1, then a null reference.
  ebs_readRecord(odd, ebs_binaryHeader(0x401018, 101) + ebs_rawBytes<int32>(9) +
                          std::string("\1", 1) + ebs_bytesOf(nullOut),
                 esm_IO_BINARY);
  EXPECT_TRUE(odd.negSimHandling());
  ProbeAndGroup data({0.7f});
  // Type 9 is not among the refused types, so the flag does not throw and combine's default gives
  // 0. Two leaves bypass combine and give the table's 0.7.
  EXPECT_EQ(odd.sim(data.groupE, data.setE.cue(0)), 0.0f);
  EXPECT_EQ(odd.sim(data.setE.cue(1), data.setE.cue(0)), 0.7f);

  ebs_expectEditsRefused(relator, {{"1.01", "1.02", "version"}});
  // A group cue as sub relator must be refused and leave kept as it was, so kept's record equals
  // the original text.
  vfr_GroupRelator kept(relator);
  ebs_ObjectRef cueRef(vfr_GroupCue{});
  const std::string cueSub = header + "1.01\nsim type = vfr_GS_MAX\nneg sim handling = true\n" +
                             "sub relator = " + ebs_textOf(cueRef) + "\n";
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(kept, cueSub, esm_IO_ASCII); })
                .find("sub relator 'vfr_GroupCue' is no evc_Relator"),
            std::string::npos);
  EXPECT_EQ(ebs_recordOf(kept, esm_IO_ASCII), text);
}

TEST_F(VfrGroupTest, GroupCueRecordsAndAssignment) {
  vfr_GroupCue group;
  evc_FloatCue member;
  group.objectArr().add() = member;
  vfr_GroupCue inner;
  inner.objectArr().add() = member;
  group.objectArr().add() = inner;
  // A member that is itself a group round-trips as one of the two members.
  ebs_ObjectPtr back = ebs_expectRoundTrip(group);
  EXPECT_EQ(dynamic_cast<const vfr_GroupCue&>(*back).size(), 2);
  EXPECT_NE(ebs_recordOf(group, esm_IO_ASCII).find("1.00\ncue arr = "), std::string::npos);

  vfr_GroupCue copy(static_cast<const ebs_Object&>(group));
  EXPECT_EQ(copy.size(), 2);
  // Construction from an ebs_Object gives members at other addresses than the source's members.
  EXPECT_NE(&copy.cue(0), &group.cue(0));
  // Assigning an object of another class throws, with both class names in the message.
  EXPECT_EQ(ebs_errorOf([&] { copy = vfr_GroupRelator(); }),
            "ert_Error ebs_Object& vfr_GroupCue::operator=( const ebs_Object& objectA ) : cannot convert "
            "class 'vfr_GroupRelator&' into 'vfr_GroupCue&'");
  copy.free();
  EXPECT_EQ(copy.size(), 0);
  ebs_ObjectArr notCues;
  notCues.add() = vfr_GroupRelator();
  const std::string text = ebs_recordOf(group, esm_IO_ASCII);
  // A record whose member array holds a relator must be refused, leaving copy empty.
  const std::string bad =
      text.substr(0, text.find("1.00\n")) + "1.00\ncue arr = " + ebs_textOf(notCues) + "\n";
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(copy, bad, esm_IO_ASCII); })
                .find("member 0 holds no cue"),
            std::string::npos);
  EXPECT_EQ(copy.size(), 0);
}

}  // namespace vfr_group_relator_test
