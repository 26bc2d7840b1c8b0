// The stream record shared by the dynamic vector arrays and matrices
// (ets_FloatVecArr/ets_FloatMat, ets_DoubleVecArr/ets_DoubleMat).
//
// Behind the class header: text the key ("ets_FloatVecArr version = ",
// written literally also by the matrix), the version "1.00 " and a line
// feed, "size = N (", a line feed, the vectors' complete records separated
// by ", " and a line feed, then " )"; binary the int32 version 100, the
// int32 count and the records. Versions up to 1.00 are read; the count is
// checked against the data before the array is sized. A matrix also reads
// the bare form "size = N ( rows )" when no header of its own class follows,
// and refuses rows of different sizes.
#ifndef VISION_ZENDRIK_LEGACY_ETS_VEC_ARR_TEMPLATES_H_
#define VISION_ZENDRIK_LEGACY_ETS_VEC_ARR_TEMPLATES_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

constexpr int32 ets_VEC_ARR_VERSION = 100;

// The count and the vectors (from "size =" on), in text separated by
// separatorA.
template <class Arr>
void ets_writeVecArrRows(esm_OutStream& outA, const Arr& arrA, const char* separatorA = ", \n") {
  if (!outA.ascii()) {
    outA.write(arrA.size());
    for (int32 i = 0; i < arrA.size(); ++i) arrA[i].write(outA);
    return;
  }
  outA.write("size = ");
  outA.write(arrA.size());
  outA.write(" (\n");
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (i > 0) outA.write(separatorA);
    arrA[i].write(outA);
  }
  outA.write(" )");
}

template <class Vec, class Arr>
void ets_readVecArrRows(esm_InStream& inA, Arr& arrA) {
  // A vector's record takes at least a binary class header and a count.
  esm_readArr<Vec, esm_ValueElement<Vec, 10> >(inA, arrA, false);
}

// The record behind the class header; keyA is the text key with its
// trailing blank ("ets_FloatVecArr version = ").
template <class Arr>
void ets_writeVecArrData(esm_OutStream& outA, const Arr& arrA, const char* keyA) {
  if (outA.ascii()) outA.write(keyA);
  ebs_Version(ets_VEC_ARR_VERSION).write(outA);
  if (outA.ascii()) outA.write('\n');
  ets_writeVecArrRows(outA, arrA);
}

// keyA without its trailing blank; rowA names the class in the version
// error.
template <class Vec, class Arr>
void ets_readVecArrData(esm_InStream& inA, Arr& arrA, const char* keyA, const ebs_ClassId& rowA) {
  if (inA.ascii()) inA.check(keyA);
  ebs_Version(inA, ebs_Version(ets_VEC_ARR_VERSION), rowA);
  ets_readVecArrRows<Vec>(inA, arrA);
}

// A matrix: the full record when the next class header is exactly rowA's,
// otherwise the bare rows; rows of different sizes are a parse error.
template <class Vec, class Mat>
void ets_readMatRecord(esm_InStream& inA, Mat& matA, const char* keyA, const ebs_ClassId& rowA,
                       const char* functionA) {
  ebs_ClassId header;
  header.peek(inA);
  if (header.id() == rowA.id()) {
    matA.ebs_Object::read(inA);
    ets_readVecArrData<Vec>(inA, matA, keyA, rowA);
  } else {
    ets_readVecArrRows<Vec>(inA, matA);
  }
  int32 columns = matA.width();
  for (int32 i = 1; i < matA.height(); ++i) {
    if (matA[i].size() != columns) {
      inA.parseError("%s: row %i has %i entries, row 0 has %i", functionA, i, matA[i].size(),
                     columns);
    }
  }
}

#endif  // VISION_ZENDRIK_LEGACY_ETS_VEC_ARR_TEMPLATES_H_
