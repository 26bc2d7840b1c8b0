// vpf_RollEstimator (class id 0x41C00F): estimates the in-plane rotation of
// a face in a scan window. It holds n summed-area features, feature i
// trained for the roll i * 90 / n degrees; the other three quarter turns are
// covered by turning a copy of a feature once, twice or three times. Every
// angle step within a requested interval is evaluated and the step whose
// feature responds most strongly wins.
//
// Record (version 1.00, number only): text "feature arr = " and the object
// array's record and a line feed; binary the array record. Every element
// must be a vpf_Feature; a record holding another class or an empty element
// is refused.
#ifndef VISION_ZENDRIK_LEGACY_VPF_ROLL_ESTIMATOR_H_
#define VISION_ZENDRIK_LEGACY_VPF_ROLL_ESTIMATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

class vpf_RollEstimator : public ebs_Object {
 public:
  vpf_RollEstimator() {}
  vpf_RollEstimator(const vpf_RollEstimator& estimatorA);
  explicit vpf_RollEstimator(const ebs_Object& objectA);
  ~vpf_RollEstimator() override {}

  // Accepts vpf_RollEstimator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vpf_RollEstimator; no feature is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Clones the features; the scratch copy stays.
  virtual vpf_RollEstimator& operator=(const vpf_RollEstimator& estimatorA);
  // The roll in degrees ([-180, 180)) of the step within rangeDegA around
  // midDegA (strictly inside half the range, around the circle) whose
  // feature answers the largest activity on the summed-area window; 0, and
  // -FLT_MAX as the activity, when no step is evaluated. Ties keep the
  // earlier step. bestActivityA may be null.
  virtual float angleDeg(const uint32* satA, int32 strideA, float invDevA, float midDegA,
                         float rangeDegA, float* bestActivityA) const;

  // The summed-area activity of angle step indexA (0 .. 4n - 1; the
  // features turned right once, twice, or left once for the later
  // quarters); 0 for any other step. Keeps a turned copy inside the
  // estimator (one thread at a time).
  float activity(int32 indexA, const uint32* satA, int32 strideA, float invDevA) const;

  int32 size() const { return featureArrE.size(); }
  const vpf_Feature& feature(int32 indexA) const;
  // Appends a clone of the feature.
  void addFeature(const vpf_Feature& featureA);

 private:
  ebs_ObjectArr featureArrE;
  mutable ebs_ObjectPtr scratchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_ROLL_ESTIMATOR_H_
