// Memory blocks: polymorphic owners of one contiguous byte range. A block
// knows where its bytes are, how many there are and how to give them back;
// each variant differs only in how the bytes were obtained and released. A
// block can pin its bytes in physical memory and hand them to a rope
// without copying.
//
//   std::unique_ptr<TESSELOx_strings::MemBlock> block =
//       TESSELOx_strings::MemBlock::New(size);
//   std::memcpy(block->data(), source, size);
//   absl::Cord cord = TESSELOx_strings::CordFromMemBlock(std::move(block));
//
// A block is used by one thread at a time.
#ifndef STRINGS_MEMBLOCK_H_
#define STRINGS_MEMBLOCK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/cord.h"

// Pages advised with MADV_DONTNEED per call while an MMappedMemBlock is torn
// down; 0 advises the whole range at once.
ABSL_DECLARE_FLAG(uint64_t, mmappedmemblock_madvdontneed_pages_per_call);
// Pages unmapped per call when that advice failed; 0 unmaps all at once.
ABSL_DECLARE_FLAG(uint64_t, mmappedmemblock_munmap_pages_per_call);

namespace TESSELOx_strings {

// The base of every block. Its own destructor releases nothing.
class MemBlock {
 public:
  struct Stats {
    int32_t tag;     // always -1
    uint64_t bytes;  // the block object and the bytes it accounts for
  };

  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;
  virtual ~MemBlock() = default;

  // A fresh block of `size` uninitialised bytes: empty and owning nothing for
  // size 0; small and mid-sized blocks share one allocation with their bytes.
  static std::unique_ptr<MemBlock> New(size_t size);

  // The current window, which starts as the whole range and only shrinks.
  char* data() const { return data_; }
  size_t length() const { return length_; }
  // The whole range as obtained.
  char* orig_data() const { return orig_data_; }
  size_t orig_length() const { return orig_length_; }
  // Bytes from orig_data() on that are locked in memory.
  size_t mlocked_bytes() const { return mlocked_bytes_; }

  // Drop n bytes from the front or the back of the window; n <= length(),
  // else the process stops.
  void DiscardPrefix(size_t n);
  void DiscardSuffix(size_t n);

  // Locks the whole range, or its first `max_bytes` (-1: all), into physical
  // memory in pieces of `chunk_size` bytes (0: one piece), continuing after
  // what is locked already. A trailing part shorter than a page stays
  // unlocked. With `allow_partial`, running out of lockable memory shrinks
  // the pieces (at most nine times) and keeps what was locked; returns
  // whether everything, or with `allow_partial` anything, was locked.
  virtual bool MLockGeneral(bool allow_partial, size_t chunk_size,
                            int64_t max_bytes);
  // Unlocks what is locked; a failure stops the process.
  virtual void MUnlock();
  virtual Stats GetStats() const;

 protected:
  MemBlock(char* data, size_t length);

 private:
  char* data_;
  size_t length_;
  char* const orig_data_;
  const size_t orig_length_;
  size_t mlocked_bytes_ = 0;
};

// Bytes from malloc. Allocation failure throws std::bad_alloc.
class MallocedMemBlock : public MemBlock {
 public:
  explicit MallocedMemBlock(size_t size);
  // Adopts `data`, which must come from malloc.
  MallocedMemBlock(void* data, size_t size);
  ~MallocedMemBlock() override;
};

// Bytes from array new.
class NewedMemBlock : public MemBlock {
 public:
  // `size` uninitialised bytes, valid and unmoved until destruction.
  explicit NewedMemBlock(size_t size);
  // Adopts `data`, an array-new buffer of `size` bytes.
  NewedMemBlock(char* data, size_t size);
  ~NewedMemBlock() override;
};

// The characters of an owned string, which must not change afterwards.
class StringDataMemBlock : public MemBlock {
 public:
  explicit StringDataMemBlock(std::unique_ptr<std::string> s);
  ~StringDataMemBlock() override;

 private:
  std::unique_ptr<std::string> string_;
};

// An adopted memory mapping, torn down in pieces as the flags say.
class MMappedMemBlock : public MemBlock {
 public:
  MMappedMemBlock(void* data, size_t size);
  ~MMappedMemBlock() override;
  // Bytes held by live mapped blocks.
  static uint64_t TotalMappedBytes();

 private:
  bool unmap_on_destruction_ = true;
};

// Bytes from malloc (alignment below 8) or posix_memalign. A bad alignment,
// an allocation failure or a misaligned result stops the process.
class AlignedMemBlock : public MemBlock {
 public:
  AlignedMemBlock(size_t size, size_t alignment);
  ~AlignedMemBlock() override;
};

// Bytes the block does not own; its destructor does nothing.
class NoCleanupMemBlock : public MemBlock {
 public:
  NoCleanupMemBlock(char* data, size_t length) : MemBlock(data, length) {}
};

// A rope over the block's window that takes the block over; nothing is
// copied. An empty block is deleted at once.
absl::Cord CordFromMemBlock(std::unique_ptr<const MemBlock> block);

// Release functions for callers that hand raw pointers on; null does nothing.
void NoopReleaser(void* arg);
void DeleteMemBlock(void* arg);   // a MemBlock*
void DeleteString(void* arg);     // a std::string*
void DeleteCharArray(void* arg);  // an array-new char buffer

}  // namespace TESSELOx_strings

#endif  // STRINGS_MEMBLOCK_H_
