// Typed access to one line of a Linux per-process stat file (/proc/PID/stat,
// see proc(5)). The line is split lazily, only as far as the highest field
// asked for, and every problem is reported as a status. The command name is
// taken from the first "(" to the last ")" of the line, so a name holding
// blanks or parentheses does not shift the fields after it.
//
//   base::ParsedProcessStat stat(contents);
//   absl::StatusOr<int64_t> ppid = stat.GetSignedIntField(3);
//
// Field indices are 0-based as in proc(5): 0 the process id, 1 the command
// name with its parentheses, 2 the state, then the numeric fields, each of a
// fixed signedness. An object is not safe for concurrent use.
#ifndef BASE_AUXILIARY_PARSED_PROCESS_STAT_H_
#define BASE_AUXILIARY_PARSED_PROCESS_STAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace base {

class ParsedProcessStat {
 public:
  // Takes `line` over; nothing is split yet.
  explicit ParsedProcessStat(std::string line);
  ParsedProcessStat(const ParsedProcessStat&) = delete;
  ParsedProcessStat& operator=(const ParsedProcessStat&) = delete;

  // Field 1, with its enclosing parentheses. The view lives as long as the
  // object.
  absl::StatusOr<absl::string_view> GetComm();
  // Field 2, which must be exactly one byte long.
  absl::StatusOr<char> GetState();
  // The field at `index` as a decimal number. An index that is not a field
  // of that signedness fails with INVALID_ARGUMENT before the line is read;
  // a line with too few fields or no parenthesised name fails with
  // INVALID_ARGUMENT, a field that does not convert with FAILED_PRECONDITION.
  absl::StatusOr<int64_t> GetSignedIntField(size_t index);
  absl::StatusOr<uint64_t> GetUnsignedIntField(size_t index);

 private:
  // Splits until at least `count` fields exist. Fields split before an
  // error stay.
  absl::Status EnsureFieldsParsed(size_t count);

  const std::string line_;
  std::vector<absl::string_view> fields_;
};

}  // namespace base

#endif  // BASE_AUXILIARY_PARSED_PROCESS_STAT_H_
