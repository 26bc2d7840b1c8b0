// The IO type a legacy fuzz target opens its stream with, chosen by a byte
// of the input: type recognition, text or binary.
#ifndef FUZZ_ZENDRIK_LEGACY_IO_TYPE_PLAN_H_
#define FUZZ_ZENDRIK_LEGACY_IO_TYPE_PLAN_H_

#include <cstdint>

#include "vision/zendrik_legacy/esm/IOType.h"

inline esm_IOType fuzzIOType(uint8_t planA) {
  switch (planA % 3) {
    case 0: return esm_IO_AUTO;
    case 1: return esm_IO_ASCII;
    default: return esm_IO_BINARY;
  }
}

#endif  // FUZZ_ZENDRIK_LEGACY_IO_TYPE_PLAN_H_
