// vcf_Feature (class id 0x427006, not creatable): the interface of every
// colour cascade feature, the twin of vlf_Feature over colour patches
// (vcf_Patch), colour opinions and colour specs. The contract is the gray
// one: evaluation with an opinion continues from the opinion's values, adds
// each active stage's response to the running activity, stops at the first
// stage whose threshold exceeds it, and returns the status (0 all passed,
// -1 rejected, +1 accepted early). The patch size operations come directly
// after stride() and have no base body.
//
// Operations a feature class does not provide raise ert_Error naming the
// operation and the object's class.
#ifndef VISION_ZENDRIK_LEGACY_VCF_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VCF_FEATURE_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

class vcf_Opinion;
class vcf_Patch;
class vcf_Specs;

class vcf_Feature : public ebs_Object {
 public:
  vcf_Feature() {}
  vcf_Feature(const vcf_Feature& featureA) : ert_RefCounter(), ebs_Object(featureA) {}
  ~vcf_Feature() override {}

  // Accepts vcf_Feature and its derived classes and runs the typed
  // assignment of the target's class.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_Feature; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Typed assignment; the interface copies nothing.
  virtual vcf_Feature& operator=(const vcf_Feature& featureA);
  // Step between the scan positions to try: floor(2 trans dev) of specs().
  virtual int32 stride() const;
  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  // Elementary items evaluated when all stages run.
  virtual int32 atoms() const;
  virtual int32 stages() const;
  virtual int32 activeStages() const;
  // False-positive rate after stagesA stages (no feature provides it).
  virtual float fpr(int32 stagesA) const;
  virtual const vcf_Specs& specs() const;
  virtual void specs(const vcf_Specs& specsA);
  // From now on only the first stagesA stages are evaluated.
  virtual void activeStages(int32 stagesA);
  virtual void resetActiveStages();
  // Raises ert_Error when the feature's data are inconsistent.
  virtual void checkIntegrity() const;
  // The summed response of all active stages, without rejection.
  virtual float activity(const vcf_Patch& patchA) const = 0;
  // Cascade evaluation with bookkeeping in the opinion; returns the status.
  virtual int32 evaluate(const vcf_Patch& patchA, vcf_Opinion& opinionA) const = 0;
  // The same decision from a fresh opinion.
  virtual int32 evaluate(const vcf_Patch& patchA) const;
  // The same with the patch's inverse standard deviation given (the
  // interface ignores it).
  virtual int32 evaluate(const vcf_Patch& patchA, float invDevA) const;
  virtual int32 evaluate(const vcf_Patch& patchA, float invDevA, vcf_Opinion& opinionA) const;
  // Turns the feature in the image plane by angleA degrees, specs included.
  virtual void roll(float angleA) = 0;
  // Mirrors the feature: 0 left-right, 90 upside-down, specs included.
  virtual void mirror(float angleA) = 0;
};

// The feature a reference holds; null when it is empty or holds an object
// that is no vcf_Feature.
vcf_Feature* vcf_featureOf(const ebs_ObjectRef& refA);

#endif  // VISION_ZENDRIK_LEGACY_VCF_FEATURE_H_
