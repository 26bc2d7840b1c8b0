/*
 * Checks the functions of Detections.h on small hand-built inputs: the position conversions, the
 * growth of vector arrays, overlap removal and clustering with their parallel arrays and their
 * length errors, and the renewal of list nodes. Arrays are filled through arrOf and compared whole
 * through values, so each expectation states the complete contents and their order.
 */
#include "vision/zendrik_legacy/vde/Detections.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"

namespace detections_test {
namespace {

class DetectionsTest : public ::testing::Test {
 protected:
  // vde_init runs once for the whole suite, before its first test.
  static void SetUpTestSuite() { vde_init(); }
};

// Sizes the array to the list's length and fills it by index, so the result holds exactly these
// values in this order.
template <class Arr, class T>
Arr arrOf(std::initializer_list<T> valuesA) {
  Arr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (const T& value : valuesA) arr[i++] = value;
  return arr;
}

// Copies the used elements, from arrPtr() up to size(), into a std::vector of the bare element
// type, so gmock can compare whole contents.
template <class Arr>
auto values(const Arr& arrA) {
  return std::vector<std::remove_const_t<std::remove_reference_t<decltype(arrA[0])>>>(
      arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

void expectVec(const ets_Float3DVec& vA, float xA, float yA, float zA) {
  EXPECT_EQ(vA.xE, xA);
  EXPECT_EQ(vA.yE, yA);
  EXPECT_EQ(vA.zE, zA);
}

TEST_F(DetectionsTest, PositionFormsConvert) {
  // With a 25 x 25 patch, 25 >> 1 = 12 and 12 * 2 = 24, so (10, 20, 2) becomes (34, 44, 2).
  ets_Float3DVec centre = vde_convertRdsVec(ets_Float3DVec(10, 20, 2), 25, 25);
  expectVec(centre, 34, 44, 2);
  expectVec(vde_convertUlsVec(centre, 25, 25), 10, 20, 2);
  expectVec(vde_convertRdsVec(ets_Float3DVec(0, 0, 1), -3, 7), -2, 3, 1);  // -3 >> 1 is -2
  ets_Float2DAlt scaled(ets_Float2DVec(4, -2), ets_Float2DMat(2, 0, 0, 2));
  // The matrix has determinant 4, so s' = 3 / 2 = 1.5, x = 10 - 4 * 1.5 = 4 and y = 10 + 2 * 1.5 =
  // 13.
  expectVec(vde_convertUlsVec(ets_Float3DVec(10, 10, 3), scaled), 4, 13, 1.5f);
  ets_Float2DAlt mirrored(ets_Float2DVec(1, 1), ets_Float2DMat(-1, 0, 0, 1));
  // A determinant of -1 leaves s' = 3, so both coordinates move back by 1 * 3 to 7.
  expectVec(vde_convertUlsVec(ets_Float3DVec(10, 10, 3), mirrored), 7, 7, 3);
}

TEST_F(DetectionsTest, VectorArraysDoubleTheirStorage) {
  ets_Float3DVecArr arr;
  vde_add(arr, ets_Float3DVec(1, 0, 0));
  EXPECT_EQ(arr.allocatedSize(), 1);
  vde_add(arr, ets_Float3DVec(2, 0, 0));
  // Storage has grown 0 to 1 to 2 and doubles again to 4 here, while the appended value is an
  // element of this same array; the check of arr[2] shows it survives the growth.
  vde_add(arr, arr[0]);
  EXPECT_EQ(arr.allocatedSize(), 4);
  EXPECT_EQ(arr[2].xE, 1);
  ets_Int2DVecArr ints;
  vde_add(ints, ets_Int2DVec(3, 4));
  EXPECT_EQ(ints[0].yE, 4);
  ets_Float2DVecArr floats;
  vde_add(floats, ets_Float2DVec(5, 6));
  EXPECT_EQ(floats.size(), 1);
}

TEST_F(DetectionsTest, OverlapRemovalKeepsParallelArraysAligned) {
  auto positions = [] {
    return arrOf<ets_Float3DVecArr>({ets_Float3DVec(0, 0, 1), ets_Float3DVec(100, 0, 1),
                                     ets_Float3DVec(2, 2, 1), ets_Float3DVec(101, 1, 1)});
  };
  ets_Float3DVecArr pos = positions();
  ebs_FloatArr act = arrOf<ebs_FloatArr>({0.2f, 0.6f, 0.9f, 0.1f});
  ebs_FloatArr value = arrOf<ebs_FloatArr>({20.0f, 60.0f, 90.0f, 10.0f});
  ebs_IntArr tag = arrOf<ebs_IntArr>({2, 6, 9, 1});
  // (0, 0) and (2, 2) overlap, as do (100, 0) and (101, 1); the 0.9 and 0.6 detections win their
  // pairs and come out best activity first, with value and tag following them.
  EXPECT_EQ(vde_removeOverlaps(0.3f, 10, 10, pos, act, value, tag), 2);
  EXPECT_EQ(values(act), std::vector<float>({0.9f, 0.6f}));
  EXPECT_EQ(values(value), std::vector<float>({90, 60}));
  EXPECT_EQ(values(tag), std::vector<int>({9, 6}));
  EXPECT_EQ(pos[0].xE, 2);
  EXPECT_EQ(pos.allocatedSize(), 4);

  ets_Float3DVecArr unchanged = positions();
  ebs_FloatArr acts = arrOf<ebs_FloatArr>({0.2f, 0.6f, 0.9f, 0.1f});
  EXPECT_EQ(vde_removeOverlaps(1, 10, 10, unchanged, acts), 4);
  EXPECT_EQ(values(acts), std::vector<float>({0.2f, 0.6f, 0.9f, 0.1f}));

  // Arrays shorter than the positions are refused before anything changes.
  ebs_FloatArr shortActs = arrOf<ebs_FloatArr>({0.2f, 0.6f});
  ebs_FloatArr shortValues = arrOf<ebs_FloatArr>({1.0f});
  EXPECT_EQ(ebs_errorOf([&] { vde_removeOverlaps(0.3f, 10, 10, unchanged, shortActs); }),
            "ert_RangeError int32 vde_removeOverlaps( float overlapThrA, int32 patchWidthA, "
            "int32 patchHeightA, ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ... ): "
            "actArrA has 2 elements, fewer than the 4 positions");
  EXPECT_THAT(ebs_errorOf([&] { vde_removeOverlaps(0.3f, 10, 10, unchanged, acts, shortValues); }),
              ::testing::HasSubstr("valueArrA has 1 elements, fewer than the 4 positions"));
  ebs_IntArr noTags;
  // The same acts array goes in as activities and as values; the refusal names only the empty tag
  // array.
  EXPECT_THAT(ebs_errorOf([&] { vde_removeOverlaps(0.3f, 10, 10, unchanged, acts, acts, noTags); }),
              ::testing::HasSubstr("intArrA has 0 elements"));
  EXPECT_EQ(unchanged.size(), 4);
  EXPECT_EQ(values(acts), std::vector<float>({0.2f, 0.6f, 0.9f, 0.1f}));
}

TEST_F(DetectionsTest, ClustersCollectMembersFromTheEnd) {
  ets_Float3DVecArr pos =
      arrOf<ets_Float3DVecArr>({ets_Float3DVec(1, 0, 1), ets_Float3DVec(50, 0, 1),
                                ets_Float3DVec(0, 0, 1), ets_Float3DVec(2, 0, 1)});
  ebs_FloatArr act = arrOf<ebs_FloatArr>({0.3f, 0.5f, 0.9f, 0.4f});
  ebs_IntArr indices;
  ebs_IntArr sizes;
  // Activity 0.9 makes position 2 the first seed; (2, 0) and (1, 0) lie one or two pixels from it
  // and join, while (50, 0) forms a cluster of its own.
  EXPECT_EQ(vde_cluster(0.3f, 10, 10, pos, act, indices, sizes), 2);
  // Seed 2; positions 3..1 examined from the end: 3 joins, then 1 is looked
  // at again (now holding 1's former occupant), and so on.
  EXPECT_EQ(values(indices), std::vector<int>({2, 3, 0, 1}));
  EXPECT_EQ(values(sizes), std::vector<int>({3, 1}));
  // The second call replaces the contents of indices and sizes rather than appending to them.
  EXPECT_EQ(vde_cluster(1, 10, 10, pos, act, indices, sizes), 4);
  EXPECT_EQ(values(indices), std::vector<int>({0, 1, 2, 3}));
  EXPECT_EQ(values(sizes), std::vector<int>({1, 1, 1, 1}));
  ets_Float3DVecArr none;
  EXPECT_EQ(vde_cluster(0.3f, 10, 10, none, ebs_FloatArr(), indices, sizes), 0);
  EXPECT_EQ(sizes.size(), 0);
  ebs_FloatArr shortActs = arrOf<ebs_FloatArr>({0.3f});
  EXPECT_THAT(ebs_errorOf([&] { vde_cluster(0.3f, 10, 10, pos, shortActs, indices, sizes); }),
              ::testing::HasSubstr("actArrA has 1 elements, fewer than the 4 positions"));
}

TEST_F(DetectionsTest, DefragmentRenewsTheLastNodes) {
  ebs_ObjectList list;
  for (int i = 0; i < 4; ++i) list.Elements::add() = ebs_IntObj(i);
  const ebs_Object* third = &list.object(2);
  // Renews the nodes of entries 2 and 3; entry 2 still has the same object address, so the objects
  // themselves pass to the new nodes unchanged.
  vde_defragment(list, 2);
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(&list.object(2), third);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<const ebs_IntObj&>(list.object(i)).value(), i);
  // A count above the size is cut to min(10, 4) = 4, renewing every node.
  vde_defragment(list, 10);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(list.object(3)).value(), 3);
}

}  // namespace
}  // namespace detections_test
