/*
 * Checks the ordered key encoders against exact byte patterns. It also checks that byte-wise
 * comparison of keys follows numeric order, or its reverse, for integers, doubles and floats.
 * Round trips back to the original values are checked, and so is the fatal check on keys of the
 * wrong length.
 */
#include "strings/serialize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace TESSELOx_strings {
namespace serialize_test {

// Builds keys from byte values, since string literals would stop at a 0x00 byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(OrderedKeyTest, IntegerKeysHaveFixedBytes) {
  EXPECT_EQ(Int32ToOrderedString(INT32_MIN), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(Int32ToOrderedString(INT32_MAX), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Int32ToOrderedString(0), Bytes({0x80, 0, 0, 0}));
  EXPECT_EQ(Int32ToOrderedString(-1), Bytes({0x7F, 0xFF, 0xFF, 0xFF}));
  // 1 XOR 0x7FFFFFFF gives 0x7FFFFFFE. -1 (0xFFFFFFFF) gives 0x80000000.
  EXPECT_EQ(Int32ToReverseOrderedString(1), Bytes({0x7F, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(Int32ToReverseOrderedString(-1), Bytes({0x80, 0, 0, 0}));
  // Only the top byte changes: 0x01 XOR 0x80 gives 0x81.
  EXPECT_EQ(Int64ToOrderedString(0x0102030405060708),
            Bytes({0x81, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(OrderedStringToInt32(Bytes({0, 0, 0, 0})), INT32_MIN);
  EXPECT_EQ(OrderedStringToInt64(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
            INT64_MAX);
  // The old eleven characters are replaced, leaving exactly the four key bytes.
  std::string out = "old content";
  OrderedStringFromInt32(5, &out);
  EXPECT_EQ(out, Bytes({0x80, 0, 0, 5}));
}

TEST(OrderedKeyTest, ByteOrderIsNumberOrder) {
  const std::vector<int64_t> values = {INT64_MIN, -5, -1, 0, 1, 5, INT64_MAX};
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    const int64_t a = values[i], b = values[i + 1];
    // std::string comparison goes through char_traits<char>, which compares bytes as unsigned
    // char, the same order as memcmp.
    EXPECT_LT(Int64ToOrderedString(a), Int64ToOrderedString(b));
    EXPECT_GT(Int64ToReverseOrderedString(a), Int64ToReverseOrderedString(b));
    EXPECT_EQ(ReverseOrderedStringToInt64(Int64ToReverseOrderedString(a)), a);
    // Clamps each value into int32 range, so INT64_MIN becomes INT32_MIN, and round-trips the
    // 32-bit forms on the same list.
    const int32_t a32 = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(a, INT32_MAX), INT32_MIN));
    EXPECT_EQ(OrderedStringToInt32(Int32ToOrderedString(a32)), a32);
    EXPECT_EQ(ReverseOrderedStringToInt32(Int32ToReverseOrderedString(a32)), a32);
  }
  const double inf = std::numeric_limits<double>::infinity();
  // The list includes subnormals (±1e-310) and huge magnitudes (±1e300). The loop round-trips
  // every value except the final +inf, which is only compared.
  const std::vector<double> doubles = {-inf, -1e300, -2.0, -1.0, -1e-310, 0.0,
                                       1e-310, 1.0, 2.0, 1e300, inf};
  for (size_t i = 0; i + 1 < doubles.size(); ++i) {
    EXPECT_LT(DoubleToKey(doubles[i]), DoubleToKey(doubles[i + 1])) << doubles[i];
    // Some neighbours meet when narrowed to float.
    EXPECT_LE(FloatToKey(static_cast<float>(doubles[i])),
              FloatToKey(static_cast<float>(doubles[i + 1])))
        << doubles[i];
    EXPECT_EQ(KeyToDouble(DoubleToKey(doubles[i])), doubles[i]);
  }
}

TEST(OrderedKeyTest, FloatingPointKeysHaveFixedBytes) {
  EXPECT_EQ(DoubleToKey(1.0), Bytes({0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  // The bits of -1.0 are 0xBFF0..., which negate to 0x4010.... The bits of -2.0 are 0xC000...,
  // which negate to 0x4000..., below the key of -1.0.
  EXPECT_EQ(DoubleToKey(-1.0), Bytes({0x40, 0x10, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DoubleToKey(-2.0), Bytes({0x40, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DoubleToKey(-0.0), Bytes({0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DoubleToKey(0.0), DoubleToKey(-0.0));
  // -0 and +0 share a key, and that key decodes with the sign bit clear.
  EXPECT_FALSE(std::signbit(KeyToDouble(DoubleToKey(-0.0))));
  EXPECT_EQ(FloatToKey(1.0f), Bytes({0xBF, 0x80, 0, 0}));
  // 0x40800000 has the top bit clear, so it is negated back to 0xBF800000, the bits of -1.0f.
  EXPECT_EQ(KeyToFloat(Bytes({0x40, 0x80, 0, 0})), -1.0f);
  // Only the first bytes of a longer key are read.
  EXPECT_EQ(KeyToDouble(DoubleToKey(2.5) + "tail"), 2.5);
}

TEST(OrderedKeyDeathTest, WrongLengthsAreRefused) {
  // The regexes match the text of the failing CHECK, with parentheses escaped. The 64-bit reverse
  // decoder fails inside OrderedStringToInt64, so its message is the == check on ui64.
  EXPECT_DEATH(OrderedStringToInt32("abc"), "key.size\\(\\) == sizeof\\(ui32\\)");
  EXPECT_DEATH(ReverseOrderedStringToInt64("abcd"), "key.size\\(\\) == sizeof\\(ui64\\)");
  EXPECT_DEATH(KeyToDouble("abcd"), "key.size\\(\\) >= sizeof\\(ui64\\)");
  EXPECT_DEATH(KeyToFloat(""), "key.size\\(\\) >= sizeof\\(ui32\\)");
}

}  // namespace serialize_test
}  // namespace TESSELOx_strings
