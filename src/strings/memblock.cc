/*
 * Implements the block variants. The base tracks a window that only shrinks over the original
 * range, plus how much of that range is mlocked. Each owning subclass's destructor unlocks first
 * and then returns the bytes the way they were obtained. New chooses between a block that shares
 * one allocation with its bytes and an array-new block. Mapped blocks add to a mutex-guarded
 * process total when built and subtract from it when torn down.
 */
#include "strings/memblock.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/flags/flag.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

ABSL_FLAG(uint64_t, mmappedmemblock_madvdontneed_pages_per_call, 0,
          "Pages advised with MADV_DONTNEED per call while a mapped memory "
          "block is torn down; 0 advises the whole range at once.");
ABSL_FLAG(uint64_t, mmappedmemblock_munmap_pages_per_call, 0,
          "Pages unmapped per call when the advice failed; 0 unmaps the whole "
          "range at once.");

namespace TESSELOx_strings {
namespace {

// Constant initialisation lets the lock be used by blocks built or destroyed during static
// initialisation or teardown.
ABSL_CONST_INIT absl::Mutex total_lock(absl::kConstInit);
uint64_t total_mmapped ABSL_GUARDED_BY(total_lock) = 0;

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// For example, RoundUp(1000, 4096) gives (1000 + 4095) / 4096 * 4096 = 4096.
size_t RoundUp(size_t n, size_t multiple) {
  return (n + multiple - 1) / multiple * multiple;
}

// A block whose bytes follow it in the same allocation.
class SwissMemblock final : public MemBlock {
 public:
  // The object is built by placement new at the front of a raw allocation. Its bytes follow
  // directly after it.
  static std::unique_ptr<MemBlock> Create(size_t size) {
    void* memory = ::operator new(AllocationSize(size));
    return std::unique_ptr<MemBlock>(new (memory) SwissMemblock(size));
  }
  ~SwissMemblock() override { MUnlock(); }

  // The block object and its bytes were one allocation.
  static void operator delete(void* p) { ::operator delete(p); }

  Stats GetStats() const override {
    // The byte count uses the same minimum of 8 as the allocation, so New(5) reports 8 data bytes.
    return {-1, sizeof(SwissMemblock) + std::max<size_t>(orig_length(), 8)};
  }

 private:
  explicit SwissMemblock(size_t size)
      : MemBlock(reinterpret_cast<char*>(this) + sizeof(SwissMemblock), size) {}

  static size_t AllocationSize(size_t size) {
    // For example, size 5 is raised to 8 and rounded to 16; size 100 rounds to 112.
    return sizeof(SwissMemblock) + RoundUp(std::max<size_t>(size, 8), 16);
  }
};
static_assert(sizeof(SwissMemblock) % 16 == 0,
              "the bytes after the block object must stay 16-byte aligned");

char* MallocOrThrow(size_t size) {
  void* data = std::malloc(size);
  // malloc(0) may return null, which is not treated as failure.
  if (data == nullptr && size != 0) throw std::bad_alloc();
  return static_cast<char*>(data);
}

char* AllocateAligned(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  // posix_memalign needs an alignment of at least pointer size, so smaller alignments fall back to
  // malloc. Any failure returns null, and the constructor then stops on it.
  if (alignment < 8) return static_cast<char*>(std::malloc(size));
  void* data = nullptr;
  if (posix_memalign(&data, alignment, size) != 0) return nullptr;
  return static_cast<char*>(data);
}

}  // namespace

MemBlock::MemBlock(char* data, size_t length)
    : data_(data), length_(length), orig_data_(data), orig_length_(length) {}

std::unique_ptr<MemBlock> MemBlock::New(size_t size) {
  // Size 0 gives a block over null that frees nothing.
  if (size == 0) return std::make_unique<NoCleanupMemBlock>(nullptr, 0);
  // Sharing the allocation must not push it across a 1 KiB boundary.
  const size_t in_kib = size % 1024;
  // Traced cases: 1025 % 1024 = 1 is colocated. 977 is not, and neither is 1024, whose remainder
  // is 0.
  if (in_kib >= 1 && in_kib <= 976) return SwissMemblock::Create(size);
  return std::make_unique<NewedMemBlock>(size);
}

void MemBlock::DiscardPrefix(size_t n) {
  CHECK(n <= length());
  data_ += n;
  length_ -= n;
}

void MemBlock::DiscardSuffix(size_t n) {
  CHECK(n <= length());
  length_ -= n;
}

bool MemBlock::MLockGeneral(bool allow_partial, size_t chunk_size,
                            int64_t max_bytes) {
  const size_t page = PageSize();
  // For example, a 5000-byte chunk with 4096-byte pages becomes 8192.
  size_t chunk = chunk_size == 0 ? 0 : RoundUp(chunk_size, page);
  const size_t limit =
      max_bytes == -1
          ? orig_length_
          : std::min<size_t>(orig_length_, static_cast<uint64_t>(max_bytes));
  int shrinks = 0;
  // A new piece starts only while at least a page lies past what is locked. That piece may then
  // run to `limit` and take a partial tail with it: with 2 pages locked and a limit of 3.5 pages,
  // the piece is 1.5 pages.
  while (mlocked_bytes_ + page <= limit) {
    size_t piece = limit - mlocked_bytes_;
    if (chunk != 0 && chunk < piece) piece = chunk;
    // Locking resumes after the prefix locked by earlier calls.
    if (mlock(orig_data_ + mlocked_bytes_, piece) == 0) {
      mlocked_bytes_ += piece;
      continue;
    }
    // Any other failure, or any failure without `allow_partial`, unlocks the prefix locked by
    // earlier calls as well.
    if (!allow_partial || errno != ENOMEM) {
      MUnlock();
      return false;
    }
    // Each shrink takes 90% of the failed piece: 100 pages become a 90-page chunk. Shrinking stops
    // after nine tries or once the piece is under ten pages. The result then reports whether
    // anything at all is locked.
    if (shrinks == 9 || piece < 10 * page) return mlocked_bytes_ != 0;
    chunk = RoundUp(9 * (piece / 10), page);
    ++shrinks;
  }
  return true;
}

void MemBlock::MUnlock() {
  if (mlocked_bytes_ == 0) return;
  // The locked part is always the prefix starting at orig_data_, so one call releases it.
  const int r = munlock(orig_data_, mlocked_bytes_);
  CHECK(r == 0) << " Could not unlock memory "
                << static_cast<const void*>(orig_data_) << " " << mlocked_bytes_
                << " " << std::strerror(errno);
  mlocked_bytes_ = 0;
}

MemBlock::Stats MemBlock::GetStats() const {
  return {-1, sizeof(MemBlock) + orig_length_};
}

MallocedMemBlock::MallocedMemBlock(size_t size)
    : MemBlock(MallocOrThrow(size), size) {}

MallocedMemBlock::MallocedMemBlock(void* data, size_t size)
    : MemBlock(static_cast<char*>(data), size) {}

MallocedMemBlock::~MallocedMemBlock() {
  MUnlock();
  // Unlocking comes first, so munlock never touches memory that has already been freed.
  std::free(orig_data());
}

NewedMemBlock::NewedMemBlock(size_t size) : MemBlock(new char[size], size) {}

NewedMemBlock::NewedMemBlock(char* data, size_t size) : MemBlock(data, size) {}

NewedMemBlock::~NewedMemBlock() {
  MUnlock();
  delete[] orig_data();
}

// The base is initialised before `string_`, so `s` is read before it is moved. The characters stay
// put because only the owning pointer moves.
StringDataMemBlock::StringDataMemBlock(std::unique_ptr<std::string> s)
    : MemBlock(s->data(), s->size()), string_(std::move(s)) {}

StringDataMemBlock::~StringDataMemBlock() { MUnlock(); }

MMappedMemBlock::MMappedMemBlock(void* data, size_t size)
    : MemBlock(static_cast<char*>(data), size) {
  // Each live mapped block adds its full original length to the total.
  absl::MutexLock lock(&total_lock);
  total_mmapped += size;
}

MMappedMemBlock::~MMappedMemBlock() {
  // The advice loop moves `start` and `size`, so they are reset before unmapping.
  if (unmap_on_destruction_) {
    const uint64_t advice_pages =
        absl::GetFlag(FLAGS_mmappedmemblock_madvdontneed_pages_per_call);
    char* start = orig_data();
    size_t size = orig_length();
    // Advise in pieces after probing the mapping's page size on its second
    // page; what is left is advised in one call.
    bool advised = true;
    if (advice_pages != 0) {
      // The loop probes the second page at the current page size and doubles the size while the
      // advice is refused and two pages still fit. Once a probe succeeds, the first page is
      // advised, both pages are skipped, and the rest goes in chunks of `advice_pages` pages with
      // a yield between calls. For 9 pages and a setting of 2: two pages are probed, three 2-page
      // chunks follow, and 1 page is left.
      for (size_t page = PageSize(); size >= 2 * page; page *= 2) {
        if (madvise(start + page, page, MADV_DONTNEED) != 0) continue;
        advised = madvise(start, page, MADV_DONTNEED) == 0;
        start += 2 * page;
        size -= 2 * page;
        const size_t chunk = advice_pages * page;
        while (size >= chunk) {
          if (madvise(start, chunk, MADV_DONTNEED) != 0) advised = false;
          sched_yield();
          start += chunk;
          size -= chunk;
        }
        break;
      }
    }
    // The remainder, or the whole range when the setting is 0, is advised in one call.
    if (size != 0 && madvise(start, size, MADV_DONTNEED) != 0) advised = false;

    const uint64_t unmap_pages =
        absl::GetFlag(FLAGS_mmappedmemblock_munmap_pages_per_call);
    start = orig_data();
    size = orig_length();
    // Piecewise unmapping happens only when some advice failed and the flag is nonzero; otherwise
    // the whole range goes in one munmap below.
    if (!advised && unmap_pages != 0) {
      for (size_t page_size = PageSize(); size >= 2 * page_size;) {
        if (munmap(start + page_size, page_size) != 0) {
          // EINVAL is read as the wrong page size, so the probe doubles; any other error stops the
          // process.
          CHECK(errno == EINVAL) << std::strerror(errno);
          page_size *= 2;
          continue;
        }
        CHECK(munmap(start, page_size) == 0) << std::strerror(errno);
        start += 2 * page_size;
        size -= 2 * page_size;
        const size_t chunk_size = unmap_pages * page_size;
        while (size >= chunk_size) {
          CHECK(munmap(start, chunk_size) == 0) << std::strerror(errno);
          start += chunk_size;
          size -= chunk_size;
        }
        break;
      }
    }
    if (size != 0) CHECK(munmap(start, size) == 0) << std::strerror(errno);
  }
  absl::MutexLock lock(&total_lock);
  // The total is reduced even when the mapping was not unmapped here.
  total_mmapped -= orig_length();
}

uint64_t MMappedMemBlock::TotalMappedBytes() {
  absl::MutexLock lock(&total_lock);
  return total_mmapped;
}

AlignedMemBlock::AlignedMemBlock(size_t size, size_t alignment)
    : MemBlock(AllocateAligned(size, alignment), size) {
  // The base, and with it the allocation, is built before this check runs. So for alignment 3,
  // which takes the malloc path, this check is the one that stops the process.
  CHECK_EQ(0u, alignment & (alignment - 1))
      << " alignment (" << alignment << ") is not a power of 2.";
  if (size == 0) {
    CHECK(orig_data() == nullptr);
  } else {
    CHECK(orig_data() != nullptr) << "out of memory";
  }
  // The result must meet the requested alignment; null passes the check trivially for size 0.
  CHECK_EQ(0u, reinterpret_cast<uintptr_t>(data()) & (alignment - 1));
}

AlignedMemBlock::~AlignedMemBlock() {
  MUnlock();
  std::free(orig_data());
}

absl::Cord CordFromMemBlock(std::unique_ptr<const MemBlock> block) {
  // An empty block is deleted here, when `block` goes out of scope.
  if (block->length() == 0) return absl::Cord();
  // Ownership moves into the releaser, which deletes the block once the last Cord sharing this
  // data lets it go.
  const MemBlock* owned = block.release();
  return absl::MakeCordFromExternal(
      absl::string_view(owned->data(), owned->length()),
      [owned](absl::string_view) { delete owned; });
}

void NoopReleaser(void*) {}

// Deleting null is a no-op, which is why each of these releasers accepts a null pointer.
void DeleteMemBlock(void* arg) { delete static_cast<MemBlock*>(arg); }

void DeleteString(void* arg) { delete static_cast<std::string*>(arg); }

void DeleteCharArray(void* arg) { delete[] static_cast<char*>(arg); }

}  // namespace TESSELOx_strings
