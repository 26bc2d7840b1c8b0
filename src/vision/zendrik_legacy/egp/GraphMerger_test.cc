// The graph operator's and merger's default bodies.
#include "vision/zendrik_legacy/egp/GraphMerger.h"

#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"

namespace {

egp_SpatialGraph onePoint(int32 idA, float xA) {
  egp_SpatialGraph graph;
  egp_SpatialNode& node = graph.addNode();
  node.id(idA);
  node.position(ets_Float3DVec(xA, 0, 0));
  return graph;
}

// Moves every node by 1 in x.
struct Shift : egp_GraphOperator {
  void modify(egp_SpatialGraph& graphA) const override {
    graphA.moveXY(ets_Float2DVec(1, 0), ebs_BitField(0xFFFFFFFFu));
  }
};

// Copies its input, then adds 2 in x.
struct CopyShift : egp_GraphOperator {
  void map(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const override {
    outA = inA;
    outA.moveXY(ets_Float2DVec(2, 0), ebs_BitField(0xFFFFFFFFu));
  }
};

struct Neither : egp_GraphOperator {};

// Keeps the first graph's nodes and appends the second's.
struct Concatenate : egp_GraphMerger {
  void merge(const egp_SpatialGraph& aA, const egp_SpatialGraph& bA,
             egp_SpatialGraph& outA) const override {
    outA = aA;
    for (int32 i = 0; i < bA.numberOfNodes(); ++i) {
      egp_SpatialNode& node = outA.addNode();
      node.id(bA.id(i));
      node.position(bA.position(i));
    }
  }
};

class GraphInterfacesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egp_init(); }
};

TEST_F(GraphInterfacesTest, EachOperatorDefaultRunsThroughTheOther) {
  egp_SpatialGraph input = onePoint(3, 5);
  egp_SpatialGraph output;
  // Shift overrides only modify(), so the map() default copies the input and shifts the copy: x
  // goes from 5 to 6 while the input keeps 5.
  Shift().map(input, output);
  EXPECT_EQ(output.position(0).xE, 6);
  EXPECT_EQ(input.position(0).xE, 5);
  egp_SpatialGraph graph = onePoint(3, 5);
  // CopyShift overrides only map(), so the modify() default maps into a temporary and copies it
  // back: 5 plus 2 gives 7.
  CopyShift().modify(graph);
  EXPECT_EQ(graph.position(0).xE, 7);
  // modify() sets the guard and calls the map() default, which finds it set; the message names
  // map() and egp_GraphOperator, the class Neither reports through its inherited pid().
  EXPECT_EQ(ebs_errorOf([&] { Neither().modify(graph); }),
            "ert_Error void egp_GraphOperator::map( const egp_SpatialGraph& inGraphA, "
            "egp_SpatialGraph& outGraphA ) const:\nfunction is not implemented in "
            "egp_GraphOperator");
  // The guard is released after the error.
  EXPECT_THROW(Neither().map(input, output), ert_Error);
}

TEST_F(GraphInterfacesTest, MergerReturnsANewGraphAndInterfacesCompareByClass) {
  Concatenate merger;
  // Calling the merger runs the two-argument merge, which fills a new graph through Concatenate,
  // giving ids 1 then 2.
  egp_SpatialGraph merged = merger(onePoint(1, 0), onePoint(2, 1));
  ASSERT_EQ(merged.numberOfNodes(), 2);
  EXPECT_EQ(merged.id(1), 2);
  // Equality compares only class rows, so two different operator subclasses are equal, while a
  // merger and an operator are not.
  EXPECT_TRUE(merger == Concatenate());
  EXPECT_FALSE(merger == Shift());
  EXPECT_TRUE(Shift() == CopyShift());
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(merger) = Shift(); }),
            "ert_Error ebs_Object& egp_GraphMerger::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'egp_GraphOperator&' into 'egp_GraphMerger&'");
  // The merger class has a pure three-argument merge, and creating it from its id raises
  // ert_Error.
  EXPECT_THROW(egp_create(0x7016), ert_Error);
}

}  // namespace
