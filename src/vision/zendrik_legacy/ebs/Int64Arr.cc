/*
 * Makes ebs_Int64Arr an ebs_Object holding an int64 array. Assignment and equality from a generic
 * ebs_Object test the source's class against entries 35 and 10 of ebs_classIdArrG, entry 35 being
 * what pid returns. Writing puts the ebs_Object part before the elements and reading takes them in
 * the same order, so the two must stay in step.
 */
#include "vision/zendrik_legacy/ebs/Int64Arr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

ebs_Int64Arr::ebs_Int64Arr(const ebs_Int64Arr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), ert_TmplArr<int64>(arrA) {}
ebs_Int64Arr::ebs_Int64Arr(const ebs_Object& objectA) { *this = objectA; }

ebs_Int64Arr& ebs_Int64Arr::operator=(const ebs_Int64Arr& arrA) {
  ert_TmplArr<int64>::operator=(arrA);
  return *this;
}

ebs_Object& ebs_Int64Arr::operator=(const ebs_Object& objectA) {
  // An object of this array's own class id is copied; one matching entry 10 goes through
  // ebs_assignConverted; anything else is refused.
  if (const ebs_Int64Arr* source = ebs_objectAs<ebs_Int64Arr>(objectA, ebs_classIdArrG[35])) {
    return *this = *source;
  }
  if (const ebs_IntArr* source = ebs_objectAs<ebs_IntArr>(objectA, ebs_classIdArrG[10])) {
    ebs_assignConverted(*this, *source);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ebs_Int64Arr::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

bool ebs_Int64Arr::operator==(const ebs_Object& objectA) const {
  const ebs_Int64Arr* other = ebs_objectAs<ebs_Int64Arr>(objectA, ebs_classIdArrG[35]);
  // Objects of another class compare unequal rather than throwing.
  return other != nullptr && *this == *other;
}

bool ebs_Int64Arr::operator==(const ebs_Int64Arr& arrA) const { return ebs_equalArr(*this, arrA); }

void ebs_Int64Arr::size(int64 sizeA, bool keepA) {
  // The size is narrowed to int32 and a negative result is refused before the storage changes.
  int32 size = static_cast<int32>(sizeA);
  if (size < 0) {
    throw ert_RangeError("void ebs_Int64Arr::size( int64 sizeA, bool keepA ): size %i is negative",
                         size);
  }
  ert_TmplArr<int64>::size(size, keepA);
}

const ebs_ClassId& ebs_Int64Arr::pid() const { return ebs_classIdArrG[35]; }

esm_OutStream& ebs_Int64Arr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_Int64Arr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  esm_readArr<int64>(inA, *this, false);
  return inA;
}

void ebs_Int64Arr::free() { ert_TmplArr<int64>::free(); }

ebs_Int64Arr& ebs_Int64Arr::init(int64 valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}
