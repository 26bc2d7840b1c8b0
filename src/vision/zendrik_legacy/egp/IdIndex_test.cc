// The shared-id pairs that two id indexes give against the intersection of
// the two graphs' id arrays and the look-up of each shared id, over graphs
// with many repeated ids, negative ids and nodes without group bits.
#include "vision/zendrik_legacy/egp/IdIndex.h"

#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"

namespace {

const ebs_BitField kEveryBit(0xFFFFFFFFu);

std::vector<int32> valuesOf(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

// nodesA nodes with ids drawn from [lowA, highA]; every bitlessA-th node
// (when above 0) without group bits.
egp_SpatialGraph randomGraph(std::mt19937& randomA, int32 nodesA, int32 lowA, int32 highA,
                             int32 bitlessA) {
  std::uniform_int_distribution<int32> ids(lowA, highA);
  egp_SpatialGraph graph;
  for (int32 i = 0; i < nodesA; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(ids(randomA));
    if (bitlessA > 0 && i % bitlessA == bitlessA - 1) node.groupBF() = ebs_BitField(0);
  }
  return graph;
}

class IdIndexTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egp_init(); }
};

TEST_F(IdIndexTest, PairsAreTheIntersectionOfTheIdArraysLookedUp) {
  const struct {
    const char* name;
    int32 nodes1, nodes2, low, high, bitless;
  } cases[] = {
      {"few ids, many repeats", 3000, 12, -3, 8, 0},
      {"a large graph and a small one", 5000, 9, 0, 20000, 0},
      {"a small graph and a large one", 7, 4000, -2, 30, 0},
      {"nodes without bits", 800, 60, -5, 40, 7},
      {"one node each", 1, 1, 4, 4, 0},
      {"no node", 0, 10, 0, 5, 0},
  };
  std::mt19937 random(17);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const egp_SpatialGraph graph1 = randomGraph(random, c.nodes1, c.low, c.high, c.bitless);
    const egp_SpatialGraph graph2 = randomGraph(random, c.nodes2, c.low, c.high, c.bitless);
    for (int round = 0; round < 2; ++round) {
      const egp_SpatialGraph& first = round == 0 ? graph1 : graph2;
      const egp_SpatialGraph& second = round == 0 ? graph2 : graph1;
      // The pairs: the first graph's ids in list order that the second one
      // holds, without the negative ones, each at its look-up's node.
      ebs_IntArr shared = first.idArr(kEveryBit).intersection(second.idArr(kEveryBit));
      ebs_IntArr kept = shared.subArr(shared.indexArrLarger(-1));
      const egp_SharedIds pairs(first, second);
      EXPECT_EQ(valuesOf(pairs.index1E), valuesOf(first.indexArr(kept)));
      EXPECT_EQ(valuesOf(pairs.index2E), valuesOf(second.indexArr(kept)));
      EXPECT_EQ(pairs.index1E.size(), kept.size());
    }
  }
}

}  // namespace
