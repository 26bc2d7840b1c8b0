/*
 * Reads the kernel version text once per process, parses its numbers, and serves both through the
 * two global getters. The cached info falls back to uname when /proc/version cannot be opened. A
 * failed parse leaves every number at -1, which GetKernelVersionIfValid turns into false.
 */
#include "base/kernel_version.h"

#include <errno.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "absl/strings/str_format.h"
#include "base/logging.h"

std::string GetKernelVersionString() {
  return base::internal::GetKernelVersionInfo().text;
}

bool GetKernelVersion(KernelVersion* out) {
  return base::internal::GetKernelVersionIfValid(
      base::internal::GetKernelVersionInfo(), out);
}

namespace base {
namespace internal {

const KernelVersionInfo& GetKernelVersionInfo() {
  // A function-local static is initialised once even with concurrent first callers; the heap copy
  // is never freed, so it stays readable during shutdown.
  static const KernelVersionInfo* const info =
      new KernelVersionInfo(ReadAndParseKernelVersionString("/proc/version"));
  return *info;
}

bool GetKernelVersionIfValid(const KernelVersionInfo& info,
                             KernelVersion* out) {
  if (info.version.major < 0) return false;
  *out = info.version;
  return true;
}

KernelVersionInfo ReadAndParseKernelVersionString(const char* path) {
  KernelVersionInfo info;
  if (FILE* fp = std::fopen(path, "r")) {
    constexpr int kBufferSize = 1024;
    char buffer[kBufferSize];
    CHECK(fgets(buffer, kBufferSize, fp) != nullptr)
        << std::strerror(errno) << " Failed to read kernel version string from "
        << path;
    std::fclose(fp);
    info.text = buffer;
  } else {
    utsname u;
    CHECK(uname(&u) != -1) << std::strerror(errno)
                           << " Failed to read kernel version from uname";
    info.text = absl::StrFormat("%s version %s %s", u.sysname, u.release,
                                u.version);
  }
  if (!ParseKernelVersionString(info.text, &info.version)) {
    // Parsing may fill some fields before failing, so all are reset to -1.
    info.version = KernelVersion();
  }
  return info;
}

bool ParseKernelVersionString(const std::string& text, KernelVersion* out) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  // The version starts after the last blank before the first dot. In 'Linux version 5.10.2-x #7.3
  // SMP' that blank precedes 5, and the scans below read 5, 10 and 2, then build 7 and build minor
  // 3.
  const size_t blank = text.rfind(' ', dot);
  if (blank == std::string::npos) return false;
  int major, minor, patch;
  const int numbers =
      std::sscanf(text.c_str() + blank, "%d.%d.%d", &major, &minor, &patch);
  if (numbers < 2) return false;
  // Only two numbers, as in '4.19-rc1', mean patch 0.
  if (numbers == 2) patch = 0;
  if (major < 0 || minor < 0 || patch < 0) return false;
  out->major = major;
  out->minor = minor;
  out->patch = patch;
  const size_t hash = text.find('#', blank);
  if (hash == std::string::npos) return true;
  const char* build = text.c_str() + hash + 1;
  if (std::strncmp(build, "DEV", 3) == 0 || std::strncmp(build, "gg", 2) == 0) {
    out->build = 0;
    return true;
  }
  if (std::sscanf(build, "%d.%d", &out->build, &out->build_minor) == 2) {
    return true;
  }
  // For a single build number, as in '#42 SMP', the failed two-number scan has already stored 42;
  // build minor becomes 0.
  out->build_minor = 0;
  return std::sscanf(build, "%d", &out->build) == 1;
}

}  // namespace internal
}  // namespace base
