// vgc_Classifier (class 0x424001): the gender module. Placed behind a
// landmarker, it scores the carrier's face with a weighted sum of gender
// features (vgc_RectGenderFeature, vgc_GaborGenderFeature,
// vgc_LogLossGaborFeature; other objects in the feature array are skipped
// but their weights count), divides it by the sum of the weights and stores
// the two class values (1 - score) / 2 under key 1 and (score + 1) / 2 under
// key 2 of the carrier's class information set (epi_CLASS_INFO). It does
// not change the carrier's confidence. Without a normaliser (no features,
// or weights summing to 0) the score is 0 and both class values 0.5.
//
// Record after the module base: "vgc_Classifier version = 1.00", "gender
// feature arr = " and the object array, "weight arr = " and the float
// array. Reading ends with init() (also for a module that was initialised
// before); a weight array whose size differs from the feature array's
// becomes 1 / (number of features) for every feature.
#ifndef VISION_ZENDRIK_LEGACY_VGC_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_VGC_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/epi/Module.h"

class vgc_Classifier : public epi_Module {
 public:
  vgc_Classifier();
  vgc_Classifier(const vgc_Classifier& moduleA);
  explicit vgc_Classifier(const ebs_Object& objectA);
  ~vgc_Classifier() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The module base, the features and the weights; the copy then computes
  // its own normaliser (init()), so that it scores as the source does.
  virtual vgc_Classifier& operator=(const vgc_Classifier& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  // Requires epi_MAIN_SPATIAL_GRAPH ("Graph missing!") and a byte image in
  // epi_MAIN_BYTE_IMAGE; a weight array that does not pair up with the
  // features (a module built in code without init()) raises ert_Error.
  void inProcess() const override;
  // The next init() computes the normaliser again.
  void reset() const override { initialisedE = false; }

  // Once until reset(): weights for every feature when their count
  // differs, and the normaliser (the sum of the weights).
  void init();
  float score() const { return scoreE; }
  float normaliser() const { return normaliserE; }
  bool initialised() const { return initialisedE; }

  ebs_ObjectArr genderFeatureArrE;
  ebs_FloatArr weightArrE;

 private:
  mutable ebs_ObjectSet workSetE;
  mutable float scoreE;
  mutable bool initialisedE;
  float normaliserE;
};

#endif  // VISION_ZENDRIK_LEGACY_VGC_CLASSIFIER_H_
