// The relator handle's clustering: checks in order, the caller's ids in
// place, the caller's similarity, subsets and template-set comparisons.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/vfr/ClusterRelators.h"
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Relator.h"
#include "vision/zendrik_legacy/vtk/TestRelators.h"

namespace relator_clustering_test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Expected signature text, as the handle writes it after 'vtk_Error '.
const char kCreate[] =
    "uint32 vtk_Relator::createClusters( const void* const* templatePtrArrA, int32* idArrA, uint32 "
    "numberOfTemplatesA, float thresholdA, int32 maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA, "
    "void* contextPtrA )";
const char kSubSet[] =
    "uint32 vtk_Relator::createClusterSubSet( const void* const* templatePtrArrA, uint32 "
    "numberOfTemplatesA, uint32 maxSubSetSizeA, uint32* indexArrA ) const";

// Each test starts from five eai_template templates with values 5, 5, 5, 50 and 50, so a working
// clusterer finds two groups: indices 0 to 2 and indices 3 to 4.
class ToolkitRelatorClusteringTest : public testing::Test {
 protected:
  // Registers the test relators once for the whole suite, before any fixture is built.
  static void SetUpTestSuite() { eai_registerTestRelators(); }

  void SetUp() override {
    for (uint32 value : {5u, 5u, 5u, 50u, 50u}) templatesE.push_back(eai_template(6, value));
    // pointersE holds addresses into templatesE's inner vectors; templatesE is filled completely
    // beforehand and not changed afterwards, so these addresses stay valid.
    for (const auto& words : templatesE) pointersE.push_back(words.data());
    clusteringE.clustererE = vfr_SowGrowClusterer();
    clusteringE.clusterRelatorE = vfr_StdClusterRelator();
  }

  std::vector<std::vector<uint32>> templatesE;
  std::vector<const void*> pointersE;
  // Word relator with a sow-grow clusterer and the standard cluster
  // relator.
  eai_WordRelator clusteringE;
};

// Each check is reached by making only that check fail: broken templates, then no relator, then a
// relator without a clusterer. The long overloads fail before all of them.
TEST_F(ToolkitRelatorClusteringTest, ChecksComeInOrder) {
  vtk_Relator relator;
  const std::vector<uint32> broken = eai_template(6, 5, true);
  const void* withBroken[] = {pointersE[0], broken.data()};
  int32 ids[2] = {-1, -1};
  uint32 indices[2] = {};
  const std::string missing =
      ":\nRelator Module missing:\nThis function requires loading of a relator module file.";
  const std::string unsupported =
      ":\nThe current relator module does not support this function.\nConsider loading another "
      "relator module.";

  // The templates first, even without a relator.
  EXPECT_EQ(vtk_errorOf([&] { relator.createClusters(withBroken, ids, 2); }),
            std::string("vtk_Error ") + kCreate + ":\nConsistency check failed.");
  EXPECT_EQ(vtk_errorOf([&] { relator.createClusterSubSet(withBroken, 2, 2, indices); }),
            std::string("vtk_Error ") + kSubSet + ":\nConsistency check failed.");
  // A count of 0 skips them but still needs a relator with a clusterer.
  EXPECT_EQ(vtk_errorOf([&] { relator.createClusters(nullptr, ids, 0); }),
            std::string("vtk_Error ") + kCreate + missing);
  // plain has neither a clusterer nor a cluster relator, so it passes the relator check and fails
  // the next one.
  eai_WordRelator plain;
  relator.setPlugin(&plain);
  EXPECT_EQ(vtk_errorOf([&] { relator.createClusters(pointersE.data(), ids, 2); }),
            std::string("vtk_Error ") + kCreate + unsupported);
  EXPECT_EQ(vtk_errorOf([&] { relator.createClusterSubSet(pointersE.data(), 2, 2, indices); }),
            std::string("vtk_Error ") + kSubSet + unsupported);
  // None of the failed calls wrote to the ids.
  EXPECT_THAT(ids, ElementsAre(-1, -1));

  // 64-bit ids are refused before anything else, and never touched.
  vtk_Relator none;
  // none has no relator and withBroken would fail the consistency check, so only the long
  // overload's own refusal can produce this message.
  long longIds[2] = {7, 7};
  EXPECT_EQ(vtk_errorOf([&] { none.createClusters(withBroken, longIds, 2); }),
            "vtk_Error uint32 vtk_Relator::createClusters( const void* const* templatePtrArrA, "
            "long* idArrA, uint32 numberOfTemplatesA, float thresholdA, int32 maxClusterSizeA, "
            "vtk_SimFuncPtr simFuncPtrA, void* contextPtrA ):\nPlease use argument type int* for "
            "variable idArrA.\nOn 64bit systems 'long*' must not be casted into 'int*' or vice "
            "versa!");
  EXPECT_EQ(vtk_errorOf([&] { none.assignClusters(withBroken, longIds, 2); }),
            "vtk_Error uint32 vtk_Relator::assignClusters( const void* const* templatePtrArrA, "
            "long* idArrA, uint32 numberOfTemplatesA, float thresholdA, vtk_SimFuncPtr "
            "simFuncPtrA, void* contextPtrA ):\nPlease use argument type int* for variable "
            "idArrA.\nOn 64bit systems 'long*' must not be casted into 'int*' or vice versa!");
  EXPECT_THAT(longIds, ElementsAre(7, 7));
}

// With threshold 0.8 the three 5s and the two 50s form two clusters with distinct, non-negative
// ids.
TEST_F(ToolkitRelatorClusteringTest, ClustersGoIntoTheCallersIds) {
  vtk_Relator relator;
  relator.setPlugin(&clusteringE);
  std::vector<int32> ids(5, -1);
  EXPECT_EQ(relator.createClusters(pointersE.data(), ids.data(), 5, 0.8f), 2u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_EQ(ids[3], ids[4]);
  EXPECT_NE(ids[0], ids[3]);
  EXPECT_GE(ids[0], 0);
  EXPECT_GE(ids[3], 0);

  // A template without a cluster joins the one it matches.
  std::vector<int32> known = {ids[0], ids[0], -1, ids[3], ids[3]};
  // assignClusters sees known in place, and it writes template 2's cluster into that same array.
  relator.assignClusters(pointersE.data(), known.data(), 5, 0.8f);
  EXPECT_EQ(known[2], ids[0]);
}

// Records the caller's similarity calls: how many there were, and whether each received one of the
// caller's own template pointers with a first word of 24.
struct Calls {
  int32 count = 0;
  bool wholeTemplates = true;
  std::vector<const void*> pointers;
};

// Checks every argument against calls->pointers, so a pointer to a copied template would clear
// wholeTemplates; it always returns 0.
float countingSim(void* contextA, const void* template1A, const void* template2A) {
  auto* calls = static_cast<Calls*>(contextA);
  ++calls->count;
  for (const void* t : {template1A, template2A}) {
    bool known = false;
    for (const void* p : calls->pointers) known = known || p == t;
    calls->wholeTemplates = calls->wholeTemplates && known && *static_cast<const uint32*>(t) == 24;
  }
  return 0.0f;
}

// With every similarity 0, below the 0.8 threshold, nothing clusters: the count is 0 and the ids
// stay -1. The test relator's call counter does not move, so the caller's function fully replaced
// the relator.
TEST_F(ToolkitRelatorClusteringTest, TheCallersSimilarityReplacesTheRelators) {
  vtk_Relator relator;
  relator.setPlugin(&clusteringE);
  Calls calls;
  calls.pointers = pointersE;
  const int32 relatorCalls = eai_relatorCalls();
  std::vector<int32> ids(5, -1);
  EXPECT_EQ(relator.createClusters(pointersE.data(), ids.data(), 5, 0.8f, -1, &countingSim, &calls),
            0u);
  EXPECT_GT(calls.count, 0);
  EXPECT_TRUE(calls.wholeTemplates);
  EXPECT_EQ(eai_relatorCalls(), relatorCalls);
  EXPECT_THAT(ids, ElementsAre(-1, -1, -1, -1, -1));
}

TEST_F(ToolkitRelatorClusteringTest, SubsetsNeverOverrunTheCallersArray) {
  // greedy's clusterer makes subsets but refuses to cluster, as the wrapped error below shows.
  eai_WordRelator greedy;
  greedy.clustererE = eai_GreedyClusterer();
  vtk_Relator relator;
  relator.setPlugin(&greedy);
  uint32 indices[3] = {99, 99, 99};
  // The greedy subset starts 4, 3; the third slot keeps its 99 because only two entries may be
  // written.
  EXPECT_EQ(relator.createClusterSubSet(pointersE.data(), 5, 2, indices), 2u);
  EXPECT_THAT(indices, ElementsAre(4u, 3u, 99u));

  // The greedy clusterer cannot cluster: its error comes back wrapped.
  int32 ids[5] = {-1, -1, -1, -1, -1};
  // Matched by prefix only, since the text of the inner ert_Error comes from the clusterer.
  EXPECT_THAT(vtk_errorOf([&] { relator.createClusters(pointersE.data(), ids, 5); }),
              StartsWith(std::string("vtk_Error ") + kCreate +
                         ":\nRelator Error (Please check if the correct relator module was "
                         "loaded).\nOriginal error message:\nert_Error "));

  vtk_Relator sowGrow;
  sowGrow.setPlugin(&clusteringE);
  // The sow-grow clusterer's choice is not pinned down; only its range is checked.
  EXPECT_EQ(sowGrow.createClusterSubSet(pointersE.data(), 5, 2, indices), 2u);
  EXPECT_LT(indices[0], 5u);
  EXPECT_LT(indices[1], 5u);
}

TEST_F(ToolkitRelatorClusteringTest, TemplateSetComparisons) {
  vtk_Relator relator;
  relator.setPlugin(&clusteringE);
  const void* one[] = {pointersE[0]};
  const void* mixed[] = {pointersE[1], pointersE[3]};
  // far is the similarity expected between a 5 template and a 50 template.
  const float far = 1.0f / 46.0f;
  // Cluster against cluster: root mean square of the cross pairs (1, 1/46);
  // probe against cluster: their maximum.
  EXPECT_FLOAT_EQ(relator.compareClusters(one, 1, mixed, 2), std::sqrt((1.0f + far * far) / 2));
  // Probe 50 against {5, 50} gives the pairs 1/46 and 1, so the maximum is 1.
  EXPECT_FLOAT_EQ(relator.compareToCluster(pointersE[4], mixed, 2), 1.0f);

  const std::vector<uint32> broken = eai_template(6, 5, true);
  const void* withBroken[] = {broken.data()};
  const std::string clusters =
      "vtk_Error float vtk_Relator::compareClusters( const void* const* templatePtrArr1A, uint32 "
      "numberOfTemplates1A, const void** templatePtrArr2A, uint32 numberOfTemplates2A ) const:\n";
  EXPECT_EQ(vtk_errorOf([&] { relator.compareClusters(withBroken, 1, mixed, 2); }),
            clusters + "Consistency check for cluster 1 failed.");
  EXPECT_EQ(vtk_errorOf([&] { relator.compareClusters(one, 1, withBroken, 1); }),
            clusters + "Consistency check for cluster 2 failed.");
  const std::string toCluster =
      "vtk_Error float vtk_Relator::compareToCluster( const void* probeTemplateBufA, const void* "
      "const* templatePtrArrA, uint32 numberOfTemplatesA ) const:\n";
  // The probe is checked before the cluster, so the null cluster of 0 templates is never reached.
  EXPECT_EQ(vtk_errorOf([&] { relator.compareToCluster(broken.data(), nullptr, 0); }),
            toCluster + "Consistency check for probe template failed.");
  EXPECT_EQ(vtk_errorOf([&] { relator.compareToCluster(pointersE[0], withBroken, 1); }),
            toCluster + "Consistency check for cluster failed.");

  eai_WordRelator plain;
  relator.setPlugin(&plain);
  // Without a cluster relator the comparison is refused after both consistency checks have passed.
  EXPECT_EQ(vtk_errorOf([&] { relator.compareToCluster(pointersE[0], mixed, 2); }),
            toCluster +
                "The current relator module does not support this function.\nConsider loading "
                "another relator module.");
}

}  // namespace
}  // namespace relator_clustering_test
