// ExactFloat: a binary floating-point number whose mantissa is an
// arbitrary-precision integer (an OpenSSL BIGNUM), so that sums, differences
// and products of values converted from double or int are exact. It follows
// IEEE 754 in its special values (signed zero, signed infinity, NaN) and
// offers the C mathematics library's rounding and exponent functions as free
// overloads. The exact orientation predicate of the planar geometry library
// is its client.
//
// A value is sign * mantissa * 2^bn_exp with an odd mantissa. Exponents
// beyond [kMinExponent, kMaxExponent] give signed zero or infinity; a result
// more precise than kMaxPrecision bits becomes NaN. A failing BIGNUM call
// (memory exhaustion) is a fatal error.
#ifndef UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_
#define UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_

#include <cstdint>
#include <memory>
#include <string>

typedef struct bignum_st BIGNUM;

class ExactFloat {
 public:
  static constexpr int kMinExponent = -200000000;
  static constexpr int kMaxExponent = 200000000;
  static constexpr int kMaxPrecision = 64 << 20;

  enum RoundingMode {
    kTiesToEven = 0,
    kTiesAwayFromZero = 1,
    kTowardZero = 2,
    kAwayFromZero = 3,
    kTowardPositive = 4,
    kTowardNegative = 5,
  };

  // +0.
  ExactFloat();
  // Exact conversions.
  ExactFloat(double v);  // NOLINT: implicit like the numbers it stands for
  ExactFloat(int v);     // NOLINT
  ExactFloat(const ExactFloat& b);
  ExactFloat& operator=(const ExactFloat& b);
  ~ExactFloat();

  static ExactFloat SignedZero(int sign);
  static ExactFloat Infinity(int sign);
  static ExactFloat NaN();

  // Turn the value into a special value; set_nan also makes the sign +1.
  void set_zero(int sign);
  void set_inf(int sign);
  void set_nan();

  bool is_zero() const { return bn_exp_ == kExpZero; }
  bool is_inf() const { return bn_exp_ == kExpInfinity; }
  bool is_nan() const { return bn_exp_ == kExpNaN; }
  bool is_normal() const { return bn_exp_ < kExpZero; }
  // +1 or -1, for every kind of value.
  int sign() const { return sign_; }

  // Significant bits of the mantissa (0 for special values).
  int prec() const;
  // For a normal value, its magnitude lies in [2^(exp() - 1), 2^exp()).
  int exp() const;

  // The nearest double (ties to even); beyond the double range, infinity.
  double ToDouble() const;
  // The value rounded to at most `max_prec` significant bits.
  ExactFloat RoundToMaxPrec(int max_prec, RoundingMode mode) const;
  // The value rounded to a multiple of 2^bit_exp; `bit_exp` must lie in
  // [kMinExponent - kMaxPrecision, kMaxExponent].
  ExactFloat RoundToPowerOf2(int bit_exp, RoundingMode mode) const;
  // The value rounded to an integer, clamped to the range of T (long or long
  // long); NaN gives the largest value.
  template <typename T>
  T ToInteger(RoundingMode mode) const;

  // Decimal text with enough digits to tell apart every value of this
  // precision (at least 10): "0.10000000000000001", "6.103515625e-5",
  // "1.152921505e+18", "-0", "inf", "nan".
  std::string ToString() const;
  // At most `max_digits` significant digits, rounded to nearest even.
  std::string ToStringWithMaxDigits(int max_digits) const;
  // ToString() followed by "<prec>", so that values of other precisions
  // differ.
  std::string ToUniqueString() const;
  // The decimal digits needed to tell apart values of `prec` bits.
  static int NumSignificantDigitsForPrec(int prec);
  // For a normal value: writes its significant decimal digits (at most
  // `max_digits`, rounded to nearest even, no trailing zeros) and returns
  // exp10 such that the magnitude is 0.<digits> * 10^exp10.
  int GetDecimalDigits(int max_digits, std::string* digits) const;

  ExactFloat operator-() const;
  friend ExactFloat operator+(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat operator-(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat operator*(const ExactFloat& a, const ExactFloat& b);
  ExactFloat& operator-=(const ExactFloat& b);
  // IEEE comparisons: NaN compares false, +0 equals -0.
  friend bool operator==(const ExactFloat& a, const ExactFloat& b);
  friend bool operator<(const ExactFloat& a, const ExactFloat& b);

  friend ExactFloat fabs(const ExactFloat& a);
  friend ExactFloat copysign(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat fmax(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat fmin(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat frexp(const ExactFloat& a, int* exp);
  friend ExactFloat ldexp(const ExactFloat& a, int exp);
  friend int ilogb(const ExactFloat& a);
  friend ExactFloat logb(const ExactFloat& a);

  // Writes the FATAL entry "Unimplemented ExactFloat method called" and ends
  // the process.
  [[noreturn]] static void Unimplemented();

 private:
  struct BignumFree {
    void operator()(BIGNUM* bn) const;
  };

  static constexpr int32_t kExpZero = 2147483645;
  static constexpr int32_t kExpInfinity = 2147483646;
  static constexpr int32_t kExpNaN = 2147483647;

  // a_sign * |a| + b_sign * |b|.
  static ExactFloat SignedSum(int a_sign, const ExactFloat* a, int b_sign,
                              const ExactFloat* b);
  // Compares |this| with |b| after scaling this value's mantissa to b's
  // exponent (which must not be above this one's): -1, 0 or +1.
  int ScaleAndCompare(const ExactFloat& b) const;
  bool UnsignedLess(const ExactFloat& b) const;
  // Shifts out low zero bits and turns out-of-range values into zero,
  // infinity or NaN.
  void Canonicalize();
  double ToDoubleHelper() const;

  int32_t sign_;
  int32_t bn_exp_;
  std::unique_ptr<BIGNUM, BignumFree> bn_;
};

ExactFloat fabs(const ExactFloat& a);
ExactFloat abs(const ExactFloat& a);
ExactFloat copysign(const ExactFloat& a, const ExactFloat& b);
ExactFloat fmax(const ExactFloat& a, const ExactFloat& b);
ExactFloat fmin(const ExactFloat& a, const ExactFloat& b);
ExactFloat frexp(const ExactFloat& a, int* exp);
ExactFloat ldexp(const ExactFloat& a, int exp);
int ilogb(const ExactFloat& a);
ExactFloat logb(const ExactFloat& a);
ExactFloat fdim(const ExactFloat& a, const ExactFloat& b);
ExactFloat ceil(const ExactFloat& a);
ExactFloat floor(const ExactFloat& a);
ExactFloat trunc(const ExactFloat& a);
ExactFloat round(const ExactFloat& a);
ExactFloat rint(const ExactFloat& a);
long lrint(const ExactFloat& a);         // NOLINT: the C library's types
long long llrint(const ExactFloat& a);   // NOLINT
long lround(const ExactFloat& a);        // NOLINT
long long llround(const ExactFloat& a);  // NOLINT
ExactFloat scalbln(const ExactFloat& a, long exp);  // NOLINT

#endif  // UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_
