// vfr_HighResFeatureVectorCreator (class id 0x401025): fine skin and
// texture detail. The reference graph, scaled to the eye distance, is laid
// onto the face (by an RBF warp of the image, or by a rigid warp and the
// graph deformed instead); around each node with the patch bit (every node
// for -1) a P x P patch is faded towards its mean, normalised and Fourier
// transformed; the radius-weighted magnitudes of the upper half of its
// spectrum inside the ring [f min, f max) (fractions of pi) form one
// unit-length block per node. The vector is by default scaled to unit
// length and optionally mapped. The radial profile of all the spectra,
// compared with a stored profile, gives the confidence through a logistic
// function (1 without a stored profile).
//
// Record after the class header: the version 1.02 (number only), then "ref
// graph = ", "eye distance = ", "patch width = ", "patch bit = ", "warp
// image = ", "f min = ", "f max = " (keys padded to 15 characters),
// "normalize vector = ", "vector map = " (19), "frq profile vec = " (a
// whole ets_FloatVec record) and "conf fermi factor = " (20); binary the
// values alone. Version 1.01 lacks the warp flag; version 1.00 ends after
// the vector map.
#ifndef VISION_ZENDRIK_LEGACY_VFR_HIGH_RES_CREATOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_HIGH_RES_CREATOR_H_

#include "vision/zendrik_legacy/egc/FrqTrafo.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"

class vfr_HighResFeatureVectorCreator : public vfr_FeatureVectorCreator {
 public:
  vfr_HighResFeatureVectorCreator();
  vfr_HighResFeatureVectorCreator(const vfr_HighResFeatureVectorCreator& creatorA);
  explicit vfr_HighResFeatureVectorCreator(const ebs_Object& objectA);
  ~vfr_HighResFeatureVectorCreator() override {}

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
  // Needs a byte image and a reference graph with eye nodes; the patch
  // width must suit the FFT (a power of two of at least 8). Returns the
  // confidence.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The settings; the work members are not copied.
  virtual vfr_HighResFeatureVectorCreator& operator=(
      const vfr_HighResFeatureVectorCreator& creatorA);

  // The number of values per patch node: the cells of the upper half of a
  // patch spectrum inside the ring; 0 for a patch width below 2.
  int32 patchVecSize() const;

  ebs_ObjectRef refGraphE;
  float eyeDistanceE;
  int32 patchWidthE;
  int32 patchBitE;
  bool warpImageE;
  float fMinE;
  float fMaxE;
  ebs_ObjectRef vectorMapE;
  bool normalizeVectorE;
  ets_FloatVec frqProfileVecE;
  float confFermiFactorE;

 private:
  // The ring limits in spectrum cells for a half width halfA.
  void ring(int32 halfA, float& loA, float& hiA) const;

  mutable egp_SpatialGraph workGraphE;
  mutable ege_RBFMap2D rbfE;
  mutable eim_ByteImage workImageE;
  mutable eim_FloatImage patchE;
  mutable eim_FloatImage spectrumE;
  mutable egc_FFT2D fftE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_HIGH_RES_CREATOR_H_
