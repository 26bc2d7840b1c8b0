// ets_DoubleVec (class id 0x1009): the double-precision twin of the dynamic
// float vector, used where a computation needs the extra precision (the
// accumulators of sums, the solvers of the statistics module, weight models).
//
// Storage, element access, value equality (within 1e-4 of the larger
// magnitude) and the record are those of ebs_DoubleArr. Arithmetic follows
// the size rule of the dynamic vectors: an empty operand changes nothing, an
// empty target takes a copy of the operand (negated for subtraction), other
// size mismatches raise ert_Error and leave the target unchanged.
#ifndef VISION_ZENDRIK_LEGACY_ETS_DOUBLE_VEC_H_
#define VISION_ZENDRIK_LEGACY_ETS_DOUBLE_VEC_H_

#include "vision/zendrik_legacy/ebs/DoubleArr.h"

class ets_DoubleVec : public ebs_DoubleArr {
 public:
  ets_DoubleVec() {}
  // sizeA elements, not initialised.
  explicit ets_DoubleVec(int32 sizeA) : ebs_DoubleArr(sizeA) {}
  ets_DoubleVec(const ets_DoubleVec& vecA) : ert_RefCounter(), ebs_DoubleArr(vecA) {}
  explicit ets_DoubleVec(const ebs_Object& objectA);
  ~ets_DoubleVec() override {}

  ets_DoubleVec& operator=(const ets_DoubleVec& vecA);
  // Accepts ets_DoubleVec, ets_FloatVec (each float widened), ets_ComplexVec
  // and ets_AbsPhaseVec (magnitudes); anything else, a plain ebs_DoubleArr
  // or an ets_CompactVec included, raises the conversion error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  ets_DoubleVec operator*(double factorA) const;
  ets_DoubleVec& operator*=(double factorA);
  // v[i] = other[i] + v[i] (or v[i] - other[i]) under the size rule.
  ets_DoubleVec& operator+=(const ets_DoubleVec& vecA);
  ets_DoubleVec& operator-=(const ets_DoubleVec& vecA);
  ets_DoubleVec operator+(const ets_DoubleVec& vecA) const;
  ets_DoubleVec operator-(const ets_DoubleVec& vecA) const;

  // The elements from startA on, at most lengthA of them; both are clamped
  // into the vector, so no argument fails.
  ets_DoubleVec subVec(int32 lengthA, int32 startA) const;
  // Scales to unit length with 1 / sqrt of the double dot product; an
  // all-zero or empty vector stays unchanged.
  ets_DoubleVec& normalize();
  ets_DoubleVec normalized() const;
};

// Every element negated (zeros become negative zeros).
ets_DoubleVec operator-(const ets_DoubleVec& vecA);
ets_DoubleVec operator*(double factorA, const ets_DoubleVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_DOUBLE_VEC_H_
