// The record of the banded matrices (ets_SparseMat, ets_CompactMat), whose
// rows each hold a run of values from a start column of their own.
//
// Behind the class header: the version 1.00 (the number only), then text
// "width =    ", "height =   ", "vec arr =  " with the record of the rows'
// array and "offs arr = " with the ebs_IntArr record of the start columns,
// one a line; binary the int32 width and height and the two records.
#ifndef VISION_ZENDRIK_LEGACY_ETS_BANDED_RECORD_H_
#define VISION_ZENDRIK_LEGACY_ETS_BANDED_RECORD_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"

constexpr int32 ets_BANDED_VERSION = 100;

template <class Rows>
void ets_writeBanded(esm_OutStream& outA, const ebs_ClassId& classIdA, int32 widthA, int32 heightA,
                     const Rows& rowsA, const ebs_IntArr& startsA) {
  ebs_version(outA, classIdA, ets_BANDED_VERSION, true);
  bool text = outA.ascii();
  if (text) outA.write("width =    ");
  outA.write(widthA);
  if (text) outA.write("\nheight =   ");
  outA.write(heightA);
  if (text) outA.write("\nvec arr =  ");
  rowsA.write(outA);
  if (text) outA.write("\noffs arr = ");
  startsA.write(outA);
  if (text) outA.write('\n');
}

// Reads the record into the arguments (new, empty objects of the caller)
// and raises the stream's parse error unless it describes a matrix:
// width and height not negative, one row and one start column per row, and
// every run inside the width. lengthA(rows, i) is the length of row i's run,
// or -1 when the row is not an object of the class rowClassA names.
template <class Rows, class Length>
void ets_readBanded(esm_InStream& inA, const ebs_ClassId& classIdA, const char* functionA,
                    const char* rowClassA, Length lengthA, int32& widthA, int32& heightA,
                    Rows& rowsA, ebs_IntArr& startsA) {
  ebs_version(inA, classIdA, ets_BANDED_VERSION, true);
  bool text = inA.ascii();
  if (text) inA.check("width =");
  inA.read(widthA);
  if (text) inA.check("height =");
  inA.read(heightA);
  if (text) inA.check("vec arr =");
  rowsA.read(inA);
  if (text) inA.check("offs arr =");
  startsA.read(inA);
  if (widthA < 0 || heightA < 0 || rowsA.size() != heightA || startsA.size() != heightA) {
    inA.parseError("%s: a %i x %i matrix (width x height) cannot hold %i rows and %i start columns",
                   functionA, widthA, heightA, rowsA.size(), startsA.size());
  }
  for (int32 i = 0; i < heightA; ++i) {
    int32 length = lengthA(rowsA, i);
    if (length < 0) inA.parseError("%s: row %i is not an %s", functionA, i, rowClassA);
    if (startsA[i] < 0 || static_cast<int64>(startsA[i]) + length > widthA) {
      inA.parseError("%s: row %i runs over columns %i .. %i of a matrix of width %i", functionA, i,
                     startsA[i], startsA[i] + length - 1, widthA);
    }
  }
}

#endif  // VISION_ZENDRIK_LEGACY_ETS_BANDED_RECORD_H_
