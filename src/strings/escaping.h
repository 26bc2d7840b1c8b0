// Escaping and unescaping: backslash-escaping of chosen characters and its
// inverse, the search for a character that no backslash escapes, decoding of
// C escape sequences into bytes and UTF-8, the quoting of CSV fields, and a
// Base64 encoder without padding.
//
// Malformed input is never an error here: a bad or oversized escape produces
// no output and decoding goes on after it.
#ifndef STRINGS_ESCAPING_H_
#define STRINGS_ESCAPING_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"
#include "strings/charset.h"

namespace TESSELOx_strings {

// Append `src` to `dest`, with a backslash before every byte that is `c` (in
// `chars`). Backslashes are escaped only when they are a target themselves.
void BackslashEscape(absl::string_view src, unsigned char c, std::string* dest);
void BackslashEscape(absl::string_view src, const CharSet& chars,
                     std::string* dest);

// Append `src` to `dest`, where a backslash followed by `c` (a byte of
// `chars`) becomes that byte alone; every other byte, backslashes included,
// is copied as it is.
void BackslashUnescape(absl::string_view src, unsigned char c,
                       std::string* dest);
void BackslashUnescape(absl::string_view src, const CharSet& chars,
                       std::string* dest);

// The index of the first `c` (byte of `chars`) that no backslash escapes, or
// npos. When the backslash is not a target, a backslash makes the byte after
// it, whatever it is, literal. When it is a target, a backslash escapes only
// a following target, and a backslash that escapes nothing (also a lone
// trailing one) is itself the unescaped target found.
size_t BackslashUnescapedFind(absl::string_view s, unsigned char c);
size_t BackslashUnescapedFind(absl::string_view s, const CharSet& chars);

// Decodes the C escape sequences of the NUL-terminated `source` into `dest`,
// which must hold strlen(source) + 1 bytes and may be `source` itself (the
// output is never longer than the input). Writes a terminating NUL; returns
// the number of bytes written before it (a decoded \0 is counted).
//   \n \r \t \v \b \f \a \\ \" \' \?   the usual bytes
//   \ooo      1 to 3 octal digits, nothing when above 255
//   \xhh...   all hex digits that follow, nothing when above 255
//   \uhhhh    exactly 4 hex digits, as UTF-8; nothing for surrogates
//   \Uhhhhhhhh  exactly 8 hex digits up to 10FFFF, as UTF-8
// Any other escape, too few digits or a value out of range gives no output.
size_t UnescapeCEscapeSequences(const char* source, char* dest);

// Replaces `*dest` with the decoded `src` (up to an embedded NUL of `src`);
// returns its length. `dest` must not be null (else the process stops).
size_t UnescapeCEscapeString(const std::string& src, std::string* dest);
std::string UnescapeCEscapeString(const std::string& src);

// Writes `src` with every double quote doubled and a terminating NUL into the
// `dest_len` bytes at `dest`; returns the bytes written before the NUL, or -1
// (nothing promised about `dest`) when they do not fit. A CSV field of a
// double quote, this text and a double quote reads back as `src`.
ptrdiff_t EscapeStrForCSV(absl::string_view src, char* dest, size_t dest_len);

// Replaces `*dest` with the Base64 form of `src` (RFC 4648 alphabet) without
// "=" padding: a final group of 1 or 2 bytes gives 2 or 3 characters.
void LegacyBase64EscapeWithoutPadding(absl::string_view src, std::string* dest);

namespace strings_internal {

// Writes the UTF-8 form of `c` (at most 0x10FFFF) to `out`; returns its
// length, 1 to 4.
size_t EncodeUTF8Char(char* out, char32_t c);

}  // namespace strings_internal
}  // namespace TESSELOx_strings

#endif  // STRINGS_ESCAPING_H_
