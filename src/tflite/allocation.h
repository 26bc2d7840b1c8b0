#ifndef TFLITE_ALLOCATION_H_
#define TFLITE_ALLOCATION_H_

// The bytes of a model file: in the caller's memory, in a copy the runtime
// owns, or memory-mapped from a file.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tflite/error_reporter.h"

namespace tflite {

class Allocation {
 public:
  virtual ~Allocation() = default;
  Allocation(const Allocation&) = delete;
  Allocation& operator=(const Allocation&) = delete;

  const void* base() const { return base_; }
  size_t bytes() const { return bytes_; }
  bool valid() const { return base_ != nullptr; }

  // Gives the pages of bytes mapped from a file back to the system (the
  // next read maps them again), for bytes that will not be read for a
  // while: weights that a delegate holds in copies of its own. Bytes in
  // memory stay as they are.
  virtual void ReleaseResidentPages() const {}

 protected:
  Allocation() = default;
  const void* base_ = nullptr;
  size_t bytes_ = 0;
};

// Model bytes that stay in the caller's memory, or, when they are not aligned
// for the data they hold (16 bytes), in an aligned copy.
class MemoryAllocation : public Allocation {
 public:
  MemoryAllocation(const void* data, size_t bytes);
  ~MemoryAllocation() override;

 private:
  void* copy_ = nullptr;
};

// The largest model file mapped: far above any face model, low enough that a
// wrong file costs no more than that.
inline constexpr int64_t kMaxModelFileBytes = int64_t{256} << 20;

// A model file mapped read-only into memory. Not valid when the file cannot
// be opened, is not a regular file (a FIFO or device is refused without
// blocking on it), is empty or above kMaxModelFileBytes, or cannot be
// mapped; the one-line reason, naming the file, goes to `error_reporter`.
class MMAPAllocation : public Allocation {
 public:
  MMAPAllocation(const char* filename, ErrorReporter* error_reporter);
  ~MMAPAllocation() override;

  void ReleaseResidentPages() const override;

 private:
  void* mapping_ = nullptr;
  size_t mapping_bytes_ = 0;
};

}  // namespace tflite

#endif  // TFLITE_ALLOCATION_H_
