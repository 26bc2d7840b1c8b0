/*
 * Tests ExactFloat's decimal text, exact arithmetic with signed zeros, infinities and NaN,
 * IEEE-style comparisons, every rounding mode and the integer conversions, the exponent limits,
 * and the fatal Unimplemented call.
 */
#include "util/math/exactfloat/exactfloat.h"

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace exactfloat_test {

// Each case pairs a value with its ToString output, covering digit counts derived from precision,
// the switch to scientific form and the special values.
TEST(ExactFloatTest, DecimalText) {
  struct Case {
    ExactFloat value;
    const char* text;
  };
  const Case cases[] = {
      {ExactFloat(0.1), "0.10000000000000001"},
      {ExactFloat(1.0 / 3), "0.33333333333333331"},
      {ExactFloat(0.5), "0.5"},
      {ExactFloat(1), "1"},
      {ExactFloat(123456), "123456"},
      {ExactFloat(0.0625), "0.0625"},
      {ExactFloat(std::ldexp(1.0, -14)), "6.103515625e-5"},
      {ExactFloat(1e20), "1e+20"},
      {ExactFloat(std::ldexp(1.0, 60)), "1.152921505e+18"},
      {ExactFloat(-0.0), "-0"},
      {ExactFloat(-std::numeric_limits<double>::infinity()), "-inf"},
      {ExactFloat(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {-ExactFloat::NaN(), "nan"},
      {ExactFloat(-2.5), "-2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
  // 0.1's 53-bit mantissa ends in a zero bit that Canonicalize drops, and 0.1 lies in [2^-4,
  // 2^-3).
  EXPECT_EQ(ExactFloat(0.1).prec(), 52);
  EXPECT_EQ(ExactFloat(0.1).exp(), -3);
  struct Digits {
    int value, max_digits;
    const char* text;
  };
  // 25 and 35 to one digit exercise the even-last-digit tie rule, 999 to two digits carries into a
  // new leading digit, and -125 fits exactly in three digits.
  const Digits digits[] = {{12345, 3, "1.23e+4"}, {27, 1, "3e+1"}, {25, 1, "2e+1"},
                           {35, 1, "4e+1"},       {999, 2, "1e+3"}, {-125, 2, "-1.2e+2"}, {-125, 3, "-125"}};
  for (const Digits& d : digits) {
    EXPECT_EQ(ExactFloat(d.value).ToStringWithMaxDigits(d.max_digits), d.text) << d.value;
  }
  // 3 is binary 11, two significant bits.
  EXPECT_EQ(ExactFloat(3).ToUniqueString(), "3<2>");
}

TEST(ExactFloatTest, ArithmeticIsExactWithSignedSpecialValues) {
  // 2^-60 + 1 - 1 keeps the small term, which double loses.
  const ExactFloat tiny(std::ldexp(1.0, -60));
  EXPECT_EQ((tiny + ExactFloat(1)) - ExactFloat(1), tiny);
  EXPECT_EQ(((tiny + ExactFloat(1)) - ExactFloat(1)).ToDouble(), std::ldexp(1.0, -60));
  // (1 + 2^-52)^2 = 1 + 2^-51 + 2^-104 needs 105 bits.
  const ExactFloat a(1 + std::ldexp(1.0, -52));
  const ExactFloat square = a * a;
  // The square spans bits from 2^0 down to 2^-104.
  EXPECT_EQ(square.prec(), 105);
  EXPECT_EQ(square - ExactFloat(1 + std::ldexp(1.0, -51)), ExactFloat(std::ldexp(1.0, -104)));
  // The 2^-104 term is far below half a unit in the 53rd bit, so it rounds away.
  EXPECT_EQ(square.ToDouble(), 1 + std::ldexp(1.0, -51));  // rounded to 53 bits

  const double inf = std::numeric_limits<double>::infinity();
  struct Signed {
    ExactFloat value;
    double expected;  // compared with its sign
  };
  // Each result is checked for value and sign, because EXPECT_EQ alone treats -0.0 and 0.0 as
  // equal.
  const Signed results[] = {
      {ExactFloat(1) + ExactFloat(-1), 0.0},
      {ExactFloat(-0.0) + ExactFloat(-0.0), -0.0},
      {ExactFloat(-0.0) + ExactFloat(0.0), 0.0},
      {ExactFloat(-2) * ExactFloat(0), -0.0},
      {ExactFloat(3) - ExactFloat(inf), -inf},
      {-ExactFloat(0.0), -0.0},
      {ExactFloat(-3) * ExactFloat(-0.5), 1.5},
  };
  for (const Signed& r : results) {
    EXPECT_EQ(r.value.ToDouble(), r.expected);
    EXPECT_EQ(std::signbit(r.value.ToDouble()), std::signbit(r.expected));
  }
  EXPECT_TRUE((ExactFloat(inf) + ExactFloat(-inf)).is_nan());
  EXPECT_TRUE((ExactFloat(0) * ExactFloat(inf)).is_nan());
  ExactFloat x(5);
  // Subtraction with operands of different exponents: 5 - 7.5 is -2.5.
  x -= ExactFloat(7.5);
  EXPECT_EQ(x.ToDouble(), -2.5);
}

TEST(ExactFloatTest, Comparisons) {
  const ExactFloat nan = ExactFloat::NaN();
  EXPECT_TRUE(ExactFloat(0.0) == ExactFloat(-0.0));
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < ExactFloat(1));
  EXPECT_FALSE(ExactFloat(1) < nan);
  EXPECT_FALSE(ExactFloat(-0.0) < ExactFloat(0.0));
  EXPECT_TRUE(ExactFloat(-0.0) < ExactFloat(5));
  // Equal exp() with other mantissa exponents: 3 (11b) against 2.5 (101b / 2).
  EXPECT_TRUE(ExactFloat(2.5) < ExactFloat(3));
  EXPECT_FALSE(ExactFloat(3) < ExactFloat(2.5));
  EXPECT_TRUE(ExactFloat(-3) < ExactFloat(-2.5));
  // Both negative with different exp(), so the magnitude order is reversed.
  EXPECT_TRUE(ExactFloat(-1e300) < ExactFloat(-1e-300));
  EXPECT_FALSE(ExactFloat(std::numeric_limits<double>::infinity()) <
               ExactFloat(std::numeric_limits<double>::infinity()));
}

TEST(ExactFloatTest, RoundingAndIntegers) {
  struct Case {
    double value;
    double rint, round, trunc, ceil, floor;
  };
  // Columns: input, then the expected rint, round, trunc, ceil and floor; 2.5 and -2.5 separate
  // ties-to-even from ties-away.
  const Case cases[] = {{2.5, 2, 3, 2, 3, 2},
                        {-2.5, -2, -3, -2, -2, -3},
                        {3.5, 4, 4, 3, 4, 3},
                        {0.25, 0, 0, 0, 1, 0}};
  for (const Case& c : cases) {
    const ExactFloat v(c.value);
    EXPECT_EQ(rint(v).ToDouble(), c.rint) << c.value;
    EXPECT_EQ(round(v).ToDouble(), c.round) << c.value;
    EXPECT_EQ(trunc(v).ToDouble(), c.trunc) << c.value;
    EXPECT_EQ(ceil(v).ToDouble(), c.ceil) << c.value;
    EXPECT_EQ(floor(v).ToDouble(), c.floor) << c.value;
  }
  EXPECT_TRUE(std::signbit(ceil(ExactFloat(-0.25)).ToDouble()));  // -0
  EXPECT_EQ(lrint(ExactFloat(3.5)), 4);
  EXPECT_EQ(lround(ExactFloat(-2.5)), -3);
  // 2^70 has exp() 71, past the 63 that a 64-bit integer holds, so it clamps.
  EXPECT_EQ(llrint(ExactFloat(std::ldexp(1.0, 70))), std::numeric_limits<long long>::max());
  EXPECT_EQ(llrint(ExactFloat(-std::ldexp(1.0, 70))), std::numeric_limits<long long>::min());
  EXPECT_EQ(llrint(ExactFloat::NaN()), std::numeric_limits<long long>::max());
  // -2^63 has exp() 64 and takes the clamp branch, which yields the same minimum.
  EXPECT_EQ(llrint(ExactFloat(-std::ldexp(1.0, 63))), std::numeric_limits<long long>::min());
  // 2^62 + 2048 is exact in a double and goes through the shift path rather than the clamp.
  EXPECT_EQ(llrint(ExactFloat(-std::ldexp(1.0, 62) - 2048)), -(int64_t{1} << 62) - 2048);
  // 1 + 2^-53 + 2^-60 rounds up to 53 bits, 1 + 2^-53 to even (down).
  const ExactFloat above_half =
      ExactFloat(1) + ExactFloat(std::ldexp(1.0, -53)) + ExactFloat(std::ldexp(1.0, -60));
  // The 2^-60 bit puts the dropped part above half, so it rounds up; without it the tie keeps the
  // even 1.0.
  EXPECT_EQ(above_half.ToDouble(), 1 + std::ldexp(1.0, -52));
  EXPECT_EQ((ExactFloat(1) + ExactFloat(std::ldexp(1.0, -53))).ToDouble(), 1.0);
  // Two bits keep 1.0 with a nonzero remainder: away from zero gives 1.5, toward negative gives
  // 1.0.
  EXPECT_EQ(above_half.RoundToMaxPrec(2, ExactFloat::kAwayFromZero).ToDouble(), 1.5);
  EXPECT_EQ(above_half.RoundToMaxPrec(2, ExactFloat::kTowardNegative).ToDouble(), 1.0);
  EXPECT_EQ((-above_half).RoundToMaxPrec(2, ExactFloat::kTowardPositive).ToDouble(), -1.0);
}

TEST(ExactFloatTest, ExponentsAndTheirLimits) {
  const ExactFloat one(1);
  // 2^199999999 has exp() exactly kMaxExponent and stays normal; one more power gives infinity.
  const ExactFloat big = ldexp(one, 199999999);
  EXPECT_TRUE(big.is_normal());
  EXPECT_EQ(big.exp(), 200000000);
  EXPECT_TRUE(ldexp(one, 200000000).is_inf());
  EXPECT_EQ(ldexp(one, 200000000).sign(), 1);
  EXPECT_TRUE(ldexp(-one, 2000000000).is_inf());
  // 2^-200000001 has exp() exactly kMinExponent; one power lower gives zero.
  EXPECT_EQ(ldexp(one, -200000001).exp(), -200000000);
  EXPECT_TRUE(ldexp(one, -200000002).is_zero());
  // An INT_MIN exponent tests the clamp that keeps ldexp's exponent sum from overflowing.
  EXPECT_TRUE(ldexp(one, -2147483647 - 1).is_zero());
  EXPECT_TRUE(scalbln(one, 1L << 40).is_inf());
  // The product's exponent is near twice the limit, so it becomes infinity.
  EXPECT_TRUE((big * big).is_inf());
  EXPECT_EQ(ldexp(big, -199999999).ToDouble(), 1.0);

  int exponent = 0;
  EXPECT_EQ(frexp(ExactFloat(8), &exponent).ToDouble(), 0.5);
  EXPECT_EQ(exponent, 4);
  EXPECT_EQ(ilogb(ExactFloat(0)), -2147483647 - 1);
  EXPECT_EQ(ilogb(ExactFloat(8)), 3);
  EXPECT_EQ(logb(ExactFloat(0)).ToDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(logb(ExactFloat(8)).ToDouble(), 3);
  EXPECT_EQ(fmax(ExactFloat::NaN(), ExactFloat(1)).ToDouble(), 1);
  EXPECT_FALSE(std::signbit(fmax(ExactFloat(-0.0), ExactFloat(0.0)).ToDouble()));
  EXPECT_TRUE(std::signbit(fmin(ExactFloat(-0.0), ExactFloat(0.0)).ToDouble()));
  EXPECT_EQ(fdim(ExactFloat(3), ExactFloat(5)).ToDouble(), 0);
  EXPECT_EQ(fdim(ExactFloat(5), ExactFloat(3)).ToDouble(), 2);
  EXPECT_EQ(copysign(ExactFloat(2), ExactFloat(-0.0)).ToDouble(), -2);
  EXPECT_EQ(fabs(ExactFloat(-2)).ToDouble(), 2);
  // Subnormal doubles convert exactly and back.
  const double denormal = std::numeric_limits<double>::denorm_min() * 5;
  EXPECT_EQ(ExactFloat(denormal).ToDouble(), denormal);
  EXPECT_EQ(ExactFloat(std::numeric_limits<double>::max()).ToDouble(),
            std::numeric_limits<double>::max());
  EXPECT_EQ((ExactFloat(std::numeric_limits<double>::max()) * ExactFloat(2)).ToDouble(),
            std::numeric_limits<double>::infinity());
  // INT_MIN is converted through the widening in Magnitude.
  EXPECT_EQ(ExactFloat(-2147483647 - 1).ToDouble(), -2147483648.0);
}

TEST(ExactFloatDeathTest, UnimplementedStopsTheProcess) {
  // The death test matches the FATAL log text.
  EXPECT_DEATH(ExactFloat::Unimplemented(), "Unimplemented ExactFloat method called");
}

}  // namespace exactfloat_test
