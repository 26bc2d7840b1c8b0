/*
 * Implements the serialisable array of strings and two single-value objects, one wrapping a string
 * list and one wrapping a string. ebs_StringArr writes the ebs_Object header, a version tag and a
 * count, then each string as a block. Its read() accepts that form and, in text streams, also a
 * brace-enclosed list of blocks with no count. Assignment from a generic ebs_Object is checked
 * against the class-table row that pid() also returns. The searching, sub-array and sorting
 * members build on the shared array and index-array templates.
 */
#include "vision/zendrik_legacy/ebs/StringArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

// ---------------------------------------------------------------------------
// ebs_StringArr

ebs_StringArr::ebs_StringArr(const ebs_StringArr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), ert_TmplArr<ebs_String>(arrA) {}
// Delegates to operator=(const ebs_StringList&), which resizes this array and copies the list
// element by element.
ebs_StringArr::ebs_StringArr(const ebs_StringList& listA) { *this = listA; }
ebs_StringArr::ebs_StringArr(const ebs_Object& objectA) { *this = objectA; }

ebs_StringArr& ebs_StringArr::operator=(const ebs_StringArr& arrA) {
  ert_TmplArr<ebs_String>::operator=(arrA);
  return *this;
}

ebs_StringArr& ebs_StringArr::operator=(const ebs_StringList& listA) {
  // Old contents need not be kept, because every element is overwritten in the loop.
  size(listA.size(), false);
  for (int32 i = 0; i < listA.size(); ++i) (*this)[i] = listA[i];
  return *this;
}

ebs_Object& ebs_StringArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[36],
                      "ebs_Object& ebs_StringArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_StringArr::operator==(const ebs_Object& objectA) const {
  // A null result from ebs_objectAs makes the objects unequal instead of raising an error.
  const ebs_StringArr* other = ebs_objectAs<ebs_StringArr>(objectA, ebs_classIdArrG[36]);
  return other != nullptr && ebs_equalArr(*this, *other);
}

const ebs_ClassId& ebs_StringArr::pid() const { return ebs_classIdArrG[36]; }

esm_OutStream& ebs_StringArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The same version arguments appear in read(), so the two calls must change together.
  ebs_version(outA, pid(), 100, true);
  if (outA.ascii()) {
    outA.write("size = ");
    outA.write(size());
    esm_endl(outA);
  } else {
    outA.write(size());
  }
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].writeBlock(outA);
    // In text streams each quoted block is followed by a newline, which puts one string on each
    // line.
    if (outA.ascii()) outA.write('\n');
  }
  return outA;
}

esm_InStream& ebs_StringArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  // When take("{") succeeds, the uncounted list form is read: blocks are added until a closing
  // brace or the end of the data, skipping with esm_cws before each one.
  if (inA.ascii() && inA.take("{")) {
    // The array is emptied first, since the loop appends every element with add.
    size(0, false);
    for (;;) {
      esm_cws(inA);
      if (inA._eof() || inA.take("}")) break;
      ebs_String value;
      value.readBlock(inA);
      add(value);
    }
    return inA;
  }
  // Text streams must carry the "size =" label that write() emits, while binary streams go
  // straight to the count.
  if (inA.ascii()) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  // Every string takes at least one byte (its NUL or its quotes).
  esm_readSizedArr(inA, *this, count, 1, [&](int32 firstA, int32 countA) {
    // esm_readSizedArr hands over chunks as a first index and a count, and each string in the
    // chunk is read in place by its index.
    for (int32 i = firstA; i < firstA + countA; ++i) (*this)[i].readBlock(inA);
  });
  return inA;
}

void ebs_StringArr::free() { ert_TmplArr<ebs_String>::free(); }

ebs_StringArr& ebs_StringArr::add(const ebs_String& stringA) {
  ebs_appendElement(*this, stringA);
  return *this;
}

ebs_StringArr& ebs_StringArr::add(const ebs_StringArr& arrA) {
  ebs_appendArr(*this, arrA);
  return *this;
}

ebs_StringArr& ebs_StringArr::init(const ebs_String& stringA) {
  ebs_initArr(*this, ebs_String(stringA));
  return *this;
}

ebs_StringArr ebs_StringArr::subArr(const ebs_IntArr& indexA) const {
  ebs_StringArr result;
  ebs_subArrByIndex(result, *this, indexA,
                    "ebs_StringArr ebs_StringArr::subArr( const ebs_IntArr& indexArrA ) const");
  return result;
}

ebs_StringArr& ebs_StringArr::subArr(const ebs_StringArr& sourceA, int32 startA, int32 countA) {
  // A negative start or count raises ert_RangeError, while values that are too large are clamped
  // below instead.
  if (startA < 0 || countA < 0) {
    throw ert_RangeError(
        "ebs_StringArr& ebs_StringArr::subArr( const ebs_StringArr& stringArrA, int32 "
        "startA, int32 countA ): startA = %i or countA = %i is smaller 0",
        startA, countA);
  }
  // Copying sourceA first lets sourceA be this array itself, because size() below would otherwise
  // change the source before it is read.
  ebs_StringArr source(sourceA);
  int32 start = startA < source.size() ? startA : source.size();
  // For example, with a source of size 5, startA 3 and countA 10 give start 3 and count 2, while
  // startA 7 gives start 5 and count 0.
  int32 count = countA < source.size() - start ? countA : source.size() - start;
  size(count, false);
  for (int32 i = 0; i < count; ++i) (*this)[i] = source[start + i];
  return *this;
}

int32 ebs_StringArr::countEqual(const ebs_String& stringA) const {
  return ebs_countIf(*this, [&stringA](const ebs_String& eA) { return eA == stringA; });
}

ebs_IntArr ebs_StringArr::indexArrEqual(const ebs_String& stringA) const {
  return ebs_indexArrIf(*this, [&stringA](const ebs_String& eA) { return eA == stringA; });
}

ebs_IntArr ebs_StringArr::indexArrNotEqual(const ebs_String& stringA) const {
  return ebs_indexArrIf(*this, [&stringA](const ebs_String& eA) { return !(eA == stringA); });
}

int32 ebs_StringArr::firstIndexEqual(const ebs_String& stringA) const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i] == stringA) return i;
  }
  // With no match the result is size(), one past the last index.
  return size();
}

ebs_StringArr& ebs_StringArr::sort(ebs_SortDir dirA) {
  ebs_sortCopy(*this, *this, dirA);
  return *this;
}

ebs_StringArr& ebs_StringArr::sort(const ebs_StringArr& sourceA, ebs_SortDir dirA) {
  ebs_sortCopy(*this, sourceA, dirA);
  return *this;
}

ebs_IntArr ebs_StringArr::sortIndex(ebs_SortDir dirA) {
  return ebs_sortWithIndex(*this, *this, dirA);
}

ebs_IntArr ebs_StringArr::sortIndex(const ebs_StringArr& sourceA, ebs_SortDir dirA) {
  return ebs_sortWithIndex(*this, sourceA, dirA);
}

// Pointers to the elements are sorted rather than the strings, so this array stays unchanged and
// no string is copied; only the resulting index order is returned.
ebs_IntArr ebs_StringArr::indexArrSorted(ebs_SortDir dirA) const {
  ert_TmplArr<const ebs_String*> pointers;
  pointers.size(size(), false);
  for (int32 i = 0; i < size(); ++i) pointers[i] = &(*this)[i];
  return ebs_indexArrSortedOf(pointers, dirA);
}

void ebs_sortAscend(ebs_StringArr& arrA) { arrA.sort(ebs_ASCENDING); }

void ebs_sortDescend(ebs_StringArr& arrA) { arrA.sort(ebs_DESCENDING); }

// ---------------------------------------------------------------------------
// ebs_StringListObj and ebs_StringObj

ebs_Object& ebs_StringListObj::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[28],
                      "ebs_Object& ebs_StringListObj::operator=( const ebs_Object& objectA ) ");
}

bool ebs_StringListObj::operator==(const ebs_Object& objectA) const {
  // Class ids are compared before dynamic_cast, so an object of a derived class with its own id is
  // unequal even though the cast would succeed.
  const ebs_StringListObj* other =
      objectA.pid().id() == pid().id() ? dynamic_cast<const ebs_StringListObj*>(&objectA) : nullptr;
  return other != nullptr && other->listE == listE;
}

const ebs_ClassId& ebs_StringListObj::pid() const { return ebs_classIdArrG[28]; }

esm_OutStream& ebs_StringListObj::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The list is written in its block form after the object header, and read() reads it back in the
  // same order.
  return listE.writeBlock(outA);
}

esm_InStream& ebs_StringListObj::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return listE.readBlock(inA);
}

ebs_Object& ebs_StringObj::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[27],
                      "ebs_Object& ebs_StringObj::operator=( const ebs_Object& objectA ) ");
}

bool ebs_StringObj::operator==(const ebs_Object& objectA) const {
  return ebs_sameBoxed(*this, objectA);
}

const ebs_ClassId& ebs_StringObj::pid() const { return ebs_classIdArrG[27]; }

esm_OutStream& ebs_StringObj::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The value is written as one string block after the object header, and read() uses readBlock in
  // the same order.
  return valueE.writeBlock(outA);
}

esm_InStream& ebs_StringObj::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return valueE.readBlock(inA);
}
