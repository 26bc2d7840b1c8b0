/*
 * Start-up resource controls: it caps RLIMIT_AS from virtual_memory_limit_mb, validates
 * mlock_style strings and locks pages into memory. Each public Lock function builds an
 * MLockWrapperImpl over mlock and hands it to internal::LockPages or internal::LockBuildIDPages.
 * Those two do their locking only through the MLockWrapper interface, so tests can record calls
 * instead. LockPages walks the process maps, while LockBuildIDPages takes the build-id sections
 * from the section classifier, coalesced, and widens them to whole pages.
 */
#include "base/resource_limits.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/strings/str_format.h"
#include "base/logging.h"
#include "base/section_classification.h"
#include "base/sysinfo.h"

ABSL_FLAG(std::string, mlock_style, "",
          "Which pages start-up locks into memory: none, all, startup, "
          "executable, executable-hot or executable-all.");
ABSL_FLAG(int32_t, virtual_memory_limit_mb, 0,
          "Address-space limit of the process in MiB; 0 or less: none.");

namespace base {
namespace {

namespace classification = program_image_remapper::classification;

uintptr_t PageSize() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

MLockWrapper::~MLockWrapper() = default;

// An out-of-line virtual definition that gives the class a key function, so its vtable is emitted
// in this file.
void MLockWrapper::UnusedKeyMethod() {}

int MLockWrapperImpl::MLock(void* addr, size_t len) { return mlock(addr, len); }

bool LockHotExecutablePages(std::string* error) {
  MLockWrapperImpl wrapper;
  return internal::LockPages(internal::MappingType::kHotExecutable, &wrapper,
                             error);
}

bool LockAllExecutablePages(std::string* error) {
  MLockWrapperImpl wrapper;
  return internal::LockPages(internal::MappingType::kAllExecutable, &wrapper,
                             error);
}

bool LockBuildID() {
  MLockWrapperImpl wrapper;
  // No error string is passed, so a failure leaves only the false result.
  return internal::LockBuildIDPages(&wrapper, nullptr);
}

void MlockOnTmpfs::MlockAllowOnTmpfs(bool) {}

namespace internal {

bool IsValidMlockStyle(absl::string_view style) {
  // The match is exact and case-sensitive; the empty string, the flag's default, counts as valid.
  static constexpr absl::string_view kStyles[] = {
      "", "none", "all", "startup", "executable", "executable-hot",
      "executable-all"};
  for (const absl::string_view valid : kStyles) {
    if (style == valid) return true;
  }
  return false;
}

void InitResourceLimits() {
  if (absl::GetFlag(FLAGS_virtual_memory_limit_mb) <= 0) return;
  // Widening to int64_t before multiplying keeps the product in range: the largest int32_t value
  // times 1048576 is about 2^51 bytes, far past what int32_t holds.
  const int64_t memory_limit =
      int64_t{absl::GetFlag(FLAGS_virtual_memory_limit_mb)} * 1048576;
  CHECK_GT(memory_limit, 0);
  rlimit r;
  // Soft and hard limits are set alike, and an unprivileged process cannot raise a lowered hard
  // limit again.
  r.rlim_cur = r.rlim_max = static_cast<rlim_t>(memory_limit);
  CHECK(setrlimit(RLIMIT_AS, &r) == 0)
      << ": cannot set virtual memory limit to " << memory_limit
      << " bytes: " << std::strerror(errno);
}

bool LockPages(MappingType, MLockWrapper* wrapper, std::string* error) {
  ProcMapsIterator it(getpid());
  if (!it.Valid()) {
    if (error != nullptr) {
      *error = "Invalid ProcMapsIterator; can't mlock anything";
    }
    return false;
  }
  const uintptr_t page_size = PageSize();
  std::vector<std::pair<uint64_t, uint64_t>> mappings;
  uint64_t start, end;
  char* flags;
  char* filename;
  // Only the range, the permissions and the file name are asked for; offset and inode are passed
  // as null.
  while (it.Next(&start, &end, &flags, nullptr, nullptr, &filename)) {
    // Keeps mappings whose name is an absolute path, so anonymous and bracketed ones such as
    // [heap] drop out, and whose permissions are not exactly ---p, the inaccessible regions.
    if (filename[0] == '/' && std::strncmp(flags, "---p", 4) != 0) {
      mappings.emplace_back(start, end);
    }
  }
  for (const auto& mapping : mappings) {
    // Rounds the start down to a page: with 4096-byte pages, 0x401234 becomes 0x401000 and the
    // length grows by 0x234; the end is used as given.
    const uintptr_t first = mapping.first / page_size * page_size;
    if (wrapper->MLock(reinterpret_cast<void*>(first), mapping.second - first) !=
        0) {
      // errno is saved at once because strerror and the formatting could change it.
      const int saved_errno = errno;
      if (error != nullptr) {
        *error = absl::StrFormat("Could not lock page starting at %p: %s [%d]",
                                 reinterpret_cast<void*>(first),
                                 std::strerror(saved_errno), saved_errno);
      }
      return false;
    }
  }
  return true;
}

bool LockBuildIDPages(MLockWrapper* wrapper, std::string* error) {
  const uintptr_t page_size = PageSize();
  // A range that begins within the pages already chosen adds only the
  // pages it reaches beyond them.
  std::vector<classification::Section> chosen;
  // SortAndCoalesce orders the sections by start, so a new range can only meet the last chosen
  // one.
  for (const classification::Section& section : classification::SortAndCoalesce(
           classification::GetSections(classification::kBuildId))) {
    const uintptr_t first = section.start / page_size * page_size;
    // Rounds the end up: with 4096-byte pages, a section 0x1010 to 0x1020 becomes 0x1000 to
    // 0x2000; an end already on a boundary stays.
    const uintptr_t last =
        (section.end + page_size - 1) / page_size * page_size;
    // Ends are page-rounded, so a range starting at or before the last end overlaps or abuts it:
    // 0x1000–0x2000 then 0x1000–0x3000 merge into 0x1000–0x3000, while a range at 0x11000 starts
    // anew.
    if (!chosen.empty() && first <= chosen.back().end) {
      chosen.back().end = std::max(chosen.back().end, last);
    } else {
      chosen.push_back(classification::Section{first, last, 0});
    }
  }
  for (const classification::Section& range : chosen) {
    // Both ends are page boundaries, so each call locks whole pages and no page twice.
    const size_t length = range.end - range.start;
    if (wrapper->MLock(reinterpret_cast<void*>(range.start), length) != 0) {
      const int saved_errno = errno;
      if (error != nullptr) {
        *error = absl::StrFormat(
            "Could not lock 0x%lx bytes starting at %p: %s [%d]", length,
            reinterpret_cast<void*>(range.start), std::strerror(saved_errno),
            saved_errno);
      }
      return false;
    }
  }
  return true;
}

}  // namespace internal
}  // namespace base
