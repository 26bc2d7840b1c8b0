// Multi-scale and local scans, overlap removal and window geometry.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/Scan.h"
#include "vision/zendrik_legacy/erf/SlantDetector.h"
#include "vision/zendrik_legacy/erf/TestFeatures.h"

namespace scan_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// gtest calls SetUpTestSuite once, before the first test of the suite, so erf_init runs before any
// feature is built.
class ErfScanTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { erf_init(); }
};

// A 64 by 48 all-zero image whose integral is built once and shared by the tests as a
// function-local static.
const eim_IntImage& blank() {
  static const eim_IntImage image =
      erf_testIntegral(erf_testImage(64, 48, [](int32, int32) { return uint8{0}; }));
  return image;
}

// A 4 x 4 feature of reference distance 10 that prefers a minimum of 20
// with factor 1.25, scanned with grid base 0.1 from 30 to 40.
erf_TestScanFeature ladderFeature(erf_TestScanFeature::Activity activityA) {
  // Reference distance 10 turns the preferred minimum 20 into scale 2. kRequested gives 3 to 4.
  // The ladder is 2, 2.5, 3.125, 3.90625 and then 4.8828125, which stops it.
  return erf_TestScanFeature(erf_testCluster(10.0f), 4, 4, erf_ScanParam(0, 20, 0, 1.25f),
                             std::move(activityA));
}

// The requested factor 0 is never used, because the ladder steps by the preferred factor 1.25.
const erf_ScanParam kRequested(0.1f, 30.0f, 40.0f, 0.0f);

// Never positive, so every multi-scan with it returns 0 windows.
float zero(int32, int32, float, uint32) { return 0.0f; }

TEST_F(ErfScanTest, ScaleLadder) {
  erf_TestScanFeature feature = ladderFeature(&zero);
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  EXPECT_EQ(erf_multiScan(blank(), feature, kRequested, positions, activities, 1.0f), 0);
  // 2 and 2.5 are climbed over; 4.8828125 reaches the maximum of 4.
  EXPECT_THAT(feature.scales(), ElementsAre(3.125f, 3.90625f));
  // At 3.125 the window is round(12.5) = 12 pixels and the grid step 3.
  std::set<int32> xs;
  int32 windows = 0;
  for (const erf_TestWindow& w : feature.windowsE) {
    // Windows are recorded in visiting order across both scales; only the first scale is counted
    // here.
    if (w.scaleE != 3.125f) continue;
    xs.insert(w.xE);
    ++windows;
  }
  // Corners 0, 3, …, 51 across (18) and 0, 3, …, 33 down (12): each corner plus the 12-pixel
  // window stays below the image's 64 by 48.
  EXPECT_EQ(windows, 18 * 12);
  EXPECT_EQ(*xs.rbegin(), 51);

  feature.windowsE.clear();
  // Minimum and maximum both become 3. A scale must reach 3 to be scanned yet stay below 3, so no
  // window is visited.
  erf_ScanParam flat(0.1f, 30.0f, 30.0f, 0.0f);
  EXPECT_EQ(erf_multiScan(blank(), feature, flat, positions, activities, 1.0f), 0);
  EXPECT_TRUE(feature.windowsE.empty());

  // A feature without a reference distance scans nothing.
  erf_TestScanFeature lonely(ege_Cluster2D(), 4, 4, erf_ScanParam(0, 20, 0, 1.25f), &zero);
  float best = 7.0f;
  EXPECT_EQ(erf_multiScan(blank(), lonely, kRequested, positions, activities, 1.0f), 0);
  // With no ladder, singleScan returns its default (0, 0, 1) and leaves best at 7.
  ets_Float3DVec single = erf_singleScan(blank(), lonely, kRequested, &best);
  EXPECT_EQ(single.zE, 1.0f);
  EXPECT_EQ(best, 7.0f);
}

TEST_F(ErfScanTest, LaddersThatWouldNotEndAreRefused) {
  // Each case is a preferred set whose ladder would never end: factor 1, all zeros, minimum 0, and
  // a NaN factor.
  const struct {
    erf_ScanParam preferred;
    erf_ScanParam requested;
  } cases[] = {
      {erf_ScanParam(0, 20, 0, 1.0f), kRequested},
      {erf_ScanParam(), kRequested},
      {erf_ScanParam(0, 0, 0, 1.25f), kRequested},
      {erf_ScanParam(0, 20, 0, std::nanf("")), kRequested},
  };
  for (const auto& c : cases) {
    erf_TestScanFeature feature(erf_testCluster(10.0f), 4, 4, c.preferred, &zero);
    ets_Float3DVecArr positions;
    ebs_FloatArr activities;
    EXPECT_THAT(ebs_errorOf([&] { erf_multiScan(blank(), feature, c.requested, positions, activities, 1.0f); }),
                HasSubstr("never ends the scan"));
    EXPECT_THAT(ebs_errorOf([&] { erf_singleScan(blank(), feature, c.requested, nullptr); }),
                HasSubstr("never ends the scan"));
    // The error comes before any window is evaluated.
    EXPECT_TRUE(feature.windowsE.empty());
  }
}

TEST_F(ErfScanTest, FoundWindows) {
  // Positive at (6, 6) and, overlapping it, (9, 6) of the first scale.
  erf_TestScanFeature feature = ladderFeature([](int32 x, int32 y, float s, uint32) {
    // Both corners are multiples of the grid step 3. The two 12-pixel windows, 3 apart, share
    // about three quarters of their area.
    if (s != 3.125f || y != 6) return -1.0f;
    return x == 6 ? 0.5f : x == 9 ? 0.7f : -1.0f;
  });
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  EXPECT_EQ(erf_multiScan(blank(), feature, kRequested, positions, activities, 1.0f), 2);
  // Threshold 1 skips overlap removal and keeps both windows. At 0.5 the overlap exceeds the
  // threshold, and the stronger window at x 9 stays.
  EXPECT_EQ(erf_multiScan(blank(), feature, kRequested, positions, activities, 0.5f), 1);
  EXPECT_EQ(positions[0].xE, 9.0f);
  EXPECT_EQ(activities[0], 0.7f);
  // Positive windows exist, so no fallback or refinement happens, and both are returned.
  EXPECT_EQ(erf_bestMultiScan(blank(), feature, kRequested, positions, activities, 1.0f, true), 2);

  const ets_Float3DVec found = erf_singleScan(blank(), feature, kRequested, nullptr);
  EXPECT_EQ(found.xE, 9.0f);
  EXPECT_EQ(found.zE, 3.125f);

  // Oriented: only orientation 5 finds the window.
  erf_TestScanFeature turned = ladderFeature([](int32 x, int32 y, float s, uint32 mirrorA) {
    return mirrorA == 5 && x == 6 && y == 6 && s == 3.125f ? 0.5f : -1.0f;
  });
  ebs_IntArr mirrors;
  // Orientation 0 yields nothing; the window found in orientation 5 carries 5 in mirrors.
  EXPECT_EQ(erf_bestMultiScan(blank(), turned, kRequested, erf_testInts({0, 5}), positions,
                              activities, mirrors, 0.5f, false),
            1);
  EXPECT_EQ(mirrors[0], 5);
  EXPECT_EQ(positions[0].xE, 6.0f);
  // With no orientations nothing is visited, yet one window is still returned: the untouched best,
  // with activity -FLT_MAX, orientation 0 and scale 1.
  EXPECT_EQ(erf_bestMultiScan(blank(), turned, kRequested, erf_testInts({}), positions,
                              activities, mirrors, 0.5f, false),
            1);
  EXPECT_EQ(activities[0], -FLT_MAX);
  EXPECT_EQ(mirrors[0], 0);
  EXPECT_EQ(positions[0].zE, 1.0f);
}

TEST_F(ErfScanTest, BestWindowWhenNoneIsPositive) {
  // Peak 0 at (7, 5) for orientation 3, and 0.5 lower everywhere for the other orientations.
  auto peak = [](int32 x, int32 y, float, uint32 mirrorA) {
    return -static_cast<float>(std::abs(x - 7) + std::abs(y - 5)) - (mirrorA == 3 ? 0.0f : 0.5f);
  };
  erf_TestScanFeature feature = ladderFeature(peak);
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  // The grid's best (6, 6), 1 + 1 from the peak, is refined within the grid
  // step 3 around it (both ends exclusive).
  EXPECT_EQ(erf_bestMultiScan(blank(), feature, kRequested, positions, activities, 0.5f, false), 1);
  // Without refinement the best grid corner is kept: (6, 6) at distance 2, plus the 0.5 penalty,
  // gives -2.5.
  EXPECT_EQ(positions[0].xE, 6.0f);
  EXPECT_EQ(positions[0].yE, 6.0f);
  EXPECT_EQ(activities[0], -2.5f);
  EXPECT_EQ(erf_bestMultiScan(blank(), feature, kRequested, positions, activities, 0.5f, true), 1);
  // Refinement with step 1 over corners 4 to 8 on each axis reaches the peak (7, 5); only the 0.5
  // penalty remains.
  EXPECT_EQ(positions[0].xE, 7.0f);
  EXPECT_EQ(positions[0].yE, 5.0f);
  EXPECT_EQ(positions[0].zE, 3.125f);
  EXPECT_EQ(activities[0], -0.5f);

  // The refinement runs in the best window's orientation.
  ebs_IntArr mirrors;
  EXPECT_EQ(erf_bestMultiScan(blank(), feature, kRequested, erf_testInts({0, 3}), positions,
                              activities, mirrors, 0.5f, true),
            1);
  // Orientation 3's grid best of -2 beats orientation 0's -2.5. Refining in orientation 3 then
  // reaches 0.
  EXPECT_EQ(mirrors[0], 3);
  EXPECT_EQ(activities[0], 0.0f);
}

TEST_F(ErfScanTest, SlantDetectorsCannotBeScanned) {
  // The scan error is raised by the feature itself and passes through unchanged.
  erf_SlantDetector slant;
  slant.refCluster(erf_testCluster(10.0f));
  slant.patchSize(4, 4);
  slant.preferredScanParam(erf_ScanParam(0, 20, 0, 1.25f));
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  EXPECT_THAT(ebs_errorOf([&] { erf_multiScan(blank(), slant, kRequested, positions, activities, 1.0f); }),
              HasSubstr(":\nFunction is not supported"));
}

TEST_F(ErfScanTest, OverlapRemoval) {
  const struct {
    float first;
    float second;
    float kept;
  } cases[] = {{0.3f, 0.7f, 0.7f}, {0.7f, 0.3f, 0.7f}, {0.5f, 0.5f, 0.5f}};
  for (const auto& c : cases) {
    ets_Float3DVecArr positions;
    ebs_FloatArr activities;
    ebs_FloatArr tags;
    erf_add(positions, ets_Float3DVec(5, 5, 2));
    erf_add(positions, ets_Float3DVec(5, 5, 2));
    erf_add(activities, c.first);
    erf_add(activities, c.second);
    erf_add(tags, 1.0f);
    erf_add(tags, 2.0f);
    EXPECT_EQ(erf_removeOverlaps(0.5f, 4, 4, positions, activities, tags), 1);
    EXPECT_EQ(activities[0], c.kept);
    // Of equal windows the later one stays.
    EXPECT_EQ(tags[0], c.first > c.second ? 1.0f : 2.0f);
  }
  // The strongest of a group takes the place of a removed window.
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  ebs_IntArr ids = erf_testInts({10, 11, 12});
  // Windows at x 0 and x 1 overlap by 3/4, above 0.5; the window at x 20 overlaps neither.
  for (float x : {0.0f, 20.0f, 1.0f}) erf_add(positions, ets_Float3DVec(x, 0, 1));
  for (float a : {0.2f, 0.5f, 0.9f}) erf_add(activities, a);
  EXPECT_EQ(erf_removeOverlaps(0.5f, 4, 4, positions, activities, ids), 2);
  // Window 10 loses to window 12, and the last entry (12) moves into index 0, giving 12 then 11.
  EXPECT_THAT(std::vector<int32>(ids.arrPtr(), ids.arrPtr() + ids.size()), ElementsAre(12, 11));
  // Activities shorter than positions raise an error instead of being read past their end.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_FloatArr shorter;
                erf_removeOverlaps(0.5f, 4, 4, positions, shorter);
              }),
              HasSubstr("are shorter"));
}

TEST_F(ErfScanTest, WindowGeometry) {
  const ets_Float3DVec a(0, 0, 1);
  EXPECT_EQ(erf_overlapUls(a, a, 4, 4), 1.0f);
  EXPECT_EQ(erf_overlapUls(a, ets_Float3DVec(10, 0, 1), 4, 4), 0.0f);
  // The 8 by 8 window contains the 4 by 4 one, so the intersection 16 over the smaller area 16
  // gives 1.
  EXPECT_EQ(erf_overlapUls(a, ets_Float3DVec(0, 0, 2), 4, 4), 1.0f);
  // A 2-pixel shift leaves 2 by 4 = 8 of 16.
  EXPECT_EQ(erf_overlapUls(a, ets_Float3DVec(2, 0, 1), 4, 4), 0.5f);
  // In centre form, centres 2 apart give the same 8 of 16 as the upper-left case.
  EXPECT_EQ(erf_overlapRds(ets_Float3DVec(2, 2, 1), ets_Float3DVec(4, 2, 1), 4, 4), 0.5f);

  // 25 >> 1 and 24 >> 1 are both 12; times scale 2 this adds 24 to each coordinate.
  const ets_Float3DVec centre = erf_convertRdsVec(ets_Float3DVec(10, 20, 2), 25, 24);
  EXPECT_EQ(centre.xE, 34.0f);
  EXPECT_EQ(centre.yE, 44.0f);
  const ets_Float3DVec back = erf_convertUlsVec(centre, 25, 24);
  EXPECT_EQ(back.xE, 10.0f);
  EXPECT_EQ(back.yE, 20.0f);
  const ets_Float2DAlt map(ets_Float2DVec(3, 4), ets_Float2DMat(2, 0, 0, 2));
  // Determinant 4 gives s' = 4 / 2 = 2. Then x = 10 - 3·2 = 4 and y = 20 - 4·2 = 12.
  const ets_Float3DVec mapped = erf_convertUlsVec(ets_Float3DVec(10, 20, 4), map);
  EXPECT_EQ(mapped.xE, 4.0f);
  EXPECT_EQ(mapped.yE, 12.0f);
  EXPECT_EQ(mapped.zE, 2.0f);
  // Determinant -1 is at most 0, so s stays 4 and x = 10 - 1·4 = 6.
  const ets_Float2DAlt mirror(ets_Float2DVec(1, 1), ets_Float2DMat(-1, 0, 0, 1));
  EXPECT_EQ(erf_convertUlsVec(ets_Float3DVec(10, 20, 4), mirror).xE, 6.0f);
}

TEST_F(ErfScanTest, LocalScanOverScales) {
  erf_TestScanFeature feature(ege_Cluster2D(), 4, 4, erf_ScanParam(),
                              [](int32, int32, float, uint32) { return 1.0f; });
  const eim_IntImage image =
      erf_testIntegral(erf_testImage(64, 64, [](int32, int32) { return uint8{0}; }));
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  // Scales 2/2 to 2·2 by factor 2 give 1, 2 and 4. Each scale gives 4 by 4 corners, all positive:
  // 48 windows.
  EXPECT_EQ(erf_multiScan(image, feature, ets_Float3DVec(20, 20, 2), ets_Float3DVec(4, 4, 2),
                          ets_Float3DVec(2, 2, 2), positions, activities),
            48);
  EXPECT_THAT(feature.scales(), ElementsAre(1.0f, 2.0f, 4.0f));
  std::vector<int32> firstRow;
  for (const erf_TestWindow& w : feature.windowsE) {
    if (w.yE == feature.windowsE[0].yE && w.scaleE == 1.0f) firstRow.push_back(w.xE);
  }
  // At scale 1 the centred corner is 18, and the range 4 gives 14 up to 22. 22 itself is excluded.
  EXPECT_THAT(firstRow, ElementsAre(14, 16, 18, 20));
  // At scale 4 the corner range 12 - 16 to 12 + 16 (exclusive) starts at 0 instead of -4, with
  // step 8.
  EXPECT_EQ(positions[47].xE, 24.0f);  // scale 4: corners 0, 8, 16, 24

  // In order: step z of 1, centre scale 0, negative range z, and an infinite centre scale.
  const struct {
    ets_Float3DVec centre;
    ets_Float3DVec range;
    ets_Float3DVec step;
  } refused[] = {
      {{20, 20, 2}, {4, 4, 2}, {2, 2, 1}},
      {{20, 20, 0}, {4, 4, 2}, {2, 2, 2}},
      {{20, 20, 2}, {4, 4, -2}, {2, 2, 2}},
      {{20, 20, INFINITY}, {4, 4, 2}, {2, 2, 2}},
  };
  for (const auto& c : refused) {
    EXPECT_THAT(ebs_errorOf([&] {
                  erf_multiScan(image, feature, c.centre, c.range, c.step, positions, activities);
                }),
                HasSubstr("never end the scan"));
  }
}

TEST_F(ErfScanTest, LocalScanAtOneScale) {
  const eim_IntImage image =
      erf_testIntegral(erf_testImage(64, 64, [](int32, int32) { return uint8{0}; }));
  auto peakAt = [](int32 pxA, int32 pyA) {
    return [=](int32 x, int32 y, float, uint32) {
      return 100.0f - static_cast<float>(std::abs(x - pxA) + std::abs(y - pyA));
    };
  };
  // Centre (20, 20) with a 4-pixel patch puts the centred corner at 18, and range 8 allows corners
  // 10 to 25.
  const struct {
    int32 peakX;
    int32 peakY;
    float step;
    float x;
    float y;
    float activity;
  } cases[] = {
      // Coarse corners 10, 14, 18, 22: (18, 18), then two passes.
      {17, 19, 4, 17 + 2, 19 + 2, 100},
      // Beyond the range the refinement stops at its last corner, 25.
      {40, 19, 4, 25 + 2, 19 + 2, 85},
      // Step 1 visits every corner and does not refine.
      {17, 19, 1, 17 + 2, 19 + 2, 100},
  };
  for (const auto& c : cases) {
    erf_TestScanFeature feature(ege_Cluster2D(), 4, 4, erf_ScanParam(), peakAt(c.peakX, c.peakY));
    float best = 0.0f;
    const ets_Float3DVec found =
        erf_singleScan(image, feature, ets_Float3DVec(20, 20, 1), ets_Float2DVec(8, 8),
                       ets_Float2DVec(c.step, c.step), &best);
    EXPECT_EQ(found.xE, c.x) << c.peakX;
    EXPECT_EQ(found.yE, c.y) << c.peakX;
    EXPECT_EQ(best, c.activity) << c.peakX;
    for (const erf_TestWindow& w : feature.windowsE) {
      // No pass, coarse or refining, leaves the range.
      EXPECT_TRUE(w.xE >= 10 && w.xE < 26 && w.yE >= 10 && w.yE < 26) << w.xE << " " << w.yE;
    }
    if (c.step == 1) {
      EXPECT_EQ(feature.windowsE.size(), 16u * 16u);
    }
  }

  // At most 25 refining passes, each one step up the slope.
  erf_TestScanFeature slope(ege_Cluster2D(), 4, 4, erf_ScanParam(),
                            [](int32 x, int32 y, float, uint32) { return static_cast<float>(x + y); });
  float best = 0.0f;
  // The coarse best (30, 30) scores 60. Twenty-five diagonal refining steps reach (55, 55),
  // scoring 110, still inside the range.
  const ets_Float3DVec found = erf_singleScan(image, slope, ets_Float3DVec(30, 30, 1),
                                              ets_Float2DVec(30, 30), ets_Float2DVec(30, 30), &best);
  EXPECT_EQ(found.xE, 55.0f + 2.0f);
  EXPECT_EQ(best, 110.0f);

  // Range 0 evaluates nothing: the window at (0, 0) with -1.
  erf_TestScanFeature none(ege_Cluster2D(), 4, 4, erf_ScanParam(), peakAt(0, 0));
  // With range 0 no corner is tried. The untouched corner (0, 0) at scale 2 comes back in centre
  // form as (4, 4).
  const ets_Float3DVec nothing = erf_singleScan(image, none, ets_Float3DVec(20, 20, 2),
                                                ets_Float2DVec(0, 0), ets_Float2DVec(4, 4), &best);
  EXPECT_TRUE(none.windowsE.empty());
  EXPECT_EQ(nothing.xE, 4.0f);
  EXPECT_EQ(nothing.yE, 4.0f);
  EXPECT_EQ(best, -1.0f);
}

}  // namespace
}  // namespace scan_test
