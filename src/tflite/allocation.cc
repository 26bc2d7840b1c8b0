#include "tflite/allocation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/base/regular_file.h"
#include "tflite/memory/large_block.h"

namespace tflite {
namespace {

// Constant buffers in model files are aligned to 16 bytes from the start of
// the file; the file must start as aligned for that to hold in memory.
constexpr size_t kModelAlignment = 16;

// The bytes a copy of `bytes` bytes takes: whole alignment units, at least
// one (aligned_alloc takes only such sizes).
size_t CopyBytes(size_t bytes) {
  const size_t rounded = (bytes + kModelAlignment - 1) / kModelAlignment * kModelAlignment;
  return rounded == 0 ? kModelAlignment : rounded;
}

}  // namespace

MemoryAllocation::MemoryAllocation(const void* data, size_t bytes) {
  if (data == nullptr) return;
  if (reinterpret_cast<uintptr_t>(data) % kModelAlignment == 0) {
    base_ = data;
    bytes_ = bytes;
    return;
  }
  copy_ = std::aligned_alloc(kModelAlignment, CopyBytes(bytes));
  if (copy_ == nullptr) return;
  std::memcpy(copy_, data, bytes);
  base_ = copy_;
  bytes_ = bytes;
}

MemoryAllocation::~MemoryAllocation() { std::free(copy_); }

FileCopyAllocation::FileCopyAllocation(const char* filename,
                                       ErrorReporter* error_reporter) {
  file::RegularFile model_file;
  std::string error;
  if (!model_file.Open(filename, kMaxModelFileBytes, &error, " for model files")) {
    error_reporter->Report("%s.", error.c_str());
    return;
  }
  if (model_file.size() == 0) {
    error_reporter->Report("'%s' is not a model file: it is empty.", filename);
    return;
  }
  const size_t size = static_cast<size_t>(model_file.size());
  // Written through once, as a network's arena is: on huge pages.
  void* copy = AllocateLargeBlock(kModelAlignment, CopyBytes(size));
  if (copy == nullptr) {
    error_reporter->Report("Could not allocate %zu bytes for the model in '%s'.", size,
                           filename);
    return;
  }
  if (!model_file.ReadAllInto(copy, &error)) {
    FreeLargeBlock(copy);
    error_reporter->Report("%s.", error.c_str());
    return;
  }
  copy_ = copy;
  base_ = copy;
  bytes_ = size;
}

FileCopyAllocation::~FileCopyAllocation() { FreeLargeBlock(copy_); }

}  // namespace tflite
