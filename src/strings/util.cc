/*
 * Implements the string helpers declared in util.h, several of them as global C functions outside
 * the namespace that call into it. Most in-place editors use one compacting pattern: a read index
 * runs ahead of a write index, kept bytes are copied down, and the text is then resized or
 * NUL-terminated at the write index. Two private helpers, RemoveSpans and RemoveIf, carry that
 * pattern for the bracket, tag and byte-removal functions. Byte sets are built into a CharSet per
 * call, and substring and case-insensitive comparisons go to memmatch, int_memmatch and
 * memcasecmp.
 */
#include "strings/util.h"

#include <cstdarg>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/ascii.h"
#include "base/logging.h"
#include "strings/charset.h"
#include "strings/memutil.h"

namespace TESSELOx_strings {
namespace {

bool IsSpace(char c) {
  // The cast keeps bytes at or above 0x80 from reaching the ASCII tests as negative values where
  // char is signed.
  return absl::ascii_isspace(static_cast<unsigned char>(c));
}
bool IsAlnum(char c) {
  return absl::ascii_isalnum(static_cast<unsigned char>(c));
}
char ToLower(char c) {
  return absl::ascii_tolower(static_cast<unsigned char>(c));
}
bool IsWordByte(char c) { return IsAlnum(c) || c == '_'; }
// Lets callers treat a null C string as an empty one.
size_t LengthOrZero(const char* s) { return s == nullptr ? 0 : std::strlen(s); }

// Removes every span from `left` to the next `right`. A `left` without a
// `right` after it keeps the rest of the text, or cuts it with `cut_unclosed`.
void RemoveSpans(char left, char right, bool cut_unclosed, std::string* s) {
  // `out` never passes `in`, so copying down never overwrites a byte not yet read.
  size_t out = 0;
  size_t in = 0;
  const size_t n = s->size();
  while (in < n) {
    if ((*s)[in] == left) {
      // The search starts after the opening byte, so "<>" is closed by its own ">".
      const size_t close = s->find(right, in + 1);
      if (close == std::string::npos) {
        if (!cut_unclosed) {
          // Bytes from `in` on have not been shifted yet; erasing the gap [out, in) joins them to
          // the kept prefix. For "a{b}c{d" with '{' and '}', out is 2 and in is 5, and erase(2, 3)
          // leaves "ac{d".
          s->erase(out, in - out);
          return;
        }
        // Breaking leaves the resize below to drop the unclosed byte and all that follows.
        break;
      }
      in = close + 1;
      continue;
    }
    (*s)[out++] = (*s)[in++];
  }
  s->resize(out);
}

// Removes in place the bytes for which `drop` is true; returns the new
// length.
template <typename Drop>
size_t RemoveIf(char* s, size_t n, Drop drop) {
  // Kept bytes keep their order; the caller decides whether to write a terminator at the returned
  // length.
  size_t out = 0;
  for (size_t in = 0; in < n; ++in) {
    if (!drop(s[in])) s[out++] = s[in];
  }
  return out;
}

}  // namespace

bool StripTrailingNewline(std::string* s) {
  if (s->empty() || s->back() != '\n') return false;
  s->pop_back();
  // A "\r" is removed only together with a following "\n"; a text ending in a lone "\r" is left
  // alone.
  if (!s->empty() && s->back() == '\r') s->pop_back();
  return true;
}

void StripBrackets(char left, char right, std::string* s) {
  RemoveSpans(left, right, false, s);
}

void StripCurlyBraces(std::string* s) { StripBrackets('{', '}', s); }

void StripMarkupTags(std::string* s) { RemoveSpans('<', '>', true, s); }

std::string OutputWithMarkupTagsStripped(const std::string& s) {
  std::string stripped(s);
  StripMarkupTags(&stripped);
  return stripped;
}

size_t TrimStringLeft(absl::string_view* s, absl::string_view remove) {
  const CharSet chars(remove);
  size_t n = 0;
  while (n < s->size() && chars.contains(static_cast<unsigned char>((*s)[n])))
    ++n;
  s->remove_prefix(n);
  return n;
}

size_t TrimStringRight(absl::string_view* s, absl::string_view remove) {
  const CharSet chars(remove);
  size_t n = 0;
  while (n < s->size() &&
         chars.contains(static_cast<unsigned char>((*s)[s->size() - 1 - n])))
    ++n;
  s->remove_suffix(n);
  return n;
}

size_t TrimStringLeft(std::string* s, absl::string_view remove) {
  absl::string_view view(*s);
  // The view form only counts here; the string is then edited by the same count.
  const size_t n = TrimStringLeft(&view, remove);
  s->erase(0, n);
  return n;
}

size_t TrimStringRight(std::string* s, absl::string_view remove) {
  absl::string_view view(*s);
  const size_t n = TrimStringRight(&view, remove);
  s->resize(view.size());
  return n;
}

size_t RemoveLeadingWhitespace(absl::string_view* text) {
  size_t n = 0;
  while (n < text->size() && IsSpace((*text)[n])) ++n;
  text->remove_prefix(n);
  return n;
}

size_t strrm(char* s, char c) {
  const size_t n = RemoveIf(s, std::strlen(s), [c](char b) { return b == c; });
  // The new length never exceeds the old one, so the terminator stays inside the original buffer.
  s[n] = '\0';
  return n;
}

int64_t memrm(char* s, int64_t n, char c) {
  // A length of zero or less returns 0 without touching `s`.
  if (n <= 0) return 0;
  return static_cast<int64_t>(
      RemoveIf(s, static_cast<size_t>(n), [c](char b) { return b == c; }));
}

size_t strrmm(char* s, const char* chars) {
  const CharSet drop(chars);
  const size_t n = RemoveIf(s, std::strlen(s), [&drop](char b) {
    return drop.contains(static_cast<unsigned char>(b));
  });
  s[n] = '\0';
  return n;
}

size_t strrmm(std::string* s, const std::string& chars) {
  const CharSet drop(chars);
  // For an empty string the length is 0, so RemoveIf reads and writes no byte.
  const size_t n = RemoveIf(&(*s)[0], s->size(), [&drop](char b) {
    return drop.contains(static_cast<unsigned char>(b));
  });
  s->resize(n);
  return n;
}

int64_t StripDupCharacters(std::string* s, char c, int64_t start) {
  // Bytes before `start` are never compared: for "x--" with start 2 the run is left as it is.
  const size_t first = start < 0 ? 0 : static_cast<size_t>(start);
  if (first >= s->size()) return 0;
  size_t out = first;
  for (size_t in = first; in < s->size(); ++in) {
    // A `c` is skipped only when the last byte written at or after `first` is also `c`. For
    // "a--b--" with '-' and start 0 the result is "a-b-" and 2 is returned.
    if ((*s)[in] == c && out > first && (*s)[out - 1] == c) continue;
    (*s)[out++] = (*s)[in];
  }
  const int64_t removed = static_cast<int64_t>(s->size() - out);
  s->resize(out);
  return removed;
}

void TrimRunsInString(std::string* s, absl::string_view remove) {
  // Returning early keeps `remove[0]` below from being read on an empty set.
  if (remove.empty()) return;
  const CharSet chars(remove);
  size_t out = 0;
  bool in_run = false;
  for (char b : *s) {
    if (chars.contains(static_cast<unsigned char>(b))) {
      in_run = true;
      continue;
    }
    // A pending run becomes one byte only between kept bytes: out is 0 before the first kept byte,
    // and a run at the end is never flushed. With " " as the set, "  a  b " becomes "a b". The
    // written byte stands for at least one dropped byte, so writes never overtake reads.
    if (in_run && out > 0) (*s)[out++] = remove[0];
    in_run = false;
    (*s)[out++] = b;
  }
  s->resize(out);
}

void RemoveNullsInString(std::string* s) {
  s->resize(RemoveIf(&(*s)[0], s->size(), [](char b) { return b == '\0'; }));
}

bool IsPrint(absl::string_view s) {
  for (char c : s) {
    // Bytes at or above 0x80 fail whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7E).
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

absl::string_view ScanForFirstWord(absl::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && IsSpace(s[begin])) ++begin;
  size_t end = begin;
  while (end < s.size() && !IsSpace(s[end])) ++end;
  // For a text of only white space, begin and end both reach the size and the result is empty.
  return s.substr(begin, end - begin);
}

absl::string_view FindEol(absl::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') return s.substr(i, 1);
    if (s[i] == '\r') {
      return s.substr(i, i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1);
    }
  }
  // The empty view still points at the end of `s`, so a caller can take its position.
  return s.substr(s.size());
}

bool ContainsWhitespace(absl::string_view s) {
  for (char c : s) {
    if (IsSpace(c)) return true;
  }
  return false;
}

}  // namespace TESSELOx_strings

const char* strnstr(const char* haystack, const char* needle, size_t n) {
  // strnlen caps the searched length at `n` or at the first NUL, whichever comes first.
  return TESSELOx_strings::memmatch(haystack, strnlen(haystack, n), needle,
                                    std::strlen(needle));
}

const char* strnprefix(const char* s, size_t slen, const char* prefix,
                       size_t plen) {
  // The length test comes first, so memcmp never reads past `slen` bytes.
  if (slen < plen || std::memcmp(s, prefix, plen) != 0) return nullptr;
  return s + plen;
}

const char* strncaseprefix(const char* s, size_t slen, const char* prefix,
                           size_t plen) {
  if (slen < plen || TESSELOx_strings::memcasecmp(s, prefix, plen) != 0)
    return nullptr;
  return s + plen;
}

const char* strnsuffix(const char* s, size_t slen, const char* suffix,
                       size_t xlen) {
  // Testing slen < xlen first keeps slen - xlen from wrapping around.
  if (slen < xlen || std::memcmp(s + slen - xlen, suffix, xlen) != 0)
    return nullptr;
  return s + slen - xlen;
}

const char* strncasesuffix(const char* s, size_t slen, const char* suffix,
                           size_t xlen) {
  if (slen < xlen ||
      TESSELOx_strings::memcasecmp(s + slen - xlen, suffix, xlen) != 0)
    return nullptr;
  return s + slen - xlen;
}

char* strcasesuffix(char* s, const char* suffix) {
  const size_t slen = std::strlen(s);
  const size_t xlen = std::strlen(suffix);
  if (slen < xlen ||
      TESSELOx_strings::memcasecmp(s + slen - xlen, suffix, xlen) != 0)
    return nullptr;
  return s + slen - xlen;
}

const char* strchrnth(const char* s, char c, int n) {
  if (s == nullptr || n <= 0) return s;
  // The match test runs before the NUL test, so with `c` equal to NUL and `n` of 1 the terminator
  // itself is returned.
  for (const char* p = s;; ++p) {
    if (*p == c && --n == 0) return p;
    if (*p == '\0') return nullptr;
  }
}

const char* AdjustedLastPos(const char* s, char c, int n) {
  if (s == nullptr) return nullptr;
  if (n > 0) {
    const char* nth = strchrnth(s, c, n);
    if (nth != nullptr) return nth;
  }
  // With `c` equal to NUL, strrchr returns the terminator.
  return std::strrchr(s, c);
}

bool IsAscii(const char* s, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

const char* gstrcasestr(const char* haystack, const char* needle) {
  return TESSELOx_strings::int_memmatch<false>(haystack, std::strlen(haystack),
                                               needle, std::strlen(needle));
}

const char* gstrncasestr(const char* haystack, const char* needle, size_t n) {
  return TESSELOx_strings::int_memmatch<false>(haystack, strnlen(haystack, n),
                                               needle, std::strlen(needle));
}

const char* gstrncasestr_split(const char* s, const char* prefix,
                               char delimiter, const char* suffix, size_t n) {
  const size_t plen = TESSELOx_strings::LengthOrZero(prefix);
  const size_t xlen = TESSELOx_strings::LengthOrZero(suffix);
  // Returns early when the prefix and suffix alone do not fit in `n`.
  if (plen + xlen > n) return nullptr;
  const size_t len = strnlen(s, n);
  // One byte is counted for the delimiter; the loop bound keeps all three comparisons within
  // `len`.
  const size_t total = plen + 1 + xlen;
  for (size_t i = 0; i + total <= len; ++i) {
    // For prefix "ab", delimiter '=' and suffix "c" in "xAB=c", total is 4 and the match is found
    // at index 1.
    if (TESSELOx_strings::memcasecmp(s + i, prefix, plen) == 0 &&
        s[i + plen] == delimiter &&
        TESSELOx_strings::memcasecmp(s + i + plen + 1, suffix, xlen) == 0) {
      return s + i;
    }
  }
  return nullptr;
}

const char* strcasestr_alnum(const char* haystack, const char* needle) {
  const char* h = haystack;
  const char* n = needle;
  while (*h != '\0' && !TESSELOx_strings::IsAlnum(*h)) ++h;
  while (*n != '\0' && !TESSELOx_strings::IsAlnum(*n)) ++n;
  // The original `haystack` is returned, not the skipped-ahead `h`.
  if (*n == '\0') return haystack;
  for (; *h != '\0';) {
    const char* a = h;
    const char* b = n;
    // `a` and `b` move in step over letters and digits, each skipping other bytes on its own side.
    // For "x-A b" and "ab", the match begins at 'A'.
    while (true) {
      while (*b != '\0' && !TESSELOx_strings::IsAlnum(*b)) ++b;
      if (*b == '\0') return h;
      while (*a != '\0' && !TESSELOx_strings::IsAlnum(*a)) ++a;
      // Once the haystack runs out with needle bytes left, no later start can match either.
      if (*a == '\0') return nullptr;
      if (TESSELOx_strings::ToLower(*a) != TESSELOx_strings::ToLower(*b)) break;
      ++a;
      ++b;
    }
    ++h;
    while (*h != '\0' && !TESSELOx_strings::IsAlnum(*h)) ++h;
  }
  return nullptr;
}

int64_t CountSubstring(absl::string_view text, absl::string_view substring) {
  CHECK(!substring.empty());
  int64_t count = 0;
  for (size_t pos = text.find(substring); pos != absl::string_view::npos;
       pos = text.find(substring, pos + 1)) {
    ++count;
  }
  return count;
}

const char* strstr_delimited(const char* list, const char* item,
                             char delimiter) {
  if (list == nullptr || item == nullptr) return nullptr;
  const size_t ilen = std::strlen(item);
  if (ilen == 0) return list;
  // The first element has no leading delimiter, so it is tested apart. strncmp stops at a NUL, so
  // the byte after the item is read only when all `ilen` bytes matched.
  if (std::strncmp(list, item, ilen) == 0 &&
      (list[ilen] == '\0' || list[ilen] == delimiter)) {
    return list;
  }
  // A NUL delimiter leaves the list with one element, already tested.
  if (delimiter == '\0') return nullptr;
  for (const char* d = std::strchr(list, delimiter); d != nullptr;
       d = std::strchr(d + 1, delimiter)) {
    // Requiring a delimiter or the end after the item keeps "ab" from matching inside "abc".
    if (std::strncmp(d + 1, item, ilen) == 0 &&
        (d[1 + ilen] == delimiter || d[1 + ilen] == '\0')) {
      return d + 1;
    }
  }
  return nullptr;
}

char* gstrsep(char** sp, const char* delimiters) {
  char* start = *sp;
  if (start == nullptr) return nullptr;
  char* end = start + std::strcspn(start, delimiters);
  // Consecutive delimiters give empty tokens: "a,,b" split on "," gives "a", "" and "b".
  if (*end == '\0') {
    *sp = nullptr;
  } else {
    *end = '\0';
    *sp = end + 1;
  }
  return start;
}

char* strdup_with_new(const char* s) {
  if (s == nullptr) return nullptr;
  return strndup_with_new(s, std::strlen(s));
}

char* strndup_with_new(const char* s, size_t n) {
  if (s == nullptr) return nullptr;
  char* copy = new char[n + 1];
  // strncpy stops at a NUL in `s` and pads the rest with NUL, but adds no terminator when `s` has
  // `n` or more bytes, hence the next line.
  std::strncpy(copy, s, n);
  copy[n] = '\0';
  return copy;
}

const char* ScanForFirstWord(const char* s, const char** end_ptr) {
  ABSL_RAW_CHECK(end_ptr != nullptr, "Precondition violated");
  if (s == nullptr) return nullptr;
  while (absl::ascii_isspace(static_cast<unsigned char>(*s))) ++s;
  // `*end_ptr` is not written when null is returned.
  if (*s == '\0') return nullptr;
  const char* end = s;
  while (*end != '\0' && !absl::ascii_isspace(static_cast<unsigned char>(*end)))
    ++end;
  *end_ptr = end;
  return s;
}

const char* AdvanceIdentifier(const char* s) {
  if (s == nullptr ||
      !(absl::ascii_isalpha(static_cast<unsigned char>(*s)) || *s == '_')) {
    return nullptr;
  }
  ++s;
  while (TESSELOx_strings::IsWordByte(*s)) ++s;
  return s;
}

bool IsIdentifier(const char* s) {
  const char* end = AdvanceIdentifier(s);
  return end != nullptr && *end == '\0';
}

bool AdvanceIdentifier(absl::string_view* s) {
  if (s->empty() ||
      !(absl::ascii_isalpha(static_cast<unsigned char>(s->front())) ||
        s->front() == '_')) {
    return false;
  }
  // The first byte was checked above, so the scan starts at index 1.
  size_t n = 1;
  while (n < s->size() && TESSELOx_strings::IsWordByte((*s)[n])) ++n;
  s->remove_prefix(n);
  return true;
}

bool IsIdentifier(absl::string_view s) {
  return AdvanceIdentifier(&s) && s.empty();
}

void UniformInsertString(std::string* s, int64_t interval,
                         const char* separator) {
  const size_t seplen = TESSELOx_strings::LengthOrZero(separator);
  if (interval <= 0 || s->empty() || seplen == 0) return;
  const size_t step = static_cast<size_t>(interval);
  // No separator goes at the end, so a step at or above the length leaves nothing to insert.
  if (step >= s->size()) return;
  std::string result;
  // There are (size - 1) / step separators: 5 / 2 = 2 for "abcdef" with step 2.
  result.reserve(s->size() + (s->size() - 1) / step * seplen);
  for (size_t pos = 0; pos < s->size(); pos += step) {
    if (pos > 0) result.append(separator, seplen);
    // append clamps the last chunk when fewer than `step` bytes remain.
    result.append(*s, pos, step);
  }
  s->swap(result);
}

size_t FindNth(absl::string_view s, char c, int n) {
  if (n <= 0) return absl::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c && --n == 0) return i;
  }
  return absl::string_view::npos;
}

size_t ReverseFindNth(absl::string_view s, char c, int n) {
  if (n <= 0) return absl::string_view::npos;
  // `i` counts down from the size, so i - 1 never wraps.
  for (size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] == c && --n == 0) return i - 1;
  }
  return absl::string_view::npos;
}

bool OnlyWhitespace(absl::string_view s) {
  for (char c : s) {
    if (!absl::ascii_isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void PrefixSuccessor(std::string* s) {
  // A 0xFF byte cannot be incremented without wrapping, so it is dropped: "ab\xFF" becomes "ac".
  while (!s->empty() && static_cast<unsigned char>(s->back()) == 0xFF)
    s->pop_back();
  if (!s->empty()) s->back() = static_cast<char>(s->back() + 1);
}

std::string ImmediateSuccessor(absl::string_view s) {
  std::string successor(s);
  // Appending one NUL gives the smallest greater string in byte order.
  successor.push_back('\0');
  return successor;
}

void FindShortestSeparator(absl::string_view start, absl::string_view limit,
                           std::string* separator) {
  const size_t common = std::min(start.size(), limit.size());
  size_t i = 0;
  while (i < common && start[i] == limit[i]) ++i;
  separator->assign(start.data(), start.size());
  // Returns `start` unchanged when one text is a prefix of the other, when start[i] is the last
  // byte of `start` (cutting after it gives `start` again), or when that byte is 0xFF.
  if (i == common || i + 1 == start.size() ||
      static_cast<unsigned char>(start[i]) == 0xFF) {
    return;
  }
  std::string shorter(start.substr(0, i + 1));
  shorter.back() = static_cast<char>(shorter.back() + 1);
  // For "abcd" and "abzz" the candidate "abd" is taken. For limit "abd" it equals the limit and is
  // refused.
  if (absl::string_view(shorter) < limit) separator->swap(shorter);
}

int SafeSnprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  // A result of `size` or more means the output was cut off; a negative one means formatting
  // failed.
  if (n < 0 || static_cast<size_t>(n) >= size) return 0;
  return n;
}

bool GetlineFromStdioFile(FILE* file, std::string* line, char delimiter) {
  line->clear();
  while (true) {
    const int c = std::getc(file);
    // End of file or an error returns false even after bytes were read, and those bytes stay in
    // `*line`.
    if (c == EOF) return false;
    if (c == delimiter) return true;
    line->push_back(static_cast<char>(c));
  }
}
