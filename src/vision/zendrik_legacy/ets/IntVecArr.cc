/*
 * Implements the integer vector arrays: copying, conversion from float arrays and from generic
 * objects, comparison, stream records and index-based sub-arrays. Writing emits the object's class
 * header and then the elements. Reading goes through readIntVecArr, which recognizes either that
 * header or the older header-less start in both text and binary, then reads the count and fills
 * elements chunk by chunk through esm_readSizedArr. Assignment from a generic ebs_Object accepts
 * only the array's own class and classes derived from it; float arrays convert only through their
 * typed constructor and operator=, which truncate each coordinate.
 */
#include "vision/zendrik_legacy/ets/IntVecArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

// Registers each vector as a value element of 8 bytes in binary (two int32), the figure
// readIntVecArr passes as MIN_BINARY_BYTES; the 3D form uses 12 (three int32).
template <>
struct esm_ArrElement<ets_Int2DVec> : esm_ValueElement<ets_Int2DVec, 8> {};
template <>
struct esm_ArrElement<ets_Int3DVec> : esm_ValueElement<ets_Int3DVec, 12> {};

namespace {

// Rows 0x16 and 0x18 are class ids 0x1016 and 0x1018.
const ebs_ClassId& arr2DRow() { return ets_classIdArrG[0x16]; }
const ebs_ClassId& arr3DRow() { return ets_classIdArrG[0x18]; }

// Reads the header (or the older header-less start) and the elements of an
// integer vector array; oldStartA is the older text form's first word and
// oldLiteralA its whole key.
template <class Vec>
void readIntVecArr(esm_InStream& inA, ebs_Object& arrObjectA, ert_TmplArr<Vec>& arrA,
                   const char* oldStartA, const char* oldLiteralA) {
  // Text records decide their form by the first word after esm_cws: the old key, or a class
  // header.
  if (inA.ascii()) {
    esm_cws(inA);
    if (inA.match(oldStartA)) {
      inA.check(oldLiteralA);
    } else {
      // The qualified call reads only the base-class header; a plain virtual read would dispatch
      // back into the array's own read and recurse.
      arrObjectA.ebs_Object::read(inA);
      inA.check("size =");
    }
  } else {
    int32 start = 0;
    // A leading int32 0 marks the older binary form and is consumed; anything else, including
    // fewer than four available bytes, is taken as a class header.
    if (inA.peek(&start, sizeof(start), 1) == sizeof(start) && start == 0) {
      inA.read(start);
    } else {
      arrObjectA.ebs_Object::read(inA);
    }
  }
  // The count follows in both forms and both encodings.
  int32 count = 0;
  inA.read(count);
  if (!inA.ascii()) {
    // Binary elements are bounded by their minimum byte size per element, and the lambda fills
    // each chunk [firstA, firstA + countA) in place.
    esm_readSizedArr(inA, arrA, count, esm_ArrElement<Vec>::MIN_BINARY_BYTES,
                     [&](int32 firstA, int32 countA) {
                       for (int32 i = firstA; i < firstA + countA; ++i) arrA[i].read(inA);
                     });
    return;
  }
  // In text each element needs at least one character, so a count far beyond the remaining input
  // fails here instead of allocating.
  esm_checkArrSize(inA, count, 1);
  inA.check("(");
  esm_readSizedArr(inA, arrA, count, 1, [&](int32 firstA, int32 countA) {
    for (int32 i = firstA; i < firstA + countA; ++i) {
      // The comma test uses the absolute index, so separators stay correct across chunk
      // boundaries.
      if (i > 0) inA.check(",");
      arrA[i].read(inA);
    }
  });
  inA.check(")");
}

template <class To, class From>
void assignTruncated(ert_TmplArr<To>& toA, const ert_TmplArr<From>& fromA) {
  // The target takes the source's size first, so the loop below writes every slot.
  toA.size(fromA.size(), false);
  // Each element goes through the integer vector's converting constructor, truncating toward zero.
  for (int32 i = 0; i < fromA.size(); ++i) toA[i] = To(fromA[i]);
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_Int2DVecArr

ets_Int2DVecArr::ets_Int2DVecArr(const ets_Int2DVecArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ets_Int2DVec>(arrA), ebs_Object(arrA) {}

// Shares the truncating path with operator= instead of converting in the initializer list.
ets_Int2DVecArr::ets_Int2DVecArr(const ets_Float2DVecArr& arrA) { *this = arrA; }

// Routed through the checked operator=, so an unrelated class throws during construction.
ets_Int2DVecArr::ets_Int2DVecArr(const ebs_Object& objectA) { *this = objectA; }

ets_Int2DVecArr& ets_Int2DVecArr::operator=(const ets_Int2DVecArr& arrA) {
  ert_TmplArr<ets_Int2DVec>::operator=(arrA);
  return *this;
}

ets_Int2DVecArr& ets_Int2DVecArr::operator=(const ets_Float2DVecArr& arrA) {
  assignTruncated(*this, arrA);
  return *this;
}

ebs_Object& ets_Int2DVecArr::operator=(const ebs_Object& objectA) {
  // Yields the object as this array type when its class is row 0x16 or derived from it, e.g. a
  // polygon; a null result means refusal.
  const ets_Int2DVecArr* arr = ebs_objectAs<ets_Int2DVecArr>(objectA, arr2DRow());
  if (arr != nullptr) return *this = *arr;
  // Throws an ert_Error naming both the source class and the target class.
  ebs_refuseConversion("ebs_Object& ets_Int2DVecArr::operator=( const ebs_Object& objectA )",
                       objectA.pid(), arr2DRow());
}

bool ets_Int2DVecArr::operator==(const ets_Int2DVecArr& arrA) const {
  return ebs_equalArr<ets_Int2DVec>(*this, arrA);
}

const ebs_ClassId& ets_Int2DVecArr::pid() const { return arr2DRow(); }

esm_OutStream& ets_Int2DVecArr::write(esm_OutStream& outA) const {
  // The class header comes first, so a derived class such as a polygon records its own name before
  // the size and elements.
  ebs_Object::write(outA);
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ets_Int2DVecArr::read(esm_InStream& inA) {
  readIntVecArr(inA, *this, *this, "Int2DVec", "Int2DVec array size =");
  return inA;
}

// Forwards to the array base, which owns the elements.
void ets_Int2DVecArr::free() { ert_TmplArr<ets_Int2DVec>::free(); }

ets_Int2DVecArr& ets_Int2DVecArr::subArr(const ets_Int2DVecArr& srcA, const ebs_IntArr& indexArrA) {
  // The function name is passed for the error raised on a bad index.
  ebs_subArrByIndex(*this, srcA, indexArrA,
                    "ets_Int2DVecArr& ets_Int2DVecArr::subArr( const ets_Int2DVecArr& arrA, const "
                    "ebs_IntArr& indexArrA )");
  return *this;
}

// ---------------------------------------------------------------------------
// ets_Int3DVecArr

ets_Int3DVecArr::ets_Int3DVecArr(const ets_Int3DVecArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ets_Int3DVec>(arrA), ebs_Object(arrA) {}

ets_Int3DVecArr::ets_Int3DVecArr(const ets_Float3DVecArr& arrA) { *this = arrA; }

ets_Int3DVecArr::ets_Int3DVecArr(const ebs_Object& objectA) { *this = objectA; }

ets_Int3DVecArr& ets_Int3DVecArr::operator=(const ets_Int3DVecArr& arrA) {
  ert_TmplArr<ets_Int3DVec>::operator=(arrA);
  return *this;
}

ets_Int3DVecArr& ets_Int3DVecArr::operator=(const ets_Float3DVecArr& arrA) {
  assignTruncated(*this, arrA);
  return *this;
}

ebs_Object& ets_Int3DVecArr::operator=(const ebs_Object& objectA) {
  // ebs_assignAs takes the accepted row and this function's name for the refusal message.
  return ebs_assignAs(*this, objectA, arr3DRow(),
                      "ebs_Object& ets_Int3DVecArr::operator=( const ebs_Object& objectA )");
}

bool ets_Int3DVecArr::operator==(const ets_Int3DVecArr& arrA) const {
  return ebs_equalArr<ets_Int3DVec>(*this, arrA);
}

const ebs_ClassId& ets_Int3DVecArr::pid() const { return arr3DRow(); }

esm_OutStream& ets_Int3DVecArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ets_Int3DVecArr::read(esm_InStream& inA) {
  readIntVecArr(inA, *this, *this, "Int3DVec", "Int3DVec array size =");
  return inA;
}

void ets_Int3DVecArr::free() { ert_TmplArr<ets_Int3DVec>::free(); }

ets_Int3DVecArr& ets_Int3DVecArr::subArr(const ets_Int3DVecArr& srcA, const ebs_IntArr& indexArrA) {
  ebs_subArrByIndex(*this, srcA, indexArrA,
                    "ets_Int3DVecArr& ets_Int3DVecArr::subArr( const ets_Int3DVecArr& arrA, const "
                    "ebs_IntArr& indexArrA )");
  return *this;
}
