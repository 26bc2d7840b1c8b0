// The toolkit graph creator: node selection and order, the group-bit mask,
// the node limit and its errors, the warped reference graph, and its record
// with the older versions.
#include "vision/zendrik_legacy/vfr/ToolkitGraphCreator.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

namespace vfr_toolkit_graph_creator_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

epi_CommonDCR detectedCarrier() {
  vfr_init();
  epi_CommonDCR carrier;
  egp_SpatialGraph graph = egp_testGraph({{5, 0, 0, 0}, {7, 10, 4, 0}, {9, 20, 8, 0}});
  graph.node(1)->groupBF(ebs_BitField(0x3));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
  return carrier;
}

ebs_IntArr intArr(std::initializer_list<int32> valuesA) {
  ebs_IntArr arr;
  for (int32 value : valuesA) arr.add(value);
  return arr;
}

std::vector<int32> outputIds(const epi_CommonDCR& carrierA) {
  const egp_SpatialGraph& out =
      dynamic_cast<const egp_SpatialGraph&>(carrierA.object(epi_TOOLKIT_GRAPH));
  std::vector<int32> ids;
  for (int32 i = 0; i < out.numberOfNodes(); ++i) ids.push_back(out.id(i));
  return ids;
}

// Runs a creator of these settings on the detected graph; returns the error
// text ("no error" when it succeeded) and leaves the carrier.
std::string run(std::initializer_list<int32> idsA, int32 maxA, uint32 maskA,
                epi_CommonDCR& carrierA) {
  vfr_init();
  vfr_ToolkitGraphCreator creator;
  creator.processApprovedOnly(false);
  creator.idArrE = intArr(idsA);
  creator.maxNodesE = maxA;
  creator.groupBfMaskE = ebs_BitField(maskA);
  return ebs_errorOf([&] { creator.in(carrierA); });
}

TEST(VfrToolkitGraphCreatorTest, SelectsOrdersAndLimitsNodes) {
  epi_CommonDCR carrier = detectedCarrier();
  EXPECT_EQ(run({9, 5}, 3, 0, carrier), "no error");
  EXPECT_THAT(outputIds(carrier), ElementsAre(9, 5, 7));
  const ets_FloatRect& box = dynamic_cast<const ets_FloatRect&>(carrier.object(epi_TOOLKIT_BOUNDING_BOX));
  EXPECT_EQ(box.vecMaxE.xE, 20);
  EXPECT_EQ(box.vecMaxE.yE, 8);
  EXPECT_FALSE(carrier.ready());

  EXPECT_EQ(run({9, 5}, 2, 0, carrier), "no error");
  EXPECT_THAT(outputIds(carrier), ElementsAre(9, 5));
  EXPECT_THAT(run({9, 5, 7}, 2, 0, carrier),
              HasSubstr("inProcess() const: extracted 2 of 3 requested nodes"));
  EXPECT_THAT(outputIds(carrier), ElementsAre(9, 5));
  EXPECT_EQ(run({}, 3, 0, carrier), "no error");
  EXPECT_THAT(outputIds(carrier), ElementsAre(5, 7, 9));
  // Only node 7 carries bit 1.
  EXPECT_EQ(run({7}, 1, 0x2, carrier), "no error");
  EXPECT_THAT(run({5}, 1, 0x2, carrier), HasSubstr("inProcess() const: id '5' not found in graph"));

  epi_CommonDCR empty;
  EXPECT_THAT(run({}, 3, 0, empty),
              HasSubstr("void vfr_ToolkitGraphCreator::inProcess() const: epi_MAIN_SPATIAL_GRAPH "
                        "missing"));
}

TEST(VfrToolkitGraphCreatorTest, ReferenceGraphAndRecord) {
  vfr_init();
  vfr_ToolkitGraphCreator creator;
  creator.processApprovedOnly(false);
  creator.idArrE = intArr({1234});
  // The reference at half size: its nodes land on the detected ones, and
  // node 8 between 5 and 9 at (10, 4).
  creator.outGraphRefE = egp_testGraph({{5, 0, 0, 0}, {9, 10, 4, 0}, {8, 5, 2, 0}});
  epi_CommonDCR carrier = detectedCarrier();
  creator.in(carrier);
  const egp_SpatialGraph& out =
      dynamic_cast<const egp_SpatialGraph&>(carrier.object(epi_TOOLKIT_GRAPH));
  EXPECT_THAT(outputIds(carrier), ElementsAre(5, 9, 8));
  EXPECT_NEAR(out.position(2).xE, 10, 1e-3);
  EXPECT_NEAR(out.position(2).yE, 4, 1e-3);

  ebs_expectRoundTrip(creator);
  const std::string text = ebs_recordOf(creator, esm_IO_ASCII);
  const size_t body = text.find("vfr_ToolkitGraphCreator version = 1.02\nid arr = ");
  ASSERT_NE(body, std::string::npos) << text;
  EXPECT_THAT(text, HasSubstr("group bf mask = 0X0\nmax nodes = 3\nout graph ref = "));

  // Version 1.00 ends after the mask: max nodes keeps 3, no reference.
  vfr_ToolkitGraphCreator old;
  ebs_readRecord(old,
                 text.substr(0, body) +
                     "vfr_ToolkitGraphCreator version = 1.00\nid arr = " +
                     ebs_recordOf(intArr({4}), esm_IO_ASCII) + "group bf mask = 0X6\n",
                 esm_IO_ASCII);
  EXPECT_EQ(old.maxNodesE, 3);
  EXPECT_EQ(old.groupBfMaskE.bits(), 6u);
  EXPECT_TRUE(old.outGraphRefE.empty());
}

}  // namespace vfr_toolkit_graph_creator_test
