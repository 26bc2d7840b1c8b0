// Loads one legacy object of any registered class from bytes (text or binary,
// recognised from the content) through the polymorphic loader, writes it
// back in both encodings, and checks that the binary record reads back into
// the same record. Every failure must be an ert_Error.
//
// Seeds: fuzz/seeds/legacy_object_load_fuzzer/, records written by the kit's
// own writers (scripts/legacy-fuzz-seeds regenerates them from the legacy
// tests' round trips).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace {

std::string recordOf(const ebs_Object& objectA, esm_IOType ioTypeA) {
  esm_OutMemStream out(ioTypeA);
  objectA.write(out);
  return std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vtk_init);
  ebs_ObjectPtr object = fuzzLoadObject(data, size);
  if (object.null()) return 0;
  std::string binary;
  try {
    recordOf(*object, esm_IO_ASCII);
    binary = recordOf(*object, esm_IO_BINARY);
  } catch (const ert_Error&) {
    // Objects that name files write what they name; nothing is loaded here.
    return 0;
  }
  ebs_ObjectPtr back;
  try {
    esm_InMemStream in(binary.data(), static_cast<int64>(binary.size()), esm_IO_BINARY);
    back.load(in);
  } catch (const ert_Error& error) {
    fprintf(stderr, "binary record of %s does not read back:\n%s\n", object->pid().name(),
            error.msg());
    abort();
  }
  if (recordOf(*back, esm_IO_BINARY) != binary) {
    fprintf(stderr, "binary record of %s changes when read back\n", object->pid().name());
    abort();
  }
  return 0;
}
