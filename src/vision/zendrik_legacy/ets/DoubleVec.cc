/*
 * Implements ets_DoubleVec. Storage and copying go to ebs_DoubleArr, and the arithmetic goes to
 * the shared templates of DynamicTemplates.h, each call passing this class's own error texts. The
 * binary operators copy this vector and apply the matching compound operator, so they raise the
 * same errors and follow the same size rule. Conversion from a generic object tries the accepted
 * classes one after another and refuses all others with the conversion error.
 */
#include "vision/zendrik_legacy/ets/DoubleVec.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ComplexVec.h"
#include "vision/zendrik_legacy/ets/DynamicTemplates.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

// The class row of ets_DoubleVec. pid(), the first conversion check and the refusal text all use
// it.
const ebs_ClassId& doubleVecRow() { return ets_classIdArrG[0x09]; }

// ets_addVec fills in the function text, then the operand's size, then the target's size. So {1,
// 2} += {1, 2, 3} reads "(3) != sizeE (2)".
constexpr const char* kDoubleSizeFormat = "%s:\ndoubleVecA.sizeE (%i) != sizeE (%i)";

}  // namespace

// Goes through the generic assignment, so this constructor accepts and refuses the same classes.
ets_DoubleVec::ets_DoubleVec(const ebs_Object& objectA) { *this = objectA; }

ets_DoubleVec& ets_DoubleVec::operator=(const ets_DoubleVec& vecA) {
  ebs_DoubleArr::operator=(vecA);
  return *this;
}

ebs_Object& ets_DoubleVec::operator=(const ebs_Object& objectA) {
  // An exact double vector is checked first and assigned directly. The float, complex and
  // abs-phase vectors follow, in that order.
  if (const ets_DoubleVec* vec = ebs_objectAs<ets_DoubleVec>(objectA, doubleVecRow())) {
    return *this = *vec;
  }
  if (const ets_FloatVec* vec = ebs_objectAs<ets_FloatVec>(objectA, ets_classIdArrG[0x14])) {
    // Each float is widened. 0.1f becomes static_cast<double>(0.1f), not 0.1.
    ebs_assignConverted(*this, *vec);
    return *this;
  }
  if (const ets_ComplexVec* vec = ebs_objectAs<ets_ComplexVec>(objectA, ets_classIdArrG[0x04])) {
    ebs_DoubleArr::operator=(*vec);
    return *this;
  }
  if (const ets_AbsPhaseVec* vec = ebs_objectAs<ets_AbsPhaseVec>(objectA, ets_classIdArrG[0x01])) {
    ebs_DoubleArr::operator=(*vec);
    return *this;
  }
  // For the other classes the message has the form "cannot convert class 'ebs_DoubleArr&' into
  // 'ets_DoubleVec&'".
  ebs_refuseConversion("ets_DoubleVec& ets_DoubleVec::operator=( const ebs_Object& objectA )",
                       objectA.pid(), doubleVecRow());
}

const ebs_ClassId& ets_DoubleVec::pid() const { return doubleVecRow(); }

// The negated copy turns 0 into -0, which only std::signbit tells apart from +0.
ets_DoubleVec operator-(const ets_DoubleVec& vecA) { return ets_negatedVec(vecA); }

// Scales a copy, so this vector is left unchanged.
ets_DoubleVec ets_DoubleVec::operator*(double factorA) const {
  ets_DoubleVec result(*this);
  return result *= factorA;
}

ets_DoubleVec operator*(double factorA, const ets_DoubleVec& vecA) { return vecA * factorA; }

ets_DoubleVec& ets_DoubleVec::operator*=(double factorA) { return ets_scaleVec(*this, factorA); }

// Passing false selects addition. Each element becomes other[i] + v[i], while an empty target
// takes a plain copy of the operand.
ets_DoubleVec& ets_DoubleVec::operator+=(const ets_DoubleVec& vecA) {
  return ets_addVec(*this, vecA, false, kDoubleSizeFormat,
                    "ets_DoubleVec& ets_DoubleVec::operator+=( const ets_DoubleVec& doubleVecA )");
}

ets_DoubleVec& ets_DoubleVec::operator-=(const ets_DoubleVec& vecA) {
  // Passing true selects subtraction. An empty target takes the negated operand, so {} -= {1, 2}
  // gives {-1, -2}.
  return ets_addVec(*this, vecA, true, kDoubleSizeFormat,
                    "ets_DoubleVec& ets_DoubleVec::operator-=( const ets_DoubleVec& doubleVecA )");
}

ets_DoubleVec ets_DoubleVec::operator+(const ets_DoubleVec& vecA) const {
  ets_DoubleVec result(*this);
  return result += vecA;
}

ets_DoubleVec ets_DoubleVec::operator-(const ets_DoubleVec& vecA) const {
  ets_DoubleVec result(*this);
  return result -= vecA;
}

// The length comes first and the start second. subVec(3, -2) clamps the start to 0 and returns the
// first three elements.
ets_DoubleVec ets_DoubleVec::subVec(int32 lengthA, int32 startA) const {
  return ets_subVecOf(*this, lengthA, startA);
}

ets_DoubleVec& ets_DoubleVec::normalize() { return ets_normalizeVec(*this); }

// Normalises a copy. An all-zero vector comes back unchanged, with no division.
ets_DoubleVec ets_DoubleVec::normalized() const {
  ets_DoubleVec result(*this);
  return result.normalize();
}
