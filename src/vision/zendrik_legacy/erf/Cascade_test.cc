// Cascades, decision trees and their local forms.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/erf/Cascade.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/SlantDetector.h"
#include "vision/zendrik_legacy/erf/TestFeatures.h"
#include "vision/zendrik_legacy/erf/Tree.h"

namespace cascade_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every test needs the erf classes registered, so records read back can create their objects by
// class id; erf_init goes through a once-guard.
class ErfCascadeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { erf_init(); }
};


// Each printed node shows its id first and its path mark last. Upper children sit above their
// parent and lower ones below, each level four spaces deeper. markBudA adds the "--> next" line
// where the marked path goes on.
std::string printed(const erf_NodeFeature& nodeA, bool markBudA) {
  esm_OutMemStream out(esm_IO_ASCII);
  nodeA.printTree(out, 0, markBudA);
  return ebs_bytesOf(out);
}

// A grown tree: the root with the given feature and threshold, then each
// further node attached along the path marks.
erf_TreeFeature tree(const std::vector<erf_NodeFeature>& nodesA) {
  // Each add needs the marks set so far (a node's fourth argument, +1 for upper, -1 for lower) to
  // say where the node goes. Clearing them afterwards makes activity score normally rather than by
  // the path.
  erf_TreeFeature result;
  for (const erf_NodeFeature& node : nodesA) result.add(node);
  result.root().clearPath();
  return result;
}

TEST_F(ErfCascadeTest, CascadeActivity) {
  erf_CascadeFeature cascade;
  // erf_testPositive scores 1 on erf_testColumns. With two stages at threshold 1 both margins are
  // 0, the sum stays -2, and (2 - 2) / 2 / 2 gives 0.
  EXPECT_EQ(cascade.activity(erf_testColumns(), 0, 0, 1.0f), 1.0f);
  cascade.add(erf_testPositive(), 1.0f, 0.0f);
  cascade.add(erf_testPositive(), 1.0f, 0.0f);
  EXPECT_EQ(cascade.activity(erf_testColumns(), 0, 0, 1.0f), 0.0f);

  // A failing first stage ends the walk: the slant detector would throw.
  erf_CascadeFeature early;
  // The margin 1 - 1.2 = -0.2 is negative, so the walk stops with (-2 - 0.2) / 2 / 2 = -0.55 and
  // never asks the second stage.
  early.add(erf_testPositive(), 1.2f, 0.0f);
  early.add(erf_SlantDetector(), 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(early.activity(erf_testColumns(), 0, 0, 1.0f), -0.55f);
  // Asking for more stages than are held, or for a negative count, is refused; the message text is
  // matched exactly as written.
  EXPECT_THAT(ebs_errorOf([&] { early.size(3); }),
              HasSubstr("void erf_CascadetFeature::size( int32 sizeA ) const:\nCannot reduce to "
                        "size 3"));
  EXPECT_THAT(ebs_errorOf([&] { early.size(-1); }), HasSubstr("Cannot reduce to size -1"));

  erf_CascadeFeature two;
  two.add(erf_testPositive(), 0.6f, 0.5f);
  two.add(erf_testNegative(), 0.0f, 0.5f);
  // Cutting to one stage also cuts the slopes and the divisor: (1 + (-1 + 0.4)) / 1 / 2 = 0.2.
  two.size(1);
  EXPECT_FLOAT_EQ(two.activity(erf_testColumns(), 0, 0, 1.0f), 0.2f);
  EXPECT_EQ(two.slpArr().size(), 1);

  // The orientation reaches the stages.
  erf_CascadeFeature turned;
  turned.add(erf_testPositive(), 0.0f, 0.0f);
  EXPECT_EQ(turned.activity(erf_testColumns(), 0, 0, 1.0f), 0.5f);
  // Mirror 1 turns the positive stage's score into -1, a margin of -1 below threshold 0, so (-1 -
  // 1) / 1 / 2 = -1.
  EXPECT_EQ(turned.activity(erf_testColumns(), 0, 0, 1.0f, 1), -1.0f);
  // A cascade has no patch form of activity; only the window forms work.
  EXPECT_THAT(ebs_errorOf([&] { turned.activity(erf_testColumns(), 1.0f); }),
              HasSubstr("Function is not available in erf_CascadeFeature"));

  erf_LocalCascadeFeature local;
  EXPECT_EQ(local.activity(erf_testColumns(), 0, 0, 1.0f), 1.0f);
  local.add(erf_testPositive(), 1.2f);
  // One stage at 1.2 gives (-1 - 0.2) / 1 / 2 = -0.6. After size(1) drops the second stage, the
  // score is the same.
  EXPECT_FLOAT_EQ(local.activity(erf_testColumns(), 0, 0, 1.0f), -0.6f);
  local.add(erf_testPositive(), 0.6f);
  local.size(1);
  EXPECT_FLOAT_EQ(local.activity(erf_testColumns(), 0, 0, 1.0f), -0.6f);
}

TEST_F(ErfCascadeTest, StageMosaic) {
  erf_CascadeFeature cascade;
  cascade.patchSize(3, 2);
  cascade.add(erf_testPair(3, 2, {0, 0, 1, 1, 1, 0, 2, 1}), 0.0f, 0.0f);
  cascade.add(erf_testPair(3, 2, {1, 0, 2, 1, 0, 0, 1, 1}), 0.0f, 0.0f);
  eim_FloatImage image;
  // With two stages the mosaic has two columns. The gap is 3 / 8 = 0, raised to 1 pixel, so each
  // tile takes 3 + 1 columns and 2 + 1 rows.
  cascade.paint(image);
  // Two columns of tiles 3 + 1 wide, one row 2 + 1 high.
  ASSERT_EQ(image.width(), 8);
  ASSERT_EQ(image.height(), 3);
  // Row 0 of each tile is +1 inside the pair's first rectangle, -1 inside its second, and 0
  // elsewhere and in the gap. The second pair swaps its rectangles, so its signs swap.
  EXPECT_THAT(std::vector<float>(image.pixels(), image.pixels() + 8),
              ElementsAre(1, -1, 0, 0, -1, 1, 0, 0));
}

TEST_F(ErfCascadeTest, TreeActivity) {
  EXPECT_EQ(erf_TreeFeature().activity(erf_testColumns(), 0, 0, 1.0f), 1.0f);
  // The cases expect the mean 0.4 of margins 0.6 and 0.2 when both nodes pass, and the failing
  // node's margin -0.3. When the root fails they expect half the lower child's margin 0.5, and -1
  // when a failing root has no child to take over.
  const struct {
    const char* name;
    erf_TreeFeature tree;
    float activity;
  } cases[] = {
      {"margins 0.6 and 0.2", tree({{erf_testPositive(), 0.4f, 0, 1}, {erf_testPositive(), 0.8f, 1, 0}}), 0.4f},
      {"upper fails", tree({{erf_testPositive(), 0.4f, 0, 1}, {erf_testPositive(), 1.3f, 1, 0}}), -0.3f},
      {"lower catches", tree({{erf_testNegative(), 0.0f, 0, -1}, {erf_testPositive(), 0.5f, 1, 0}}), 0.25f},
      {"nothing catches", tree({{erf_testNegative(), 0.5f, 0, 1}}), -1.0f},
  };
  // Each tree scores the same through the window form and the patch form; the cascade, by
  // contrast, has no patch form.
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.tree.activity(erf_testColumns(), 0, 0, 1.0f), c.activity) << c.name;
    EXPECT_FLOAT_EQ(c.tree.activity(erf_testColumns(), 1.0f), c.activity) << c.name;
  }
  EXPECT_FLOAT_EQ(cases[2].tree.root().balancedActivity(erf_testColumns(), 0, 0, 1.0f, 0.0f, 1), 0.25f);
  EXPECT_FLOAT_EQ(cases[3].tree.root().balancedActivity(erf_testColumns(), 0, 0, 1.0f, 0, 0.0f, 1), -1.5f);

  // While the path is marked: leaving it scores -1, reaching its end 1.
  erf_TreeFeature training;
  // With the path marked, the single node passes (margin 1) with mark +1. It reaches the end of
  // the path and scores 1.
  training.add(erf_NodeFeature(erf_testPositive(), 0.0f, 0, 1));
  EXPECT_EQ(training.activity(erf_testColumns(), 0, 0, 1.0f), 1.0f);
  training.root().path(-1);
  // Marked -1, the passing node leaves the path and scores -1. Mirrored, the stage scores -1 and
  // fails, so the lower turn now matches the mark and the tree scores 1.
  EXPECT_EQ(training.activity(erf_testColumns(), 0, 0, 1.0f), -1.0f);
  EXPECT_EQ(training.activity(erf_testColumns(), 0, 0, 1.0f, 1), 1.0f);
}

TEST_F(ErfCascadeTest, GrowingTrees) {
  // Ids need not be consecutive. Node 4 becomes the root's upper child through mark +1, and node 2
  // becomes node 4's lower child through mark -1.
  erf_NodeFeature root(erf_testPositive(), 0.0f, 0, 1);
  root.add(erf_NodeFeature(erf_testPositive(), 0.0f, 4, -1));
  root.add(erf_NodeFeature(erf_testNegative(), 0.0f, 2, 0));
  EXPECT_EQ(root.size(), 3);
  EXPECT_EQ(root.maxId(), 4);
  // The bud is node 2, where the marks end; its mark of 0 is why the fifth add is refused.
  EXPECT_EQ(root.bud()->id(), 2);
  EXPECT_EQ(root.nodePtr(2), root.upper()->lower());
  EXPECT_EQ(root.nodePtr(7), nullptr);
  // An id already in the tree is refused before the path is looked at.
  EXPECT_EQ(ebs_errorOf([&] { root.add(erf_NodeFeature(erf_testPositive(), 0.0f, 4, 0)); }),
            "ert_Error void erf_NodeFeature::add( const erf_NodeFeature& nodeA ):\nID 4 already "
            "exists\n");
  EXPECT_EQ(ebs_errorOf([&] { root.add(erf_NodeFeature(erf_testPositive(), 0.0f, 5, 0)); }),
            "ert_Error void erf_NodeFeature::add( const erf_NodeFeature& nodeA ):\npath of bud "
            "not set\n");
  // Both refused adds leave the tree unchanged.
  EXPECT_EQ(root.size(), 3);
  EXPECT_EQ(printed(root, true),
            "    (4:1,-1)\n"
            "        (2:1,+0)\n"
            "(0:1,+1)\n");
  root.clearPath();
  EXPECT_EQ(root.upper()->path(), 0);

  erf_NodeFeature single;
  EXPECT_EQ(printed(single, true), "(0:0,+0)\n");
  single.path(1);
  // A mark on the bud prints an arrow, here above the node for mark +1, but only when markBudA is
  // set.
  EXPECT_EQ(printed(single, true), "    --> next\n(0:0,+1)\n");
  EXPECT_EQ(printed(single, false), "(0:0,+1)\n");
  // A node without a feature has no patch size or reference cluster to pass on. A node with a
  // feature reports the feature's values, 3 high for erf_testPositive.
  EXPECT_THAT(ebs_errorOf([&] { single.patchWidth(); }),
              HasSubstr("int32 erf_NodeFeature::patchWidth() const:\nnode 0 has no feature"));
  EXPECT_THAT(ebs_errorOf([&] { single.refCluster(); }), HasSubstr("has no feature"));
  EXPECT_EQ(erf_NodeFeature(erf_testPositive(), 0.0f, 0, 0).patchHeight(), 3);
}

TEST_F(ErfCascadeTest, Conversions) {
  erf_CascadeFeature cascade;
  cascade.add(erf_testPositive(), 0.25f, 0.5f);
  cascade.add(erf_testNegative(), -1.0f, 0.5f);
  cascade.refCluster(erf_testCluster(3.0f));
  cascade.refIdArr(erf_testInts({7, 9}));
  cascade.patchSize(4, 3);
  cascade.preferredScanParam(erf_ScanParam(0.1f, 2.0f, 3.0f, 1.5f));
  erf_TreeFeature converted;
  // The cascade becomes an unmarked chain of upper children with ids 0 and 1, carrying the
  // reference ids and scan parameters. The tree scores the mean margin, ((1 - 0.25) + (-1 - -1)) /
  // 2.
  converted = cascade;
  EXPECT_TRUE(converted.cascade());
  EXPECT_EQ(converted.root().size(), 2);
  EXPECT_EQ(converted.root().upper()->id(), 1);
  EXPECT_EQ(converted.root().upper()->path(), 0);
  EXPECT_EQ(converted.refIdArr()[1], 9);
  EXPECT_EQ(converted.preferredScanParam().scaleStepFactorE, 1.5f);
  EXPECT_FLOAT_EQ(converted.activity(erf_testColumns(), 0, 0, 1.0f), (0.75f + 0.0f) / 2);

  erf_CascadeFeature back;
  // Coming back, the thresholds and the stages' records are unchanged, the slopes are 0, and the
  // patch size is kept.
  back = converted;
  EXPECT_EQ(back.size(), 2);
  EXPECT_EQ(back.thrArr()[1], -1.0f);
  EXPECT_EQ(back.slpArr()[0], 0.0f);
  EXPECT_EQ(back.patchHeight(), 3);
  EXPECT_EQ(ebs_recordOf(back.stage(1), esm_IO_ASCII), ebs_recordOf(erf_testNegative(), esm_IO_ASCII));

  // A lower child makes no cascade and is dropped by the conversion.
  erf_NodeFeature* upper = converted.root().nodePtr(1);
  // Marking the upper node -1 lets node 2 attach as its lower child. The tree is then no cascade,
  // and the conversion keeps only the two stages of the upper chain.
  upper->path(-1);
  upper->add(erf_NodeFeature(erf_testPositive(), 0.0f, 2, 0));
  EXPECT_FALSE(converted.cascade());
  back = converted;
  EXPECT_EQ(back.size(), 2);

  erf_LocalCascadeFeature local;
  local.patchSize(4, 3);
  for (float thr : {0.0f, 0.5f, 0.75f}) local.add(erf_testPositive(), thr);
  erf_LocalTreeFeature localTree;
  // The local cascade becomes the upper chain 0, 1, 2, which scores the mean of the margins 1, 0.5
  // and 0.25.
  localTree = local;
  EXPECT_EQ(localTree.patchWidth(), 4);
  EXPECT_EQ(printed(localTree.root(), true),
            "        (2:1,+0)\n"
            "    (1:1,+0)\n"
            "(0:1,+0)\n");
  EXPECT_FLOAT_EQ(localTree.activity(erf_testColumns(), 0, 0, 1.0f), (1.0f + 0.5f + 0.25f) / 3);

  // erf_testPositive is an erf_DbfSet, which a cascade does not accept, and a local tree does not
  // accept a full cascade either.
  EXPECT_THAT(ebs_errorOf([&] { cascade = erf_testPositive(); }),
              HasSubstr("ebs_Object& erf_CascadeFeature::operator=( const ebs_Object& objectA ) "
                        ": cannot convert class 'erf_DbfSet&' into 'erf_CascadeFeature&'"));
  EXPECT_THAT(ebs_errorOf([&] { localTree = cascade; }),
              HasSubstr("erf_LocalTreeFeature::operator=( const ebs_Object& objectA ) : cannot "
                        "convert class 'erf_CascadeFeature&' into 'erf_LocalTreeFeature&'"));
}

TEST_F(ErfCascadeTest, Records) {
  erf_CascadeFeature cascade;
  cascade.add(erf_testPositive(), 0.25f, 0.5f);
  cascade.refCluster(erf_testCluster(3.0f));
  cascade.refIdArr(erf_testInts({7, 9}));
  cascade.patchSize(4, 3);
  cascade.preferredScanParam(erf_ScanParam(0.25f, 12.0f, 0.0f, 1.2f));
  const std::string stage = ebs_recordOf(erf_testPositive(), esm_IO_ASCII);
  ebs_expectRoundTrip(cascade);
  // Each edit swaps one piece of the written record for another, and reading it back must fail
  // with the given message: too few thresholds, too many slopes, or a stage that is not a feature.
  ebs_expectEditsRefused(cascade, {
      {"thr arr =     ebs_FloatArr size = 1 ( 0.25 )", "thr arr =     ebs_FloatArr size = 0 ( )",
       "0 thresholds do not fit 1 stages"},
      {"slp arr = ebs_FloatArr size = 1 ( 0.5 )", "slp arr = ebs_FloatArr size = 2 ( 0.5, 1 )",
       "2 slopes do not fit 1 stages"},
      {"ebs_ObjectRef to " + stage, "ebs_ObjectRef to ebs_IntArr size = 0 ( )\n",
       "element 0 of the feature array holds no erf_Feature"},
  });

  // Stages of every kind are held by value.
  erf_CascadeFeature mixed(cascade);
  // createRawSet(4, 3, 4, 3) finds no rectangle, because widths run from 4 up to but not including
  // 4, so it only sets the 4 x 3 patch. The two adds are then the only features, weighted 1/3 and
  // 2/3.
  erf_DbfCentipede centipede = erf_DbfCentipede().createRawSet(4, 3, 4, 3);
  centipede.add(erf_testInts({1, 0, 2, 2, 0, 0, 1, 2}), 1.0f, 0.5f, -0.5f);
  centipede.add(erf_testInts({0, 0, 1, 2, 2, 0, 3, 2}), 2.0f, 0.5f, -0.5f);
  mixed.add(centipede, -0.5f, 0.0f);
  mixed.add(tree({{erf_testPositive(), 0.4f, 0, 1}, {erf_testNegative(), 0.8f, 1, 0}}), -1.0f, 0.0f);
  // A copy of the cascade itself becomes a stage, so the record nests a cascade inside a cascade,
  // and the reread copy must score like the original.
  mixed.add(cascade, 0.0f, 0.0f);
  ebs_ObjectPtr back = ebs_expectRoundTrip(mixed);
  EXPECT_FLOAT_EQ(dynamic_cast<const erf_CascadeFeature&>(*back).activity(erf_testColumns(), 0, 0, 1.0f),
                  mixed.activity(erf_testColumns(), 0, 0, 1.0f));

  // Older records, typed by hand: 1.00 holds stages, thresholds and slopes;
  // 1.01 two reference points and ids and the patch size besides.
  erf_CascadeFeature old;
  // The 1.00 record holds no patch size, so the 11 x 12 set before stays. Its one stage scores (1
  // + (-1 + 0.5)) / 1 / 2 = 0.25.
  old.patchSize(11, 12);
  ebs_readText(old, "erf_CascadeFeature erf_CascadeFeature version = 1.00\n"
                    "feature arr = ebs_ObjectArr size = 1\nebs_ObjectRef to " + stage +
                    "thr arr = ebs_FloatArr size = 1 ( 0.5 )\n"
                    "slp arr = ebs_FloatArr size = 1 ( 2 )\n");
  EXPECT_EQ(old.size(), 1);
  EXPECT_EQ(old.slpArr()[0], 2.0f);
  EXPECT_EQ(old.patchWidth(), 11);
  EXPECT_FLOAT_EQ(old.activity(erf_testColumns(), 0, 0, 1.0f), 0.25f);
  // The two reference points become a two-point reference cluster, and the two ids become the id
  // array.
  ebs_readText(old, "erf_CascadeFeature erf_CascadeFeature version = 1.01\n"
                    "feature arr = ebs_ObjectArr size = 0\n"
                    "thr arr = ebs_FloatArr size = 0 ( )\n"
                    "ref node pos 0 = ( 1, 2 )\nref node pos 1 = ( 5, 2 )\n"
                    "ref node id 0 = 4\nref node id 1 = 6\n"
                    "patch width = 20\npatch height = 22\n"
                    "slp arr = ebs_FloatArr size = 0 ( )\n");
  EXPECT_EQ(old.size(), 0);
  ASSERT_EQ(old.refCluster().size(), 2);
  EXPECT_EQ(old.refCluster()[1].xE, 5.0f);
  EXPECT_EQ(old.refIdArr()[1], 6);
  EXPECT_EQ(old.patchHeight(), 22);

  erf_TreeFeature grown = tree({{erf_testPositive(), 0.4f, 0, 1}, {erf_testNegative(), 0.8f, 3, 0}});
  grown.root().rates(0.25f, 0.5f);
  ebs_expectRoundTrip(grown);
  // Editing id 3 to 0 puts two nodes at id 0, and replacing the root's feature by an integer array
  // leaves node 0 without a feature.
  ebs_expectEditsRefused(grown, {
      {"id =   3", "id =   0", "ID 0 is used twice"},
      {"ebs_ObjectRef to " + stage, "ebs_ObjectRef to ebs_IntArr size = 0 ( )\n",
       "the feature of node 0 is no erf_Feature"},
  });
  // A node record of version 1.00 ends after the path.
  erf_NodeFeature node;
  // fnr keeps the 0.25 given to rates, because a 1.00 node record carries no rates.
  node.rates(0.125f, 0.25f);
  ebs_readText(node, "erf_NodeFeature 1.00\n"
                     "feature ref = ebs_ObjectRef to NULL\nthreshold = 0.5\n"
                     "upper node ref = ebs_ObjectRef to NULL\nlower node ref = ebs_ObjectRef to "
                     "NULL\nid = 8\npath = -1\n");
  EXPECT_EQ(node.id(), 8);
  EXPECT_EQ(node.path(), -1);
  EXPECT_EQ(node.fnr(), 0.25f);
  EXPECT_THAT(ebs_errorOf([&] {
                // An upper child that is an erf_ScanParam record is refused, even though it reads
                // as an object.
                ebs_readText(node, "erf_NodeFeature 1.01\nfeature ref = ebs_ObjectRef to NULL\n"
                                   "threshold = 0\nupper node ref = ebs_ObjectRef to erf_ScanParam "
                                   "erf_ScanParam version = 1.00\nref grid base = 0\nmin ref "
                                   "distance = 0\nmax ref distance = 0\nscale step factor = 0\n"
                                   "lower node ref = ebs_ObjectRef to NULL\nid = 0\npath = 0\n"
                                   "fpr = 0\nfnr = 0\n");
              }),
              HasSubstr("a child of node 0 is no erf_NodeFeature"));

  erf_LocalCascadeFeature local;
  local.add(erf_testNegative(), 0.5f);
  local.patchSize(4, 3);
  // The local forms round-trip too, both directly and after conversion to a local tree.
  ebs_expectRoundTrip(local);
  erf_LocalTreeFeature localTree;
  localTree = local;
  ebs_expectRoundTrip(localTree);
}

}  // namespace
}  // namespace cascade_test
