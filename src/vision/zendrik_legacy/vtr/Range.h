// vtr_Range (class id 0x42900B): a pair of floats, the form of every
// interval, threshold range and angle range of the trackers.
//
// A tracker reads a setting from a range through a blend factor q in
// [0, 1] (its quality or smoothness): max + (min - max) q, so q = 0 gives
// max and q = 1 gives min.
//
// Record after the class header: the version 1.00 alone, then "min = " and
// "max = " with their floats (binary: the two raw floats). In text a range
// may also be given without class header and version as "[ min, max ]";
// it is always written in the long form. Any two ranges compare equal: the
// comparison tests the class only.
#ifndef VISION_ZENDRIK_LEGACY_VTR_RANGE_H_
#define VISION_ZENDRIK_LEGACY_VTR_RANGE_H_

#include "vision/zendrik_legacy/ebs/Object.h"

class vtr_Range : public ebs_Object {
 public:
  vtr_Range() : minE(0), maxE(0) {}
  vtr_Range(float minA, float maxA) : minE(minA), maxE(maxA) {}
  vtr_Range(const vtr_Range& rangeA);
  explicit vtr_Range(const ebs_Object& objectA);
  ~vtr_Range() override {}

  // Accepts vtr_Range and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vtr_Range& operator=(const vtr_Range& rangeA);
  // True for any vtr_Range; the values are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // max + (min - max) q, in float.
  float blend(float qA) const { return maxE + (minE - maxE) * qA; }

  float minE;
  float maxE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_RANGE_H_
