// Reads arbitrary bytes through the toolkit's handles: as a carrier block
// (vtk_DCR::read, as given and with a header made to fit, so that the
// payload is read), then everything the carrier handle exports (template,
// pre-template, user data, the block again); and as a relator module
// (vtk_Relator::read), whose relator then compares, checks and clusters a
// few sound templates and the carrier's template. Every failure must be a
// vtk_Error (or, where the handles let a relator's own error pass, an
// ert_Error).
//
// Seeds: fuzz/seeds/vtk_carrier_relator_fuzzer/, carrier blobs written by
// the kit (empty, full, old form) and relator records (compact-cue and
// external-template relators, a plug-in relator with a clusterer and a
// cluster relator).
#include <cstdint>
#include <string>
#include <vector>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/Init.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace {

// A template of the plug-in format with the normal header and a body of
// n words; its words sum to 0xFFFFFFFF.
std::vector<uint32> soundTemplate(uint32 idA, uint32 bodyWordsA, uint32 seedA) {
  std::vector<uint32> words(5 + bodyWordsA, 0);
  words[0] = static_cast<uint32>(words.size() * 4);
  words[1] = 0x42E008;
  words[2] = idA;
  words[3] = bodyWordsA * 4;
  for (uint32 i = 0; i < bodyWordsA; ++i) words[5 + i] = seedA * 2654435761u + i;
  uint32 sum = 0;
  for (uint32 word : words) sum += word;
  words[4] = 0xFFFFFFFFu - sum;
  return words;
}

template <class Work>
void guarded(Work&& workA) {
  try {
    workA();
  } catch (const vtk_Error&) {
  } catch (const ert_Error&) {
  }
}

// Everything the carrier hands out; returns its template (empty without).
std::vector<uint32> exportCarrier(vtk_DCR& dcrA) {
  std::vector<uint32> words;
  guarded([&] {
    const uint32 size = dcrA.templateSize();
    if (size > (1u << 24)) return;
    words.resize(size / 4);
    dcrA.getTemplate(words.data(), static_cast<uint32>(words.size() * 4));
  });
  guarded([&] {
    const uint32 size = dcrA.preTemplateSize();
    if (size > (1u << 24)) return;
    std::string buffer(size, '\0');
    dcrA.getPreTemplate(&buffer[0], size);
    vtk_DCR other;
    other.putPreTemplate(buffer.data(), size);
  });
  guarded([&] {
    std::string buffer(dcrA.userDataSize(), '\0');
    dcrA.getUserData(&buffer[0], static_cast<uint32>(buffer.size()));
  });
  guarded([&] {
    std::string block(dcrA.writeMemSize(), '\0');
    dcrA.write(&block[0], static_cast<int32>(block.size()));
    vtk_DCR back;
    back.read(block.data(), static_cast<int32>(block.size()));
  });
  guarded([&] { dcrA.convertPreTemplateIntoDetection(); });
  return words;
}

void readCarrier(const uint8_t* dataA, size_t sizeA, std::vector<uint32>& templateA) {
  vtk_DCR dcr;
  bool read = false;
  guarded([&] {
    dcr.read(dataA, static_cast<int32>(sizeA));
    read = true;
  });
  if (!read) return;
  std::vector<uint32> words = exportCarrier(dcr);
  if (!words.empty()) templateA = words;
}

void useRelator(const uint8_t* dataA, size_t sizeA, const std::vector<uint32>& carrierTemplateA) {
  vtk_Relator relator;
  guarded([&] { relator.read(dataA, static_cast<uint32>(sizeA)); });
  if (relator.internalRelatorPtr() == nullptr) return;
  relator.templateId();
  const std::vector<uint32> a = soundTemplate(7, 4, 1);
  const std::vector<uint32> b = soundTemplate(7, 4, 2);
  const std::vector<uint32> c = soundTemplate(8, 9, 3);
  const void* gallery[] = {a.data(), b.data(), c.data()};
  float sims[3];
  guarded([&] { relator.compare(a.data(), c.data()); });
  guarded([&] {
    relator.assignGallery(gallery, 3);
    relator.compareToGallery(b.data(), sims, 1, 3);
  });
  char report[64];
  guarded([&] { relator.isConsistent(c.data(), report, sizeof(report)); });
  int32 ids[3] = {-1, -1, -1};
  uint32 indices[2];
  guarded([&] { relator.createClusters(gallery, ids, 3, 0.5f); });
  guarded([&] { relator.assignClusters(gallery, ids, 3, 0.5f); });
  guarded([&] { relator.createClusterSubSet(gallery, 3, 2, indices); });
  guarded([&] { relator.compareClusters(gallery, 2, gallery + 2, 1); });
  guarded([&] { relator.compareToCluster(c.data(), gallery, 2); });
  if (!carrierTemplateA.empty()) {
    guarded([&] { relator.compare(carrierTemplateA.data(), carrierTemplateA.data()); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vtk_init);
  if (size > 0x7FFFFFFF) return 0;
  std::vector<uint32> carrierTemplate;
  readCarrier(data, size, carrierTemplate);
  if (size >= 12) {
    const std::string block = fuzzFittedCarrierBlock(data, size);
    readCarrier(reinterpret_cast<const uint8_t*>(block.data()), block.size(), carrierTemplate);
  }
  useRelator(data, size, carrierTemplate);
  return 0;
}
