// Pairing of detection lists, with similarities chosen through the graphs.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/InfoMatching.h"
#include "vision/zendrik_legacy/ets/Rect.h"

namespace info_matching_test {
namespace {

class InfoMatchingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { epi_init(); }
};

// A square of side 10 at (0, 0) and, with the similarity e / (d + e) of
// egp_sim (e the spread sqrt(50) of the square, d the rms displacement), the
// same square moved by d along x; both squares have the spread e.
egp_SpatialGraph movedSquare(float simA) {
  const float spread = 5.0f * std::sqrt(2.0f);
  const float d = simA >= 1 ? 0 : spread / simA - spread;
  return egp_testGraph({{0, d, 0, 0}, {1, d + 10, 0, 0}, {2, d, 10, 0}, {3, d + 10, 10, 0}});
}

ebs_ObjectSet info(const egp_SpatialGraph* graphA, const ets_FloatRect* boxA = nullptr) {
  ebs_ObjectSet set;
  if (graphA != nullptr) set.set(2) = *graphA;
  if (boxA != nullptr) set.set(1) = *boxA;
  return set;
}

// Rows (0.9, 0.8; tiny, tiny) at threshold 0.5: one pair, (0, 0).
TEST_F(InfoMatchingTest, GreedyPairingTakesTheBestCellFirst) {
  // Rows: a square at 0 (row 0) and one at 1000 (row 1), whose similarity to
  // anything near 0 is tiny; columns placed for row 0's similarities.
  const egp_SpatialGraph origin = movedSquare(1);
  egp_SpatialGraph far = movedSquare(1);
  for (int32 i = 0; i < 4; ++i) far.position(i).yE += 1000;
  ebs_ObjectList rows;
  rows.size(2);
  rows.objectRef(0) = info(&origin);
  rows.objectRef(1) = info(&far);
  const egp_SpatialGraph column0 = movedSquare(0.9f);
  const egp_SpatialGraph column1 = movedSquare(0.8f);
  ebs_ObjectList columns;
  columns.size(2);
  columns.objectRef(0) = info(&column0);
  columns.objectRef(1) = info(&column1);
  const ebs_IntArr pairs = epi_matchedIndexArr(rows, columns, 0.5f);
  EXPECT_EQ(pairs.size(), 2);
  EXPECT_EQ(pairs[0], 0);
  EXPECT_EQ(pairs[1], 0);

  // Threshold 0 pairs the far square too; a negative one behaves the same.
  EXPECT_EQ(epi_matchedIndexArr(rows, columns, 0).size(), 4);
  EXPECT_EQ(epi_matchedIndexArr(rows, columns, -1).size(), 4);

  ebs_ObjectList matched1 = rows;
  ebs_ObjectList matched2 = columns;
  const ebs_Object* firstColumn = matched2.objectPtr(0).ptr();
  epi_matchInfoLists(matched1, matched2, 0.5f);
  ASSERT_EQ(matched1.size(), 1);
  ASSERT_EQ(matched2.size(), 1);
  EXPECT_EQ(matched2.objectPtr(0).ptr(), firstColumn);

  // Equal rows pair the earlier row first, and within a row the earlier
  // column.
  ebs_ObjectList twins;
  twins.size(2);
  twins.objectRef(0) = info(&origin);
  twins.objectRef(1) = info(&origin);
  ebs_ObjectList one;
  one.size(2);
  one.objectRef(0) = info(&column1);
  one.objectRef(1) = info(&column1);
  const ebs_IntArr tie = epi_matchedIndexArr(twins, one, 0.5f);
  ASSERT_EQ(tie.size(), 4);
  EXPECT_EQ(std::vector<int32>(tie.arrPtr(), tie.arrPtr() + 4), (std::vector<int32>{0, 0, 1, 1}));

  // Items that are no set, lack the graph or hold another class there take
  // part in no pair; an empty list empties both.
  ebs_ObjectList odd;
  odd.size(4);
  odd.objectRef(0) = ebs_IntObj(1);
  odd.objectRef(1) = info(nullptr);
  ebs_ObjectSet intGraph;
  intGraph.set(2) = ebs_IntObj(5);
  odd.objectRef(2) = intGraph;
  EXPECT_EQ(epi_matchedIndexArr(odd, columns, 0).size(), 0);
  ebs_ObjectList empty;
  ebs_ObjectList full = columns;
  epi_matchInfoLists(empty, full, 0);
  EXPECT_EQ(full.size(), 0);
}

TEST_F(InfoMatchingTest, BestInfoIndexTakesTheLaterOfEqualBest) {
  const egp_SpatialGraph origin = movedSquare(1);
  const egp_SpatialGraph close = movedSquare(0.8f);
  const egp_SpatialGraph far = movedSquare(0.4f);
  ebs_ObjectList infos;
  infos.size(5);
  infos.objectRef(0) = info(&close);
  infos.objectRef(1) = ebs_IntObj(3);
  infos.objectRef(2) = info(&far);
  infos.objectRef(3) = info(&close);
  ebs_ObjectSet intGraph;
  intGraph.set(2) = ebs_IntObj(5);
  infos.objectRef(4) = intGraph;
  EXPECT_EQ(epi_bestInfoIndex(origin, infos, 0.5f), 3);
  EXPECT_EQ(epi_bestInfoIndex(origin, infos, 0.9f), -1);
  EXPECT_EQ(epi_bestInfoIndex(origin, infos, egp_sim(origin, far)), 3);
}

TEST_F(InfoMatchingTest, BoxesPairWithTheGraphsWhoseCentreTheyHoldNearestFirst) {
  // Graph centres (5, 5) and (30, 5).
  const egp_SpatialGraph left = movedSquare(1);
  egp_SpatialGraph right = movedSquare(1);
  for (int32 i = 0; i < 4; ++i) right.position(i).xE += 25;
  const ets_FloatRect wide(0, 0, 40, 10);     // holds both, centre (20, 5)
  const ets_FloatRect tight(2, 2, 8, 8);      // holds the left one, centre (5, 5)
  const ets_FloatRect edge(10, 0, 30, 10);    // right centre on its right edge
  ebs_ObjectList graphs;
  graphs.size(2);
  graphs.objectRef(0) = info(&left);
  graphs.objectRef(1) = info(&right);
  ebs_ObjectList boxes;
  boxes.size(4);
  boxes.objectRef(0) = info(nullptr, &wide);
  boxes.objectRef(1) = info(nullptr, &tight);
  boxes.objectRef(2) = info(nullptr, &edge);
  ebs_ObjectSet notABox;
  notABox.set(1) = ebs_IntObj(2);
  boxes.objectRef(3) = notABox;
  const ebs_Object* wideInfo = boxes.objectPtr(0).ptr();
  const ebs_Object* tightInfo = boxes.objectPtr(1).ptr();
  epi_boxMatchInfoLists(graphs, boxes);
  // left with tight (score 1), then right with wide (1 / 101).
  ASSERT_EQ(graphs.size(), 2);
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes.objectPtr(0).ptr(), tightInfo);
  EXPECT_EQ(boxes.objectPtr(1).ptr(), wideInfo);
}

}  // namespace
}  // namespace info_matching_test
