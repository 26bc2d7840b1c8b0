// The record layout that every class of the operator module shares.
//
// A record is the class header, the version number alone ("1.00" and a line
// break in text, an int32 in binary) and the fields. In text the fields are
// "key = value" lines, either a fixed sequence or a "{" ... "}" block in
// which the known keys may come in any order (a key missing from a block
// keeps its value). Keys are written padded with blanks so that the values
// of one record line up; reading skips the padding. Binary records hold the
// same values in the same order without keys. Blocks: BlockRecord.h.
#ifndef VISION_ZENDRIK_LEGACY_VOP_RECORD_H_
#define VISION_ZENDRIK_LEGACY_VOP_RECORD_H_

#include <type_traits>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// The class header of objectA's class and the version.
inline void vop_writeHeader(esm_OutStream& outA, const ebs_Object& objectA, int32 versionA) {
  ebs_writeShortHeader(outA, objectA, versionA);
}

// Reads what vop_writeHeader writes; a version newer than versionA raises
// ert_Error. Returns the version read.
inline int32 vop_readHeader(esm_InStream& inA, ebs_Object& objectA, int32 versionA) {
  return ebs_readShortHeader(inA, objectA, versionA);
}

// One value in the stream's encoding: numbers and bools by the stream's
// typed writes and reads, everything else by its own write and read.
template <class T>
void vop_writeValue(esm_OutStream& outA, const T& valueA) {
  if constexpr (std::is_arithmetic<T>::value) {
    outA.write(valueA);
  } else {
    valueA.write(outA);
  }
}

template <class T>
void vop_readValue(esm_InStream& inA, T& valueA) {
  if constexpr (std::is_arithmetic<T>::value) {
    inA.read(valueA);
  } else {
    valueA.read(inA);
  }
}

// Text: keyA (written as given, with its "=" and padding), the value and a
// line break. Binary: the value alone.
template <class T>
void vop_writeField(esm_OutStream& outA, const char* keyA, const T& valueA) {
  if (outA.ascii()) outA.write(keyA);
  vop_writeValue(outA, valueA);
  if (outA.ascii()) outA.write('\n');
}

#endif  // VISION_ZENDRIK_LEGACY_VOP_RECORD_H_
