// Return checks: a violated expectation inside own code becomes an INTERNAL
// error that the function returns, instead of stopping the process.
//
//   RET_CHECK(width > 0) << "for image " << name;
//   RET_CHECK_EQ(a.size(), b.size());
//   RET_CHECK_OK(interpreter.Invoke());
//   RET_CHECK_FAIL() << "unreachable";
//
// A failed check returns a util::StatusBuilder whose message starts with
// "RET_CHECK failure (<file>:<line>) " and the failed condition (for a
// comparison, both values: "a == b (3 vs. 4) "); more text may be streamed
// after it. The builder logs at ERROR (which writes nothing in this kit), or
// at FATAL, ending the process, when the flag ret_check_abort_on_failure is
// set; the log message carries the stack trace. A passing check costs its
// test only.
#ifndef UTIL_TASK_CONTRIB_STATUS_MACROS_RET_CHECK_H_
#define UTIL_TASK_CONTRIB_STATUS_MACROS_RET_CHECK_H_

#include <string>

#include "absl/base/optimization.h"
#include "absl/flags/declare.h"
#include "base/check_op.h"
#include "util/task/source_location.h"
#include "util/task/status.h"
#include "util/task/status_builder.h"

ABSL_DECLARE_FLAG(bool, ret_check_abort_on_failure);

namespace util {
namespace internal_status_macros_ret_check {

using ::base::logging_internal::CheckOpMessageBuilder;
using ::base::logging_internal::MakeCheckOpString;
using ::base::logging_internal::MakeCheckOpValueString;

// Called first by every failed check, when set (process-wide).
using RetCheckFailureHook = void (*)(SourceLocation location);
void SetRetCheckFailureHook(RetCheckFailureHook hook);

// The builder of a failed check: INTERNAL, logging as described above, with
// "RET_CHECK failure (<file>:<line>) " streamed in.
StatusBuilder RetCheckFailSlowPath(SourceLocation location);
// Then `condition` and " ".
StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* condition);
// Then `*message` and " "; takes ownership of `message`.
StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   std::string* message);
// Then `expression`, " returned ", the status's text and " ".
StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* expression,
                                   const Status& status);

}  // namespace internal_status_macros_ret_check
}  // namespace util

#define RET_CHECK(condition)                                                   \
  while (ABSL_PREDICT_FALSE(!(condition)))                                     \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(       \
      UTIL_LOC, #condition)

#define RET_CHECK_FAIL() \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(UTIL_LOC)

#define UTIL_RET_CHECK_OP_(name, op, a, b)                                     \
  while (std::string* util_ret_check_op_failure =                              \
             ::base::logging_internal::Check##name##Impl((a), (b),             \
                                                         #a " " #op " " #b))   \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(       \
      UTIL_LOC, util_ret_check_op_failure)

#define RET_CHECK_EQ(a, b) UTIL_RET_CHECK_OP_(_EQ, ==, a, b)
#define RET_CHECK_NE(a, b) UTIL_RET_CHECK_OP_(_NE, !=, a, b)
#define RET_CHECK_LT(a, b) UTIL_RET_CHECK_OP_(_LT, <, a, b)
#define RET_CHECK_LE(a, b) UTIL_RET_CHECK_OP_(_LE, <=, a, b)
#define RET_CHECK_GT(a, b) UTIL_RET_CHECK_OP_(_GT, >, a, b)
#define RET_CHECK_GE(a, b) UTIL_RET_CHECK_OP_(_GE, >=, a, b)

#define RET_CHECK_OK(expr)                                                     \
  while (::util::internal_status_macros_ret_check::StatusHolder                \
             util_ret_check_ok_holder{(expr)})                                 \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(       \
      UTIL_LOC, #expr, util_ret_check_ok_holder.status)

namespace util {
namespace internal_status_macros_ret_check {
// Holds the status of a RET_CHECK_OK; true when it is an error.
struct StatusHolder {
  Status status;
  explicit operator bool() const { return ABSL_PREDICT_FALSE(!status.ok()); }
};
}  // namespace internal_status_macros_ret_check
}  // namespace util

#endif  // UTIL_TASK_CONTRIB_STATUS_MACROS_RET_CHECK_H_
