// Feeds raw words to the packed comparisons of the binary-template module:
// the bit-vector array relator and the twin relator (whose parts are
// bit-vector array templates, compared in the band where both parts count).
// Every failure must be an ert_Error, and no comparison may read past the
// words it is given: each template lives in a buffer of exactly its size.
//
// The input is split in two templates of equal length (the first takes the
// odd word).
//
// Seeds: fuzz/seeds/vfh_template_fuzzer/ (bit-vector array and twin pairs).
#include <cstdint>
#include <vector>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/vfh/BitCue.h"
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"
#include "vision/zendrik_legacy/vfh/Twin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vfh_TwinRelator* twin = [] {
    vfh_init();
    ert_setWarningHandler(&fuzzSilence);
    vfh_TwinRelator* relator = new vfh_TwinRelator();
    relator->rel1RefE = vfh_BitVecArrCueRelator();
    relator->rel2RefE = vfh_BitVecArrCueRelator();
    relator->boundsE.ls1ThrE = -1.0f;
    relator->boundsE.us1ThrE = 2.0f;
    relator->boundsE.us2BoundE = 1.0f;
    relator->boundsE.wgt1E = 0.5f;
    relator->boundsE.wgt2E = 0.5f;
    relator->boundsE.uthSimE = 1.0f;
    return relator;
  }();
  if (size / 4 > 0x40000) return 0;
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
  fuzzSplitWords(data, size, first, second);
  const int32 size1 = static_cast<int32>(first.size());
  const int32 size2 = static_cast<int32>(second.size());

  const vfh_BitVecArrCueRelator bits;
  fuzzGuarded([&] { bits.sim(first.data(), size1, second.data(), size2); });
  fuzzGuarded([&] { bits.sim(first.data(), size1, first.data(), size1); });
  fuzzGuarded([&] { twin->sim(first.data(), size1, second.data(), size2); });
  fuzzGuarded([&] { twin->sim(second.data(), size2, second.data(), size2); });
  return 0;
}
