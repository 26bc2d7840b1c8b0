// The feature-space module's linear and composite maps: outputs worked out
// by hand, refusals of inputs and members that do not fit, and records.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/CompositeMaps.h"
#include "vision/zendrik_legacy/vfs/LinearMaps.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/SclMap.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

namespace vfs_feature_maps_test {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using testing::ElementsAre;
using testing::FloatEq;
using testing::FloatNear;

class FeatureMapsTest : public testing::Test {
 protected:
  // gtest calls this once before the suite's first test, so all three init calls have run before
  // any map below is built or read from a record.
  static void SetUpTestSuite() {
    egp_init();  // the operator table names bases of the graph module
    vop_init();
    vfs_init();
  }
};

// A scalar map of inputs of sizeA values that returns valueA.
vop_LinSclMap constantMap(int32 sizeA, float valueA) {
  // The all-zero weights cancel the linear part, so the map returns valueA for any input of sizeA
  // values. It still checks the input size, which the cascade test relies on.
  ets_FloatVec zeros;
  zeros.size(sizeA, false);
  zeros.init(0);
  return vop_LinSclMap(zeros, valueA);
}

// SubVecMap(offset, size) keeps size values starting at offset, and size -1 keeps the rest of the
// input. On five values, offset 2 gives (3, 4, 5), offset 5 gives nothing, and (1, 2) gives (2,
// 3).
TEST_F(FeatureMapsTest, SubTransAndIdentity) {
  const ets_FloatVec five = vec({1, 2, 3, 4, 5});
  EXPECT_THAT(values(vfs_SubVecMap(2, -1).map(five)), ElementsAre(3, 4, 5));
  EXPECT_THAT(values(vfs_SubVecMap(5, -1).map(five)), ElementsAre());
  EXPECT_THAT(values(vfs_SubVecMap(1, 2).map(five)), ElementsAre(2, 3));
  // This exact message covers windows that run past the input: offset 6 on five values, and offset
  // 1 plus size 4 (ending at 5) on four values. A negative offset or a size below -1 is checked
  // only as failing, not by its text.
  const std::string tooSmall =
      "ert_Error ets_VectorMap& vfs_SubVecMap::map( const ets_FloatVec& inVecA, ets_FloatVec& "
      "outVecA ) const:\ninput vector too small";
  EXPECT_EQ(ebs_errorOf([&] { vfs_SubVecMap(6, -1).map(five); }), tooSmall);
  EXPECT_EQ(ebs_errorOf([] { vfs_SubVecMap(1, 4).map(vec({1, 2, 3, 4})); }), tooSmall);
  EXPECT_NE(ebs_errorOf([&] { vfs_SubVecMap(-1, 2).map(five); }), "no error");
  EXPECT_NE(ebs_errorOf([&] { vfs_SubVecMap(0, -2).map(five); }), "no error");

  // The translation is added value by value: (2, 2) + (1, -1) = (3, 1). With no translation the
  // input is kept. An empty input yields the translation itself, and lengths 1 and 2 are refused.
  EXPECT_THAT(values(vfs_TransVecMap(vec({1, -1})).map(vec({2, 2}))), ElementsAre(3, 1));
  EXPECT_THAT(values(vfs_TransVecMap().map(vec({2, 2}))), ElementsAre(2, 2));
  EXPECT_THAT(values(vfs_TransVecMap(vec({1, -1})).map(vec({}))), ElementsAre(1, -1));
  EXPECT_NE(ebs_errorOf([] { vfs_TransVecMap(vec({1})).map(vec({2, 2})); }), "no error");
  EXPECT_THAT(values(vfs_IdentityMap().map(vec({7}))), ElementsAre(7));
}

// With no rows, any input maps to an empty vector. Otherwise the output is the sum of (row ·
// input) · row. For rows e1 and e2, (3, 4, 5) gives 3·e1 + 4·e2 = (3, 4, 0).
TEST_F(FeatureMapsTest, ProjectorProjectsOntoItsRows) {
  EXPECT_THAT(values(vfs_Projector().map(vec({3, 4, 5}))), ElementsAre());
  vfs_Projector projector(mat({{1, 0, 0}, {0, 1, 0}}));
  EXPECT_THAT(values(projector.map(vec({3, 4, 5}))), ElementsAre(3, 4, 0));
  // Rows shorter than the input: the input's start is used.
  EXPECT_THAT(values(vfs_Projector(mat({{0.6f, 0.8f}})).map(vec({3, 4, 9}))),
              ElementsAre(FloatEq(3), FloatEq(4)));
  // Rows of unequal length are refused, and so are rows longer than the input.
  EXPECT_NE(ebs_errorOf([] { vfs_Projector(mat({{1, 0}, {1}})).map(vec({3, 4})); }), "no error");
  EXPECT_NE(ebs_errorOf([] { vfs_Projector(mat({{1, 0, 0}})).map(vec({3, 4})); }), "no error");
  // A matrix assigned as an object becomes "alt".
  vfs_Projector assigned;
  // Assigning a matrix through the base-object operator gives the projector that row: (0, 0, 1)
  // keeps only the third value. Any other class, such as an integer object, is refused with both
  // class names in the message.
  assigned = static_cast<const ebs_Object&>(mat({{0, 0, 1}}));
  EXPECT_THAT(values(assigned.map(vec({3, 4, 5}))), ElementsAre(0, 0, 5));
  EXPECT_EQ(ebs_errorOf([&] { assigned = static_cast<const ebs_Object&>(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& vfs_Projector::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_IntObj&' into 'vfs_Projector&'");
}

// PolarMap(true) writes angles first and the radius last. For two values the expected angle equals
// atan2(first, second): (3, 4) gives asin(0.6) and 5, and (3, -4) gives pi minus that. Longer
// inputs begin with asin of the first value over the radius, as in (1, 2, 2) → asin(1/3).
TEST_F(FeatureMapsTest, PolarMapConvertsBothWays) {
  const float pi = 3.1415927f;
  struct Case {
    ets_FloatVec cartesian;
    std::vector<float> polar;
  };
  const Case cases[] = {
      {vec({3, 4}), {static_cast<float>(asin(0.6)), 5}},
      {vec({3, -4}), {pi - static_cast<float>(asin(0.6)), 5}},
      {vec({-3, -4}), {-pi + static_cast<float>(asin(0.6)), 5}},
      {vec({2, 0}), {pi / 2, 2}},
      {vec({0, 0, 3, 4}), {0, 0, static_cast<float>(asin(0.6)), 5}},
      {vec({1, 0, -1}), {pi / 4, pi, sqrtf(2)}},
      {vec({1, 2, 2}), {static_cast<float>(asin(1.0 / 3)), pi / 4, 3}},
  };
  // Each case is checked one way within 1e-6, then mapped back with PolarMap(false). The
  // back-mapped values must match the cartesian input within the looser 1e-5.
  for (const Case& c : cases) {
    std::vector<float> polar = values(vfs_PolarMap(true).map(c.cartesian));
    ASSERT_EQ(polar.size(), c.polar.size());
    for (size_t i = 0; i < polar.size(); ++i) EXPECT_NEAR(polar[i], c.polar[i], 1e-6f) << i;
    std::vector<float> back = values(vfs_PolarMap(false).map(vfs_PolarMap(true).map(c.cartesian)));
    for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], c.cartesian[i], 1e-5f) << i;
  }
  // The zero vector maps to zeros rather than failing on a zero radius.
  EXPECT_THAT(values(vfs_PolarMap(true).map(vec({0, 0}))), ElementsAre(0, 0));
  // In place.
  ets_FloatVec v = vec({3, 4});
  // The same vector as input and output still gives the correct result.
  vfs_PolarMap(true).map(v, v);
  EXPECT_THAT(values(v), ElementsAre(FloatNear(0.6435011f, 1e-6f), 5));
  // One value cannot be turned to polar form, but the inverse passes it through unchanged.
  EXPECT_NE(ebs_errorOf([] { vfs_PolarMap(true).map(vec({3})); }), "no error");
  EXPECT_THAT(values(vfs_PolarMap(false).map(vec({3}))), ElementsAre(3));
}

// SplitMap(offs1, size1, map1, offs2, size2, map2) joins the two mapped slices, and a null member
// drops its slice. (0, 2, null, 2, 2, twice) keeps only (3, 4)·2 = (6, 8). Slices may overlap or
// be out of order: (1..3)·2 then (0..1)·2.
TEST_F(FeatureMapsTest, SplitAndLocalMapsApplyMembersToParts) {
  const ets_FloatVec x = vec({1, 2, 3, 4});
  vop_ScaleVecMap twice(2);
  EXPECT_THAT(values(vfs_SplitMap().map(x)), ElementsAre());
  EXPECT_THAT(values(vfs_SplitMap(0, 2, nullptr, 2, 2, &twice).map(x)), ElementsAre(6, 8));
  EXPECT_THAT(values(vfs_SplitMap(1, 3, &twice, 0, 2, &twice).map(x)), ElementsAre(4, 6, 8, 2, 4));
  const std::string split =
      "ert_Error const ets_VectorMap& vfs_SplitMap::map( const ets_FloatVec& inVecA, "
      "ets_FloatVec& outVecA ) const:\n";
  // Offset 3 plus size 2 needs five values but x has four. A negative offset fails with its own
  // message.
  EXPECT_EQ(ebs_errorOf([&] { vfs_SplitMap(3, 2, &twice, 0, 0, nullptr).map(x); }),
            split + "input vector size too small");
  EXPECT_EQ(ebs_errorOf([&] { vfs_SplitMap(-1, 2, &twice, 0, 0, nullptr).map(x); }),
            split + "negative offset or size");

  // Members take consecutive slices of sizes 1, 2 and 1. The null member drops (2, 3), leaving 1·2
  // and 4·2 = (2, 8).
  vfs_LocalMapArr local;
  local.add(1, &twice);
  local.add(2, nullptr);
  local.add(1, &twice);
  EXPECT_THAT(values(local.map(x)), ElementsAre(2, 8));
  EXPECT_THAT(values(local.map(vec({5, 0, 0, -1}))), ElementsAre(10, -2));
  vfs_LocalMapArr sizes;
  sizes.add(2, &twice);
  sizes.add(3, &twice);
  // The sizes must sum to the input length exactly: 2 + 3 = 5 against 6 is refused.
  EXPECT_EQ(ebs_errorOf([&] {
              sizes.map(vec({1, 2, 3, 4, 5, 6}));
            }),
            "ert_Error const ets_VectorMap& vfs_LocalMapArr::map( const ets_FloatVec& inVecA, "
            "ets_FloatVec& outVecA ) const:\n input vector size (6) differs from local size sum "
            "(5)");
  // A record whose "map arr" is shorter than "size arr" is refused on use.
  vfs_LocalMapArr shortMaps;
  // The uneven record is accepted on read and refused only when map is called.
  ebs_readText(shortMaps,
               "vfs_LocalMapArr 1.00\nsize arr = ebs_IntArr size = 2 ( 1, 1 )\n"
               "map arr = ebs_ObjectArr size = 1\nebs_ObjectRef to NULL\n");
  EXPECT_NE(ebs_errorOf([&] {
              shortMaps.map(vec({1, 2}));
            }).find("'map arr' has 1 entries"),
            std::string::npos);
}

// The results below fit w·Q(x) + (1 − w)·R(x), where w is the scalar map's value. Q is "map 1" and
// R is "map 2", so a missing R is reported as map 2.
TEST_F(FeatureMapsTest, BiMapBlendsTwoMaps) {
  vfs_BiMap bi;
  bi.scalarMap(constantMap(2, 1));
  bi.mapQ(vop_ScaleVecMap(2));
  const std::string function =
      "ert_Error const ets_VectorMap& vfs_BiMap::map( const ets_FloatVec& inVecA, ets_FloatVec& "
      "outVecA ) const:\n";
  EXPECT_EQ(ebs_errorOf([&] {
              bi.map(vec({1, 2}));
            }),
            function + "Missing or incorrect vector map 2");
  bi.mapR(vop_AddVecMap(vec({100, 100})));
  EXPECT_THAT(values(bi.map(vec({1, 2}))), ElementsAre(2, 4));
  bi.scalarMap(constantMap(2, 0.25f));
  // 0.25 · (2, 4) + 0.75 · (101, 102)
  EXPECT_THAT(values(bi.map(vec({1, 2}))), ElementsAre(76.25f, 77.5f));
  // The weight pre map feeds the scalar map only; the main pre map both maps.
  vop_SubVecMap first(0, 1);
  vop_ScaleVecMap negate(-1);
  bi.weightPreMap(&first);
  bi.scalarMap(constantMap(1, 1));
  bi.mainPreMap(&negate);
  EXPECT_THAT(values(bi.map(vec({1, 2}))), ElementsAre(-2, -4));
  vfs_BiMap noScalar;
  EXPECT_EQ(ebs_errorOf([&] { noScalar.map(vec({1})); }),
            function + "Missing or incorrect scalar map");
  // A Q that refers to an integer object is read without complaint and refused as map 1 on use.
  vfs_BiMap wrongQ;
  ebs_readText(wrongQ,
               "vfs_BiMap 1.00\nscalar map = ebs_ObjectRef to vop_LinSclMap 1.00 { offs = 1 }\n"
               "map Q = ebs_ObjectRef to ebs_IntObj 1\nmap R = ebs_ObjectRef to NULL\n"
               "weight pre map = ebs_ObjectRef to NULL\nmain pre map = ebs_ObjectRef to NULL\n");
  EXPECT_EQ(ebs_errorOf([&] { wrongQ.map(vec({})); }),
            function + "Missing or incorrect vector map 1");
}

TEST_F(FeatureMapsTest, CascadeStopsAtTheFirstRejectingStage) {
  // With no stages the result is 1.
  EXPECT_EQ(vfs_CascadeMap().map(vec({1})), 1.0f);
  vfs_CascadeMap cascade;
  cascade.add(constantMap(1, 0.4f), 0);
  cascade.add(constantMap(1, -0.2f), 0);
  // The second stage's −0.2 is below its threshold 0, so it rejects. Two stages give −0.9.
  EXPECT_FLOAT_EQ(cascade.map(vec({1})), -0.9f);
  vfs_CascadeMap passing;
  passing.add(constantMap(1, 0.4f), 0);
  passing.add(constantMap(1, 0.4f), 0);
  EXPECT_FLOAT_EQ(passing.map(vec({1})), 0.2f);
  // A stage after the rejecting one does not run (it would fail: wrong size).
  cascade.add(constantMap(3, 1), 0);
  // The same rejection with three stages gives (0.2 − 3)/3 instead of −0.9, so the result depends
  // on the stage count. The third stage would refuse one value.
  EXPECT_FLOAT_EQ(cascade.map(vec({1})), (0.2f - 3) / 3);

  // Mismatched threshold and map counts, and members of a foreign class, pass reading and are
  // refused on map.
  vfs_CascadeMap missingThr;
  ebs_readText(
      missingThr,
      "vfs_CascadeMap 1.00\nmap arr = ebs_ObjectArr size = 1\n"
      "ebs_ObjectRef to vop_LinSclMap 1.00 { offs = 1 }\nthr arr = ebs_FloatArr size = 0 ( )\n");
  EXPECT_NE(
      ebs_errorOf([&] { missingThr.map(vec({})); }).find("'thr arr' has 0 thresholds for 1 maps"),
      std::string::npos);
  vfs_CascadeMap foreign;
  ebs_readText(foreign,
               "vfs_CascadeMap 1.00\nmap arr = ebs_ObjectArr size = 1\n"
               "ebs_ObjectRef to ebs_IntObj 1\nthr arr = ebs_FloatArr size = 1 ( 0 )\n");
  EXPECT_NE(ebs_errorOf([&] { foreign.map(vec({})); }).find("holds class 'ebs_IntObj'"),
            std::string::npos);
}

// The split holds a local array, which holds a BiMap with its own members, so one round trip
// covers three levels of nested references and null members.
TEST_F(FeatureMapsTest, Records) {
  vfs_BiMap bi;
  bi.scalarMap(constantMap(1, 1));
  bi.mapQ(vfs_Projector(mat({{1, 0}})));
  bi.mapR(vfs_PolarMap(false));
  vfs_SubVecMap tail(1, 2);
  bi.mainPreMap(&tail);
  vfs_LocalMapArr local;
  local.add(2, &bi);
  local.add(1, nullptr);
  vfs_TransVecMap plusOne(vec({1}));
  vfs_SplitMap split(0, 3, &local, 1, 1, &plusOne);
  ebs_expectRoundTrip(split);
  vfs_CascadeMap cascade;
  cascade.add(constantMap(1, 1), 0.5f);
  ebs_expectRoundTrip(cascade);
  ebs_expectRoundTrip(vfs_IdentityMap());

  EXPECT_EQ(ebs_recordOf(vfs_SubVecMap(), esm_IO_ASCII),
            "vfs_SubVecMap 1.00\noffset = 0\nsize = -1\n");
  // The binary record is a header with the class id, then offset 0 and size −1 as raw int32
  // values. For PolarMap(false) a single zero byte follows the header.
  EXPECT_EQ(ebs_recordOf(vfs_SubVecMap(), esm_IO_BINARY),
            ebs_binaryHeader(0x41300B) + ebs_rawBytes(int32(0)) + ebs_rawBytes(int32(-1)));
  EXPECT_EQ(ebs_recordOf(vfs_PolarMap(), esm_IO_ASCII), "vfs_PolarMap 1.00\nto polar = true\n");
  EXPECT_EQ(ebs_recordOf(vfs_PolarMap(false), esm_IO_BINARY),
            ebs_binaryHeader(0x413003) + std::string(1, '\0'));
  EXPECT_EQ(ebs_recordOf(vfs_SplitMap(), esm_IO_ASCII),
            "vfs_SplitMap 1.00\noffs 1 = 0\nsize 1 = 0\noffs 2 = 0\nsize 2 = 0\nmap 1 = "
            "ebs_ObjectRef to NULL \nmap 2 = ebs_ObjectRef to NULL \n");
  // Each id must create an object whose class id is the registry entry at its low 12 bits:
  // 0x41300B picks entry 0xB.
  for (uint32 id : {0x413001u, 0x413003u, 0x413006u, 0x413007u, 0x413008u, 0x413009u, 0x41300Bu,
                    0x41300Cu, 0x41300Du}) {
    ebs_ObjectPtr object;
    object.adopt(vfs_create(id));
    EXPECT_EQ(&object->pid(), &vfs_classIdArrG[id & 0xFFF]);
  }
}

}  // namespace vfs_feature_maps_test
