// Reads a job, a job result, a person model or a model manager from bytes
// through the toolkit's handles and uses what was read: jobs are computed
// whole and in parts, results merged and written, model templates listed,
// copied out and compared, managers asked to compare, accept and shrink.
// The first byte chooses the handle; the rest is its block (text or binary,
// recognised from the content). Every failure must be a toolkit error, or
// an internal error where a handle lets it pass (cost, jobId, complete).
//
// Seeds: fuzz/seeds/legacy_toolkit_handles_fuzzer/ (written by the toolkit's
// job test with VTK_HANDLES_SEED_DIR set).
#include <cstdint>
#include <vector>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/vtk/Init.h"
#include "vision/zendrik_legacy/vtk/Job.h"
#include "vision/zendrik_legacy/vtk/Model.h"
#include "vision/zendrik_legacy/vtk/ModelManager.h"

namespace {

// A consistent template of 8 words holding the value in word 2.
std::vector<uint32> probeTemplate(uint32 valueA) {
  std::vector<uint32> words(8, 0u);
  words[0] = 32;
  words[1] = 0x42E008u;
  words[2] = valueA;
  uint32 sum = 0;
  for (size_t i = 0; i + 1 < words.size(); ++i) sum += words[i];
  words.back() = 0xFFFFFFFFu - sum;
  return words;
}

template <class Call>
void guarded(Call&& callA) {
  try {
    callA();
  } catch (const vtk_Error&) {
  }
}

template <class Call>
void guardedPassing(Call&& callA) {
  try {
    callA();
  } catch (const vtk_Error&) {
  } catch (const ert_Error&) {
  }
}

void useJob(const uint8_t* dataA, int64 sizeA) {
  vtk_Job job;
  guarded([&] { job.read(dataA, sizeA); });
  guardedPassing([&] { job.cost(); });
  guarded([&] { job.write(static_cast<unsigned char**>(nullptr)); });
  guarded([&] {
    unsigned char* bytes = nullptr;
    const int size = job.write(&bytes);
    vtk_Job copy;
    try {
      copy.read(bytes, size);
    } catch (const vtk_Error&) {
    }
    vtk_free(bytes);
  });
  guarded([&] { job.setPlugin(nullptr); });
  vtk_Result whole;
  guarded([&] { job.createPartialResult(0, 1, &whole); });
  vtk_Result parts[2];
  vtk_Result merged;
  guarded([&] {
    const vtk_Job copy(job);
    copy.createPartialResult(1, 2, &parts[1]);
    copy.createPartialResult(0, 2, &parts[0]);
    parts[0].mergeTo(&merged);
    parts[1].migrateTo(&merged);
  });
  guardedPassing([&] { merged.complete(); });
}

void useResult(const uint8_t* dataA, int64 sizeA) {
  vtk_Result result;
  guarded([&] { result.read(dataA, sizeA); });
  guardedPassing([&] { result.jobId(); });
  guardedPassing([&] { result.complete(); });
  guarded([&] {
    unsigned char* bytes = nullptr;
    const int size = result.write(&bytes);
    vtk_Result back;
    try {
      back.read(bytes, size);
    } catch (const vtk_Error&) {
    }
    vtk_free(bytes);
  });
  guarded([&] {
    unsigned char block[64];
    result.write(block, sizeof(block));
  });
  vtk_Result target;
  guarded([&] { result.mergeTo(&target); });
  guarded([&] { result.mergeTo(&target); });
  vtk_Result copy;
  guarded([&] {
    copy = result;
    copy.migrateTo(&target);
    copy.clear();
  });
}

void useModel(const uint8_t* dataA, int64 sizeA) {
  vtk_Model model;
  guarded([&] { model.read(dataA, static_cast<int>(sizeA)); });
  guarded([&] {
    const int size = model.size();
    for (int i = 0; i < size && i < 64; ++i) {
      const char* key = model.key(i);
      model.contains(key);
      model.index(key);
      unsigned int* words = nullptr;
      try {
        const int bytes = model.getTemplate(key, &words);
        std::vector<unsigned char> block(static_cast<size_t>(bytes) + 4);
        model.getTemplate(key, block.data(), bytes);
      } catch (const vtk_Error&) {
      }
      vtk_free(words);
    }
  });
  guarded([&] { model.write(static_cast<unsigned char**>(nullptr)); });
  vtk_Model copy;
  guarded([&] {
    copy = model;
    const std::vector<uint32> replacement = probeTemplate(3);
    if (copy.size() > 0) copy.replaceTemplate(copy.key(0), replacement.data());
    if (copy.size() > 0) copy.remove(copy.key(copy.size() - 1));
  });
}

void useManager(const uint8_t* dataA, int64 sizeA) {
  vtk_ModelManager manager;
  guarded([&] { manager.read(dataA, static_cast<unsigned int>(sizeA)); });
  const std::vector<uint32> probe = probeTemplate(7);
  guarded([&] { manager.getMaxModelSize(); });
  vtk_Model model;
  guarded([&] { manager.accept(probe.data(), model); });
  guarded([&] { manager.accept("k1", probe.data(), model); });
  guarded([&] { manager.compare(probe.data(), model); });
  guarded([&] { manager.compare(model, model); });
  vtk_Model other;
  guarded([&] { manager.accept(model, other); });
  guarded([&] { manager.reject(probe.data(), other); });
  guarded([&] { manager.shrink(1, other); });
  guarded([&] {
    vtk_ModelManager copy(manager);
    copy.setMaxModelSize(2);
    copy.accept(model, model);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vtk_init);
  if (size < 1) return 0;
  const uint8_t* block = data + 1;
  const int64 blockSize = static_cast<int64>(size - 1);
  switch (data[0] % 4) {
    case 0:
      useJob(block, blockSize);
      break;
    case 1:
      useResult(block, blockSize);
      break;
    case 2:
      useModel(block, blockSize);
      break;
    default:
      useManager(block, blockSize);
      break;
  }
  return 0;
}
