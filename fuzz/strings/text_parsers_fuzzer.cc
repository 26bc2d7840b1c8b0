// Texts from files and settings that reach the strings library: CSV,
// dictionary and key-value lines, typed tokens and ranges, backslash and C
// escapes, number and size texts, endpoints and address ranges, stored
// keys, escaped, structured and wrapped splitting, and double ranges. Nothing may read or write outside its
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
#include "strings/double_range.h"
#include "strings/escaping.h"
#include "strings/faststringmatcher.h"
#include "strings/hostport.h"
#include "strings/join.h"
#include "strings/memutil.h"
#include "strings/numbers.h"
#include "strings/serialize.h"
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
  // Allocates one byte more than the text and skips memcpy for empty text, whose data pointer may
  // be null. Any embedded NUL ends the C string early, so strlen on the copy can be shorter than
  // text.size().
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Splits the same line twice, once into owned strings and once in place into pointers within a
// terminated copy. Both splits must give the same number of fields, and each pointer must lie
// within the copy, up to its terminator.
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

// `delimiters` is the three header bytes: the first separates key from values and the other two
// separate pairs. For example, "=;," gives "=" and ";,". Nothing is checked here; each parser need
// only stay within the text.
void CheckKeyValues(absl::string_view text, absl::string_view delimiters) {
  std::vector<std::pair<std::string, std::string>> items;
  ts::DictionaryParse(text, &items);
  std::string key;
  std::vector<std::string> values;
  ts::SplitStringIntoKeyValues(text, delimiters.substr(0, 1),
                               delimiters.substr(1), &key, &values);
  // `items` already holds DictionaryParse's output, so this call also runs against a non-empty
  // vector.
  ts::SplitStringIntoKeyValuePairs(text, delimiters.substr(0, 1),
                                   delimiters.substr(1), &items);
  int32_t from = 0, to = 0;
  ts::SplitRange(text, &from, &to);
}

// Each pass tries an int, a hex uint64 and a double token, then falls back to a string token split
// only on ',' and ';'.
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
    // Each pass must either end the walk by nulling `source` or move it strictly forward without
    // passing the terminator. This also keeps the loop from spinning forever.
    Require(source == nullptr || (source > before && source <= end));
  }
  std::vector<int32_t> values32;
  // The returned pointer marks where the leading decimal values stop, and it must not pass the
  // terminator.
  Require(ts::SplitLeadingDec32Values(line.get(), &values32) <= end);
  std::vector<int64_t> values64;
  Require(ts::SplitLeadingDec64Values(line.get(), &values64) <= end);
}

// `targets` is built from the three header bytes, so the bytes that get escaped change with each
// input.
void CheckEscapes(absl::string_view text, const ts::CharSet& targets) {
  std::unique_ptr<char[]> source = Terminated(text);
  const size_t length = std::strlen(source.get());
  // Unescaping never lengthens the text, so length + 1 bytes hold the result and its NUL.
  std::unique_ptr<char[]> decoded(new char[length + 1]);
  const size_t n = ts::UnescapeCEscapeSequences(source.get(), decoded.get());
  Require(n <= length && decoded[n] == '\0');
  // Decoding in place must give the same length and bytes as decoding into the separate buffer.
  const size_t in_place =
      ts::UnescapeCEscapeSequences(source.get(), source.get());
  Require(in_place == n && std::memcmp(source.get(), decoded.get(), n) == 0);
  Require(ts::UnescapeCEscapeString(std::string(text)).size() == n);

  std::string escaped, unescaped;
  // Escaping with a set and then unescaping with the same set must give back the original text
  // exactly.
  ts::BackslashEscape(text, targets, &escaped);
  ts::BackslashUnescape(escaped, targets, &unescaped);
  Require(unescaped == text);
  const size_t found = ts::BackslashUnescapedFind(text, targets);
  Require(found == absl::string_view::npos || found < text.size());

  // Twice the text plus one byte is room for every character doubled plus a NUL. A negative return
  // would mean the output did not fit.
  std::unique_ptr<char[]> csv(new char[2 * text.size() + 1]);
  Require(ts::EscapeStrForCSV(text, csv.get(), 2 * text.size() + 1) >= 0);
}

// `base` is 0 to 39 here. ParseInt32Prefix gets base % 37, which is 0 to 36, while
// safe_strtosize_t_base gets the raw value, including bases above 36.
void CheckNumbers(absl::string_view text, int base) {
  ts::ParseLeadingInt32Value(text, 0);
  ts::ParseLeadingUInt32Value(text, 0);
  ts::ParseLeadingHex64Value(text, 0);
  ts::ParseLeadingBoolValue(text, false);
  size_t consumed = 0;
  ts::ParseInt32Prefix(text, &consumed, base % 37);
  Require(consumed <= text.size());
  // `consumed` is reused and overwritten by this call, and each value is checked right after its
  // call.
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
  // The length passed is the text's size, which can exceed the terminated copy's strlen when the
  // text holds a NUL.
  ts::HexDigitsPrefix(line.get(), static_cast<int64_t>(text.size()));

  char buffer[16];
  // The width is 1 + base % 16, which is 1 to 16 and so never past the 16-byte buffer. Base 39,
  // for example, gives 1 + 7 = 8.
  ts::u64tostr_base36(bytes, 1 + static_cast<size_t>(base) % sizeof(buffer),
                      buffer);
}

// `text` and `pattern` are the two halves of the input, split at the header's cut.
void CheckSearches(absl::string_view text, absl::string_view pattern) {
  std::unique_ptr<char[]> haystack = Terminated(text);
  std::unique_ptr<char[]> needle = Terminated(pattern);
  const char* first =
      ts::memmatch(text.data(), text.size(), pattern.data(), pattern.size());
  // memmatch's first hit must be the matcher's first hit, and the matcher's hit count must equal
  // CountSubstring. These checks need a non-empty pattern.
  if (!pattern.empty()) {
    const std::vector<const char*> all =
        ts::FastStringMatcher(pattern).MatchAll(text);
    Require(all.empty() ? first == nullptr : all[0] == first);
    Require(static_cast<int64_t>(all.size()) == CountSubstring(text, pattern));
  }
  gstrcasestr(haystack.get(), needle.get());
  strcasestr_alnum(haystack.get(), needle.get());
  // The C-string searches run on the terminated copies and stop at any embedded NUL. strnstr looks
  // only at the first half of the text.
  strnstr(haystack.get(), needle.get(), text.size() / 2);
  strstr_delimited(haystack.get(), needle.get(), ',');
  gstrncasestr_split(haystack.get(), needle.get(), '=', needle.get(),
                     text.size());
  const int order = ts::AutoDigitStrCmp(text, pattern, text.size() % 2);
  // Swapping the operands must negate the result, for either value of the last argument.
  Require(ts::AutoDigitStrCmp(pattern, text, text.size() % 2) == -order);
  if (text < pattern) {
    std::string separator;
    FindShortestSeparator(text, pattern, &separator);
    // When text sorts first, the separator must fall within [text, pattern).
    Require(text <= separator && separator < pattern);
  }
}

void CheckEndpoints(absl::string_view text) {
  absl::string_view host;
  uint16_t port = 0;
  // The first parse falls back to port 80. The written form is re-parsed with -1 and must carry
  // its own port.
  if (ts::ParseHostOptionalPort(text, 80, &host, &port)) {
    Require(host.data() >= text.data() &&
            host.data() + host.size() <= text.data() + text.size());
    // What HostPortString writes reads back as the same endpoint.
    absl::string_view again;
    uint16_t port_again = 0;
    const std::string written = ts::HostPortString(host, port);
    // The re-parse check runs only for hosts that contain a colon and no brackets.
    if (host.find_first_of("[]") == absl::string_view::npos &&
        !(host.empty() || host.find(':') == absl::string_view::npos)) {
      Require(ts::ParseHostOptionalPort(written, -1, &again, &port_again) &&
              again == host && port_again == port);
    }
  }
  std::vector<ts::HostPortPair> pairs;
  // The terminated copy is a temporary that lives until the end of this statement, so the pointer
  // stays valid through the parse.
  const int count = ts::ParseHostPortList(Terminated(text).get(), &pairs);
  Require(static_cast<size_t>(count) == pairs.size());
  ts::HostPortPairVectorClear(&pairs);
  uint32_t from = 0, to = 0;
  ts::ParseIpRange(text, &from, &to);
}

void CheckKeys(absl::string_view text) {
  if (text.size() >= 8) {
    const double value = ts::KeyToDouble(text);
    const std::string key = ts::DoubleToKey(value);
    Require(key.size() == 8);
    // A NaN, where value != value, or a zero decodes to a key that need not match the input bytes,
    // so those cases are not compared. Every other 8-byte key must come back unchanged.
    if (value == value && value != 0) Require(key == text.substr(0, 8));
    // Only the first 8 bytes count, and their int64 must survive a trip through the ordered
    // string.
    Require(ts::OrderedStringToInt64(ts::Int64ToOrderedString(
                ts::OrderedStringToInt64(text.substr(0, 8)))) ==
            ts::OrderedStringToInt64(text.substr(0, 8)));
  }
  if (text.size() >= 4) {
    const float value = ts::KeyToFloat(text);
    if (value == value && value != 0) Require(ts::FloatToKey(value) == text.substr(0, 4));
  }
}

void CheckSplitting(absl::string_view text, char delimiter,
                    absl::string_view pairs, int width) {
  std::vector<std::string> pieces;
  // The backslash delimiter is skipped. Removing escapes can only shrink the text, so the pieces
  // together fit within it.
  if (delimiter != '\\') {
    ts::SplitStringWithEscapingAllowEmpty(text, static_cast<unsigned char>(delimiter),
                                          &pieces);
    size_t total = 0;
    for (const std::string& piece : pieces) total += piece.size();
    Require(total <= text.size());
  }
  std::unique_ptr<char[]> line = Terminated(text);
  const size_t length = std::strlen(line.get());
  std::vector<char*> columns;
  const char* error =
      ts::SplitStructuredLineWithEscapes(line.get(), delimiter, pairs, &columns);
  // A non-null error pointer must point into the copy, up to its terminator.
  Require(error == nullptr ||
          (error >= line.get() && error <= line.get() + length));
  std::vector<absl::string_view> views;
  ts::SplitStructuredLine(text, delimiter, pairs, &views);
  for (absl::string_view view : views) {
    Require(view.data() >= text.data() &&
            view.data() + view.size() <= text.data() + text.size());
  }
  std::vector<std::string> lines;
  // `width` is -4 to 35. A negative width cast to size_t is huge, so the line check holds
  // trivially then, and ClipString's check admits negative widths explicitly.
  ts::SplitStringToLines(text, width, width % 5, &lines);
  for (const std::string& wrapped : lines) {
    Require(wrapped.size() <= static_cast<size_t>(width));
  }
  std::string clipped(text);
  ts::ClipString(&clipped, width);
  Require(clipped.size() <= static_cast<size_t>(width) || width < 0);
}

void CheckDoubleRange(absl::string_view text, uint8_t flags) {
  ts::DoubleRangeOptions options{};
  options.separators = (flags & 1) != 0 ? "-." : "-,:";
  options.terminators = (flags & 2) != 0 ? ",;" : ".";
  // flags % 3 gives 0, 1 or 2 required bounds. Each bit of `flags` turns on one of the other
  // options.
  options.required_bounds = flags % 3;
  options.require_separator = (flags & 4) != 0;
  options.accept_end_of_text = (flags & 8) != 0;
  options.allow_unbounded = (flags & 16) != 0;
  options.keep_prior_bounds = (flags & 32) != 0;
  options.allow_currency = (flags & 64) != 0;
  options.allow_relational = (flags & 128) != 0;
  // Exactly the text's bytes, unterminated, so that an over-read is caught.
  std::unique_ptr<char[]> copy(new char[text.size()]);
  std::memcpy(copy.get(), text.data(), text.size());
  const char* end = nullptr;
  double from = 1, to = 2;
  bool currency = false;
  if (ts::ParseDoubleRange(copy.get(), static_cast<int64_t>(text.size()), &end,
                           &from, &to, &currency, options)) {
    // A successful parse must leave `end` within the copy, possibly one past its last byte.
    Require(end >= copy.get() && end <= copy.get() + text.size());
  }
}

// Size texts are mostly malformed here; their log lines are not wanted.
bool DropLogs(absl::LogSeverity, const char*, int, char**, int*) {
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The hook is registered once, before any input runs.
  absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(DropLogs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // Three header bytes are needed before the text starts.
  if (size < 3) return 0;
  // The first bytes choose delimiters and a base; the rest is the text.
  const char delimiter = static_cast<char>(data[0]);
  // The delimiter views the same header bytes, so data[0] is both the CSV delimiter and the first
  // key-value delimiter.
  const absl::string_view delimiters(reinterpret_cast<const char*>(data), 3);
  const absl::string_view text(reinterpret_cast<const char*>(data) + 3,
                               size - 3);
  CheckCSV(text, ',');
  CheckCSV(text, delimiter);
  CheckKeyValues(text, delimiters);
  CheckTokens(text);
  CheckEscapes(text, ts::CharSet(delimiters));
  CheckNumbers(text, data[1] % 40);
  // The cut runs from 0 to text.size(). With 10 text bytes and data[2] = 25, it is 25 % 11 = 3.
  const size_t cut = data[2] % (text.size() + 1);
  CheckSearches(text.substr(0, cut), text.substr(cut));
  CheckEndpoints(text);
  CheckKeys(text);
  // data[2] also sets the width. For example, 2 gives 2 - 4 = -2.
  CheckSplitting(text, delimiter, delimiters.substr(1), data[2] % 40 - 4);
  // data[1] sets both the number base above and these option flags.
  CheckDoubleRange(text, data[1]);
  return 0;
}
