/*
 * Works out where log files go: a log directory flag whose default comes from the environment, a
 * process-wide switch for writing logs to files, and lists of candidate temporary directories.
 * LoggingDirectories builds its list once under a mutex, from the log_dir flag or, when that is
 * empty, from TempDirectories, and returns copies from then on. TempDirectories reads environment
 * variables in a fixed order and ends with "/tmp"; ExistingTempDirectories keeps only the entries
 * that exist.
 */
#include "base/log_directories.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "absl/base/const_init.h"
#include "absl/flags/flag.h"
#include "absl/synchronization/mutex.h"

namespace {

// The value of the environment variable `name` when set and not empty.
const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so callers fall through to the next candidate.
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string DefaultLogDir() {
  // The first non-empty variable wins: with the first unset and TEST_TMPDIR set to "/t", the
  // default is "/t".
  for (const char* name : {"QUORVANE_LOG_DIR", "TEST_TMPDIR"}) {
    if (const char* value = NonEmptyEnv(name)) return value;
  }
  return std::string();
}

std::atomic<bool> log_to_files{true};

ABSL_CONST_INIT absl::Mutex logging_directories_mutex(absl::kConstInit);
// Allocated on the first LoggingDirectories call and never deleted; null means the list is not
// built yet.
std::vector<std::string>* logging_directories
    ABSL_GUARDED_BY(logging_directories_mutex) = nullptr;

}  // namespace

ABSL_FLAG(std::string, log_dir, DefaultLogDir(),
          "Directory in which log files are written.");
ABSL_FLAG(std::string, log_link, "",
          "Directory in which links to the log files are made.");

namespace base_logging {

bool LogToFiles() { return log_to_files.load(std::memory_order_relaxed); }

void EnableLogToFiles(bool enable) {
  log_to_files.store(enable, std::memory_order_relaxed);
}

namespace logging_internal {

std::vector<std::string> LoggingDirectories() {
  absl::MutexLock lock(&logging_directories_mutex);
  // Only the first call reads log_dir, so later flag changes are ignored.
  if (logging_directories == nullptr) {
    const std::string log_dir = absl::GetFlag(FLAGS_log_dir);
    logging_directories =
        new std::vector<std::string>(log_dir.empty()
                                         ? base::internal::TempDirectories()
                                         : std::vector<std::string>{log_dir});
  }
  // Returns a copy, so callers use it without holding the mutex.
  return *logging_directories;
}

}  // namespace logging_internal
}  // namespace base_logging

namespace base {
namespace internal {

std::vector<std::string> TempDirectories() {
  std::vector<std::string> directories;
  for (const char* name : {"TEST_TMPDIR", "TMPDIR", "TMP"}) {
    if (const char* value = NonEmptyEnv(name)) directories.push_back(value);
  }
  directories.push_back("/tmp");
  for (std::string& directory : directories) {
    // No entry is empty here, so back() is valid: "/var/tmp" becomes "/var/tmp/", while "/" stays
    // as it is.
    if (directory.back() != '/') directory.push_back('/');
  }
  return directories;
}

std::vector<std::string> ExistingTempDirectories() {
  std::vector<std::string> existing;
  for (std::string& directory : TempDirectories()) {
    // F_OK tests existence only, not whether the directory can be written.
    if (access(directory.c_str(), F_OK) == 0) {
      existing.push_back(std::move(directory));
    }
  }
  return existing;
}

}  // namespace internal
}  // namespace base
