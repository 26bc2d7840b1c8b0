#include "tflite/allocation.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
  const int fd = open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_reporter->Report("Could not open '%s': %s.", filename,
                           std::strerror(errno));
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error_reporter->Report("Could not read the size of '%s': %s.", filename,
                           std::strerror(errno));
    close(fd);
    return;
  }
  if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
    error_reporter->Report("'%s' is not a model file: it is empty or not a "
                           "regular file.",
                           filename);
    close(fd);
    return;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  const int map_errno = errno;
  close(fd);
  if (mapping == MAP_FAILED) {
    error_reporter->Report("Could not map '%s' into memory: %s.", filename,
                           std::strerror(map_errno));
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
