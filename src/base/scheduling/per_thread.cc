/*
 * Gives each thread a zeroed block of pointer slots, addressed by process-wide keys. Get and Set
 * reach the calling thread's block through Data: first a lock-free cache keyed by the caller's
 * stack page, then the pthread key. At thread exit KeyDest runs the slots' destructors, drops the
 * block's cache entries and frees the block.
 */
#include "base/scheduling/per_thread.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "base/scheduling/thread_state.h"

namespace {

using base::scheduling::internal::RawCheck;
using base::scheduling::internal::SpinLock;
using base::scheduling::internal::SpinLockHolder;

constexpr int kSlots = PerThread::kPerThreadSlots;
// A key holds its slot times the pointer size: with 8-byte pointers, slot 3 is stored as 24 and
// read back as 24 / 8 = 3.
constexpr size_t kBlockBytes = kSlots * sizeof(void*);

// The store: destructors by slot, the next free slot and the thread key.
SpinLock store_lock;
PerThread::Destructor destructors[kSlots];  // guarded by store_lock
// Starts at 1 so that a key of 0 can mean unallocated; slot 0 stays unused.
int next_free_key = 1;                       // guarded by store_lock
pthread_key_t thread_key;

// Stack-page cache: 1,024 buckets of four (tag, block) entries. A tag is a
// stack page; 1 marks an entry being claimed, 0 a free one.
constexpr int kBuckets = 1024;
constexpr int kWays = 4;
struct CacheEntry {
  std::atomic<uintptr_t> tag{0};
  std::atomic<void**> block{nullptr};
};
CacheEntry cache[kBuckets][kWays];

const bool module_initialized = (PerThread::ModuleInit(), true);

// The acquire load pairs with the slow path's release store of the tag, so a matching tag means
// its block was already written.
void** Lookup(uintptr_t tag, uintptr_t bucket, int first, int last) {
  for (int way = first; way < last; ++way) {
    CacheEntry& entry = cache[bucket][way];
    if (entry.tag.load(std::memory_order_acquire) == tag) {
      return entry.block.load(std::memory_order_relaxed);
    }
  }
  return nullptr;
}

}  // namespace

void PerThread::ModuleInit() {
  // A key of 0 is taken again: 0 reads as "no key".
  do {
    RawCheck(pthread_key_create(&thread_key, KeyDest) == 0,
             "pthread_key_create(&key_, KeyDest) == 0",
             "cannot create the PerThread key");
  } while (thread_key == 0);
}

void PerThread::AllocateInternal(Key* key, Destructor destructor) {
  SpinLockHolder lock(&store_lock);
  // Checked again under the lock, so threads racing on one key allocate it only once.
  if (key->load(std::memory_order_relaxed) != 0) return;
  RawCheck(next_free_key < kSlots, "next_free_key < kPerThreadSlots",
           "too many PerThread keys in use");
  destructors[next_free_key] = destructor;
  key->store(next_free_key * static_cast<int32_t>(sizeof(void*)),
             std::memory_order_release);
  ++next_free_key;
}

void** PerThread::Data(bool create) {
  int local;
  const uintptr_t address = reinterpret_cast<uintptr_t>(&local);
  const uintptr_t tag = address >> 12;
  // Neighbouring pages mostly share a bucket and are told apart by tag: address 0x1000000 gives
  // tag 4096 and bucket (128 + 4096) >> 6 = 66.
  const uintptr_t bucket = (((address >> 17) + (address >> 12)) >> 6) % kBuckets;
  if (void** block = Lookup(tag, bucket, 0, 2)) return block;
  return DataSlowPathNonTLS(create, tag, bucket);
}

void** PerThread::DataSlowPathNonTLS(bool create, uintptr_t tag,
                                     uintptr_t bucket) {
  if (void** block = Lookup(tag, bucket, 2, kWays)) return block;
  // 1 marks a claimed entry, so no page may use it as a tag.
  RawCheck(tag != 1, "sp != 1",
           "PerThread can't tolerate using page frame 1 in a stack");
  CacheEntry* free_entry = nullptr;
  for (CacheEntry& entry : cache[bucket]) {
    if (entry.tag.load(std::memory_order_relaxed) == 0) {
      free_entry = &entry;
      break;
    }
  }
  void** block = static_cast<void**>(pthread_getspecific(thread_key));
  if (block == nullptr) {
    if (!create) return nullptr;
    // Zeroed, so every slot reads null until it is set.
    block = static_cast<void**>(std::calloc(1, kBlockBytes));
    RawCheck(block != nullptr && pthread_setspecific(thread_key, block) == 0,
             "SetSlowPathTLS(data)", "cannot bind the PerThread block");
  }
  if (free_entry != nullptr) {
    uintptr_t expected = 0;
    // Only the thread that turns 0 into 1 fills the entry, and it stores the block before
    // publishing the tag; with no free entry or a lost race, the block is returned uncached.
    if (free_entry->tag.compare_exchange_strong(expected, 1,
                                                std::memory_order_acquire)) {
      free_entry->block.store(block, std::memory_order_relaxed);
      free_entry->tag.store(tag, std::memory_order_release);
    }
  }
  return block;
}

void* PerThread::Get(Key* key) {
  const int32_t offset = key->load(std::memory_order_acquire);
  if (offset == 0) return nullptr;
  void** block = Data(false);
  return block == nullptr ? nullptr : block[offset / sizeof(void*)];
}

void PerThread::Set(Key* key, void* value, Destructor destructor) {
  if (key->load(std::memory_order_acquire) == 0) {
    AllocateInternal(key, destructor);
  }
  // Once the key exists, a destructor passed here is ignored and the first allocation's destructor
  // stays.
  Data(true)[key->load(std::memory_order_relaxed) / sizeof(void*)] = value;
}

void PerThread::KeyDest(void* arg) {
  void** block = static_cast<void**>(arg);
  Destructor table[kSlots];
  {
    SpinLockHolder lock(&store_lock);
    // Copied so that the destructors run without the spin lock, which Set may take.
    std::memcpy(table, destructors, sizeof(table));
  }
  // The values' destructors may still reach their slots.
  pthread_setspecific(thread_key, block);
  // A destructor that stores again causes another round, up to four rounds.
  for (int round = 0; round < 4; ++round) {
    bool ran = false;
    for (int slot = 0; slot < kSlots; ++slot) {
      void* value = block[slot];
      if (value == nullptr || table[slot] == nullptr) continue;
      block[slot] = nullptr;
      table[slot](value);
      ran = true;
    }
    if (!ran) break;
  }
  pthread_setspecific(thread_key, nullptr);
  // A later thread whose stack reuses these pages must not find the freed block.
  for (auto& bucket : cache) {
    for (CacheEntry& entry : bucket) {
      if (entry.block.load(std::memory_order_relaxed) == block) {
        entry.tag.store(0, std::memory_order_release);
        entry.block.store(nullptr, std::memory_order_relaxed);
      }
    }
  }
  std::free(block);
}
