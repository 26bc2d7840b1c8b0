// Line parsers: splitting CSV lines (the inverse of strings/join.h),
// dictionaries of "key:value" entries, key/value lists with chosen
// delimiters, one typed token at a time off a C string, integer ranges and
// runs of decimal numbers; splitting with backslash escapes, outside
// brackets and quotes, and into lines of a maximum width.
//
// Malformed input gives false (or stops at the position returned); nothing
// is read past the end of the text.
#ifndef STRINGS_SPLIT_H_
#define STRINGS_SPLIT_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "strings/charset.h"

namespace TESSELOx_strings {

// Splits the NUL-terminated `line` in place (it writes NULs into it) and
// appends a pointer to each field to `columns`. Fields are cut at
// `delimiter`; white space (other than the delimiter) around them is
// dropped. With the delimiter ",", a field that begins with a double quote
// runs to the next double quote that is not doubled, "" standing for one ";
// anything after the closing quote up to the next "," is dropped. An empty
// line gives no field; "a," gives "a" and "".
void SplitCSVLineWithDelimiter(char* line, char delimiter,
                               std::vector<char*>* columns);
void SplitCSVLine(char* line, std::vector<char*>* columns);
// The same on a private copy of `line` (up to an embedded NUL); appends the
// fields.
void SplitCSVLineWithDelimiterForStrings(absl::string_view line, char delimiter,
                                         std::vector<std::string>* columns);

// Calls `callback` with each entry of the ","-separated `text`, an entry
// being a key and a value separated by exactly one ":" (nothing trimmed).
// False at the first malformed entry (after the calls for the ones before);
// an empty entry (so also an empty text, or a trailing ",") is malformed. A
// default-constructed view is no text: true and no call.
bool DictionaryParse(
    absl::string_view text,
    absl::FunctionRef<void(absl::string_view key, absl::string_view value)>
        callback);
bool DictionaryParse(absl::string_view text,
                     std::vector<std::pair<std::string, std::string>>* items);

// Replaces `*key` with the text of `line` before its first byte of
// `key_value_delimiters`, and `*values` with the rest after any run of those
// bytes: one value when `value_value_delimiters` is empty, else the non-empty
// pieces between bytes of `value_value_delimiters`. False when there is no
// key-value delimiter or no value.
bool SplitStringIntoKeyValues(absl::string_view line,
                              absl::string_view key_value_delimiters,
                              absl::string_view value_value_delimiters,
                              std::string* key,
                              std::vector<std::string>* values);

// Replaces `*pairs` with a (key, value) pair for each non-empty piece of
// `line` between bytes of `pair_delimiters` (the whole line when that is
// empty), split as SplitStringIntoKeyValues does. A piece that fails still
// adds its pair (empty texts where nothing was found); the result is whether
// every piece succeeded. "a=1;b;c=" gives (a, 1), ("", ""), (c, "") and
// false.
bool SplitStringIntoKeyValuePairs(
    absl::string_view line, absl::string_view key_value_delimiters,
    absl::string_view pair_delimiters,
    std::vector<std::pair<std::string, std::string>>* pairs);

// Takes the text of `*source` up to its first byte of `delimiters` and moves
// `*source` past that byte, or sets it to null when no delimiter follows. A
// null `*source` gives the empty text.
std::string SplitOneStringToken(const char** source, const char* delimiters);

// Convert the number at `*source` into `*value` (stored also on failure).
// True when it is followed by the end of the text (`*source` becomes null) or
// by a byte of `delimiters` (`*source` moves past it); false, with `*source`
// unchanged, when there is no number or another byte follows, or when
// `*source` is null. The plain forms take a "0x" prefix as hexadecimal and a
// leading "0" as octal; the 32-bit forms saturate.
bool SplitOneIntToken(const char** source, const char* delimiters,
                      int32_t* value);
bool SplitOneInt32Token(const char** source, const char* delimiters,
                        int32_t* value);
bool SplitOneUint32Token(const char** source, const char* delimiters,
                         uint32_t* value);
bool SplitOneInt64Token(const char** source, const char* delimiters,
                        int64_t* value);
bool SplitOneUint64Token(const char** source, const char* delimiters,
                         uint64_t* value);
bool SplitOneDoubleToken(const char** source, const char* delimiters,
                         double* value);
bool SplitOneFloatToken(const char** source, const char* delimiters,
                        float* value);
bool SplitOneDecimalIntToken(const char** source, const char* delimiters,
                             int32_t* value);
bool SplitOneDecimalInt32Token(const char** source, const char* delimiters,
                               int32_t* value);
bool SplitOneDecimalUint32Token(const char** source, const char* delimiters,
                                uint32_t* value);
bool SplitOneDecimalInt64Token(const char** source, const char* delimiters,
                               int64_t* value);
bool SplitOneDecimalUint64Token(const char** source, const char* delimiters,
                                uint64_t* value);
bool SplitOneHexUint32Token(const char** source, const char* delimiters,
                            uint32_t* value);
bool SplitOneHexUint64Token(const char** source, const char* delimiters,
                            uint64_t* value);

// Reads "from-to" from `text` up to its first white space: each side, when
// not empty, must be a whole signed decimal int32 and is stored; an empty
// side leaves its output unchanged. "3-7", "5", "5-", "-5" (only `*to`) and
// "3--5" (3 and -5) are ranges; false for anything else.
bool SplitRange(absl::string_view text, int32_t* from, int32_t* to);

// Appends the decimal numbers at the start of `text` for as long as each is
// followed by white space (32-bit values clamped); returns the position just
// past the last number read, or `text` when there is none.
const char* SplitLeadingDec32Values(const char* text,
                                    std::vector<int32_t>* values);
const char* SplitLeadingDec64Values(const char* text,
                                    std::vector<int64_t>* values);

// Splitting at delimiters that a backslash escapes: "\\" and a backslash
// before a delimiter stand for that byte; a backslash before any other byte
// stays as written. A backslash delimiter is a fatal error. Pieces are
// appended to `result`; the plain forms skip empty pieces, the AllowEmpty
// forms keep them (an empty text then gives one empty piece).
void SplitStringWithEscaping(absl::string_view text, unsigned char delimiter,
                             std::vector<std::string>* result);
void SplitStringWithEscaping(absl::string_view text, const CharSet& delimiters,
                             std::vector<std::string>* result);
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       unsigned char delimiter,
                                       std::vector<std::string>* result);
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       const CharSet& delimiters,
                                       std::vector<std::string>* result);
void SplitStringWithEscapingToSet(absl::string_view text,
                                  unsigned char delimiter,
                                  std::set<std::string>* result);
void SplitStringWithEscapingToSet(absl::string_view text,
                                  const CharSet& delimiters,
                                  std::set<std::string>* result);

// Splits a line at `delimiter` where it stands outside brackets and quotes.
// `symbol_pairs` lists opening and closing symbols two bytes at a time
// ("()[]{}"); a last unpaired byte is a symbol that closes itself (a quote).
// The WithEscapes forms treat the byte after a backslash as ordinary (both
// stay in the column).
//
// The char* forms write NULs over the delimiters of `line` and append the
// start of every column to `columns` (not null); they return null on
// success, else the position of a stray closing symbol or of the line's
// terminating NUL when symbols remain open. The string_view forms append
// views and return whether the line was well formed.
char* SplitStructuredLine(char* line, char delimiter,
                          absl::string_view symbol_pairs,
                          std::vector<char*>* columns);
char* SplitStructuredLineWithEscapes(char* line, char delimiter,
                                     absl::string_view symbol_pairs,
                                     std::vector<char*>* columns);
bool SplitStructuredLine(absl::string_view line, char delimiter,
                         absl::string_view symbol_pairs,
                         std::vector<absl::string_view>* columns);
bool SplitStructuredLineWithEscapes(absl::string_view line, char delimiter,
                                    absl::string_view symbol_pairs,
                                    std::vector<absl::string_view>* columns);

// Marks text cut off by the two functions below.
extern const char kCutStr[];

// Appends to `lines` the text broken into lines of at most `width` bytes,
// cut at white space where some lies within the last 12 bytes of a line (a
// line after the first may begin with that white space). With `max_lines`
// positive, at most that many lines; the last one, when text remains and
// `width` is at least 4, ends with "..." within the width. Nothing for a
// width of 0 or less.
void SplitStringToLines(absl::string_view text, int32_t width,
                        int32_t max_lines, std::vector<std::string>* lines);

// Shortens a text longer than `max_length` by the rule of the last line of
// SplitStringToLines. A negative length leaves the text alone.
void ClipString(std::string* text, int64_t max_length);

}  // namespace TESSELOx_strings

#endif  // STRINGS_SPLIT_H_
