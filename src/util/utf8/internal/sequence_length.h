// Facts about UTF-8 bytes. The length of a UTF-8 sequence as its first
// byte announces it, by the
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

// The bytes the Unicode table of well-formed sequences allows right after
// the lead byte `lead` (0xE0-0xF4): narrower after E0, ED, F0 and F4.
inline void UTF8SecondByteRange(uint8_t lead, uint8_t* lo, uint8_t* hi) {
  *lo = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  *hi = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

#endif  // UTIL_UTF8_INTERNAL_SEQUENCE_LENGTH_H_
