// The common array form of the object streams.
//
// Text: "size = N ( e0, e1, ... )" (an empty array has two blanks between
// its parentheses); where a class allows it, the reader also takes a
// parenthesised list without the size, with or without commas. Binary: the
// count as int32, then the elements. Every class that stores a plain list of
// numbers or of small values uses this form.
//
// The reader checks the count against the data left in the stream before it
// sizes the array, so an absurd count is a parse error, not an allocation;
// on a stream that cannot tell how much data is left, the array grows with
// the elements actually read.
#ifndef VISION_ZENDRIK_LEGACY_ESM_ARRAY_FORM_H_
#define VISION_ZENDRIK_LEGACY_ESM_ARRAY_FORM_H_

#include <type_traits>
#include <vector>

#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// How one element is written and read. Numbers use the stream's typed
// writes and reads and are stored in binary as one raw block; value classes
// use their own write and read, one element after the other. A value class
// whose binary form takes more than one byte says so by specialising
// esm_ArrElement as esm_ValueElement<T, bytes>, so that counts are checked
// against the data with its true size.
template <class T, int64 BinaryBytes>
struct esm_ValueElement {
  static constexpr bool RAW_BINARY = false;
  static constexpr int64 MIN_BINARY_BYTES = BinaryBytes;
  static void write(esm_OutStream& outA, const T& valueA) { valueA.write(outA); }
  static void read(esm_InStream& inA, T& valueA) { valueA.read(inA); }
};

template <class T, class Enable = void>
struct esm_ArrElement : esm_ValueElement<T, 1> {};

template <class T>
struct esm_ArrElement<T, typename std::enable_if<std::is_arithmetic<T>::value>::type> {
  static constexpr bool RAW_BINARY = true;
  static constexpr int64 MIN_BINARY_BYTES = sizeof(T);
  static void write(esm_OutStream& outA, const T& valueA) { outA.write(valueA); }
  static void read(esm_InStream& inA, T& valueA) { inA.read(valueA); }
};

// Booleans are written as raw bytes (0 or 1) but read one by one, so that
// any non-zero byte reads as true.
template <>
struct esm_ArrElement<bool> : esm_ValueElement<bool, 1> {
  static void write(esm_OutStream& outA, bool valueA) { outA.write(valueA); }
  static void read(esm_InStream& inA, bool& valueA) { inA.read(valueA); }
};

// A character is itself in both encodings. In text the writer puts one blank
// before each element (" ( " and ", "); the reader passes over it, so that
// any character, a blank or a comma too, reads back.
template <>
struct esm_ArrElement<char> {
  static constexpr bool RAW_BINARY = true;
  static constexpr int64 MIN_BINARY_BYTES = 1;
  static void write(esm_OutStream& outA, char valueA) { outA.write(valueA); }
  static void read(esm_InStream& inA, char& valueA) {
    if (inA.ascii() && inA._peek() == ' ') inA.get();
    inA.read(valueA);
  }
};

// A byte of a typed array is written as a number and read as an int16 of
// which the low byte is kept ("-1" gives 255, "300" 44).
struct esm_ByteAsShort {
  static constexpr bool RAW_BINARY = true;
  static constexpr int64 MIN_BINARY_BYTES = 1;
  static void write(esm_OutStream& outA, uint8 valueA) { outA.write(static_cast<int16>(valueA)); }
  static void read(esm_InStream& inA, uint8& valueA) {
    int16 value = 0;
    inA.read(value);
    valueA = static_cast<uint8>(value);
  }
};

template <class T, class Element = esm_ArrElement<T> >
void esm_writeArr(esm_OutStream& outA, const ert_TmplArr<T>& arrA) {
  if (outA.ascii()) {
    outA.write("size = ");
    outA.write(arrA.size());
    outA.write(" ( ");
    for (int32 i = 0; i < arrA.size(); ++i) {
      if (i > 0) outA.write(", ");
      Element::write(outA, arrA[i]);
    }
    outA.write(" )");
    return;
  }
  outA.write(arrA.size());
  if (Element::RAW_BINARY) {
    int64 bytes = static_cast<int64>(arrA.size()) * static_cast<int64>(sizeof(T));
    if (bytes > 0 && outA._write(arrA.arrPtr(), sizeof(T), arrA.size()) < bytes) {
      throw ert_Error(
          "void esm_writeArr( esm_OutStream& outA, const ert_TmplArr<Type>& arrA ): "
          "could not write binary values");
    }
    return;
  }
  for (int32 i = 0; i < arrA.size(); ++i) Element::write(outA, arrA[i]);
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

// Sizes arrA to sizeA (checked as esm_checkArrSize does) and calls
// readA(first, count) for consecutive runs of elements until all are read.
// When the stream cannot tell how much data is left, the array grows run by
// run, so that a count the data does not back allocates no more than the
// data read so far.
template <class T, class ReadRun>
void esm_readSizedArr(esm_InStream& inA, ert_TmplArr<T>& arrA, int32 sizeA, int64 minBytesA,
                      ReadRun readA) {
  esm_checkArrSize(inA, sizeA, minBytesA);
  if (inA.bytesLeft() >= 0) {
    arrA.size(sizeA, false);
    readA(0, sizeA);
    return;
  }
  constexpr int32 kFirstRun = 4096;
  arrA.size(sizeA < kFirstRun ? sizeA : kFirstRun, false);
  int32 done = 0;
  while (done < sizeA) {
    int32 run = done < kFirstRun ? kFirstRun : done;
    if (run > sizeA - done) run = sizeA - done;
    if (arrA.size() < done + run) arrA.size(done + run, true);
    readA(done, run);
    done += run;
  }
}

// Reads the array form. Without openFormA the text must carry "size =".
template <class T, class Element = esm_ArrElement<T> >
void esm_readArr(esm_InStream& inA, ert_TmplArr<T>& arrA, bool openFormA = true) {
  if (!inA.ascii()) {
    int32 size = 0;
    inA.read(size);
    esm_readSizedArr(inA, arrA, size, Element::MIN_BINARY_BYTES, [&](int32 firstA, int32 countA) {
      if (!Element::RAW_BINARY) {
        for (int32 i = firstA; i < firstA + countA; ++i) Element::read(inA, arrA[i]);
        return;
      }
      int64 bytes = static_cast<int64>(countA) * static_cast<int64>(sizeof(T));
      // As raw bytes: for char the typed overloads would read text.
      if (inA.read(static_cast<void*>(arrA.arrPtr() + firstA), static_cast<int64>(sizeof(T)),
                   static_cast<int64>(countA)) < bytes) {
        inA.parseError(
            "esm_InStream& esm_readArr( esm_InStream& inA ): could not read %i binary "
            "values",
            countA);
      }
    });
    return;
  }
  // Without the open form "size =" is required, otherwise only tested.
  if (!openFormA) inA.check("size =");
  if (!openFormA || inA.take("size =")) {
    int32 size = 0;
    inA.read(size);
    // Every element takes at least one character of text.
    esm_checkArrSize(inA, size, 1);
    inA.check("(");
    esm_readSizedArr(inA, arrA, size, 1, [&](int32 firstA, int32 countA) {
      for (int32 i = firstA; i < firstA + countA; ++i) {
        if (i > 0) inA.check(",");
        Element::read(inA, arrA[i]);
      }
    });
    inA.check(")");
    return;
  }
  arrA.size(0, false);
  inA.check("(");
  std::vector<T> values;
  while (!inA.take(")")) {
    int64 start = inA.tellg();
    T value;
    Element::read(inA, value);
    // The elements gathered here are built like those of an array.
    ert_ReadBudget::charge(static_cast<int64>(sizeof(T)),
                           "esm_InStream& esm_readArr( esm_InStream& inA )");
    values.push_back(value);
    inA.take(",");
    // An element that reads nothing would repeat forever.
    if (inA.tellg() == start) inA.check(")");
  }
  arrA.size(static_cast<int32>(values.size()), false);
  for (int32 i = 0; i < arrA.size(); ++i) arrA[i] = values[i];
}

#endif  // VISION_ZENDRIK_LEGACY_ESM_ARRAY_FORM_H_
