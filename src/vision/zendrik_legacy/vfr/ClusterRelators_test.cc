// The standard and the similarity-map cluster relators.
#include "vision/zendrik_legacy/vfr/ClusterRelators.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestClusterCues.h"

namespace vfr_cluster_relators_test {

using ::testing::ElementsAre;

// Registers the library classes and the test cues once for the whole suite, before any test builds
// a cue set or reads a record.
class VfrClusterRelatorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfr_init();
    vfr_registerTestClusterCues();
  }
};

// Cues 0..9 form cluster 1, cues 10..19 cluster 2; the similarity of i and
// 10 + j is simA(i, j).
template <class Sim>
struct TwoClusters {
  // Only the cross-cluster pairs (i, 10 + j) get a similarity. The relators under test compare
  // only such pairs, as the 100-entry log below shows.
  explicit TwoClusters(Sim simA) : setE(20) {
    for (int32 i = 0; i < 10; ++i) {
      oneE.add() = setE.cue(i);
      twoE.add() = setE.cue(10 + i);
      for (int32 j = 0; j < 10; ++j) setE.set(i, 10 + j, simA(i, j));
    }
  }
  // The similarity table that the relator reads. The clusters below hold references into it by
  // index.
  evt_CueSet setE;
  ebs_ObjectArr oneE;
  ebs_ObjectArr twoE;
};

TEST_F(VfrClusterRelatorTest, StdComparesAllPairsOrSamples) {
  // Pair (i, j) gets k / 100 with k = 10i + j, so the 100 pairs hold the distinct values 0 to
  // 0.99.
  auto sim = [](int32 i, int32 j) { return 0.01f * static_cast<float>(i * 10 + j); };
  TwoClusters<decltype(sim)> data(sim);
  evt_TableRelator relator;
  vfr_StdClusterRelator std;
  double sumSq = 0.0;
  for (int32 k = 0; k < 100; ++k) sumSq += (0.01 * k) * (0.01 * k);
  // The default norm is the root mean square. With the default cap of 10000 all 100 pairs count,
  // so the expected value is sqrt of the mean of the squares of 0.00 to 0.99.
  EXPECT_NEAR(std.compareClusters(relator, data.oneE, data.twoE), std::sqrt(sumSq / 100), 1e-6);
  EXPECT_EQ(relator.logE.size(), 100u);
  // Full comparison is row-major: every cue of the first cluster against every cue of the second.
  // Entry 1 is therefore cue 0 against cue 11.
  EXPECT_EQ(relator.logE[1], std::make_pair(0, 11));
  std.compareClustersNorm(vfr_SIM_NORM_AVG);
  // The mean of 0.00 to 0.99 is 0.01 times 49.5, which is 0.495.
  EXPECT_NEAR(std.compareClusters(relator, data.oneE, data.twoE), 0.495, 1e-6);
  std.compareClustersNorm(vfr_SIM_NORM_MAX);
  // The max norm picks the largest pair, (9, 9), which is 0.99.
  EXPECT_EQ(std.compareClusters(relator, data.oneE, data.twoE), sim(9, 9));

  // 100 pairs reach a cap of 50: 50 drawn pairs, the same on every call.
  std.comparePairsCap(50);
  relator.logE.clear();
  std.compareClusters(relator, data.oneE, data.twoE);
  ASSERT_EQ(relator.logE.size(), 50u);
  const std::vector<std::pair<int32, int32>> first(relator.logE.begin(), relator.logE.begin() + 4);
  // The drawn pairs are not row-major and may repeat a cue (0 appears twice), so this is a sample,
  // not a prefix of the full list.
  EXPECT_THAT(first, ElementsAre(std::make_pair(0, 11), std::make_pair(7, 14),
                                 std::make_pair(5, 12), std::make_pair(0, 16)));
  relator.logE.clear();
  std.compareClusters(relator, data.oneE, data.twoE);
  // A second call draws the same pairs, so sampled results repeat exactly.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), relator.logE.begin()));

  ebs_ObjectArr empty;
  // An empty cluster gives 0 instead of dividing by a count of zero pairs.
  EXPECT_EQ(std.compareClusters(relator, empty, data.twoE), 0.0f);
  EXPECT_EQ(std.compareToCluster(relator, data.setE.cue(3), empty), 0.0f);
  // The cue against a cluster: maximum by default.
  EXPECT_EQ(std.compareToCluster(relator, data.setE.cue(3), data.twoE), sim(3, 9));
}

TEST_F(VfrClusterRelatorTest, StdNegativeAndUnknownNorms) {
  auto sim = [](int32, int32) { return -0.5f; };
  TwoClusters<decltype(sim)> data(sim);
  evt_TableRelator relator;
  vfr_StdClusterRelator std;
  std.compareClustersNorm(vfr_SIM_NORM_MAX);
  // All similarities are -0.5, yet the max norm returns 0, not -0.5. Neither comparison goes below
  // zero under this norm.
  EXPECT_EQ(std.compareClusters(relator, data.oneE, data.twoE), 0.0f);
  EXPECT_EQ(std.compareToCluster(relator, data.setE.cue(0), data.twoE), 0.0f);

  // Binary by hand: cap -1, norms 7 and 1.
  vfr_StdClusterRelator odd;
  ebs_readRecord(odd, ebs_binaryHeader(0x401035, 100) + ebs_rawBytes<int32>(-1) +
                          ebs_rawBytes<int32>(7) + ebs_rawBytes<int32>(1),
                 esm_IO_BINARY);
  // -1 is accepted as a pairs cap; the record tests refuse 0 and negative values below it.
  EXPECT_EQ(odd.comparePairsCap(), -1);
  // A cluster norm of 7 is none of the named norms, and the comparison returns 0.
  EXPECT_EQ(odd.compareClusters(relator, data.oneE, data.twoE), 0.0f);
  // With this norm value the negative similarity comes through unchanged as -0.5, where the max
  // norm gave 0.
  EXPECT_EQ(odd.compareToCluster(relator, data.setE.cue(0), data.twoE), -0.5f);
}

TEST_F(VfrClusterRelatorTest, StdRecords) {
  vfr_StdClusterRelator std;
  // The special cap -1 is set so that the round trip also covers it.
  std.comparePairsCap(-1);
  ebs_expectRoundTrip(std);
  // The default record shows version 1.00, cap 10000, RMS between clusters and MAX for a cue
  // against a cluster.
  const std::string text = ebs_recordOf(vfr_StdClusterRelator(), esm_IO_ASCII);
  EXPECT_NE(text.find("1.00\ncompare clusters pairs cap = 10000\ncompare clusters norm =      "
                      "vfr_SIM_NORM_RMS\ncompare to cluster norm =    vfr_SIM_NORM_MAX\n"),
            std::string::npos)
      << text;
  // Each triple is the text to find, its replacement, and a fragment of the error that reading the
  // edited record must raise.
  ebs_expectEditsRefused(std, {{"1.00", "1.01", "version"},
                               {"cap = -1", "cap = 0", "pairs cap 0 is neither -1 nor positive"},
                               {"cap = -1", "cap = -5", "pairs cap -5 is neither"}});
  // The setter applies the same cap check as the reader.
  EXPECT_NE(ebs_errorOf([&] { std.comparePairsCap(0); }).find("neither"), std::string::npos);
}

TEST_F(VfrClusterRelatorTest, SimMapReshapesByClusterSize) {
  vfr_SimMapClusterRelator map;
  // The arguments in record order: apply to compareClusters, apply to compareToCluster, cluster
  // size cap, a, b, t min, t max.
  map.settings(true, true, 1000, 0.2f, 0.1f, 0.3f, 0.7f);
  struct Case {
    double sE;
    double nE;
    float expectedE;
  };
  // bonus = 0.2 - 0.1 log10(n), faded below 0.3 and above 0.7.
  const Case cases[] = {{0.5, 1, 0.7f},   {0.5, 100, 0.5f},  {0.5, 5000, 0.4f},
                        {0.15, 1, 0.25f}, {0.85, 1, 0.95f},  {0.5, 0, 0.7f}};
  // n 100 gives bonus 0.2 - 0.2 = 0, so 0.5 stays. n 5000 is capped at 1000, giving bonus -0.1 and
  // 0.4. n 0 behaves like n 1, bonus 0.2. At s 0.15 and at s 0.85 the bonus 0.2 shrinks to 0.1,
  // giving 0.25 and 0.95.
  for (const Case& c : cases) {
    EXPECT_NEAR(map.map(c.sE, c.nE), c.expectedE, 1e-6f) << c.sE << " " << c.nE;
  }

  auto sim = [](int32, int32) { return 0.5f; };
  TwoClusters<decltype(sim)> data(sim);
  evt_TableRelator relator;
  vfr_StdClusterRelator std;
  // The map relator reshapes the results of the standard relator it wraps.
  map.clusterRelator(std);
  // 100 pairs: bonus 0; a cue against 10: bonus 0.1.
  EXPECT_NEAR(map.compareClusters(relator, data.oneE, data.twoE), 0.5f, 1e-6f);
  EXPECT_NEAR(map.compareToCluster(relator, data.setE.cue(0), data.twoE), 0.6f, 1e-6f);
  // With both apply flags off the wrapped relator's 0.5 passes through unchanged.
  map.settings(false, false, 1000, 0.2f, 0.1f, 0.3f, 0.7f);
  EXPECT_EQ(map.compareToCluster(relator, data.setE.cue(0), data.twoE), 0.5f);

  EXPECT_EQ(ebs_errorOf([&] {
              // A default-constructed map has no wrapped relator, and the consistency check
              // refuses the first comparison.
              vfr_SimMapClusterRelator().compareClusters(relator, data.oneE, data.twoE);
            }),
            "ert_Error void vfr_SimMapClusterRelator::checkConsistency() const:\nthe cluster "
            "relator is missing");
}

TEST_F(VfrClusterRelatorTest, SimMapRecordsAreChecked) {
  vfr_SimMapClusterRelator map;
  // Reshaping applies to compareClusters only, as the record text below also shows.
  map.settings(true, false, 1000, 0.2f, 0.1f, 0.3f, 0.7f);
  map.clusterRelator(vfr_StdClusterRelator());
  map.checkConsistency();
  ebs_expectRoundTrip(map);
  const std::string text = ebs_recordOf(map, esm_IO_ASCII);
  EXPECT_NE(text.find("1.00\ncluster relator =           ebs_ObjectRef to vfr_StdClusterRelator"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("apply to compareClusters =  true\napply to compareToCluster = false\n"
                      "cluster size cap =          1000\na =     0.2\nb =     0.1\n"
                      "t min = 0.3\nt max = 0.7\n"),
            std::string::npos)
      << text;
  // Each edit must be refused. t max 0.9 plus a 0.2 gives 1.1. t min 0 plus a 0.2 minus 0.1 times
  // log10(1000) gives -0.1.
  ebs_expectEditsRefused(
      map, {{"1.00", "1.01", "version"},
            {"ebs_ObjectRef to vfr_StdClusterRelator 1.00\ncompare clusters pairs cap = 10000\n"
             "compare clusters norm =      vfr_SIM_NORM_RMS\n"
             "compare to cluster norm =    vfr_SIM_NORM_MAX\n",
             "ebs_ObjectRef to vfr_SowGrowClusterer 1.00\nsim thr = 0.7\nmax sim thr = 0.98\n"
             "fuse thr = 1\ncreate clusters pairs cap = -1\nassign clusters pairs cap = -1\n",
             ":\nthe cluster relator is a 'vfr_SowGrowClusterer', not an evc_ClusterRelator"},
            {"cluster size cap =          1000", "cluster size cap = 0",
             ":\nthe cluster size cap 0 is below 1"},
            {"b =     0.1", "b = -0.1", ":\nb -0.1 is negative"},
            {"t max = 0.7", "t max = 0.9", ":\nt max 0.9 and a 0.2 add up to more than 1"},
            {"t min = 0.3", "t min = 0.0",
             ":\nt min 0 and a 0.2 less b 0.1 times log10 of the cluster size cap 1000 fall "
             "below 0"}});

  // A failed read keeps the relator as it was.
  vfr_SimMapClusterRelator kept(map);
  std::string noRelator = text;
  const size_t from = noRelator.find("ebs_ObjectRef to vfr_StdClusterRelator");
  // The cut runs from the relator reference up to the next field, so the nested relator record
  // goes too and a bare NULL is left.
  noRelator.replace(from, noRelator.find("apply to compareClusters") - from, "NULL\n");
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(kept, noRelator, esm_IO_ASCII); })
                .find(":\nthe cluster relator is missing"),
            std::string::npos);
  EXPECT_EQ(ebs_recordOf(kept, esm_IO_ASCII), text);
}

}  // namespace vfr_cluster_relators_test
