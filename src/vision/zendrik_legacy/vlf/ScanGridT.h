// The scan steps that the gray and colour cascade detectors share, over
// either module's channel arrays.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SCAN_GRID_T_H_
#define VISION_ZENDRIK_LEGACY_VLF_SCAN_GRID_T_H_

#include <algorithm>

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vlf/ScanHits.h"

// Prepares both channel arrays for the roll range and clips the main
// cascades by max(0, sensitivityA) stages; a non-empty array of another
// patch size raises "patch size mismatch" naming functionA.
template <class ChannelArr>
void vlf_initChannels(const ChannelArr& preA, const ChannelArr& mainA, float minRollA,
                      float maxRollA, int32 patchWidthA, int32 patchHeightA, int32 sensitivityA,
                      const char* functionA) {
  const float range = std::max(0.0f, maxRollA - minRollA);
  preA.init(minRollA, range, patchWidthA, patchHeightA);
  mainA.init(minRollA, range, patchWidthA, patchHeightA);
  mainA.clippedStages(std::max(0, sensitivityA));
  for (const ChannelArr* arr : {&preA, &mainA}) {
    if (arr->channels() > 0 &&
        (arr->patchWidth() != patchWidthA || arr->patchHeight() != patchHeightA)) {
      throw ert_Error("%s:\npatch size mismatch", functionA);
    }
  }
}

// The grid step of a scan: the stride of the first pre channel, else of the
// first main channel; "no active channels" without main channels and an
// error for a stride that would not move.
template <class ChannelArr>
int32 vlf_scanStride(const ChannelArr& preA, const ChannelArr& mainA, const char* functionA) {
  if (mainA.channels() == 0) throw ert_Error("%s:\nno active channels", functionA);
  const int32 stride = preA.channels() > 0 ? preA.channel(0).stride() : mainA.channel(0).stride();
  if (stride <= 0) throw ert_Error("%s:\nstride (%i) must be positive", functionA, stride);
  return stride;
}

// One work image scanned on the grid half .. limit in steps of the stride,
// rows outside: with pre channels a blind test, the quick test and the main
// channels on the neighbourhood of each accepted position; without, the
// main channels on the grid. atA(x, y) gives the patch at a position,
// beforeRowA(y) runs before each grid row, stopA() ends the scan between
// rows.
template <class ChannelArr, class PatchAt, class BeforeRow, class Stop, class Detector>
void vlf_scanGrid(const ChannelArr& preA, const ChannelArr& mainA, int32 strideA, int32 xLimitA,
                  int32 yLimitA, float minVarianceA, vlf_BlindRows& blindA, PatchAt atA,
                  BeforeRow beforeRowA, Stop stopA, const Detector& detectorA) {
  const bool pre = preA.channels() > 0;
  const int32 half = strideA >> 1;
  for (int32 y = half; y <= yLimitA - half && !stopA(); y += strideA) {
    beforeRowA(y);
    const bool blindRow = pre && blindA.row(y);
    for (int32 x = half; x <= xLimitA - half; x += strideA) {
      if (!pre) {
        mainA.evaluate(atA(x, y), detectorA);
        continue;
      }
      if (blindRow && blindA.position(x)) continue;
      if (preA.quickEvaluate(atA(x, y), minVarianceA) <= 0) continue;
      mainA.associate(preA);
      for (int32 y2 = y - half; y2 <= y + half; ++y2) {
        for (int32 x2 = x - half; x2 <= x + half; ++x2) mainA.assocEvaluate(atA(x2, y2), detectorA);
      }
    }
  }
}

// The hits clustered; each cluster of at least minClusterA hits averaged
// (averageA(hits, indices, offset, size)), finished (finishA(detection)) and
// appended. With no detection, the best candidate at activity -1.
template <class Average, class Finish>
void vlf_clusterDetections(const vlf_ScanHits& hitsA, float overlapThrA, int32 patchWidthA,
                           int32 patchHeightA, int32 minClusterA, Average averageA, Finish finishA,
                           vde_DetInfoArr& infoArrA) {
  infoArrA.shrink(0);
  const vde_DetInfoArr& hits = hitsA.hits();
  if (hits.size() > 0) {
    ebs_IntArr indices;
    ebs_IntArr sizes;
    const int32 clusters =
        hits.createClusters(overlapThrA, patchWidthA, patchHeightA, indices, sizes);
    int32 offset = 0;
    for (int32 c = 0; c < clusters; ++c) {
      const int32 size = sizes[c];
      if (size >= minClusterA) {
        vde_DetInfo d = averageA(hits, indices, offset, size);
        finishA(d);
        infoArrA.add(d);
      }
      offset += size;
    }
  }
}

// A cluster's detection finished by a gray scanning detector: moved by the
// region's corner, its roll refined when refineOnA (refineA(detection)),
// its activity mapped to tanh(0.00005 sum) and its pan and tilt mapped
// through the angle maps (AngleMap) that are set.
template <class AngleMap, class Refine>
void vlf_finishDetection(vde_DetInfo& dA, const ets_IntRect& regionA, bool refineOnA,
                         Refine refineA, const ebs_ObjectRef& panMapA,
                         const ebs_ObjectRef& tiltMapA) {
  dA.ulsE.xE += static_cast<float>(regionA.vecMinE.xE);
  dA.ulsE.yE += static_cast<float>(regionA.vecMinE.yE);
  if (refineOnA) dA = refineA(dA);
  dA.actE = vlf_detectionActivity(dA.actE);
  if (!panMapA.empty()) dA.panE = static_cast<const AngleMap*>(panMapA.ptr())->map(dA.panE);
  if (!tiltMapA.empty()) dA.tiltE = static_cast<const AngleMap*>(tiltMapA.ptr())->map(dA.tiltE);
}

// Appends the best candidate at activity -1 when the list is empty.
inline void vlf_addFallback(const vlf_ScanHits& hitsA, vde_DetInfoArr& infoArrA) {
  if (infoArrA.size() > 0) return;
  vde_DetInfo best = hitsA.best();
  best.actE = -1.0f;
  infoArrA.add(best);
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_SCAN_GRID_T_H_
