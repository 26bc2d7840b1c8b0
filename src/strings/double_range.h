// Reads a range of two floating-point bounds ("5-10", "1..5", "$5-$10",
// ">=3", "?-5") under a grammar the caller configures. Missing bounds become
// minus and plus infinity, or keep the caller's values. A leading minus sign
// is told apart from a "-" separator, and the separator ".." from a decimal
// point. Numbers are converted with strtod, never past the given length.
#ifndef STRINGS_DOUBLE_RANGE_H_
#define STRINGS_DOUBLE_RANGE_H_

#include <cstdint>

namespace TESSELOx_strings {

// Every field is set by the caller.
struct DoubleRangeOptions {
  // The bytes that may stand between the two bounds.
  const char* separators;
  // The bytes that may follow a complete range.
  const char* terminators;
  // How many bounds must be present: 0, 1 or 2.
  int32_t required_bounds;
  // A lone bound without a separator is refused.
  bool require_separator;
  // The result when the range runs exactly to the end of the text.
  bool accept_end_of_text;
  // "?" stands for an open bound.
  bool allow_unbounded;
  // Missing bounds keep the caller's values instead of the infinities.
  bool keep_prior_bounds;
  // "$" may precede a bound; `*is_currency` then tells whether one did.
  bool allow_currency;
  // A leading "<", "<=", ">" or ">=" stands for an upper or lower bound.
  bool allow_relational;
};

// Reads a range from `text`, NUL-terminated when `length` is -1 (negative),
// else at most `length` bytes of it (a NUL byte also ends it). On success
// `*end` points just past the range; `is_currency` may be null. The result
// is `options.accept_end_of_text` when the range ends the text, else whether
// a terminator follows it. On failure `*end` may be unset and the bounds may
// have changed.
bool ParseDoubleRange(const char* text, int64_t length, const char** end,
                      double* from, double* to, bool* is_currency,
                      const DoubleRangeOptions& options);

}  // namespace TESSELOx_strings

#endif  // STRINGS_DOUBLE_RANGE_H_
