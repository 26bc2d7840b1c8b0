// The frame in which the landmark refiners that scan one window per scan
// node work: the face is aligned to the refiner's reference graph, the scan
// nodes are placed on it, and only a crop around them is warped out of the
// image; after the scan the reference graph follows the found points and
// goes back into image coordinates.
//
// vde_cutLocalCrop: A = the rigid-with-mirror fit of the input graph onto the
// reference over their shared ids; the radial-basis warp (linear kernel,
// rigid-with-mirror affine part) of the reference onto the aligned input
// places the scan positions (the start positions) and the reference graph;
// the crop is their bounding box grown by the margins (vde_localWarpBox),
// and A then maps image coordinates into it. The work image is the crop
// warped out of the image.
//
// vde_placeLocalResult: the crop graph follows the warp from the start
// positions onto the found ones and is mapped back by the inverse of A;
// with keepInputNodesA the input nodes whose ids it lacks are appended; a
// shape map, when set, must be an egp_SpatialMap (else ert_Error "%s:\nwrong
// shape map attached (%s)" naming functionA) and is applied; the result's
// principal matrix is the pose poseA (Euler convention 0).
#ifndef VISION_ZENDRIK_LEGACY_VDE_LOCAL_CROP_H_
#define VISION_ZENDRIK_LEGACY_VDE_LOCAL_CROP_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"

struct vde_LocalCrop {
  // Image coordinates into the work image.
  ets_Float2DAlt alignE;
  // The reference graph placed on the face, in work-image coordinates.
  egp_SpatialGraph graphE;
  // The scan nodes' start positions in the work image.
  ege_Cluster2D startE;
};

void vde_cutLocalCrop(const char* functionA, const eim_ByteImage& imageA,
                      const egp_SpatialGraph& inGraphA, const egp_SpatialGraph& refA,
                      const ege_Cluster2D& positionsA, float marginXA, float marginYA,
                      float warpScaleThresholdA, bool interpolatedA, ege_RBFMap2D& warpA,
                      ebs_ByteArr& bufferA, eim_ByteImage& workA, vde_LocalCrop& cropA);

void vde_placeLocalResult(const char* functionA, const ege_Cluster2D& startsA,
                          const ege_Cluster2D& foundA, ege_RBFMap2D& warpA, vde_LocalCrop& cropA,
                          const egp_SpatialGraph& inGraphA, bool keepInputNodesA,
                          const ebs_ObjectRef& shapeMapA, const ets_Float3DVec& poseA,
                          egp_SpatialGraph& outGraphA);

#endif  // VISION_ZENDRIK_LEGACY_VDE_LOCAL_CROP_H_
