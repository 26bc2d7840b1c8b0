// util::StatusOr<T>: a value of type T, or the error that kept it from being
// made. Shaped like absl::StatusOr<T>.
//
//   util::StatusOr<std::string> contents = sarvell::ReadFileToString(path, max_bytes);
//   if (!contents.ok()) return contents.status();
//   Use(*contents);
//
// Asking an error for its value is a programming error: it stops the process
// with the error's text.
#ifndef UTIL_TASK_STATUSOR_H_
#define UTIL_TASK_STATUSOR_H_

#include <type_traits>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/types/optional.h"
#include "absl/utility/utility.h"
#include "util/task/status.h"

namespace util {

template <typename T>
class StatusOr;

namespace internal_statusor {

// Reports a value access on an error, or an OK status used as an error.
[[noreturn]] void DieOnValueAccess(const Status& status);
Status InvalidOkStatus();

template <typename T, typename U>
using IsStatusOr =
    std::is_same<StatusOr<T>, std::remove_cv_t<std::remove_reference_t<U>>>;

// U converts to an error (a Status, an absl::Status, a StatusBuilder).
template <typename T, typename U>
using IsErrorArgument = std::integral_constant<
    bool, std::is_convertible<U&&, Status>::value &&
              !IsStatusOr<T, U>::value &&
              !std::is_same<T, std::decay_t<U>>::value>;

// U converts to the value, and not to an error.
template <typename T, typename U>
using IsValueArgument = std::integral_constant<
    bool, std::is_convertible<U&&, T>::value &&
              !std::is_convertible<U&&, Status>::value &&
              !IsStatusOr<T, U>::value &&
              !std::is_same<absl::in_place_t, std::decay_t<U>>::value>;

}  // namespace internal_statusor

template <typename T>
class ABSL_MUST_USE_RESULT StatusOr {
  template <typename U>
  friend class StatusOr;

 public:
  using value_type = T;

  // An UNKNOWN error.
  StatusOr() : status_(absl::StatusCode::kUnknown, "") {}

  StatusOr(const StatusOr&) = default;
  StatusOr(StatusOr&&) = default;
  StatusOr& operator=(const StatusOr&) = default;
  StatusOr& operator=(StatusOr&&) = default;

  // From an error. An OK status is not an error: the result is an INTERNAL
  // error saying so.
  template <typename U = Status,
            std::enable_if_t<internal_statusor::IsErrorArgument<T, U>::value,
                             int> = 0>
  StatusOr(U&& error)  // NOLINT: converts implicitly
      : status_(std::forward<U>(error)) {
    if (status_.ok()) status_ = internal_statusor::InvalidOkStatus();
  }

  // From a value.
  template <typename U = T,
            std::enable_if_t<internal_statusor::IsValueArgument<T, U>::value,
                             int> = 0>
  StatusOr(U&& value)  // NOLINT: converts implicitly
      : value_(std::forward<U>(value)) {}

  template <typename... Args>
  explicit StatusOr(absl::in_place_t, Args&&... args)
      : value_(absl::in_place, std::forward<Args>(args)...) {}

  // From a StatusOr of a convertible type.
  template <typename U,
            std::enable_if_t<!std::is_same<T, U>::value &&
                                 std::is_convertible<const U&, T>::value,
                             int> = 0>
  StatusOr(const StatusOr<U>& other)  // NOLINT: converts implicitly
      : status_(other.status_) {
    if (other.value_.has_value()) value_.emplace(*other.value_);
  }
  template <typename U,
            std::enable_if_t<!std::is_same<T, U>::value &&
                                 std::is_convertible<U&&, T>::value,
                             int> = 0>
  StatusOr(StatusOr<U>&& other)  // NOLINT: converts implicitly
      : status_(std::move(other.status_)) {
    if (other.value_.has_value()) value_.emplace(*std::move(other.value_));
  }

  bool ok() const { return status_.ok(); }
  // OK when a value is held, else the error.
  const Status& status() const& { return status_; }
  Status status() && { return std::move(status_); }

  // The value; stops the process on an error.
  const T& value() const& {
    if (!ok()) internal_statusor::DieOnValueAccess(status_);
    return *value_;
  }
  T& value() & {
    if (!ok()) internal_statusor::DieOnValueAccess(status_);
    return *value_;
  }
  T&& value() && {
    if (!ok()) internal_statusor::DieOnValueAccess(status_);
    return *std::move(value_);
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // The value, or `default_value` on an error.
  template <typename U>
  T value_or(U&& default_value) const& {
    return ok() ? *value_ : static_cast<T>(std::forward<U>(default_value));
  }
  template <typename U>
  T value_or(U&& default_value) && {
    return ok() ? *std::move(value_)
                : static_cast<T>(std::forward<U>(default_value));
  }

  // Replaces the content with a value made from `args`.
  template <typename... Args>
  T& emplace(Args&&... args) {
    status_ = Status();
    return value_.emplace(std::forward<Args>(args)...);
  }

  void IgnoreError() const {}

 private:
  Status status_;
  absl::optional<T> value_;
};

template <typename T>
bool operator==(const StatusOr<T>& a, const StatusOr<T>& b) {
  if (a.ok() && b.ok()) return *a == *b;
  return a.status() == b.status();
}
template <typename T>
bool operator!=(const StatusOr<T>& a, const StatusOr<T>& b) {
  return !(a == b);
}

}  // namespace util

#endif  // UTIL_TASK_STATUSOR_H_
