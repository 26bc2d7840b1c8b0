/*
 * Implements ParsedProcessStat's lazy splitting and typed getters. Each getter validates its
 * request, calls EnsureFieldsParsed for index + 1 fields, then converts the stored text. fields_
 * holds views into line_ and only grows, so later calls reuse earlier splits in any order. Faults
 * in the line's structure are INVALID_ARGUMENT; text that does not convert is FAILED_PRECONDITION.
 */
#include "base/auxiliary/parsed_process_stat.h"

#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"

namespace base {
namespace {

// The signed and unsigned sets are disjoint and together cover 0 and 3 to 51. Indices 1 and 2, the
// name and state, and anything from 52 up are in neither set, so both numeric getters reject them.
bool IsSignedStatField(size_t index) {
  switch (index) {
    case 0: case 3: case 4: case 5: case 6: case 7: case 15: case 16:
    case 17: case 18: case 19: case 20: case 23: case 37: case 38: case 43:
    case 51:
      return true;
    default:
      return false;
  }
}

bool IsUnsignedStatField(size_t index) {
  return (index >= 8 && index <= 14) || index == 21 || index == 22 ||
         (index >= 24 && index <= 36) || (index >= 39 && index <= 42) ||
         (index >= 44 && index <= 50);
}

absl::Status NotParsed(size_t index, absl::string_view field) {
  return absl::FailedPreconditionError(absl::StrCat(
      "Could not parse field ", index, " (", field, ") as a number."));
}

}  // namespace

ParsedProcessStat::ParsedProcessStat(std::string line)
    : line_(std::move(line)) {}

absl::Status ParsedProcessStat::EnsureFieldsParsed(size_t count) {
  const absl::string_view line(line_);
  // Runs until the name is split: with no fields yet, or with only the process id when more is
  // wanted. The parenthesis checks run even when only field 0 is asked for, so a malformed line
  // fails every getter.
  if (fields_.empty() || (fields_.size() < 2 && count > 1)) {
    const size_t open = line.find('(');
    if (open == absl::string_view::npos) {
      return absl::InvalidArgumentError(
          absl::StrCat("No '(' in the given /proc/*/stat contents: ", line));
    }
    // The last ')' ends the name, so "7 (x) y) R" gives the name "(x) y)".
    const size_t close = line.rfind(')');
    if (close == absl::string_view::npos) {
      return absl::InvalidArgumentError(
          absl::StrCat("No ')' in the given /proc/*/stat contents: ", line));
    }
    if (close < open) {
      return absl::InvalidArgumentError(absl::StrCat(
          "')' at position ", close, " precedes '(' at position ", open,
          " in the given /proc/*/stat contents: ", line));
    }
    if (fields_.empty()) {
      fields_.push_back(absl::StripAsciiWhitespace(line.substr(0, open)));
    }
    // The name keeps its parentheses: in "123 (a b) S", open is 4 and close is 8, giving "(a b)".
    if (count > 1) fields_.push_back(line.substr(open, close - open + 1));
  }
  while (fields_.size() < count) {
    const absl::string_view& last = fields_.back();
    // Each field views line_, so the next one starts where the last ends; pos is read before
    // push_back, which may invalidate last.
    size_t pos = static_cast<size_t>(last.data() + last.size() - line.data());
    while (pos < line.size() && absl::ascii_isspace(line[pos])) ++pos;
    // Only blanks remain. Fields split so far stay, so a lower index can still be read afterwards.
    if (pos == line.size()) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Stat line '", line, "' has fewer than ", count,
          " fields, but field at index ", count - 1, " was requested."));
    }
    size_t end = pos;
    while (end < line.size() && !absl::ascii_isspace(line[end])) ++end;
    fields_.push_back(line.substr(pos, end - pos));
  }
  return absl::OkStatus();
}

absl::StatusOr<absl::string_view> ParsedProcessStat::GetComm() {
  if (absl::Status status = EnsureFieldsParsed(2); !status.ok()) return status;
  return fields_[1];
}

absl::StatusOr<char> ParsedProcessStat::GetState() {
  if (absl::Status status = EnsureFieldsParsed(3); !status.ok()) return status;
  if (fields_[2].size() != 1) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Status field is '", fields_[2], "', expected a single character."));
  }
  return fields_[2][0];
}

absl::StatusOr<int64_t> ParsedProcessStat::GetSignedIntField(size_t index) {
  if (!IsSignedStatField(index)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Field with index ", index, " is not a signed integer."));
  }
  if (absl::Status status = EnsureFieldsParsed(index + 1); !status.ok()) {
    return status;
  }
  int64_t value;
  // Any text that is not a whole decimal in range fails, including trailing letters.
  if (!absl::numbers_internal::safe_strto64_base(fields_[index], &value, 10)) {
    return NotParsed(index, fields_[index]);
  }
  return value;
}

absl::StatusOr<uint64_t> ParsedProcessStat::GetUnsignedIntField(size_t index) {
  if (!IsUnsignedStatField(index)) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Field with index ", index, " is not an unsigned integer."));
  }
  if (absl::Status status = EnsureFieldsParsed(index + 1); !status.ok()) {
    return status;
  }
  uint64_t value;
  if (!absl::numbers_internal::safe_strtou64_base(fields_[index], &value,
                                                  10)) {
    return NotParsed(index, fields_[index]);
  }
  return value;
}

}  // namespace base
