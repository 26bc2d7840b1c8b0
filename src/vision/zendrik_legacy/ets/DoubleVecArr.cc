/*
 * Implements the array of double vectors and its counted pointer. Conversion, equality and pointer
 * assignment go by the class row of ets_DoubleVecArr, so a derived matrix is accepted wherever an
 * array is. Records write the ebs_Object header and then the shared vector-array data with this
 * class's version text. sum, sumDif and sumSqrDev are built from ets_DoubleVec's + and -, so they
 * take on its size rule and its errors.
 */
#include "vision/zendrik_legacy/ets/DoubleVecArr.h"

#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DynamicTemplates.h"
#include "vision/zendrik_legacy/ets/VecArrTemplates.h"

namespace {

// The class row of ets_DoubleVecArr. Conversion, equality, records, pid() and the pointer check
// all use it.
const ebs_ClassId& doubleVecArrRow() { return ets_classIdArrG[0x2F]; }

}  // namespace

ets_DoubleVecArr::ets_DoubleVecArr(const ets_DoubleVecArr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), ert_TmplArr<ets_DoubleVec>(arrA) {}

// Each of the countA positions holds a default, empty vector.
ets_DoubleVecArr::ets_DoubleVecArr(int32 countA) { size(countA, false); }

ets_DoubleVecArr::ets_DoubleVecArr(const ebs_Object& objectA) { *this = objectA; }

ets_DoubleVecArr& ets_DoubleVecArr::operator=(const ets_DoubleVecArr& arrA) {
  ert_TmplArr<ets_DoubleVec>::operator=(arrA);
  return *this;
}

// A matrix is taken as its rows. Any other class is refused with the conversion error.
ebs_Object& ets_DoubleVecArr::operator=(const ebs_Object& objectA) {
  const ets_DoubleVecArr* arr = ebs_objectAs<ets_DoubleVecArr>(objectA, doubleVecArrRow());
  if (arr != nullptr) return *this = *arr;
  ebs_refuseConversion("ebs_Object& ets_DoubleVecArr::operator=( const ebs_Object& objectA )",
                       objectA.pid(), doubleVecArrRow());
}

// Compares the counts, then the vectors first to last, and stops at the first pair that is unequal
// beyond the tolerance.
bool ets_DoubleVecArr::operator==(const ets_DoubleVecArr& arrA) const {
  return ets_equalVecArr(*this, arrA);
}

// An object of another class compares as unequal rather than raising an error.
bool ets_DoubleVecArr::operator==(const ebs_Object& objectA) const {
  const ets_DoubleVecArr* arr = ebs_objectAs<ets_DoubleVecArr>(objectA, doubleVecArrRow());
  return arr != nullptr && *this == *arr;
}

const ebs_ClassId& ets_DoubleVecArr::pid() const { return doubleVecArrRow(); }

esm_OutStream& ets_DoubleVecArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ets_writeVecArrData(outA, *this, "ets_DoubleVecArr version = ");
  return outA;
}

esm_InStream& ets_DoubleVecArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ets_readVecArrData<ets_DoubleVec>(inA, *this, "ets_DoubleVecArr version =", doubleVecArrRow());
  return inA;
}

// Copying uses the generic assignment, so it refuses the same classes.
ebs_Object& ets_DoubleVecArr::copy(const ebs_Object& objectA) { return *this = objectA; }

void ets_DoubleVecArr::free() { ert_TmplArr<ets_DoubleVec>::free(); }

// The first vector is copied and the others are added. For {}, {1, 2} the empty start takes a copy
// of {1, 2}; {1}, {2, 3} raises the size error.
ets_DoubleVec ets_DoubleVecArr::sum() const {
  if (size() == 0) return ets_DoubleVec();
  ets_DoubleVec result((*this)[0]);
  for (int32 i = 1; i < size(); ++i) result += (*this)[i];
  return result;
}

// An empty element still counts. Under the size rule, {} - {3, 4} becomes {-3, -4}, which adds 25.
double ets_DoubleVecArr::sumSqrDev(const ets_DoubleVec& vecA) const {
  double total = 0;
  for (int32 i = 0; i < size(); ++i) {
    ets_DoubleVec d = (*this)[i] - vecA;
    total += ebs_dotProduct(d.arrPtr(), d.arrPtr(), d.size());
  }
  return total;
}

// Each term is formed on its own before it is added. {1, 1}, {3, 3} minus {1, 1} gives {0, 0} +
// {2, 2} = {2, 2}.
ets_DoubleVec ets_DoubleVecArr::sumDif(const ets_DoubleVec& vecA) const {
  if (size() == 0) return ets_DoubleVec();
  ets_DoubleVec result = (*this)[0] - vecA;
  for (int32 i = 1; i < size(); ++i) result += (*this)[i] - vecA;
  return result;
}

ets_DoubleVecArr& ets_DoubleVecArr::subArr(const ets_DoubleVecArr& srcA,
                                           const ebs_IntArr& indexArrA) {
  ebs_subArrByIndex(*this, srcA, indexArrA,
                    "ets_DoubleVecArr& ets_DoubleVecArr::subArr( const ets_DoubleVecArr& arrA, "
                    "const ebs_IntArr& indexArrA )");
  return *this;
}

ets_DoubleVecArr& ets_DoubleVecArr::subArr(const ets_DoubleVecArr& srcA, int32 positionA,
                                           int32 lengthA) {
  // The format takes the position and then the length. subArr(five, 2, 10) yields the three
  // vectors at positions 2 to 4.
  ebs_subArrByRange(*this, srcA, positionA, lengthA,
                    "ets_DoubleVecArr& ets_DoubleVecArr::subArr( const ets_DoubleVecArr& arrA, "
                    "int32 positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0");
  return *this;
}

ets_DoubleVecArrPtr& ets_DoubleVecArrPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // A pointer to another class raises "cannot convert class 'ets_DoubleVec*' to
  // 'ets_DoubleVecArr*'". The given name supplies the function text.
  ebs_assignTypedPtr(*this, ptrA, doubleVecArrRow(), "ets_DoubleVecArrPtr");
  return *this;
}
