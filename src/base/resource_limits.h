// Start-up services that process initialisation applies once: a cap on the
// address space taken from virtual_memory_limit_mb, the locking of program
// pages chosen by mlock_style, and the locking of the pages that hold the
// build identifier. None takes a lock: they are meant for start-up, on one
// thread.
#ifndef BASE_RESOURCE_LIMITS_H_
#define BASE_RESOURCE_LIMITS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

// Which pages start-up locks: "", "none", "all", "startup", "executable",
// "executable-hot" or "executable-all".
ABSL_DECLARE_FLAG(std::string, mlock_style);
// Address-space limit in mebibytes; 0 or less: none.
ABSL_DECLARE_FLAG(int32_t, virtual_memory_limit_mb);

namespace base {

// Locks pages; tests substitute their own.
class MLockWrapper {
 public:
  // 0 on success; otherwise the reason is in errno.
  virtual int MLock(void* addr, size_t len) = 0;
  virtual ~MLockWrapper();
  virtual void UnusedKeyMethod();
};

// Locks with the system's mlock.
class MLockWrapperImpl : public MLockWrapper {
 public:
  int MLock(void* addr, size_t len) override;
};

// Lock the accessible file-backed mappings of the process (both lock the
// same set here). On failure `error` (may be null) says what failed.
bool LockHotExecutablePages(std::string* error);
bool LockAllExecutablePages(std::string* error);

// Locks the build-identifier pages.
bool LockBuildID();

// Accepted; locking on tmpfs changes nothing here.
class MlockOnTmpfs {
 public:
  static void MlockAllowOnTmpfs(bool allow);
};

namespace internal {

// Which caller asked to lock program pages.
enum class MappingType { kHotExecutable, kAllExecutable };

// True exactly for the valid values of mlock_style.
bool IsValidMlockStyle(absl::string_view style);

// Applies virtual_memory_limit_mb to the soft and hard address-space
// limits; a limit the system refuses ends the process.
void InitResourceLimits();

// Locks, through `wrapper`, every mapping of the process whose file name
// begins with "/" and that can be accessed, each from the start of its
// first page. Stops at the first failure: false, with "Could not lock page
// starting at <address>: <reason> [<errno>]" in `error` (may be null).
bool LockPages(MappingType type, MLockWrapper* wrapper, std::string* error);

// Locks the build-identifier sections, coalesced and rounded out to whole
// pages, through `wrapper`. True when nothing is to be locked.
bool LockBuildIDPages(MLockWrapper* wrapper, std::string* error);

}  // namespace internal
}  // namespace base

#endif  // BASE_RESOURCE_LIMITS_H_
