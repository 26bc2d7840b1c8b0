// The retired sow-grow relators: written but never read, and their
// clustering operations.
#include "vision/zendrik_legacy/vfr/RetiredRelators.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestClusterCues.h"

namespace vfr_retired_relators_test {
namespace {

// vfr_init runs once before the first test of the suite, not before each test.
class VfrRetiredRelatorsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfr_init(); }
};

// Copies the ids into a std::vector so whole arrays compare in one EXPECT_EQ.
std::vector<int32> idsOf(const ebs_IntArr& idsA) {
  return std::vector<int32>(idsA.arrPtr(), idsA.arrPtr() + idsA.size());
}

ebs_IntArr idArr(const std::vector<int32>& idsA) {
  ebs_IntArr arr;
  arr.size(static_cast<int32>(idsA.size()), false);
  for (size_t i = 0; i < idsA.size(); ++i) arr[static_cast<int32>(i)] = idsA[i];
  return arr;
}

TEST_F(VfrRetiredRelatorsTest, WrittenButNeverRead) {
  const std::string advanced = ebs_recordOf(vfr_AdvancedSowGrowRelator(), esm_IO_ASCII);
  // The record of a default object: the three thresholds and two pair caps come from
  // vfr_SowGrowSettings, and the last three values come from the header's member initialisers.
  EXPECT_EQ(advanced,
            "vfr_AdvancedSowGrowRelator 1.00\n"
            "sim thr =                    0.7\n"
            "max sim thr =                0.98\n"
            "fuse thr =                   1\n"
            "create clusters pairs cap =  25000000\n"
            "assign clusters pairs cap =  25000000\n"
            "compare clusters pairs cap = 10000\n"
            "compare clusters norm =      vfr_SIM_NORM_RMS\n"
            "compare to cluster norm =    vfr_SIM_NORM_MAX\n");
  vfr_SowGrowClusterRelator dense;
  dense.growSimThrE = 0.5f;
  const std::string denseText = ebs_recordOf(dense, esm_IO_ASCII);
  EXPECT_EQ(denseText,
            "vfr_SowGrowClusterRelator 1.00\nmin sow sim thr = 0.7\nmax sow sim thr = 0.98\n"
            "grow sim thr =    0.5\n");
  // Binary records hold only the header and the raw values, with no keys.
  EXPECT_EQ(ebs_recordOf(dense, esm_IO_BINARY), ebs_binaryHeader(0x401031) + ebs_rawBytes(0.7f) +
                                                    ebs_rawBytes(0.98f) + ebs_rawBytes(0.5f));
  const std::string binary = ebs_recordOf(vfr_AdvancedSowGrowRelator(), esm_IO_BINARY);
  EXPECT_EQ(binary, ebs_binaryHeader(0x401032) + ebs_rawBytes(0.7f) + ebs_rawBytes(0.98f) +
                        ebs_rawBytes(1.0f) + ebs_rawBytes(25000000) + ebs_rawBytes(25000000) +
                        ebs_rawBytes(10000) + ebs_rawBytes(2) + ebs_rawBytes(0));

  // Reading always fails, whatever the stream, and changes nothing.
  vfr_SowGrowClusterRelator target;
  // Both stream types fail with the same message, because read throws before looking at the
  // stream.
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(dense, type), type); }),
              "ert_Error esm_InStream& vfr_SowGrowClusterRelator::read( esm_InStream& inA ):\n"
              "vfr_SowGrowClusterRelator is deprecated and can no longer be used.\n\nIf this error "
              "occurs while loading relator module RELstd_100, please switch\nto RELstd_102. For "
              "questions contact \n\n");
  }
  // The record held 0.5, yet the target keeps its default of 0.7, showing that the failed read
  // changed nothing.
  EXPECT_EQ(target.growSimThrE, 0.7f);
  vfr_AdvancedSowGrowRelator other;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(other, advanced, esm_IO_ASCII); }),
            "ert_Error esm_InStream& vfr_AdvancedSowGrowRelator::read( esm_InStream& inA ):\n"
            "vfr_AdvancedSowGrowRelator is deprecated and can no longer be used.\n\nIf this error "
            "occurs while loading relator module RELstd_101, please switch\nto RELstd_102. For "
            "questions contact \n\n");
  // Module files still create them by class id.
  ebs_ObjectPtr made;
  // Creation by class id still works for both classes, even though loading them fails.
  made.adopt(vfr_create(0x401031));
  EXPECT_EQ(made->pid().id(), 0x401031u);
  made.adopt(vfr_create(0x401032));
  EXPECT_EQ(made->pid().id(), 0x401032u);
  // Assignment across the two classes is refused by the class check in operator=.
  EXPECT_EQ(ebs_errorOf([&] { other = dense; }),
            "ert_Error ebs_Object& vfr_AdvancedSowGrowRelator::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vfr_SowGrowClusterRelator&' into "
            "'vfr_AdvancedSowGrowRelator&'");
}

TEST_F(VfrRetiredRelatorsTest, DenseClustering) {
  const vfr_SowGrowClusterRelator dense;
  const evt_TableRelator relator;
  // Three cues at 0.8: cue 0 is the seed, both others grow onto it.
  evt_CueSet three(3, 0.8f);
  ebs_IntArr ids = idArr({-1, -1, -1});
  // Trace: each cue scores 2 * (0.8 - 0.7) = 0.2, and cue 0 wins the tie. Cues 1 and 2 leave the
  // candidates and then grow on at 0.8 > 0.7, giving one cluster numbered from base 0.
  EXPECT_EQ(dense.createClusters(three.cuesE, relator, ids, -1.0f, -1), 1);
  EXPECT_EQ(idsOf(ids), (std::vector<int32>{0, 0, 0}));
  // Two at 0.6 (below 0.7): no seed, nothing changes.
  evt_CueSet two(2, 0.6f);
  ebs_IntArr none = idArr({-1, -1});
  // Every link is below the seed threshold, so no score rises above 0 and the call returns 0.
  EXPECT_EQ(dense.createClusters(two.cuesE, relator, none, -1.0f, -1), 0);
  EXPECT_EQ(idsOf(none), (std::vector<int32>{-1, -1}));

  // Four close cues beside one of cluster 2, at most two a cluster: cue 0
  // seeds, cues 3, 2 and 1 grow on in that order (the pool's order after
  // the seed left it), and the split alternates over the parts.
  evt_CueSet five(5, 0.9f);
  for (int32 i = 0; i < 4; ++i) five.set(i, 4, 0.1f);
  ebs_IntArr split = idArr({-1, -1, -1, -1, 2});
  // Cue 4 already holds id 2, so only cues 0 to 3 cluster and base is 3; the cluster of four
  // splits into two parts with ids 3 and 4.
  EXPECT_EQ(dense.createClusters(five.cuesE, relator, split, -1.0f, 2), 2);
  EXPECT_EQ(idsOf(split), (std::vector<int32>{3, 4, 3, 4, 2}));

  // An idArrA with 2 entries for 3 cues is refused before any clustering starts.
  EXPECT_THAT(ebs_errorOf([&] { dense.createClusters(three.cuesE, relator, none, -1.0f, -1); }),
              ::testing::HasSubstr("idArrA holds 2 entries for 3 cues"));
}

TEST_F(VfrRetiredRelatorsTest, DenseAssignmentAttachesAtTheThreshold) {
  const vfr_SowGrowClusterRelator dense;
  const evt_TableRelator relator;
  evt_CueSet cues(4, 0.0f);
  cues.set(0, 1, 0.7f).set(2, 3, 0.69f).set(1, 3, 0.2f);
  ebs_IntArr ids = idArr({5, -1, 8, -1});
  // With the default threshold of 0.7, cue 1 attaches to cue 0 at exactly 0.7 and takes id 5. Cue
  // 3's best link, 0.69 to cue 2, is below the threshold.
  EXPECT_EQ(dense.assignClusters(cues.cuesE, relator, ids, -1.0f), 1);
  EXPECT_EQ(idsOf(ids), (std::vector<int32>{5, 5, 8, -1}));
  // A threshold of its own: cue 3 follows its best partner.
  EXPECT_EQ(dense.assignClusters(cues.cuesE, relator, ids, 0.1f), 1);
  // With a threshold of 0.1, cue 3 prefers 0.69 to cue 2 over 0.2 to cue 1 and takes id 8.
  EXPECT_EQ(idsOf(ids), (std::vector<int32>{5, 5, 8, 8}));
}

TEST_F(VfrRetiredRelatorsTest, AdvancedRelatorClustersAndCompares) {
  const vfr_AdvancedSowGrowRelator advanced;
  // Of the support queries, only the cluster subset one reports false.
  EXPECT_TRUE(advanced.supportsCreateClusters());
  EXPECT_TRUE(advanced.supportsAssignClusters());
  EXPECT_FALSE(advanced.supportsCreateClusterSubSet());
  EXPECT_TRUE(advanced.supportsCompareClusters());
  EXPECT_TRUE(advanced.supportsCompareToCluster());
  const evt_TableRelator relator;
  evt_CueSet three(3, 0.8f);
  ebs_IntArr ids = idArr({-1, -1, -1});
  EXPECT_EQ(advanced.createClusters(three.cuesE, relator, ids, -1.0f, -1), 1);
  EXPECT_EQ(idsOf(ids), (std::vector<int32>{0, 0, 0}));
  ebs_IntArr wrong = idArr({-1});
  // The shared sow-grow code also checks the id size, and its error names this class's method
  // through kAdvancedAssign.
  EXPECT_EQ(ebs_errorOf([&] { advanced.assignClusters(three.cuesE, relator, wrong, -1.0f); }),
            "ert_Error int32 vfr_AdvancedSowGrowRelator::assignClusters( const "
            "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA, ebs_IntArr& idArrA, "
            "float thrA ) const:\nidArrA holds 1 entries for 3 cues");

  // The cues' own similarities, summarised by the norms (RMS and maximum).
  evt_CueSet cues(3, 0.0f);
  cues.set(0, 1, 0.6f).set(0, 2, 0.8f);
  ebs_ObjectArr one;
  one.add() = cues.cue(0);
  ebs_ObjectArr pair;
  pair.add() = cues.cue(1);
  pair.add() = cues.cue(2);
  // This is the RMS of the links 0.6 and 0.8: sqrt((0.36 + 0.64) / 2) = sqrt(0.5).
  EXPECT_NEAR(advanced.compareClusters(one, pair), std::sqrt(0.5), 1e-6);
  // compareToCluster uses the maximum norm, so the stronger link, 0.8, is returned.
  EXPECT_EQ(advanced.compareToCluster(cues.cue(0), pair), 0.8f);
}

}  // namespace
}  // namespace vfr_retired_relators_test
