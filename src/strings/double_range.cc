/*
 * Parses a numeric range from text into a lower and an upper bound. The text is either a
 * relational form such as ">=10", or one or two bounds joined by a separator character, each of
 * which may be marked with '$' or given as '?'. EatADouble reads one bound and reports any sign or
 * trailing dot it took. ParseDoubleRange uses those reports to decide which bound each number
 * sets, and Finish sets *end and checks what follows.
 */
#include "strings/double_range.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace TESSELOx_strings {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool IsOneOf(const char* set, char c) {
  // The NUL check is needed because strchr also finds the string's terminator.
  return c != '\0' && set != nullptr && std::strchr(set, c) != nullptr;
}

// The bytes of a range being read.
struct Cursor {
  const char* p;
  const char* end;
  // The range ends at its length or at an earlier NUL.
  bool AtEnd() const { return p >= end || *p == '\0'; }
  bool At(char c) const { return !AtEnd() && *p == c; }
};

struct BoundRead {
  bool present = false;
  bool took_minus = false;  // a leading "-" was read; the value is its magnitude
  bool gave_back_dot = false;  // a trailing "." was left to the separator
};

// Reads one bound into `*value`; a missing bound consumes nothing.
BoundRead EatADouble(Cursor* in, double* value, bool detect_minus,
                     bool detect_trailing_dot, bool allow_unbounded) {
  BoundRead read;
  if (in->AtEnd()) return read;
  // '?' counts as a bound but leaves *value untouched, so the bound keeps its default.
  if (allow_unbounded && *in->p == '?') {
    ++in->p;
    read.present = true;
    return read;
  }
  Cursor number = *in;
  if (detect_minus && number.At('-')) {
    ++number.p;
    read.took_minus = true;
  }
  // This check keeps strtod from skipping leading whitespace or reading a word such as inf.
  if (number.AtEnd() || std::strchr("-+.0123456789", *number.p) == nullptr) {
    return BoundRead();
  }
  const char* stop = number.p;
  while (stop < number.end && *stop != '\0') ++stop;
  // Copied so that strtod sees a NUL-terminated string that ends where the range does.
  const std::string digits(number.p, static_cast<size_t>(stop - number.p));
  char* converted_end = nullptr;
  const double converted = std::strtod(digits.c_str(), &converted_end);
  const size_t used = static_cast<size_t>(converted_end - digits.c_str());
  if (used == 0) return BoundRead();
  *value = converted;
  in->p = number.p + used;
  // From "1..5" strtod takes "1."; the dot is given back so that ".." can be read as the
  // separator.
  if (detect_trailing_dot && in->p[-1] == '.') {
    --in->p;
    read.gave_back_dot = true;
  }
  read.present = true;
  return read;
}

bool Finish(const Cursor& in, const char* text, const char** end,
            const DoubleRangeOptions& options) {
  *end = in.p;
  if (in.AtEnd()) return options.accept_end_of_text;
  if (*in.p == '.' && in.p > text) *end = in.p - 1;
  return IsOneOf(options.terminators, *in.p);
}

}  // namespace

bool ParseDoubleRange(const char* text, int64_t length, const char** end,
                      double* from, double* to, bool* is_currency,
                      const DoubleRangeOptions& options) {
  Cursor in{text, length < 0 ? text + std::strlen(text) : text + length};
  if (!options.keep_prior_bounds) {
    *from = -kInfinity;
    *to = kInfinity;
  }
  const double lower_default = options.keep_prior_bounds ? *from : -kInfinity;
  if (options.allow_currency && is_currency != nullptr) *is_currency = false;

  // '>' sets the lower bound and '<' the upper, and the other bound keeps its default. '=' is
  // skipped and not told apart, so ">=10" gives 10 to +infinity.
  if (options.allow_relational && (in.At('<') || in.At('>'))) {
    double* target = *in.p == '>' ? from : to;
    ++in.p;
    if (in.At('=')) ++in.p;
    if (options.allow_currency && in.At('$')) {
      ++in.p;
      if (is_currency != nullptr) *is_currency = true;
    }
    if (!EatADouble(&in, target, false, false, options.allow_unbounded).present) {
      return false;
    }
    *end = in.p;
    if (in.AtEnd()) return options.accept_end_of_text;
    return IsOneOf(options.terminators, *in.p);
  }

  bool currency_first = false;
  bool currency_second = false;
  if (options.allow_currency && in.At('$')) {
    ++in.p;
    currency_first = true;
  }
  // With '-' as a separator and fewer than two bounds required, a leading '-' is ambiguous.
  // "-5-10" reads 5 and later negates it to give -5 to 10, while "-5" alone means up to 5.
  const bool detect_minus = IsOneOf(options.separators, '-') &&
                            options.required_bounds < 2 && !currency_first;
  const BoundRead first =
      EatADouble(&in, from, detect_minus, IsOneOf(options.separators, '.'),
                 options.allow_unbounded);
  if (!first.present) {
    if (options.required_bounds == 2) return false;
    if (currency_first) {
      // The '$' is given back when no number followed it.
      --in.p;
      currency_first = false;
    }
  }

  bool two_bounds = false;
  if (!in.AtEnd() && IsOneOf(options.separators, *in.p)) {
    const char separator = *in.p;
    ++in.p;
    two_bounds = true;
    // A '.' separator needs a second dot or another separator after it; a lone '.' is given back
    // and the range keeps one bound.
    if (separator == '.') {
      if (in.At('.')) {
        ++in.p;
        if (first.gave_back_dot && in.At('.')) ++in.p;
      } else if (!in.AtEnd() && IsOneOf(options.separators, *in.p)) {
        ++in.p;
      } else {
        --in.p;
        two_bounds = false;
      }
    }
  }

  if (two_bounds) {
    if (first.took_minus) *from = -*from;
    // A second '$' is taken only when the first bound had one or was missing.
    if (options.allow_currency && in.At('$') &&
        (currency_first || !first.present)) {
      ++in.p;
      currency_second = true;
    }
    const BoundRead second =
        EatADouble(&in, to, false, false, options.allow_unbounded);
    if ((first.present ? 1 : 0) + (second.present ? 1 : 0) <
        options.required_bounds) {
      return false;
    }
    if (!second.present && currency_second) {
      --in.p;
      currency_second = false;
    }
  } else {
    // This consumes a dot that was given back twice, so "5." ends after it.
    if (first.gave_back_dot && in.At('.')) ++in.p;
    // A lone signed number is the upper bound, and the lower bound goes back to its prior value or
    // -infinity.
    if (first.took_minus) {
      *to = *from;
      *from = lower_default;
    } else if (options.require_separator || options.required_bounds == 2 ||
               (!first.present && options.required_bounds >= 1)) {
      return false;
    }
  }
  if (is_currency != nullptr && (currency_first || currency_second)) {
    *is_currency = true;
  }
  return Finish(in, text, end, options);
}

}  // namespace TESSELOx_strings
