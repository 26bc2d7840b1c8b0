/*
 * Implements the two array classes over ert_TmplArr and ebs_Object, the conversions between them,
 * tolerant element equality, simple statistics and sorting. A conversion resizes the target and
 * converts each element through the single-value constructors, so polar to Cartesian goes through
 * the phase tables. Each class's write puts the ebs_Object header before the data, and read takes
 * them in the same order. The ebs_Object assignment and pid() use the same entry of
 * ebs_classIdArrG, 5 for complex and 1 for polar. Sorting hands a key function to ebs_heapSortBy:
 * squared magnitude for complex values, magnitude for polar ones.
 */
#include "vision/zendrik_legacy/ebs/ComplexArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// re^2 + im^2 without the root orders values the same way as the magnitude does.
float normOf(const ebs_Complex& valueA) {
  return valueA.reE * valueA.reE + valueA.imE * valueA.imE;
}
float magnitudeOf(const ebs_AbsPhase& valueA) { return valueA.absE; }

// Resizes the target to sizeA, then assigns convertA(i) to each index in turn.
template <class T, class Convert>
void assignEach(ert_TmplArr<T>& targetA, int32 sizeA, Convert convertA) {
  targetA.size(sizeA, false);
  for (int32 i = 0; i < sizeA; ++i) targetA[i] = convertA(i);
}

}  // namespace

bool ebs_nearlyEqual(const ebs_Complex& aA, const ebs_Complex& bA) {
  // The two real parts are compared separately by the float overload.
  return ebs_nearlyEqual(aA.reE, bA.reE) && ebs_nearlyEqual(aA.imE, bA.imE);
}

bool ebs_nearlyEqual(const ebs_AbsPhase& aA, const ebs_AbsPhase& bA) {
  // The int16 cast turns the wrapped difference into the signed shorter distance: 65530 - 3 =
  // 65527 becomes -9 and is accepted; 0 and 32768 give -32768 and are refused.
  int32 delta = static_cast<int16>(aA.phaseE.phaseE - bA.phaseE.phaseE);
  return ebs_nearlyEqual(aA.absE, bA.absE) && delta >= -9 && delta <= 9;
}

// ---------------------------------------------------------------------------
// ebs_ComplexArr

ebs_ComplexArr::ebs_ComplexArr(const ebs_ComplexArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ebs_Complex>(arrA), ebs_Object(arrA) {}
// Goes through the conversion assignment below.
ebs_ComplexArr::ebs_ComplexArr(const ebs_AbsPhaseArr& arrA) { *this = arrA; }
// Goes through the class-checked ebs_Object assignment.
ebs_ComplexArr::ebs_ComplexArr(const ebs_Object& objectA) { *this = objectA; }

ebs_ComplexArr& ebs_ComplexArr::operator=(const ebs_ComplexArr& arrA) {
  ert_TmplArr<ebs_Complex>::operator=(arrA);
  return *this;
}

ebs_ComplexArr& ebs_ComplexArr::operator=(const ebs_AbsPhaseArr& arrA) {
  // Each element goes through ebs_Complex(const ebs_AbsPhase&), magnitude times the table cosine
  // and sine.
  assignEach(*this, arrA.size(), [&arrA](int32 iA) { return ebs_Complex(arrA[iA]); });
  return *this;
}

ebs_Object& ebs_ComplexArr::operator=(const ebs_Object& objectA) {
  // Uses the same ebs_classIdArrG entry that pid() returns.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[5],
                      "ebs_Object& ebs_ComplexArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_ComplexArr::operator==(const ebs_ComplexArr& arrA) const {
  // Elements are compared with the tolerances of ebs_nearlyEqual, not exactly.
  return ebs_equalArr(*this, arrA, [](const ebs_Complex& aA, const ebs_Complex& bA) {
    return ebs_nearlyEqual(aA, bA);
  });
}

const ebs_ClassId& ebs_ComplexArr::pid() const { return ebs_classIdArrG[5]; }

esm_OutStream& ebs_ComplexArr::write(esm_OutStream& outA) const {
  // Header first, then the data; read consumes them in the same order.
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ebs_ComplexArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ebs_ComplexArr::writeData(esm_OutStream& outA) const {
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_ComplexArr::readData(esm_InStream& inA) {
  esm_readArr<ebs_Complex>(inA, *this, false);
  return inA;
}

void ebs_ComplexArr::free() { ert_TmplArr<ebs_Complex>::free(); }

ebs_ComplexArr& ebs_ComplexArr::init(const ebs_Complex& valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

ebs_Complex ebs_ComplexArr::sum() const {
  // Only a warning: the loop does not run, and (0, 0) is returned.
  if (size() == 0) ert_warning("ebs_Complex ebs_ComplexArr::sum() const: array is empty");
  ebs_Complex sum;
  for (int32 i = 0; i < size(); ++i) sum += (*this)[i];
  return sum;
}

ebs_Complex ebs_ComplexArr::sqrSum() const {
  if (size() == 0) ert_warning("ebs_Complex ebs_ComplexArr::sqrSum() const: array is empty");
  ebs_Complex sum;
  // Complex squares, not squared magnitudes: (1 + 2i) contributes (-3, 4).
  for (int32 i = 0; i < size(); ++i) sum += (*this)[i] * (*this)[i];
  return sum;
}

ebs_Complex ebs_ComplexArr::mean() const {
  if (size() == 0) {
    ert_warning("ebs_Complex ebs_ComplexArr::mean() const: array is empty");
    // Returns before sum() runs, so an empty array logs this one warning and size 0 is never
    // divided by.
    return ebs_Complex();
  }
  ebs_Complex total = sum();
  // Scales by 1/n instead of dividing: a sum of (-2, 3) over 3 elements gives a real part of -2 *
  // (1/3f).
  float reciprocal = 1.0f / static_cast<float>(size());
  return ebs_Complex(total.reE * reciprocal, total.imE * reciprocal);
}

// ---------------------------------------------------------------------------
// ebs_AbsPhaseArr

ebs_AbsPhaseArr::ebs_AbsPhaseArr(const ebs_AbsPhaseArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ebs_AbsPhase>(arrA), ebs_Object(arrA) {}
ebs_AbsPhaseArr::ebs_AbsPhaseArr(const ebs_ComplexArr& arrA) { *this = arrA; }
ebs_AbsPhaseArr::ebs_AbsPhaseArr(const ebs_Object& objectA) { *this = objectA; }

ebs_AbsPhaseArr& ebs_AbsPhaseArr::operator=(const ebs_AbsPhaseArr& arrA) {
  ert_TmplArr<ebs_AbsPhase>::operator=(arrA);
  return *this;
}

ebs_AbsPhaseArr& ebs_AbsPhaseArr::operator=(const ebs_ComplexArr& arrA) {
  // Each element goes through ebs_AbsPhase(const ebs_Complex&): hypot for the magnitude, import
  // for the phase.
  assignEach(*this, arrA.size(), [&arrA](int32 iA) { return ebs_AbsPhase(arrA[iA]); });
  return *this;
}

ebs_Object& ebs_AbsPhaseArr::operator=(const ebs_Object& objectA) {
  // Class id entry 1, the same one pid() returns.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[1],
                      "ebs_Object& ebs_AbsPhaseArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_AbsPhaseArr::operator==(const ebs_AbsPhaseArr& arrA) const {
  return ebs_equalArr(*this, arrA, [](const ebs_AbsPhase& aA, const ebs_AbsPhase& bA) {
    return ebs_nearlyEqual(aA, bA);
  });
}

const ebs_ClassId& ebs_AbsPhaseArr::pid() const { return ebs_classIdArrG[1]; }

esm_OutStream& ebs_AbsPhaseArr::write(esm_OutStream& outA) const {
  // Header first, then the data; read consumes them in the same order.
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ebs_AbsPhaseArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ebs_AbsPhaseArr::writeData(esm_OutStream& outA) const {
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_AbsPhaseArr::readData(esm_InStream& inA) {
  esm_readArr<ebs_AbsPhase>(inA, *this, false);
  return inA;
}

void ebs_AbsPhaseArr::free() { ert_TmplArr<ebs_AbsPhase>::free(); }

ebs_AbsPhaseArr& ebs_AbsPhaseArr::init(const ebs_AbsPhase& valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

// ---------------------------------------------------------------------------
// Sorting

void ebs_sortAscend(ebs_ComplexArr& arrA) { ebs_sortAscend(arrA, 0, arrA.size() - 1); }
// The whole array is the index range 0 to size - 1.
void ebs_sortDescend(ebs_ComplexArr& arrA) { ebs_sortDescend(arrA, 0, arrA.size() - 1); }
void ebs_sortAscend(ebs_ComplexArr& arrA, int32 index1A, int32 index2A) {
  // ebs_heapSortBy<false> sorts ascending by the key, <true> descending.
  ebs_heapSortBy<false>(arrA, index1A, index2A, normOf);
}
void ebs_sortDescend(ebs_ComplexArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortBy<true>(arrA, index1A, index2A, normOf);
}
void ebs_sortAscend(ebs_AbsPhaseArr& arrA) { ebs_sortAscend(arrA, 0, arrA.size() - 1); }
void ebs_sortDescend(ebs_AbsPhaseArr& arrA) { ebs_sortDescend(arrA, 0, arrA.size() - 1); }
void ebs_sortAscend(ebs_AbsPhaseArr& arrA, int32 index1A, int32 index2A) {
  // Polar values are ordered by magnitude alone; the phase plays no part.
  ebs_heapSortBy<false>(arrA, index1A, index2A, magnitudeOf);
}
void ebs_sortDescend(ebs_AbsPhaseArr& arrA, int32 index1A, int32 index2A) {
  ebs_heapSortBy<true>(arrA, index1A, index2A, magnitudeOf);
}
