// Non-maximum suppression of detection boxes and scanner windows: the
// indexed form of many entries against the rules applied step by step.
#include "vision/zendrik_legacy/vde/Overlap.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vde/Detections.h"

namespace overlap_test {
namespace {

class OverlapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vde_init(); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Equal, or both not numbers.
bool same(float aA, float bA) { return aA == bA || (aA != aA && bA != bA); }

struct Det {
  float x, y, s, act, pan;
  int32 gdx, hit, tag;
};

// Box i overlaps box k when their intersection (0 when empty) exceeds thr
// times the smaller area, all in single precision.
bool boxesOverlap(const Det& aA, const Det& bA, int32 wA, int32 hA, float thrA) {
  float ax1 = static_cast<float>(wA) * aA.s + aA.x, ay1 = static_cast<float>(hA) * aA.s + aA.y;
  float bx1 = static_cast<float>(wA) * bA.s + bA.x, by1 = static_cast<float>(hA) * bA.s + bA.y;
  float ix = std::fmax(0.0f, std::fmin(ax1, bx1) - std::fmax(aA.x, bA.x));
  float iy = std::fmax(0.0f, std::fmin(ay1, by1) - std::fmax(aA.y, bA.y));
  float areaA = (ax1 - aA.x) * (ay1 - aA.y), areaB = (bx1 - bA.x) * (by1 - bA.y);
  return ix * iy > thrA * (areaA < areaB ? areaA : areaB);
}

// The suppression step by step: the first highest activity above -FLT_MAX
// moves to the front; every later entry it overlaps (and, with samePanTilt,
// of equal pan), from the last down, hands its hits over when of equal gdx
// and takes the last entry.
void directBoxes(std::vector<Det>& detsA, int32 wA, int32 hA, float thrA, bool samePanTiltA) {
  size_t n = detsA.size();
  for (size_t j = 0; j + 1 < n; ++j) {
    size_t best = j;
    float max = -FLT_MAX;
    for (size_t i = j; i < n; ++i) {
      if (detsA[i].act > max) max = detsA[i].act, best = i;
    }
    std::swap(detsA[j], detsA[best]);
    for (size_t k = n - 1; k > j; --k) {
      if (samePanTiltA && detsA[k].pan != detsA[j].pan) continue;
      // The kept box is the second operand, as in the rule's min(areas).
      if (!boxesOverlap(detsA[k], detsA[j], wA, hA, thrA)) continue;
      if (detsA[k].gdx == detsA[j].gdx) detsA[j].hit += detsA[k].hit;
      detsA[k] = detsA[--n];
    }
  }
  detsA.resize(n);
}

// Detections as a scan over scales leaves them: on a grid of steps of
// about the scale, many at one place (ties), a few activities, some not
// numbers or -inf; `oddA` adds a few boxes of a negative scale (1) and
// positions that are not numbers (2).
std::vector<Det> scanLike(int32 countA, int32 sideA, uint32 seedA, int32 oddA) {
  std::mt19937 random(seedA);
  const float scales[] = {1.0f, 1.25f, 1.5625f, 1.953125f, 3.7f, 9.1f};
  std::vector<Det> dets;
  for (int32 i = 0; i < countA; ++i) {
    float s = scales[random() % 6];
    Det d{static_cast<float>(random() % sideA) * s, static_cast<float>(random() % sideA) * s, s,
          static_cast<float>(random() % 9) * 0.125f, static_cast<float>(random() % 2) * 30,
          static_cast<int32>(random() % 2), 1, i};
    if (random() % 40 == 0) d.act = kNaN;
    if (random() % 60 == 0) d.act = -kInf;
    if (oddA >= 1 && random() % 500 == 0) d.s = -1;
    if (oddA >= 2 && random() % 500 == 0) d.x = kNaN;
    dets.push_back(d);
  }
  return dets;
}

TEST_F(OverlapTest, BoxSuppressionOfManyDetectionsKeepsTheDirectResult) {
  struct Case {
    int32 count, side;
    float thr;
    int32 odd;
  };
  // Sizes around the switch to the indexed form (more than 1024 entries
  // that keep many); dense and sparse scans; thresholds of 0 (any shared
  // area), between, and not a number (nothing overlaps); odd boxes.
  const Case cases[] = {{1024, 3000, 0.3f, 0}, {1025, 3000, 0.3f, 0}, {1025, 30, 0.3f, 0},
                        {4000, 60, 0.0f, 0},   {4000, 400, 0.7f, 1},  {3000, 400, 0.5f, 2},
                        {2000, 100, kNaN, 0},  {5000, 3000, 0.2f, 0}};
  for (const Case& c : cases) {
    for (bool samePanTilt : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.count << " " << c.side << " " << c.thr << " " << samePanTilt);
      std::vector<Det> dets = scanLike(c.count, c.side, static_cast<uint32>(c.count + c.side), c.odd);
      std::vector<Det> expected = dets;
      directBoxes(expected, 24, 20, c.thr, samePanTilt);

      vde_DetInfoArr arr;
      for (const Det& d : dets) {
        arr.add(vde_DetInfo(ets_Float3DVec(d.x, d.y, d.s), d.act, 0, d.pan, 0, d.gdx, d.hit));
      }
      int32 kept = samePanTilt ? arr.removeOverlapsOfSamePanTilt(c.thr, 24, 20)
                               : arr.removeOverlaps(c.thr, 24, 20);
      ASSERT_EQ(kept, static_cast<int32>(expected.size()));
      ASSERT_EQ(arr.size(), kept);
      for (int32 i = 0; i < kept; ++i) {
        const Det& e = expected[i];
        ASSERT_TRUE(same(arr[i].ulsE.xE, e.x) && arr[i].ulsE.yE == e.y && arr[i].ulsE.zE == e.s &&
                    same(arr[i].actE, e.act) && arr[i].panE == e.pan && arr[i].hitE == e.hit)
            << i;
      }
      if (samePanTilt) continue;

      // The array form carries the values along: the tags name the entries.
      ets_Float3DVecArr pos;
      ebs_FloatArr act, value;
      ebs_IntArr tag;
      for (const Det& d : dets) {
        vde_add(pos, ets_Float3DVec(d.x, d.y, d.s));
        act.add(d.act);
        value.add(d.pan);
        tag.add(d.tag);
      }
      ASSERT_EQ(vde_removeOverlaps(c.thr, 24, 20, pos, act, value, tag), kept);
      ASSERT_EQ(tag.size(), kept);
      for (int32 i = 0; i < kept; ++i) {
        ASSERT_EQ(tag[i], expected[i].tag) << i;
        ASSERT_TRUE(same(act[i], expected[i].act) && value[i] == expected[i].pan) << i;
      }
    }
  }
}

// Windows y width + x of pw x ph step by step: the strongest remaining
// window (first of equals) moves to the front, and every later window whose
// overlap max(0, pw - |dx|) max(0, ph - |dy|) exceeds the limit takes the
// last entry's place. The search starts from -FLT_MAX, or from the first
// remaining activity when `fromFirstA`.
int32 directWindows(int32 widthA, int32 pwA, int32 phA, float thrA, bool fromFirstA,
                    std::vector<int32>& indexA, std::vector<float>& actA) {
  int32 n = static_cast<int32>(indexA.size());
  int64 limit = static_cast<int64>(static_cast<float>(phA) * (thrA * static_cast<float>(pwA)));
  for (int32 j = 0; n - j > 1; ++j) {
    int32 best = j;
    float max = fromFirstA ? actA[j] : -FLT_MAX;
    for (int32 k = fromFirstA ? j + 1 : j; k < n; ++k) {
      if (actA[k] > max) max = actA[k], best = k;
    }
    std::swap(indexA[j], indexA[best]);
    std::swap(actA[j], actA[best]);
    for (int32 k = n - 1; k > j; --k) {
      int64 ox = pwA - std::abs(static_cast<int64>(indexA[j] % widthA - indexA[k] % widthA));
      int64 oy = phA - std::abs(static_cast<int64>(indexA[j] / widthA - indexA[k] / widthA));
      if ((ox > 0 ? ox : 0) * (oy > 0 ? oy : 0) > limit) {
        --n;
        indexA[k] = indexA[n];
        actA[k] = actA[n];
      }
    }
  }
  indexA.resize(static_cast<size_t>(n));
  actA.resize(static_cast<size_t>(n));
  return n;
}

TEST_F(OverlapTest, WindowSuppressionOfManyWindowsKeepsTheDirectResult) {
  struct Case {
    vde_BestRule rule;
    int32 pw, ph;
    float thr;
    int32 windows, rows;
    bool negative;  // indices below 0 too
  };
  const Case cases[] = {
      {vde_BEST_FROM_FIRST, 10, 10, 0.3f, 3000, 90, false},
      {vde_BEST_FROM_FIRST, 1, 1, 0.0f, 5000, 90, false},
      {vde_BEST_FROM_FIRST, 3, 20, 0.0f, 4000, 90, true},
      {vde_BEST_FROM_FIRST, 6, 4, 0.7f, 1025, 4000, false},
      {vde_BEST_ABOVE_LOWEST, 6, 4, 0.7f, 1024, 4000, false},
      {vde_BEST_ABOVE_LOWEST, 2, 2, 0.5f, 1500, 90, true},
      {vde_BEST_ABOVE_LOWEST, 24, 24, 0.25f, 5000, 4000, false},
      {vde_BEST_ABOVE_LOWEST, 0, 5, 0.25f, 2000, 90, false},    // nothing overlaps
      {vde_BEST_ABOVE_LOWEST, 8, 8, -0.5f, 2000, 90, false},    // everything overlaps
  };
  const int32 width = 70;
  std::mt19937 random(29);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rule << " " << c.pw << "x" << c.ph << " " << c.thr << " "
                                      << c.windows);
    std::vector<int32> indices;
    std::vector<float> acts;
    ebs_IntArr indexArr;
    ebs_FloatArr actArr;
    for (int32 i = 0; i < c.windows; ++i) {
      int32 index = static_cast<int32>(random() % static_cast<uint32>(width * c.rows));
      if (c.negative) index -= width * c.rows / 2;
      // Few activities (ties), some not numbers, -inf and -FLT_MAX.
      const float odd[] = {kNaN, -kInf, -FLT_MAX};
      float act = random() % 20 == 0 ? odd[random() % 3] : static_cast<float>(random() % 7) * 0.125f;
      indices.push_back(index);
      acts.push_back(act);
      indexArr.add(index);
      actArr.add(act);
    }
    int32 n = directWindows(width, c.pw, c.ph, c.thr, c.rule == vde_BEST_FROM_FIRST, indices, acts);
    ASSERT_EQ(vde_removeWindowOverlaps(c.thr, c.pw, c.ph, width, indexArr, actArr, c.rule), n);
    ASSERT_EQ(indexArr.size(), n);
    ASSERT_EQ(actArr.size(), n);
    for (int32 i = 0; i < n; ++i) ASSERT_TRUE(indexArr[i] == indices[i] && same(actArr[i], acts[i])) << i;
  }
}

}  // namespace
}  // namespace overlap_test
