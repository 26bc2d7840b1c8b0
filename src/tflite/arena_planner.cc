/*
 * Places tensors greedily. Requests are sorted largest first. Each one then collects the
 * already-placed requests whose step ranges overlap its own, sorts them by offset, and takes the
 * lowest gap big enough for its aligned size. The total is the highest aligned end reached. Every
 * rounding and sum is checked against SIZE_MAX.
 */
#include "tflite/arena_planner.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace tflite {
namespace {

bool AlignUp(size_t value, size_t alignment, size_t* out) {
  // The mask works only for a power of two. For example, 100 at alignment 64 becomes 128.
  if (value > SIZE_MAX - (alignment - 1)) return false;
  *out = (value + alignment - 1) & ~(alignment - 1);
  return true;
}

}  // namespace

bool PlanArena(const std::vector<ArenaRequest>& requests, size_t alignment,
               std::vector<size_t>* offsets, size_t* total) {
  const size_t count = requests.size();
  offsets->assign(count, 0);
  *total = 0;

  // Largest first: big tensors claim the low offsets and small ones fill the
  // gaps that lifetimes leave between them.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps requests of equal size in input order, so the same input always gets the
  // same plan.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return requests[a].bytes > requests[b].bytes;
  });

  struct Placed {
    size_t offset;
    size_t end;
  };
  std::vector<size_t> placed_indices;
  std::vector<Placed> conflicts;
  for (const size_t index : order) {
    const ArenaRequest& request = requests[index];
    size_t size;
    if (!AlignUp(request.bytes, alignment, &size)) return false;

    conflicts.clear();
    for (const size_t other : placed_indices) {
      const ArenaRequest& o = requests[other];
      if (o.first_step <= request.last_step &&
          request.first_step <= o.last_step && o.bytes > 0) {
        size_t end;
        if (!AlignUp((*offsets)[other] + o.bytes, alignment, &end)) {
          return false;
        }
        conflicts.push_back({(*offsets)[other], end});
      }
    }
    std::sort(conflicts.begin(), conflicts.end(),
              [](const Placed& a, const Placed& b) {
                return a.offset < b.offset;
              });
    // The lowest gap between live tensors that fits.
    size_t offset = 0;
    for (const Placed& placed : conflicts) {
      // Stops at the first gap below a live tensor that is wide enough. Otherwise the offset moves
      // past that tensor. With a and c at 0 (ends at 128), b goes to 128.
      if (placed.offset >= offset && placed.offset - offset >= size) break;
      // max because live tensors may overlap one another in memory; a later one can end below the
      // current offset.
      offset = std::max(offset, placed.end);
    }
    if (offset > SIZE_MAX - size) return false;
    (*offsets)[index] = offset;
    *total = std::max(*total, offset + size);
    placed_indices.push_back(index);
  }
  return true;
}

}  // namespace tflite
