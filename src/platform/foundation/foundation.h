// Foundation-like types of the kit's public layers: the root of object
// classes that callers hand around by shared pointer, a raised exception
// with a name and a reason, an error value, boxed numbers and option
// dictionaries, and the two clocks the layers read.
#ifndef PLATFORM_FOUNDATION_FOUNDATION_H_
#define PLATFORM_FOUNDATION_FOUNDATION_H_

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "absl/time/time.h"

namespace platform {

// The root of the classes that are passed as objects of any class (an image
// argument may be of several classes, told apart at run time).
class Object {
 public:
  virtual ~Object() = default;
};
using ObjectPtr = std::shared_ptr<Object>;

// A raised exception: a name that says what kind of problem it is and a
// reason for people. Thrown by value.
class Exception : public std::exception {
 public:
  Exception(std::string name, std::string reason)
      : name_(std::move(name)), reason_(std::move(reason)) {}

  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  // What a log line shows of the exception: its reason.
  const std::string& description() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string name_;
  std::string reason_;
};

// An error handed back to the caller: a domain, a code within it and a
// description.
struct Error {
  std::string domain;
  int64_t code = 0;
  std::string description;
};
using ErrorPtr = std::shared_ptr<const Error>;

// A boxed number: a boolean, an integer or a floating-point value, readable
// as any of them.
class Number {
 public:
  Number() = default;
  Number(bool value) : integer_(value), real_(value) {}              // NOLINT
  Number(int value) : Number(static_cast<int64_t>(value)) {}          // NOLINT
  Number(int64_t value) : integer_(value), real_(static_cast<double>(value)) {}  // NOLINT
  Number(uint64_t value)                                               // NOLINT
      : integer_(static_cast<int64_t>(value)), real_(static_cast<double>(value)) {}
  Number(double value);  // NOLINT

  // The integer (a floating-point value truncated toward zero, saturated).
  int64_t integerValue() const { return integer_; }
  double doubleValue() const { return real_; }
  float floatValue() const { return static_cast<float>(real_); }
  // Non-zero.
  bool boolValue() const { return real_ != 0 || integer_ != 0; }

 private:
  int64_t integer_ = 0;
  double real_ = 0;
};

// Options by key.
using Dictionary = std::map<std::string, Number>;

// A process-wide replaceable function (a log sink, an event transport),
// safe to read and replace from any thread. Construct it as a function-local
// static that is never destroyed.
template <typename Function>
class Hook {
 public:
  // A copy of the current function (empty when none is set).
  Function Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return function_;
  }
  // Replaces the function; returns the previous one.
  Function Set(Function function) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(function_, function);
    return function;
  }

 private:
  mutable std::mutex mutex_;
  Function function_;
};

// Seconds since the machine started, from a clock that never goes back.
double SystemUptime();

// The wall-clock time now.
absl::Time Now();

}  // namespace platform

#endif  // PLATFORM_FOUNDATION_FOUNDATION_H_
