// The selective graph merger: node choice and order, blending, and the
// record whose keys may be missing.
#include "vision/zendrik_legacy/vlf/SelectiveGraphMerger.h"

#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace vlf_selective_merger_test {

ebs_IntArr ids(std::initializer_list<int32> idsA) {
  ebs_IntArr arr;
  for (int32 id : idsA) arr.add(id);
  return arr;
}

TEST(VlfSelectiveGraphMergerTest, ChoosesBlendsAndOrdersNodes) {
  vlf_init();
  egp_SpatialGraph g1 = egp_testGraph({{4, 0, 0, 0}, {1, 2, 4, 6}, {3, 9, 9, 9}});
  egp_SpatialGraph g2 = egp_testGraph({{7, 5, 5, 5}, {1, 4, 8, 10}, {3, 1, 1, 1}});
  g2.principalMat(ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2));
  vlf_SelectiveGraphMerger merger;
  // 5 is not in g1: never taken from g2 on that account.
  merger.idArr1E = ids({1, 4, 5});
  merger.idArr2E = ids({3, 1, 7});
  egp_SpatialGraph out = merger(g1, g2);
  ASSERT_EQ(out.numberOfNodes(), 4);
  const int32 order[] = {4, 1, 7, 3};
  for (int32 i = 0; i < 4; ++i) EXPECT_EQ(out.id(i), order[i]);
  // Defaults: a node from both at the midpoint, the first graph's matrix.
  EXPECT_EQ(out.position(1), ets_Float3DVec(3, 6, 8));
  EXPECT_EQ(out.position(3), ets_Float3DVec(1, 1, 1));
  EXPECT_FLOAT_EQ(out.principalMat().a11E, 1.0f);
  EXPECT_EQ(out.numberOfEdges(), 0);

  merger.nodeBalanceE = 0.25f;
  merger.matBalanceE = 0.5f;
  merger.merge(g1, g2, out);
  EXPECT_EQ(out.position(1), ets_Float3DVec(2.5f, 5, 7));
  EXPECT_FLOAT_EQ(out.principalMat().a22E, 1.5f);

  // No ids: no nodes, the matrix still blended.
  vlf_SelectiveGraphMerger none;
  none.matBalanceE = 1.0f;
  none.merge(g1, g2, out);
  EXPECT_EQ(out.numberOfNodes(), 0);
  EXPECT_FLOAT_EQ(out.principalMat().a33E, 2.0f);
}

TEST(VlfSelectiveGraphMergerTest, Record) {
  vlf_init();
  vlf_SelectiveGraphMerger merger;
  merger.idArr1E = ids({1, 2});
  merger.matBalanceE = 0.25f;
  ebs_expectRoundTrip(merger);
  std::string text = ebs_recordOf(merger, esm_IO_ASCII);
  EXPECT_NE(text.find("vlf_SelectiveGraphMerger 1.00\nid arr 1 =     "), std::string::npos) << text;
  EXPECT_NE(text.find("\nmat balance =  0.25\nnode balance = 0.5\n"), std::string::npos) << text;

  // Only "node balance =": the rest keeps its values.
  ebs_readRecord(merger, "vlf_SelectiveGraphMerger 1.00\nnode balance = 0.75\n", esm_IO_ASCII);
  EXPECT_FLOAT_EQ(merger.nodeBalanceE, 0.75f);
  EXPECT_FLOAT_EQ(merger.matBalanceE, 0.25f);
  EXPECT_EQ(merger.idArr1E.size(), 2);

  std::string binary = ebs_binaryHeader(0x42501A) + ebs_recordOf(ids({9}), esm_IO_BINARY) +
                       ebs_recordOf(ids({}), esm_IO_BINARY) + ebs_rawBytes(0.5f) +
                       ebs_rawBytes(0.125f);
  vlf_SelectiveGraphMerger fromBytes;
  ebs_readRecord(fromBytes, binary, esm_IO_BINARY);
  EXPECT_EQ(fromBytes.idArr1E[0], 9);
  EXPECT_FLOAT_EQ(fromBytes.nodeBalanceE, 0.125f);
}

}  // namespace vlf_selective_merger_test
