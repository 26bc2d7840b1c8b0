#include "tflite/memory/large_block.h"

#include <sys/mman.h>

#include <algorithm>

namespace tflite {

void* AllocateLargeBlock(size_t alignment, size_t size) {
  const bool huge = size >= kHugePageBytes;
  void* data = nullptr;
  if (posix_memalign(&data,
                     huge ? std::max(kHugePageBytes, alignment)
                          : std::max(alignment, sizeof(void*)),
                     size) != 0) {
    return nullptr;
  }
  if (huge) madvise(data, size & ~(kHugePageBytes - 1), MADV_HUGEPAGE);
  return data;
}

}  // namespace tflite
