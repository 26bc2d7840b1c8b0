#ifndef TFLITE_ALLOCATION_H_
#define TFLITE_ALLOCATION_H_

// The bytes of a model: in the caller's memory, or in a copy the runtime owns
// (of the caller's bytes, or of a file's).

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

// The largest model file read: far above any face model, low enough that a
// wrong file costs no more than that.
inline constexpr int64_t kMaxModelFileBytes = int64_t{256} << 20;

// A model file read whole into memory of the runtime's own, so that what the
// runtime checked is what it runs for as long as the model lives: the file
// is not read again, and changing, cutting or deleting it afterwards leaves
// the model as it was read. Not valid when the file cannot be opened, is not
// a regular file (a FIFO or device is refused without blocking on it), is
// empty or above kMaxModelFileBytes, shrinks while it is read, or its copy
// cannot be allocated; the one-line reason, naming the file, goes to
// `error_reporter`.
class FileCopyAllocation : public Allocation {
 public:
  FileCopyAllocation(const char* filename, ErrorReporter* error_reporter);
  ~FileCopyAllocation() override;

 private:
  void* copy_ = nullptr;
};

}  // namespace tflite

#endif  // TFLITE_ALLOCATION_H_
