// Reading a decimal integer as "%d" does, without its overflow: used by the
// PGM and float map header readers.
#ifndef IMAGE_WIMAGE_PARSE_INT_H_
#define IMAGE_WIMAGE_PARSE_INT_H_

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"

namespace wimage_internal {

// Reads, from `*pos` on, optional whitespace, an optional sign and at least
// one digit, and moves `*pos` past them. False (nothing moved) when there is
// no number or it does not fit an int.
inline bool ParseDecimalInt(absl::string_view text, size_t* pos, int* value) {
  size_t p = *pos;
  while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    negative = text[p++] == '-';
  }
  const size_t digits = p;
  int64_t magnitude = 0;
  for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
    magnitude = magnitude * 10 + (text[p] - '0');
    if (magnitude > int64_t{INT_MAX} + 1) return false;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (p == digits || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  *pos = p;
  return true;
}

}  // namespace wimage_internal

#endif  // IMAGE_WIMAGE_PARSE_INT_H_
