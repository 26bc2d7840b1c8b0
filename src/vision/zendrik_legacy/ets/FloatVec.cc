/*
 * Implements the float vector on top of the float array's storage. Conversion from a generic
 * object tries the accepted vector classes in a fixed order through ebs_objectAs, and the first
 * match wins; anything else ends in a refusal naming both classes. The compound arithmetic
 * delegates to shared helpers (ets_addVec, ets_scaleVec), which get a size-mismatch format and
 * this method's signature for their error text. Each binary operator copies the left operand and
 * applies the matching compound operator, so both forms share one size rule.
 */
#include "vision/zendrik_legacy/ets/FloatVec.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/ets/ComplexVec.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"
#include "vision/zendrik_legacy/ets/DynamicTemplates.h"

namespace {

// The registry entry that pid() reports; operator= also matches against it and names it in
// refusals.
const ebs_ClassId& floatVecRow() { return ets_classIdArrG[0x14]; }

// The operand's size comes first and the target's second, so adding a 3-vector to a 2-vector
// reports "(3) != (2)".
constexpr const char* kFloatSizeFormat = "%s:\nfloatVecA.sizeE (%i) != sizeE (%i)";

}  // namespace

ets_FloatVec::ets_FloatVec(const ets_ComplexVec& vecA) { *this = vecA; }

ets_FloatVec::ets_FloatVec(const ets_AbsPhaseVec& vecA) { *this = vecA; }

ets_FloatVec::ets_FloatVec(const ebs_Object& objectA) { *this = objectA; }

ets_FloatVec& ets_FloatVec::operator=(const ets_FloatVec& vecA) {
  ebs_FloatArr::operator=(vecA);
  return *this;
}

ets_FloatVec& ets_FloatVec::operator=(const ets_ComplexVec& vecA) {
  ebs_FloatArr::operator=(vecA);
  return *this;
}

ets_FloatVec& ets_FloatVec::operator=(const ets_AbsPhaseVec& vecA) {
  ebs_FloatArr::operator=(vecA);
  return *this;
}

ebs_Object& ets_FloatVec::operator=(const ebs_Object& objectA) {
  if (const ets_FloatVec* vec = ebs_objectAs<ets_FloatVec>(objectA, floatVecRow())) {
    return *this = *vec;
  }
  // ebs_assignConverted writes each double as a float.
  if (const ets_DoubleVec* vec = ebs_objectAs<ets_DoubleVec>(objectA, ets_classIdArrG[0x09])) {
    ebs_assignConverted(*this, *vec);
    return *this;
  }
  if (const ets_ComplexVec* vec = ebs_objectAs<ets_ComplexVec>(objectA, ets_classIdArrG[0x04])) {
    return *this = *vec;
  }
  if (const ets_AbsPhaseVec* vec = ebs_objectAs<ets_AbsPhaseVec>(objectA, ets_classIdArrG[0x01])) {
    return *this = *vec;
  }
  // A compact vector writes its expanded elements into this vector itself.
  if (const ets_CompactVec* vec = ebs_objectAs<ets_CompactVec>(objectA, ets_classIdArrG[0x26])) {
    vec->exportIt(*this);
    return *this;
  }
  // No accepted class matched, and the refusal names the source class and this class.
  ebs_refuseConversion("ets_FloatVec& ets_FloatVec::operator=( const ebs_Object& objectA )",
                       objectA.pid(), floatVecRow());
}

const ebs_ClassId& ets_FloatVec::pid() const { return floatVecRow(); }

ets_FloatVec operator-(const ets_FloatVec& vecA) { return ets_negatedVec(vecA); }

ets_FloatVec ets_FloatVec::operator*(float factorA) const {
  ets_FloatVec result(*this);
  return result *= factorA;
}

ets_FloatVec operator*(float factorA, const ets_FloatVec& vecA) { return vecA * factorA; }

ets_FloatVec& ets_FloatVec::operator*=(float factorA) { return ets_scaleVec(*this, factorA); }

ets_FloatVec& ets_FloatVec::operator+=(const ets_FloatVec& vecA) {
  // The false flag selects addition; operator-= passes true for subtraction.
  return ets_addVec(*this, vecA, false, kFloatSizeFormat,
                    "ets_FloatVec& ets_FloatVec::operator+=( const ets_FloatVec& floatVecA )");
}

ets_FloatVec& ets_FloatVec::operator-=(const ets_FloatVec& vecA) {
  return ets_addVec(*this, vecA, true, kFloatSizeFormat,
                    "ets_FloatVec& ets_FloatVec::operator-=( const ets_FloatVec& floatVecA )");
}

ets_FloatVec ets_FloatVec::operator+(const ets_FloatVec& vecA) const {
  ets_FloatVec result(*this);
  return result += vecA;
}

ets_FloatVec ets_FloatVec::operator-(const ets_FloatVec& vecA) const {
  ets_FloatVec result(*this);
  return result -= vecA;
}

// The shared helper clamps both arguments into the vector.
ets_FloatVec ets_FloatVec::subVec(int32 lengthA, int32 startA) const {
  return ets_subVecOf(*this, lengthA, startA);
}

ets_FloatVec& ets_FloatVec::normalize() { return ets_normalizeVec(*this); }

ets_FloatVec ets_FloatVec::normalized() const {
  ets_FloatVec result(*this);
  return result.normalize();
}
