// Feeds raw words to the relators of the packed templates: the array
// similarity of both relators (4-bit with grouping and early stop, 8-bit,
// protected), the template self-test and the repair of protected templates.
// Every failure must be an ert_Error; the comparisons may not read past the
// words they are given (each template lives in a buffer of exactly its
// size); a repair reporting success leaves a template whose checksum holds,
// and a refused one leaves the words as they were.
//
// The input is split in two templates of equal length (the first takes the
// odd word). The self-test and the one-argument repair take a bare pointer
// and trust the size word, so they get the first template in a zeroed
// buffer as large as any size word they follow.
//
// Seeds: fuzz/seeds/vqc_relator_fuzzer/ (packed and protected pairs).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Relator.h"

namespace {

constexpr size_t kPointerBufferWords = 0x20000;

ebs_ObjectSet trainedData(int32 weightsA, int32 quantumExpA) {
  ebs_ObjectSet set;
  ebs_FloatArr weights;
  for (int32 i = 0; i < weightsA; ++i) weights.add(0.5f + static_cast<float>(i % 7) / 4);
  set.set(0, weights);
  set.set(1, ebs_IntObj(quantumExpA));
  set.set(2, ebs_FloatObj(0.25f));
  return set;
}

struct Relators {
  vqc_Relator grouped;
  vqc_Relator bytes;
  vqc_AdvancedRelator protectedTemplates;

  Relators() {
    grouped.unbiasExpE = 0.5f;
    grouped.groupFractionE = 0.5f;
    grouped.trmThrArrE.add(-50.0f);
    grouped.trmThrArrE.add(10.0f);
    grouped.simFactorE = 0.01f;
    grouped.logisticMapE = true;
    grouped.applyInternalDeltaE = true;
    grouped.dataE = trainedData(64, 4);
    bytes.unbiasExpE = 1;
    bytes.simFactorE = 1e-4f;
    bytes.dataE = trainedData(16, 8);
    protectedTemplates = grouped;
    protectedTemplates.cueFormatIdE = -1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Relators* relators = [] {
    vqc_init();
    ert_setWarningHandler(&fuzzSilence);
    return new Relators();
  }();
  if (size / 4 > 0x10000) return 0;
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
  fuzzSplitWords(data, size, first, second);
  const size_t firstWords = first.size();
  const int32 size1 = static_cast<int32>(first.size());
  const int32 size2 = static_cast<int32>(second.size());

  for (const evc_Relator* relator : std::initializer_list<const evc_Relator*>{
           &relators->grouped, &relators->bytes, &relators->protectedTemplates}) {
    fuzzGuarded([&] { relator->sim(first.data(), size1, second.data(), size2); });
    fuzzGuarded([&] { relator->sim(first.data(), size1, first.data(), size1); });
  }

  // The bare-pointer functions, on the first template in a zeroed buffer.
  static std::vector<uint32_t> padded(kPointerBufferWords, 0);
  struct Clear {
    size_t wordsE;
    ~Clear() { memset(padded.data(), 0, wordsE * 4); }
  } clear{kPointerBufferWords};
  if (!first.empty()) memcpy(padded.data(), first.data(), firstWords * 4);
  ebs_String report;
  relators->grouped.isConsistent(padded.data(), &report);
  relators->protectedTemplates.isConsistent(padded.data(), &report);

  // A repair that reports success leaves a sound checksum over its words;
  // any other result leaves the words as they were.
  const auto checkRepair = [](int32 codeA, const std::vector<uint32_t>& beforeA,
                              const uint32_t* afterA, int32 repairedWordsA) {
    if (codeA == vqc_HAMMING_CORRECTABLE) {
      if (vqc_checksum(afterA, repairedWordsA) != 0xFFFFFFFFu) {
        fprintf(stderr, "a repaired template fails its checksum\n");
        abort();
      }
    } else if (memcmp(beforeA.data(), afterA, 4 * beforeA.size()) != 0) {
      fprintf(stderr, "a refused repair (%d) changed the template\n", codeA);
      abort();
    }
  };
  if (size1 >= 1) {
    const std::vector<uint32_t> before = first;
    const int32 code = relators->protectedTemplates.repair(first.data(), 4 * size1);
    checkRepair(code, before, first.data(), size1);
  }
  if (firstWords >= 8) {
    const std::vector<uint32_t> before(padded.begin(), padded.begin() + 100001);
    const int32 code = relators->protectedTemplates.repair(padded.data());
    checkRepair(code, before, padded.data(), static_cast<int32>(before[0] / 4));
  }
  return 0;
}
