#include "vision/human_sensing/face_detector/legacy_failure.h"

#include <algorithm>
#include <cstddef>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"

namespace human_sensing {
namespace {

// The end of the signature that `line` begins with ("void esm_InFStream::
// open( const ert_String& fileA, esm_IOType ioTypeA )" followed by ":"),
// just past the colon, or the line's end when the signature is all the line
// holds (the cause follows on the next); 0 when it begins with no signature.
size_t SignatureEnd(absl::string_view line) {
  const size_t open = line.find('(');
  if (open == 0 || open == absl::string_view::npos ||
      !(absl::ascii_isalnum(line[open - 1]) || line[open - 1] == '_')) {
    return 0;
  }
  size_t at = open;
  // Each group of parentheses, as in "operator()( int a )".
  while (at < line.size() && line[at] == '(') {
    int depth = 0;
    do {
      if (line[at] == '(') ++depth;
      if (line[at] == ')') --depth;
      ++at;
    } while (at < line.size() && depth > 0);
    if (depth > 0) return 0;
  }
  if (absl::StartsWith(line.substr(at), " const")) at += 6;
  // Alone on its line, only a member function's name is taken for a
  // signature: a cause may hold a call of its own.
  if (at == line.size() && absl::StrContains(line.substr(0, open), "::")) return at;
  if (at >= line.size() || line[at] != ':') return 0;
  return at + 1;
}

}  // namespace

LegacyFailure UserFacingFailure(absl::string_view message) {
  LegacyFailure failure;
  for (absl::string_view line : absl::StrSplit(message, '\n', absl::SkipWhitespace())) {
    // The error of a module inside another.
    absl::ConsumePrefix(&line, "-> ");
    // The error's class: "vtk_Error", "esm_Error", "ert_RangeError".
    const absl::string_view first_word = line.substr(0, line.find(' '));
    if (absl::EndsWith(first_word, "Error") && absl::StrContains(first_word, '_')) {
      line.remove_prefix(std::min(line.size(), first_word.size() + 1));
    }
    if (absl::ConsumePrefix(&line, "Reading file ")) {
      failure.file = std::string(line);
      continue;
    }
    if (absl::StartsWith(line, "Error in ") || line == "Reading memory buffer" ||
        line == "Internal Error") {
      continue;
    }
    line.remove_prefix(SignatureEnd(line));
    line = absl::StripAsciiWhitespace(line);
    if (line.empty()) continue;
    // A line that ends in ":" or "." leads into the next.
    if (!failure.cause.empty()) {
      failure.cause += absl::EndsWith(failure.cause, ":") || absl::EndsWith(failure.cause, ".")
                           ? " "
                           : "; ";
    }
    failure.cause += absl::ConsumePrefix(&line, "esm_InStream parse error")
                         ? absl::StrCat("parse error", line)
                         : std::string(line);
  }
  return failure;
}

}  // namespace human_sensing
