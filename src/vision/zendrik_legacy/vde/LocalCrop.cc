/*
 * Places a reference graph on a face, cuts a work image around its scan positions, and later
 * carries the scanned result back into image coordinates. vde_cutLocalCrop fills the vde_LocalCrop
 * (alignment, placed reference graph, start positions) and the work image. vde_placeLocalResult
 * reads that same crop state, so it has to run after the cut. It undoes the crop's shift and
 * alignment and rebuilds the shared warp object from the start positions onto the found ones.
 */
#include "vision/zendrik_legacy/vde/LocalCrop.h"

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialMap.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"

namespace {

// The class id used to check that an attached shape map is an egp_SpatialMap.
const ebs_ClassId& spatialMapRow() { return egp_classIdArrG[0x12]; }

// Passed as the node selection to every transform and move below.
const ebs_BitField allNodes() { return ebs_BitField(vde_ALL_BITS); }

}  // namespace

void vde_cutLocalCrop(const char* functionA, const eim_ByteImage& imageA,
                      const egp_SpatialGraph& inGraphA, const egp_SpatialGraph& refA,
                      const ege_Cluster2D& positionsA, float marginXA, float marginYA,
                      float warpScaleThresholdA, bool interpolatedA, ege_RBFMap2D& warpA,
                      ebs_ByteArr& bufferA, eim_ByteImage& workA, vde_LocalCrop& cropA) {
  // alignE keeps this fit so that vde_placeLocalResult can map the result back by its inverse.
  cropA.alignE = egp_float2DAlt(inGraphA, refA, ets_RIGID_MIRROR);
  egp_SpatialGraph aligned(inGraphA);
  aligned.transformXY(cropA.alignE, allNodes());
  egp_rbfMap2D(refA, aligned, warpA, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  // The start positions and graphE go through the same warp, so both end up in one frame.
  warpA.map(positionsA, cropA.startE);
  cropA.graphE = refA;
  cropA.graphE.transformXY(warpA, allNodes());

  const ets_FloatRect box = vde_localWarpBox(functionA, cropA.startE, marginXA, marginYA);
  // Moving by minus the box's lower corner puts that corner at the origin. For example, a box from
  // (40, 60) to (140, 180) gives the shift (-40, -60). Starts, graph and alignE all take the
  // shift, so they stay consistent with workA.
  const ets_Float2DVec shift(-box.vecMinE.xE, -box.vecMinE.yE);
  cropA.startE.move(shift);
  cropA.graphE.moveXY(shift, allNodes());
  cropA.alignE.vecE += shift;
  eim_filterWarp(workA, imageA, cropA.alignE, ebs_truncToInt32(box.vecMaxE.xE - box.vecMinE.xE),
                 ebs_truncToInt32(box.vecMaxE.yE - box.vecMinE.yE), bufferA, warpScaleThresholdA,
                 interpolatedA, false);
}

void vde_placeLocalResult(const char* functionA, const ege_Cluster2D& startsA,
                          const ege_Cluster2D& foundA, ege_RBFMap2D& warpA, vde_LocalCrop& cropA,
                          const egp_SpatialGraph& inGraphA, bool keepInputNodesA,
                          const ebs_ObjectRef& shapeMapA, const ets_Float3DVec& poseA,
                          egp_SpatialGraph& outGraphA) {
  warpA.srcCluster(startsA, true);
  warpA.dstCluster(foundA, true);
  warpA.type(ege_RBF_LINEAR);
  warpA.altType(ets_RIGID_MIRROR);
  warpA.init();
  egp_SpatialGraph& work = cropA.graphE;
  // The found positions are in work-image coordinates, so this warp has to run before the inverse
  // alignment.
  work.transformXY(warpA, allNodes());
  work.transformXY(cropA.alignE.inverted(), allNodes());

  // Input nodes are added after the back transform, so they keep their image positions unchanged.
  if (keepInputNodesA) {
    for (int32 i = 0; i < inGraphA.numberOfNodes(); ++i) {
      // A reference node wins over an input node with the same id.
      if (work.index(inGraphA.id(i)) >= 0) continue;
      egp_SpatialNode& node = work.addNode();
      node = *inGraphA.node(i);
    }
  }
  if (!shapeMapA.empty()) {
    const egp_SpatialMap* map = ebs_objectAs<egp_SpatialMap>(*shapeMapA.ptr(), spatialMapRow());
    if (map == nullptr) {
      throw ert_Error("%s:\nwrong shape map attached (%s)", functionA,
                      shapeMapA.ptr()->pid().name());
    }
    // The shape map is applied after the append, so appended nodes pass through it too.
    work = (*map)(work);
  }
  outGraphA = work;
  outGraphA.principalMat(vde_poseMat(poseA, vde_EULER_CONVENTION_0));
}
