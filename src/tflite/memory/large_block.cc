#include "tflite/memory/large_block.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace tflite {
namespace {

// Blocks of at least this size are kept for reuse when freed.
constexpr size_t kPooledBytes = size_t{1} << 20;
// The most blocks and bytes kept; the oldest block goes first.
constexpr int kPoolBlocks = 4;
constexpr size_t kPoolBytes = size_t{64} << 20;

// Freed large blocks, the most recent last. Graphs prepared for a new
// input size get arenas of about the size of the graphs dropped for them:
// a kept block is already mapped and written, where a new one costs a page
// fault per page on its first use.
struct Pool {
  std::mutex mutex;
  void* blocks[kPoolBlocks] = {};
  size_t sizes[kPoolBlocks] = {};
  int count = 0;
  size_t bytes = 0;
};

// Drops block `i` from `pool`, returning it.
void* Remove(Pool& pool, int i) {
  void* block = pool.blocks[i];
  pool.bytes -= pool.sizes[i];
  for (; i + 1 < pool.count; ++i) {
    pool.blocks[i] = pool.blocks[i + 1];
    pool.sizes[i] = pool.sizes[i + 1];
  }
  --pool.count;
  return block;
}

Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

// A kept block of at least `size` bytes on an `alignment` boundary, and of
// at most twice that; null when there is none.
void* TakeFromPool(size_t alignment, size_t size) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  int best = -1;
  for (int i = 0; i < pool.count; ++i) {
    if (pool.sizes[i] >= size && pool.sizes[i] / 2 <= size &&
        reinterpret_cast<uintptr_t>(pool.blocks[i]) % alignment == 0 &&
        (best < 0 || pool.sizes[i] < pool.sizes[best])) {
      best = i;
    }
  }
  return best < 0 ? nullptr : Remove(pool, best);
}

}  // namespace

void* AllocateLargeBlock(size_t alignment, size_t size) {
  const bool huge = size >= kHugePageBytes;
  alignment = huge ? std::max(kHugePageBytes, alignment)
                   : std::max(alignment, sizeof(void*));
  if (size >= kPooledBytes) {
    if (void* block = TakeFromPool(alignment, size)) return block;
  }
  void* data = nullptr;
  if (posix_memalign(&data, alignment, size) != 0) return nullptr;
  if (huge) madvise(data, size & ~(kHugePageBytes - 1), MADV_HUGEPAGE);
  return data;
}

void FreeLargeBlock(void* block) {
  if (block == nullptr) return;
  const size_t size = malloc_usable_size(block);
  if (size >= kPooledBytes && size <= kPoolBytes) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    while (pool.count == kPoolBlocks || pool.bytes + size > kPoolBytes) {
      std::free(Remove(pool, 0));
    }
    pool.blocks[pool.count] = block;
    pool.sizes[pool.count] = size;
    pool.bytes += size;
    ++pool.count;
    return;
  }
  std::free(block);
}

}  // namespace tflite
