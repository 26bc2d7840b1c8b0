// vfh_ClassifierCascade (0x41500D): a scalar map that scores a feature
// vector with a sequence of stages, each a classifier with a lower and an
// upper threshold. Stage i scores s (an ets_FloatVec stage: its dot product
// with the first values of the input; any other stage: an ets_ScalarMap's
// map of the input). s below the lower threshold l returns (s - l) / 4 -
// 0.5 at once, s above the upper threshold u returns (s - u) / 4 + 0.5 at
// once; otherwise (s - l) / (u - l) adds to a sum (0 when u equals l), and
// after the last stage the result is sum / stages - 0.5 (0 for no stage).
//
// The class table registers the class under ebs_Object, not ets_ScalarMap,
// so class tests for a scalar map (and the inherited operator==) do not
// accept it.
//
// Record: short version 1.00, "cl arr = " (object array), "ut arr = " and
// "lt arr = " (float arrays); the three arrays must be equally long.
#ifndef VISION_ZENDRIK_LEGACY_VFH_CLASSIFIER_CASCADE_H_
#define VISION_ZENDRIK_LEGACY_VFH_CLASSIFIER_CASCADE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vfh_ClassifierCascade : public ets_ScalarMap {
 public:
  vfh_ClassifierCascade() {}
  vfh_ClassifierCascade(const vfh_ClassifierCascade& cascadeA);
  explicit vfh_ClassifierCascade(const ebs_Object& objectA) { *this = objectA; }
  ~vfh_ClassifierCascade() override {}

  // Accepts only a vfh_ClassifierCascade.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Arrays of different lengths raise ert_Error.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The cascade score. Arrays of different lengths, an empty or unusable
  // stage and an input shorter than a linear stage raise ert_Error.
  float map(const ets_FloatVec& inA) const override;
  using ets_ScalarMap::map;

  virtual vfh_ClassifierCascade& operator=(const vfh_ClassifierCascade& cascadeA);

  // Appends a stage holding a clone of the classifier.
  void add(const ebs_Object& classifierA, float lowerA, float upperA);
  int32 stages() const { return clArrE.size(); }

 private:
  void checkStages(const char* functionA) const;
  float score(int32 stageA, const ets_FloatVec& inA) const;

  ebs_ObjectArr clArrE;
  ebs_FloatArr utArrE;
  ebs_FloatArr ltArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFH_CLASSIFIER_CASCADE_H_
