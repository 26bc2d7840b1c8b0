/*
 * Builds CSV lines column by column. Each column is first tested for the delimiter, a double
 * quote, or white space at either end. Columns that need it are escaped by EscapeStrForCSV into a
 * scratch buffer and wrapped in quotes; all others are appended as they are. The JoinCSVLine
 * overloads fix the delimiter to ",".
 */
#include "strings/join.h"

#include <cstddef>

#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "base/logging.h"
#include "strings/escaping.h"

namespace TESSELOx_strings {
namespace {

bool NeedsCSVQuotes(absl::string_view column, char delimiter) {
  // The array has no terminating NUL, so the view below is given its length of 2 explicitly.
  const char specials[] = {delimiter, '"'};
  if (column.find_first_of(absl::string_view(specials, 2)) !=
      absl::string_view::npos) {
    return true;
  }
  // An empty column is never quoted.
  return !column.empty() &&
         (absl::ascii_isspace(static_cast<unsigned char>(column.front())) ||
          absl::ascii_isspace(static_cast<unsigned char>(column.back())));
}

void AppendQuotedCSVColumn(absl::string_view column, std::string* output) {
  // Escaping can at most double the text, so 2n bytes suffice, plus the two quotes and a NUL. For
  // `a"b` (n = 3): the buffer holds 9 bytes, the escaped `a""b` takes 4, and the quotes land at 0
  // and 5.
  const size_t size = 2 * column.size() + 3;
  std::string buffer(size, '\0');
  // One byte before the text for the opening quote.
  const ptrdiff_t escaped_size =
      EscapeStrForCSV(column, &buffer[1], 2 * column.size() + 1);
  CHECK(escaped_size >= 0) << "Buffer somehow wasn't large enough.";
  CHECK(static_cast<ptrdiff_t>(size) >= escaped_size + 3)
      << "Buffer should have one space at the beginning for a "
      << "double-quote, one at the end for a double-quote, and "
      << "one at the end for a closing '\\0'";
  buffer[0] = '"';
  buffer[escaped_size + 1] = '"';
  // Only the quoted text (escaped_size + 2 bytes) is appended; the NUL and any unused tail are
  // dropped.
  output->append(buffer, 0, static_cast<size_t>(escaped_size) + 2);
}

}  // namespace

void JoinCSVLineWithDelimiter(absl::Span<const std::string> columns,
                              char delimiter, std::string* output) {
  CHECK(output);
  // The output must arrive empty, because columns are appended to whatever it already holds.
  CHECK(output->empty());
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) output->push_back(delimiter);
    if (NeedsCSVQuotes(columns[i], delimiter)) {
      AppendQuotedCSVColumn(columns[i], output);
    } else {
      output->append(columns[i]);
    }
  }
}

void JoinCSVLine(const std::vector<std::string>& columns, std::string* output) {
  JoinCSVLineWithDelimiter(columns, ',', output);
}

std::string JoinCSVLine(const std::vector<std::string>& columns) {
  std::string output;
  JoinCSVLine(columns, &output);
  return output;
}

}  // namespace TESSELOx_strings
