// The common array form of the object streams.
//
// Text: "size = N ( e0, e1, ... )" (an empty array has two blanks between
// its parentheses); the reader also takes a parenthesised list without the
// size, with or without commas. Binary: the count as int32, then the
// elements. Every class that stores a plain list of numbers uses this form.
//
// The reader checks the count against the data left in the stream before it
// sizes the array, so an absurd count is a parse error, not an allocation.
#ifndef VISION_ZENDRIK_LEGACY_ESM_ARRAY_FORM_H_
#define VISION_ZENDRIK_LEGACY_ESM_ARRAY_FORM_H_

#include <vector>

#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

template <class T>
void esm_writeArr(esm_OutStream& outA, const ert_TmplArr<T>& arrA) {
  if (outA.ascii()) {
    outA.write("size = ");
    outA.write(arrA.size());
    outA.write(" ( ");
    for (int32 i = 0; i < arrA.size(); ++i) {
      if (i > 0) outA.write(", ");
      outA.write(arrA[i]);
    }
    outA.write(" )");
  } else {
    outA.write(arrA.size());
    for (int32 i = 0; i < arrA.size(); ++i) outA.write(arrA[i]);
  }
}

// Raises the parse error when sizeA elements of at least minBytesA bytes
// each cannot follow in the stream.
inline void esm_checkArrSize(esm_InStream& inA, int32 sizeA, int64 minBytesA) {
  int64 left = inA.bytesLeft();
  if (sizeA < 0 || (left >= 0 && static_cast<int64>(sizeA) * minBytesA > left)) {
    inA.parseError("esm_InStream& esm_readArr( esm_InStream& inA ): array size %i is invalid or "
                   "exceeds the data left in the stream",
                   sizeA);
  }
}

template <class T>
void esm_readArr(esm_InStream& inA, ert_TmplArr<T>& arrA) {
  if (!inA.ascii()) {
    int32 size = 0;
    inA.read(size);
    esm_checkArrSize(inA, size, sizeof(T));
    arrA.size(size, false);
    for (int32 i = 0; i < size; ++i) inA.read(arrA[i]);
    return;
  }
  if (inA.take("size =")) {
    int32 size = 0;
    inA.read(size);
    // Every element takes at least one character of text.
    esm_checkArrSize(inA, size, 1);
    arrA.size(size, false);
    inA.check("(");
    for (int32 i = 0; i < size; ++i) {
      if (i > 0) inA.check(",");
      inA.read(arrA[i]);
    }
    inA.check(")");
    return;
  }
  arrA.size(0, false);
  inA.check("(");
  std::vector<T> values;
  while (!inA.take(")")) {
    int64 start = inA.tellg();
    T value;
    inA.read(value);
    values.push_back(value);
    inA.take(",");
    // An element that reads nothing would repeat forever.
    if (inA.tellg() == start) inA.check(")");
  }
  arrA.size(static_cast<int32>(values.size()), false);
  for (int32 i = 0; i < arrA.size(); ++i) arrA[i] = values[i];
}

#endif  // VISION_ZENDRIK_LEGACY_ESM_ARRAY_FORM_H_
