/*
 * Encodes 32- and 64-bit values as varints and parses them forwards, with or without a bound, and
 * backwards from the end of a varint. The fallback and backward parsers decode through
 * DecodeForward, which rejects a varint whose last allowed byte carries bits beyond the type. The
 * backward routines first find the varint's start with FindVarintStart, then decode forwards from
 * there.
 */
#include "util/coding/varint.h"

namespace {

inline unsigned char Byte(const char* p) {
  return static_cast<unsigned char>(*p);
}

// Decodes forward from `p` at most `max_bytes` bytes; the last allowed byte
// must be at most `last_max`. Null when the varint is longer or too wide.
template <typename T>
const char* DecodeForward(const char* p, int max_bytes, unsigned last_max,
                          T* out) {
  T value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    const unsigned b = Byte(p + i);
    // For 32 bits the fifth byte may add only 4 bits (last_max 15); for 64 bits the tenth may add
    // only 1 (last_max 1).
    if (i == max_bytes - 1 && b > last_max) return nullptr;
    value |= static_cast<T>(b & 0x7F) << (7 * i);
    if (b < 128) {
      *out = value;
      return p + i + 1;
    }
  }
  return nullptr;
}

// The start of the varint that ends just before `end`: walks back over at
// most `max_bytes - 1` continuation bytes.
const char* FindVarintStart(const char* end, const char* base, int max_bytes) {
  // An empty range holds no varint, and the byte just before end must terminate one, so its high
  // bit must be clear.
  if (end == base) return nullptr;
  const char* p = end - 1;
  if (Byte(p) >= 128) return nullptr;
  int continuation = 0;
  // A byte below 128 ends the preceding varint, and base bounds the walk; only the byte count is
  // checked here, while the value's width is left to the decode that follows.
  while (p > base && Byte(p - 1) >= 128) {
    if (++continuation > max_bytes - 1) return nullptr;
    --p;
  }
  return p;
}

}  // namespace

char* Varint::Encode32(char* dst, std::uint32_t v) {
  auto* p = reinterpret_cast<unsigned char*>(dst);
  // The cast keeps the low 8 bits, so each byte is the low 7 bits with the continuation bit set.
  while (v >= 128) {
    *p++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return reinterpret_cast<char*>(p);
}

char* Varint::Encode64(char* dst, std::uint64_t v) {
  // Values below 2^28 need at most four bytes and take the 32-bit path.
  if (v < (1u << 28)) return Encode32(dst, static_cast<std::uint32_t>(v));
  auto* p = reinterpret_cast<unsigned char*>(dst);
  // Four continuation bytes carry bits 0 to 27.
  for (int i = 0; i < 4; ++i) {
    *p++ = static_cast<unsigned char>((v >> (7 * i)) | 0x80);
  }
  // From 2^35 on, the fifth byte continues and the bits from 35 up, at most 29, go through
  // Encode32; 2^28 instead ends with a fifth byte of 0x01.
  if (v >= (std::uint64_t{1} << 35)) {
    *p++ = static_cast<unsigned char>((v >> 28) | 0x80);
    return Encode32(reinterpret_cast<char*>(p),
                    static_cast<std::uint32_t>(v >> 35));
  }
  *p++ = static_cast<unsigned char>(v >> 28);
  return reinterpret_cast<char*>(p);
}

const char* Varint::Parse32Fallback(const char* p, std::uint32_t* out) {
  return DecodeForward<std::uint32_t>(p, kMax32, 15, out);
}

std::pair<const char*, std::uint64_t> Varint::Parse64FallbackPair(
    const char* p, std::int64_t first_byte) {
  // A non-negative first_byte is taken as the value of the single byte at p, so only that byte is
  // consumed.
  if (first_byte >= 0) return {p + 1, static_cast<std::uint64_t>(first_byte)};
  std::uint64_t value = 0;
  const char* end = DecodeForward<std::uint64_t>(p, kMax64, 1, &value);
  // A failed decode reports the value 0 together with a null position.
  return {end, end == nullptr ? 0 : value};
}

const char* Varint::Parse64WithLimit(const char* p, const char* limit,
                                     std::uint64_t* out) {
  if (p == nullptr || p >= limit) return nullptr;
  // With kMax64 bytes ahead, no varint can cross the limit, so the unbounded Parse64 is used.
  if (limit - p >= kMax64) return Parse64(p, out);
  std::uint64_t value = 0;
  // Stops at the limit with null when no terminating byte appears before it.
  for (int i = 0; p + i < limit; ++i) {
    const unsigned b = Byte(p + i);
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (b < 128) {
      *out = value;
      return p + i + 1;
    }
  }
  return nullptr;
}

const char* Varint::Parse32BackwardSlow(const char* end, const char* base,
                                        std::uint32_t* out) {
  const char* start = FindVarintStart(end, base, kMax32);
  // The start is returned even when the value is too wide; *out is then left unchanged.
  if (start != nullptr) DecodeForward<std::uint32_t>(start, kMax32, 15, out);
  return start;
}

const char* Varint::Parse64BackwardSlow(const char* end, const char* base,
                                        std::uint64_t* out) {
  const char* start = FindVarintStart(end, base, kMax64);
  if (start != nullptr) DecodeForward<std::uint64_t>(start, kMax64, 1, out);
  return start;
}

const char* Varint::Skip32BackwardSlow(const char* end, const char* base) {
  return FindVarintStart(end, base, kMax32);
}

const char* Varint::Skip64BackwardSlow(const char* end, const char* base) {
  return FindVarintStart(end, base, kMax64);
}

char* Varint::Append32Slow(std::string* s, std::uint32_t v) {
  const std::size_t old_size = s->size();
  // The string grows by the varint's length first, so Encode32 writes straight into the new tail
  // and returns the position after it.
  s->resize(old_size + util_coding_internal::VarintLength(v));
  return Encode32(&(*s)[old_size], v);
}

char* Varint::Append64Slow(std::string* s, std::uint64_t v) {
  const std::size_t old_size = s->size();
  s->resize(old_size + util_coding_internal::VarintLength(v));
  return Encode64(&(*s)[old_size], v);
}
