// Editing of std::string and C strings, and C-string search: stripping and
// trimming, removal of chosen bytes, bounded and case-insensitive substring
// search, prefix and suffix tests, identifier and word scanning, delimited
// lists, key-ordering helpers and line reading.
//
// Functions on counted texts never read past the count; functions on C
// strings never read past the terminating NUL (nor past a count they are
// given). Case-insensitive means ASCII letters only.
#ifndef STRINGS_UTIL_H_
#define STRINGS_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "absl/base/attributes.h"
#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

// Removes a final "\n" or "\r\n"; returns whether anything was removed.
bool StripTrailingNewline(std::string* s);

// Removes every span from a `left` byte to the next `right` byte, both
// included, as long as one is found; a `left` with no `right` after it and
// everything after it stay.
void StripBrackets(char left, char right, std::string* s);
void StripCurlyBraces(std::string* s);

// Removes every span from "<" to the next ">"; an unclosed "<" cuts the text
// there.
void StripMarkupTags(std::string* s);
std::string OutputWithMarkupTagsStripped(const std::string& s);

// Remove the leading (trailing) bytes that occur in `remove`; return how many
// were removed. The view forms narrow the view.
size_t TrimStringLeft(std::string* s, absl::string_view remove);
size_t TrimStringRight(std::string* s, absl::string_view remove);
size_t TrimStringLeft(absl::string_view* s, absl::string_view remove);
size_t TrimStringRight(absl::string_view* s, absl::string_view remove);

// Narrows `text` past its leading ASCII white space; returns how many bytes
// were skipped.
size_t RemoveLeadingWhitespace(absl::string_view* text);

// Remove every `c` from the C string `s` (from the `n` bytes at `s`) in
// place; return the new length. memrm writes no terminator.
size_t strrm(char* s, char c);
int64_t memrm(char* s, int64_t n, char c);
// Remove every byte that occurs in `chars`; return the new length.
size_t strrmm(char* s, const char* chars);
size_t strrmm(std::string* s, const std::string& chars);

// From index `start` on (negative counts as 0), shortens every run of `c` to
// one; returns how many bytes were removed.
int64_t StripDupCharacters(std::string* s, char c, int64_t start);

// Drops leading and trailing runs of bytes that occur in `remove` and
// replaces every inner run by the first byte of `remove`.
void TrimRunsInString(std::string* s, absl::string_view remove);

// Removes every NUL byte.
void RemoveNullsInString(std::string* s);

// Whether every byte lies in 0x20..0x7E.
bool IsPrint(absl::string_view s);

// The first run of non-white-space bytes, empty when there is none.
absl::string_view ScanForFirstWord(absl::string_view s);

// The first line ending: "\n" or a lone "\r" (one byte) or "\r\n" (two); an
// empty view at the end of `s` when there is none.
absl::string_view FindEol(absl::string_view s);

// Whether `s` holds any ASCII white space.
bool ContainsWhitespace(absl::string_view s);

}  // namespace TESSELOx_strings

// The first occurrence of `needle` that lies wholly within the first `n`
// bytes of `haystack` (the search also ends at a NUL); `haystack` for an
// empty needle, null when there is none.
const char* strnstr(const char* haystack, const char* needle, size_t n);

// The byte after `prefix` when the `slen` bytes at `s` begin with the `plen`
// bytes of `prefix` (ignoring case in the second form), else null.
const char* strnprefix(const char* s, size_t slen, const char* prefix,
                       size_t plen);
const char* strncaseprefix(const char* s, size_t slen, const char* prefix,
                           size_t plen);

// The start of the suffix within `s` when the `slen` bytes at `s` end with
// the `xlen` bytes of `suffix` (ignoring case in the second form), else null.
const char* strnsuffix(const char* s, size_t slen, const char* suffix,
                       size_t xlen);
const char* strncasesuffix(const char* s, size_t slen, const char* suffix,
                           size_t xlen);
// The same for C strings, ignoring case.
char* strcasesuffix(char* s, const char* suffix);

// The `n`-th occurrence of `c` in `s`, or null when there are fewer; `s`
// itself when `s` is null or `n` is 0 or less.
const char* strchrnth(const char* s, char c, int n);

// The `n`-th occurrence of `c` when `n` > 0 and it exists, else the last
// occurrence (null when none); null for a null `s`.
const char* AdjustedLastPos(const char* s, char c, int n);

// Whether all `n` bytes at `s` are below 0x80.
bool IsAscii(const char* s, int64_t n);

// The first occurrence of `needle` in `haystack` ignoring case (within the
// first `n` bytes in the second form); `haystack` for an empty needle, null
// when there is none.
const char* gstrcasestr(const char* haystack, const char* needle);
const char* gstrncasestr(const char* haystack, const char* needle, size_t n);

// The start of the first text `prefix`, `delimiter`, `suffix` within the
// first `n` bytes of `s`, the prefix and suffix compared ignoring case (either
// may be null or empty); null when there is none.
const char* gstrncasestr_split(const char* s, const char* prefix,
                               char delimiter, const char* suffix, size_t n);

// The first match of `needle` in `haystack` comparing only letters and
// digits, ignoring case, and skipping every other byte on both sides; points
// at the first letter or digit of the match. `haystack` when the needle holds
// no letter or digit; null when there is no match.
const char* strcasestr_alnum(const char* haystack, const char* needle);

// The number of occurrences of `substring` in `text`, overlapping ones
// counted. `substring` must not be empty (else the process stops).
int64_t CountSubstring(absl::string_view text, absl::string_view substring);

// The first place where `item` is a whole element of the `delimiter`-
// separated `list`: `list` for an empty item, null when it is not an element
// or either argument is null.
const char* strstr_delimited(const char* list, const char* item,
                             char delimiter);

// The next token of `*sp` up to any byte of `delimiters`: the delimiter is
// overwritten by a NUL and `*sp` moved past it, or set to null after the last
// token. Null when `*sp` is null.
char* gstrsep(char** sp, const char* delimiters);

// Copies made with new[] (delete[] them), or null for null: of the C string
// `s`; of `n` bytes of `s`, NUL-padded past its end, plus a terminator.
char* strdup_with_new(const char* s);
char* strndup_with_new(const char* s, size_t n);

// The first non-white-space byte of `s`, with `*end_ptr` set to the white
// space or NUL after the word; null when there is no word. `end_ptr` must not
// be null (else the process stops).
const char* ScanForFirstWord(const char* s, const char** end_ptr);

// Past the identifier (a letter or "_", then letters, digits and "_") at the
// start of `s`, or null when `s` does not begin with one.
const char* AdvanceIdentifier(const char* s);
// Whether `s` is exactly one identifier.
bool IsIdentifier(const char* s);
// Moves `s` past the identifier it begins with; false (unchanged) when none.
bool AdvanceIdentifier(absl::string_view* s);
bool IsIdentifier(absl::string_view s);

// Inserts `separator` after every `interval` bytes, never at the end
// ("abcdef", 2, "-" gives "ab-cd-ef"); nothing when `interval` is 0 or less
// or either text is empty.
void UniformInsertString(std::string* s, int64_t interval,
                         const char* separator);

// Index of the `n`-th occurrence of `c` from the start (from the end), or
// npos when there are fewer or `n` is 0 or less.
size_t FindNth(absl::string_view s, char c, int n);
size_t ReverseFindNth(absl::string_view s, char c, int n);

// Whether `s` is only ASCII white space (true for the empty text).
bool OnlyWhitespace(absl::string_view s);

// Key ordering. PrefixSuccessor turns `s` into the shortest string greater
// than every string that starts with `s`: trailing 0xFF bytes are dropped and
// the last remaining byte incremented; empty when none remains (no such
// string exists). ImmediateSuccessor is the smallest string greater than `s`.
void PrefixSuccessor(std::string* s);
std::string ImmediateSuccessor(absl::string_view s);
// A short `separator` with start <= separator < limit when start < limit
// (byte-wise); `start` itself when no shorter one is found.
void FindShortestSeparator(absl::string_view start, absl::string_view limit,
                           std::string* separator);

// vsnprintf into `buffer`: the length written, or 0 when the output was cut
// off or formatting failed.
int SafeSnprintf(char* buffer, size_t size, const char* format, ...)
    ABSL_PRINTF_ATTRIBUTE(3, 4);

// Replaces `*line` with the bytes of `file` up to `delimiter` (true; the
// delimiter is read but not stored) or up to the end of the file or an error
// (false). Only delimiters below 0x80 can match.
bool GetlineFromStdioFile(FILE* file, std::string* line, char delimiter);

#endif  // STRINGS_UTIL_H_
