// Where log output goes: the switch that says whether logs are written to
// files, the directories log files are written in, and the candidate
// temporary directories of the process.
#ifndef BASE_LOG_DIRECTORIES_H_
#define BASE_LOG_DIRECTORIES_H_

#include <string>
#include <vector>

#include "absl/flags/declare.h"

// The log directory: by default "QUORVANE_LOG_DIR" when set and not empty,
// else "TEST_TMPDIR" when set and not empty, else empty.
ABSL_DECLARE_FLAG(std::string, log_dir);
ABSL_DECLARE_FLAG(std::string, log_link);

namespace base_logging {

// Whether log output goes to files; true at start.
bool LogToFiles();
void EnableLogToFiles(bool enable);

namespace logging_internal {

// A copy of the log directories, fixed at the first call: `log_dir` alone
// when it is not empty, else the temporary directories. Later changes of
// `log_dir` have no effect.
std::vector<std::string> LoggingDirectories();

}  // namespace logging_internal
}  // namespace base_logging

namespace base {
namespace internal {

// "TEST_TMPDIR", "TMPDIR" and "TMP" where set and not empty, then "/tmp",
// each ending in "/".
std::vector<std::string> TempDirectories();
// Those of TempDirectories() that exist, in the same order.
std::vector<std::string> ExistingTempDirectories();

}  // namespace internal
}  // namespace base

#endif  // BASE_LOG_DIRECTORIES_H_
