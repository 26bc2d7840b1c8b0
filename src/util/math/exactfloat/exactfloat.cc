#include "util/math/exactfloat/exactfloat.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/logging.h"

namespace exactfloat_internal {
namespace {

// The 64-bit accessors below pass uint64_t straight to the word calls, so a BIGNUM word must hold
// 64 bits.
static_assert(sizeof(BN_ULONG) == sizeof(uint64_t), "64-bit BIGNUM words");

// The 64-bit accessors under the names the checks report.
int BN_set_u64(BIGNUM* bn, uint64_t v) { return BN_set_word(bn, v); }
// Only meaningful when the mantissa fits in one word, which callers ensure through prec() or exp()
// checks.
uint64_t BN_get_u64(const BIGNUM* bn) { return BN_get_word(bn); }

// The number of low zero bits (0 for zero).
int BN_count_low_zero_bits(const BIGNUM* bn) {
  // Scans bits upward from bit 0, so the cost grows with the number of trailing zeros.
  const int bits = BN_num_bits(bn);
  for (int i = 0; i < bits; ++i) {
    if (BN_is_bit_set(bn, i)) return i;
  }
  return 0;
}

// Allocation failure is fatal, so callers never see a null BIGNUM.
BIGNUM* NewBignum() {
  BIGNUM* bn = BN_new();
  CHECK(bn != nullptr);
  return bn;
}

// |v| of an int, the smallest one included.
BN_ULONG Magnitude(int v) {
  // Widening to int64_t before negating keeps INT_MIN defined: -2147483648 gives 2147483648.
  return v < 0 ? static_cast<BN_ULONG>(-static_cast<int64_t>(v))
               : static_cast<BN_ULONG>(v);
}

}  // namespace
}  // namespace exactfloat_internal

using exactfloat_internal::BN_count_low_zero_bits;
using exactfloat_internal::BN_get_u64;
using exactfloat_internal::BN_set_u64;
using exactfloat_internal::Magnitude;
using exactfloat_internal::NewBignum;

// Deleter for bn_, so each ExactFloat owns and frees its BIGNUM.
void ExactFloat::BignumFree::operator()(BIGNUM* bn) const { BN_free(bn); }

// Each of the other constructors either delegates here or allocates its own BIGNUM, so bn_ is
// non-null in every object built by them.
ExactFloat::ExactFloat() : sign_(1), bn_exp_(kExpZero), bn_(NewBignum()) {}

// The sign is read with signbit before branching, so -0.0 keeps its sign, while set_nan later
// resets a NaN's sign to +1.
ExactFloat::ExactFloat(double v) : ExactFloat() {
  sign_ = std::signbit(v) ? -1 : 1;
  if (std::isnan(v)) {
    set_nan();
  } else if (std::isinf(v)) {
    set_inf(sign_);
  } else {
    int e = 0;
    // frexp gives f in [0.5, 1) also for subnormals, so scaling by 2^53 yields the exact integer
    // mantissa; for 0.1, e is -3 and m is even, so Canonicalize drops one bit, leaving prec 52.
    // Zero gives m = 0, which Canonicalize turns into signed zero.
    const double f = std::frexp(std::fabs(v), &e);
    const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
    BIGNUM* bn = bn_.get();
    CHECK(BN_set_u64(bn, m));
    bn_exp_ = e - 53;
    Canonicalize();
  }
}

ExactFloat::ExactFloat(int v) : ExactFloat() {
  sign_ = v < 0 ? -1 : 1;
  CHECK(BN_set_word(bn_.get(), Magnitude(v)));
  bn_exp_ = 0;
  Canonicalize();
}

// Allocates a fresh BIGNUM and copies the digits, so copies never share a mantissa.
ExactFloat::ExactFloat(const ExactFloat& b)
    : sign_(b.sign_), bn_exp_(b.bn_exp_), bn_(NewBignum()) {
  CHECK(BN_copy(bn_.get(), b.bn_.get()) != nullptr);
}

// Reuses the existing BIGNUM; the self check skips a pointless copy.
ExactFloat& ExactFloat::operator=(const ExactFloat& b) {
  if (this != &b) {
    sign_ = b.sign_;
    bn_exp_ = b.bn_exp_;
    CHECK(BN_copy(bn_.get(), b.bn_.get()) != nullptr);
  }
  return *this;
}

ExactFloat::~ExactFloat() = default;

ExactFloat ExactFloat::SignedZero(int sign) {
  ExactFloat r;
  r.set_zero(sign);
  return r;
}

ExactFloat ExactFloat::Infinity(int sign) {
  ExactFloat r;
  r.set_inf(sign);
  return r;
}

ExactFloat ExactFloat::NaN() {
  ExactFloat r;
  r.set_nan();
  return r;
}

// Clearing the mantissa makes prec() return 0 for every special value; the test avoids a needless
// write.
void ExactFloat::set_zero(int sign) {
  sign_ = sign;
  bn_exp_ = kExpZero;
  if (!BN_is_zero(bn_.get())) BN_zero(bn_.get());
}

void ExactFloat::set_inf(int sign) {
  sign_ = sign;
  bn_exp_ = kExpInfinity;
  if (!BN_is_zero(bn_.get())) BN_zero(bn_.get());
}

void ExactFloat::set_nan() {
  sign_ = 1;
  bn_exp_ = kExpNaN;
  if (!BN_is_zero(bn_.get())) BN_zero(bn_.get());
}

int ExactFloat::prec() const { return BN_num_bits(bn_.get()); }

// With an odd mantissa of prec bits, |v| lies in [2^(exp()-1), 2^exp()); 0.1 has bn_exp_ -55 and
// prec 52, so exp() is -3.
int ExactFloat::exp() const { return bn_exp_ + prec(); }

void ExactFloat::Canonicalize() {
  // Special values are already canonical; their marker exponents must not be shifted.
  if (!is_normal()) return;
  const int my_exp = exp();
  // Range checks come before stripping zeros because shifting leaves exp() unchanged; a zero
  // mantissa, e.g. from exact cancellation, becomes signed zero.
  if (my_exp < kMinExponent || BN_is_zero(bn_.get())) {
    set_zero(sign_);
  } else if (my_exp > kMaxExponent) {
    set_inf(sign_);
  } else if (!BN_is_odd(bn_.get())) {
    const int shift = BN_count_low_zero_bits(bn_.get());
    if (shift > 0) {
      CHECK(BN_rshift(bn_.get(), bn_.get(), shift));
      bn_exp_ += shift;
    }
  }
  // Tested last, on the stripped mantissa, so only genuinely wide results become NaN.
  if (prec() > kMaxPrecision) set_nan();
}

double ExactFloat::ToDouble() const {
  // Up to 53 bits converts exactly; wider values are first rounded ties-to-even to 53 bits, e.g. a
  // 105-bit square drops its lowest 52 bits.
  if (prec() <= 53) return ToDoubleHelper();
  return RoundToMaxPrec(53, kTiesToEven).ToDoubleHelper();
}

double ExactFloat::ToDoubleHelper() const {
  if (!is_normal()) {
    if (is_zero()) return std::copysign(0.0, sign_);
    if (is_inf()) return std::copysign(std::numeric_limits<double>::infinity(), sign_);
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign_);
  }
  const uint64_t m = BN_get_u64(bn_.get());
  // std::ldexp applies the binary exponent, giving infinity when the result overflows the double
  // range.
  return sign_ * std::ldexp(static_cast<double>(m), bn_exp_);
}

ExactFloat ExactFloat::RoundToMaxPrec(int max_prec, RoundingMode mode) const {
  const int my_prec = prec();
  if (my_prec <= max_prec) return *this;
  // The cut is placed so that exactly max_prec top bits survive; for a 61-bit value with bn_exp_
  // -60 and max_prec 2 that is bit_exp -1.
  return RoundToPowerOf2(bn_exp_ + my_prec - max_prec, mode);
}

ExactFloat ExactFloat::RoundToPowerOf2(int bit_exp, RoundingMode mode) const {
  CHECK(bit_exp >= kMinExponent - kMaxPrecision);
  CHECK(bit_exp <= kMaxExponent);
  // Special values carry markers above every bit_exp.
  const int shift = bit_exp - bn_exp_;
  // A non-positive shift means the value is already a multiple of 2^bit_exp; this covers every
  // special value, whose marker bn_exp_ exceeds kMaxExponent.
  if (shift <= 0) return *this;
  ExactFloat r;
  const BIGNUM* bn = bn_.get();
  const int low_zeros = BN_count_low_zero_bits(bn);
  // True when some 1 bit lies below the cut, i.e. the value is not exact at this scale.
  const bool discarded = low_zeros < shift;
  bool increment = false;
  switch (mode) {
    case kTiesAwayFromZero:
      increment = BN_is_bit_set(bn, shift - 1);
      break;
    case kTowardZero:
      break;
    case kAwayFromZero:
      increment = discarded;
      break;
    case kTowardPositive:
      increment = sign_ > 0 && discarded;
      break;
    case kTowardNegative:
      increment = sign_ < 0 && discarded;
      break;
    default:  // kTiesToEven
      // Ties to even: the top dropped bit must be set, and either the kept low bit is odd or some
      // lower bit is set. For 2.5 (101b, bn_exp_ -1, shift 1) bit 1 is clear and nothing lies
      // below, so it stays 2; 3.5 (111b) rounds to 4.
      increment = BN_is_bit_set(bn, shift - 1) &&
                  (BN_is_bit_set(bn, shift) || low_zeros < shift - 1);
      break;
  }
  CHECK(BN_rshift(r.bn_.get(), bn_.get(), shift));
  // An increment can carry into a new top bit (11b + 1 = 100b); Canonicalize then strips the zeros
  // and may turn the result into infinity.
  if (increment) CHECK(BN_add_word(r.bn_.get(), 1));
  r.bn_exp_ = bit_exp;
  r.sign_ = sign_;
  // A mantissa shifted to zero becomes signed zero here, so ceil(-0.25) is -0.
  r.Canonicalize();
  return r;
}

template <typename T>
T ExactFloat::ToInteger(RoundingMode mode) const {
  static_assert(sizeof(T) == sizeof(int64_t), "64-bit integers only");
  // Rounding to bit_exp 0 leaves an integer with bn_exp_ of at least 0, so the left shift below is
  // exact.
  const ExactFloat r = RoundToPowerOf2(0, mode);
  if (r.is_zero()) return 0;
  if (r.is_nan()) return std::numeric_limits<T>::max();
  // exp() of at most 63 means the magnitude is below 2^63, so it fits in T with either sign;
  // anything larger is clamped to min or max.
  if (r.is_inf() || r.exp() >= 64) {
    return r.sign_ < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  }
  const uint64_t value = BN_get_u64(r.bn_.get()) << r.bn_exp_;
  return r.sign_ < 0 ? -static_cast<T>(value) : static_cast<T>(value);
}

template long ExactFloat::ToInteger<long>(RoundingMode) const;  // NOLINT
template long long ExactFloat::ToInteger<long long>(RoundingMode) const;  // NOLINT

int ExactFloat::NumSignificantDigitsForPrec(int prec) {
  // For prec 53 this gives ceil(15.95) + 1 = 17 digits; for prec 1 it gives 2.
  return static_cast<int>(std::ceil(prec * 0.30102999566398114) + 1);
}

int ExactFloat::GetDecimalDigits(int max_digits, std::string* digits) const {
  CHECK(is_normal());
  BIGNUM* bn = NewBignum();
  int exp10 = 0;
  // A non-negative exponent makes the value an integer, so its decimal digits come from a plain
  // shift and exp10 starts at 0.
  if (bn_exp_ >= 0) {
    CHECK(BN_lshift(bn, bn_.get(), bn_exp_));
  } else {
    // 2^-k = 5^k * 10^-k.
    BIGNUM* power = NewBignum();
    // m * 2^-k equals m * 5^k * 10^-k, so the digits of m * 5^k with exp10 = -k are exact; 2^-4
    // gives 625 and exp10 -4.
    CHECK(BN_set_word(power, -bn_exp_));
    CHECK(BN_set_word(bn, 5));
    BN_CTX* ctx = BN_CTX_new();
    CHECK(ctx != nullptr);
    CHECK(BN_exp(bn, bn, power, ctx));
    CHECK(BN_mul(bn, bn, bn_.get(), ctx));
    BN_CTX_free(ctx);
    BN_free(power);
    exp10 = bn_exp_;
  }
  char* text = BN_bn2dec(bn);
  CHECK(text != nullptr);
  std::string all(text);
  OPENSSL_free(text);
  BN_free(bn);

  // Rounds the digit string half to even: 25 to one digit stays 2, 35 becomes 4, 27 becomes 3.
  if (static_cast<int>(all.size()) > max_digits) {
    const char first_dropped = all[max_digits];
    const bool rest_nonzero =
        all.find_first_not_of('0', max_digits + 1) != std::string::npos;
    const bool odd_last = ((all[max_digits - 1] - '0') & 1) != 0;
    const bool increment = first_dropped > '5' ||
                           (first_dropped == '5' && (rest_nonzero || odd_last));
    // Each dropped digit raises the decimal exponent by one.
    exp10 += static_cast<int>(all.size()) - max_digits;
    all.resize(max_digits);
    if (increment) {
      int i = max_digits - 1;
      while (i >= 0 && all[i] == '9') all[i--] = '0';
      // All nines carried over, e.g. 99 becomes 100; the extra trailing zeros are removed below.
      if (i < 0) {
        all.insert(all.begin(), '1');
      } else {
        ++all[i];
      }
    }
  }
  // all always holds a nonzero digit here because the value is normal, so last is a valid index.
  const size_t last = all.find_last_not_of('0');
  exp10 += static_cast<int>(all.size() - (last + 1));
  all.resize(last + 1);
  // Adding the digit count converts from integer form to the 0.<digits> form; 999 with two digits
  // ends as "1" with exp10 4, i.e. 1000.
  exp10 += static_cast<int>(all.size());
  *digits = std::move(all);
  return exp10;
}

std::string ExactFloat::ToStringWithMaxDigits(int max_digits) const {
  if (!is_normal()) {
    if (is_nan()) return "nan";
    if (is_zero()) return sign_ < 0 ? "-0" : "0";
    return sign_ < 0 ? "-inf" : "inf";
  }
  std::string digits;
  const int exp10 = GetDecimalDigits(max_digits, &digits);
  const int count = static_cast<int>(digits.size());
  std::string str;
  if (sign_ < 0) str.push_back('-');
  // Scientific form is used for magnitudes below 0.001 or with more integer digits than
  // max_digits; 2^-14 has exp10 -4 and prints as 6.103515625e-5.
  if (exp10 < -3 || exp10 > max_digits) {
    str.push_back(digits[0]);
    if (count > 1) {
      str.push_back('.');
      str.append(digits, 1, std::string::npos);
    }
    char exponent[16];
    // The printed exponent is exp10 - 1 because the mantissa is written as d.ddd rather than
    // 0.dddd.
    std::snprintf(exponent, sizeof(exponent), "e%+02d", exp10 - 1);
    str += exponent;
  } else if (exp10 <= 0) {
    str += "0.";
    str.append(static_cast<size_t>(-exp10), '0');
    str += digits;
  } else if (count > exp10) {
    str.append(digits, 0, static_cast<size_t>(exp10));
    str.push_back('.');
    str.append(digits, static_cast<size_t>(exp10), std::string::npos);
  } else {
    str += digits;
    str.append(static_cast<size_t>(exp10 - count), '0');
  }
  return str;
}

std::string ExactFloat::ToString() const {
  // At least ten digits, so short mantissas such as 2^60 still print as 1.152921505e+18.
  return ToStringWithMaxDigits(std::max(10, NumSignificantDigitsForPrec(prec())));
}

std::string ExactFloat::ToUniqueString() const {
  char suffix[16];
  // Appends the bit count, so 3 (binary 11) prints as 3<2>.
  std::snprintf(suffix, sizeof(suffix), "<%d>", prec());
  return ToString() + suffix;
}

ExactFloat ExactFloat::operator-() const {
  ExactFloat r(*this);
  // Flips the sign of every kind of value, NaN included.
  r.sign_ = -sign_;
  return r;
}

ExactFloat ExactFloat::SignedSum(int a_sign, const ExactFloat* a, int b_sign,
                                 const ExactFloat* b) {
  // A NaN operand is returned unchanged, sign included.
  if (a->is_nan()) return *a;
  if (b->is_nan()) return *b;
  if (a->is_inf()) {
    // Infinities of opposite signs give NaN; any other infinite operand decides the result.
    if (b->is_inf() && a_sign != b_sign) return NaN();
    return Infinity(a_sign);
  }
  if (b->is_inf()) return Infinity(b_sign);
  if (a->is_zero()) {
    if (!b->is_zero()) {
      ExactFloat r(*b);
      r.sign_ = b_sign;
      return r;
    }
    // Zero plus zero keeps a common sign, otherwise +0, so -0 + +0 is +0.
    return SignedZero(a_sign == b_sign ? a_sign : 1);
  }
  if (b->is_zero()) {
    ExactFloat r(*a);
    r.sign_ = a_sign;
    return r;
  }
  // The result's exponent is the smaller one; the other mantissa is shifted
  // left to it.
  if (a->bn_exp_ < b->bn_exp_) {
    std::swap(a_sign, b_sign);
    std::swap(a, b);
  }
  ExactFloat r;
  r.bn_exp_ = b->bn_exp_;
  CHECK(BN_lshift(r.bn_.get(), a->bn_.get(), a->bn_exp_ - b->bn_exp_));
  if (a_sign == b_sign) {
    CHECK(BN_add(r.bn_.get(), r.bn_.get(), b->bn_.get()));
    r.sign_ = a_sign;
  } else {
    CHECK(BN_sub(r.bn_.get(), r.bn_.get(), b->bn_.get()));
    // Exact cancellation gives +0; a negative difference means |b| was larger, so b's sign wins
    // and the BIGNUM is made non-negative again.
    if (BN_is_zero(r.bn_.get())) {
      r.sign_ = 1;
    } else if (BN_is_negative(r.bn_.get())) {
      BN_set_negative(r.bn_.get(), 0);
      r.sign_ = b_sign;
    } else {
      r.sign_ = a_sign;
    }
  }
  r.Canonicalize();
  return r;
}

ExactFloat operator+(const ExactFloat& a, const ExactFloat& b) {
  return ExactFloat::SignedSum(a.sign_, &a, b.sign_, &b);
}

ExactFloat operator-(const ExactFloat& a, const ExactFloat& b) {
  return ExactFloat::SignedSum(a.sign_, &a, -b.sign_, &b);
}

ExactFloat& ExactFloat::operator-=(const ExactFloat& b) {
  *this = *this - b;
  return *this;
}

ExactFloat operator*(const ExactFloat& a, const ExactFloat& b) {
  // Computed before the special cases so that infinite and zero results carry the product sign,
  // e.g. -2 * 0 is -0.
  const int sign = a.sign_ * b.sign_;
  if (a.is_nan()) return a;
  if (b.is_nan()) return b;
  if (a.is_inf()) {
    if (b.is_zero()) return ExactFloat::NaN();
    return ExactFloat::Infinity(sign);
  }
  if (b.is_inf()) {
    if (a.is_zero()) return ExactFloat::NaN();
    return ExactFloat::Infinity(sign);
  }
  if (a.is_zero() || b.is_zero()) return ExactFloat::SignedZero(sign);
  ExactFloat r;
  r.sign_ = sign;
  // Mantissas multiply and exponents add; the product of two odd mantissas is odd, and
  // Canonicalize only applies the range and precision limits.
  r.bn_exp_ = a.bn_exp_ + b.bn_exp_;
  BN_CTX* ctx = BN_CTX_new();
  CHECK(ctx != nullptr);
  CHECK(BN_mul(r.bn_.get(), a.bn_.get(), b.bn_.get(), ctx));
  BN_CTX_free(ctx);
  r.Canonicalize();
  return r;
}

bool operator==(const ExactFloat& a, const ExactFloat& b) {
  // Canonical form makes each value's fields unique, so differing bn_exp_ already means
  // inequality; both zeros share kExpZero, so +0 equals -0.
  if (a.is_nan() || a.bn_exp_ != b.bn_exp_) return false;
  if (a.is_zero()) return true;  // +0 == -0
  if (a.sign_ != b.sign_) return false;
  return BN_cmp(a.bn_.get(), b.bn_.get()) == 0;
}

int ExactFloat::ScaleAndCompare(const ExactFloat& b) const {
  ExactFloat tmp = *this;
  // Shifting left by the exponent difference puts both mantissas on b's scale, where they compare
  // exactly as integers.
  CHECK(BN_lshift(tmp.bn_.get(), tmp.bn_.get(), bn_exp_ - b.bn_exp_));
  return BN_ucmp(tmp.bn_.get(), b.bn_.get());
}

bool ExactFloat::UnsignedLess(const ExactFloat& b) const {
  if (is_inf() || b.is_zero()) return false;
  if (is_zero() || b.is_inf()) return true;
  // Different exp() values put the magnitudes in different binades, deciding the result without
  // touching the mantissas.
  const int cmp = exp() - b.exp();
  if (cmp != 0) return cmp < 0;
  // The operand with the larger bn_exp_ is always the one scaled, keeping the shift count
  // non-negative; 2.5 (bn_exp_ -1) against 3 compares 5 with 6.
  if (bn_exp_ >= b.bn_exp_) return ScaleAndCompare(b) < 0;
  return b.ScaleAndCompare(*this) > 0;
}

bool operator<(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan() || b.is_nan()) return false;
  // Checked before the sign test so -0 < +0 is false.
  if (a.is_zero() && b.is_zero()) return false;
  if (a.sign_ != b.sign_) return a.sign_ < b.sign_;
  // For negative operands the larger magnitude is the smaller value, so the arguments swap.
  return a.sign_ > 0 ? a.UnsignedLess(b) : b.UnsignedLess(a);
}

ExactFloat fabs(const ExactFloat& a) {
  ExactFloat r(a);
  r.sign_ = 1;
  return r;
}

ExactFloat abs(const ExactFloat& a) { return fabs(a); }

ExactFloat copysign(const ExactFloat& a, const ExactFloat& b) {
  ExactFloat r(a);
  r.sign_ = b.sign_;
  return r;
}

ExactFloat fmax(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan()) return b;
  if (b.is_nan()) return a;
  // Signs are compared first so that fmax(-0, +0) is +0 and fmin is -0, which operator< alone
  // would not separate.
  if (a.sign_ != b.sign_) return a.sign_ > b.sign_ ? a : b;
  return a < b ? b : a;
}

ExactFloat fmin(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan()) return b;
  if (b.is_nan()) return a;
  if (a.sign_ != b.sign_) return a.sign_ < b.sign_ ? a : b;
  return a < b ? a : b;
}

ExactFloat fdim(const ExactFloat& a, const ExactFloat& b) {
  // NaN operands propagate through the subtraction; when b is not below a the result is +0.
  if (a.is_nan() || b.is_nan() || b < a) return a - b;
  return ExactFloat(0);
}

ExactFloat ceil(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kTowardPositive);
}
ExactFloat floor(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kTowardNegative);
}
ExactFloat trunc(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kTowardZero);
}
ExactFloat round(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kTiesAwayFromZero);
}
ExactFloat rint(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kTiesToEven);
}
long lrint(const ExactFloat& a) {  // NOLINT
  return a.ToInteger<long>(ExactFloat::kTiesToEven);  // NOLINT
}
long long llrint(const ExactFloat& a) {  // NOLINT
  return a.ToInteger<long long>(ExactFloat::kTiesToEven);  // NOLINT
}
long lround(const ExactFloat& a) {  // NOLINT
  return a.ToInteger<long>(ExactFloat::kTiesAwayFromZero);  // NOLINT
}
long long llround(const ExactFloat& a) {  // NOLINT
  return a.ToInteger<long long>(ExactFloat::kTiesAwayFromZero);  // NOLINT
}

ExactFloat frexp(const ExactFloat& a, int* exp) {
  if (!a.is_normal()) {
    *exp = 0;
    return a;
  }
  *exp = a.exp();
  // Scales the value into [0.5, 1): 8 gives exponent 4 and 0.5.
  return ldexp(a, -a.exp());
}

ExactFloat ldexp(const ExactFloat& a, int exp) {
  if (!a.is_normal()) return a;
  // Within one step of the limits, so that the sum cannot overflow.
  const int a_exp = a.exp();
  // Clamps exp to one step past either limit, so bn_exp_ + exp cannot overflow while Canonicalize
  // still sees an out-of-range value; ldexp(1, 2000000000) is clamped to 200000000, giving exp()
  // 200000001 and infinity.
  exp = std::min(ExactFloat::kMaxExponent + 1 - a_exp,
                 std::max(ExactFloat::kMinExponent - 1 - a_exp, exp));
  ExactFloat r(a);
  r.bn_exp_ += exp;
  r.Canonicalize();
  return r;
}

ExactFloat scalbln(const ExactFloat& a, long exp) {  // NOLINT
  // Narrows a long to int by saturation; ldexp clamps further, so 2^40 still gives infinity.
  return ldexp(a, static_cast<int>(std::min<long>(INT_MAX, std::max<long>(INT_MIN, exp))));  // NOLINT
}

int ilogb(const ExactFloat& a) {
  if (a.is_zero()) return INT_MIN;
  if (a.is_inf()) return INT_MAX;
  if (a.is_nan()) return INT_MIN;
  // The exponent of the leading bit: 8 has exp() 4, so 3.
  return a.exp() - 1;
}

ExactFloat logb(const ExactFloat& a) {
  if (a.is_nan()) return a;
  if (a.is_inf()) return ExactFloat::Infinity(1);
  // Zero gives -infinity and either infinity gives +infinity.
  if (a.is_zero()) return ExactFloat::Infinity(-1);
  return ExactFloat(a.exp() - 1);
}

void ExactFloat::Unimplemented() {
  // LOG(FATAL) ends the process, matching the noreturn declaration.
  LOG(FATAL) << "Unimplemented ExactFloat method called";
}
