/*
 * Builds the INTERNAL error that a failed RET_CHECK macro returns. An optional process-wide hook
 * runs first. Then a StatusBuilder is made that logs with a stack trace and starts its message
 * with the check's file and line. The other overloads add the failed condition, a comparison text,
 * or an expression's status after that prefix.
 */
#include "util/task/contrib/status_macros/ret_check.h"

#include <atomic>
#include <memory>

#include "absl/flags/flag.h"

ABSL_FLAG(bool, ret_check_abort_on_failure, false,
          "Make a failed RET_CHECK a fatal error that ends the process.");

namespace util {
namespace internal_status_macros_ret_check {
namespace {
std::atomic<RetCheckFailureHook> failure_hook{nullptr};
}  // namespace

void SetRetCheckFailureHook(RetCheckFailureHook hook) {
  // Release pairs with the acquire load in the slow path, so other threads see a hook set in one
  // thread.
  failure_hook.store(hook, std::memory_order_release);
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location) {
  if (RetCheckFailureHook hook = failure_hook.load(std::memory_order_acquire)) {
    hook(location);
  }
  StatusBuilder builder = InternalErrorBuilder(location);
  // The flag is read on every failure, so changing it at run time affects the next failed check.
  builder.Log(absl::GetFlag(FLAGS_ret_check_abort_on_failure)
                  ? absl::LogSeverity::kFatal
                  : absl::LogSeverity::kError)
      .EmitStackTrace();
  builder << "RET_CHECK failure (" << location.file_name() << ":"
          << location.line() << ") ";
  return builder;
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* condition) {
  return RetCheckFailSlowPath(location) << condition << " ";
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   std::string* message) {
  // The string comes from a failed comparison macro; the unique_ptr frees it once it has been
  // streamed.
  std::unique_ptr<std::string> owned(message);
  return RetCheckFailSlowPath(location) << *owned << " ";
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* expression,
                                   const Status& status) {
  return RetCheckFailSlowPath(location)
         << expression << " returned " << StatusToString(status) << " ";
}

}  // namespace internal_status_macros_ret_check
}  // namespace util
