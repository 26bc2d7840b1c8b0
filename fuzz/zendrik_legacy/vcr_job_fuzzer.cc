// Reads a distributed clustering job and a job result from bytes (one after
// the other, text or binary, recognised from the content), computes a part
// of the job, merges the parts' rows and the result's rows into one table
// and makes the complete tables symmetric. Every failure must be an
// ert_Error.
//
// Seeds: fuzz/seeds/vcr_job_fuzzer/ (written by the clustering module's job
// test with VCR_JOB_SEED_DIR set).
#include <cstdint>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/Job.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

namespace {

// The clustering module and the plug-in templates that jobs stream.
void startModules() {
  vcr_init();
  vcv_init();
}

// Part partA of partsA of the job into a new result; its table is merged
// into tableA.
void runPart(const vcr_DistributedClustererJob& jobA, int64 partA, int64 partsA,
             vcr_ClustererCache& tableA) {
  try {
    vcr_DistributedClustererJobResult result;
    jobA.createPartialResult(partA, partsA, result);
    tableA.mergeFrom(result.table());
  } catch (const ert_Error&) {
  }
}

void symmetrizeWhenComplete(vcr_ClustererCache& tableA) {
  try {
    if (tableA.complete()) tableA.symmetrize();
  } catch (const ert_Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&startModules);
  if (size < 2) return 0;
  const int64 parts = 1 + data[0] % 4;
  const int64 part = data[1] % parts;
  esm_InMemStream in(data + 2, static_cast<int64>(size - 2), esm_IO_AUTO);
  vcr_DistributedClustererJob job;
  vcr_DistributedClustererJobResult read;
  try {
    job.read(in);
    read.read(in);
  } catch (const ert_Error&) {
  }
  vcr_ClustererCache table;
  if (job.base() != nullptr) {
    runPart(job, part, parts, table);
    try {
      vcr_DistributedClustererJob split;
      job.createPartialJob(parts - 1 - part, parts, split);
      runPart(split, 0, 1, table);
    } catch (const ert_Error&) {
    }
  }
  try {
    vcr_DistributedClustererJobResult copy(read);
    copy.mergeTo(read);
    table.mergeFrom(copy.table());
  } catch (const ert_Error&) {
  }
  symmetrizeWhenComplete(table);
  symmetrizeWhenComplete(read.table());
  return 0;
}
