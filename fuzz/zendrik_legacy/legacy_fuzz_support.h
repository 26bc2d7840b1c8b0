// What the legacy fuzz targets share: the one-time start (modules started,
// warnings silenced, no search path) and the object an input holds.
#ifndef FUZZ_ZENDRIK_LEGACY_LEGACY_FUZZ_SUPPORT_H_
#define FUZZ_ZENDRIK_LEGACY_LEGACY_FUZZ_SUPPORT_H_

#include <cstdint>
#include <cstdlib>
#include <string>

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"

inline void fuzzSilence(const char*) {}

// On the first call: runs startA (which starts the modules the target
// needs), silences warnings and clears the search path, so that quoted
// names resolve nowhere.
inline void fuzzStartOnce(void (*startA)()) {
  static const bool started = [startA] {
    startA();
    ert_setWarningHandler(&fuzzSilence);
    unsetenv("VORN_PATH");
    return true;
  }();
  (void)started;
}

// The object the bytes hold (text or binary, recognised from the content);
// null when they hold none or do not load.
inline ebs_ObjectPtr fuzzLoadObject(const uint8_t* dataA, size_t sizeA) {
  ebs_ObjectPtr object;
  try {
    esm_InMemStream in(dataA, static_cast<int64>(sizeA), esm_IO_AUTO);
    object.load(in);
  } catch (const ert_Error&) {
    return ebs_ObjectPtr();
  }
  return object;
}

// The bytes as a carrier memory block whose header fits them: the total
// size, the identifier 0xCDC0CDC1 and the byte sum of the bytes after the
// first twelve put in place (sizeA must be at least 12), so that a reader
// gets to the payload.
inline std::string fuzzFittedCarrierBlock(const uint8_t* dataA, size_t sizeA) {
  std::string block(reinterpret_cast<const char*>(dataA), sizeA);
  uint32_t sum = 0;
  for (size_t i = 12; i < sizeA; ++i) sum += dataA[i];
  const int32_t total = static_cast<int32_t>(sizeA);
  const uint32_t identifier = 0xCDC0CDC1u;
  block.replace(0, 4, reinterpret_cast<const char*>(&total), 4);
  block.replace(4, 4, reinterpret_cast<const char*>(&identifier), 4);
  block.replace(8, 4, reinterpret_cast<const char*>(&sum), 4);
  return block;
}

#endif  // FUZZ_ZENDRIK_LEGACY_LEGACY_FUZZ_SUPPORT_H_
