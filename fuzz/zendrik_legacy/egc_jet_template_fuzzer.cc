// Imports raw words into the compact and the reduced jet template, as a
// gallery hands them over. Every refusal must be an ert_Error; a template
// that imports must export a blob of its announced size that imports again
// into an equal blob (the compact one also through a reduced packing).
// The template relator compares the words with themselves and their two
// halves with each other (templates or cue arrays of templates).
//
// Seeds: fuzz/seeds/egc_jet_template_fuzzer/ (compact and reduced blobs,
// cue arrays of them, pairs of blobs).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egc/CompactCueArr.h"
#include "vision/zendrik_legacy/egc/CompactRelator.h"

namespace {

void silence(const char*) {}

std::vector<uint32_t> exported(const evc_Cue& cueA) {
  std::vector<uint32_t> blob(static_cast<size_t>(cueA.exportArrSize()), 0);
  cueA.exportArr(blob.data(), static_cast<int32>(blob.size()));
  return blob;
}

// A template that imported exports a blob that imports again unchanged.
template <class Template>
void checkStable(const Template& templateA) {
  const std::vector<uint32_t> blob = exported(templateA);
  Template again;
  try {
    again.importArr(blob.data(), static_cast<int32>(blob.size()));
  } catch (const ert_Error& error) {
    fprintf(stderr, "an exported %s does not import: %s\n", templateA.pid().name(), error.msg());
    abort();
  }
  if (exported(again) != blob) {
    fprintf(stderr, "an exported %s imports into another blob\n", templateA.pid().name());
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    egc_init();
    ert_setWarningHandler(&silence);
    return true;
  }();
  (void)ready;
  if (size > (1u << 20)) return 0;
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) memcpy(words.data(), data, words.size() * 4);
  const int32 count = static_cast<int32>(words.size());

  egc_APhCompactCueArr compact;
  try {
    compact.importArr(words.data(), count);
  } catch (const ert_Error&) {
  }
  checkStable(compact);
  egc_APhReducedCueArr reduced;
  try {
    reduced.importArr(words.data(), count);
  } catch (const ert_Error&) {
  }
  checkStable(reduced);
  // Packing what was imported, at a width taken from the input.
  if (!words.empty()) {
    egc_APhReducedCueArr packed;
    packed.bits(1 + static_cast<int32>(words[0] % 14), 1 + static_cast<int32>((words[0] >> 8) % 16));
    packed = compact;
    checkStable(packed);
    egc_APhCompactCueArr unpacked;
    unpacked = packed;
    checkStable(unpacked);
  }
  egc_APhCompactCueArrRelator relator;
  relator.useDispSim(count % 2 == 0);
  try {
    relator.sim(words.data(), count, words.data(), count);
  } catch (const ert_Error&) {
  }
  const int32 half = count / 2;
  try {
    relator.sim(words.data(), half, words.data() + half, count - half);
  } catch (const ert_Error&) {
  }
  return 0;
}
