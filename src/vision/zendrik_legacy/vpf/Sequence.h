// vpf_Sequence (class id 0x41C002): the boosted combiner of byte-patch
// features. It adds the activities of its features in order and stops early:
// after step i, a sum below rej[i] rejects and a sum of at least acc[i]
// accepts (steps beyond a threshold array have no test of that kind). With
// normalised output the result falls into three bands: rejected exp(s -
// rej[i]) - 1.5, run through 0.5 tanh(s / 2), accepted 1.5 - exp(acc[i] -
// s); otherwise it is the sum s. No feature scores 0.
//
// Record (version 1.00, number only): "feature arr =  " (object array),
// "acc thr arr =  ", "rej thr arr =  ", "patch width =  ", "patch height = "
// (int32), "normalized output = " (bool). Reading refuses members that are
// no vpf_Feature and members of another patch size than the sequence's.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SEQUENCE_H_
#define VISION_ZENDRIK_LEGACY_VPF_SEQUENCE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

class vpf_Sequence : public vpf_Feature {
 public:
  vpf_Sequence() { rawInit(); }
  vpf_Sequence(const vpf_Sequence& sequenceA);
  explicit vpf_Sequence(const ebs_Object& objectA);
  ~vpf_Sequence() override {}

  // Accepts vpf_Sequence and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint8* patchA, int32 strideA, float avgA, float invDevA) const override;
  using vpf_Feature::activity;
  virtual vpf_Sequence& operator=(const vpf_Sequence& sequenceA);

  void rawInit();
  // Appends a clone of the feature; the first sets the patch size, later
  // ones must have it (else ert_Error, nothing changed). The thresholds are
  // not touched.
  void add(const vpf_Feature& featureA);
  int32 size() const { return featureArrE.size(); }
  ebs_FloatArr& accThrArr() { return accThrArrE; }
  ebs_FloatArr& rejThrArr() { return rejThrArrE; }
  bool normalizedOutput() const { return normalizedOutputE; }
  void normalizedOutput(bool normalizedA) { normalizedOutputE = normalizedA; }

 private:
  ebs_ObjectArr featureArrE;
  ebs_FloatArr accThrArrE;
  ebs_FloatArr rejThrArrE;
  int32 widthE;
  int32 heightE;
  bool normalizedOutputE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SEQUENCE_H_
