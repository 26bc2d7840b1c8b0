// The concatenating feature-vector creator.
#include "vision/zendrik_legacy/vcv/FvcCatArr.h"

#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/vcv/TestCreators.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"

namespace vcv_cat_arr_test {

class VcvFvcCatArrTest : public testing::Test {
 protected:
  // Runs once before the suite, so the classes used below are registered.
  static void SetUpTestSuite() {
    vfr_init();
    vcv_registerTestCreators();
  }
};

TEST_F(VcvFvcCatArrTest, AppendsTheMembersAndAveragesTheirConfidences) {
  eim_ByteImage image;
  egp_SpatialGraph graph;
  vcv_FvcCatArr arr;
  ets_FloatVec vec;
  // Pre-sized to 3, to show that an empty array resets the output to length 0 and returns
  // confidence 0.
  vec.size(3, false);
  EXPECT_EQ(arr.process(image, graph, vec), 0.0f);
  EXPECT_EQ(vec.size(), 0);

  // Lengths 10 and 30 give 40 elements. vec[9] is the last element of the first member (2.0) and
  // vec[10] the first of the second (3.0). Confidences 0.5 and 1.0 average to 0.75.
  arr.arrE.add() = eap_ConstCreator(10, 2.0f, 0.5f);
  arr.arrE.add() = eap_ConstCreator(30, 3.0f, 1.0f);
  EXPECT_EQ(arr.process(image, graph, vec), 0.75f);
  ASSERT_EQ(vec.size(), 40);
  EXPECT_EQ(vec[9], 2.0f);
  EXPECT_EQ(vec[10], 3.0f);

  // The map: the sum and the first element.
  ets_FloatMat map(40, 2);
  // Row 0 of all ones sums the 40 elements, 10·2 + 30·3 = 110. Row 1 has a single 1 at column 0
  // and so picks element 0, which is 2.0. The map leaves the confidence unchanged.
  map.init(0);
  map[0].init(1);
  map[1][0] = 1;
  arr.vecMapE = map;
  EXPECT_EQ(arr.process(image, graph, vec), 0.75f);
  ASSERT_EQ(vec.size(), 2);
  EXPECT_EQ(vec[0], 110.0f);
  EXPECT_EQ(vec[1], 2.0f);
}

TEST_F(VcvFvcCatArrTest, Record) {
  vcv_FvcCatArr arr;
  vfr_DirectFeatureVectorCreator direct;
  direct.imageWidthE = 16;
  arr.arrE.add() = direct;
  ets_FloatMat map(2, 1);
  map.init(1);
  arr.vecMapE = map;
  ebs_expectRoundTrip(arr);
  const std::string text = ebs_recordOf(arr, esm_IO_ASCII);
  // The text record begins with the class name and version, followed by the array on its own line.
  EXPECT_EQ(text.find("vcv_FvcCatArr 1.00\narr =     ebs_ObjectArr size = 1\n"), 0u) << text;
  const size_t mapLine = text.find("\nvec map = ebs_ObjectRef to ets_FloatMat");
  ASSERT_NE(mapLine, std::string::npos) << text;

  // Without the "vec map =" line the map stays.
  vcv_FvcCatArr back;
  back.vecMapE = map;
  // Keeps the text up to and including the newline before the map line. The map line is therefore
  // missing, and back keeps its map.
  ebs_readRecord(back, text.substr(0, mapLine + 1), esm_IO_ASCII);
  EXPECT_EQ(back.arrE.size(), 1);
  EXPECT_FALSE(back.vecMapE.empty());

  // Binary by hand: header, version 100, the array, the reference.
  vcv_FvcCatArr empty;
  // The binary record of an empty object is the header with version 100, followed by an empty
  // array and an empty reference.
  esm_OutMemStream parts(esm_IO_BINARY);
  ebs_ObjectArr().write(parts);
  ebs_ObjectRef().write(parts);
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_BINARY),
            ebs_binaryHeader(0x42E004, 100) + ebs_bytesOf(parts));

  // Members and maps of other classes.
  vcv_FvcCatArr wrong = arr;
  // Member 1 is not a creator, so reading the record is refused and target keeps its empty array.
  wrong.arrE.add() = egp_SpatialGraph();
  vcv_FvcCatArr target;
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readRecord(target, ebs_recordOf(wrong, esm_IO_BINARY), esm_IO_BINARY);
            }),
            "ert_Error void vcv_FvcCatArr::checkConsistency() const:\nelement 1 of 'arr' is "
            "a 'egp_SpatialGraph', not a vcv_FeatureVectorCreator");
  EXPECT_EQ(target.arrE.size(), 0);
  wrong = arr;
  wrong.vecMapE = egp_SpatialGraph();
  EXPECT_EQ(ebs_errorOf([&] { wrong.checkConsistency(); }),
            "ert_Error void vcv_FvcCatArr::checkConsistency() const:\nthe vec map is a "
            "'egp_SpatialGraph', not an ets_VectorMap");
  // An object of another class is refused through the ebs_Object assignment, even though it is a
  // feature-vector creator.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(target) = direct; }),
            "ert_Error ebs_Object& vcv_FvcCatArr::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vfr_DirectFeatureVectorCreator&' into 'vcv_FvcCatArr&'");
}

}  // namespace vcv_cat_arr_test
