// The operator module's table-free scalar operators (float to float).
//
// - vop_LogitSclOp (class id 0x42C006): the logistic function of an affine
//   transform of the input, scaled into an output range; turns a
//   classifier's raw score into a probability. Record (version 100): the key
//   lines "factor =  ", "offset =  ", "min out = ", "max out = " (each
//   optional on reading, in this order); binary the four floats.
// - vop_LinInterpSclOp (class id 0x42C005): piecewise linear through
//   (key, value) pairs, constant outside the key range. Record (version
//   100): "size = N" and N lines "key --> value"; the reader also takes
//   "{ key --> value ... }". Binary: the key array, then the value array.
//   After every read the keys and values have the same number and the keys
//   do not decrease (checkConsistency).
//
// Both compare equal (operator==) to any scalar operator; fields are not
// compared.
#ifndef VISION_ZENDRIK_LEGACY_VOP_SCL_OP_H_
#define VISION_ZENDRIK_LEGACY_VOP_SCL_OP_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vop_LogitSclOp : public ets_ScalarOperator {
 public:
  // Factor 1, offset 0, output range 0 to 1.
  vop_LogitSclOp() : factorE(1.0f), offsetE(0.0f), minOutE(0.0f), maxOutE(1.0f) {}
  vop_LogitSclOp(float factorA, float offsetA, float minOutA, float maxOutA)
      : factorE(factorA), offsetE(offsetA), minOutE(minOutA), maxOutE(maxOutA) {}
  vop_LogitSclOp(const vop_LogitSclOp& opA) : ert_RefCounter(), ets_ScalarOperator() {
    *this = opA;
  }
  explicit vop_LogitSclOp(const ebs_Object& objectA) : vop_LogitSclOp() { *this = objectA; }
  ~vop_LogitSclOp() override {}

  vop_LogitSclOp& operator=(const vop_LogitSclOp& opA);
  // Accepts vop_LogitSclOp (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarOperator& operator=(const ets_ScalarOperator& opA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // min out + (max out - min out) / (1 + e^-(factor * valA + offset)),
  // evaluated without overflow for any finite input.
  float map(float valA) const override;

  float factor() const { return factorE; }
  float offset() const { return offsetE; }
  float minOut() const { return minOutE; }
  float maxOut() const { return maxOutE; }

 private:
  float factorE;
  float offsetE;
  float minOutE;
  float maxOutE;
};

class vop_LinInterpSclOp : public ets_ScalarOperator {
 public:
  vop_LinInterpSclOp() {}
  // Copies both arrays; arrays of different sizes raise the size error of
  // checkConsistency. The keys need not be sorted yet (see finalize).
  vop_LinInterpSclOp(const ebs_FloatArr& keysA, const ebs_FloatArr& valuesA);
  vop_LinInterpSclOp(const vop_LinInterpSclOp& opA) : ert_RefCounter(), ets_ScalarOperator() {
    *this = opA;
  }
  explicit vop_LinInterpSclOp(const ebs_Object& objectA) { *this = objectA; }
  ~vop_LinInterpSclOp() override {}

  vop_LinInterpSclOp& operator=(const vop_LinInterpSclOp& opA);
  // Accepts vop_LinInterpSclOp (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarOperator& operator=(const ets_ScalarOperator& opA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Raises ert_Error when the arrays differ in size or a key is greater
  // than the key after it.
  void checkConsistency() const;
  // Sorts the pairs by key, ascending (a size mismatch raises the error of
  // checkConsistency first).
  void finalize();
  // Linear between neighbouring keys; the first value at and below the
  // first key, the last value at and above the last key; 0 without pairs.
  float map(float valA) const override;

  const ebs_FloatArr& keys() const { return keysE; }
  const ebs_FloatArr& values() const { return valuesE; }

 private:
  void checkSizes() const;

  ebs_FloatArr keysE;
  ebs_FloatArr valuesE;
};

#endif  // VISION_ZENDRIK_LEGACY_VOP_SCL_OP_H_
