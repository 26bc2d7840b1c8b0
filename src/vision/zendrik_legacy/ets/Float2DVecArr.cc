/*
 * Implements the 2D point array as a template array that is also a streamable object. It offers
 * copies, conversions from integer and 3D point arrays, a checked conversion from any ebs_Object,
 * tolerant element-wise equality, streaming and selection by index. The esm_ArrElement
 * specialization below tells the shared array reader and writer how to handle one point.
 */
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"

// A binary point is two raw floats.
template <>
struct esm_ArrElement<ets_Float2DVec> : esm_ValueElement<ets_Float2DVec, 8> {};

namespace {

// The written class id and the id accepted in conversion both come from this one entry, so they
// cannot drift apart.
const ebs_ClassId& float2DVecArrRow() { return ets_classIdArrG[0x0C]; }

}  // namespace

ets_Float2DVecArr::ets_Float2DVecArr(const ets_Float2DVecArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ets_Float2DVec>(arrA), ebs_Object(arrA) {}

ets_Float2DVecArr::ets_Float2DVecArr(const ets_Int2DVecArr& arrA) { *this = arrA; }

ets_Float2DVecArr::ets_Float2DVecArr(const ets_Float3DVecArr& arrA) { *this = arrA; }

ets_Float2DVecArr::ets_Float2DVecArr(const ebs_Object& objectA) { *this = objectA; }

ets_Float2DVecArr& ets_Float2DVecArr::operator=(const ets_Float2DVecArr& arrA) {
  ert_TmplArr<ets_Float2DVec>::operator=(arrA);
  return *this;
}

ets_Float2DVecArr& ets_Float2DVecArr::operator=(const ets_Int2DVecArr& arrA) {
  // Resizing to the source count first keeps every index in the loop valid. Each point is then
  // overwritten through the ets_Float2DVec conversion.
  size(arrA.size(), false);
  for (int32 i = 0; i < arrA.size(); ++i) (*this)[i] = arrA[i];
  return *this;
}

ets_Float2DVecArr& ets_Float2DVecArr::operator=(const ets_Float3DVecArr& arrA) {
  size(arrA.size(), false);
  for (int32 i = 0; i < arrA.size(); ++i) (*this)[i] = arrA[i];
  return *this;
}

ebs_Object& ets_Float2DVecArr::operator=(const ebs_Object& objectA) {
  // The checks run in order: exact class first, then the integer and 3D point arrays. The first
  // match wins, and anything else goes to ebs_refuseConversion with both class ids.
  if (const ets_Float2DVecArr* arr = ebs_objectAs<ets_Float2DVecArr>(objectA, float2DVecArrRow())) {
    return *this = *arr;
  }
  if (const ets_Int2DVecArr* arr = ebs_objectAs<ets_Int2DVecArr>(objectA, ets_classIdArrG[0x16])) {
    return *this = *arr;
  }
  if (const ets_Float3DVecArr* arr =
          ebs_objectAs<ets_Float3DVecArr>(objectA, ets_classIdArrG[0x10])) {
    return *this = *arr;
  }
  ebs_refuseConversion("ebs_Object& ets_Float2DVecArr::operator=( const ebs_Object& objectA )",
                       objectA.pid(), float2DVecArrRow());
}

bool ets_Float2DVecArr::operator==(const ets_Float2DVecArr& arrA) const {
  return ebs_equalArr<ets_Float2DVec>(*this, arrA);
}

const ebs_ClassId& ets_Float2DVecArr::pid() const { return float2DVecArrRow(); }

esm_OutStream& ets_Float2DVecArr::write(esm_OutStream& outA) const {
  // The header is written before the body, and read below consumes them in the same order.
  ebs_Object::write(outA);
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ets_Float2DVecArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  esm_readArr(inA, *this, false);
  return inA;
}

void ets_Float2DVecArr::free() { ert_TmplArr<ets_Float2DVec>::free(); }

ets_Float2DVecArr& ets_Float2DVecArr::subArr(const ets_Float2DVecArr& srcA,
                                             const ebs_IntArr& indexArrA) {
  ebs_subArrByIndex(
      *this, srcA, indexArrA,
      "ets_Float2DVecArr& ets_Float2DVecArr::subArr( const ets_Float2DVecArr& arrA, const "
      "ebs_IntArr& indexArrA )");
  return *this;
}
