// Gray patches at the cues of a cue model, and the pose-normalising patch
// creator.
//
// A cue's patch is square, n = 2 radius (rounded, halves to even) pixels a
// side, centred at the cue's position; an in-plane map takes image offsets
// to patch offsets (it undoes the tilt of the surface under the cue), and
// the patch is warped bilinearly with the image's edge pixels repeated. A
// cue with negative spin (a mirrored cue) gives the patch mirrored left to
// right. Its plain vector is the n^2 gray values, row by row, less their
// mean and scaled to unit length (a uniform patch gives zeros); a vector
// map held by the cue transforms it last.
//
// vfv_PatchFvc (class id 0x428009) builds its own roll-free face image (see
// PoseFrame.h) and samples every cue of its model and the cue's mirror image
// about x = 0 there, each placed by the posed reference graph and a
// residual radial-basis warp, its surface turned towards the viewer by at
// most "max depth angle" degrees. The two vectors of a pair are weighted by
// exp(-weight exp z) of their posed normals' z, normalised to sum 1. The
// vector is cue 0, its mirror, cue 1, ..., through the optional vector map;
// the confidence is 1. All cues must have one radius. Record version 1.00,
// no braces: "ref graph", "eye distance", "border", "cue model", "hist
// equalization", "max depth angle", "weight exp", "vector map", keys padded
// to 20 characters with " = ", every key required in this order. References
// read must hold a graph, a cue model and a vector map, else the record is
// refused and the creator keeps its settings.
#ifndef VISION_ZENDRIK_LEGACY_VFV_PATCH_FVC_H_
#define VISION_ZENDRIK_LEGACY_VFV_PATCH_FVC_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ets/Float2DMat.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"
#include "vision/zendrik_legacy/vfv/CueModelFvc.h"
#include "vision/zendrik_legacy/vfv/PoseFrame.h"

// The side of a cue's patch; a radius below 1 raises "<functionA>:\nradius
// < 1", one whose patch would exceed 32768 pixels a side "...radius too
// large".
int32 vfv_patchSide(float radiusA, const char* functionA);

// patchA becomes the sideA x sideA patch of imageA under x -> mapA (x - pA)
// + (c, c), c = (sideA - 1) / 2, mirrored left to right with mirrorA.
void vfv_warpPatch(const eim_ByteImage& imageA, const ets_Float2DVec& pA,
                   const ets_Float2DMat& mapA, int32 sideA, bool mirrorA, ebs_ByteArr& bufA,
                   eim_ByteImage& patchA);

// The patch's gray values less their mean, at unit length unless all zero.
void vfv_patchVector(const eim_ByteImage& patchA, ets_FloatVec& vecA);

// vecA through the cue's vector map, when it holds one; another class raises
// "<functionA>:\ninvalid vector map <class>".
void vfv_mapByCue(const vfv_CueInfo& cueA, ets_FloatVec& vecA, const char* functionA);

class vfv_PatchFvc : public vfv_CueModelFvc, public vfv_PoseSampler {
 public:
  vfv_PatchFvc();
  vfv_PatchFvc(const vfv_PatchFvc& creatorA);
  explicit vfv_PatchFvc(const ebs_Object& objectA);
  ~vfv_PatchFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  // The settings; the work members are not copied.
  virtual vfv_PatchFvc& operator=(const vfv_PatchFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // Twice the cue model's block i (the cue and its mirror).
  virtual int32 vecSize(int32 indexA) const;
  // The unit, mean-free patch vector of one cue whose position lies in the
  // reference frame: posed by poseA, then warped by warpA into faceA.
  void getData(const vfv_CueInfo& cueA, const eim_ByteImage& faceA, const ets_Float3DAlt& poseA,
               const ets_VectorMap2D& warpA, ets_FloatVec& vecA) const;

  const vfv_CueModel& cueModel() const override;
  void cueModel(const vfv_CueModel& modelA) override { cueModelE = modelA; }

  // The face image and the patch the last process sampled.
  const eim_ByteImage& faceImage() const { return frameE.imageE; }
  const eim_ByteImage& patchImage() const { return patchE; }

  // The other settings are those of vfv_PoseSampler.
  float maxDepthAngleE;

 protected:
  // All cues must have one radius.
  void checkCues(const vfv_SymCueModel& symA, const char* functionA) const override;
  void sampleCue(const vfv_CueInfo& cueA, const ets_Float3DAlt& poseA,
                 ets_FloatVec& vecA) const override;

 private:
  mutable eim_ByteImage patchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFV_PATCH_FVC_H_
