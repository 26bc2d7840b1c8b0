// A ring buffer of fixed capacity that keeps the most recent elements.
//
// Elements are pushed at the front; once the buffer is full, every push
// overwrites the oldest element at the back. Iteration and indexing run from
// the front (newest, index 0) to the back (oldest). Storage is allocated once,
// at construction; pushing never allocates.
//
// Misuse stops the process: a buffer of capacity 0 cannot take an element,
// and an iterator cannot be stepped past the end.
#ifndef UTIL_KVTL_CIRCULARBUFFER_H_
#define UTIL_KVTL_CIRCULARBUFFER_H_

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "base/logging.h"

namespace kvtl {

template <typename T>
class CircularBuffer {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const T& operator*() const { return (*cb_)[logical_]; }
    const T* operator->() const { return &(*cb_)[logical_]; }
    const_iterator& operator++() { return Incr(1); }
    const_iterator operator++(int) {
      const_iterator before = *this;
      Incr(1);
      return before;
    }
    // Steps `n` elements towards the back; at most up to end().
    const_iterator& operator+=(size_t n) { return Incr(n); }
    bool operator==(const const_iterator& other) const {
      return cb_ == other.cb_ && logical_ == other.logical_;
    }
    bool operator!=(const const_iterator& other) const { return !(*this == other); }

   private:
    friend class CircularBuffer;
    const_iterator(const CircularBuffer* cb, size_t logical) : cb_(cb), logical_(logical) {}

    const_iterator& Incr(size_t n) {
      const size_t logical = logical_ + n;
      CHECK(logical <= cb_->size()) << "bad Incr by n=" << n << " from " << logical_;
      logical_ = logical;
      return *this;
    }

    const CircularBuffer* cb_;
    size_t logical_;  // 0 is the front
  };

  explicit CircularBuffer(size_t capacity) : capacity_(capacity), storage_(capacity) {}

  size_t capacity() const { return capacity_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == capacity_; }

  // Puts `value` at the front; when full, the element at the back goes.
  void push_front(T value) {
    const size_t absolute = front_ == 0 ? capacity_ - 1 : front_ - 1;
    CHECK(absolute < capacity_);
    storage_[absolute] = std::move(value);
    front_ = absolute;
    if (size_ < capacity_) ++size_;
  }

  void clear() {
    front_ = 0;
    size_ = 0;
  }

  // The element `logical` places behind the front; `logical` < size().
  const T& operator[](size_t logical) const {
    DCHECK_LT(logical, size_);
    return storage_[(front_ + logical) % capacity_];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  size_t capacity_;
  size_t front_ = 0;  // index in storage_ of the newest element
  size_t size_ = 0;
  std::vector<T> storage_;
};

}  // namespace kvtl

#endif  // UTIL_KVTL_CIRCULARBUFFER_H_
