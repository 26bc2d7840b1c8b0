// How the pose-normalising creators (the advanced Gabor creator and the
// patch creator) and the compact creator bring a face into the frame of
// their reference graph.
//
// The reference graph is centred on the mean of its nodes and scaled about
// the origin so that its eye nodes (ids 0 and 1) lie the eye distance apart
// in 3D; a rigid fit poses it onto the face's landmarks. The pose-normalised
// face image keeps the face's tilt and pan but not its roll: it covers the
// posed cues of a model (grown by a border), and the reference graph is laid
// onto the landmarks in it by a rigid fit and a linear radial-basis warp.
#ifndef VISION_ZENDRIK_LEGACY_VFV_POSE_FRAME_H_
#define VISION_ZENDRIK_LEGACY_VFV_POSE_FRAME_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/vfv/CueModel.h"

// refA becomes the normalised reference graph; returns the rigid pose that
// lays it onto graphA. An empty reference, and a graph without both eye
// nodes, raise ert_Error naming functionA ("no reference graph",
// "reference graph has no eye nodes").
ets_Float3DAlt vfv_normalizedReference(const ebs_ObjectRef& refGraphA, float eyeDistanceA,
                                       const egp_SpatialGraph& graphA, const char* functionA,
                                       egp_SpatialGraph& refA);

// refA posed onto the landmarks by a rigid fit (returned) and the linear
// radial-basis warp rbfA from its posed x-y positions onto theirs.
ets_Float3DAlt vfv_layOnto(const egp_SpatialGraph& landmarksA, egp_SpatialGraph& refA,
                           ege_RBFMap2D& rbfA);

// Every node moved in x and y.
void vfv_moveNodesXY(egp_SpatialGraph& graphA, float dxA, float dyA);

// The z component of the posed surface normal at unit length: -1 facing
// the viewer.
float vfv_facing(const ets_Float3DMat& poseA, const ets_Float3DVec& surfaceA);

struct vfv_PoseFrame {
  // With refE normalised and poseA its pose onto graphA: imageE becomes the
  // roll-free face image around the cues of cuesA (posed, grown by borderA),
  // equalised when asked; refE and rbfE are laid onto the landmarks there.
  // Returns the pose of refE in imageE. An image beyond int32 pixels a side
  // raises ert_Error naming functionA.
  ets_Float3DAlt normalize(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                           const ets_Float3DAlt& poseA, const vfv_CueModel& cuesA, float borderA,
                           bool histEqualizationA, const char* functionA);

  egp_SpatialGraph refE;
  ege_RBFMap2D rbfE;
  eim_ByteImage imageE;
  eim_HistEqualization histEqualizationE;
  ebs_ByteArr scratchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFV_POSE_FRAME_H_
