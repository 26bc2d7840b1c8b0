// Texts from files and settings that reach the strings library: CSV,
// dictionary and key-value lines, typed tokens and ranges, backslash and C
// escapes, and number and size texts. Nothing may read or write outside its
// text or buffer, and the writers' output must read back as what was
// written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/string_view.h"
#include "strings/charset.h"
#include "strings/escaping.h"
#include "strings/faststringmatcher.h"
#include "strings/join.h"
#include "strings/memutil.h"
#include "strings/numbers.h"
#include "strings/split.h"
#include "strings/util.h"

namespace {

namespace ts = TESSELOx_strings;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A heap copy of exactly `text` plus its NUL, so that any over-read is
// caught.
std::unique_ptr<char[]> Terminated(absl::string_view text) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void CheckCSV(absl::string_view text, char delimiter) {
  std::vector<std::string> columns;
  ts::SplitCSVLineWithDelimiterForStrings(text, delimiter, &columns);
  std::unique_ptr<char[]> line = Terminated(text);
  const size_t length = std::strlen(line.get());
  std::vector<char*> fields;
  ts::SplitCSVLineWithDelimiter(line.get(), delimiter, &fields);
  Require(fields.size() == columns.size());
  for (const char* field : fields) {
    Require(field >= line.get() && field <= line.get() + length);
  }
  // What the writer makes of the fields reads back as the same fields.
  if (delimiter == ',' &&
      (columns.size() > 1 || (columns.size() == 1 && !columns[0].empty()))) {
    std::vector<std::string> again;
    ts::SplitCSVLineWithDelimiterForStrings(ts::JoinCSVLine(columns), ',',
                                            &again);
    Require(again == columns);
  }
}

void CheckKeyValues(absl::string_view text, absl::string_view delimiters) {
  std::vector<std::pair<std::string, std::string>> items;
  ts::DictionaryParse(text, &items);
  std::string key;
  std::vector<std::string> values;
  ts::SplitStringIntoKeyValues(text, delimiters.substr(0, 1),
                               delimiters.substr(1), &key, &values);
  ts::SplitStringIntoKeyValuePairs(text, delimiters.substr(0, 1),
                                   delimiters.substr(1), &items);
  int32_t from = 0, to = 0;
  ts::SplitRange(text, &from, &to);
}

void CheckTokens(absl::string_view text) {
  std::unique_ptr<char[]> line = Terminated(text);
  const char* end = line.get() + std::strlen(line.get());
  const char* source = line.get();
  int32_t i32;
  uint64_t u64;
  double d;
  while (source != nullptr) {
    const char* before = source;
    if (!ts::SplitOneIntToken(&source, ",; ", &i32) &&
        !ts::SplitOneHexUint64Token(&source, ",; ", &u64) &&
        !ts::SplitOneDoubleToken(&source, ",; ", &d)) {
      ts::SplitOneStringToken(&source, ",;");
    }
    Require(source == nullptr || (source > before && source <= end));
  }
  std::vector<int32_t> values32;
  Require(ts::SplitLeadingDec32Values(line.get(), &values32) <= end);
  std::vector<int64_t> values64;
  Require(ts::SplitLeadingDec64Values(line.get(), &values64) <= end);
}

void CheckEscapes(absl::string_view text, const ts::CharSet& targets) {
  std::unique_ptr<char[]> source = Terminated(text);
  const size_t length = std::strlen(source.get());
  std::unique_ptr<char[]> decoded(new char[length + 1]);
  const size_t n = ts::UnescapeCEscapeSequences(source.get(), decoded.get());
  Require(n <= length && decoded[n] == '\0');
  const size_t in_place =
      ts::UnescapeCEscapeSequences(source.get(), source.get());
  Require(in_place == n && std::memcmp(source.get(), decoded.get(), n) == 0);
  Require(ts::UnescapeCEscapeString(std::string(text)).size() == n);

  std::string escaped, unescaped;
  ts::BackslashEscape(text, targets, &escaped);
  ts::BackslashUnescape(escaped, targets, &unescaped);
  Require(unescaped == text);
  const size_t found = ts::BackslashUnescapedFind(text, targets);
  Require(found == absl::string_view::npos || found < text.size());

  std::unique_ptr<char[]> csv(new char[2 * text.size() + 1]);
  Require(ts::EscapeStrForCSV(text, csv.get(), 2 * text.size() + 1) >= 0);
}

void CheckNumbers(absl::string_view text, int base) {
  ts::ParseLeadingInt32Value(text, 0);
  ts::ParseLeadingUInt32Value(text, 0);
  ts::ParseLeadingHex64Value(text, 0);
  ts::ParseLeadingBoolValue(text, false);
  size_t consumed = 0;
  ts::ParseInt32Prefix(text, &consumed, base % 37);
  Require(consumed <= text.size());
  ts::ParseInt64Prefix(text, &consumed, 10);
  Require(consumed <= text.size());
  size_t size = 0;
  ts::safe_strtosize_t_base(text, &size, base);
  uint64_t fp = 0;
  ts::StringToFp(text, &fp);

  std::unique_ptr<char[]> line = Terminated(text);
  ts::ParseLeadingDoubleValue(line.get(), 0);
  const uint64_t bytes = ts::atoi_kmgt(line.get());
  ts::ItoaKMGT(static_cast<int64_t>(bytes));
  ts::HexDigitsPrefix(line.get(), static_cast<int64_t>(text.size()));

  char buffer[16];
  ts::u64tostr_base36(bytes, 1 + static_cast<size_t>(base) % sizeof(buffer),
                      buffer);
}

void CheckSearches(absl::string_view text, absl::string_view pattern) {
  std::unique_ptr<char[]> haystack = Terminated(text);
  std::unique_ptr<char[]> needle = Terminated(pattern);
  const char* first =
      ts::memmatch(text.data(), text.size(), pattern.data(), pattern.size());
  if (!pattern.empty()) {
    const std::vector<const char*> all =
        ts::FastStringMatcher(pattern).MatchAll(text);
    Require(all.empty() ? first == nullptr : all[0] == first);
    Require(static_cast<int64_t>(all.size()) == CountSubstring(text, pattern));
  }
  gstrcasestr(haystack.get(), needle.get());
  strcasestr_alnum(haystack.get(), needle.get());
  strnstr(haystack.get(), needle.get(), text.size() / 2);
  strstr_delimited(haystack.get(), needle.get(), ',');
  gstrncasestr_split(haystack.get(), needle.get(), '=', needle.get(),
                     text.size());
  const int order = ts::AutoDigitStrCmp(text, pattern, text.size() % 2);
  Require(ts::AutoDigitStrCmp(pattern, text, text.size() % 2) == -order);
  if (text < pattern) {
    std::string separator;
    FindShortestSeparator(text, pattern, &separator);
    Require(text <= separator && separator < pattern);
  }
}

// Size texts are mostly malformed here; their log lines are not wanted.
bool DropLogs(absl::LogSeverity, const char*, int, char**, int*) {
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(DropLogs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 3) return 0;
  // The first bytes choose delimiters and a base; the rest is the text.
  const char delimiter = static_cast<char>(data[0]);
  const absl::string_view delimiters(reinterpret_cast<const char*>(data), 3);
  const absl::string_view text(reinterpret_cast<const char*>(data) + 3,
                               size - 3);
  CheckCSV(text, ',');
  CheckCSV(text, delimiter);
  CheckKeyValues(text, delimiters);
  CheckTokens(text);
  CheckEscapes(text, ts::CharSet(delimiters));
  CheckNumbers(text, data[1] % 40);
  const size_t cut = data[2] % (text.size() + 1);
  CheckSearches(text.substr(0, cut), text.substr(cut));
  return 0;
}
