// Ball clusters (discs), cluster arrays and their pointers.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ege/BallCluster2D.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/ClusterArr.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"

namespace ball_cluster_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Discs at (1, 2) radius 2.5 and (4, 6) radius 0.
ege_BallCluster2D twoDiscs() {
  // The point added without a radius gets 0 from the one-argument add.
  ege_BallCluster2D discs;
  discs.add(ets_Float2DVec(1, 2), 2.5f);
  discs.add(ets_Float2DVec(4, 6));
  return discs;
}

std::vector<float> radii(const ege_BallCluster2D& discsA) {
  std::vector<float> result;
  for (int32 i = 0; i < discsA.size(); ++i) result.push_back(discsA.radius(i));
  return result;
}

class BallClusterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ege_init(); }
};

TEST_F(BallClusterTest, AddingKeepsOneRadiusAPoint) {
  ege_BallCluster2D discs = twoDiscs();
  EXPECT_THAT(radii(discs), ElementsAre(2.5f, 0.0f));
  // Six more discs with radii 1 to 6 make eight, each radius kept at its point.
  for (int32 i = 0; i < 6; ++i) discs.add(ets_Float2DVec(i, i), 1.0f + i);
  EXPECT_EQ(discs.size(), 8);
  EXPECT_THAT(radii(discs), ElementsAre(2.5f, 0, 1, 2, 3, 4, 5, 6));

  // The cluster added to itself appends a copy of its former discs.
  ege_BallCluster2D self = twoDiscs();
  // Takes the copy path of add, giving points (1, 2), (4, 6), (1, 2), (4, 6).
  self.add(self);
  EXPECT_THAT(radii(self), ElementsAre(2.5f, 0.0f, 2.5f, 0.0f));
  EXPECT_EQ(self[3].yE, 6.0f);
  ege_Cluster2D plain;
  plain.add(ets_Float2DVec(9, 9));
  // The plain cluster's point joins with radius 0 and the radii before it stay.
  self.add(plain);
  EXPECT_THAT(radii(self), ElementsAre(2.5f, 0.0f, 2.5f, 0.0f, 0.0f));

  ege_BallCluster2D copy = twoDiscs();
  // Point 3 of discs is the second of the six added, so its radius is 2.
  copy.copyElement(1, discs, 3);
  EXPECT_THAT(radii(copy), ElementsAre(2.5f, 2.0f));
  // A plain source changes the point to (9, 9) but leaves the radius at 2.5.
  copy.copyElement(0, plain, 0);
  EXPECT_THAT(radii(copy), ElementsAre(2.5f, 2.0f));
  EXPECT_EQ(copy[0].xE, 9.0f);

  // A plain cluster gives its points: more than the radius storage holds
  // leaves every radius 0, fewer keep the first radii.
  ege_BallCluster2D assigned = twoDiscs();
  ege_Cluster2D three;
  three.create(3, 1, ets_FloatRect(0, 0, 2, 0));
  // Three points are more than two discs' radius storage holds, so every radius becomes 0.
  static_cast<ege_Cluster2D&>(assigned) = three;
  EXPECT_THAT(radii(assigned), ElementsAre(0.0f, 0.0f, 0.0f));
  assigned = twoDiscs();
  // Shrinking to the plain cluster's single point keeps the first radius.
  static_cast<ebs_Object&>(assigned) = plain;
  EXPECT_THAT(radii(assigned), ElementsAre(2.5f));
  // Unlike ege_Cluster2D, the ball cluster refuses a 3D cluster.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(assigned) = ege_Cluster3D(); }),
            "ert_Error ebs_Object& ege_BallCluster2D::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'ege_Cluster3D&' into 'ege_BallCluster2D&'");

  assigned = twoDiscs();
  // The trailing 7 is ignored; the 2 x 2 grid gets radius 0 throughout.
  assigned.create(2, 2, ets_FloatRect(0, 0, 1, 1), 7.0f);
  EXPECT_THAT(radii(assigned), ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
  // A square of side 5 centred on (1, 2).
  ets_FloatRect box = twoDiscs().boundingBox(0);
  EXPECT_EQ(box.vecMinE.xE, -1.5f);
  EXPECT_EQ(box.vecMaxE.yE, 4.5f);
}

TEST_F(BallClusterTest, RadiiFollowScalingAndMaps) {
  // 2·R(θ) doubles the radii; a mirror keeps them finite and positive.
  const float c = std::cos(0.3f);
  const float s = std::sin(0.3f);
  ege_BallCluster2D discs = twoDiscs();
  // Determinant 4 gives factor 2; the translation (1, 1) does not count.
  discs.transform(
      ets_Float2DAlt(ets_Float2DVec(1, 1), ets_Float2DMat(2 * c, -2 * s, 2 * s, 2 * c)));
  EXPECT_NEAR(discs.radius(0), 5.0f, 1e-5);
  discs = twoDiscs();
  // The magnitude 9 of the determinant gives 3, so 2.5 becomes 7.5 although the map mirrors.
  discs.transform(ets_Float2DMat(-3, 0, 0, 3));
  EXPECT_EQ(discs.radius(0), 7.5f);
  discs = twoDiscs();
  // An RBF map is neither matrix class, so the factor is 1.
  discs.transform(ege_RBFMap2D());
  EXPECT_EQ(discs.radius(0), 2.5f);

  // Section (0, 0, 10, 20) onto 100 x 100: 0.5 (10 + 5) = 7.5.
  ege_BallCluster2D target = twoDiscs();
  target.rescale(twoDiscs(), ets_FloatRect(0, 0, 10, 20), 100, 100);
  EXPECT_EQ(target.radius(0), 18.75f);
  // Point (4, 6) scaled by 10 along x gives 40.
  EXPECT_EQ(target[1].xE, 40.0f);
  target.invRescale(twoDiscs(), ets_FloatRect(0, 0, 10, 20), 100, 100);
  // invRescale multiplies by 0.5 (0.1 + 0.2) = 0.15, which is not 1 / 7.5.
  EXPECT_NEAR(target.radius(0), 18.75f * 0.5f * (0.1f + 0.2f), 1e-5);

  discs = twoDiscs();
  discs.scale(2.0f);
  EXPECT_EQ(discs.radius(0), 5.0f);
  EXPECT_EQ(discs[0].xE, -0.5f);  // about the centre (2.5, 4)

  egr_TestGraphics graphics;
  // (1, 2) plus (10, 20) rounds to (11, 22); radius 2.5 truncates to 2.
  twoDiscs().paint(graphics, 10, 20);
  EXPECT_THAT(graphics.log(), ElementsAre("color 0 255 0", "ball 11 22 2", "ball 14 26 0"));
}

TEST_F(BallClusterTest, RecordsRefuseRadiiThatDoNotFit) {
  ege_BallCluster2D discs = twoDiscs();
  ebs_expectRoundTrip(discs);
  std::string text = ebs_recordOf(discs, esm_IO_ASCII);
  EXPECT_EQ(text,
            "ege_BallCluster2D 1.00\nsize = 2\n( 1, 2 )\n( 4, 6 )\n"
            "ege_BallCluster2D version = 1.00\n"
            "radius arr = ets_FloatVec size = 2 ( 2.5, 0 )\n");
  ege_BallCluster2D back;
  ebs_readText(back, text);
  EXPECT_THAT(radii(back), ElementsAre(2.5f, 0.0f));
  std::string bad = text;
  // The 19 characters are exactly "size = 2 ( 2.5, 0 )", replaced by a one-radius vector while the
  // record still holds two points.
  bad.replace(bad.find("size = 2 ( 2.5, 0 )"), 19, "size = 1 ( 2.5 )");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(back, bad); }), HasSubstr("1 radii for 2 points"));

  ege_BallCluster2DPtr ptr;
  ebs_ObjectPtr plain(new ege_Cluster2D());
  plain->refCounter(1);
  // A ball cluster pointer takes no plain cluster.
  EXPECT_EQ(ebs_errorOf([&] { ptr = plain; }),
            "ert_Error ege_BallCluster2DPtr& ege_BallCluster2DPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): cannot convert class 'ege_Cluster2D*' to 'ege_BallCluster2D*'");
}

TEST_F(BallClusterTest, ClusterArrays) {
  ege_Cluster2DArr empty;
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_ASCII),
            "ege_Cluster2DArr ege_Cluster2DArr version = 1.00\nsize = 0 (  )");
  // Reading an empty record empties an array made with three entries.
  ege_Cluster2DArr back(3);
  ebs_readText(back, "ege_Cluster2DArr ege_Cluster2DArr version = 1.00\nsize = 0 ( )");
  EXPECT_EQ(back.size(), 0);
  EXPECT_TRUE(back == empty);

  ege_Cluster2DArr flat(2);
  // The element takes only the points, so the record shows ege_Cluster2D headers.
  flat[1] = twoDiscs();  // the points
  ebs_expectRoundTrip(flat);
  EXPECT_THAT(ebs_recordOf(flat, esm_IO_ASCII),
              HasSubstr("size = 2 ( ege_Cluster2D 1.00\nsize = 0\n, ege_Cluster2D 1.00\n"));

  ege_Cluster3DArr deep(2);
  deep[0].add(ets_Float3DVec(1, 2, 3));
  deep[1].add(ets_Float3DVec(4, 5, 6));
  ege_Cluster3DArr copy(deep);
  EXPECT_EQ(copy.size(), 2);
  EXPECT_TRUE(copy == deep);
  EXPECT_TRUE(copy[1] == deep[1]);
  ebs_expectRoundTrip(deep);
  // Arrays of different classes compare unequal.
  EXPECT_FALSE(deep == flat);
  // The 3D array refuses a 2D array.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(copy) = flat; }),
            "ert_Error ebs_Object& ege_Cluster3DArr::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'ege_Cluster2DArr&' into 'ege_Cluster3DArr&'");

  // A count the data cannot hold is refused before anything is sized.
  std::string huge = ebs_binaryHeader(0x300D) + ebs_rawBytes<int32>(0x7FFFFFFF);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(back, huge, esm_IO_BINARY); }),
              HasSubstr("array size 2147483647 is invalid"));

  ege_Cluster2DArrPtr ptr;
  std::string record = ebs_recordOf(flat, esm_IO_BINARY);
  esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
  // Loads from a binary record held in memory.
  ptr.load(in);
  EXPECT_TRUE(*ptr == flat);
  // The 2D array pointer refuses a plain cluster class.
  EXPECT_THAT(ebs_errorOf([&] { ptr.create(ege_Cluster2D().pid()); }),
              HasSubstr("request to create a class 'ege_Cluster2D' that is not derived from "
                        "ege_Cluster2DArr"));
  ege_Cluster3DArrPtr ptr3;
  // A missing file raises an error and leaves the pointer null.
  EXPECT_NE(ebs_errorOf([&] { ptr3.load("/nonexistent/clusters.arr"); }), "no error");
  EXPECT_TRUE(ptr3.null());
}

}  // namespace ball_cluster_test
