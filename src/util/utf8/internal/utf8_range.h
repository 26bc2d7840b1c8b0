// Structural UTF-8 validation: exactly the Unicode Standard's table of
// well-formed byte sequences (no overlong forms, no surrogates, nothing
// above U+10FFFF). Runs of ASCII are checked eight bytes at a time.
#ifndef UTIL_UTF8_INTERNAL_UTF8_RANGE_H_
#define UTIL_UTF8_INTERNAL_UTF8_RANGE_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the len bytes at data are well-formed UTF-8, else 0.
int utf8_range_IsValid(const char* data, size_t len);
// The length of the longest well-formed prefix that ends on a character.
size_t utf8_range_ValidPrefix(const char* data, size_t len);

#ifdef __cplusplus
}
#endif

#endif  // UTIL_UTF8_INTERNAL_UTF8_RANGE_H_
