// Writing comma-separated (CSV) lines. A column that holds the delimiter or
// a double quote, or begins or ends with white space, is written between
// double quotes with each of its double quotes doubled; every other column,
// the empty one included, is written as it is. With the delimiter ",", the
// splitters of strings/split.h read such a line back column for column
// (except a lone empty column: an empty line has no field).
#ifndef STRINGS_JOIN_H_
#define STRINGS_JOIN_H_

#include <string>
#include <vector>

#include "absl/types/span.h"

namespace TESSELOx_strings {

// Writes the columns, separated by `delimiter`, into `*output`, which must
// be empty (else the process stops).
void JoinCSVLineWithDelimiter(absl::Span<const std::string> columns,
                              char delimiter, std::string* output);
void JoinCSVLine(const std::vector<std::string>& columns, std::string* output);
std::string JoinCSVLine(const std::vector<std::string>& columns);

}  // namespace TESSELOx_strings

#endif  // STRINGS_JOIN_H_
