// What the legacy fuzz targets share: the one-time start (modules started,
// warnings silenced, no search path), the guard that lets ert_Error pass,
// the object an input holds and the two templates of raw words it holds.
#ifndef FUZZ_ZENDRIK_LEGACY_LEGACY_FUZZ_SUPPORT_H_
#define FUZZ_ZENDRIK_LEGACY_LEGACY_FUZZ_SUPPORT_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"

inline void fuzzSilence(const char*) {}

// Runs callA; an ert_Error, the one failure allowed, ends it quietly.
template <class F>
void fuzzGuarded(F callA) {
  try {
    callA();
  } catch (const ert_Error&) {
  }
}

// The whole words of the bytes in two templates of equal length (the first
// takes the odd word), each in a vector of exactly its size, so that a read
// past its end shows under the address sanitizer.
inline void fuzzSplitWords(const uint8_t* dataA, size_t sizeA, std::vector<uint32_t>& firstA,
                           std::vector<uint32_t>& secondA) {
  const size_t words = sizeA / 4;
  const size_t firstWords = words - words / 2;
  firstA.assign(firstWords, 0);
  secondA.assign(words - firstWords, 0);
  if (!firstA.empty()) memcpy(firstA.data(), dataA, firstWords * 4);
  if (!secondA.empty()) memcpy(secondA.data(), dataA + firstWords * 4, secondA.size() * 4);
}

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
