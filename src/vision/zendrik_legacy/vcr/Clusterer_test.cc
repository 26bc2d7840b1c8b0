// The identity clusterer and the distributed clusterer.
#include "vision/zendrik_legacy/vcr/Clusterer.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcr/TestCues.h"

namespace vcr_clusterer_test {

using testing::HasSubstr;

// The suite calls vcr_testInit once, before its first test; every test then builds its own
// clusterers, relators and sets.
class VcrClustererTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcr_testInit(); }
};

enum Operation { CREATE, ASSIGN, MERGE };

// Sends a test set's records to the record-based operation that opA chooses; tests that need a
// fixed threshold pass 0.5, and all others pass the default -1 unchanged.
int32 run(const evc_Clusterer& clustererA, Operation opA, const evc_Relator& relatorA,
          vcr_TestSet& setA, float thrA = -1.0f) {
  switch (opA) {
    case CREATE:
      return clustererA.createClusters(relatorA, thrA, setA.infosE);
    case ASSIGN:
      return clustererA.assignClusters(relatorA, thrA, setA.infosE);
    default:
      return clustererA.mergeClusters(relatorA, thrA, setA.infosE);
  }
}

// Collects each record's output confidence in record order, so the tests can compare seeds (1),
// absorbed members and untouched templates in one vector.
std::vector<float> confidences(const vcr_TestSet& setA) {
  std::vector<float> values;
  for (int32 i = 0; i < setA.infosE.size(); ++i) values.push_back(setA.infosE[i].outConfidence());
  return values;
}

// Both clusterers, the first with a cache that holds a single row.
struct Clusterers {
  // With a zero memory limit the plain clusterer must compute most rows when it needs them, so
  // every test also covers the uncached path.
  Clusterers() { limited.setMemoryLimit(0); }
  std::vector<const evc_Clusterer*> all() const { return {&plain, &limited, &distributed}; }
  vcr_Clusterer plain;
  vcr_Clusterer limited;
  vcr_DistributedClusterer distributed;
};

// Expected values: at or below max thr the proximity is s minus thr (0.98 gives 0.28), and above
// it that difference is scaled by 1 - s (0.99 gives 0.29 * 0.01). A similarity at thr gives 0, and
// an attract pair above 1 gives 1.
TEST_F(VcrClustererTest, ProximityWeighsNearDuplicatesDown) {
  EXPECT_NEAR(vcr_Clusterer::proximity(0.98f, 0.7f, 0.98f), 0.28, 1e-6);
  EXPECT_NEAR(vcr_Clusterer::proximity(0.99f, 0.7f, 0.98f), 0.29 * 0.01, 1e-7);
  EXPECT_EQ(vcr_Clusterer::proximity(0.7f, 0.7f, 0.98f), 0.0f);
  EXPECT_EQ(vcr_DistributedClusterer::proximity(1.9f, 0.7f, 0.98f), 1.0f);
  // 1 - s below 0.01 counts as 0.01.
  EXPECT_NEAR(vcr_DistributedClusterer::proximity(0.999f, 0.5f, 0.98f), 0.499 * 0.01, 1e-7);
}

// The 0.9 pair forms the only cluster, with the seed at confidence 1 and its partner at the pair's
// similarity. Template 2's sole link, 0.7, clusters nothing, so it keeps id 0 and confidence 0.
TEST_F(VcrClustererTest, TwoSimilarTemplatesFormOneCluster) {
  Clusterers clusterers;
  for (const evc_Clusterer* clusterer : clusterers.all()) {
    emc_TableRelator relator(3);
    relator.set(0, 1, 0.9f).set(1, 2, 0.7f);
    vcr_TestSet set = vcr_TestSet::indexed(3);
    EXPECT_EQ(run(*clusterer, CREATE, relator, set), 1) << clusterer->pid().name();
    EXPECT_EQ(set.outIds(), (std::vector<int64>{1, 1, 0}));
    EXPECT_EQ(confidences(set), (std::vector<float>{1.0f, 0.9f, 0.0f}));
  }
  // Memory figures describe the last call; the zero-limit clusterer reports half the bytes of the
  // other two.
  EXPECT_EQ(clusterers.plain.getMemoryUsed(), 16);
  EXPECT_EQ(clusterers.limited.getMemoryUsed(), 8);
  EXPECT_EQ(clusterers.distributed.getMemoryUsed(), 16);
}

// Both templates share repel group 5, so no cluster forms. A shared attract group then wins over
// the repel group, because vcr_CueInfo::sim tests attract first and adds 1.
TEST_F(VcrClustererTest, RepelGroupsSeparateUnlessAttractGroupsJoin) {
  Clusterers clusterers;
  for (const evc_Clusterer* clusterer : clusterers.all()) {
    emc_TableRelator relator(2);
    relator.set(0, 1, 0.9f);
    vcr_TestSet set = vcr_TestSet::indexed(2);
    set.repels({5, 5});
    EXPECT_EQ(run(*clusterer, CREATE, relator, set), 0);
    EXPECT_EQ(set.outIds(), (std::vector<int64>{0, 0}));
    set.attracts({2, 2});
    EXPECT_EQ(run(*clusterer, CREATE, relator, set), 1);
    EXPECT_EQ(set.outIds(), (std::vector<int64>{1, 1}));
    EXPECT_EQ(confidences(set), (std::vector<float>{1.0f, 1.0f}));
  }
}

// With ids 1 to 3 and no gap, the new cluster is numbered 4 above them. With only id 10 present,
// the gap below it is wide enough, so the new cluster takes 1.
TEST_F(VcrClustererTest, NewClustersAreNumberedAroundTheExistingIds) {
  Clusterers clusterers;
  for (const evc_Clusterer* clusterer : clusterers.all()) {
    emc_TableRelator relator(5);
    relator.set(3, 4, 0.95f);
    vcr_TestSet set = vcr_TestSet::indexed(5);
    set.clusters({1, 2, 3, 0, 0});
    EXPECT_EQ(run(*clusterer, CREATE, relator, set, 0.5f), 1);
    EXPECT_EQ(set.outIds(), (std::vector<int64>{1, 2, 3, 4, 4}));
    EXPECT_EQ(confidences(set)[0], 1.0f);
    set.clusters({10, 0, 0, 0, 0});
    EXPECT_EQ(run(*clusterer, CREATE, relator, set, 0.5f), 1);
    EXPECT_EQ(set.outIds(), (std::vector<int64>{10, 0, 0, 1, 1}));
    // Nothing to cluster: the inputs come back.
    set.clusters({10, 10, 11, 12, 12});
    EXPECT_EQ(run(*clusterer, CREATE, relator, set, 0.5f), 0);
    EXPECT_EQ(set.outIds(), (std::vector<int64>{10, 10, 11, 12, 12}));
  }
}

// With no existing clusters, assignment has nothing to attach to; it returns 0 and leaves every id
// at 0.
TEST_F(VcrClustererTest, AssignAttachesToExistingClusters) {
  Clusterers clusterers;
  for (const evc_Clusterer* clusterer : clusterers.all()) {
    emc_TableRelator relator(4);
    relator.set(0, 2, 0.9f).set(2, 3, 0.8f).set(0, 1, 0.95f);
    vcr_TestSet set = vcr_TestSet::indexed(4);
    EXPECT_EQ(run(*clusterer, ASSIGN, relator, set), 0);
    EXPECT_EQ(set.outIds(), (std::vector<int64>{0, 0, 0, 0}));
    set.clusters({5, 5, 0, 0});
    // Record 2 joins through record 0, record 3 through record 2.
    EXPECT_EQ(run(*clusterer, ASSIGN, relator, set), 2) << clusterer->pid().name();
    EXPECT_EQ(set.outIds(), (std::vector<int64>{5, 5, 5, 5}));
    // Confidence multiplies along the chain of joins: 0.9 from record 0 to record 2, times 0.8
    // from record 2 to record 3, gives 0.72.
    EXPECT_NEAR(confidences(set)[3], 0.9f * 0.8f, 1e-6);
  }
}

// All four templates of clusters 7 and 3 are similar at 0.9, so the two clusters merge under the
// smaller id 3. The count 1 is the number of clusters merged away, and template 4 keeps cluster 9.
TEST_F(VcrClustererTest, MergeJoinsClustersUnderTheSmallestId) {
  Clusterers clusterers;
  for (const evc_Clusterer* clusterer : clusterers.all()) {
    emc_TableRelator relator(5);
    for (int32 i = 0; i < 4; ++i) {
      for (int32 j = i + 1; j < 4; ++j) relator.set(i, j, 0.9f);
    }
    vcr_TestSet set = vcr_TestSet::indexed(5);
    set.clusters({7, 7, 3, 3, 9});
    EXPECT_EQ(run(*clusterer, MERGE, relator, set), 1) << clusterer->pid().name();
    EXPECT_EQ(set.outIds(), (std::vector<int64>{3, 3, 3, 3, 9}));
  }
}

// Three groups of five, similar within (0.85 ... 0.95), 0.1 across.
emc_TableRelator groups() {
  emc_TableRelator relator(15);
  for (int32 i = 0; i < 15; ++i) {
    for (int32 j = i + 1; j < 15; ++j) {
      // Within a group the similarity varies with i + j: pair (0, 1) gets 0.86 and pair (5, 9)
      // gets 0.89, because 14 % 10 is 4.
      relator.set(i, j, i / 5 == j / 5 ? 0.85f + 0.01f * static_cast<float>((i + j) % 10) : 0.1f);
    }
  }
  return relator;
}

// Whether the ids put the fifteen templates into the three groups (the
// order in which the groups are numbered may differ).
bool threeGroups(const std::vector<int64>& idsA) {
  for (size_t i = 0; i < idsA.size(); ++i) {
    for (size_t j = 0; j < idsA.size(); ++j) {
      // Fails on any id outside 1 to 3, and on any pair whose sharing of an id disagrees with
      // sharing a block of five.
      if (idsA[i] < 1 || idsA[i] > 3 || (idsA[i] == idsA[j]) != (i / 5 == j / 5)) return false;
    }
  }
  return true;
}

TEST_F(VcrClustererTest, AllClusterersFindTheSameGroups) {
  Clusterers clusterers;
  for (const evc_Clusterer* clusterer : clusterers.all()) {
    emc_TableRelator relator = groups();
    vcr_TestSet set = vcr_TestSet::indexed(15);
    EXPECT_EQ(run(*clusterer, CREATE, relator, set), 3) << clusterer->pid().name();
    EXPECT_TRUE(threeGroups(set.outIds())) << clusterer->pid().name();
    // A repel group splits one member off the first group.
    set.repels({4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The count stays at three clusters even though templates 0 and 4 may no longer be together.
    EXPECT_EQ(run(*clusterer, CREATE, relator, set), 3);
    std::vector<int64> ids = set.outIds();
    EXPECT_NE(ids[0], ids[4]) << clusterer->pid().name();
    EXPECT_EQ(ids[5], ids[9]);
    EXPECT_EQ(ids[10], ids[14]);
  }
}

// Zero memory with a minimum coverage of 0.5 cannot reach the required coverage, so create fails.
TEST_F(VcrClustererTest, TooLittleCacheCoverageFails) {
  vcr_Clusterer clusterer;
  clusterer.setMemoryLimit(0);
  clusterer.setMinEfficiency(0.5f);
  EXPECT_EQ(clusterer.getMinEfficiency(), 0.5f);
  EXPECT_EQ(clusterer.getEfficiency(), 0.0f);
  emc_TableRelator relator = groups();
  vcr_TestSet set = vcr_TestSet::indexed(15);
  set.clusters({0, 4});
  EXPECT_EQ(run(clusterer, CREATE, relator, set), -1);
  // A failed operation leaves the records as they were: record 1 keeps id 4 and confidence 1.
  EXPECT_EQ(confidences(set)[1], 1.0f);
  EXPECT_EQ(set.outIds()[1], 4);
  // Without a limit the whole table fits, so even a minimum coverage of 1 is met.
  clusterer.setMemoryLimit(-1);
  clusterer.setMinEfficiency(1.0f);
  EXPECT_EQ(run(clusterer, CREATE, relator, set), 3);
}

// A processor callback that declines every job; each operation of the distributed clusterer must
// then return -1.
bool declining(void*, const ebs_Job&, ebs_JobResult*) { return false; }

// Splits the job into three parts and merges their results.
bool splitting(void*, const ebs_Job& jobA, ebs_JobResult* resultA) {
  // Each of the three partial jobs computes its own result and migrates it into the shared result,
  // which is only complete after the third part.
  for (int64 part = 0; part < 3; ++part) {
    vcr_DistributedClustererJob partJob;
    jobA.createPartialJob(part, 3, partJob);
    vcr_DistributedClustererJobResult partial;
    partJob.createResult(partial);
    partial.migrateTo(*resultA);
  }
  return true;
}

// Computes the result, then marks it with another job id or operation.
bool mislabelling(void* whatA, const ebs_Job& jobA, ebs_JobResult* resultA) {
  jobA.createResult(*resultA);
  auto& result = dynamic_cast<vcr_DistributedClustererJobResult&>(*resultA);
  // The context pointer picks the mislabelling: non-null renames the operation, and null shifts
  // the job id by one.
  if (whatA != nullptr) {
    result.functionName("assignClusters");
  } else {
    result.jobId(result.jobId() + 1);
  }
  return true;
}

TEST_F(VcrClustererTest, DistributedClustererHandsItsJobToTheProcessor) {
  vcr_DistributedClusterer clusterer;
  EXPECT_TRUE(clusterer.supportsProcessor());
  EXPECT_EQ(clusterer.getMinEfficiency(), 1.0f);
  EXPECT_EQ(clusterer.getEfficiency(), 1.0f);
  // The distributed clusterer rejects a minimum efficiency below 1 and any memory limit other than
  // -1, which it accepts.
  EXPECT_THROW(clusterer.setMinEfficiency(0.5f), ert_Error);
  EXPECT_THROW(clusterer.setMemoryLimit(100), ert_Error);
  clusterer.setMemoryLimit(-1);
  emc_TableRelator relator = groups();
  ebs_CallbackProcessor processor;
  clusterer.setProcessor(&processor);

  processor.init(nullptr, &splitting);
  vcr_TestSet set = vcr_TestSet::indexed(15);
  EXPECT_EQ(run(clusterer, CREATE, relator, set), 3);
  EXPECT_TRUE(threeGroups(set.outIds()));

  processor.init(nullptr, &declining);
  vcr_TestSet declined = vcr_TestSet::indexed(15);
  declined.clusters({6, 0, 0});
  // Declining leaves every id untouched for all three operations; cluster 6 and the unclustered
  // record 1 survive each call.
  for (Operation op : {CREATE, ASSIGN, MERGE}) {
    EXPECT_EQ(run(clusterer, op, relator, declined), -1);
    EXPECT_EQ(declined.outIds()[0], 6);
    EXPECT_EQ(declined.outIds()[1], 0);
  }

  processor.init(nullptr, &mislabelling);
  EXPECT_THAT(ebs_errorOf([&] { run(clusterer, CREATE, relator, set); }),
              HasSubstr("vcr_ClustererCache& cacheA ) const:\njob ids differ ("));
  int32 nameMark = 0;
  processor.init(&nameMark, &mislabelling);
  EXPECT_THAT(ebs_errorOf([&] { run(clusterer, CREATE, relator, set); }),
              HasSubstr("function names differ (assignClusters vs. createClusters)"));
  // The clusterer does not own the processor, so the pointer is cleared before the local processor
  // is destroyed.
  clusterer.setProcessor(nullptr);
}

// Stored settings survive a text and binary round trip, and the configured cache decides which
// pairs get compared.
TEST_F(VcrClustererTest, SettingsHaveTheirRecords) {
  vcr_Clusterer clusterer;
  clusterer.setThreads(3);
  clusterer.setMemoryLimit(1 << 20);
  clusterer.minSimThr(0.6f);
  vcr_SimCache settings;
  settings.skipEqualClusterId(true);
  clusterer.cache() = settings;
  // A default clusterer's text record starts with the version header, a brace and min sim thr 0.7.
  const std::string start = "vcr_Clusterer 1.00\n{\n\tmin sim thr =        0.7\n\tmax";
  EXPECT_EQ(ebs_textOf(vcr_Clusterer()).substr(0, start.size()), start);
  ebs_ObjectPtr read = ebs_expectRoundTrip(clusterer);
  const auto& back = dynamic_cast<const vcr_Clusterer&>(*read);
  EXPECT_EQ(back.getThreads(), 3);
  EXPECT_EQ(back.getMemoryLimit(), 1 << 20);
  EXPECT_EQ(back.minSimThr(), 0.6f);
  EXPECT_STREQ(back.cache().ptr()->pid().name(), "vcr_SimCache");

  // The configured cache decides the filters: equal ids are skipped, so
  // the pair inside cluster 2 is never compared and nothing is merged.
  emc_TableRelator relator(2);
  relator.set(0, 1, 0.9f);
  vcr_TestSet set = vcr_TestSet::indexed(2);
  set.clusters({2, 2});
  EXPECT_EQ(clusterer.mergeClusters(relator, -1.0f, set.infosE), 0);
  EXPECT_EQ(relator.callsE, 0);

  vcr_DistributedClusterer distributed;
  distributed.maxSimThr(0.9f);
  distributed.cache() = vcr_ClustererCache();
  ebs_ObjectPtr readDistributed = ebs_expectRoundTrip(distributed);
  EXPECT_EQ(dynamic_cast<const vcr_DistributedClusterer&>(*readDistributed).maxSimThr(), 0.9f);

  vcr_ThreadPool notACache;
  clusterer.cache() = notACache;
  distributed.cache() = notACache;
  // A cache reference of the wrong class fails at the operation, not at assignment, and the
  // message names the class found.
  EXPECT_THAT(ebs_errorOf([&] { run(clusterer, MERGE, relator, set); }),
              HasSubstr("vcr_Clusterer::mergeClusters( float thrA, vcr_CueInfoBase& "
                        "cueInfoBaseA ) const:\ninvalid cache object (vcr_ThreadPool)"));
  EXPECT_THAT(ebs_errorOf([&] { run(distributed, MERGE, relator, set); }),
              HasSubstr("invalid cache object (vcr_ThreadPool)"));
  // The plain clusterer has no fallback clusterer by default, so createClusterSubSet fails.
  ebs_IntArr idx;
  EXPECT_THAT(
      ebs_errorOf([&] { clusterer.createClusterSubSet(set.cuesE, relator, 1, idx); }),
      HasSubstr("vcr_Clusterer::createClusterSubSet( .... ) const:\nNo fallback clusterer"));
  distributed.fallbackClusterer() = notACache;
  EXPECT_THAT(ebs_errorOf([&] { distributed.createClusterSubSet(set.cuesE, relator, 1, idx); }),
              HasSubstr("Invalid fallback clusterer (vcr_ThreadPool)"));
}

}  // namespace vcr_clusterer_test
