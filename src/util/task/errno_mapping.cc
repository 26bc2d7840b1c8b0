/*
 * Maps POSIX errno values to statuses. It delegates to Abseil's errno conversion and copies the
 * resulting code and message into a util Status, optionally wrapped in a builder that records the
 * caller's location.
 */
#include "util/task/errno_mapping.h"

namespace util {

absl::StatusCode ErrnoToCanonicalCode(int errno_value) {
  return absl::ErrnoToStatusCode(errno_value);
}

Status ErrnoToCanonicalStatus(int errno_value, absl::string_view message) {
  const absl::Status status = absl::ErrnoToStatus(errno_value, message);
  return Status(status.code(), status.message());
}

StatusBuilder ErrnoToCanonicalStatusBuilder(int errno_value,
                                            absl::string_view message,
                                            SourceLocation location) {
  const absl::Status status = absl::ErrnoToStatus(errno_value, message);
  return StatusBuilder(Status(status.code(), status.message()), location);
}

}  // namespace util
