/*
 * Encodes integers and floating-point numbers as fixed-width big-endian byte strings whose byte
 * order matches numeric order. Signed integers are XORed with a mask before the bytes are written
 * most significant first. Floating-point values go through their bit pattern, which is remapped so
 * that negative values sort below positive ones. Each encoder writes through PutBigEndian, and the
 * string-returning forms wrap an encoder with Keyed. Each decoder reads with GetBigEndian and
 * undoes the same mask or remapping.
 */
#include "strings/serialize.h"

#include <cstring>

#include "base/logging.h"

namespace TESSELOx_strings {

namespace {

using ui32 = uint32_t;
using ui64 = uint64_t;

// Resizing to sizeof(T) and then overwriting every byte leaves nothing of the old content. The
// lowest byte goes last, so 0x80000005 becomes 80 00 00 05.
template <typename T>
void PutBigEndian(T value, std::string* out) {
  out->resize(sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) {
    (*out)[sizeof(T) - 1 - i] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

// Reads only the first sizeof(T) bytes, so callers must check the length first. The unsigned char
// cast keeps bytes of 0x80 or more from sign-extending into the high bits.
template <typename T>
T GetBigEndian(absl::string_view key) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    value = static_cast<T>((value << 8) | static_cast<unsigned char>(key[i]));
  }
  return value;
}

template <typename T>
std::string Keyed(void (*encode)(T, std::string*), T value) {
  std::string key;
  encode(value, &key);
  return key;
}

// Non-negative numbers get their sign bit set, negative ones are negated
// (two's complement of the bit pattern), so that byte order is number order.
template <typename Bits>
Bits FloatBitsToKey(Bits bits) {
  // Worked example: 1.0 has bits 0x3FF0..., which gain the sign bit to give 0xBFF0.... -1.0 has
  // bits 0xBFF0..., which are negated to 0x4010.... -0.0 (0x8000...) negates to itself, which
  // equals the key of +0.
  constexpr Bits kSign = Bits{1} << (8 * sizeof(Bits) - 1);
  return (bits & kSign) != 0 ? static_cast<Bits>(Bits{0} - bits) : (bits | kSign);
}

template <typename Bits>
Bits KeyToFloatBits(Bits key) {
  constexpr Bits kSign = Bits{1} << (8 * sizeof(Bits) - 1);
  // Undoes FloatBitsToKey. A key with the top bit set loses that bit, and any other key is negated
  // back. The key 0x8000... clears to 0, so -0 decodes as +0.
  return (key & kSign) != 0 ? (key & ~kSign) : static_cast<Bits>(Bits{0} - key);
}

}  // namespace

void OrderedStringFromInt32(int32_t value, std::string* out) {
  // Flipping the sign bit maps INT32_MIN to 0x00000000, -1 to 0x7FFFFFFF and 0 to 0x80000000, so
  // unsigned byte order follows signed order.
  PutBigEndian(static_cast<ui32>(value) ^ 0x80000000u, out);
}
std::string Int32ToOrderedString(int32_t value) {
  return Keyed(&OrderedStringFromInt32, value);
}
int32_t OrderedStringToInt32(absl::string_view key) {
  CHECK(key.size() == sizeof(ui32));
  return static_cast<int32_t>(GetBigEndian<ui32>(key) ^ 0x80000000u);
}

void OrderedStringFromInt64(int64_t value, std::string* out) {
  PutBigEndian(static_cast<ui64>(value) ^ 0x8000000000000000u, out);
}
std::string Int64ToOrderedString(int64_t value) {
  return Keyed(&OrderedStringFromInt64, value);
}
int64_t OrderedStringToInt64(absl::string_view key) {
  CHECK(key.size() == sizeof(ui64));
  return static_cast<int64_t>(GetBigEndian<ui64>(key) ^ 0x8000000000000000u);
}

void ReverseOrderedStringFromInt32(int32_t value, std::string* out) {
  // XOR with 0x7FFFFFFF equals the ordered encoding of ~value: for example, 1 becomes 0x7FFFFFFE.
  // The decoder can therefore reuse OrderedStringToInt32, including its length check, and
  // complement the result.
  PutBigEndian(static_cast<ui32>(value) ^ 0x7FFFFFFFu, out);
}
std::string Int32ToReverseOrderedString(int32_t value) {
  return Keyed(&ReverseOrderedStringFromInt32, value);
}
int32_t ReverseOrderedStringToInt32(absl::string_view key) {
  return ~OrderedStringToInt32(key);
}

void ReverseOrderedStringFromInt64(int64_t value, std::string* out) {
  PutBigEndian(static_cast<ui64>(value) ^ 0x7FFFFFFFFFFFFFFFu, out);
}
std::string Int64ToReverseOrderedString(int64_t value) {
  return Keyed(&ReverseOrderedStringFromInt64, value);
}
int64_t ReverseOrderedStringToInt64(absl::string_view key) {
  return ~OrderedStringToInt64(key);
}

void KeyFromDouble(double value, std::string* out) {
  ui64 bits;
  // memcpy reads the bit pattern without breaking aliasing rules.
  std::memcpy(&bits, &value, sizeof(bits));
  PutBigEndian(FloatBitsToKey(bits), out);
}
std::string DoubleToKey(double value) { return Keyed(&KeyFromDouble, value); }
double KeyToDouble(absl::string_view key) {
  // A key only needs at least 8 bytes, and any bytes after the eighth are ignored.
  CHECK(key.size() >= sizeof(ui64));
  const ui64 bits = KeyToFloatBits(GetBigEndian<ui64>(key));
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void KeyFromFloat(float value, std::string* out) {
  ui32 bits;
  std::memcpy(&bits, &value, sizeof(bits));
  PutBigEndian(FloatBitsToKey(bits), out);
}
std::string FloatToKey(float value) { return Keyed(&KeyFromFloat, value); }
float KeyToFloat(absl::string_view key) {
  CHECK(key.size() >= sizeof(ui32));
  const ui32 bits = KeyToFloatBits(GetBigEndian<ui32>(key));
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace TESSELOx_strings
