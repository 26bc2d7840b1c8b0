// The bit-feature module's registry and free functions.
#include "vision/zendrik_legacy/vbf/Functions.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"

namespace functions_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The suite registers the module's classes once through vbf_init.
class VbfFunctionsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vbf_init(); }
};

// Copies an array's elements into a std::vector, with the element type stripped of reference and
// const, so gmock matchers can check them.
template <class Arr>
auto values(const Arr& arrA) {
  return std::vector<typename std::decay<decltype(arrA[0])>::type>(arrA.arrPtr(),
                                                                   arrA.arrPtr() + arrA.size());
}

TEST_F(VbfFunctionsTest, Registry) {
  // 40 classes are registered. Creating a disabled class, an unregistered one, or the one named in
  // the last message each fails with ert_Error text.
  EXPECT_EQ(vbf_numberOfClasses(), 40);
  EXPECT_EQ(ebs_errorOf([] { vbf_create(0x416005); }),
            "ert_Error ebs_Object* vbf_create( uint32 classIdA ): creation of class "
            "'vbf_Detector' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vbf_create(0x416028); }),
            "ert_Error ebs_Object* vbf_create( uint32 classIdA ): cannot create class of type "
            "number '4284456' class is not registred");
  EXPECT_THAT(ebs_errorOf([] { vbf_create(0x41C024); }), HasSubstr("'vbf_LocalDetector'"));
  vbf_init();  // a second call runs nothing
}

TEST_F(VbfFunctionsTest, AppendsGrowByDoubling) {
  ebs_IntArr ints;
  std::vector<int32> allocations;
  for (int32 i = 0; i < 5; ++i) {
    vbf_add(ints, i);
    allocations.push_back(ints.allocatedSize());
  }
  // Doubling from empty: sizes 1 to 5 leave allocations 1, 2, 4, 4 and 8.
  EXPECT_THAT(allocations, ElementsAre(1, 2, 4, 4, 8));
  EXPECT_THAT(values(ints), ElementsAre(0, 1, 2, 3, 4));
  vbf_add(ints, 7, 2);
  vbf_add(ints, ints);
  // Five values plus two sevens make 7; appended to itself that gives 14, ending with 7.
  EXPECT_EQ(ints.size(), 14);
  EXPECT_EQ(ints[13], 7);

  ebs_FloatArr floats;
  vbf_add(floats, 1.5f);
  // Appending a one-element array to itself gives two copies.
  vbf_add(floats, floats);
  EXPECT_THAT(values(floats), ElementsAre(1.5f, 1.5f));
  ebs_ShortArr shorts;
  vbf_add(shorts, static_cast<int16>(-3));
  ebs_ByteArr bytes;
  vbf_add(bytes, static_cast<uint8>(200));
  EXPECT_EQ(shorts[0], -3);
  EXPECT_EQ(bytes[0], 200);

  ets_Float3DVecArr points;
  vbf_add(points, ets_Float3DVec(1, 2, 3));
  ets_Float2DVecArr flat;
  vbf_add(flat, ets_Float2DVec(4, 5));
  ets_Int2DVecArr grid;
  vbf_add(grid, ets_Int2DVec(6, 7));
  EXPECT_EQ(points[0].zE, 3.0f);
  EXPECT_EQ(flat[0].yE, 5.0f);
  EXPECT_EQ(grid[0].yE, 7);

  ebs_ObjectArr objects;
  // The flag is set first to show that appending clears it.
  objects.exactSize(true);
  ebs_IntObj seven(7);
  vbf_add(objects, seven);
  vbf_add(objects, objects);
  EXPECT_FALSE(objects.exactSize());
  // The self-append adds one element, copied from the first.
  ASSERT_EQ(objects.size(), 2);
  EXPECT_NE(objects[1].ptr(), objects[0].ptr());  // clones
  EXPECT_EQ(static_cast<ebs_IntObj&>(*objects[1].ptr()).value(), 7);
}

TEST_F(VbfFunctionsTest, Normalize) {
  ebs_FloatArr arr;
  vbf_add(arr, 2.0f);
  vbf_add(arr, -2.0f);
  // |2| + |-2| = 4, so the factor is 0.25.
  EXPECT_EQ(vbf_normalize(arr), 0.25f);
  EXPECT_THAT(values(arr), ElementsAre(0.5f, -0.5f));
  arr.init(0.0f);
  // All zeros sum to 0, so the factor is 0 and the values stay 0.
  EXPECT_EQ(vbf_normalize(arr), 0.0f);
  EXPECT_THAT(values(arr), ElementsAre(0.0f, 0.0f));
  ebs_FloatArr empty;
  EXPECT_EQ(vbf_normalize(empty), 0.0f);
}

TEST_F(VbfFunctionsTest, ReferenceDistance) {
  egp_SpatialGraph graph;
  // Two nodes carry id 7; the third, at (30, 40), would give 50 if the walk reached it. The z
  // values differ, yet the result is 5.
  for (const auto& n : {std::make_pair(7, ets_Float3DVec(0, 0, 5)),
                        std::make_pair(9, ets_Float3DVec(3, 4, -5)),
                        std::make_pair(7, ets_Float3DVec(30, 40, 0))}) {
    egp_SpatialNode& node = graph.addNode();
    node.id(n.first);
    node.position(n.second);
  }
  EXPECT_EQ(vbf_refDistance(graph, 7, 9), 5.0f);  // the walk stops at the second node
  EXPECT_EQ(vbf_refDistance(graph, 9, 7), 5.0f);
  // No node has id 8.
  EXPECT_EQ(vbf_refDistance(graph, 7, 8), -1.0f);
}

TEST_F(VbfFunctionsTest, Outliers) {
  ege_Cluster2D a;
  // A 4 x 4 grid with spacing 10.
  for (int32 i = 0; i < 16; ++i) a.add(ets_Float2DVec(10.0f * (i % 4), 10.0f * (i / 4)));
  // A set compared with itself has no outliers.
  EXPECT_THAT(values(vbf_outlierArr(a, a, 0.5f)), IsEmpty());
  // b is a turned, mirrored, shifted copy with one point moved away.
  ege_Cluster2D b;
  // b swaps x and y and shifts by (3, 1), which the mirror-allowed rigid map fits exactly.
  for (int32 i = 0; i < 16; ++i) b.add(ets_Float2DVec(a[i].yE + 3, a[i].xE + 1));
  EXPECT_THAT(values(vbf_outlierArr(a, b, 0.5f)), IsEmpty());
  // Point 5 moves by (12, -9), which puts it 15 away from its mapped partner, beyond the limit 4.
  b[5] = ets_Float2DVec(b[5].xE + 12, b[5].yE - 9);
  EXPECT_THAT(values(vbf_outlierArr(a, b, 4.0f)), ElementsAre(5));
  ege_Cluster2D shorter;
  shorter.add(ets_Float2DVec(0, 0));
  // One point against b's 16 is refused.
  EXPECT_THAT(ebs_errorOf([&] { vbf_outlierArr(shorter, b, 1.0f); }),
              HasSubstr("fewer than the second's 16"));
}

}  // namespace
}  // namespace functions_test
