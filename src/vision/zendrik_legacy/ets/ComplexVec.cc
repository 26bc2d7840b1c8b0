/*
 * Arithmetic for vectors of complex numbers and of magnitude/phase pairs, built on the storage and
 * conversions of ebs_ComplexArr and ebs_AbsPhaseArr. In-place operations go through changeEach,
 * which applies a lambda to every element and returns the same vector. Sums and differences go
 * through addComplex, which compares sizes before changing any element. Each operator that returns
 * a new vector copies its left operand and applies the in-place form to the copy. Polar
 * multiplication multiplies magnitudes and adds phases, so a negative real factor becomes a half
 * turn of phase.
 */
#include "vision/zendrik_legacy/ets/ComplexVec.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

// Half a turn of ebs_Phase.
constexpr uint16 kHalfTurn = 32768;

// Throws ert_RangeError with both sizes, operand first; callers run it before any element is read
// or written.
void checkComplexSizes(int32 operandA, int32 ownA, const char* functionA) {
  if (operandA != ownA) {
    throw ert_RangeError("%s: the operand has %i elements, the vector %i: sizes do not fit",
                         functionA, operandA, ownA);
  }
}

// Every element of vecA replaced by changeA(element).
template <class Vec, class Change>
Vec& changeEach(Vec& vecA, Change changeA) {
  // Elements change in place in index order. The vector itself is returned so callers can return
  // the result directly.
  for (int32 i = 0; i < vecA.size(); ++i) changeA(vecA[i]);
  return vecA;
}

ets_ComplexVec& addComplex(ets_ComplexVec& targetA, const ets_ComplexVec& operandA, bool subtractA,
                           const char* functionA) {
  // The check comes first, so a size mismatch leaves targetA unchanged.
  checkComplexSizes(operandA.size(), targetA.size(), functionA);
  for (int32 i = 0; i < targetA.size(); ++i) {
    targetA[i] = subtractA ? targetA[i] - operandA[i] : targetA[i] + operandA[i];
  }
  return targetA;
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_ComplexVec

ets_ComplexVec::ets_ComplexVec(const ets_FloatVec& vecA) { *this = vecA; }

// Converts through the ebs_ComplexArr assignment from the polar form, reached via the operator=
// below.
ets_ComplexVec::ets_ComplexVec(const ets_AbsPhaseVec& vecA) { *this = vecA; }

ets_ComplexVec& ets_ComplexVec::operator=(const ets_ComplexVec& vecA) {
  ebs_ComplexArr::operator=(vecA);
  return *this;
}

ets_ComplexVec& ets_ComplexVec::operator=(const ets_FloatVec& vecA) {
  // The size is set first so that every element is then written. Each imaginary part is 0, so the
  // floats 1 and -2 become (1, 0) and (-2, 0).
  size(vecA.size(), false);
  for (int32 i = 0; i < vecA.size(); ++i) (*this)[i] = ebs_Complex(vecA[i], 0.0f);
  return *this;
}

ets_ComplexVec& ets_ComplexVec::operator=(const ets_AbsPhaseVec& vecA) {
  ebs_ComplexArr::operator=(vecA);
  return *this;
}

const ebs_ClassId& ets_ComplexVec::pid() const { return ets_classIdArrG[0x04]; }

ets_ComplexVec& ets_ComplexVec::operator+=(const ets_ComplexVec& vecA) {
  return addComplex(*this, vecA, false,
                    "ets_ComplexVec& ets_ComplexVec::operator+=( const ets_ComplexVec& vecA )");
}

ets_ComplexVec& ets_ComplexVec::operator-=(const ets_ComplexVec& vecA) {
  return addComplex(*this, vecA, true,
                    "ets_ComplexVec& ets_ComplexVec::operator-=( const ets_ComplexVec& vecA )");
}

ets_ComplexVec& ets_ComplexVec::operator*=(const ebs_Complex& factorA) {
  // Uses a full complex product per element, so (1 + 2i) times i gives -2 + i.
  return changeEach(*this, [&](ebs_Complex& cA) { cA = cA * factorA; });
}

// A real factor scales both parts directly instead of going through a complex product.
ets_ComplexVec& ets_ComplexVec::operator*=(float factorA) {
  return changeEach(*this, [&](ebs_Complex& cA) {
    cA.reE = cA.reE * factorA;
    cA.imE = cA.imE * factorA;
  });
}

ets_ComplexVec ets_ComplexVec::operator+(const ets_ComplexVec& vecA) const {
  ets_ComplexVec result(*this);
  return addComplex(result, vecA, false,
                    "ets_ComplexVec ets_ComplexVec::operator+( const ets_ComplexVec& vecA ) const");
}

ets_ComplexVec ets_ComplexVec::operator-(const ets_ComplexVec& vecA) const {
  ets_ComplexVec result(*this);
  return addComplex(result, vecA, true,
                    "ets_ComplexVec ets_ComplexVec::operator-( const ets_ComplexVec& vecA ) const");
}

ets_ComplexVec ets_ComplexVec::operator*(const ebs_Complex& factorA) const {
  ets_ComplexVec result(*this);
  return result *= factorA;
}

ets_ComplexVec ets_ComplexVec::operator*(float factorA) const {
  ets_ComplexVec result(*this);
  return result *= factorA;
}

ebs_Complex ets_ComplexVec::operator*(const ets_ComplexVec& vecA) const {
  checkComplexSizes(vecA.size(), size(),
                    "ebs_Complex ets_ComplexVec::operator*( const ets_ComplexVec& vecA ) const");
  // Sizes are checked before ebs_dotProduct reads both raw arrays. (1 + i) with itself gives 2i.
  return ebs_dotProduct(arrPtr(), vecA.arrPtr(), size());
}

// Each squared magnitude is formed in float and only the running total is double. The elements (3,
// 4) and (0, 1) give 25 + 1 = 26.
double ets_ComplexVec::norm2() const {
  double sum = 0.0;
  for (int32 i = 0; i < size(); ++i) {
    const ebs_Complex& c = (*this)[i];
    float im2 = c.imE * c.imE;
    sum += static_cast<double>(c.reE * c.reE + im2);
  }
  return sum;
}

ets_ComplexVec& ets_ComplexVec::normalize() {
  // A zero norm covers both an empty and an all-zero vector, which stay unchanged. For (3, 4) the
  // length is 5, and the factor 0.2 gives (0.6, 0.8).
  float length = static_cast<float>(std::sqrt(norm2()));
  if (length == 0.0f) return *this;
  return *this *= 1.0f / length;
}

ets_ComplexVec operator-(const ets_ComplexVec& vecA) {
  ets_ComplexVec result(vecA);
  // Both parts of every element are negated.
  return changeEach(result, [](ebs_Complex& cA) { cA = ebs_Complex(-cA.reE, -cA.imE); });
}

ets_ComplexVec operator*(const ebs_Complex& factorA, const ets_ComplexVec& vecA) {
  return vecA * factorA;
}

// ---------------------------------------------------------------------------
// ets_AbsPhaseVec

ets_AbsPhaseVec::ets_AbsPhaseVec(const ets_FloatVec& vecA) { *this = vecA; }

ets_AbsPhaseVec::ets_AbsPhaseVec(const ets_ComplexVec& vecA) { *this = vecA; }

ets_AbsPhaseVec& ets_AbsPhaseVec::operator=(const ets_AbsPhaseVec& vecA) {
  ebs_AbsPhaseArr::operator=(vecA);
  return *this;
}

ets_AbsPhaseVec& ets_AbsPhaseVec::operator=(const ets_FloatVec& vecA) {
  size(vecA.size(), false);
  // The float value becomes the magnitude as it is, with phase 0.
  for (int32 i = 0; i < vecA.size(); ++i) (*this)[i] = ebs_AbsPhase(vecA[i], ebs_Phase(0));
  return *this;
}

ets_AbsPhaseVec& ets_AbsPhaseVec::operator=(const ets_ComplexVec& vecA) {
  ebs_AbsPhaseArr::operator=(vecA);
  return *this;
}

const ebs_ClassId& ets_AbsPhaseVec::pid() const { return ets_classIdArrG[0x01]; }

// Phase addition wraps in ebs_Phase steps, so phases of 60000 and 16384 give 10848.
ets_AbsPhaseVec& ets_AbsPhaseVec::operator*=(const ebs_AbsPhase& factorA) {
  return changeEach(*this, [&](ebs_AbsPhase& aA) {
    aA.absE = aA.absE * factorA.absE;
    aA.phaseE = aA.phaseE + factorA.phaseE;
  });
}

// The factor's magnitude scales every magnitude, and its sign becomes a phase of 0 or a half turn.
// Times -2, magnitudes 1 and 3 become 2 and 6, and phases 0 and 60000 become 32768 and 27232.
ets_AbsPhaseVec& ets_AbsPhaseVec::operator*=(float factorA) {
  float magnitude = std::fabs(factorA);
  ebs_Phase turn(factorA < 0.0f ? kHalfTurn : 0);
  return changeEach(*this, [&](ebs_AbsPhase& aA) {
    aA.absE = aA.absE * magnitude;
    aA.phaseE = aA.phaseE + turn;
  });
}

ets_AbsPhaseVec ets_AbsPhaseVec::operator*(const ebs_AbsPhase& factorA) const {
  ets_AbsPhaseVec result(*this);
  return result *= factorA;
}

ets_AbsPhaseVec ets_AbsPhaseVec::operator*(float factorA) const {
  ets_AbsPhaseVec result(*this);
  return result *= factorA;
}

ets_AbsPhaseVec& ets_AbsPhaseVec::normalize() {
  // The correlation of the vector with itself is the float sum of squared magnitudes. Magnitudes 3
  // and 4 give 25 and a factor of 0.2, so 0.6 and 0.8, with the phases untouched.
  float sum = ebs_absCorrelation(arrPtr(), arrPtr(), size());
  // A zero sum, from an empty vector or all-zero magnitudes, leaves the vector as it is.
  if (sum == 0.0f) return *this;
  float factor = std::fabs(1.0f / std::sqrt(sum));
  return changeEach(*this, [&](ebs_AbsPhase& aA) { aA.absE = aA.absE * factor; });
}

ets_AbsPhaseVec operator-(const ets_AbsPhaseVec& vecA) {
  ets_AbsPhaseVec result(vecA);
  // Negation adds a half turn to every phase and keeps the magnitudes, so a phase of 32768 wraps
  // to 0.
  return changeEach(result, [](ebs_AbsPhase& aA) { aA.phaseE = aA.phaseE + ebs_Phase(kHalfTurn); });
}

ets_AbsPhaseVec operator*(const ebs_AbsPhase& factorA, const ets_AbsPhaseVec& vecA) {
  // Gives the same result as vecA * factorA, because magnitude products and phase sums do not
  // depend on order.
  return vecA * factorA;
}
