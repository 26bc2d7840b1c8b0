// The id index against the heap sort it stands for, and the shared-id pairs
// of two indexes against the intersection of the two graphs' id arrays and
// the look-up of each shared id, over graphs with many repeated ids, with
// ids that all differ, negative ids and nodes without group bits.
#include "vision/zendrik_legacy/egp/IdIndex.h"

#include <algorithm>
#include <map>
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

enum class Ids { kDrawn, kDistinct, kAscending };

// nodesA nodes with ids from [lowA, highA]: drawn (repeats likely), all
// different in random order, or all different and ascending; every
// bitlessA-th node (when above 0) without group bits.
egp_SpatialGraph randomGraph(std::mt19937& randomA, Ids idsA, int32 nodesA, int32 lowA, int32 highA,
                             int32 bitlessA) {
  std::vector<int32> ids;
  for (int32 id = lowA; id <= highA; ++id) ids.push_back(id);
  std::shuffle(ids.begin(), ids.end(), randomA);
  ids.resize(static_cast<size_t>(nodesA));
  if (idsA == Ids::kAscending) std::sort(ids.begin(), ids.end());
  std::uniform_int_distribution<int32> drawn(lowA, highA);
  egp_SpatialGraph graph;
  for (int32 i = 0; i < nodesA; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(idsA == Ids::kDrawn ? drawn(randomA) : ids[static_cast<size_t>(i)]);
    if (bitlessA > 0 && i % bitlessA == bitlessA - 1) node.groupBF() = ebs_BitField(0);
  }
  return graph;
}

class IdIndexTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egp_init(); }
};

TEST_F(IdIndexTest, LooksUpAndPairsAsTheSortedIdArraysDo) {
  const struct {
    const char* name;
    Ids ids;
    int32 nodes1, nodes2, low, high, bitless;
  } cases[] = {
      {"few ids, many repeats", Ids::kDrawn, 3000, 12, -3, 8, 0},
      {"a large graph and a small one", Ids::kDrawn, 5000, 9, 0, 20000, 0},
      {"a small graph and a large one", Ids::kDrawn, 7, 4000, -2, 30, 0},
      {"nodes without bits", Ids::kDrawn, 800, 60, -5, 40, 7},
      {"ids that all differ", Ids::kDistinct, 5000, 40, -10, 6000, 0},
      {"ids ascending", Ids::kAscending, 3000, 3000, -10, 4000, 0},
      {"one node each", Ids::kDrawn, 1, 1, 4, 4, 0},
      {"no node", Ids::kDrawn, 0, 10, 0, 5, 0},
  };
  std::mt19937 random(17);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const egp_SpatialGraph graph1 = randomGraph(random, c.ids, c.nodes1, c.low, c.high, c.bitless);
    const egp_SpatialGraph graph2 = randomGraph(random, c.ids, c.nodes2, c.low, c.high, c.bitless);
    for (int round = 0; round < 2; ++round) {
      const egp_SpatialGraph& first = round == 0 ? graph1 : graph2;
      const egp_SpatialGraph& second = round == 0 ? graph2 : graph1;
      // Every look-up as the heap sort of the ids orders them: among equal
      // ids the last one in its order.
      ebs_IntArr asked;
      for (int32 id = c.low - 1; id <= c.high + 1; ++id) asked.add(id);
      ebs_IntArr sorted;
      const ebs_IntArr order = sorted.sortIndex(first.idArr(kEveryBit), ebs_ASCENDING);
      std::map<int32, int32> last;
      for (int32 i = 0; i < sorted.size(); ++i) last[sorted[i]] = order[i];
      const ebs_IntArr found = egp_IdIndex(first).positions(asked);
      for (int32 k = 0; k < asked.size(); ++k) {
        const auto entry = last.find(asked[k]);
        ASSERT_EQ(found[k], entry == last.end() ? -1 : entry->second) << "id " << asked[k];
      }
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
