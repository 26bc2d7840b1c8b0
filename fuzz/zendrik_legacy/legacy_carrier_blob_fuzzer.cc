// Restores a data carrier from arbitrary bytes taken as its memory blob
// (size, identifier and checksum checks), and from the bytes after the
// first twelve taken as the payload of a blob whose header is made to fit
// (the payload's confinement to plain data, the old slot ids). Every failure
// must be an ert_Error. A restored carrier must write a blob that restores
// to a carrier writing the same blob.
//
// Seeds: fuzz/seeds/legacy_carrier_blob_fuzzer/, blobs of carriers written
// by the kit's own writer (an empty carrier, one with an image, a graph, a
// record and user data, and one in the old form).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace {

std::string blobOf(const epi_CommonDCR& carrierA) {
  std::string blob(static_cast<size_t>(carrierA.writeToMemSize()), '\0');
  carrierA.writeToMem(&blob[0], static_cast<int32>(blob.size()));
  return blob;
}

void restore(const char* dataA, size_t sizeA) {
  epi_CommonDCR carrier;
  try {
    carrier.readFromMem(dataA, static_cast<int32>(sizeA));
  } catch (const ert_Error&) {
    return;
  }
  std::string blob;
  epi_CommonDCR back;
  try {
    blob = blobOf(carrier);
    back.readFromMem(blob.data(), static_cast<int32>(blob.size()));
  } catch (const ert_Error& error) {
    fprintf(stderr, "a restored carrier does not restore again:\n%s\n", error.msg());
    abort();
  }
  if (blobOf(back) != blob) {
    fprintf(stderr, "the blob of a restored carrier changes when restored\n");
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vtk_init);
  if (size > 0x7FFFFFFF) return 0;
  restore(reinterpret_cast<const char*>(data), size);
  if (size >= 12) {
    const std::string blob = fuzzFittedCarrierBlock(data, size);
    restore(blob.data(), blob.size());
  }
  return 0;
}
