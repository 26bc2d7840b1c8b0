/*
 * Implements an array of float vectors inside the object framework, handing record and selection
 * work to shared vector-array templates. Every class check uses one class-id lookup: conversion,
 * comparison, reading and pointer assignment. write and read handle the base object's header
 * before the data body, and readData and readRows use the same templates as the other vector
 * arrays. avg and sumDif are built on sum, so they share its empty-array result and its
 * size-mismatch error.
 */
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DynamicTemplates.h"
#include "vision/zendrik_legacy/ets/VecArrTemplates.h"

namespace {

// One lookup serves pid, both conversion checks, the read template and the pointer assignment, so
// all of them agree on the class identity.
const ebs_ClassId& floatVecArrRow() { return ets_classIdArrG[0x1D]; }

}  // namespace

// The reference counter is default-constructed instead of copied from arrA; only the map base and
// the elements come from arrA.
ets_FloatVecArr::ets_FloatVecArr(const ets_FloatVecArr& arrA)
    : ert_RefCounter(), ets_VectorMap(arrA), ert_TmplArr<ets_FloatVec>(arrA) {}

ets_FloatVecArr::ets_FloatVecArr(int32 countA) { size(countA, false); }

// Delegates to the object assignment, so constructing from an object of another class raises the
// same conversion error.
ets_FloatVecArr::ets_FloatVecArr(const ebs_Object& objectA) { *this = objectA; }

ets_FloatVecArr& ets_FloatVecArr::operator=(const ets_FloatVecArr& arrA) {
  ert_TmplArr<ets_FloatVec>::operator=(arrA);
  return *this;
}

ebs_Object& ets_FloatVecArr::operator=(const ebs_Object& objectA) {
  // A null result means objectA is not a vector array. The refusal passes this signature, the
  // source's class id and this class's id for the error message.
  const ets_FloatVecArr* arr = ebs_objectAs<ets_FloatVecArr>(objectA, floatVecArrRow());
  if (arr != nullptr) return *this = *arr;
  ebs_refuseConversion("ebs_Object& ets_FloatVecArr::operator=( const ebs_Object& objectA )",
                       objectA.pid(), floatVecArrRow());
}

bool ets_FloatVecArr::operator==(const ets_FloatVecArr& arrA) const {
  return ets_equalVecArr(*this, arrA);
}

bool ets_FloatVecArr::operator==(const ebs_Object& objectA) const {
  const ets_FloatVecArr* arr = ebs_objectAs<ets_FloatVecArr>(objectA, floatVecArrRow());
  // An object of another class compares unequal instead of raising, unlike assignment.
  return arr != nullptr && *this == *arr;
}

const ebs_ClassId& ets_FloatVecArr::pid() const { return floatVecArrRow(); }

esm_OutStream& ets_FloatVecArr::write(esm_OutStream& outA) const {
  // The base header goes first so a reader can identify the class before the body; read keeps the
  // same order.
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ets_FloatVecArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ets_FloatVecArr::writeData(esm_OutStream& outA) const {
  ets_writeVecArrData(outA, *this, "ets_FloatVecArr version = ");
  return outA;
}

esm_InStream& ets_FloatVecArr::readData(esm_InStream& inA) {
  ets_readVecArrData<ets_FloatVec>(inA, *this, "ets_FloatVecArr version =", floatVecArrRow());
  return inA;
}

esm_OutStream& ets_FloatVecArr::writeRows(esm_OutStream& outA) const {
  ets_writeVecArrRows(outA, *this);
  return outA;
}

esm_InStream& ets_FloatVecArr::readRows(esm_InStream& inA) {
  ets_readVecArrRows<ets_FloatVec>(inA, *this);
  return inA;
}

// copy is assignment from an object and so follows the same conversion rules.
ebs_Object& ets_FloatVecArr::copy(const ebs_Object& objectA) { return *this = objectA; }

void ets_FloatVecArr::free() { ert_TmplArr<ets_FloatVec>::free(); }

const ets_VectorMap& ets_FloatVecArr::map(const ets_FloatVec&, ets_FloatVec&) const {
  throw ert_Error(
      "const ets_VectorMap& ets_FloatVecArr::map( const ets_FloatVec& inVecA, ets_FloatVec& "
      "outVecA ) const:\nFunction is not available in %s",
      pid().name());
}

ets_FloatVecArr& ets_FloatVecArr::map(const ets_VectorMap& mapA) {
  // Positions are visited in order and each result is written back in place; the count does not
  // change.
  for (int32 i = 0; i < size(); ++i) (*this)[i] = mapA.map((*this)[i]);
  return *this;
}

ets_FloatVec ets_FloatVecArr::sum() const {
  ets_FloatVec result;
  if (size() == 0) return result;
  // The first vector's width becomes the width every other vector must have.
  int32 width = (*this)[0].size();
  // Totals are kept in double and rounded to float only once, after all vectors are added.
  ert_TmplArr<double> total;
  total.size(width, false);
  for (int32 j = 0; j < width; ++j) total[j] = 0;
  for (int32 i = 0; i < size(); ++i) {
    const ets_FloatVec& vec = (*this)[i];
    // A mismatch throws before result is sized, so no partial sum escapes.
    if (vec.size() != width) {
      throw ert_Error("%s\n:vectors differ in size", "ets_FloatVec ets_FloatVecArr::sum() const");
    }
    for (int32 j = 0; j < width; ++j) total[j] += vec[j];
  }
  result.size(width, false);
  // For example, rows (1, 2) and (3, 4) give double totals 4 and 6, stored as the float vector (4,
  // 6).
  for (int32 j = 0; j < width; ++j) result[j] = static_cast<float>(total[j]);
  return result;
}

ets_FloatVec ets_FloatVecArr::avg() const {
  // Guarding the empty case avoids dividing by a zero count.
  if (size() == 0) return ets_FloatVec();
  // The reciprocal is formed in double and cast once; for 4 vectors the factor is 0.25f.
  return sum() * static_cast<float>(1.0 / size());
}

float ets_FloatVecArr::sumSqrDev(const ets_FloatVec& vecA) const {
  double total = 0;
  for (int32 i = 0; i < size(); ++i) {
    // vecA is subtracted from each element in turn, and an empty array gives 0.
    ets_FloatVec d = (*this)[i] - vecA;
    // A vector dotted with itself is its squared length; for example, d = (3, 4) adds 25.
    total += ebs_dotProduct_uSSE(d.arrPtr(), d.arrPtr(), d.size());
  }
  return static_cast<float>(total);
}

ets_FloatVec ets_FloatVecArr::sumDif(const ets_FloatVec& vecA) const {
  if (size() == 0) return ets_FloatVec();
  // Equals the sum of e - vecA over all elements. For example, rows (1, 1) and (3, 5) with vecA
  // (1, 2) give sum (4, 6) minus (2, 4), which is (2, 2).
  return sum() - vecA * static_cast<float>(size());
}

ets_FloatVecArr& ets_FloatVecArr::subArr(const ets_FloatVecArr& srcA, const ebs_IntArr& indexArrA) {
  // The signature string is handed to the template for its error message.
  ebs_subArrByIndex(*this, srcA, indexArrA,
                    "ets_FloatVecArr& ets_FloatVecArr::subArr( const ets_FloatVecArr& arrA, const "
                    "ebs_IntArr& indexArrA )");
  return *this;
}

ets_FloatVecArr& ets_FloatVecArr::subArr(const ets_FloatVecArr& srcA, int32 positionA,
                                         int32 lengthA) {
  // The format string receives positionA and lengthA when either is negative.
  ebs_subArrByRange(*this, srcA, positionA, lengthA,
                    "ets_FloatVecArr& ets_FloatVecArr::subArr( const ets_FloatVecArr& arrA, int32 "
                    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0");
  return *this;
}

ets_FloatVecArrPtr& ets_FloatVecArrPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // The type name and the class entry let the shared helper check the pointee's class and report a
  // mismatch.
  ebs_assignTypedPtr(*this, ptrA, floatVecArrRow(), "ets_FloatVecArrPtr");
  return *this;
}
