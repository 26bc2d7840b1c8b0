// The sow-grow clusterers, driven by a table of pair similarities.
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestClusterCues.h"

namespace vfr_sow_grow_test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class VfrSowGrowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfr_init();
    vfr_registerTestClusterCues();
  }
};

ebs_IntArr ids(std::vector<int32> valuesA) {
  ebs_IntArr arr;
  for (int32 v : valuesA) arr.add(v);
  return arr;
}

std::vector<int32> values(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

vfr_SowGrowSettings capped(int32 createCapA, int32 assignCapA, float fuseA = 1.0f) {
  vfr_SowGrowSettings settings;
  settings.createPairsCapE = createCapA;
  settings.assignPairsCapE = assignCapA;
  settings.fuseThrE = fuseA;
  return settings;
}

TEST_F(VfrSowGrowTest, SeedsGrowAndSplit) {
  vfr_SowGrowClusterer clusterer;
  evt_TableRelator relator;
  struct Case {
    int32 countE;
    float simE;
    int32 maxSizeE;
    int32 madeE;
    std::vector<int32> idsE;
  };
  // A pair at exactly 0.7 makes no link because it must lie above the threshold. Pairs at 0.99,
  // above maxSimThr, still join. Five linked cues with a maximum size of 2 are split into three
  // clusters, with ids running 0, 1, 2, 0, 1. An empty collection makes nothing.
  const Case cases[] = {
      {3, 0.8f, -1, 1, {0, 0, 0}},
      {2, 0.99f, -1, 1, {0, 0}},
      {3, 0.7f, -1, 0, {-1, -1, -1}},  // not above the threshold
      {5, 0.8f, 2, 3, {0, 1, 2, 0, 1}},
      {0, 0.8f, -1, 0, {}},
  };
  for (const Case& c : cases) {
    evt_CueSet set(c.countE, c.simE);
    ebs_IntArr out = ids(std::vector<int32>(c.countE, -1));
    EXPECT_EQ(clusterer.createClusters(set.cuesE, relator, out, -1, c.maxSizeE), c.madeE);
    EXPECT_THAT(values(out), ElementsAreArray(c.idsE)) << c.countE << " at " << c.simE;
  }

  // Existing clusters keep their numbers; new ones follow the greatest; a
  // lone cue stays without cluster; the first argument is the lower index.
  evt_CueSet set(5, 0.1f);
  // Cues 0 and 1 already belong to cluster 0, so the 0.8 pair is the only link above simThr among
  // the unassigned cues 2, 3 and 4.
  set.set(2, 3, 0.8f);
  ebs_IntArr out = ids({0, 0, -1, -1, -1});
  // The log is cleared so that only this call's relator queries are checked. It shows that the
  // assigned cues 0 and 1 are never compared.
  relator.logE.clear();
  EXPECT_EQ(clusterer.createClusters(set.cuesE, relator, out), 1);
  EXPECT_THAT(values(out), ElementsAre(0, 0, 1, 1, -1));
  EXPECT_THAT(relator.logE, ElementsAre(std::make_pair(2, 3), std::make_pair(2, 4),
                                        std::make_pair(3, 4)));
  // An explicit threshold replaces simThr.
  out = ids({-1, -1, -1, -1, -1});
  // At a threshold of 0.05 the background pairs of 0.1 become links, so all five cues, including
  // the already clustered ones, end in cluster 0.
  EXPECT_EQ(clusterer.createClusters(set.cuesE, relator, out, 0.05f), 1);
  EXPECT_THAT(values(out), ElementsAre(0, 0, 0, 0, 0));
}

// Clusters A = 0..5 and B = 6..9 (inner links 0.9) with linksA cross links
// of 0.71.
evt_CueSet twoClusters(int32 linksA) {
  // Pairs on the same side of index 6 get 0.9. Cross pairs are 0 apart from the linksA pairs (k, 6
  // + k), whose 0.71 lies just above simThr 0.7.
  evt_CueSet set(10, 0.0f);
  for (int32 i = 0; i < 10; ++i) {
    for (int32 j = i + 1; j < 10; ++j) {
      if ((i < 6) == (j < 6)) set.set(i, j, 0.9f);
    }
  }
  for (int32 k = 0; k < linksA; ++k) set.set(k, 6 + k, 0.71f);
  return set;
}

TEST_F(VfrSowGrowTest, FuseMergesDenselyLinkedClusters) {
  evt_TableRelator relator;
  const std::vector<int32> twoIds = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  const std::vector<int32> oneId(10, 0);
  struct Case {
    float fuseE;
    int32 linksE;
    std::vector<int32> idsE;
  };
  // At fuse threshold 1.0 two clusters remain. At 0.5, three cross links fuse A and B, while two
  // links leave them apart.
  const Case cases[] = {{1.0f, 3, twoIds}, {0.5f, 3, oneId}, {0.5f, 2, twoIds}};
  for (const Case& c : cases) {
    vfr_SowGrowClusterer clusterer;
    // Both caps at -1 turn blocks off, so both clusters are built in one pass and only fusion
    // decides the outcome.
    clusterer.settings(capped(-1, -1, c.fuseE));
    evt_CueSet set = twoClusters(c.linksE);
    ebs_IntArr out = ids(std::vector<int32>(10, -1));
    clusterer.createClusters(set.cuesE, relator, out);
    EXPECT_THAT(values(out), ElementsAreArray(c.idsE)) << c.fuseE << " " << c.linksE;
  }
}

// With a create cap of 4, the ten fully linked cues are cut into blocks of two. The relator log
// shows that only pairs inside a block are compared, starting with the last block. That last block
// therefore receives id 0 and the first block receives id 4.
TEST_F(VfrSowGrowTest, PairCapCutsBlocksProcessedLastFirst) {
  vfr_SowGrowClusterer clusterer;
  clusterer.settings(capped(4, -1));
  evt_CueSet set(10, 0.8f);
  evt_TableRelator relator;
  ebs_IntArr out = ids(std::vector<int32>(10, -1));
  EXPECT_EQ(clusterer.createClusters(set.cuesE, relator, out), 5);
  EXPECT_THAT(values(out), ElementsAre(4, 4, 3, 3, 2, 2, 1, 1, 0, 0));
  EXPECT_THAT(relator.logE, ElementsAre(std::make_pair(8, 9), std::make_pair(6, 7),
                                        std::make_pair(4, 5), std::make_pair(2, 3),
                                        std::make_pair(0, 1)));
}

TEST_F(VfrSowGrowTest, AssignAttachesToExistingClusters) {
  vfr_SowGrowClusterer clusterer;
  evt_TableRelator relator;
  evt_CueSet set(5, 0.1f);
  // Links: 0-2 at 0.8, 2-3 at 0.75 and 1-4 at 0.72. All other pairs stay at 0.1, below simThr.
  set.set(0, 2, 0.8f).set(2, 3, 0.75f).set(1, 4, 0.72f);
  ebs_IntArr out = ids({0, 1, -1, -1, -1});
  // Cue 2 joins cluster 0 through its 0.8 link. Cue 3 follows through its link to the now assigned
  // cue 2, and cue 4 joins cluster 1 through 0.72, giving three in all.
  EXPECT_EQ(clusterer.assignClusters(set.cuesE, relator, out, -1), 3);
  EXPECT_THAT(values(out), ElementsAre(0, 1, 0, 0, 1));
  // Blocks of unassigned cues: cap 3 with m = 2 gives b = 1.
  clusterer.settings(capped(-1, 3));
  out = ids({0, 1, -1, -1, -1});
  // Cue 3's only strong link runs to cue 2, which lies in another block, so cue 3 stays at -1 and
  // only two cues are assigned.
  EXPECT_EQ(clusterer.assignClusters(set.cuesE, relator, out, -1), 2);
  EXPECT_THAT(values(out), ElementsAre(0, 1, 0, -1, 1));
  // Without any cluster nothing happens.
  out = ids({-1, -1, -1, -1, -1});
  // With no existing cluster there is nothing to grow from, so the call returns 0 and leaves the
  // ids untouched.
  EXPECT_EQ(clusterer.assignClusters(set.cuesE, relator, out, -1), 0);
  EXPECT_THAT(values(out), ElementsAre(-1, -1, -1, -1, -1));
}

TEST_F(VfrSowGrowTest, IdArrayMustFitTheCollection) {
  vfr_SowGrowClusterer clusterer;
  vfr_SowGrowStampClusterer stamp;
  evt_TableRelator relator;
  evt_CueSet set(3, 0.8f);
  ebs_IntArr shortIds = ids({-1, -1});
  // The refusal text names the method that failed. For the stamp clusterer it gives the full
  // assignClusters signature, followed by the entry and cue counts.
  EXPECT_NE(ebs_errorOf([&] { clusterer.createClusters(set.cuesE, relator, shortIds); })
                .find("idArrA holds 2 entries for 3 cues"),
            std::string::npos);
  EXPECT_EQ(ebs_errorOf([&] { stamp.assignClusters(set.cuesE, relator, shortIds, -1); }),
            "ert_Error int32 vfr_SowGrowStampClusterer::assignClusters( const "
            "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA, ebs_IntArr& idArrA, "
            "float thrA ) const:\nidArrA holds 2 entries for 3 cues");
  // Every element must be a cue.
  ebs_ObjectArr mixed = set.cuesE;
  // Appending a clusterer object places a non-cue at index 3, and the refusal names that index and
  // the object's class.
  mixed.add() = vfr_SowGrowClusterer();
  ebs_IntArr four = ids({-1, -1, -1, -1});
  EXPECT_EQ(ebs_errorOf([&] { clusterer.createClusters(mixed, relator, four); }),
            "ert_Error vfr_SowGrowClusterer: cueArrA:\nelement 3 holds a 'vfr_SowGrowClusterer', "
            "not a cue");
}

TEST_F(VfrSowGrowTest, SubsetPicksCentralThenSpreadCues) {
  evt_TableRelator relator;
  evt_CueSet set(4, 0.0f);
  // Cue pairs 1-2 at 0.9 and 1-3 at 0.5 are the strongest, which makes cue 1 the most central.
  set.set(0, 1, 0.2f).set(0, 2, 0.1f).set(0, 3, 0.1f).set(1, 2, 0.9f).set(1, 3, 0.5f).set(2, 3,
                                                                                          0.3f);
  vfr_SowGrowClusterer clusterer;
  ebs_IntArr picks;
  clusterer.createClusterSubSet(set.cuesE, relator, 7, picks);
  // When countA exceeds the four cues, every index is returned in collection order.
  EXPECT_THAT(values(picks), ElementsAre(0, 1, 2, 3));
  // Centrality: 0.06, 1.1, 0.91, 0.35.
  clusterer.createClusterSubSet(set.cuesE, relator, 1, picks);
  EXPECT_THAT(values(picks), ElementsAre(1));
  // d = (-, 0.2, 0.9, 0.5) around cue 1; mean 1.6 / 3: cue 3 (0.5) is next.
  clusterer.createClusterSubSet(set.cuesE, relator, 2, picks);
  EXPECT_THAT(values(picks), ElementsAre(1, 3));
  clusterer.createClusterSubSet(set.cuesE, relator, 0, picks);
  // A count of 0 empties picks, replacing the earlier result rather than appending to it.
  EXPECT_EQ(picks.size(), 0);
}

TEST_F(VfrSowGrowTest, StampsKeepSameImageCuesApart) {
  vfr_SowGrowStampClusterer stamp;
  evt_TableRelator relator;
  for (float sim : {0.9f, 0.99f}) {
    // Both cues carry stamp 5. At 0.9 they are kept apart and stay at -1. At 0.99, above maxSimThr
    // 0.98, they count as near-duplicates and form cluster 0.
    evt_CueSet set(2, sim, {5, 5});
    ebs_IntArr out = ids({-1, -1});
    stamp.createClusters(set.cuesE, relator, out);
    const int32 expected = sim > 0.98f ? 0 : -1;
    EXPECT_THAT(values(out), ElementsAre(expected, expected)) << sim;
  }

  // A and B (stamp 1) both link to C (stamp 2), A more strongly: once A
  // has joined C's cluster, B may not; the plain clusterer takes both.
  evt_CueSet set(3, 0.1f, {2, 1, 1});
  // Cue 0 is C with stamp 2, cue 1 is A and cue 2 is B. A's 0.9 beats B's 0.85, and 0.85 is not
  // above 0.98, so B is refused.
  set.set(0, 1, 0.9f).set(0, 2, 0.85f);
  ebs_IntArr out = ids({0, -1, -1});
  EXPECT_EQ(stamp.assignClusters(set.cuesE, relator, out, -1), 1);
  EXPECT_THAT(values(out), ElementsAre(0, 0, -1));
  out = ids({0, -1, -1});
  EXPECT_EQ(vfr_SowGrowClusterer().assignClusters(set.cuesE, relator, out, -1), 2);
  EXPECT_THAT(values(out), ElementsAre(0, 0, 0));

  // Stamps all 0 link and grow like the plain clusterer.
  evt_CueSet plain(3, 0.8f);
  out = ids({-1, -1, -1});
  EXPECT_EQ(stamp.createClusters(plain.cuesE, relator, out), 1);
  EXPECT_THAT(values(out), ElementsAre(0, 0, 0));
}

TEST_F(VfrSowGrowTest, Records) {
  vfr_SowGrowClusterer clusterer;
  clusterer.settings(capped(-1, 400, 0.5f));
  // The round trip must give back the changed assign cap of 400, not the default 25000000.
  ebs_ObjectPtr back = ebs_expectRoundTrip(clusterer);
  EXPECT_EQ(dynamic_cast<const vfr_SowGrowClusterer&>(*back).settings().assignPairsCapE, 400);
  ebs_expectRoundTrip(vfr_SowGrowStampClusterer());
  const std::string text = ebs_recordOf(clusterer, esm_IO_ASCII);
  // The text record starts with the version 1.00 and pads each key to 28 characters, so the value
  // starts in column 29.
  EXPECT_NE(text.find("1.00\nsim thr =                   0.7\nmax sim thr =               0.98\n"
                      "fuse thr =                  0.5\ncreate clusters pairs cap = -1\n"
                      "assign clusters pairs cap = 400\n"),
            std::string::npos)
      << text;
  // The binary record is the header with class id and version, then the five settings in
  // declaration order with no padding.
  EXPECT_EQ(ebs_recordOf(vfr_SowGrowStampClusterer(), esm_IO_BINARY),
            ebs_binaryHeader(0x401038, 100) + ebs_rawBytes(0.7f) + ebs_rawBytes(0.98f) +
                ebs_rawBytes(1.0f) + ebs_rawBytes<int32>(25000000) +
                ebs_rawBytes<int32>(25000000));
  // The expected refusals cover a version other than 1.00, a create cap of 0 and an assign cap of
  // -2.
  ebs_expectEditsRefused(clusterer,
                         {{"1.00", "1.01", "version"},
                          {"create clusters pairs cap = -1", "create clusters pairs cap = 0",
                           "create clusters pairs cap 0 is neither -1 nor positive"},
                          {"assign clusters pairs cap = 400", "assign clusters pairs cap = -2",
                           "assign clusters pairs cap -2 is neither -1 nor positive"}});
  // The settings setter applies the same cap check as reading.
  EXPECT_NE(ebs_errorOf([&] { clusterer.settings(capped(0, 1)); }).find("neither"),
            std::string::npos);
  // The stamp clusterer does not derive from the plain one, so assignment through ebs_Object is
  // refused with a conversion error.
  EXPECT_EQ(ebs_errorOf([&] { clusterer = vfr_SowGrowStampClusterer(); }),
            "ert_Error ebs_Object& vfr_SowGrowClusterer::operator=( const ebs_Object& objectA ) : "
            "cannot "
            "convert class 'vfr_SowGrowStampClusterer&' into 'vfr_SowGrowClusterer&'");
}

}  // namespace vfr_sow_grow_test
