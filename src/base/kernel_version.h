// The version of the running kernel, read once from "/proc/version" (or,
// where that file cannot be opened, from uname) and cached for the process.
#ifndef BASE_KERNEL_VERSION_H_
#define BASE_KERNEL_VERSION_H_

#include <cstdint>
#include <string>

// -1 in a field means unknown.
struct KernelVersion {
  int32_t major = -1;
  int32_t minor = -1;
  int32_t patch = -1;
  int32_t build = -1;
  int32_t build_minor = -1;
};

// The cached text.
std::string GetKernelVersionString();
// The cached numbers; false (and `out` untouched) when they are unknown.
bool GetKernelVersion(KernelVersion* out);

namespace base {
namespace internal {

struct KernelVersionInfo {
  std::string text = "<The kernel version is not available on this platform>";
  KernelVersion version;
};

// The cached information, read on first use.
const KernelVersionInfo& GetKernelVersionInfo();

// Copies the numbers of `info` into `out` and returns true when its major
// number is 0 or more; otherwise false.
bool GetKernelVersionIfValid(const KernelVersionInfo& info, KernelVersion* out);

// Reads the first line of `path` (at most 1023 bytes), or when it cannot
// be opened the system name, release and version from uname, and parses
// it. A file that opens but gives no line, or a failing uname, ends the
// process.
KernelVersionInfo ReadAndParseKernelVersionString(const char* path);

// Parses "<anything> <major>.<minor>[.<patch>]...[#<build>[.<minor>]...]":
// the numbers after the last blank before the first "."; the build
// numbers after the first "#" that follows (build 0 for "#DEV" and "#gg",
// whose build minor stays as it was). Fields not found stay as they were.
bool ParseKernelVersionString(const std::string& text, KernelVersion* out);

}  // namespace internal
}  // namespace base

#endif  // BASE_KERNEL_VERSION_H_
