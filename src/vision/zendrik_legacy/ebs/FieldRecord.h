// The "key = value" lines of a legacy record: in text a field is its key
// (written with the blanks that align the values, read without them), the
// value and a line feed; in binary the value alone. Values are anything with
// the stream's typed write and read, or an object or value class with its own
// write(esm_OutStream&) and read(esm_InStream&).
#ifndef VISION_ZENDRIK_LEGACY_EBS_FIELD_RECORD_H_
#define VISION_ZENDRIK_LEGACY_EBS_FIELD_RECORD_H_

#include <type_traits>

#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

template <class T>
void ebs_writeField(esm_OutStream& outA, const char* keyA, const T& valueA) {
  if (outA.ascii()) outA.write(keyA);
  if constexpr (std::is_arithmetic_v<T>) {
    outA.write(valueA);
  } else {
    valueA.write(outA);
  }
  if (outA.ascii()) outA.write('\n');
}

template <class T>
void ebs_readField(esm_InStream& inA, const char* keyA, T& valueA) {
  if (inA.ascii()) inA.check(keyA);
  if constexpr (std::is_arithmetic_v<T>) {
    inA.read(valueA);
  } else {
    valueA.read(inA);
  }
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_FIELD_RECORD_H_
