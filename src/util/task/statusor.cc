/*
 * Out-of-line helpers for StatusOr: the fatal log when an error's value is read, and the INTERNAL
 * error that replaces an OK status.
 */
#include "util/task/statusor.h"

#include "base/logging.h"

namespace util {
namespace internal_statusor {

void DieOnValueAccess(const Status& status) {
  LOG(FATAL) << "Attempting to fetch value instead of handling error "
             << status.ToString();
  __builtin_unreachable();
}

Status InvalidOkStatus() {
  return InternalError(
      "An OK status is not a valid constructor argument to StatusOr<T>");
}

}  // namespace internal_statusor
}  // namespace util
