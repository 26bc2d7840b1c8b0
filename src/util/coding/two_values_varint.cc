/*
 * Encodes and decodes pairs of unsigned integers as one varint of their interleaved nibbles.
 * Encoding builds the interleaved number, trimmed to the nibble positions the larger value needs,
 * and writes it with Varint::Append64 or, when a 64-bit pair has high bits set, with a 128-bit
 * varint writer. Decoding reads the varint with a width check on its last allowed byte and splits
 * the bytes back into nibbles.
 */
#include "util/coding/two_values_varint.h"

#include "util/coding/varint.h"

namespace util {
namespace coding {
namespace {

using uint128 = unsigned __int128;

// The interleaved number of (a, b), stopping after the first nibble position
// at which both remaining values are below 16.
std::uint64_t Interleave32(std::uint32_t a, std::uint32_t b) {
  std::uint64_t x = 0;
  for (int i = 0;; ++i) {
    // The nibbles are stored before the test, so even (0, 0) gives one byte; (0x12, 0) gives 0x02
    // and then 0x01, the number 0x102.
    x |= static_cast<std::uint64_t>((a & 15) | ((b & 15) << 4)) << (8 * i);
    if (a < 16 && b < 16) break;
    a >>= 4;
    b >>= 4;
  }
  return x;
}

// All eight nibble positions of two 32-bit halves.
std::uint64_t InterleaveFull32(std::uint32_t a, std::uint32_t b) {
  std::uint64_t x = 0;
  for (int i = 0; i < 8; ++i) {
    x |= static_cast<std::uint64_t>(((a >> (4 * i)) & 15) |
                                    (((b >> (4 * i)) & 15) << 4))
         << (8 * i);
  }
  return x;
}

// Each byte of x splits into a low nibble for a and a high nibble for b; a 64-bit x gives eight
// nibbles per 32-bit value, a 128-bit x sixteen per 64-bit value.
template <typename T, typename X>
void Deinterleave(X x, T* a, T* b) {
  T va = 0;
  T vb = 0;
  for (unsigned i = 0; i < sizeof(X); ++i) {
    const unsigned byte = static_cast<unsigned>(x >> (8 * i)) & 0xFF;
    va |= static_cast<T>(byte & 15) << (4 * i);
    vb |= static_cast<T>(byte >> 4) << (4 * i);
  }
  *a = va;
  *b = vb;
}

// Decodes a varint of at most `max_bytes` bytes, the last of which may be at
// most `last_max`, never reading at or past `limit` (null: no limit).
template <typename X>
const char* DecodeVarint(const char* p, const char* limit, int max_bytes,
                         unsigned last_max, X* out) {
  X value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    if (limit != nullptr && p + i >= limit) return nullptr;
    const unsigned byte = static_cast<unsigned char>(p[i]);
    // Only the last allowed byte is checked for width, since only it can carry bits beyond the
    // type; before that, a missing terminator just continues.
    if (i == max_bytes - 1 && byte > last_max) return nullptr;
    value |= static_cast<X>(byte & 0x7F) << (7 * i);
    if (byte < 128) {
      *out = value;
      return p + i + 1;
    }
  }
  return nullptr;
}

void AppendVarint128(std::string* s, uint128 v) {
  // Emits 7-bit groups low first, with bit 7 set while 128 or more remains.
  while (v >= 128) {
    s->push_back(static_cast<char>(static_cast<unsigned>(v & 0x7F) | 0x80));
    v >>= 7;
  }
  s->push_back(static_cast<char>(v));
}

}  // namespace

void TwoValuesVarint::Encode32(std::string* s, std::uint32_t a,
                               std::uint32_t b) {
  const std::uint64_t x = Interleave32(a, b);
  // A one-byte result is pushed directly instead of going through the general varint writer.
  if (x < 128) {
    s->push_back(static_cast<char>(x));
  } else {
    Varint::Append64(s, x);
  }
}

void TwoValuesVarint::Encode64(std::string* s, std::uint64_t a,
                               std::uint64_t b) {
  const auto a_high = static_cast<std::uint32_t>(a >> 32);
  const auto b_high = static_cast<std::uint32_t>(b >> 32);
  if (a_high == 0 && b_high == 0) {
    Encode32(s, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    return;
  }
  // The low halves fill all eight nibble positions so the high halves start exactly at bit 64;
  // only the high part is trimmed.
  const uint128 x =
      static_cast<uint128>(InterleaveFull32(static_cast<std::uint32_t>(a),
                                            static_cast<std::uint32_t>(b))) |
      (static_cast<uint128>(Interleave32(a_high, b_high)) << 64);
  AppendVarint128(s, x);
}

const char* TwoValuesVarint::Decode32Slow(const char* p, std::uint32_t* a,
                                          std::uint32_t* b) {
  return Decode32WithLimit(p, nullptr, a, b);
}

const char* TwoValuesVarint::Decode64Slow(const char* p, std::uint64_t* a,
                                          std::uint64_t* b) {
  return Decode64WithLimit(p, nullptr, a, b);
}

const char* TwoValuesVarint::Decode32WithLimit(const char* p, const char* limit,
                                               std::uint32_t* a,
                                               std::uint32_t* b) {
  // With kMax32 bytes or more ahead, the decoder cannot reach the limit, so the per-byte limit
  // test is dropped.
  if (limit != nullptr && limit - p >= kMax32) limit = nullptr;
  std::uint64_t x = 0;
  // A 32-bit pair is a 64-bit number: nine groups give 63 bits, so the tenth byte may be at most
  // 1.
  const char* end = DecodeVarint(p, limit, kMax32, 1, &x);
  // On failure a and b keep their old values.
  if (end != nullptr) Deinterleave(x, a, b);
  return end;
}

const char* TwoValuesVarint::Decode64WithLimit(const char* p, const char* limit,
                                               std::uint64_t* a,
                                               std::uint64_t* b) {
  if (limit != nullptr && limit - p >= kMax64) limit = nullptr;
  uint128 x = 0;
  // 128 bits: 18 groups give 126, so the 19th byte may be at most 3.
  const char* end = DecodeVarint(p, limit, kMax64, 3, &x);
  if (end != nullptr) Deinterleave(x, a, b);
  return end;
}

}  // namespace coding
}  // namespace util
