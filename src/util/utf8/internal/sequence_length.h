// The length of a UTF-8 sequence as its first byte announces it, by the
// byte's high four bits: 0x0-0xB give 1 (ASCII, and continuation bytes
// counted on their own), 0xC-0xD 2, 0xE 3, 0xF 4.
#ifndef UTIL_UTF8_INTERNAL_SEQUENCE_LENGTH_H_
#define UTIL_UTF8_INTERNAL_SEQUENCE_LENGTH_H_

#include <cstdint>

inline int UTF8SequenceLength(uint8_t first_byte) {
  static constexpr uint8_t kUTF8LenTbl[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 2, 2, 3, 4};
  return kUTF8LenTbl[first_byte >> 4];
}

inline bool UTF8IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

#endif  // UTIL_UTF8_INTERNAL_SEQUENCE_LENGTH_H_
