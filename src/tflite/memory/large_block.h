#ifndef TFLITE_MEMORY_LARGE_BLOCK_H_
#define TFLITE_MEMORY_LARGE_BLOCK_H_

// Memory for the runtime's large buffers (tensor arenas, packed filters,
// delegate workspaces). Such a buffer is written through on its first use;
// on huge pages that costs one page fault per 2 MiB instead of one per
// 4 KiB, a good part of a process that runs a network once.

#include <cstddef>

namespace tflite {

// 2 MiB: the huge pages of x86-64.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// `size` bytes aligned to `alignment` (a power of two); null when none can
// be had. A block of a huge page or more starts on a huge page, and its
// whole huge pages are advised as such (only advice: without transparent
// huge pages the block keeps small pages). Large blocks freed with
// FreeLargeBlock are kept for a while and handed out again: a graph
// prepared anew for another input size then finds its arena's pages
// already there. Freeing a block with std::free is allowed too.
void* AllocateLargeBlock(size_t alignment, size_t size);

// Frees what AllocateLargeBlock gave (null: nothing).
void FreeLargeBlock(void* block);

struct LargeBlockDeleter {
  void operator()(void* block) const { FreeLargeBlock(block); }
};

}  // namespace tflite

#endif  // TFLITE_MEMORY_LARGE_BLOCK_H_
