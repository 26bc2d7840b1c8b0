/*
 * Streams the two nested float array classes through one shared pair of templates, and leaves
 * copying, comparison and freeing to ert_TmplArr and ebs_Object. writeElements and readElements
 * wrap each element's own write and read with a count and, in text, the size line, parentheses and
 * separators. Each class writes its ebs_Object class header before the elements and reads it back
 * first, in the same order.
 */
#include "vision/zendrik_legacy/ebs/FloatArrArr.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// The smallest binary element: a class header (6 bytes) and a count.
constexpr int64 kMinBinaryElement = 10;

template <class Element>
void writeElements(esm_OutStream& outA, const ert_TmplArr<Element>& arrA, const char* openA,
                   const char* separatorA) {
  if (outA.ascii()) {
    outA.write("size = ");
    outA.write(arrA.size());
    outA.write(openA);
  } else {
    outA.write(arrA.size());
  }
  for (int32 i = 0; i < arrA.size(); ++i) {
    // Separators go only between elements, so two rows give one separator and none after the last.
    if (i > 0 && outA.ascii()) outA.write(separatorA);
    // Each element writes itself in full, class header included, through its own write.
    arrA[i].write(outA);
  }
  if (outA.ascii()) outA.write(" )");
}

template <class Element>
void readElements(esm_InStream& inA, ert_TmplArr<Element>& arrA) {
  bool text = inA.ascii();
  // The check text leaves out the blank that the writer puts after "size =".
  if (text) inA.check("size =");
  int32 size = 0;
  inA.read(size);
  // The least input one element can take is 1 character in text and kMinBinaryElement bytes in
  // binary, so a binary count of 1000 stands for at least 10000 bytes.
  esm_checkArrSize(inA, size, text ? 1 : kMinBinaryElement);
  if (text) inA.check("(");
  // The callback receives runs as (firstA, countA); the comma test uses the absolute index i, so
  // the first element of a later run still expects its comma.
  esm_readSizedArr(inA, arrA, size, text ? 1 : kMinBinaryElement, [&](int32 firstA, int32 countA) {
    for (int32 i = firstA; i < firstA + countA; ++i) {
      if (i > 0 && text) inA.check(",");
      arrA[i].read(inA);
    }
  });
  // Matches the ")" of the writer's closing " )".
  if (text) inA.check(")");
}

}  // namespace

// ---------------------------------------------------------------------------
// ebs_FloatArrArr

ebs_FloatArrArr::ebs_FloatArrArr(const ebs_FloatArrArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ebs_FloatArr>(arrA), ebs_Object(arrA) {}
// Goes through the generic assignment, which accepts class id 8 via ebs_assignAs.
ebs_FloatArrArr::ebs_FloatArrArr(const ebs_Object& objectA) { *this = objectA; }

ebs_FloatArrArr& ebs_FloatArrArr::operator=(const ebs_FloatArrArr& arrA) {
  ert_TmplArr<ebs_FloatArr>::operator=(arrA);
  return *this;
}

ebs_Object& ebs_FloatArrArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[8],
                      "ebs_Object& ebs_FloatArrArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_FloatArrArr::operator==(const ebs_FloatArrArr& arrA) const {
  // ebs_equalArr without a predicate leaves each row comparison to ebs_FloatArr's own operator==.
  return ebs_equalArr(*this, arrA);
}

const ebs_ClassId& ebs_FloatArrArr::pid() const { return ebs_classIdArrG[8]; }

esm_OutStream& ebs_FloatArrArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeElements(outA, *this, " (\n", ", \n");
  return outA;
}

esm_InStream& ebs_FloatArrArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  readElements(inA, *this);
  return inA;
}

void ebs_FloatArrArr::free() { ert_TmplArr<ebs_FloatArr>::free(); }

// ---------------------------------------------------------------------------
// ebs_FloatArrArrArr

ebs_FloatArrArrArr::ebs_FloatArrArrArr(const ebs_FloatArrArrArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ebs_FloatArrArr>(arrA), ebs_Object(arrA) {}
// Same route as ebs_FloatArrArr, with class id 9.
ebs_FloatArrArrArr::ebs_FloatArrArrArr(const ebs_Object& objectA) { *this = objectA; }

ebs_FloatArrArrArr& ebs_FloatArrArrArr::operator=(const ebs_FloatArrArrArr& arrA) {
  ert_TmplArr<ebs_FloatArrArr>::operator=(arrA);
  return *this;
}

ebs_Object& ebs_FloatArrArrArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[9],
                      "ebs_Object& ebs_FloatArrArrArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_FloatArrArrArr::operator==(const ebs_FloatArrArrArr& arrA) const {
  return ebs_equalArr(*this, arrA);
}

const ebs_ClassId& ebs_FloatArrArrArr::pid() const { return ebs_classIdArrG[9]; }

esm_OutStream& ebs_FloatArrArrArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The separators here contain no line break, so a whole table of tables goes on one text line
  // apart from the breaks its ebs_FloatArrArr elements write themselves.
  writeElements(outA, *this, " ( ", ", ");
  return outA;
}

esm_InStream& ebs_FloatArrArrArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  readElements(inA, *this);
  return inA;
}

void ebs_FloatArrArrArr::free() { ert_TmplArr<ebs_FloatArrArr>::free(); }
