// ets_ComplexVec (class id 0x1004): a vector of complex numbers, and
// ets_AbsPhaseVec (0x1001): a vector in magnitude/phase form with the 16-bit
// phase of ebs_Phase (65536 steps to the turn, sums wrap).
//
// Storage, the conversion between the two forms, value equality and the
// record (the array form under the vector's own class header) are those of
// ebs_ComplexArr and ebs_AbsPhaseArr; the vectors add the arithmetic, in
// float. Complex products are (a + ib)(c + id) = (ac - bd) + i(ad + bc); the
// dot product does not conjugate. Element-wise operations on vectors of
// different sizes raise ert_RangeError and change nothing.
#ifndef VISION_ZENDRIK_LEGACY_ETS_COMPLEX_VEC_H_
#define VISION_ZENDRIK_LEGACY_ETS_COMPLEX_VEC_H_

#include "vision/zendrik_legacy/ebs/ComplexArr.h"

class ets_FloatVec;
class ets_AbsPhaseVec;

class ets_ComplexVec : public ebs_ComplexArr {
 public:
  ets_ComplexVec() {}
  // sizeA elements, not initialised.
  explicit ets_ComplexVec(int32 sizeA) : ebs_ComplexArr(sizeA) {}
  ets_ComplexVec(const ets_ComplexVec& vecA) : ert_RefCounter(), ebs_ComplexArr(vecA) {}
  // Element k becomes (value k, 0).
  explicit ets_ComplexVec(const ets_FloatVec& vecA);
  // Every element converted from the polar form.
  explicit ets_ComplexVec(const ets_AbsPhaseVec& vecA);
  ~ets_ComplexVec() override {}

  ets_ComplexVec& operator=(const ets_ComplexVec& vecA);
  ets_ComplexVec& operator=(const ets_FloatVec& vecA);
  ets_ComplexVec& operator=(const ets_AbsPhaseVec& vecA);
  // The converting assignment of ebs_ComplexArr (ebs_ComplexArr and derived).
  using ebs_ComplexArr::operator=;
  const ebs_ClassId& pid() const override;

  ets_ComplexVec& operator+=(const ets_ComplexVec& vecA);
  ets_ComplexVec& operator-=(const ets_ComplexVec& vecA);
  ets_ComplexVec& operator*=(const ebs_Complex& factorA);
  ets_ComplexVec& operator*=(float factorA);
  ets_ComplexVec operator+(const ets_ComplexVec& vecA) const;
  ets_ComplexVec operator-(const ets_ComplexVec& vecA) const;
  ets_ComplexVec operator*(const ebs_Complex& factorA) const;
  ets_ComplexVec operator*(float factorA) const;
  // The sum of the products a_k b_k in index order, in float.
  ebs_Complex operator*(const ets_ComplexVec& vecA) const;

  // The sum of re^2 + im^2 (each in float) in double.
  double norm2() const;
  // Scales to unit norm by the float 1 / sqrt(norm2()); an all-zero or
  // empty vector stays unchanged.
  ets_ComplexVec& normalize();
};

ets_ComplexVec operator-(const ets_ComplexVec& vecA);
ets_ComplexVec operator*(const ebs_Complex& factorA, const ets_ComplexVec& vecA);

class ets_AbsPhaseVec : public ebs_AbsPhaseArr {
 public:
  ets_AbsPhaseVec() {}
  // sizeA elements, not initialised.
  explicit ets_AbsPhaseVec(int32 sizeA) : ebs_AbsPhaseArr(sizeA) {}
  ets_AbsPhaseVec(const ets_AbsPhaseVec& vecA) : ert_RefCounter(), ebs_AbsPhaseArr(vecA) {}
  // Element k becomes magnitude value k (a negative value stays negative)
  // with phase 0.
  explicit ets_AbsPhaseVec(const ets_FloatVec& vecA);
  // Every element converted to the polar form.
  explicit ets_AbsPhaseVec(const ets_ComplexVec& vecA);
  ~ets_AbsPhaseVec() override {}

  ets_AbsPhaseVec& operator=(const ets_AbsPhaseVec& vecA);
  ets_AbsPhaseVec& operator=(const ets_FloatVec& vecA);
  ets_AbsPhaseVec& operator=(const ets_ComplexVec& vecA);
  // The converting assignment of ebs_AbsPhaseArr (ebs_AbsPhaseArr and
  // derived).
  using ebs_AbsPhaseArr::operator=;
  const ebs_ClassId& pid() const override;

  // Magnitudes times the factor's magnitude, phases plus its phase.
  ets_AbsPhaseVec& operator*=(const ebs_AbsPhase& factorA);
  // Magnitudes times |factorA|; a negative factor turns every phase by half
  // a turn.
  ets_AbsPhaseVec& operator*=(float factorA);
  ets_AbsPhaseVec operator*(const ebs_AbsPhase& factorA) const;
  ets_AbsPhaseVec operator*(float factorA) const;
  // Scales the magnitudes by |1 / sqrt(s)|, s the float sum of their
  // squares; s = 0 changes nothing.
  ets_AbsPhaseVec& normalize();
};

// Every phase turned by half a turn.
ets_AbsPhaseVec operator-(const ets_AbsPhaseVec& vecA);
ets_AbsPhaseVec operator*(const ebs_AbsPhase& factorA, const ets_AbsPhaseVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_COMPLEX_VEC_H_
