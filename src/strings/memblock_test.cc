/*
 * Covers how New chooses a layout, window arithmetic, each variant, mlock resumption, mapped-block
 * teardown under several flag settings, Cord handoff and the release functions. Death tests match
 * the CHECK messages from the code.
 */
#include "strings/memblock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "absl/flags/flag.h"
#include "absl/strings/cord.h"
#include "gtest/gtest.h"

namespace TESSELOx_strings {
namespace {

// A colocated block's bytes begin right after the object. This relies on the colocated variant
// adding no size to the base object.
bool IsColocated(const MemBlock& block) {
  return block.data() ==
         reinterpret_cast<const char*>(&block) + sizeof(MemBlock);
}

TEST(MemBlockTest, NewColocatesOnlyWithinOneKibibyte) {
  struct Case {
    size_t size;
    bool colocated;
  };
  // 976 is the largest remainder mod 1024 that is colocated. 1025 (remainder 1) is colocated
  // again, while 2001 (remainder 977) is not.
  const Case cases[] = {{1, true},     {5, true},    {100, true},
                        {976, true},   {977, false}, {1023, false},
                        {1024, false}, {1025, true}, {2001, false}};
  for (const Case& c : cases) {
    std::unique_ptr<MemBlock> block = MemBlock::New(c.size);
    ASSERT_EQ(block->length(), c.size);
    ASSERT_EQ(block->orig_length(), c.size);
    EXPECT_EQ(IsColocated(*block), c.colocated) << c.size;
    // Both layouts must give 16-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data()) % 16, 0u) << c.size;
    std::memset(block->data(), 0xab, c.size);  // all bytes writable
  }
}

TEST(MemBlockTest, NewOfZeroOwnsNothing) {
  std::unique_ptr<MemBlock> block = MemBlock::New(0);
  EXPECT_EQ(block->data(), nullptr);
  EXPECT_EQ(block->length(), 0u);
}

TEST(MemBlockTest, Stats) {
  // Size 5 is counted as the 8-byte minimum; size 100 is counted exactly.
  EXPECT_EQ(MemBlock::New(5)->GetStats().bytes, sizeof(MemBlock) + 8);
  EXPECT_EQ(MemBlock::New(100)->GetStats().bytes, sizeof(MemBlock) + 100);
  EXPECT_EQ(MemBlock::New(5)->GetStats().tag, -1);
  EXPECT_EQ(NewedMemBlock(4000).GetStats().bytes, sizeof(MemBlock) + 4000);
}

TEST(MemBlockTest, Window) {
  NewedMemBlock block(10);
  char* const start = block.data();
  block.DiscardPrefix(3);
  block.DiscardSuffix(2);
  EXPECT_EQ(block.data(), start + 3);
  EXPECT_EQ(block.length(), 5u);
  EXPECT_EQ(block.orig_data(), start);
  EXPECT_EQ(block.orig_length(), 10u);
  // After the cuts, the window is start+3 with length 5. Dropping those 5 bytes leaves an empty
  // window at start+8.
  block.DiscardPrefix(block.length());
  EXPECT_EQ(block.data(), start + 8);
  EXPECT_EQ(block.length(), 0u);
}

TEST(MemBlockDeathTest, DiscardingMoreThanTheWindowDies) {
  NewedMemBlock block(10);
  // The death messages match the condition text printed by the CHECK.
  EXPECT_DEATH(block.DiscardSuffix(block.length() + 1), "n <= length\\(\\)");
  EXPECT_DEATH(block.DiscardPrefix(block.length() + 1), "n <= length\\(\\)");
}

TEST(MemBlockTest, Variants) {
  MallocedMemBlock malloced(7);
  EXPECT_NE(malloced.data(), nullptr);
  EXPECT_EQ(malloced.length(), 7u);

  auto text = std::make_unique<std::string>("hello");
  const char* chars = text->data();
  StringDataMemBlock from_string(std::move(text));
  EXPECT_EQ(from_string.data(), chars);
  EXPECT_EQ(std::string(from_string.data(), from_string.length()), "hello");

  AlignedMemBlock aligned(100, 256);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data()) % 256, 0u);
  // Size 0 allocates nothing, so the data pointer stays null.
  AlignedMemBlock empty(0, 64);
  EXPECT_EQ(empty.data(), nullptr);
}

TEST(MemBlockTest, MallocFailureThrowsInsteadOfKeepingNull) {
  // Half of the largest size_t cannot be allocated, so the constructor throws rather than building
  // a block over null.
  EXPECT_THROW(MallocedMemBlock(static_cast<size_t>(-1) / 2), std::bad_alloc);
}

TEST(MemBlockDeathTest, AlignmentMustBeAPowerOfTwo) {
  EXPECT_DEATH(AlignedMemBlock(16, 3), "is not a power of 2");
}

TEST(MemBlockTest, MLock) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Shorter than a page: nothing to lock, success.
  NewedMemBlock small(page - 1);
  // At less than a page, the lock loop never starts, and the call reports success with nothing
  // locked.
  EXPECT_TRUE(small.MLockGeneral(false, 0, -1));
  EXPECT_EQ(small.mlocked_bytes(), 0u);

  AlignedMemBlock block(4 * page, page);
  // The test is skipped when nothing at all can be locked in this environment.
  if (!block.MLockGeneral(true, page, 2 * page)) {
    GTEST_SKIP() << "no lockable memory here";
  }
  EXPECT_EQ(block.mlocked_bytes(), 2 * page);
  // Continues after the locked prefix; a tail shorter than a page stays.
  EXPECT_TRUE(block.MLockGeneral(true, 0, 3 * page + page / 2));
  EXPECT_EQ(block.mlocked_bytes(), 3 * page + page / 2);
  block.MUnlock();
  EXPECT_EQ(block.mlocked_bytes(), 0u);
}

TEST(MemBlockTest, MappedBlocksAreCountedAndUnmapped) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    uint64_t advise_pages, unmap_pages;
  };
  // The three settings exercise single-call advice, page-by-page advice, and 2-page advice chunks.
  // The unmap setting is used only if some advice fails.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 3}}) {
    absl::SetFlag(&FLAGS_mmappedmemblock_madvdontneed_pages_per_call,
                  c.advise_pages);
    absl::SetFlag(&FLAGS_mmappedmemblock_munmap_pages_per_call, c.unmap_pages);
    const size_t size = 9 * page;
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    const uint64_t before = MMappedMemBlock::TotalMappedBytes();
    {
      MMappedMemBlock block(mapping, size);
      EXPECT_EQ(MMappedMemBlock::TotalMappedBytes(), before + size);
      std::memset(block.data(), 1, size);
    }
    EXPECT_EQ(MMappedMemBlock::TotalMappedBytes(), before);
    // The whole range is gone: mapping it again exactly there succeeds.
    void* again =
        mmap(mapping, size, PROT_READ,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    EXPECT_EQ(again, mapping);
    if (again != MAP_FAILED) munmap(again, size);
  }
  // The flags are reset so later tests see the defaults.
  absl::SetFlag(&FLAGS_mmappedmemblock_madvdontneed_pages_per_call, 0);
  absl::SetFlag(&FLAGS_mmappedmemblock_munmap_pages_per_call, 0);
}

// Records its own destruction.
class WatchedBlock : public MemBlock {
 public:
  WatchedBlock(char* data, size_t length, bool* destroyed)
      : MemBlock(data, length), destroyed_(destroyed) {}
  ~WatchedBlock() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(MemBlockTest, CordFromMemBlock) {
  bool destroyed = false;
  absl::Cord empty =
      CordFromMemBlock(std::make_unique<WatchedBlock>(nullptr, 0, &destroyed));
  // The empty block is destroyed before CordFromMemBlock returns.
  EXPECT_TRUE(destroyed);  // at once
  EXPECT_TRUE(empty.empty());

  char bytes[] = "shared, not copied";
  destroyed = false;
  {
    absl::Cord cord = CordFromMemBlock(
        std::make_unique<WatchedBlock>(bytes, sizeof(bytes) - 1, &destroyed));
    // The copy shares the block, so clearing the original does not release it.
    absl::Cord copy = cord;
    cord.Clear();
    EXPECT_FALSE(destroyed);
    // Equal pointers show the Cord reads the stack bytes in place, without copying them.
    EXPECT_EQ(copy.Flatten().data(), bytes);
    EXPECT_EQ(copy, "shared, not copied");
  }
  EXPECT_TRUE(destroyed);  // with the last reference
}

TEST(MemBlockTest, Releasers) {
  NoopReleaser(nullptr);
  DeleteMemBlock(nullptr);
  DeleteString(nullptr);
  DeleteCharArray(nullptr);
  // Deleting through the base pointer runs the virtual destructor, so a colocated block frees its
  // whole allocation.
  DeleteMemBlock(MemBlock::New(10).release());
  DeleteString(new std::string("x"));
  DeleteCharArray(new char[3]);
}

}  // namespace
}  // namespace TESSELOx_strings
