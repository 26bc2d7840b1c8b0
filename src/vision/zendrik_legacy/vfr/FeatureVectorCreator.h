// The feature-vector creators of the face-recognition module: each turns a
// face image and its landmark graph into a float feature vector and a
// confidence (see vcv_FeatureVectorCreator).
//
// - vfr_FeatureVectorCreator (class id 0x401021, abstract) adds the length
//   of one per-node block of the vector, -1 for creators without blocks.
// - vfr_DirectFeatureVectorCreator (0x401023): the grey pixels of the face
//   warped into a square work image in which the reference graph, scaled
//   to the eye distance, sits in the middle; optionally left halves first,
//   then mirrored right halves. The vector is made zero-mean, by default
//   unit length, and optionally mapped. Confidence 1.
// - vfr_FeatureVectorCreatorArr (0x401024): the vectors of its creators
//   appended in order (optionally each weighted by its confidence), by
//   default scaled to unit length, optionally mapped; its confidence is the
//   length-weighted mean of the parts' confidences (0 without values).
//
// Records after the class header: the version 1.01 (number only), then one
// "key = value" line a field (binary the values alone):
// direct "ref graph = ", "eye distance = ", "image width = ", "normalize
// landmarks = ", "separate symmetric halves = ", "normalize vector = ",
// "vector map = "; array "arr = ", "weight by confidence = ", "normalize
// vector = ", "vector map = ". Version 1.00 lacks the halves (direct) and
// the weighting (array). References must hold an egp_SpatialGraph and an
// ets_VectorMap, the array feature-vector creators; a record that breaks
// this is refused and the object keeps its settings.
#ifndef VISION_ZENDRIK_LEGACY_VFR_FEATURE_VECTOR_CREATOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_FEATURE_VECTOR_CREATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vcv/Creators.h"

class vfr_FeatureVectorCreator : public vcv_FeatureVectorCreator {
 public:
  vfr_FeatureVectorCreator() {}
  vfr_FeatureVectorCreator(const vfr_FeatureVectorCreator& creatorA)
      : ert_RefCounter(), ebs_Object(creatorA), vcv_FeatureVectorCreator(creatorA) {}
  ~vfr_FeatureVectorCreator() override {}

  const ebs_ClassId& pid() const override;
  using vcv_FeatureVectorCreator::operator=;
  using vcv_FeatureVectorCreator::process;

  // Copies nothing here; concrete creators assign through their checked
  // operator=(const ebs_Object&).
  virtual vfr_FeatureVectorCreator& operator=(const vfr_FeatureVectorCreator& creatorA);
  // The length of one per-node block of the vector; -1 without blocks.
  virtual int32 blockSize() const { return -1; }
};

class vfr_DirectFeatureVectorCreator : public vfr_FeatureVectorCreator {
 public:
  vfr_DirectFeatureVectorCreator();
  vfr_DirectFeatureVectorCreator(const vfr_DirectFeatureVectorCreator& creatorA);
  explicit vfr_DirectFeatureVectorCreator(const ebs_Object& objectA);
  ~vfr_DirectFeatureVectorCreator() override {}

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
  // Needs a byte image, a reference graph with eye nodes and, with
  // separated halves, an even width (else ert_Error). Returns 1.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The settings; the work members are not copied.
  virtual vfr_DirectFeatureVectorCreator& operator=(const vfr_DirectFeatureVectorCreator& creatorA);

  ebs_ObjectRef refGraphE;
  float eyeDistanceE;
  int32 imageWidthE;
  // Warp by a linear RBF map through all shared landmarks instead of one
  // rigid transform with mirror.
  bool normalizeLandmarksE;
  bool separateSymmetricHalvesE;
  ebs_ObjectRef vectorMapE;
  bool normalizeVectorE;

 private:
  mutable egp_SpatialGraph workGraphE;
  mutable ege_RBFMap2D rbfE;
  mutable eim_ByteImage workImageE;
};

class vfr_FeatureVectorCreatorArr : public vfr_FeatureVectorCreator {
 public:
  vfr_FeatureVectorCreatorArr();
  vfr_FeatureVectorCreatorArr(const vfr_FeatureVectorCreatorArr& creatorA);
  explicit vfr_FeatureVectorCreatorArr(const ebs_Object& objectA);
  ~vfr_FeatureVectorCreatorArr() override {}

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
  // An element that is no feature-vector creator raises ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The settings; the work members are not copied.
  virtual vfr_FeatureVectorCreatorArr& operator=(const vfr_FeatureVectorCreatorArr& creatorA);

  ebs_ObjectArr arrE;
  bool weightByConfidenceE;
  bool normalizeVectorE;
  ebs_ObjectRef vectorMapE;

 private:
  mutable ets_FloatVec partE;
  // The previous call's length, reserved in the output before appending.
  mutable int32 lastTotalE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_FEATURE_VECTOR_CREATOR_H_
