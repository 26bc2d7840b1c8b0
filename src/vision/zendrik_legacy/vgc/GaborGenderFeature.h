// The two gender features of vgc_Classifier that look at Gabor jets of a
// pose-normalised face. Both align the face's landmark graph rigidly onto a
// reference graph, warp the face into a square work image and sample jets
// of the abs-phase spatial cue image there.
//
// - vgc_GaborGenderFeature (class 0x424003) samples a G x G grid of the
//   128 x 128 work image (G = patch width / levels, grid step 128 / G, the
//   first point at half a step), lays the jet magnitudes out as a byte patch
//   (one B x B tile per level and orientation, B = patch width /
//   orientations; byte = min(255, trunc(255 magnitude))) and lets the boosted
//   feature that the first element of "feature arr" holds score the patch.
//   Record (version 1.01, number only): "feature arr = ", "patch width = ",
//   "patch height = ", "ref graph = ", "levels = ", "orientations = ".
//   Reading refuses a first element that is no vpf_Feature, a feature patch
//   that does not fit the patch, and tiles that do not fit (B levels above
//   the width, B orientations above the height, B above G, G below 1).
// - vgc_LogLossGaborFeature (class 0x424004) samples jets at chosen points
//   and sums weight i x mag[a_i] x mag[b_i] (mag[b_i] taken as 1 for
//   b_i = -1) over its terms, times "score adjust factor". Record (version
//   1.00, number only): "feature dimension = ", "feature indices = ",
//   "feature weights = ", "gabor locations = ", "ref graph = ", "levels = ",
//   "orientations = ", "maximum = ", "factor = ", "sigma = ", "precision = ",
//   "work size = ", "score adjust factor = ". Reading runs init(), which
//   refuses inconsistent dimensions, term counts and indices.
//
// calculateGenderScore is const but writes the working state (work image,
// jets, patch), so one feature object serves one thread at a time.
#ifndef VISION_ZENDRIK_LEGACY_VGC_GABOR_GENDER_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VGC_GABOR_GENDER_FEATURE_H_

#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"

class vgc_GaborGenderFeature : public ebs_Object {
 public:
  // The side of the work image.
  static constexpr int32 WORK_SIZE = 128;

  vgc_GaborGenderFeature();
  vgc_GaborGenderFeature(const vgc_GaborGenderFeature& featureA);
  explicit vgc_GaborGenderFeature(const ebs_Object& objectA);
  ~vgc_GaborGenderFeature() override {}

  // Accepts vgc_GaborGenderFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A refused record leaves the feature as it was.
  esm_InStream& read(esm_InStream& inA) override;
  // Copies the streamed fields; the copy prepares itself again.
  virtual vgc_GaborGenderFeature& operator=(const vgc_GaborGenderFeature& featureA);

  // Sizes the patch, the grid and the Gabor kernels once after each read or
  // assignment; a layout that reading would refuse raises ert_Error.
  void init() const;
  // The feature's score of the face that the graph locates in the image, in
  // (-1, 1). Errors of the alignment and of the feature propagate.
  float calculateGenderScore(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA) const;
  // Lays the magnitudes of jets sampled at the grid points (in grid order)
  // out as the patch that the boosted feature scores.
  void fillPatch(const egc_APhHomCueArr& jetsA) const;

  // What is wrong with the configuration; empty when nothing is.
  std::string layoutFault() const;
  // Working state of the last init() and score.
  const std::vector<uint8>& patch() const { return patchE; }
  const ege_Cluster2D& grid() const { return gridE; }

  ebs_ObjectArr featureArrE;
  int32 patchWidthE;
  int32 patchHeightE;
  egp_SpatialGraph refGraphE;
  int32 levelsE;
  int32 orientationsE;

 private:
  mutable bool initialisedE;
  mutable std::vector<uint8> patchE;
  mutable int32 stepE;
  mutable ege_Cluster2D gridE;
  mutable eim_ByteImage workImageE;
  mutable egc_GaborParam gaborParamE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr jetsE;
};

class vgc_LogLossGaborFeature : public ebs_Object {
 public:
  vgc_LogLossGaborFeature();
  vgc_LogLossGaborFeature(const vgc_LogLossGaborFeature& featureA);
  explicit vgc_LogLossGaborFeature(const ebs_Object& objectA);
  ~vgc_LogLossGaborFeature() override {}

  // Accepts vgc_LogLossGaborFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A refused record leaves the feature as it was.
  esm_InStream& read(esm_InStream& inA) override;
  // Copies the streamed fields; the copy prepares itself again.
  virtual vgc_LogLossGaborFeature& operator=(const vgc_LogLossGaborFeature& featureA);

  // Checks the configuration and prepares the Gabor kernels once after each
  // read or assignment: levels x orientations x locations must equal the
  // dimension, indices and weights must pair up, every index pair (a, b)
  // needs 0 <= a < dimension and -1 <= b < dimension; else ert_Error.
  void init() const;
  // The feature's score of the face that the graph locates in the image.
  float calculateGenderScore(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA) const;
  // The score of a magnitude vector of the feature's dimension (location
  // after location): the weighted sum of its terms times the adjust factor.
  float weightedSum(const ebs_FloatArr& magnitudesA) const;

  int32 featureDimensionE;
  ets_Int2DVecArr featureIndicesE;
  ebs_FloatArr featureWeightsE;
  ege_Cluster2D gaborLocationsE;
  egp_SpatialGraph refGraphE;
  int32 levelsE;
  int32 orientationsE;
  float maximumE;
  float factorE;
  float sigmaE;
  float precisionE;
  int32 workSizeE;
  float scoreAdjustFactorE;

 private:
  // Throws the reason of an invalid configuration, naming functionA.
  void check(const char* functionA) const;

  mutable bool initialisedE;
  mutable eim_ByteImage workImageE;
  mutable egc_GaborParam gaborParamE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr jetsE;
  mutable ebs_FloatArr magnitudesE;
};

#endif  // VISION_ZENDRIK_LEGACY_VGC_GABOR_GENDER_FEATURE_H_
