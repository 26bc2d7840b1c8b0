/*
 * Finds the longest prefix of a buffer that is well-formed UTF-8. Eight-byte words with no high
 * bit set are skipped whole; otherwise one character at a time is checked against its lead byte,
 * the allowed second-byte range and its continuation bytes.
 */
#include "util/utf8/internal/utf8_range.h"

#include <cstdint>
#include <cstring>

#include "util/utf8/internal/sequence_length.h"

namespace {

// The length of the well-formed character at p (n bytes available), or 0.
size_t WellFormedLength(const uint8_t* p, size_t n) {
  const uint8_t b = p[0];
  if (b < 0x80) return 1;
  if (b < 0xC2 || b > 0xF4) return 0;
  if (b < 0xE0) return n >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
  uint8_t lo, hi;
  UTF8SecondByteRange(b, &lo, &hi);
  const size_t length = b < 0xF0 ? 3 : 4;
  // The length is checked before the bytes are read, so a character truncated by the buffer end
  // yields 0.
  if (n < length || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

extern "C" size_t utf8_range_ValidPrefix(const char* data, size_t len) {
  const auto* const begin = reinterpret_cast<const uint8_t*>(data);
  const uint8_t* p = begin;
  const uint8_t* const end = begin + len;
  while (p < end) {
    if (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // Each 0x80 in the mask tests one byte's high bit. Zero means all eight bytes are ASCII.
      if ((w & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const size_t length = WellFormedLength(p, static_cast<size_t>(end - p));
    // Stopping here leaves p at the start of the bad character, so the prefix ends on a character
    // boundary.
    if (length == 0) break;
    p += length;
  }
  return static_cast<size_t>(p - begin);
}

extern "C" int utf8_range_IsValid(const char* data, size_t len) {
  // For len 0 the prefix is 0, so empty input counts as valid.
  return utf8_range_ValidPrefix(data, len) == len;
}
