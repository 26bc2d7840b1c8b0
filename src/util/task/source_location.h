// A place in the source code (file name and line), recorded by statuses and
// status builders so that an error tells where it was made and which calls
// passed it on.
#ifndef UTIL_TASK_SOURCE_LOCATION_H_
#define UTIL_TASK_SOURCE_LOCATION_H_

#include <cstdint>

namespace util {

class SourceLocation {
 public:
  // An empty location: line 0 and an empty file name.
  constexpr SourceLocation() : line_(0), file_name_("") {}

  // The location of the call expression that evaluates this default
  // argument; used as a default argument, the location of the caller.
  static constexpr SourceLocation current(
      std::uint32_t line = __builtin_LINE(),
      const char* file_name = __builtin_FILE()) {
    return SourceLocation(line, file_name);
  }

  // A location with an explicit file name (which must outlive every use of
  // the location) and line.
  static constexpr SourceLocation DoNotInvokeDirectly(std::uint32_t line,
                                                      const char* file_name) {
    return SourceLocation(line, file_name);
  }

  constexpr std::uint32_t line() const { return line_; }
  constexpr const char* file_name() const { return file_name_; }

 private:
  constexpr SourceLocation(std::uint32_t line, const char* file_name)
      : line_(line), file_name_(file_name) {}

  std::uint32_t line_;
  const char* file_name_;
};

}  // namespace util

// The location of the code that names it.
#define UTIL_LOC ::util::SourceLocation::current()

#endif  // UTIL_TASK_SOURCE_LOCATION_H_
