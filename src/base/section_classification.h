// Program sections classified by how much their memory matters: cold
// (start-up, exit or rare), default, hot code, and the build identifier,
// which start-up locks into memory. A process-wide table holds sections
// with their class; it is empty unless a test fills it.
#ifndef BASE_SECTION_CLASSIFICATION_H_
#define BASE_SECTION_CLASSIFICATION_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// Whether the build-identifier section belongs to the class start-up locks.
ABSL_DECLARE_FLAG(bool, lock_buildid);

namespace program_image_remapper {
namespace classification {

struct Section {
  uintptr_t start;
  uintptr_t end;     // exclusive
  size_t alignment;  // 0: none

  bool operator==(const Section& other) const {
    return start == other.start && end == other.end &&
           alignment == other.alignment;
  }
};

enum MemoryImportance {
  kCold = 1,
  kDefault = 2,
  kHot = 3,
  kBuildId = 4,
};

// The class of the section named `name` (exact, byte by byte).
MemoryImportance ClassifySection(absl::string_view name);

// The table's sections of class `importance`, in table order.
std::vector<Section> GetSections(MemoryImportance importance);

// Sorts by start, then end, and merges each section into the previous
// range when it starts at that range's end (no alignment) or within its
// alignment of it (the gap is padding). Overlapping sections stay apart.
// Every resulting range has alignment 0.
std::vector<Section> SortAndCoalesce(std::vector<Section> sections);

// Moves the table's sections of `importance` behind the others (keeping
// both orders), hands them to the caller in `sections` and puts the
// caller's sections, with that class, in their place. Not thread-safe.
void SwapElementsForTesting(std::vector<Section>& sections,
                            MemoryImportance importance);

// Sets lock_buildid.
void LockBuildIdForTesting(bool lock);

}  // namespace classification
}  // namespace program_image_remapper

#endif  // BASE_SECTION_CLASSIFICATION_H_
