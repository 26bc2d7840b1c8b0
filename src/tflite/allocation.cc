#include "tflite/allocation.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/base/regular_file.h"

namespace tflite {
namespace {

// Constant buffers in model files are aligned to 16 bytes from the start of
// the file; the file must start as aligned for that to hold in memory.
constexpr size_t kModelAlignment = 16;

}  // namespace

MemoryAllocation::MemoryAllocation(const void* data, size_t bytes) {
  if (data == nullptr) return;
  if (reinterpret_cast<uintptr_t>(data) % kModelAlignment == 0) {
    base_ = data;
    bytes_ = bytes;
    return;
  }
  const size_t rounded =
      (bytes + kModelAlignment - 1) / kModelAlignment * kModelAlignment;
  copy_ = std::aligned_alloc(kModelAlignment, rounded == 0 ? kModelAlignment
                                                           : rounded);
  if (copy_ == nullptr) return;
  std::memcpy(copy_, data, bytes);
  base_ = copy_;
  bytes_ = bytes;
}

MemoryAllocation::~MemoryAllocation() { std::free(copy_); }

MMAPAllocation::MMAPAllocation(const char* filename,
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
  void* mapping =
      mmap(nullptr, size, PROT_READ, MAP_SHARED, model_file.descriptor(), 0);
  if (mapping == MAP_FAILED) {
    error_reporter->Report("Could not map '%s' into memory: %s.", filename,
                           std::strerror(errno));
    return;
  }
  mapping_ = mapping;
  mapping_bytes_ = size;
  base_ = mapping;
  bytes_ = size;
}

MMAPAllocation::~MMAPAllocation() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_bytes_);
}

void MMAPAllocation::ReleaseResidentPages() const {
  // A read-only shared mapping of a file: its pages stay in the page cache
  // and come back unchanged. Failing to release them only costs memory.
  if (mapping_ != nullptr) madvise(mapping_, mapping_bytes_, MADV_DONTNEED);
}

}  // namespace tflite
