// Base-128 varints, as in the Protocol Buffers encoding: 7-bit groups, least
// significant first, bit 7 set on every byte but the last. A 32-bit value
// takes 1 to 5 bytes, a 64-bit value 1 to 10.
//
// The unbounded parsers (Parse32, Parse32Fallback, Parse64,
// Parse64FallbackPair) may read up to the longest encoding; use them only
// where that many bytes are known to be readable. For bytes from outside use
// Parse64WithLimit or the backward parsers, which never read past their
// bounds.
#ifndef UTIL_CODING_VARINT_H_
#define UTIL_CODING_VARINT_H_

#include <cstdint>
#include <string>
#include <utility>

namespace util_coding_internal {
// ((floor(log2(v | 1)) * 9) + 73) / 64: the number of 7-bit groups.
inline int VarintLength(std::uint64_t v) {
  const int log2 = 63 - __builtin_clzll(v | 1);
  return (log2 * 9 + 73) / 64;
}
}  // namespace util_coding_internal

class Varint {
 public:
  static constexpr int kMax32 = 5;
  static constexpr int kMax64 = 10;

  // Writes the varint of `v` at `dst`; returns the position after it.
  static char* Encode32(char* dst, std::uint32_t v);
  static char* Encode64(char* dst, std::uint64_t v);

  // Parses the varint at `p` into `*out`; returns the position after it, or
  // null (leaving `*out` unchanged) when it does not fit the value's width.
  static const char* Parse32(const char* p, std::uint32_t* out) {
    if (static_cast<unsigned char>(*p) < 128) {
      *out = static_cast<unsigned char>(*p);
      return p + 1;
    }
    return Parse32Fallback(p, out);
  }
  static const char* Parse64(const char* p, std::uint64_t* out) {
    const auto r = Parse64FallbackPair(p, static_cast<signed char>(*p));
    if (r.first != nullptr) *out = r.second;
    return r.first;
  }

  // The slow path of Parse32 for a first byte with bit 7 set: reads 2 to 5
  // bytes; a fifth byte above 15 is an error.
  static const char* Parse32Fallback(const char* p, std::uint32_t* out);
  // Parses the varint at `p`, whose first byte, sign-extended, is
  // `first_byte`: reads 1 to 10 bytes; a tenth byte other than 0 or 1 is an
  // error (null position).
  static std::pair<const char*, std::uint64_t> Parse64FallbackPair(
      const char* p, std::int64_t first_byte);
  // Parses the varint at `p` without reading at or past `limit`; null when
  // the input ends inside it or it does not fit 64 bits.
  static const char* Parse64WithLimit(const char* p, const char* limit,
                                      std::uint64_t* out);

  // Parse the varint that ends just before `end`, not looking before `base`.
  // Return its start, or null when no varint ends there. A varint too wide
  // for the value still gives its start, with `*out` unchanged.
  static const char* Parse32BackwardSlow(const char* end, const char* base,
                                         std::uint32_t* out);
  static const char* Parse64BackwardSlow(const char* end, const char* base,
                                         std::uint64_t* out);
  static const char* Skip32BackwardSlow(const char* end, const char* base);
  static const char* Skip64BackwardSlow(const char* end, const char* base);

  // Appends the varint of `v` to `s`, growing it by exactly its length.
  static void Append32(std::string* s, std::uint32_t v) {
    if (v < 128) {
      s->push_back(static_cast<char>(v));
    } else {
      Append32Slow(s, v);
    }
  }
  static void Append64(std::string* s, std::uint64_t v) {
    if (v < 128) {
      s->push_back(static_cast<char>(v));
    } else {
      Append64Slow(s, v);
    }
  }
  // Return the position after the appended bytes.
  static char* Append32Slow(std::string* s, std::uint32_t v);
  static char* Append64Slow(std::string* s, std::uint64_t v);
};

#endif  // UTIL_CODING_VARINT_H_
