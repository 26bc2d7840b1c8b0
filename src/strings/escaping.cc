#include "strings/escaping.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "base/logging.h"

namespace TESSELOx_strings {
namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

bool IsHexDigit(char c) {
  return absl::ascii_isxdigit(static_cast<unsigned char>(c));
}

uint32_t HexValue(char c) {
  return c <= '9'
             ? c - '0'
             : (absl::ascii_tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// The byte that a backslash and `c` stand for when `c` is one of the
// one-letter escapes.
bool SimpleEscape(char c, char* byte) {
  static constexpr char kEscapes[] = "nrtvbfa\\\"'?";
  static constexpr char kBytes[] = "\n\r\t\v\b\f\a\\\"'?";
  const char* at = std::strchr(kEscapes, c);
  // strchr matches the terminating NUL of kEscapes when c is NUL, so that case is refused
  // explicitly. Otherwise the matching index in the parallel kBytes array gives the byte.
  if (c == '\0' || at == nullptr) return false;
  *byte = kBytes[at - kEscapes];
  return true;
}

CharSet OneByteSet(unsigned char c) {
  CharSet set;
  set.Add(c);
  return set;
}

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes the \u or \U escape whose digits start at `*p`: exactly `digits`
// hex digits, at most 0x10FFFF. Moves `*p` past what was consumed and
// returns the code point, or -1 when nothing is to be written.
int64_t ReadUnicodeEscape(const char** p, int digits) {
  uint32_t value = 0;
  for (int k = 0; k < digits; ++k) {
    if (!IsHexDigit(**p)) return -1;
    // One more digit would pass 0x10FFFF: give up, dropping that digit.
    if (value > 0x10FFF) {
      ++*p;
      return -1;
    }
    value = value * 16 + HexValue(**p);
    ++*p;
  }
  // Surrogates are refused only after all digits are read, so the whole escape produces nothing.
  if (IsSurrogate(value)) return -1;
  return value;
}

}  // namespace

namespace strings_internal {

// The branch is chosen by range: below 0x80 gives one byte, below 0x800 two, up to 0xFFFF three,
// else four. The lead byte carries the length marker and each continuation byte carries six bits,
// so 0xE9 becomes 0xC3 0xA9.
size_t EncodeUTF8Char(char* out, char32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c <= 0xFFFF) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace strings_internal

void BackslashEscape(absl::string_view src, unsigned char c,
                     std::string* dest) {
  BackslashEscape(src, OneByteSet(c), dest);
}

void BackslashEscape(absl::string_view src, const CharSet& chars,
                     std::string* dest) {
  // stretch is the start of the bytes not yet copied. It is set to the target's own index, so the
  // target is copied with the next stretch, right after its backslash. For "a,b" with ",", the
  // loop appends "a" and a backslash, and ",b" is appended after the loop.
  size_t stretch = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    if (!chars.contains(static_cast<unsigned char>(src[i]))) continue;
    dest->append(src.data() + stretch, i - stretch);
    dest->push_back('\\');
    stretch = i;
  }
  dest->append(src.data() + stretch, src.size() - stretch);
}

void BackslashUnescape(absl::string_view src, unsigned char c,
                       std::string* dest) {
  BackslashUnescape(src, OneByteSet(c), dest);
}

void BackslashUnescape(absl::string_view src, const CharSet& chars,
                       std::string* dest) {
  // pending means the previous byte was a backslash that has not been written yet. It is written
  // only if the next byte is not a target; that next byte is then handled as usual and may start a
  // new escape.
  bool pending = false;
  for (char c : src) {
    if (pending) {
      pending = false;
      if (chars.contains(static_cast<unsigned char>(c))) {
        dest->push_back(c);
        continue;
      }
      dest->push_back('\\');
    }
    if (c == '\\') {
      pending = true;
    } else {
      dest->push_back(c);
    }
  }
  // A trailing backslash had nothing to escape, so it is kept.
  if (pending) dest->push_back('\\');
}

size_t BackslashUnescapedFind(absl::string_view s, unsigned char c) {
  return BackslashUnescapedFind(s, OneByteSet(c));
}

size_t BackslashUnescapedFind(absl::string_view s, const CharSet& chars) {
  const auto is_target = [&chars](char c) {
    return chars.contains(static_cast<unsigned char>(c));
  };
  // When backslash is not a target, each backslash skips the byte after it, whatever that byte is.
  if (!chars.contains('\\')) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\') {
        ++i;
      } else if (is_target(s[i])) {
        return i;
      }
    }
    return absl::string_view::npos;
  }
  // The previous byte is a backslash that escapes the next target, if any.
  bool pending = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (pending) {
      pending = false;
      // The backslash at i - 1 escaped nothing, and since backslash is itself a target it is the
      // match. In "a\b" with ",\\" the result is 1.
      if (!is_target(s[i])) return i - 1;
    } else if (s[i] == '\\') {
      pending = true;
    } else if (is_target(s[i])) {
      return i;
    }
  }
  return pending ? s.size() - 1 : absl::string_view::npos;
}

size_t UnescapeCEscapeSequences(const char* source, char* dest) {
  const char* p = source;
  char* d = dest;
  // In place, the bytes before the first backslash would only be copied onto themselves, so both
  // pointers jump past them.
  if (source == dest) {
    while (*p != '\0' && *p != '\\') ++p;
    d += p - source;
  }
  while (*p != '\0') {
    if (*p != '\\') {
      *d++ = *p++;
      continue;
    }
    // p now points at the byte after the backslash. A backslash right before the NUL ends decoding
    // and is dropped.
    const char c = *++p;
    char byte;
    if (c == '\0') break;
    if (SimpleEscape(c, &byte)) {
      *d++ = byte;
      ++p;
    } else if (IsOctalDigit(c)) {
      uint32_t value = 0;
      // p starts at the first digit, because c was read with *++p. Three digits give at most 0777,
      // so values above 255 are dropped.
      for (int k = 0; k < 3 && IsOctalDigit(*p); ++k, ++p) {
        value = value * 8 + static_cast<uint32_t>(*p - '0');
      }
      if (value <= 255) *d++ = static_cast<char>(value);
    } else if (c == 'x' || c == 'X') {
      // If no hex digit follows the x, nothing is written and the byte after the x is decoded
      // normally.
      const char* const digits = ++p;
      uint32_t value = 0;
      for (; IsHexDigit(*p); ++p) {
        // Saturates: any value above 255 writes nothing.
        value = std::min<uint32_t>(value * 16 + HexValue(*p), 256);
      }
      if (p != digits && value <= 255) *d++ = static_cast<char>(value);
    } else if (c == 'u' || c == 'U') {
      ++p;
      const int64_t code_point = ReadUnicodeEscape(&p, c == 'u' ? 4 : 8);
      if (code_point >= 0) {
        d += strings_internal::EncodeUTF8Char(
            d, static_cast<char32_t>(code_point));
      }
    } else {
      ++p;  // an unknown escape: both bytes dropped
    }
  }
  *d = '\0';
  return static_cast<size_t>(d - dest);
}

size_t UnescapeCEscapeString(const std::string& src, std::string* dest) {
  CHECK(dest);
  // The buffer is one byte longer than src to hold the NUL. Decoding into a separate buffer and
  // then swapping lets src and *dest be the same string. c_str makes an embedded NUL end the
  // input.
  std::string decoded(src.size() + 1, '\0');
  const size_t length = UnescapeCEscapeSequences(src.c_str(), &decoded[0]);
  decoded.resize(length);
  dest->swap(decoded);
  return length;
}

std::string UnescapeCEscapeString(const std::string& src) {
  std::string dest;
  UnescapeCEscapeString(src, &dest);
  return dest;
}

ptrdiff_t EscapeStrForCSV(absl::string_view src, char* dest, size_t dest_len) {
  const size_t quotes =
      static_cast<size_t>(std::count(src.begin(), src.end(), '"'));
  const size_t length = src.size() + quotes;
  // The terminating NUL needs one more byte, hence >=. For example, "a\"b" grows to 4 bytes and
  // needs a dest_len of 5, and an empty src with a dest_len of 0 returns -1.
  if (length >= dest_len) return -1;
  char* d = dest;
  for (char c : src) {
    *d++ = c;
    if (c == '"') *d++ = '"';
  }
  *d = '\0';
  return static_cast<ptrdiff_t>(length);
}

void LegacyBase64EscapeWithoutPadding(absl::string_view src,
                                      std::string* dest) {
  // Base64Escape leaves the padded form in *dest. Stripping the trailing "=" turns "a" from "YQ=="
  // into "YQ".
  absl::Base64Escape(src, dest);
  while (!dest->empty() && dest->back() == '=') dest->pop_back();
}

}  // namespace TESSELOx_strings
