// Two integers in one varint: the nibbles of the two values are interleaved
// (byte i of the coded number holds nibble i of `a` in its low half and
// nibble i of `b` in its high half), using only as many nibble positions as
// the larger value needs, and the result is written as a varint. Small pairs
// take one byte: (1, 2) is 0x21.
#ifndef UTIL_CODING_TWO_VALUES_VARINT_H_
#define UTIL_CODING_TWO_VALUES_VARINT_H_

#include <cstdint>
#include <string>

namespace util {
namespace coding {

class TwoValuesVarint {
 public:
  // Longest encodings: 10 bytes for a 32-bit pair, 19 for a 64-bit pair.
  static constexpr int kMax32 = 10;
  static constexpr int kMax64 = 19;

  // Append the coded pair to `s`.
  static void Encode32(std::string* s, std::uint32_t a, std::uint32_t b);
  static void Encode64(std::string* s, std::uint64_t a, std::uint64_t b);

  // Decode the pair at `p`; return the position after it, or null for a
  // malformed pair. May read up to kMax32 (kMax64) bytes: only for bytes that
  // are known to be readable.
  static const char* Decode32Slow(const char* p, std::uint32_t* a,
                                  std::uint32_t* b);
  static const char* Decode64Slow(const char* p, std::uint64_t* a,
                                  std::uint64_t* b);
  // As above, never reading at or past `limit`.
  static const char* Decode32WithLimit(const char* p, const char* limit,
                                       std::uint32_t* a, std::uint32_t* b);
  static const char* Decode64WithLimit(const char* p, const char* limit,
                                       std::uint64_t* a, std::uint64_t* b);
};

}  // namespace coding
}  // namespace util

#endif  // UTIL_CODING_TWO_VALUES_VARINT_H_
