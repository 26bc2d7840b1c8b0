/*
 * Tests the number parsers and formatters against fixed inputs and expected outputs, mostly as
 * tables checked in a loop, with the input streamed into any failure message. The cases pin down
 * boundaries: clamping and fallback to the default, consumed byte counts, and errno after the
 * 32-bit adapters. They also cover whole-text size parsing and what it stores on failure, K/M/G/T
 * limits and their stderr messages, digit-run ordering, decimal round trips, base 36 buffer sizes,
 * date limits, zero trimming, and an OStringStream that writes straight into its target.
 */
#include "strings/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/ostringstream.h"

namespace TESSELOx_strings {
namespace numbers_test {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr uint32_t kUint32Max = std::numeric_limits<uint32_t>::max();

TEST(ParseLeadingValueTest, Int32FormsClampOrFallBack) {
  EXPECT_EQ(ParseLeadingInt32Value("99999999999", 7), kInt32Max);
  EXPECT_EQ(ParseLeadingInt32Value("-99999999999", 7), kInt32Min);
  EXPECT_EQ(ParseLeadingInt32Value("abc", 7), 7);
  EXPECT_EQ(ParseLeadingInt32Value("", 7), 7);
  EXPECT_EQ(ParseLeadingInt32Value(absl::string_view(), 7), 7);
  EXPECT_EQ(ParseLeadingInt32Value("0x10", 0), 16);
  EXPECT_EQ(ParseLeadingInt32Value("  010 apples", 0), 8);
  EXPECT_EQ(ParseLeadingDec32Value("010", 0), 10);
  EXPECT_EQ(ParseLeadingDec32Value("0x10", 5), 0);  // the "0" is a number
  // Longer than the inline copy.
  EXPECT_EQ(ParseLeadingDec32Value(std::string(60, ' ') + "-42", 0), -42);
  // Only the view's bytes count.
  EXPECT_EQ(ParseLeadingDec32Value(absl::string_view("12345", 2), 0), 12);
}

TEST(ParseLeadingValueTest, UnsignedAndWideForms) {
  EXPECT_EQ(ParseLeadingUInt32Value("-1", 0), kUint32Max);
  // -4294967295 lies inside ±4294967295, so its low 32 bits are kept, giving 1. 4294967296 is
  // outside that range and saturates.
  EXPECT_EQ(ParseLeadingUInt32Value("-4294967295", 0), 1u);
  EXPECT_EQ(ParseLeadingUInt32Value("4294967296", 0), kUint32Max);
  EXPECT_EQ(ParseLeadingUInt32Value("0xff", 0), 255u);
  // Decimal parsing stops at the 'x' after converting the "0", so the result is 0 rather than the
  // default 9.
  EXPECT_EQ(ParseLeadingUDec32Value("0xff", 9), 0u);
  EXPECT_EQ(ParseLeadingUDec32Value("x", 9), 9u);
  EXPECT_EQ(ParseLeadingInt64Value("-0x10", 0), -16);
  EXPECT_EQ(ParseLeadingInt64Value("99999999999999999999", 0),
            std::numeric_limits<int64_t>::max());
  // The Dec form ignores the octal meaning of a leading 0, and UDec64 below stops at the 'e'.
  EXPECT_EQ(ParseLeadingDec64Value("077", 0), 77);
  EXPECT_EQ(ParseLeadingUInt64Value("18446744073709551615", 0),
            std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ParseLeadingHex64Value("fF!", 0), 255u);
  EXPECT_EQ(ParseLeadingUDec64Value("12e3", 0), 12u);
  EXPECT_EQ(ParseLeadingDoubleValue(" 2.5e3x", 1), 2500.0);
  EXPECT_EQ(ParseLeadingDoubleValue("1e999", 1), 1.0);  // out of range
  EXPECT_EQ(ParseLeadingDoubleValue("x", 1), 1.0);
  EXPECT_EQ(ParseLeadingDoubleValue(nullptr, 1), 1.0);
}

TEST(ParseLeadingValueTest, BoolWords) {
  struct Case {
    const char* text;
    bool deflt;
    bool value;
  };
  // "t" is not an accepted word, so it gives the default. "yes1" and "falsey" are whole words that
  // match nothing, so they too give whichever default is passed.
  const Case cases[] = {
      {" Yes", false, true},  {"t", false, false},    {"TRUE!", false, true},
      {"1", false, true},     {"Y", false, true},     {"n", true, false},
      {"No.", true, false},   {"FALSE", true, false}, {"0", true, false},
      {"yes1", false, false}, {"yes1", true, true},   {"falsey", true, true},
      {"", true, true},       {"on", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLeadingBoolValue(c.text, c.deflt), c.value) << c.text;
  }
}

TEST(ParsePrefixTest, ReportsConsumedBytes) {
  size_t consumed = 99;
  // The count includes the leading space that the converter skipped: " 42" is 3 bytes.
  EXPECT_EQ(ParseInt32Prefix(" 42abc", &consumed, 10), 42);
  EXPECT_EQ(consumed, 3u);
  EXPECT_EQ(ParseInt32Prefix("ff", &consumed, 16), 255);
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(ParseInt32Prefix("3000000000", &consumed, 10), kInt32Max);
  EXPECT_EQ(ParseInt32Prefix(absl::string_view(), &consumed, 10), 0);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(ParseInt64Prefix("-9000000000 x", &consumed, 0), -9000000000);
  EXPECT_EQ(consumed, 11u);
  // A null consumed pointer is accepted, and nothing is stored through it.
  EXPECT_EQ(ParseInt64Prefix("z", nullptr, 10), 0);
  EXPECT_EQ(ParseInt32Prefix("12", &consumed, 1), 0);  // no such base
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(ParseInt64Prefix("12", &consumed, 37), 0);
  EXPECT_EQ(consumed, 0u);
}

TEST(Strto32AdapterTest, SaturatesWithErange) {
  char* end = nullptr;
  errno = 0;
  // 4294967296 exceeds INT32_MAX whatever the width of long, so the adapter saturates and sets
  // ERANGE.
  EXPECT_EQ(strto32_adapter("4294967296", &end, 10), kInt32Max);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(strto32_adapter("-2147483649", &end, 10), kInt32Min);
  EXPECT_EQ(errno, ERANGE);
  errno = EDOM;  // kept when the conversion succeeds
  EXPECT_EQ(strto32_adapter("-2147483648x", &end, 10), kInt32Min);
  EXPECT_EQ(errno, EDOM);
  // end still points just past the digits, at the 'x'.
  EXPECT_EQ(*end, 'x');
  errno = 0;
  EXPECT_EQ(strtou32_adapter("-1", &end, 10), kUint32Max);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // 0xffffffff fits exactly, so errno stays 0.
  EXPECT_EQ(strtou32_adapter("0xffffffff", &end, 0), kUint32Max);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(strtou32_adapter("4294967296", &end, 10), kUint32Max);
  EXPECT_EQ(errno, ERANGE);
  // errno is reset so that no ERANGE is left behind for later tests.
  errno = 0;
}

TEST(SafeStrtosizeTest, StrictWholeText) {
  struct Case {
    const char* text;
    int base;
    bool ok;
    size_t value;
  };
  constexpr size_t kAllOnes = std::numeric_limits<size_t>::max();
  // Rows with ok false also fix what is stored: 0 when parsing stopped before any digit, the value
  // read so far before a stray byte as in "12a", and all ones on overflow. "zz" in base 36 is 35 *
  // 36 + 35 = 1295, and "10000000000000000" in base 16 is 2^64.
  const Case cases[] = {
      {" 0x1F ", 0, true, 31},
      {"0x1F", 16, true, 31},
      {"1F", 16, true, 31},
      {"017", 0, true, 15},
      {"0", 0, true, 0},
      {"+12", 10, true, 12},
      {"zz", 36, true, 1295},
      {"-1", 10, false, 0},
      {"-0", 10, false, 0},
      {"12a", 10, false, 12},
      {"12 3", 10, false, 12},
      {"0x", 0, false, 0},
      {"0x", 16, false, 0},
      {"+", 10, false, 0},
      {"   ", 10, false, 0},
      {"", 10, false, 0},
      {"5", 1, false, 0},
      {"5", 37, false, 0},
      {"18446744073709551615", 10, true, kAllOnes},
      {"18446744073709551616", 10, false, kAllOnes},
      {"10000000000000000", 16, false, kAllOnes},
  };
  for (const Case& c : cases) {
    // 12345 is preloaded so that each row proves the function overwrote it.
    size_t value = 12345;
    EXPECT_EQ(safe_strtosize_t_base(c.text, &value, c.base), c.ok)
        << c.text << " base " << c.base;
    EXPECT_EQ(value, c.value) << c.text << " base " << c.base;
  }
  size_t value = 1;
  // A null view fails but still stores 0.
  EXPECT_FALSE(safe_strtosize_t_base(absl::string_view(), &value, 10));
  EXPECT_EQ(value, 0u);
}

TEST(KmgtTest, ParsesSizes) {
  EXPECT_EQ(atoi_kmgt("10k"), 10240u);
  EXPECT_EQ(atoi_kmgt("3G"), 3221225472u);
  EXPECT_EQ(atoi_kmgt("7"), 7u);
  EXPECT_EQ(atoi_kmgt("2mb"), 2097152u);
  // 16777215 is 2^24 - 1, the largest count that still fits in 64 bits after a shift left by 40.
  EXPECT_EQ(atoi_kmgt("16777215T"), 16777215ull << 40);
  // An empty text converts to 0 with nothing after it, so the result is 0 without going through
  // either error path.
  EXPECT_EQ(atoi_kmgt(""), 0u);
}

TEST(KmgtTest, BadSizesLogAndGiveZero) {
  struct Case {
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"10x",
       "Invalid mnemonic: 'X'; should be one of 'K', 'M', 'G', and 'T'."},
      {"10 K", "Invalid mnemonic: ' '"},
      {"16777216T", "Size beyond 64 bits: '16777216T'"},
      {"18446744073709551616", "Size beyond 64 bits"},
  };
  for (const Case& c : cases) {
    // The messages are expected on stderr, which is captured around each call. The unit in the
    // message is the upper-cased byte, so "10x" reports 'X'.
    testing::internal::CaptureStderr();
    const uint64_t value = atoi_kmgt(c.text);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(value, 0u) << c.text;
    EXPECT_THAT(logged, testing::HasSubstr(c.logged)) << c.text;
  }
}

TEST(KmgtTest, FormatsSizes) {
  struct Case {
    int64_t value;
    const char* text;
  };
  // INT64_MIN has magnitude 2^63, and 2^63 / 2^40 gives 8388608.
  const Case cases[] = {
      {0, "0"},
      {2047, "2047"},
      {2048, "2K"},
      {3145727, "2M"},
      {-4096, "-4K"},
      {int64_t{1} << 31, "2G"},
      {(int64_t{1} << 31) - 1, "2047M"},
      {int64_t{3} << 40, "3T"},
      {std::numeric_limits<int64_t>::min(), "-8388608T"},
  };
  for (const Case& c : cases) EXPECT_EQ(ItoaKMGT(c.value), c.text) << c.value;
}

TEST(AutoDigitStrCmpTest, ComparesDigitRunsByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool strict;
    int order;
  };
  // '9' is below 'a' as a byte. "0" against "00" is equal because neither run has a significant
  // digit and strict is off.
  const Case cases[] = {
      {"a9", "a10", false, -1},   {"a010", "a10", false, 0},
      {"a010", "a10", true, -1},  {"a10", "a010", true, 1},
      {"a10b", "a10a", false, 1}, {"abc", "ab", false, 1},
      {"ab", "abc", false, -1},   {"", "", false, 0},
      {"x2y10", "x2y9", true, 1}, {"0", "00", false, 0},
      {"\xE9", "a", false, -1},  // bytes compare as signed chars
      {"9", "a", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutoDigitStrCmp(c.a, c.b, c.strict), c.order)
        << c.a << " vs " << c.b;
    EXPECT_EQ(AutoDigitStrCmpZ(c.a, c.b, c.strict), c.order);
  }
}

TEST(FormattingTest, FingerprintsAndHex) {
  EXPECT_EQ(FpToString(255), "00000000000000ff");
  uint64_t fp = 0;
  EXPECT_TRUE(StringToFp("00000000000000FF", &fp));
  EXPECT_EQ(fp, 255u);
  EXPECT_TRUE(StringToFp(FpToString(0x0123456789abcdefu), &fp));
  EXPECT_EQ(fp, 0x0123456789abcdefu);
  // This text has only 15 digits. The next one has 16 bytes, but its '+' is not a hex digit.
  EXPECT_FALSE(StringToFp("0000000000000ff", &fp));
  EXPECT_FALSE(StringToFp("+000000000000ff0", &fp));
  EXPECT_FALSE(StringToFp("000000000000000g", &fp));
  EXPECT_EQ(Uint128ToHexString(absl::MakeUint128(1, 0xab)),
            "000000000000000100000000000000ab");
  EXPECT_TRUE(HexDigitsPrefix("0aF9z", 4));
  EXPECT_FALSE(HexDigitsPrefix("0aF9z", 5));
  EXPECT_FALSE(HexDigitsPrefix("ab", 3));  // stops at the NUL
  EXPECT_EQ(SimpleBtoa(true), "true");
  EXPECT_EQ(SimpleBtoa(false), "false");
}

TEST(FormattingTest, RoundTripDecimals) {
  // The values include the smallest subnormal 5e-324 and -0.0. -0.0 equals 0.0 under ==, so
  // signbit checks its sign separately.
  for (double v : {0.1, 1.0 / 3, 1e300, 5e-324, -2.2250738585072014e-308,
                   123456789012345678.0, -0.0}) {
    const std::string text = RoundTripDtoa(v);
    EXPECT_LT(text.size(), kFastToBufferSize);
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(back, v) << text;
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << text;
  }
  for (float v : {0.1f, 1.0f / 3, 3.4028235e38f, 1e-45f}) {
    const std::string text = RoundTripFtoa(v);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(RoundTripDtoa(0.1), "0.1");
  char buffer[kFastToBufferSize];
  EXPECT_STREQ(FloatToBuffer(2.5f, buffer), "2.5");
  // to_chars picks the shorter of the fixed and exponent forms, and writes the exponent with at
  // least two digits, as printf does.
  EXPECT_STREQ(DoubleToBuffer(-1e-7, buffer), "-1e-07");
}

TEST(FormattingTest, Base36) {
  char buffer[16];
  EXPECT_EQ(u64tostr_base36(35, 2, buffer), 1u);
  EXPECT_STREQ(buffer, "z");
  // 36 needs two digits plus a NUL, one byte more than the 2 given.
  EXPECT_EQ(u64tostr_base36(36, 2, buffer), 0u);
  EXPECT_EQ(u64tostr_base36(36, 3, buffer), 2u);
  EXPECT_STREQ(buffer, "10");
  EXPECT_EQ(u64tostr_base36(0, 2, buffer), 1u);
  EXPECT_STREQ(buffer, "0");
  EXPECT_EQ(u64tostr_base36(0, 1, buffer), 0u);
  // 2^64 - 1 takes 13 base-36 digits, which fit in 16 bytes together with the NUL.
  EXPECT_EQ(u64tostr_base36(std::numeric_limits<uint64_t>::max(), 16, buffer),
            13u);
  EXPECT_STREQ(buffer, "3w5e11264sgsf");
  // The expected text is ABSL_RAW_CHECK's report of the failed condition.
  EXPECT_DEATH(u64tostr_base36(1, 0, buffer),
               "Check buf_size > 0 failed: Buffer size must be positive.");
}

TEST(FormattingTest, HttpDates) {
  char buffer[kFastTimeToBufferSize];
  EXPECT_STREQ(FastTimeToBuffer(1, buffer), "Thu, 01 Jan 1970 00:00:01 GMT");
  // 951782400 is the leap day of 2000. 253402300799 is the last second of year 9999; one second
  // more needs a five-digit year and is printed as invalid.
  EXPECT_STREQ(FastTimeToBuffer(951782400, buffer),
               "Tue, 29 Feb 2000 00:00:00 GMT");
  EXPECT_STREQ(FastTimeToBuffer(253402300799, buffer),
               "Fri, 31 Dec 9999 23:59:59 GMT");
  EXPECT_STREQ(FastTimeToBuffer(253402300800, buffer), "Invalid:253402300800");
  // The smallest time_t either makes gmtime_r fail or yields a year outside 0..9999, and in both
  // cases the raw value is printed.
  EXPECT_STREQ(FastTimeToBuffer(std::numeric_limits<time_t>::min(), buffer),
               "Invalid:-9223372036854775808");
  // 0 means the current time, whose text is 29 characters for any four-digit year.
  EXPECT_EQ(std::strlen(FastTimeToBuffer(0, buffer)), 29u);  // now
}

TEST(FormattingTest, StrayLeadingZeroes) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "0" and "" are shorter than two bytes and stay as they are. "0x" loses its "0", because
  // leading zeros before the last byte are dropped.
  const Case cases[] = {{"000", "0"}, {"0012", "12"}, {"00.5", ".5"},
                        {"0", "0"},   {"10", "10"},   {"", ""},
                        {"0x", "x"}};
  for (const Case& c : cases) {
    std::string s = c.in;
    ConsumeStrayLeadingZeroes(&s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(OStringStreamTest, AppendsToTheTargetAtOnce) {
  std::string target = "status: ";
  OStringStream stream(&target);
  // The test expects each << to reach target at once and a NUL byte to be appended like any other
  // byte. It also expects str() to return the target's address and a temporary stream to have
  // written before it is destroyed.
  stream << "code " << 3;
  EXPECT_EQ(target, "status: code 3");
  stream << ' ' << 2.5 << std::string(1, '\0');
  EXPECT_EQ(target, std::string("status: code 3 2.5\0", 19));
  EXPECT_EQ(stream.str(), &target);
  std::string other;
  OStringStream(&other) << "temporary";
  EXPECT_EQ(other, "temporary");
}

}  // namespace numbers_test
}  // namespace TESSELOx_strings
