// Feeds raw words to the cue-template functions: the integrity test, the
// template similarity (both forms), the cue count and the rebuilding of a
// cue (of any registered template class, the quantised templates
// included), which then has to export a consistent template again; to the
// Hamming test and repair of protected templates; and to the comparison of
// fused templates (of one and of two compact parts). Every failure must be
// an ert_Error.
//
// The input is split in two templates. Each is copied into a zeroed buffer
// of 2^16 words, as large as any size word can name, because the functions
// that take a bare pointer trust the size word of their template.
//
// Seeds: fuzz/seeds/evc_template_fuzzer/ (compact, nested array, packed,
// protected and fused templates).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vfr/FusedCue.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"

namespace {

constexpr size_t kBufferWords = 0x10000;

// A fused relator of partsA compact-cue relators with weights 1, 0.5, ...
vfr_FusedRelator fusedRelator(int32 partsA) {
  vfr_FusedRelator relator;
  for (int32 i = 0; i < partsA; ++i) {
    relator.relatorArrE.add() = evc_CompactCueRelator();
    relator.weightArrE.add(1.0f / static_cast<float>(i + 1));
  }
  return relator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    evc_init();
    vqc_init();
    ert_setWarningHandler(&fuzzSilence);
    return true;
  }();
  (void)ready;
  size_t words = size / 4;
  if (words > 2 * kBufferWords) return 0;
  size_t firstWords = words / 2;
  // Zero after every run but for the words it wrote.
  static std::vector<uint32_t> first(kBufferWords, 0);
  static std::vector<uint32_t> second(kBufferWords, 0);
  struct Clear {
    size_t firstWords, secondWords;
    ~Clear() {
      memset(first.data(), 0, firstWords * 4);
      memset(second.data(), 0, secondWords * 4);
    }
  } clear{firstWords, words - firstWords};
  memcpy(first.data(), data, firstWords * 4);
  memcpy(second.data(), data + firstWords * 4, (words - firstWords) * 4);
  int32 size1 = static_cast<int32>(firstWords);
  int32 size2 = static_cast<int32>(words - firstWords);

  evc_consistent(first.data());
  evc_consistent(second.data());
  evc_Relator relator;
  ebs_String report;
  relator.isConsistent(first.data(), &report);
  relator.repair(first.data());
  fuzzGuarded([&] { evc_sim(first.data(), size1, second.data(), size2); });
  fuzzGuarded([&] { evc_sim(first.data(), second.data()); });
  fuzzGuarded([&] { evc_countCues(second.data(), size2); });
  fuzzGuarded([&] {
    vqc_hammingTest(first.data(), size1, 4, 5);
    vqc_hammingCorrect(first.data(), size1, 4, 5);
  });
  static const vfr_FusedRelator onePart = fusedRelator(1);
  static const vfr_FusedRelator twoParts = fusedRelator(2);
  fuzzGuarded([&] { onePart.sim(first.data(), size1, second.data(), size2); });
  fuzzGuarded([&] { twoParts.sim(first.data(), size1, second.data(), size2); });
  ebs_ObjectRef ref;
  evc_Cue* cue = nullptr;
  fuzzGuarded([&] { cue = &evc_reconstructCue(ref, second.data(), size2); });
  if (cue == nullptr) return 0;
  std::vector<uint32_t> exported(static_cast<size_t>(cue->exportArrSize()) + 1, 0);
  try {
    cue->exportArr(exported.data(), static_cast<int32>(exported.size()));
  } catch (const ert_Error& error) {
    // Header values that only round to the edge of their fixed-point range
    // on import are refused on export; nothing else may fail.
    if (strstr(error.msg(), "16.16 range") != nullptr || strstr(error.msg(), "[0, 1)") != nullptr) {
      return 0;
    }
    fprintf(stderr, "a rebuilt %s does not export: %s\n", cue->pid().name(), error.msg());
    abort();
  }
  if (exported[0] <= 0x3FFFF && !evc_consistent(exported.data())) {
    fprintf(stderr, "a rebuilt %s exports an inconsistent template\n", cue->pid().name());
    abort();
  }
  return 0;
}
