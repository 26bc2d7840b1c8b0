/*
 * Classifies program sections by name into cold, hot, default and build-identifier classes; when
 * lock_buildid is off, the build identifier is classed as cold. A lazily created process-wide
 * table of sections and their classes feeds GetSections, and SwapElementsForTesting is what fills
 * it. SortAndCoalesce merges address ranges, absorbing alignment padding between neighbours.
 */
#include "base/section_classification.h"

#include <algorithm>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/strings/match.h"
#include "absl/types/span.h"

ABSL_FLAG(bool, lock_buildid, true,
          "Lock the pages of the build-identifier section at start-up.");

namespace program_image_remapper {
namespace classification {
namespace {

// Sections needed only at start-up or exit, or rarely.
constexpr absl::string_view kColdSections[] = {
    ".init",
    ".fini",
    ".iplt",
    ".interp",
    ".dynstr",
    ".dynsym",
    ".eh_frame",
    ".gnu.hash",
    ".rela.dyn",
    ".rela.plt",
    ".relr.dyn",
    ".fini_array",
    "malloc_hook",
    ".gnu.version",
    ".eh_frame_hdr",
    ".note.ABI-tag",
    ".text.startup",
    ".text.unknown",
    "__libc_atexit",
    ".gnu.version_r",
    ".text.unlikely",
    ".gcc_except_table",
    "__libc_IO_vtables",
    "__libc_thread_subfreeres",
    "__libc_thread_freeres_fn",
};

// The memory allocator's own code is hot with the program's.
constexpr absl::string_view kHotSections[] = {".text", ".text.hot",
                                              "quorvane_malloc"};

// The table is allocated once and never freed, so it stays usable during static destruction.
std::vector<std::pair<Section, MemoryImportance>>& SectionTable() {
  static auto* table = new std::vector<std::pair<Section, MemoryImportance>>;
  return *table;
}

bool Contains(absl::Span<const absl::string_view> names,
              absl::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

MemoryImportance ClassifySection(absl::string_view name) {
  // Any name ending in _cold is cold before either list is consulted.
  if (absl::EndsWith(name, "_cold")) return kCold;
  if (Contains(kColdSections, name)) return kCold;
  if (Contains(kHotSections, name)) return kHot;
  if (name == ".note.gnu.build-id") {
    return absl::GetFlag(FLAGS_lock_buildid) ? kBuildId : kCold;
  }
  return kDefault;
}

std::vector<Section> GetSections(MemoryImportance importance) {
  std::vector<Section> sections;
  for (const auto& entry : SectionTable()) {
    if (entry.second == importance) sections.push_back(entry.first);
  }
  return sections;
}

std::vector<Section> SortAndCoalesce(std::vector<Section> sections) {
  std::sort(sections.begin(), sections.end(),
            [](const Section& a, const Section& b) {
              // Ties on start are broken by end, so the order is total for distinct ranges.
              return a.start != b.start ? a.start < b.start : a.end < b.end;
            });
  std::vector<Section> ranges;
  for (const Section& section : sections) {
    if (!ranges.empty()) {
      Section& last = ranges.back();
      // Example: if the last range ends at 0x1000 and a section aligned to 16 starts at 0x1008,
      // the gap of 8 is below 16 and it joins; a start at 0x1010 leaves a gap of 16 and does not.
      // For an overlapping section, the unsigned difference wraps to a huge value and never joins.
      const bool joins = section.alignment == 0
                             ? section.start == last.end
                             : section.start - last.end < section.alignment;
      if (joins) {
        last.end = section.end;
        continue;
      }
    }
    // A new range drops the section's alignment.
    ranges.push_back(Section{section.start, section.end, 0});
  }
  return ranges;
}

void SwapElementsForTesting(std::vector<Section>& sections,
                            MemoryImportance importance) {
  auto& table = SectionTable();
  // Stable partition moves the entries of `importance` to the end while keeping both groups in
  // their table order.
  const auto moved = std::stable_partition(
      table.begin(), table.end(),
      [importance](const std::pair<Section, MemoryImportance>& entry) {
        return entry.second != importance;
      });
  std::vector<Section> previous;
  for (auto it = moved; it != table.end(); ++it) previous.push_back(it->first);
  table.erase(moved, table.end());
  for (const Section& section : sections) {
    table.emplace_back(section, importance);
  }
  // The caller receives the entries that were replaced.
  sections = std::move(previous);
}

void LockBuildIdForTesting(bool lock) {
  absl::SetFlag(&FLAGS_lock_buildid, lock);
}

}  // namespace classification
}  // namespace program_image_remapper
