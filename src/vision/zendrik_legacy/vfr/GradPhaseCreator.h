// vfr_GradPhaseFeatureVectorCreator (class id 0x401037): a feature vector
// of Gabor phase residuals. The face is normalised as by the Gabor creator;
// then, level by level of a compact kernel set, jets are taken at each
// selected reference node and at M points on a ring around it (radius in
// wavelengths of the level), and per direction the vector holds the phase
// difference from the node to each ring point (and, with triangles, from
// the previous ring point) less the shift the kernel's wave vector
// predicts, in radians. Mirrored nodes sample a mirrored ring with
// mirrored directions. Not normalised; optionally mapped. Confidence 1;
// the block size is the number of kernels.
//
// Record after the class header: the version 1.02 (number only), then
// "gabor param = ", "ref graph = ", "filter bit = ", "mirror bit = ", "eye
// distance = ", "work width = ", "background suppression = ", "hist
// equalization = ", "radius = ", "displacements = ", "triangles = ",
// "vector map = ", keys padded to 25 characters; binary the values alone.
// Version 1.01 lacks the background suppression, 1.00 also the triangles.
#ifndef VISION_ZENDRIK_LEGACY_VFR_GRAD_PHASE_CREATOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_GRAD_PHASE_CREATOR_H_

#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"
#include "vision/zendrik_legacy/vfr/GaborFrame.h"

class vfr_GradPhaseFeatureVectorCreator : public vfr_FeatureVectorCreator, public vfr_GaborFrame {
 public:
  vfr_GradPhaseFeatureVectorCreator();
  vfr_GradPhaseFeatureVectorCreator(const vfr_GradPhaseFeatureVectorCreator& creatorA);
  explicit vfr_GradPhaseFeatureVectorCreator(const ebs_Object& objectA);
  ~vfr_GradPhaseFeatureVectorCreator() override {}

  // Accepts this class and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfr_FeatureVectorCreator& operator=(const vfr_FeatureVectorCreator& creatorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using vfr_FeatureVectorCreator::process;
  // Needs a byte image, a reference graph with eye nodes and a compact
  // kernel set (checked after the vector is sized and zeroed); a vector
  // size below 0 or beyond 2^31 - 1 raises ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  int32 blockSize() const override { return gaborParamE.size(); }
  // The settings; the work members are not copied.
  virtual vfr_GradPhaseFeatureVectorCreator& operator=(
      const vfr_GradPhaseFeatureVectorCreator& creatorA);

  float radiusE;
  int32 displacementsE;
  bool trianglesE;

 private:
  mutable egc_GaborParam levelParamE;
  mutable ege_Cluster2D ringE;
};

// A phase difference in units of pi / 32768 wrapped into -32768 .. 32767.
int16 vfr_wrapPhase(int64 unitsA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_GRAD_PHASE_CREATOR_H_
