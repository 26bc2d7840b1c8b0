// ets_FloatVec (class id 0x1014): the dynamic float vector, the feature
// vector of every legacy module and the row of ets_FloatMat.
//
// The storage, element access, value equality (within 1e-4 of the larger
// magnitude) and the record are those of ebs_FloatArr. Arithmetic follows
// one size rule: an empty operand changes nothing, an empty target takes a
// copy of the operand (negated for subtraction), other size mismatches raise
// ert_Error and leave the target unchanged.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_VEC_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_VEC_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"

class ets_ComplexVec;
class ets_AbsPhaseVec;

class ets_FloatVec : public ebs_FloatArr {
 public:
  ets_FloatVec() {}
  ets_FloatVec(const ets_FloatVec& vecA) : ert_RefCounter(), ebs_FloatArr(vecA) {}
  // The magnitudes of the elements.
  explicit ets_FloatVec(const ets_ComplexVec& vecA);
  explicit ets_FloatVec(const ets_AbsPhaseVec& vecA);
  explicit ets_FloatVec(const ebs_Object& objectA);
  ~ets_FloatVec() override {}

  ets_FloatVec& operator=(const ets_FloatVec& vecA);
  ets_FloatVec& operator=(const ets_ComplexVec& vecA);
  ets_FloatVec& operator=(const ets_AbsPhaseVec& vecA);
  // Accepts ets_FloatVec, ets_DoubleVec (each double rounded to float),
  // ets_ComplexVec and ets_AbsPhaseVec (magnitudes) and ets_CompactVec
  // (expanded); a plain ebs_FloatArr is refused.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  ets_FloatVec operator*(float factorA) const;
  ets_FloatVec& operator*=(float factorA);
  // v[i] = other[i] + v[i] (or v[i] - other[i]) under the size rule.
  ets_FloatVec& operator+=(const ets_FloatVec& vecA);
  ets_FloatVec& operator-=(const ets_FloatVec& vecA);
  ets_FloatVec operator+(const ets_FloatVec& vecA) const;
  ets_FloatVec operator-(const ets_FloatVec& vecA) const;

  // The elements from startA on, at most lengthA of them; both are clamped
  // into the vector, so no argument fails.
  ets_FloatVec subVec(int32 lengthA, int32 startA) const;
  // Scales to unit length with 1/sqrt of the float dot product; an all-zero
  // or empty vector stays unchanged.
  ets_FloatVec& normalize();
  ets_FloatVec normalized() const;
};

// Every element negated (zeros become negative zeros).
ets_FloatVec operator-(const ets_FloatVec& vecA);
ets_FloatVec operator*(float factorA, const ets_FloatVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_VEC_H_
