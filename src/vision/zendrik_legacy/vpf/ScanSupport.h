// Pieces the summed-area features and detectors share: the window walk of
// one scale with an optional pre-scan grid, the detection record of a
// window, compaction of referenced rectangle features, references that may
// name a stored detector instead of a feature, and the mirror image of a
// feature's landmark graph.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SCAN_SUPPORT_H_
#define VISION_ZENDRIK_LEGACY_VPF_SCAN_SUPPORT_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"

// Walks the windows of the scanner's current scale and calls evaluateA()
// at each. Below a stride of 2, or without a pre feature, every window of
// the walk from the region minimum (next(1)). Otherwise the grid points
// (x0, y0) = (h + i p, h + j p), h = p >> 1, up to the work size minus the
// patch minus h; where the pre feature's activity exceeds preActivityA, the
// p x p block from (x0 - h, y0 - h) is evaluated, skipping positions the
// scanner refuses.
template <class Evaluate>
void vpf_scanWindows(const vpf_SatScanner& scannerA, int32 strideA, float preActivityA,
                     const vpf_Feature* preA, float minVarA, Evaluate evaluateA) {
  scannerA.resetScan();
  if (strideA < 2 || preA == nullptr) {
    do {
      evaluateA();
    } while (scannerA.next(1));
    return;
  }
  int32 h = strideA >> 1;
  int32 maxY = scannerA.workHeight() - scannerA.patchHeightE - h;
  int32 maxX = scannerA.workWidth() - scannerA.patchWidthE - h;
  for (int32 y0 = h; y0 <= maxY; y0 += strideA) {
    for (int32 x0 = h; x0 <= maxX; x0 += strideA) {
      if (!scannerA.goTo(x0, y0)) continue;
      if (!(scannerA.activity(*preA, minVarA) > preActivityA)) continue;
      for (int32 y = y0 - h; y < y0 - h + strideA; ++y) {
        for (int32 x = x0 - h; x < x0 - h + strideA; ++x) {
          if (scannerA.goTo(x, y)) evaluateA();
        }
      }
    }
  }
}

// The detection record of the scanner's current window: upper-left corner
// and scale ((x - bw) s, (y - bh) s, s) in source coordinates.
ets_Float3DVec vpf_windowPosition(const vpf_SatScanner& scannerA);

// Takes the record as a hit when the activity is 0 or more and as the best
// candidate when activityA exceeds the best one's.
void vpf_recordWindow(const vde_DetInfo& infoA, float activityA, vde_DetInfoArr& hitsA,
                      vde_DetInfo& bestA);

// The detectors' confidence of an activity: tanh(activity / 200), rounded
// to single precision.
float vpf_confidence(float activityA);

// Replaces a referenced rectangle feature by its compact form; an array or
// list becomes an array copy whose rectangle features are compacted; other
// objects stay.
void vpf_compactFeatureRef(ebs_ObjectRef& refA);

// Refuses (ert_Error naming functionA) a roll estimator reference that
// holds anything but a vpf_RollEstimator; an empty one passes.
void vpf_checkRollEstimator(const char* functionA, const ebs_ObjectRef& estimatorA);

// With a roll estimator and rollFeaturesA > 0, replaces each hit's roll by
// the estimate within 90 / rollFeaturesA degrees around it, at the hit's
// scan position.
void vpf_estimateRolls(const vpf_SatScanner& scannerA, const ebs_ObjectRef& estimatorA,
                       int32 rollFeaturesA, vde_DetInfoArr& hitsA);

// The mirror image of a landmark graph in a patch of width widthA: x
// becomes width - x; node ids 0 and 1 are exchanged, as are 240 and 241.
void vpf_mirrorGraph(egp_SpatialGraph& graphA, int32 widthA);

// The feature or collection a reference names: a stored vpf_SatDetector
// (and, for the pyramid feature, a vpf_PyramidSatDetector) stands for its
// "feature =" reference, also inside a collection; a vpf_Feature or
// collection for itself; anything else raises ert_Error.
void vpf_SatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA);
void vpf_PyramidSatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA);
// The graph a reference names: a stored vpf_SatDetector stands for its
// reference graph; a spatial graph for itself.
void vpf_SatFeature_readGraph(esm_InStream& inA, ebs_ObjectRef& refA);

// The element objects of a feature reference: the collection's elements in
// order, or the object alone; each must be a vpf_Feature (ert_Error naming
// functionA otherwise), or empty when allowEmptyA. An empty reference gives
// none.
void vpf_featureChannels(const ebs_ObjectRef& refA, ebs_ObjectArr& channelsA,
                         const char* functionA, bool allowEmptyA = false);

// The collection a reference holds, or null.
const ebs_ObjectCollection* vpf_collectionOf(const ebs_ObjectRef& refA);

// The feature a reference holds, or element 0 of the collection it holds;
// null when that is missing or no vpf_Feature.
const vpf_Feature* vpf_firstFeature(const ebs_ObjectRef& refA);

// A value rounded to the nearest integer (ties to even) and wrapped to a
// 16-bit value.
inline int32 vpf_rounded(float valueA) { return static_cast<int16>(ebs_roundEvenToInt32(valueA)); }

// The node selection of every node of a graph.
inline const ebs_BitField vpf_allNodesG(0xFFFFFFFFu);

#endif  // VISION_ZENDRIK_LEGACY_VPF_SCAN_SUPPORT_H_
