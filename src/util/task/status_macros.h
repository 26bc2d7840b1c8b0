// Propagating errors.
//
//   RETURN_IF_ERROR(DoThing());
//   RETURN_IF_ERROR(DoThing()) << "while doing the thing";
//   ASSIGN_OR_RETURN(std::string contents, ReadFileToString(path, max_bytes));
//   ASSIGN_OR_RETURN(auto model, LoadModel(path), _ << "model " << path);
//
// Both return the error with the caller's source location appended (through
// util::StatusBuilder). RETURN_IF_ERROR accepts `<< text` after it.
// ASSIGN_OR_RETURN declares or assigns its left side in the caller's scope,
// so nothing can follow it; its optional third argument is an expression of
// the builder `_` (a util::StatusBuilder holding the error) that gives the
// value to return. The left side must not contain unparenthesised commas.
#ifndef UTIL_TASK_STATUS_MACROS_H_
#define UTIL_TASK_STATUS_MACROS_H_

#include <utility>

#include "absl/base/optimization.h"
#include "util/task/source_location.h"
#include "util/task/status.h"
#include "util/task/status_builder.h"
#include "util/task/statusor.h"

namespace util {
namespace status_macro_internal {

// Holds the builder of a RETURN_IF_ERROR; true when the status is OK.
class StatusAdaptorForMacros {
 public:
  StatusAdaptorForMacros() = default;
  StatusAdaptorForMacros(const Status& status, SourceLocation location)
      : builder_(status, location) {}
  StatusAdaptorForMacros(Status&& status, SourceLocation location)
      : builder_(std::move(status), location) {}
  StatusAdaptorForMacros(const StatusBuilder& builder, SourceLocation)
      : builder_(builder) {}
  StatusAdaptorForMacros(StatusBuilder&& builder, SourceLocation)
      : builder_(std::move(builder)) {}
  StatusAdaptorForMacros(const StatusAdaptorForMacros&) = delete;
  StatusAdaptorForMacros& operator=(const StatusAdaptorForMacros&) = delete;

  explicit operator bool() const { return ABSL_PREDICT_TRUE(builder_.ok()); }

  StatusBuilder&& Consume() { return std::move(builder_); }

 private:
  StatusBuilder builder_;
};

inline StatusBuilder&& AsRvalue(StatusBuilder& builder) {
  return std::move(builder);
}

}  // namespace status_macro_internal
}  // namespace util

#define RETURN_IF_ERROR(expr)                                               \
  UTIL_STATUS_MACROS_IMPL_ELSE_BLOCKER_                                     \
  if (::util::status_macro_internal::StatusAdaptorForMacros                 \
          util_status_macro_internal_adaptor = {(expr), UTIL_LOC}) {        \
  } else /* NOLINT */                                                       \
    return util_status_macro_internal_adaptor.Consume()

#define ASSIGN_OR_RETURN(...)                                               \
  UTIL_STATUS_MACROS_IMPL_GET_3RD_(__VA_ARGS__,                             \
                                   UTIL_STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_, \
                                   UTIL_STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_2_, \
                                   unused)                                  \
  (__VA_ARGS__)

// Internal details.

// Keeps a dangling `else` after the macro from binding to its `if`.
#define UTIL_STATUS_MACROS_IMPL_ELSE_BLOCKER_ \
  switch (0)                                  \
  case 0:                                     \
  default:  // NOLINT

#define UTIL_STATUS_MACROS_IMPL_GET_3RD_(_1, _2, _3, NAME, ...) NAME

#define UTIL_STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_2_(lhs, rexpr) \
  UTIL_STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_(                    \
      lhs, rexpr, ::util::status_macro_internal::AsRvalue(_))

#define UTIL_STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_(lhs, rexpr, error_expr) \
  UTIL_STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_(                                \
      UTIL_STATUS_MACROS_IMPL_CONCAT_(util_statusor_, __LINE__), lhs, rexpr, \
      error_expr)

#define UTIL_STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_(statusor, lhs, rexpr,   \
                                                  error_expr)             \
  auto statusor = (rexpr);                                                \
  if (ABSL_PREDICT_FALSE(!statusor.ok())) {                               \
    ::util::StatusBuilder _(std::move(statusor).status(), UTIL_LOC);      \
    (void)_; /* error_expr may not use it */                              \
    return (error_expr);                                                  \
  }                                                                       \
  lhs = std::move(statusor).value()

#define UTIL_STATUS_MACROS_IMPL_CONCAT_INNER_(a, b) a##b
#define UTIL_STATUS_MACROS_IMPL_CONCAT_(a, b) \
  UTIL_STATUS_MACROS_IMPL_CONCAT_INNER_(a, b)

#endif  // UTIL_TASK_STATUS_MACROS_H_
