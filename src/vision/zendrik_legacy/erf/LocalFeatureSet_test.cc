// Local feature sets on a reference graph.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/erf/Cascade.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/LocalFeatureSet.h"
#include "vision/zendrik_legacy/erf/TestFeatures.h"
#include "vision/zendrik_legacy/erf/Tree.h"

namespace local_feature_set_test {
namespace {

using ::testing::HasSubstr;

// Runs erf_init and egp_init once for the suite, before any of its tests.
class ErfLocalFeatureSetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    erf_init();
    egp_init();
  }
};

// A 3 by 2 local cascade with one pair stage; the threshold varies so two features read back can
// be told apart.
erf_LocalCascadeFeature localCascade(float thresholdA) {
  erf_LocalCascadeFeature cascade;
  cascade.patchSize(3, 2);
  cascade.add(erf_testPair(3, 2, {0, 0, 1, 1, 1, 0, 2, 1}), thresholdA);
  return cascade;
}

// Prints the set's structure into an ASCII memory stream and returns the bytes.
std::string structureOf(const erf_LocalFeatureSet& setA) {
  esm_OutMemStream out(esm_IO_ASCII);
  setA.printStructure(out);
  return ebs_bytesOf(out);
}

// The empty set yields an empty cluster. The two adds cover both overloads.
TEST_F(ErfLocalFeatureSetTest, EntriesAndCluster) {
  erf_LocalFeatureSet set;
  EXPECT_EQ(set.cluster().size(), 0);
  set.add(localCascade(0.5f), ets_Float3DVec(10, 12, 2), ets_Float3DVec(3, 3, 1.5f),
          ets_Float3DVec(1, 1, 1.25f), "left eye");
  set.add(erf_LocalFeatureSet::convert(erf_LocalTreeFeature(), ets_Float3DVec(30, 12, 2),
                                       ets_Float3DVec(3, 3, 1.5f), ets_Float3DVec(1, 1, 1.25f),
                                       "right eye"));
  ASSERT_EQ(set.size(), 2);
  EXPECT_EQ(set.tag(1), ebs_String("right eye"));
  EXPECT_EQ(set.positionRangeStep(0)[2].zE, 1.25f);
  // The stored feature keeps the class id of the local cascade that was added.
  EXPECT_EQ(set.feature(0).pid().id(), 0x1F005u);
  ege_Cluster2D cluster;
  set.getCluster(cluster);
  ASSERT_EQ(cluster.size(), 2);
  EXPECT_EQ(cluster[1].xE, 30.0f);
  EXPECT_EQ(cluster[1].yE, 12.0f);
  // Equality looks at the class only, so the filled set equals an empty one.
  EXPECT_TRUE(set == erf_LocalFeatureSet());

  // add accepts an entry with only id 0. cluster then fails on the missing id 1, and
  // printStructure fails on the missing id 2 because it reads the tag first.
  ebs_ObjectSet partial;
  partial.set(0, localCascade(0.0f));
  set.add(partial);
  EXPECT_THAT(ebs_errorOf([&] { set.cluster(); }), HasSubstr("id '1' is not contained"));
  EXPECT_THAT(ebs_errorOf([&] { structureOf(set); }), HasSubstr("id '2' is not contained"));
  set.free();
  EXPECT_EQ(set.size(), 0);
}

// A one-node tree prints its tag line, the node line and an empty line.
TEST_F(ErfLocalFeatureSetTest, Structure) {
  erf_LocalFeatureSet set;
  erf_LocalTreeFeature tree;
  tree.add(erf_NodeFeature());
  set.add(tree, ets_Float3DVec(), ets_Float3DVec(), ets_Float3DVec(), "eye");
  EXPECT_EQ(structureOf(set), "\neye:\n(0:0,+0)\n\n");
  // A local cascade prints as the tree it converts into; other features
  // print nothing.
  set.add(localCascade(0.5f), ets_Float3DVec(), ets_Float3DVec(), ets_Float3DVec(), "mouth");
  // A bare pair is neither tree nor cascade, so only "nose:" and the closing line ends appear for
  // it.
  set.add(erf_testPair(3, 2, {0, 0, 1, 1, 1, 0, 2, 1}), ets_Float3DVec(), ets_Float3DVec(),
          ets_Float3DVec(), "nose");
  EXPECT_EQ(structureOf(set), "\neye:\n(0:0,+0)\n\nmouth:\n(0:1,+0)\n\nnose:\n\n");
}

// Three entries are written under a directory two levels below a fresh temporary directory, so
// missing parents must be created.
TEST_F(ErfLocalFeatureSetTest, WriteNodes) {
  erf_LocalFeatureSet set;
  for (const char* tag : {"a", "b", "c"}) {
    set.add(localCascade(0.5f), ets_Float3DVec(1, 2, 3), ets_Float3DVec(), ets_Float3DVec(), tag);
  }
  char pattern[] = "/tmp/erf_nodes_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = std::string(pattern) + "/out/deeper";
  set.writeNodes(dir.c_str());
  for (int32 i = 0; i < 3; ++i) {
    // "Node0" plus the index matches the %02i names for indices below ten.
    std::ifstream file(dir + "/Node0" + std::to_string(i) + ".txt");
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), ebs_recordOf(set.entry(i), esm_IO_ASCII)) << i;
  }
  // umask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // The created directory must have 0750 reduced by the process umask.
  EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0750 & ~mask));
  // Removes the whole temporary tree, including the nested directories.
  std::filesystem::remove_all(pattern);
}

TEST_F(ErfLocalFeatureSetTest, Records) {
  erf_LocalFeatureSet set;
  set.refGraph(egp_SpatialGraph());
  set.add(localCascade(0.5f), ets_Float3DVec(10, 12, 2), ets_Float3DVec(3, 3, 1.5f),
          ets_Float3DVec(1, 1, 1.25f), "eye");
  const std::string record = ebs_recordOf(set, esm_IO_ASCII);
  // The record starts with version 1.02 and the graph reference field, not a full graph record.
  EXPECT_EQ(record.rfind("erf_LocalFeatureSet 1.02\nref graph ref = ebs_ObjectRef to egp", 0), 0u);
  ebs_expectRoundTrip(set);
  // The three edits cut the triple to two vectors, put a wrong class under the tag, and make the
  // tag NULL; the last is caught by the check that names the part.
  ebs_expectEditsRefused(set, {
      {"size = 3 ( ( 10, 12, 2 ), ( 3, 3, 1.5 ), ( 1, 1, 1.25 ) )", "size = 2 ( ( 10, 12, 2 ), ( 3, 3, 1.5 ) )",
       "entry 0 holds 2 vectors in place of position, range and step"},
      {"ebs_StringObj \"eye\"", "ebs_IntArr size = 0 ( )", "cannot cast 'ebs_IntArr&'"},
      {"ebs_StringObj \"eye\"", "NULL",
       "read( esm_InStream& inA ):\nentry 0 of the local list holds no tag (id 2 is NULL)"},
  });

  // Records up to 1.01 hold parallel arrays; 1.00 has no tags.
  const std::string graph = ebs_recordOf(egp_SpatialGraph(), esm_IO_ASCII);
  // Two cascades with thresholds 0.5 and 0.25, so feature order can be checked after reading.
  const std::string features = "feature arr = ebs_ObjectArr size = 2\nebs_ObjectRef to " +
                               ebs_recordOf(localCascade(0.5f), esm_IO_ASCII) +
                               "ebs_ObjectRef to " + ebs_recordOf(localCascade(0.25f), esm_IO_ASCII);
  const std::string arrays =
      "pos arr = ets_Float3DVecArr size = 2 ( ( 1, 2, 3 ), ( 4, 5, 6 ) )\n"
      "rng arr = ets_Float3DVecArr size = 2 ( ( 1, 1, 2 ), ( 2, 2, 2 ) )\n"
      "stp arr = ets_Float3DVecArr size = 2 ( ( 1, 1, 1.5 ), ( 1, 1, 1.5 ) )\n";
  erf_LocalFeatureSet old;
  // A 1.00 record has no tag list, so both entries get empty tags.
  ebs_readText(old, "erf_LocalFeatureSet 1.00\nref graph = " + graph + features + arrays);
  ASSERT_EQ(old.size(), 2);
  EXPECT_EQ(old.tag(0), ebs_String(""));
  EXPECT_EQ(old.tag(1), ebs_String(""));
  EXPECT_EQ(old.positionRangeStep(1)[0].xE, 4.0f);
  EXPECT_EQ(old.refGraphRef().ptr()->pid().name(), std::string("egp_SpatialGraph"));
  EXPECT_EQ(dynamic_cast<const erf_LocalCascadeFeature&>(old.feature(1)).thrArr()[0], 0.25f);
  // Rewriting the converted set in the 1.02 form and reading it back gives the same record.
  erf_LocalFeatureSet again;
  ebs_readText(again, ebs_recordOf(old, esm_IO_ASCII));
  EXPECT_EQ(ebs_recordOf(again, esm_IO_ASCII), ebs_recordOf(old, esm_IO_ASCII));

  ebs_readText(old, "erf_LocalFeatureSet 1.01\nref graph = " + graph + features + arrays +
                        "tag list = \n\"left\"\n\"right\"\nend_of_list\n");
  EXPECT_EQ(old.tag(1), ebs_String("right"));
  // One tag for two features is refused by the length check.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(old, "erf_LocalFeatureSet 1.01\nref graph = " + graph + features +
                                      arrays + "tag list = \n\"left\"\nend_of_list\n");
              }),
              HasSubstr("2 positions, 2 ranges, 2 steps and 1 tags do not fit 2 features"));
  // The failed read left the set from the earlier 1.01 read untouched.
  EXPECT_EQ(old.tag(1), ebs_String("right"));
}

}  // namespace
}  // namespace local_feature_set_test
