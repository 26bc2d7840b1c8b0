// Feeds random word arrays and counts to the word-array comparison of the
// plug-in relator, in both header forms. Every refusal must be an ert_Error,
// no header word may be read beyond the counts given, and the similarity
// callback may only run with bodies that lie inside their arrays (it reads
// every byte of both, so an overrun shows under the address sanitizer).
//
// Input: byte 0 the form (bit 0 compact header, bit 1 id mask 0), byte 1 the
// words of the first array (the rest go to the second), byte 2 the counts
// (bits 0-1 and 2-3: words of the first and the second array left out of its
// buffer and count; bits 4 and 5: the count made negative, the buffer kept),
// then the words. Each buffer holds exactly its count of words.
//
// Seeds: fuzz/seeds/vcv_plugin_relator_fuzzer/ (normal and compact pairs).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"

namespace {

struct Counter {
  uint64_t calls = 0;
  uint32_t byteSum = 0;
};

float countingSim(void* parentA, int32 idA, const void* body1A, int32 bytes1A, const void* body2A,
                  int32 bytes2A) {
  Counter& counter = *static_cast<Counter*>(parentA);
  if (bytes1A < 0 || bytes2A < 0) abort();
  ++counter.calls;
  const uint8_t* one = static_cast<const uint8_t*>(body1A);
  const uint8_t* two = static_cast<const uint8_t*>(body2A);
  for (int32 i = 0; i < bytes1A; ++i) counter.byteSum += one[i];
  for (int32 i = 0; i < bytes2A; ++i) counter.byteSum += two[i];
  return static_cast<float>(idA & 0xFF);
}

bool neverThreadSafe(void*) { return false; }

// A buffer of the first words of the array (null for none) and the count
// the relator is given.
struct Words {
  Words(const uint8_t* dataA, size_t wordsA, size_t dropA, bool negativeA) {
    const size_t kept = wordsA > dropA ? wordsA - dropA : 0;
    countE = negativeA ? -static_cast<int32>(kept) - 1 : static_cast<int32>(kept);
    if (kept == 0) return;
    wordsE = new uint32_t[kept];
    memcpy(wordsE, dataA, kept * 4);
  }
  ~Words() { delete[] wordsE; }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  uint32_t* wordsE = nullptr;
  int32 countE = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Counter counter;
  static vcv_RelatorPluginRelator* relator = [] {
    vcv_init();
    vcv_RelatorPluginRelator* made = new vcv_RelatorPluginRelator();
    made->init(&counter, &countingSim, &neverThreadSafe);
    return made;
  }();
  if (size < 3) return 0;
  const size_t words = (size - 3) / 4;
  if (words > 0x10000) return 0;
  relator->compactHeaderE = (data[0] & 1) != 0;
  relator->idMaskE = (data[0] & 2) != 0 ? 0u : 0xFFFFFFFFu;
  const size_t firstWords = data[1] < words ? data[1] : words;
  const Words first(data + 3, firstWords, data[2] & 3, (data[2] & 0x10) != 0);
  const Words second(data + 3 + firstWords * 4, words - firstWords, (data[2] >> 2) & 3,
                     (data[2] & 0x20) != 0);
  const int32 count1 = first.countE;
  const int32 count2 = second.countE;
  try {
    relator->sim(first.wordsE, count1, second.wordsE, count2);
  } catch (const ert_Error&) {
  }
  try {
    relator->sim(second.wordsE, count2, first.wordsE, count1);
  } catch (const ert_Error&) {
  }
  return 0;
}
