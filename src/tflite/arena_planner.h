#ifndef TFLITE_ARENA_PLANNER_H_
#define TFLITE_ARENA_PLANNER_H_

// Places the tensors of a graph in one block of memory. A tensor is needed
// from the step that first uses it to the step that last uses it; two tensors
// whose step ranges overlap never share bytes, others may.

#include <cstddef>
#include <vector>

namespace tflite {

struct ArenaRequest {
  size_t bytes;
  // Inclusive range of execution steps during which the bytes are in use.
  int first_step;
  int last_step;
};

// Fills `offsets` (one per request, each a multiple of `alignment`, a power
// of two) and `total`, the bytes the arena needs. False when the sizes
// overflow.
bool PlanArena(const std::vector<ArenaRequest>& requests, size_t alignment,
               std::vector<size_t>* offsets, size_t* total);

}  // namespace tflite

#endif  // TFLITE_ARENA_PLANNER_H_
