/*
 * Tests the detection record and its list. A fixture starts the module once per suite so round
 * trips can create vde objects by class id. The helpers build records with zero angles, build
 * lists through add, and read back indices and activities, which lets each test check stream text
 * and errors, storage growth, overlap removal with hit merging, sorting, clustering and the hit
 * filter.
 */
#include "vision/zendrik_legacy/vde/DetInfo.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"

namespace det_info_test {
namespace {

class DetInfoTest : public ::testing::Test {
 protected:
  // Without this call, reading a record back could not create a vde object from its stream id.
  static void SetUpTestSuite() { vde_init(); }
};

// The activity comes before the angles in the constructor. All angles are zero, so any two of
// these records share pan and tilt.
vde_DetInfo det(float xA, float yA, float sA, float actA, int32 gdxA = 0, int32 hitA = 1) {
  return vde_DetInfo(ets_Float3DVec(xA, yA, sA), actA, 0, 0, 0, gdxA, hitA);
}

vde_DetInfoArr list(std::initializer_list<vde_DetInfo> infosA) {
  vde_DetInfoArr arr;
  for (const vde_DetInfo& info : infosA) arr.add(info);
  return arr;
}

std::vector<int> values(const ebs_IntArr& arrA) {
  return std::vector<int>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

std::vector<float> activities(const vde_DetInfoArr& arrA) {
  std::vector<float> acts;
  for (int32 i = 0; i < arrA.size(); ++i) acts.push_back(arrA[i].actE);
  return acts;
}

TEST_F(DetInfoTest, RecordsRoundTripInTheirFixedKeyOrder) {
  // The arguments are uls (10, 20, 1.5), activity 0.75, tilt 5, pan -10, roll 15, gdx 2 and hit 3.
  vde_DetInfo info(ets_Float3DVec(10, 20, 1.5f), 0.75f, 5, -10, 15, 2, 3);
  EXPECT_EQ(ebs_recordOf(info, esm_IO_ASCII),
            "vde_DetInfo 1.00 \nuls =  ( 10, 20, 1.5 )\ntilt = 5\npan =  -10\nroll = 15\n"
            "act =  0.75\ngdx =  2\nhit =  3\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(info);
  const vde_DetInfo& read = static_cast<const vde_DetInfo&>(*back);
  EXPECT_EQ(read.hitE, 3);
  EXPECT_EQ(read.rollE, 15);
  vde_DetInfo typed;
  // The reader accepts keys without the written padding and different spacing inside the vector.
  ebs_readRecord(typed,
                 "vde_DetInfo 1.00 uls = (1, 2, 3) tilt = 4 pan = 5 roll = 6 act = 7 gdx = 8 "
                 "hit = 9",
                 esm_IO_ASCII);
  EXPECT_EQ(typed.actE, 7);
  EXPECT_EQ(typed.gdxE, 8);
  // With act before roll, the check for the roll key fails.
  EXPECT_THAT(ebs_errorOf([] {
                vde_DetInfo swapped;
                ebs_readRecord(swapped,
                               "vde_DetInfo 1.00 uls = (1, 2, 3) tilt = 4 pan = 5 act = 7 "
                               "roll = 6 gdx = 8 hit = 9",
                               esm_IO_ASCII);
              }),
              ::testing::HasSubstr("expected 'roll ='"));
  EXPECT_THAT(ebs_errorOf([] {
                vde_DetInfo newer;
                ebs_readRecord(newer, "vde_DetInfo 1.01 uls = (1, 2, 3)", esm_IO_ASCII);
              }),
              ::testing::HasSubstr("Detected data block with higher version number '1.01'"));
  // Assigning an unrelated class through the base reference throws an error naming both classes.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(typed) = ebs_IntArr(); }),
            "ert_Error ebs_Object& vde_DetInfo::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_IntArr&' into 'vde_DetInfo&'");

  vde_DetInfoArr arr = list({info, det(1, 2, 3, 0.5f)});
  // The 26 characters cover the class name, the version and the start of the size key.
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII).substr(0, 26), "vde_DetInfoArr 1.00 \nsize ");
  ebs_ObjectPtr arrBack = ebs_expectRoundTrip(arr);
  EXPECT_EQ(activities(static_cast<const vde_DetInfoArr&>(*arrBack)),
            std::vector<float>({0.75f, 0.5f}));
  EXPECT_THAT(ebs_errorOf([] {
                vde_DetInfoArr huge;
                ebs_readRecord(huge, "vde_DetInfoArr 1.00 size = 100000", esm_IO_ASCII);
              }),
              ::testing::HasSubstr("array size 100000 is invalid"));
  // poseMat must equal vde_poseMat applied to (tilt, pan, roll) taken from the record.
  EXPECT_TRUE(vde_poseMat(ets_Float3DVec(5, -10, 15), vde_EULER_CONVENTION_1) ==
              info.poseMat(vde_EULER_CONVENTION_1));
}

TEST_F(DetInfoTest, ListsGrowByDoublingAndAddThemselvesOnce) {
  vde_DetInfoArr arr;
  arr.add(det(0, 0, 1, 1));
  // The capacity is 1 after the first add, 2 after the second and 4 after the third.
  EXPECT_EQ(arr.allocatedSize(), 1);
  arr.add(det(0, 0, 1, 2));
  arr.add(det(0, 0, 1, 3));
  EXPECT_EQ(arr.allocatedSize(), 4);
  // Self-add appends a snapshot of the three records, not a list that keeps growing.
  arr.add(arr);
  EXPECT_EQ(activities(arr), std::vector<float>({1, 2, 3, 1, 2, 3}));
  arr.add(arr[0]);
  EXPECT_EQ(arr[6].actE, 1);
}

TEST_F(DetInfoTest, OverlapRemovalKeepsTheBestAndAbsorbsHits) {
  struct Case {
    int32 secondGdx;
    float secondRoll;
    int32 hits;
  } cases[] = {{2, 0, 7}, {3, 0, 3}, {2, 10, 3}};
  for (const Case& c : cases) {
    vde_DetInfoArr arr = list({det(5, 5, 1, 0.5f, 2, 4), det(5, 5, 1, 0.9f, 2, 3)});
    arr[0].gdxE = c.secondGdx;
    arr[0].rollE = c.secondRoll;
    EXPECT_EQ(arr.removeOverlaps(0.3f, 24, 24), 1);
    EXPECT_EQ(arr[0].actE, 0.9f);
    EXPECT_EQ(arr[0].hitE, c.hits);
    EXPECT_GE(arr.allocatedSize(), 2);  // storage kept for the next image
  }
  // The kept records come out by descending activity; ties to the lower
  // position; far apart and zero-scale boxes never overlap.
  vde_DetInfoArr spread = list({det(0, 0, 1, 0.2f), det(100, 0, 1, 0.7f), det(0, 0, 0, 0.9f),
                                det(2, 2, 1, 0.7f), det(200, 0, 1, 0.7f)});
  // Only the 0.2 record at the origin is removed, by the 0.7 record at (2, 2). The 0.9 record has
  // scale 0 and overlaps nothing.
  EXPECT_EQ(spread.removeOverlaps(0.3f, 10, 10), 4);
  EXPECT_EQ(activities(spread), std::vector<float>({0.9f, 0.7f, 0.7f, 0.7f}));
  EXPECT_EQ(spread[1].ulsE.xE, 100);
  EXPECT_EQ(spread[2].ulsE.xE, 2);
  EXPECT_EQ(spread[3].ulsE.xE, 200);  // moved into a freed position, not examined again

  vde_DetInfoArr same = list({det(0, 0, 1, 0.5f), det(0, 0, 1, 0.9f)});
  // With threshold 1 nothing is removed, and the two records keep their given order rather than
  // being sorted.
  EXPECT_EQ(same.removeOverlaps(1, 10, 10), 2);
  EXPECT_EQ(activities(same), std::vector<float>({0.5f, 0.9f}));
  same[0].panE = 30;
  // A different pan makes the pair unable to suppress each other even though their boxes coincide.
  EXPECT_EQ(same.removeOverlapsOfSamePanTilt(0.3f, 10, 10), 2);
  same[0].panE = 0;
  same[1].panE = 0;
  EXPECT_EQ(same.removeOverlapsOfSamePanTilt(0.3f, 10, 10), 1);
  vde_DetInfoArr empty;
  EXPECT_EQ(empty.removeOverlaps(-1, 10, 10), 0);
  vde_DetInfoArr negative = list({det(0, 0, 1, 0.1f), det(50, 50, 1, 0.3f), det(90, 0, 1, 0.2f)});
  // A negative threshold counts even distant boxes as overlapping, so only the most active record
  // remains.
  EXPECT_EQ(negative.removeOverlaps(-1, 10, 10), 1);
  EXPECT_EQ(negative[0].actE, 0.3f);
}

TEST_F(DetInfoTest, SortingClusteringAndTheHitFilter) {
  vde_DetInfoArr arr = list({det(0, 0, 1, 0.2f), det(0, 0, 1, 0.7f), det(0, 0, 1, 0.5f)});
  // The activities are 0.2, 0.7 and 0.5, so descending order gives indices 1, 2, 0.
  EXPECT_EQ(values(arr.indexArrSorted(ebs_DESCENDING)), std::vector<int>({1, 2, 0}));
  EXPECT_EQ(values(arr.indexArrSorted(ebs_ASCENDING)), std::vector<int>({0, 2, 1}));
  // An unknown direction returns the identity order.
  EXPECT_EQ(values(arr.indexArrSorted(static_cast<ebs_SortDir>(5))), std::vector<int>({0, 1, 2}));

  // Seed 0.9 at x = 0 takes 0.5 at x = 4 (overlapping it) but not 0.8 at
  // x = 8, which overlaps only the member: that one seeds a later cluster.
  vde_DetInfoArr chain = list({det(4, 0, 1, 0.5f), det(8, 0, 1, 0.8f), det(0, 0, 1, 0.9f)});
  ebs_IntArr indices;
  ebs_IntArr sizes;
  EXPECT_EQ(chain.createClusters(0.3f, 10, 10, indices, sizes), 2);
  EXPECT_EQ(values(indices), std::vector<int>({2, 0, 1}));
  EXPECT_EQ(values(sizes), std::vector<int>({2, 1}));
  // With threshold 1 no box joins a seed, so the seeds come out by descending activity as single
  // clusters.
  EXPECT_EQ(chain.createClusters(1, 10, 10, indices, sizes), 3);
  EXPECT_EQ(values(indices), std::vector<int>({2, 1, 0}));
  vde_DetInfoArr one = list({det(0, 0, 1, 0.1f)});
  EXPECT_EQ(one.createClusters(0.3f, 10, 10, indices, sizes), 1);
  EXPECT_EQ(values(indices), std::vector<int>({0}));
  EXPECT_EQ(vde_DetInfoArr().createClusters(0.3f, 10, 10, indices, sizes), 0);
  EXPECT_EQ(indices.size(), 0);

  vde_DetInfoArr hits =
      list({det(0, 0, 1, 1, 0, 1), det(0, 0, 1, 2, 0, 3), det(0, 0, 1, 3, 0, 2), det(0, 0, 1, 4)});
  // The last record has the default hit 1 and is dropped along with the first.
  EXPECT_EQ(hits.removeBelowHitLimit(2), 2);
  EXPECT_EQ(activities(hits), std::vector<float>({2, 3}));
}

}  // namespace
}  // namespace det_info_test
