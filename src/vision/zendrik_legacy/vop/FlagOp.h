// The operator module's flag operators (float to bool).
//
// - vop_RangeFlagOp (class id 0x42C015): whether a value lies in the range
//   min <= x < max ("inside"), or outside it. Record (version 100): the
//   block "{ min = <float> max = <float> inside = <bool> }"; the reader also
//   takes "inside <min> - <max>" and "outside <min> - <max>". Binary: min,
//   max, the flag.
// - vop_ThrFlagOp (class id 0x42C014): whether a value lies above a
//   threshold ("above"), or not. Record (version 100): the block "{ thr =
//   <float> above = <bool> }"; the reader also takes "above <thr>" and
//   "below <thr>". Binary: the threshold, the flag.
//
// Both compare equal (operator==) to any flag operator; fields are not
// compared.
#ifndef VISION_ZENDRIK_LEGACY_VOP_FLAG_OP_H_
#define VISION_ZENDRIK_LEGACY_VOP_FLAG_OP_H_

#include "vision/zendrik_legacy/ets/VectorMap.h"

class vop_RangeFlagOp : public ets_FlagOperator {
 public:
  // The empty range [0, 0), inside.
  vop_RangeFlagOp() : minE(0.0f), maxE(0.0f), insideE(true) {}
  vop_RangeFlagOp(float minA, float maxA, bool insideA)
      : minE(minA), maxE(maxA), insideE(insideA) {}
  vop_RangeFlagOp(const vop_RangeFlagOp& opA) : ert_RefCounter(), ets_FlagOperator() {
    *this = opA;
  }
  explicit vop_RangeFlagOp(const ebs_Object& objectA) : vop_RangeFlagOp() { *this = objectA; }
  ~vop_RangeFlagOp() override {}

  vop_RangeFlagOp& operator=(const vop_RangeFlagOp& opA);
  // Accepts vop_RangeFlagOp (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_FlagOperator& operator=(const ets_FlagOperator& opA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Inside: min <= valA < max; outside: the negation (a NaN is outside).
  bool map(float valA) const override;

  float min() const { return minE; }
  float max() const { return maxE; }
  bool inside() const { return insideE; }

 private:
  float minE;
  float maxE;
  bool insideE;
};

class vop_ThrFlagOp : public ets_FlagOperator {
 public:
  // Threshold 0, above.
  vop_ThrFlagOp() : thrE(0.0f), aboveE(true) {}
  vop_ThrFlagOp(float thrA, bool aboveA) : thrE(thrA), aboveE(aboveA) {}
  vop_ThrFlagOp(const vop_ThrFlagOp& opA) : ert_RefCounter(), ets_FlagOperator() {
    *this = opA;
  }
  explicit vop_ThrFlagOp(const ebs_Object& objectA) : vop_ThrFlagOp() { *this = objectA; }
  ~vop_ThrFlagOp() override {}

  vop_ThrFlagOp& operator=(const vop_ThrFlagOp& opA);
  // Accepts vop_ThrFlagOp (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_FlagOperator& operator=(const ets_FlagOperator& opA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Above: valA > thr; below: the negation (also for thr itself and NaN).
  bool map(float valA) const override;

  float thr() const { return thrE; }
  bool above() const { return aboveE; }

 private:
  float thrE;
  bool aboveE;
};

#endif  // VISION_ZENDRIK_LEGACY_VOP_FLAG_OP_H_
