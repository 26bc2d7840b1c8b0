// A hash table for data that is read far more often than it is written.
//
// Any number of readers find and iterate without locks while at most one
// writer at a time (serialised by the table's writer lock) inserts, erases or
// grows the table. Readers never block and never touch freed memory: nothing
// that a reader could still reach (a replaced bucket array, an erased node) is
// freed before the table itself is destroyed. Memory is traded for lock
// freedom: a table that grew from 4 to N buckets also keeps the arrays of
// 4, 8, ... N/2 buckets, and erased elements stay allocated.
//
// Keys are looked up as `absl::string_view`; the hash and equality functors
// take string views. Growth doubles the bucket count before an insertion when
// the element count reaches 0.7 times the bucket count.
//
// A reader that loaded the bucket array before a growth keeps walking that
// array: it sees every element that array held and misses elements inserted
// later. A reader may still find an element that was erased after it started.
#ifndef UTIL_KVTL_LOCKFREE_HASHTABLE_INTERNAL_H_
#define UTIL_KVTL_LOCKFREE_HASHTABLE_INTERNAL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kvtl {
namespace internal_lockfree_hashtable {

// Holds the writer lock for a scope. The system's Abseil library is built
// without ThreadSanitizer support, so under that sanitizer the lock's order
// is announced here explicitly.
class ScopedWriterLock {
 public:
  explicit ScopedWriterLock(absl::Mutex* mu) : mu_(mu) {
    mu_->Lock();
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(mu_);
#endif
  }
  ~ScopedWriterLock() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(mu_);
#endif
    mu_->Unlock();
  }
  ScopedWriterLock(const ScopedWriterLock&) = delete;
  ScopedWriterLock& operator=(const ScopedWriterLock&) = delete;

 private:
  absl::Mutex* const mu_;
};

// Policy: names `key_type` and `value_type`, gives the key of a stored value
// as a string view (`Key(value)`) and constructs a value in place from a key
// and further arguments (`Construct(where, key, args...)`).
template <typename Policy, typename Hash, typename Eq>
class alignas(64) LockFreeHashTable {
 public:
  using key_type = typename Policy::key_type;
  using value_type = typename Policy::value_type;

 private:
  struct Node {
    explicit Node(bool value_node) : is_value(value_node) {}
    std::atomic<Node*> next{nullptr};
    const bool is_value;
    // Places holding the node: array chains that contain it directly, link
    // nodes that point to it, and the erased list. Changed only by the
    // writer (or the destructor).
    int32_t refs = 0;
  };
  struct ValueNode : Node {
    template <typename... Args>
    explicit ValueNode(absl::string_view key, Args&&... args) : Node(true) {
      Policy::Construct(&value, key, std::forward<Args>(args)...);
    }
    ~ValueNode() { value.~value_type(); }
    union {
      value_type value;
    };
  };
  // Lets a value node appear in a second array when its own successor
  // cannot serve there.
  struct LinkNode : Node {
    explicit LinkNode(ValueNode* t) : Node(false), target(t) {}
    ValueNode* const target;
  };
  struct Array {
    uint64_t count;
    uint64_t mask;
    std::atomic<Node*>* buckets() {
      return reinterpret_cast<std::atomic<Node*>*>(this + 1);
    }
    const std::atomic<Node*>* buckets() const {
      return reinterpret_cast<const std::atomic<Node*>*>(this + 1);
    }
  };

  static const ValueNode* ValueOf(const Node* node) {
    return node->is_value ? static_cast<const ValueNode*>(node)
                          : static_cast<const LinkNode*>(node)->target;
  }

 public:
  // A position: the array it was found in, the bucket index and the chain
  // node. The end position has no node.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename Policy::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return ValueOf(node_)->value; }
    pointer operator->() const { return &ValueOf(node_)->value; }
    const_iterator& operator++() {
      Node* next = node_->next.load(std::memory_order_acquire);
      while (next == nullptr && ++bucket_ < array_->count) {
        next = array_->buckets()[bucket_].load(std::memory_order_acquire);
      }
      node_ = next;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    // Positions compare by node: every end position is equal to every other,
    // whichever array it came from.
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.node_ == b.node_;
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) {
      return a.node_ != b.node_;
    }

   private:
    friend class LockFreeHashTable;
    const_iterator(const Array* array, uint64_t bucket, Node* node)
        : array_(array), bucket_(bucket), node_(node) {}
    const Array* array_ = nullptr;
    uint64_t bucket_ = 0;
    Node* node_ = nullptr;
  };
  using iterator = const_iterator;

  // The first array has the smallest power of two >= min_buckets buckets
  // (1 for 0).
  explicit LockFreeHashTable(size_t min_buckets = 4, const Hash& = Hash(),
                             const Eq& = Eq()) {
    uint64_t n = 1;
    while (n < min_buckets) n <<= 1;
    array_.store(AllocateArray(n), std::memory_order_release);
  }

  LockFreeHashTable(const LockFreeHashTable&) = delete;
  LockFreeHashTable& operator=(const LockFreeHashTable&) = delete;

  // No reader may be active.
  ~LockFreeHashTable() {
    FreeArray(array_.load(std::memory_order_relaxed));
    for (Array* array : retired_) FreeArray(array);
    for (Node* node : erased_) UnrefNode(node);
  }

  // Lock-free search of the current array; end() when absent.
  const_iterator FindInternal(absl::string_view key) const {
    return FindInArray(AcquireArray(), Hash()(key), key);
  }

  // Inserts a value constructed from (key, args...) when the key is absent;
  // never replaces an existing value. Returns the position and whether it
  // inserted. An existing key is found without locking or allocating.
  template <typename... Args>
  std::pair<const_iterator, bool> TryEmplaceInternal(absl::string_view key,
                                                     Args&&... args) {
    const size_t hash = Hash()(key);
    const_iterator found = FindInArray(AcquireArray(), hash, key);
    if (found.node_ != nullptr) return {found, false};

    ScopedWriterLock lock(&writer_lock_);
    Array* array = AcquireArray();
    found = FindInArray(array, hash, key);
    if (found.node_ != nullptr) return {found, false};
    if (static_cast<float>(count_.load(std::memory_order_relaxed)) >=
        static_cast<float>(array->count) * 0.7f) {
      array = Resize(array);
    }
    auto* node = new ValueNode(key, std::forward<Args>(args)...);
    const_iterator inserted = InsertInArray(array, hash, node);
    count_.fetch_add(1, std::memory_order_relaxed);
    return {inserted, true};
  }

  template <typename... Args>
  std::pair<const_iterator, bool> InsertInternal(absl::string_view key,
                                                 Args&&... args) {
    return TryEmplaceInternal(key, std::forward<Args>(args)...);
  }

  // Removes the element at `iter` and resets `iter` to the end position.
  // The table must not have grown since `iter` was obtained: that stops the
  // process with "Invalid iterator". An element that is no longer in the
  // table (erased meanwhile) is left alone.
  void erase(const_iterator& position) {
    ScopedWriterLock lock(&writer_lock_);
    const_iterator* const iter = &position;
    CHECK(iter->array_ == AcquireArray()) << "Invalid iterator";
    EraseLocked(*iter);
  }

  // Looks the key up and unlinks it under the writer lock, so that erasures
  // and growth by other writers cannot interleave with it. Returns the erased
  // value, which stays valid until the table is destroyed, or null when the
  // key is absent.
  const value_type* EraseKey(absl::string_view key) {
    ScopedWriterLock lock(&writer_lock_);
    const_iterator iter = FindInArray(AcquireArray(), Hash()(key), key);
    if (iter.node_ == nullptr) return nullptr;
    const value_type* value = &*iter;
    EraseLocked(iter);
    return value;
  }

  // Lock-free iteration over the current array.
  const_iterator begin() const {
    const Array* array = AcquireArray();
    for (uint64_t i = 0; i < array->count; ++i) {
      Node* node = array->buckets()[i].load(std::memory_order_acquire);
      if (node != nullptr) return const_iterator(array, i, node);
    }
    return end();
  }
  const_iterator end() const {
    const Array* array = AcquireArray();
    return const_iterator(array, array->count, nullptr);
  }

  size_t size() const { return count_.load(std::memory_order_relaxed); }
  bool empty() const { return size() == 0; }
  size_t bucket_count() const { return AcquireArray()->count; }

 private:
  Array* AcquireArray() const {
    return array_.load(std::memory_order_acquire);
  }

  static const_iterator FindInArray(const Array* array, size_t hash,
                                    absl::string_view key) {
    const uint64_t i = hash & array->mask;
    for (Node* node = array->buckets()[i].load(std::memory_order_acquire);
         node != nullptr; node = node->next.load(std::memory_order_acquire)) {
      if (Eq()(Policy::Key(ValueOf(node)->value), key)) {
        return const_iterator(array, i, node);
      }
    }
    return const_iterator(array, array->count, nullptr);
  }

  // Publishes `node` as the head of its bucket in `array`. A node that already
  // sits in another array is linked directly only when neither the bucket nor
  // the node has a successor; otherwise through a new link node.
  static const_iterator InsertInArray(Array* array, size_t hash,
                                      ValueNode* node) {
    const uint64_t i = hash & array->mask;
    std::atomic<Node*>& bucket = array->buckets()[i];
    Node* head = bucket.load(std::memory_order_relaxed);
    Node* published = node;
    if (node->refs == 0) {
      node->next.store(head, std::memory_order_relaxed);
      node->refs = 1;
    } else if (head != nullptr ||
               node->next.load(std::memory_order_relaxed) != nullptr) {
      auto* link = new LinkNode(node);
      link->next.store(head, std::memory_order_relaxed);
      link->refs = 1;
      ++node->refs;
      published = link;
    } else {
      ++node->refs;
    }
    bucket.store(published, std::memory_order_release);
    return const_iterator(array, i, published);
  }

  // Builds an array of twice the buckets from the current one, which stays
  // untouched for readers still walking it, then publishes it.
  Array* Resize(Array* old_array) {
    Array* array = AllocateArray(old_array->count * 2);
    for (uint64_t i = 0; i < old_array->count; ++i) {
      Node* node = old_array->buckets()[i].load(std::memory_order_relaxed);
      while (node != nullptr) {
        Node* next = node->next.load(std::memory_order_relaxed);
        auto* value = const_cast<ValueNode*>(ValueOf(node));
        InsertInArray(array, Hash()(Policy::Key(value->value)), value);
        node = next;
      }
    }
    retired_.push_back(old_array);
    array_.store(array, std::memory_order_release);
    return array;
  }

  void EraseLocked(const_iterator& iter) {
    Array* array = AcquireArray();
    std::atomic<Node*>* link = &array->buckets()[iter.bucket_];
    Node* node = link->load(std::memory_order_relaxed);
    while (node != nullptr && node != iter.node_) {
      link = &node->next;
      node = link->load(std::memory_order_relaxed);
    }
    if (node != nullptr) {
      // The node keeps its own successor, so a reader standing on it goes on.
      link->store(node->next.load(std::memory_order_relaxed),
                  std::memory_order_release);
      erased_.push_back(node);
      count_.fetch_sub(1, std::memory_order_relaxed);
    }
    iter = const_iterator(array, array->count, nullptr);
  }

  static Array* AllocateArray(uint64_t max_size) {
    CHECK_GE(max_size, 1u);
    CHECK_EQ((max_size - 1) & max_size, 0u);
    void* memory =
        ::operator new(sizeof(Array) + max_size * sizeof(std::atomic<Node*>));
    Array* array = new (memory) Array{max_size, max_size - 1};
    for (uint64_t i = 0; i < max_size; ++i) {
      new (&array->buckets()[i]) std::atomic<Node*>(nullptr);
    }
    return array;
  }

  static void FreeArray(Array* array) {
    for (uint64_t i = 0; i < array->count; ++i) {
      Node* node = array->buckets()[i].load(std::memory_order_relaxed);
      while (node != nullptr) {
        Node* next = node->next.load(std::memory_order_relaxed);
        UnrefNode(node);
        node = next;
      }
    }
    array->~Array();
    ::operator delete(array);
  }

  static void UnrefNode(Node* node) {
    if (node->refs >= 2) {
      --node->refs;
      return;
    }
    if (node->is_value) {
      delete static_cast<ValueNode*>(node);
    } else {
      auto* link = static_cast<LinkNode*>(node);
      UnrefNode(link->target);
      delete link;
    }
  }

  // Writer state.
  absl::Mutex writer_lock_;
  std::vector<Array*> retired_;
  std::vector<Node*> erased_;
  std::atomic<uint64_t> count_{0};
  // What readers load, on a cache line of its own.
  alignas(64) std::atomic<Array*> array_{nullptr};
  char padding_[64 - sizeof(std::atomic<Array*>)];
};

}  // namespace internal_lockfree_hashtable
}  // namespace kvtl

#endif  // UTIL_KVTL_LOCKFREE_HASHTABLE_INTERNAL_H_
