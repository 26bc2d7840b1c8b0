// The record pieces that the tensor module's value classes share.
//
// - A tuple: text "( a, b, c )", binary the raw values; a matrix: its rows
//   as tuples inside one pair of parentheses, "( ( a, b ), ( c, d ) )".
// - A transform: text "mat = ", the matrix's record, a line feed, "vec = ",
//   the vector's record and a line feed; binary the two records. The dynamic
//   affine maps (ets_FloatAlt, ets_SparseAlt, ets_CompactAlt) put the
//   version 1.00 (the number only) in front of it.
#ifndef VISION_ZENDRIK_LEGACY_ETS_RECORD_FORMS_H_
#define VISION_ZENDRIK_LEGACY_ETS_RECORD_FORMS_H_

#include <initializer_list>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

template <class T>
void ets_writeTuple(esm_OutStream& outA, std::initializer_list<T> valuesA) {
  if (outA.ascii()) outA.write("( ");
  bool first = true;
  for (const T& value : valuesA) {
    if (!first && outA.ascii()) outA.write(", ");
    outA.write(value);
    first = false;
  }
  if (outA.ascii()) outA.write(" )");
}

template <class T>
void ets_readTuple(esm_InStream& inA, std::initializer_list<T*> valuesA) {
  if (inA.ascii()) inA.check("(");
  bool first = true;
  for (T* value : valuesA) {
    if (!first && inA.ascii()) inA.check(",");
    inA.read(*value);
    first = false;
  }
  if (inA.ascii()) inA.check(")");
}

template <class T>
void ets_writeRows(esm_OutStream& outA, std::initializer_list<std::initializer_list<T>> rowsA) {
  if (outA.ascii()) outA.write("( ");
  bool first = true;
  for (const std::initializer_list<T>& row : rowsA) {
    if (!first && outA.ascii()) outA.write(", ");
    ets_writeTuple(outA, row);
    first = false;
  }
  if (outA.ascii()) outA.write(" )");
}

template <class T>
void ets_readRows(esm_InStream& inA, std::initializer_list<std::initializer_list<T*>> rowsA) {
  if (inA.ascii()) inA.check("(");
  bool first = true;
  for (const std::initializer_list<T*>& row : rowsA) {
    if (!first && inA.ascii()) inA.check(",");
    ets_readTuple(inA, row);
    first = false;
  }
  if (inA.ascii()) inA.check(")");
}

template <class Mat, class Vec>
void ets_writeMatVec(esm_OutStream& outA, const Mat& matA, const Vec& vecA) {
  if (outA.ascii()) outA.write("mat = ");
  matA.write(outA);
  if (outA.ascii()) outA.write("\nvec = ");
  vecA.write(outA);
  if (outA.ascii()) outA.write('\n');
}

template <class Mat, class Vec>
void ets_readMatVec(esm_InStream& inA, Mat& matA, Vec& vecA) {
  if (inA.ascii()) inA.check("mat =");
  matA.read(inA);
  if (inA.ascii()) inA.check("vec =");
  vecA.read(inA);
}

constexpr int32 ets_ALT_VERSION = 100;

// The record of a dynamic affine map behind its class header.
template <class Mat, class Vec>
void ets_writeAlt(esm_OutStream& outA, const ebs_ClassId& classIdA, const Mat& matA,
                  const Vec& vecA) {
  ebs_version(outA, classIdA, ets_ALT_VERSION, true);
  ets_writeMatVec(outA, matA, vecA);
}

template <class Mat, class Vec>
void ets_readAlt(esm_InStream& inA, const ebs_ClassId& classIdA, Mat& matA, Vec& vecA) {
  ebs_version(inA, classIdA, ets_ALT_VERSION, true);
  ets_readMatVec(inA, matA, vecA);
}

#endif  // VISION_ZENDRIK_LEGACY_ETS_RECORD_FORMS_H_
