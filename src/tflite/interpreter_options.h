#ifndef TFLITE_INTERPRETER_OPTIONS_H_
#define TFLITE_INTERPRETER_OPTIONS_H_

// Settings an interpreter takes from its creator (InterpreterBuilder) or
// through Interpreter::ApplyOptions. A model is outside input: the tensor
// memory it may make the interpreter allocate is bounded here.

#include <cstddef>

namespace tflite {

class InterpreterOptions {
 public:
  // 1 GiB: many times what a face-detection network needs at camera
  // resolutions, far less than a machine holds.
  static constexpr size_t kDefaultMaxArenaBytes = size_t{1} << 30;

  // The most bytes one tensor, and each block of tensor memory the
  // interpreter allocates, may take. A resize or an AllocateTensors that
  // would need more fails, with a message, before anything is allocated.
  void SetMaxArenaBytes(size_t bytes) { max_arena_bytes_ = bytes; }
  size_t GetMaxArenaBytes() const { return max_arena_bytes_; }

 private:
  size_t max_arena_bytes_ = kDefaultMaxArenaBytes;
};

}  // namespace tflite

#endif  // TFLITE_INTERPRETER_OPTIONS_H_
