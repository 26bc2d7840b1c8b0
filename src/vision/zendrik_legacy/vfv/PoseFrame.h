// How the pose-normalising creators (the advanced Gabor creator and the
// patch creator) and the compact creator bring a face into the frame of
// their reference graph, and what the pose-normalising creators share
// (vfv_PoseSampler).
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
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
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

// The settings and the sampling of the pose-normalising creators
// (vfv_AdvancedFvc, vfv_PatchFvc), but for their depth angle, whose key and
// field are their own. A face gives the vector of the cue pairs (cue i and
// its mirror about x = 0) sampled in the roll-free face image, the two
// vectors of a pair weighted by exp(-weight exp z) of their posed normals'
// z, normalised to sum 1; the assembled vector goes through the optional
// vector map and the confidence is 1.
class vfv_PoseSampler {
 public:
  vfv_PoseSampler()
      : eyeDistanceE(50.0f), borderE(0.0f), histEqualizationE(true), weightExpE(1.0f) {}
  vfv_PoseSampler(const vfv_PoseSampler& samplerA) : vfv_PoseSampler() {
    copyPoseSettings(samplerA);
  }
  vfv_PoseSampler& operator=(const vfv_PoseSampler&) = delete;
  virtual ~vfv_PoseSampler() {}

  ebs_ObjectRef refGraphE;
  float eyeDistanceE;
  float borderE;
  ebs_ObjectRef cueModelE;
  bool histEqualizationE;
  float weightExpE;
  ebs_ObjectRef vectorMapE;

 protected:
  void copyPoseSettings(const vfv_PoseSampler& samplerA);
  // The record fields in order, keys padded to keyWidthA characters with
  // " = ": "ref graph", "eye distance", "border", "cue model", "hist
  // equalization", the depth angle under depthKeyA, "weight exp", "vector
  // map".
  void writePoseSettings(esm_OutStream& outA, int32 keyWidthA, const char* depthKeyA,
                         float depthA) const;
  // Reads the fields (every key required, in order), the depth angle into
  // depthA, and refuses references that hold no graph, cue model or vector
  // map, naming functionA.
  void readPoseSettings(esm_InStream& inA, const char* depthKeyA, float& depthA,
                        const char* functionA);
  // The vector of the face on imageA with landmarks graphA (see above); a
  // model without cues gives an empty vector. Errors name functionA.
  float sampleFace(const eim_Image& imageA, const egp_SpatialGraph& graphA, ets_FloatVec& vecA,
                   const char* functionA) const;
  // Refuses cues the creator cannot sample, once the face is in frameE.
  virtual void checkCues(const vfv_SymCueModel&, const char*) const {}
  // The vector of one cue, its position in the reference frame posed by
  // poseA into frameE.
  virtual void sampleCue(const vfv_CueInfo& cueA, const ets_Float3DAlt& poseA,
                         ets_FloatVec& vecA) const = 0;

  mutable vfv_PoseFrame frameE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFV_POSE_FRAME_H_
