// The braced text form of legacy records whose keys may come in any order:
// "{", a line break, one "key = value" line per field at one more level of
// indentation, and "}". Reading takes "{" and then passes over the known
// keys until "}" follows; a key missing from a block keeps its value, and a
// pass that consumes nothing (also at the end of the data) is the stream's
// parse error "'}' expected". Binary records hold the values alone.
#ifndef VISION_ZENDRIK_LEGACY_EBS_BLOCK_RECORD_H_
#define VISION_ZENDRIK_LEGACY_EBS_BLOCK_RECORD_H_

#include <type_traits>

#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// Text: "{", a line break and one level of indentation, and back. Nothing in
// binary.
inline void ebs_beginBlock(esm_OutStream& outA) {
  if (!outA.ascii()) return;
  outA.write("{\n");
  esm_ind(outA);
}

inline void ebs_endBlock(esm_OutStream& outA) {
  if (!outA.ascii()) return;
  esm_uind(outA);
  outA.write("}\n");
}

// Reads a text block: "{" is required, then passA runs until "}" is taken.
template <class Pass>
void ebs_readBlock(esm_InStream& inA, Pass passA) {
  inA.check("{");
  while (!inA.take("}")) {
    int64 start = inA.tellg();
    passA();
    if (inA.tellg() == start) inA.parseError("'}' expected");
  }
}

// Text, inside a block: when keyA follows, "=" (required) and the value;
// returns whether the key was there. Values are numbers and bools (the
// stream's typed reads) or anything with read(esm_InStream&).
template <class T>
bool ebs_readBlockField(esm_InStream& inA, const char* keyA, T& valueA) {
  if (!inA.take(keyA)) return false;
  inA.check("=");
  if constexpr (std::is_arithmetic<T>::value) {
    inA.read(valueA);
  } else {
    valueA.read(inA);
  }
  return true;
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_BLOCK_RECORD_H_
