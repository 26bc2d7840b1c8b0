// vfr_GaborFeatureVectorCreator (class id 0x401022): a feature vector of
// Gabor jets. The face is normalised onto the reference graph (scaled to
// the eye distance, centred in a work-width square, laid onto the face's
// landmarks); jets are taken at the reference nodes that carry the filter
// bit (all nodes for -1), those of nodes with the mirror bit mirrored
// (directions 1 .. D-1 reversed within each level, the phase of direction 0
// negated; needs a compact kernel set); the vector holds magnitudes and/or
// phases in radians as the data type says, by default at unit length, and
// optionally goes through a vector map. Confidence 1; the block size is the
// jet length.
//
// Record after the class header: the version 1.04 (number only), then
// "gabor param = ", "ref graph = ", "filter bit = ", "mirror bit = ", "eye
// distance = ", "work width = ", "background suppression = ", "hist
// equalization = ", "cmpl vec data type = " (the name), "normalize vector
// = ", "vector map = ", keys padded to 24 characters; binary the values
// alone. Older records lack the filter bit (below 1.02), the mirror bit
// (below 1.03), the background suppression (below 1.04) and the data type
// (1.00).
#ifndef VISION_ZENDRIK_LEGACY_VFR_GABOR_CREATOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_GABOR_CREATOR_H_

#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"
#include "vision/zendrik_legacy/vfr/GaborFrame.h"
#include "vision/zendrik_legacy/vfr/SimTypes.h"

class vfr_GaborFeatureVectorCreator : public vfr_FeatureVectorCreator, public vfr_GaborFrame {
 public:
  vfr_GaborFeatureVectorCreator();
  vfr_GaborFeatureVectorCreator(const vfr_GaborFeatureVectorCreator& creatorA);
  explicit vfr_GaborFeatureVectorCreator(const ebs_Object& objectA);
  ~vfr_GaborFeatureVectorCreator() override {}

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
  // Needs a byte image and a reference graph with eye nodes; mirroring
  // needs a compact kernel set and a jet for every mirrored node; a data
  // type without name raises ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The number of kernels.
  int32 blockSize() const override { return gaborParamE.size(); }
  // The settings; the work members are not copied.
  virtual vfr_GaborFeatureVectorCreator& operator=(const vfr_GaborFeatureVectorCreator& creatorA);

  vfr_CmplVecDataType cmplVecDataTypeE;
  bool normalizeVectorE;
};

// A jet of a compact kernel set (levelsA x directionsA elements) mirrored
// at the vertical axis: per level, directions 1 .. D-1 reversed (with at
// least 3 directions) and the phase of direction 0 negated (-pi stays).
void vfr_mirrorJet(ebs_AbsPhase* jetA, int32 levelsA, int32 directionsA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_GABOR_CREATOR_H_
