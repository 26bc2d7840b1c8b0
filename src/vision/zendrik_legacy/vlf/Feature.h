// vlf_Feature (class id 0x425001, not creatable): the interface of every gray
// cascade feature, a learned scorer of a fixed-size patch organised as a
// cascade of stages with rejection thresholds and trained for one head pose.
// Detectors, sequences, branches and trees hold features only through it.
//
// Evaluation with an opinion (the form every cascade walk uses) continues
// from the opinion's values: a staged feature adds each active stage's
// response to the running activity, stops when a stage's threshold exceeds
// it, and then adds the stages passed to stage, the active stages to stages,
// the margins of the passed stages to confidence, and sets the status (0 all
// passed, -1 rejected, +1 accepted early). The result is the status.
//
// Operations a feature class does not provide raise ert_Error naming the
// operation and the object's class.
#ifndef VISION_ZENDRIK_LEGACY_VLF_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VLF_FEATURE_H_

#include <limits>

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

class vlf_Opinion;
class vlf_Patch;
class vlf_Specs;

class vlf_Feature : public ebs_Object {
 public:
  vlf_Feature() {}
  vlf_Feature(const vlf_Feature& featureA) : ert_RefCounter(), ebs_Object(featureA) {}
  ~vlf_Feature() override {}

  // Accepts vlf_Feature and its derived classes and runs the typed
  // assignment of the target's class.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_Feature; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Typed assignment; the interface copies nothing.
  virtual vlf_Feature& operator=(const vlf_Feature& featureA);
  // Step between the scan positions to try: floor(2 trans dev) of specs().
  virtual int32 stride() const;
  // Elementary items evaluated when all stages run.
  virtual int32 atoms() const;
  virtual int32 stages() const;
  virtual int32 activeStages() const;
  // False-positive rate after stagesA stages (no feature provides it).
  virtual float fpr(int32 stagesA) const;
  virtual const vlf_Specs& specs() const;
  virtual int32 patchWidth() const;
  virtual int32 patchHeight() const;
  virtual void specs(const vlf_Specs& specsA);
  // From now on only the first stagesA stages are evaluated.
  virtual void activeStages(int32 stagesA);
  virtual void resetActiveStages();
  // Raises ert_Error when the feature's data are inconsistent.
  virtual void checkIntegrity() const;
  // The summed response of all active stages, without rejection.
  virtual float activity(const vlf_Patch& patchA) const = 0;
  // Cascade evaluation with bookkeeping in the opinion; returns the status.
  virtual int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const = 0;
  // The same decision from a fresh opinion.
  virtual int32 evaluate(const vlf_Patch& patchA) const;
  // The same with the patch's inverse standard deviation given (the
  // interface ignores it).
  virtual int32 evaluate(const vlf_Patch& patchA, float invDevA) const;
  virtual int32 evaluate(const vlf_Patch& patchA, float invDevA, vlf_Opinion& opinionA) const;
  // Turns the feature in the image plane by angleA degrees, specs included.
  virtual void roll(float angleA) = 0;
  // Mirrors the feature: 0 left-right, 90 upside-down, specs included.
  virtual void mirror(float angleA) = 0;
};

// The feature a reference holds; null when it is empty or holds an object
// that is no vlf_Feature.
vlf_Feature* vlf_featureOf(const ebs_ObjectRef& refA);

// stagesA - clippedA saturated to the int32 range: the active stages of a
// feature clipped by clippedA stages.
inline int32 vlf_stagesAfterClip(int32 stagesA, int32 clippedA) {
  int64 left = static_cast<int64>(stagesA) - clippedA;
  if (left < std::numeric_limits<int32>::min()) return std::numeric_limits<int32>::min();
  if (left > std::numeric_limits<int32>::max()) return std::numeric_limits<int32>::max();
  return static_cast<int32>(left);
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_FEATURE_H_
