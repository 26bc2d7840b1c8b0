// Images and features for the rectangle-feature module's tests.
//
// erf_TestScanFeature is a scan feature with a given cluster, patch and
// preferred parameters whose activity is a given function of the window
// (x, y, scale, orientation); it logs every window it is asked for. It is
// not registered and cannot be cloned.
#ifndef VISION_ZENDRIK_LEGACY_ERF_TEST_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_ERF_TEST_FEATURES_H_

#include <functional>
#include <vector>

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"
#include "vision/zendrik_legacy/erf/DbfSet.h"
#include "vision/zendrik_legacy/erf/Feature.h"
#include "vision/zendrik_legacy/erf/Functions.h"

// A gray image whose pixel (x, y) is pixelA(x, y).
inline eim_ByteImage erf_testImage(int32 widthA, int32 heightA,
                                   const std::function<uint8(int32, int32)>& pixelA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) image.pixels()[y * widthA + x] = pixelA(x, y);
  }
  return image;
}

inline eim_IntImage erf_testIntegral(const eim_ByteImage& imageA) {
  eim_IntImage integral;
  erf_integrate(imageA, integral);
  return integral;
}

inline ebs_IntArr erf_testInts(std::initializer_list<int32> valuesA) {
  ebs_IntArr arr;
  for (int32 v : valuesA) arr.add(v);
  return arr;
}

// A one-feature set on a w x h patch comparing rectangle a with rectangle b
// (corners x0, y0, x1, y1 each): +1 when a is brighter.
inline erf_DbfSet erf_testPair(int32 widthA, int32 heightA, std::initializer_list<int32> rectsA) {
  erf_DbfSet set;
  set.createRawSet(widthA, heightA, widthA, heightA);
  set.add(erf_testInts(rectsA), 1.0f);
  return set;
}

// Columns 10, 10, 40, 80 on a 4 x 3 image, and two features of a 4 x 3
// patch that answer 1 and -1 on it (-1 and 1 mirrored in x).
inline const eim_IntImage& erf_testColumns() {
  static const eim_IntImage image = erf_testIntegral(erf_testImage(4, 3, [](int32 x, int32) {
    const uint8 values[] = {10, 10, 40, 80};
    return values[x];
  }));
  return image;
}

inline erf_DbfSet erf_testPositive() { return erf_testPair(4, 3, {1, 0, 2, 2, 0, 0, 1, 2}); }
inline erf_DbfSet erf_testNegative() { return erf_testPair(4, 3, {0, 0, 1, 2, 2, 0, 3, 2}); }

struct erf_TestWindow {
  int32 xE;
  int32 yE;
  float scaleE;
  uint32 mirrorE;
};

class erf_TestScanFeature : public erf_ScanFeature {
 public:
  using Activity = std::function<float(int32, int32, float, uint32)>;

  erf_TestScanFeature(const ege_Cluster2D& clusterA, int32 widthA, int32 heightA,
                      const erf_ScanParam& paramA, Activity activityA)
      : clusterE(clusterA), widthE(widthA), heightE(heightA), paramE(paramA),
        activityE(std::move(activityA)) {}

  const ege_Cluster2D& refCluster() const override { return clusterE; }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  const erf_ScanParam& preferredScanParam() const override { return paramE; }
  float activity(const eim_IntImage&, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override {
    windowsE.push_back({xA, yA, scaleA, mirrorA});
    return activityE(xA, yA, scaleA, mirrorA);
  }
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override {
    return activity(imageA, xA, yA, scaleA, 0);
  }
  using erf_Feature::activity;

  // The distinct scales of the windows asked for, in order.
  std::vector<float> scales() const {
    std::vector<float> result;
    for (const erf_TestWindow& w : windowsE) {
      if (result.empty() || result.back() != w.scaleE) result.push_back(w.scaleE);
    }
    return result;
  }

  mutable std::vector<erf_TestWindow> windowsE;

 private:
  ege_Cluster2D clusterE;
  int32 widthE;
  int32 heightE;
  erf_ScanParam paramE;
  Activity activityE;
};

// A cluster of the two points (0, 0) and (dA, 0).
inline ege_Cluster2D erf_testCluster(float dA) {
  ege_Cluster2D cluster;
  cluster.add(ets_Float2DVec(0.0f, 0.0f));
  cluster.add(ets_Float2DVec(dA, 0.0f));
  return cluster;
}

#endif  // VISION_ZENDRIK_LEGACY_ERF_TEST_FEATURES_H_
