/*
 * Splits text into fields in several ways. In-place CSV and structured-line splitters cut a
 * mutable buffer with NULs and return pointers into it; the view and string variants copy or refer
 * to the input instead. Key/value and dictionary parsers build on absl::StrSplit. Token readers
 * advance a `const char**` cursor past each delimiter and set it to null once the text is used up.
 * Backslash-escaped splitters share SplitEscaped with different delimiter tests and sinks, the
 * structured splitters share WalkStructured with its stack of expected closing symbols, and two
 * helpers wrap or clip text at a width through CutAtBlank.
 */
#include "strings/split.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "strings/numbers.h"
#include "strings/util.h"

namespace TESSELOx_strings {
namespace {

// The delimiter itself is never treated as a blank, so a tab or space delimiter still splits
// instead of being skipped.
bool IsBlankNotDelimiter(char c, char delimiter) {
  return c != delimiter && absl::ascii_isspace(static_cast<unsigned char>(c));
}

// Reads the quoted field whose opening quote is at `quote`, writing its
// content in place from `quote` on and ending it with a NUL. Returns the
// byte after the closing quote, or the end of the line when it is unclosed.
char* ReadQuotedCSVField(char* quote) {
  // `out` starts at the opening quote and `in` one byte after it, so `out` always trails `in` and
  // the content moves left over the quote. For `"a""b",x` the field becomes `a"b` and the returned
  // pointer is the ','.
  char* in = quote + 1;
  char* out = quote;
  while (*in != '\0') {
    if (*in == '"') {
      // A doubled quote copies a single '"'. A lone quote closes the field and is stepped over.
      if (in[1] != '"') {
        ++in;
        break;
      }
      ++in;
    }
    *out++ = *in++;
  }
  *out = '\0';
  // The NUL may fall before `in`. The bytes between are left as they are, and the caller skips
  // past them to the next comma.
  return in;
}

// Converts the number at `*source` with `convert(text, &end)`; see
// SplitOneIntToken.
template <typename T, typename Convert>
bool SplitOneNumberToken(const char** source, const char* delimiters, T* value,
                         Convert convert) {
  // A null cursor means the text is used up. *value is written before the result is judged, so it
  // changes even when false is returned.
  if (*source == nullptr) return false;
  char* end = nullptr;
  *value = static_cast<T>(convert(*source, &end));
  // No digits were read. The cursor stays where it was.
  if (end == *source) return false;
  if (*end == '\0') {
    *source = nullptr;
    return true;
  }
  // The byte after the number must be one of `delimiters`. With ",", "12,34" yields 12 and leaves
  // the cursor at "34", while "12x" fails and leaves the cursor in place.
  if (std::strchr(delimiters, *end) == nullptr) return false;
  *source = end + 1;
  return true;
}

template <int kBase>
int32_t ToInt32(const char* text, char** end) {
  return strto32_adapter(text, end, kBase);
}
template <int kBase>
uint32_t ToUint32(const char* text, char** end) {
  return strtou32_adapter(text, end, kBase);
}
template <int kBase>
int64_t ToInt64(const char* text, char** end) {
  return std::strtoll(text, end, kBase);
}
template <int kBase>
uint64_t ToUint64(const char* text, char** end) {
  return std::strtoull(text, end, kBase);
}
double ToDouble(const char* text, char** end) { return std::strtod(text, end); }
float ToFloat(const char* text, char** end) { return std::strtof(text, end); }

// Appends the numbers `convert(text, &end, 10)` reads while each is followed
// by white space.
template <typename T, typename Convert>
const char* SplitLeadingDecValues(const char* text, std::vector<T>* values,
                                  Convert convert) {
  // strtol-style converters skip leading white space. "1 2 3x" appends 1, 2 and 3 and returns a
  // pointer to "x". "1 2 " stops at the trailing space, where no number follows.
  const char* last = text;
  while (true) {
    char* end = nullptr;
    const T value = convert(last, &end, 10);
    if (end == last) break;
    values->push_back(value);
    last = end;
    if (!absl::ascii_isspace(static_cast<unsigned char>(*end))) break;
  }
  return last;
}

}  // namespace

void SplitCSVLineWithDelimiter(char* line, char delimiter,
                               std::vector<char*>* columns) {
  // An empty line yields no columns at all, not one empty column.
  if (*line == '\0') return;
  char* p = line;
  while (true) {
    while (IsBlankNotDelimiter(*p, delimiter)) ++p;
    char* const field = p;
    // The delimiter after the field, or the end of the line.
    char* end;
    // Quotes are honoured only when the delimiter is a comma. Anything between the closing quote
    // and the next comma is dropped from the field.
    if (delimiter == ',' && *p == '"') {
      end = ReadQuotedCSVField(p);
      while (*end != '\0' && *end != ',') ++end;
    } else {
      end = p;
      while (*end != '\0' && *end != delimiter) ++end;
      // Trailing blanks are cut by writing a NUL over the first of them. The delimiter that
      // follows is overwritten separately below.
      char* trimmed = end;
      while (trimmed > field && IsBlankNotDelimiter(trimmed[-1], delimiter))
        --trimmed;
      if (trimmed < end) *trimmed = '\0';
    }
    columns->push_back(field);
    if (*end == '\0') return;
    *end = '\0';
    p = end + 1;
    // A trailing delimiter yields a final empty column: "a,b," gives "a", "b" and "".
    if (*p == '\0') {
      columns->push_back(p);
      return;
    }
  }
}

void SplitCSVLine(char* line, std::vector<char*>* columns) {
  SplitCSVLineWithDelimiter(line, ',', columns);
}

void SplitCSVLineWithDelimiterForStrings(absl::string_view line, char delimiter,
                                         std::vector<std::string>* columns) {
  // The fields point into this copy, so each one is copied into a std::string before the copy is
  // freed. If no copy is made, nothing is appended.
  const std::unique_ptr<char[]> copy(
      strndup_with_new(line.data(), line.size()));
  if (copy == nullptr) return;
  std::vector<char*> fields;
  SplitCSVLineWithDelimiter(copy.get(), delimiter, &fields);
  for (const char* field : fields) columns->emplace_back(field);
}

bool DictionaryParse(
    absl::string_view text,
    absl::FunctionRef<void(absl::string_view key, absl::string_view value)>
        callback) {
  // Text with a null data pointer counts as an empty dictionary. A non-null empty text instead
  // splits into one empty entry, which has no colon and so fails.
  if (text.data() == nullptr) return true;
  for (const absl::string_view entry : absl::StrSplit(text, ',')) {
    // Each entry needs exactly one colon: "a:b,c:d" gives ("a","b") and ("c","d"), but "a:b:c"
    // fails. Callbacks for earlier entries have already run when a later entry fails.
    const size_t colon = entry.find(':');
    if (colon == absl::string_view::npos ||
        entry.find(':', colon + 1) != absl::string_view::npos) {
      return false;
    }
    callback(entry.substr(0, colon), entry.substr(colon + 1));
  }
  return true;
}

bool DictionaryParse(absl::string_view text,
                     std::vector<std::pair<std::string, std::string>>* items) {
  return DictionaryParse(
      text, [items](absl::string_view key, absl::string_view value) {
        items->emplace_back(std::string(key), std::string(value));
      });
}

bool SplitStringIntoKeyValues(absl::string_view line,
                              absl::string_view key_value_delimiters,
                              absl::string_view value_value_delimiters,
                              std::string* key,
                              std::vector<std::string>* values) {
  // Both outputs are cleared first. After a failure `key` may still hold the part before the
  // delimiter.
  key->clear();
  values->clear();
  // With key delimiters " =" and value delimiters ",", "k = v1,v2" gives key "k" and values "v1"
  // and "v2". The whole run of key delimiters after the key is skipped, and a line that ends in
  // that run fails.
  const size_t split = line.find_first_of(key_value_delimiters);
  if (split == absl::string_view::npos) return false;
  key->assign(line.data(), split);
  const size_t rest = line.find_first_not_of(key_value_delimiters, split);
  if (rest == absl::string_view::npos) return false;
  const absl::string_view remainder = line.substr(rest);
  // With no value delimiters, the whole remainder becomes a single value.
  if (value_value_delimiters.empty()) {
    values->emplace_back(remainder);
    return true;
  }
  for (const absl::string_view piece :
       absl::StrSplit(remainder, absl::ByAnyChar(value_value_delimiters),
                      absl::SkipEmpty())) {
    values->emplace_back(piece);
  }
  // Empty pieces are skipped, so a remainder such as ",," yields no values and fails.
  return !values->empty();
}

bool SplitStringIntoKeyValuePairs(
    absl::string_view line, absl::string_view key_value_delimiters,
    absl::string_view pair_delimiters,
    std::vector<std::pair<std::string, std::string>>* pairs) {
  pairs->clear();
  std::vector<absl::string_view> pieces;
  // With no pair delimiters, the whole line is one pair.
  if (pair_delimiters.empty()) {
    pieces.push_back(line);
  } else {
    pieces = absl::StrSplit(line, absl::ByAnyChar(pair_delimiters),
                            absl::SkipEmpty());
  }
  bool all_split = true;
  std::string key;
  std::vector<std::string> values;
  for (const absl::string_view piece : pieces) {
    // Every piece adds a pair even when it fails. A piece with no key delimiter gives ("", ""),
    // and a key with nothing after it gives (key, "").
    if (!SplitStringIntoKeyValues(piece, key_value_delimiters, "", &key,
                                  &values)) {
      all_split = false;
    }
    pairs->emplace_back(key, values.empty() ? std::string() : values[0]);
  }
  return all_split;
}

std::string SplitOneStringToken(const char** source, const char* delimiters) {
  if (*source == nullptr) return std::string();
  const char* start = *source;
  // A single delimiter uses strchr and a set uses strpbrk. For an empty set, delimiters[1] is
  // never read, strpbrk finds nothing, and the whole rest is returned.
  const char* end = delimiters[0] != '\0' && delimiters[1] == '\0'
                        ? std::strchr(start, delimiters[0])
                        : std::strpbrk(start, delimiters);
  // This is the last token, so the cursor becomes null.
  if (end == nullptr) {
    *source = nullptr;
    return std::string(start);
  }
  *source = end + 1;
  return std::string(start, end);
}

bool SplitOneIntToken(const char** source, const char* delimiters,
                      int32_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToInt32<0>);
}

bool SplitOneInt32Token(const char** source, const char* delimiters,
                        int32_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToInt32<0>);
}

bool SplitOneUint32Token(const char** source, const char* delimiters,
                         uint32_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToUint32<0>);
}

bool SplitOneInt64Token(const char** source, const char* delimiters,
                        int64_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToInt64<0>);
}

bool SplitOneUint64Token(const char** source, const char* delimiters,
                         uint64_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToUint64<0>);
}

bool SplitOneDoubleToken(const char** source, const char* delimiters,
                         double* value) {
  return SplitOneNumberToken(source, delimiters, value, ToDouble);
}

bool SplitOneFloatToken(const char** source, const char* delimiters,
                        float* value) {
  return SplitOneNumberToken(source, delimiters, value, ToFloat);
}

bool SplitOneDecimalIntToken(const char** source, const char* delimiters,
                             int32_t* value) {
  // Base 10, so "010" reads as ten rather than as octal eight.
  return SplitOneNumberToken(source, delimiters, value, ToInt32<10>);
}

bool SplitOneDecimalInt32Token(const char** source, const char* delimiters,
                               int32_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToInt32<10>);
}

bool SplitOneDecimalUint32Token(const char** source, const char* delimiters,
                                uint32_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToUint32<10>);
}

bool SplitOneDecimalInt64Token(const char** source, const char* delimiters,
                               int64_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToInt64<10>);
}

bool SplitOneDecimalUint64Token(const char** source, const char* delimiters,
                                uint64_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToUint64<10>);
}

bool SplitOneHexUint32Token(const char** source, const char* delimiters,
                            uint32_t* value) {
  // strtoul with base 16 also accepts an optional "0x" prefix.
  return SplitOneNumberToken(source, delimiters, value, ToUint32<16>);
}

bool SplitOneHexUint64Token(const char** source, const char* delimiters,
                            uint64_t* value) {
  return SplitOneNumberToken(source, delimiters, value, ToUint64<16>);
}

bool SplitRange(absl::string_view text, int32_t* from, int32_t* to) {
  // Only the text before the first white space is parsed, so "3-7 rest" reads "3-7".
  text = text.substr(
      0, std::find_if(text.begin(), text.end(), [](char c) {
           return absl::ascii_isspace(static_cast<unsigned char>(c));
         }) - text.begin());
  // A side left empty keeps its output unchanged: "5" sets only from, and "3-" sets only from to
  // 3. "-7" sets only to, to 7, because the dash is read as the separator. On a bad `after`, *from
  // may already have been set.
  const size_t dash = text.find('-');
  const absl::string_view before = text.substr(0, dash);
  const absl::string_view after = dash == absl::string_view::npos
                                      ? absl::string_view()
                                      : text.substr(dash + 1);
  int32_t value;
  if (!before.empty()) {
    if (!absl::SimpleAtoi(before, &value)) return false;
    *from = value;
  }
  if (!after.empty()) {
    if (!absl::SimpleAtoi(after, &value)) return false;
    *to = value;
  }
  return true;
}

const char* SplitLeadingDec32Values(const char* text,
                                    std::vector<int32_t>* values) {
  return SplitLeadingDecValues(text, values, strto32_adapter);
}

const char* SplitLeadingDec64Values(const char* text,
                                    std::vector<int64_t>* values) {
  return SplitLeadingDecValues(text, values, std::strtoll);
}

namespace {

// Walks `text` cutting at the bytes `delimiter_check` accepts, with backslash
// escapes, and hands every piece to `emit`.
template <typename IsDelimiter, typename Emit>
void SplitEscaped(absl::string_view text, IsDelimiter delimiter_check,
                  Emit emit) {
  // A backslash cannot be a delimiter, since it marks escapes. The raw check stops the process
  // otherwise.
  ABSL_RAW_CHECK(!delimiter_check('\\'), "\\ is not allowed as a delimiter.");
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A backslash before another backslash or before a delimiter is dropped, and before any other
    // byte it is kept. With ',': `a\,b,c` gives "a,b" and "c", while `a\nb` stays as it is. A lone
    // trailing backslash is kept as an ordinary byte.
    if (c == '\\' && i + 1 < text.size()) {
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next != '\\' && !delimiter_check(next)) piece.push_back('\\');
      piece.push_back(static_cast<char>(next));
      ++i;
    } else if (delimiter_check(c)) {
      emit(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(static_cast<char>(c));
    }
  }
  // The last piece is always emitted. Empty text therefore yields one empty piece, which the
  // AllowEmpty sinks keep and the others drop.
  emit(std::move(piece));
}

auto ByteIs(unsigned char delimiter) {
  return [delimiter](unsigned char c) { return c == delimiter; };
}
auto InSet(const CharSet& delimiters) {
  // The predicate holds a reference to `delimiters`, so it must not be used after the set is gone.
  return [&delimiters](unsigned char c) { return delimiters.contains(c); };
}
auto AppendNonEmpty(std::vector<std::string>* result) {
  return [result](std::string piece) {
    if (!piece.empty()) result->push_back(std::move(piece));
  };
}
auto AppendAll(std::vector<std::string>* result) {
  return [result](std::string piece) { result->push_back(std::move(piece)); };
}
auto InsertNonEmpty(std::set<std::string>* result) {
  return [result](std::string piece) {
    if (!piece.empty()) result->insert(std::move(piece));
  };
}

// The brackets of a structured line: the closing symbol each byte opens
// (-1 for none) and the set of closing symbols.
struct Symbols {
  // The pairs are read two bytes at a time: "()[]" makes '(' close with ')' and '[' with ']'. An
  // odd last byte pairs with itself, so in "()\"" a quote opens and closes with a quote.
  explicit Symbols(absl::string_view pairs) {
    std::fill(std::begin(closer_of), std::end(closer_of), -1);
    size_t i = 0;
    for (; i + 1 < pairs.size(); i += 2) Add(pairs[i], pairs[i + 1]);
    if (i < pairs.size()) Add(pairs[i], pairs[i]);
  }
  void Add(char open, char close) {
    // A later pair with the same opening byte overwrites the earlier closer.
    closer_of[static_cast<unsigned char>(open)] = static_cast<unsigned char>(close);
    closers.Add(static_cast<unsigned char>(close));
  }
  // -1 means the byte opens nothing. Any other entry is a closing byte value from 0 to 255.
  int closer_of[256];
  CharSet closers;
};

// Walks [begin, end) and calls `on_delimiter` with the position of every
// delimiter outside symbols. Returns the position of a stray closing symbol,
// `end` when symbols remain open, or null.
template <typename OnDelimiter>
const char* WalkStructured(const char* begin, const char* end, char delimiter,
                           absl::string_view symbol_pairs, bool escapes,
                           OnDelimiter on_delimiter) {
  const Symbols symbols(symbol_pairs);
  std::vector<char> expected;
  for (const char* p = begin; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // An escape skips the next byte, so an escaped delimiter or symbol has no effect. A trailing
    // backslash skips nothing.
    if (escapes && c == '\\') {
      if (p + 1 < end) ++p;
    } else if (c == static_cast<unsigned char>(delimiter) && expected.empty()) {
      on_delimiter(p);
    } else if (!expected.empty() && *p == expected.back()) {
      expected.pop_back();
    } else if (symbols.closer_of[c] >= 0) {
      expected.push_back(static_cast<char>(symbols.closer_of[c]));
    } else if (symbols.closers.contains(c)) {
      return p;
    }
  }
  // Symbols still open at the end are reported as `end`.
  return expected.empty() ? nullptr : end;
}

char* SplitStructuredInPlace(char* line, char delimiter,
                             absl::string_view symbol_pairs, bool escapes,
                             std::vector<char*>* cols) {
  ABSL_RAW_CHECK(cols != nullptr, "cols != nullptr");
  // The line start is always the first column, so there is at least one column, even for an empty
  // line.
  cols->push_back(line);
  const char* error = WalkStructured(
      line, line + std::strlen(line), delimiter, symbol_pairs, escapes,
      [line, cols](const char* p) {
        // Converts the const position back into the mutable line through its offset.
        char* at = line + (p - line);
        *at = '\0';
        cols->push_back(at + 1);
      });
  // For unclosed symbols, this is the position of the line's terminating NUL.
  return error == nullptr ? nullptr : line + (error - line);
}

bool SplitStructuredView(absl::string_view line, char delimiter,
                         absl::string_view symbol_pairs, bool escapes,
                         std::vector<absl::string_view>* columns) {
  // `start` is where the current column begins. Each delimiter closes that column, and the final
  // column is appended even after an error.
  const char* start = line.data();
  const char* error = WalkStructured(
      line.data(), line.data() + line.size(), delimiter, symbol_pairs, escapes,
      [&start, columns](const char* p) {
        columns->emplace_back(start, static_cast<size_t>(p - start));
        start = p + 1;
      });
  columns->emplace_back(start,
                        static_cast<size_t>(line.data() + line.size() - start));
  return error == nullptr;
}

// The position at which a line of `text` is cut: the white space nearest
// before `cut` (inclusive) that lies above `limit` - 12 when `cut` is 12 or
// more (above 0 otherwise), else `cut` itself.
size_t CutAtBlank(absl::string_view text, size_t cut, int64_t limit) {
  // Worked example: with cut 20 and limit 20 the search runs from 20 down to 9. Position `cut`
  // itself is the byte just past the line, and position `lowest` is never checked. When cut is
  // below 12, the search goes down to 1.
  const int64_t lowest = cut >= 12 ? limit - 12 : 0;
  for (int64_t i = static_cast<int64_t>(cut); i > lowest; --i) {
    if (absl::ascii_isspace(static_cast<unsigned char>(text[static_cast<size_t>(i)]))) {
      return static_cast<size_t>(i);
    }
  }
  return cut;
}

}  // namespace

void SplitStringWithEscaping(absl::string_view text, unsigned char delimiter,
                             std::vector<std::string>* result) {
  SplitEscaped(text, ByteIs(delimiter), AppendNonEmpty(result));
}
void SplitStringWithEscaping(absl::string_view text, const CharSet& delimiters,
                             std::vector<std::string>* result) {
  SplitEscaped(text, InSet(delimiters), AppendNonEmpty(result));
}
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       unsigned char delimiter,
                                       std::vector<std::string>* result) {
  SplitEscaped(text, ByteIs(delimiter), AppendAll(result));
}
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       const CharSet& delimiters,
                                       std::vector<std::string>* result) {
  SplitEscaped(text, InSet(delimiters), AppendAll(result));
}
void SplitStringWithEscapingToSet(absl::string_view text,
                                  unsigned char delimiter,
                                  std::set<std::string>* result) {
  SplitEscaped(text, ByteIs(delimiter), InsertNonEmpty(result));
}
void SplitStringWithEscapingToSet(absl::string_view text,
                                  const CharSet& delimiters,
                                  std::set<std::string>* result) {
  SplitEscaped(text, InSet(delimiters), InsertNonEmpty(result));
}

char* SplitStructuredLine(char* line, char delimiter,
                          absl::string_view symbol_pairs,
                          std::vector<char*>* columns) {
  return SplitStructuredInPlace(line, delimiter, symbol_pairs, false, columns);
}
char* SplitStructuredLineWithEscapes(char* line, char delimiter,
                                     absl::string_view symbol_pairs,
                                     std::vector<char*>* columns) {
  return SplitStructuredInPlace(line, delimiter, symbol_pairs, true, columns);
}
bool SplitStructuredLine(absl::string_view line, char delimiter,
                         absl::string_view symbol_pairs,
                         std::vector<absl::string_view>* columns) {
  return SplitStructuredView(line, delimiter, symbol_pairs, false, columns);
}
bool SplitStructuredLineWithEscapes(absl::string_view line, char delimiter,
                                    absl::string_view symbol_pairs,
                                    std::vector<absl::string_view>* columns) {
  return SplitStructuredView(line, delimiter, symbol_pairs, true, columns);
}

// The three bytes of this marker are the ones reserved below when width or max_length is at least
// 4.
const char kCutStr[] = "...";

void SplitStringToLines(absl::string_view text, int32_t width,
                        int32_t max_lines, std::vector<std::string>* lines) {
  // A width of 0 or less appends nothing, not even the text.
  if (width <= 0) return;
  const size_t limit = static_cast<size_t>(width);
  int32_t count = 0;
  while (text.size() > limit) {
    // Only the line numbered max_lines is marked with "...", and only when width is at least 4.
    // With max_lines of 0 or less, no line is marked and there is no limit.
    const bool last = count == max_lines - 1;
    const bool marked = last && width >= 4;
    // Worked example: with width 10, "hello world again" cuts at the space at 5, giving "hello".
    // The next cut gives " world", and " again" (6 bytes) fits. The blank where a cut falls starts
    // the next line.
    const size_t cut = CutAtBlank(text, marked ? limit - 3 : limit, width);
    std::string line(text.substr(0, cut));
    if (marked) line += kCutStr;
    lines->push_back(std::move(line));
    text.remove_prefix(cut);
    ++count;
    // After max_lines lines the rest of the text is dropped.
    if (max_lines > 0 && count >= max_lines) return;
  }
  // The remainder fits within width, so it becomes the final line.
  lines->emplace_back(text);
}

void ClipString(std::string* text, int64_t max_length) {
  // A negative max_length converts to a huge unsigned value, so the text is left unchanged.
  if (text->size() <= static_cast<uint64_t>(max_length)) return;
  // Worked example: with max_length 10, "hello wonderful world" starts at cut 7 and moves back to
  // the space at 5, giving "hello...".
  const size_t cut = CutAtBlank(
      *text, static_cast<size_t>(max_length < 4 ? max_length : max_length - 3),
      max_length);
  text->resize(cut);
  // Below 4, the text is only truncated, without the marker.
  if (max_length >= 4) text->append(kCutStr);
}

}  // namespace TESSELOx_strings
