// Statuses from POSIX errno values.
#ifndef UTIL_TASK_ERRNO_MAPPING_H_
#define UTIL_TASK_ERRNO_MAPPING_H_

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "util/task/source_location.h"
#include "util/task/status.h"
#include "util/task/status_builder.h"

namespace util {

// The canonical code of `errno_value` (as absl::ErrnoToStatusCode).
absl::StatusCode ErrnoToCanonicalCode(int errno_value);

// An error with that canonical code and the message "<message>: <system
// text of errno_value>" (as absl::ErrnoToStatus).
Status ErrnoToCanonicalStatus(int errno_value, absl::string_view message);

// A builder of that error, at the caller's location.
StatusBuilder ErrnoToCanonicalStatusBuilder(
    int errno_value, absl::string_view message,
    SourceLocation location = SourceLocation::current());

}  // namespace util

#endif  // UTIL_TASK_ERRNO_MAPPING_H_
