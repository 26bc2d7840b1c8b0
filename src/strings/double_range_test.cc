/*
 * Table-driven checks of ParseDoubleRange, where each case gives a text, the expected result, both
 * bounds and the offset of *end. Options come from one common base, and each test changes one or
 * two fields of it. The cases cover a minus sign against the "-" separator, a length limit, dot
 * separators, relational prefixes, "?" open bounds, currency markers and kept prior bounds.
 */
#include "strings/double_range.h"

#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace TESSELOx_strings {
namespace double_range_test {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The struct is value-initialized first, so every flag not set here is false and each test differs
// from the base only in the fields it sets. "," is the one terminator, so "5-10," succeeds with
// *end just before the comma.
DoubleRangeOptions Options(const char* separators) {
  DoubleRangeOptions options{};
  options.separators = separators;
  options.terminators = ",";
  options.required_bounds = 0;
  options.accept_end_of_text = true;
  return options;
}

struct Case {
  const char* text;
  bool ok;
  double from;
  double to;
  int end;  // offset of *end, -1 when not checked
};

void Expect(const Case& c, const DoubleRangeOptions& options,
            int64_t length = -1) {
  double from = 0, to = 0;
  const char* end = nullptr;
  EXPECT_EQ(ParseDoubleRange(c.text, length, &end, &from, &to, nullptr, options),
            c.ok)
      << c.text;
  // Bounds are not compared on failure, since the parser may already have changed them.
  if (!c.ok) return;
  EXPECT_EQ(from, c.from) << c.text;
  EXPECT_EQ(to, c.to) << c.text;
  if (c.end >= 0) {
    EXPECT_EQ(end - c.text, c.end) << c.text;
  }
}

TEST(DoubleRangeTest, DashSeparatedBounds) {
  // A lone leading minus is read as the separator, so "-5" gives minus infinity to 5. In "-5-10"
  // the first minus is a sign. "5-10x" fails because x is neither a terminator nor the end of the
  // text.
  const Case cases[] = {
      {"5-10", true, 5, 10, 4},
      {"-5", true, -kInf, 5, 2},
      {"-5-10", true, -5, 10, 5},
      {"5", true, 5, kInf, 1},
      {"5-", true, 5, kInf, 2},
      {"5-10,", true, 5, 10, 4},
      {"5-10x", false, 0, 0, -1},
      {"x", false, 0, 0, -1},
      {"-", true, -kInf, kInf, 1},
      {"1e3-2.5e3", true, 1000, 2500, 9},
  };
  for (const Case& c : cases) Expect(c, Options("-"));

  // With end of text refused, the same range succeeds only when a terminator follows it, and *end
  // still stops before that comma.
  DoubleRangeOptions at_end_refused = Options("-");
  at_end_refused.accept_end_of_text = false;
  Expect({"5-10", false, 0, 0, -1}, at_end_refused);
  Expect({"5-10,", true, 5, 10, 4}, at_end_refused);

  DoubleRangeOptions two = Options("-");
  two.required_bounds = 2;
  Expect({"5-10", true, 5, 10, 4}, two);
  Expect({"5-", false, 0, 0, -1}, two);
  Expect({"5", false, 0, 0, -1}, two);
  DoubleRangeOptions separated = Options("-");
  separated.require_separator = true;
  Expect({"5", false, 0, 0, -1}, separated);
}

TEST(DoubleRangeTest, LengthLimitsTheText) {
  // The digits after the length are not read.
  Expect({"5-10123", true, 5, 10, 4}, Options("-"), 4);
  // A length of 2 cuts "5-1" right after the dash, so the upper bound is missing and becomes plus
  // infinity.
  Expect({"5-1", true, 5, kInf, 2}, Options("-"), 2);
}

TEST(DoubleRangeTest, DotsRelationsCurrencyAndOpenBounds) {
  // With "." as separator, two or three dots split the bounds, while a single dot between digits
  // stays a decimal point, as the "1.5" case shows.
  for (const char* text : {"1..5", "1...5"}) {
    Expect({text, true, 1, 5, static_cast<int>(std::strlen(text))}, Options("."));
  }
  Expect({"1.5", true, 1.5, kInf, 3}, Options("."));

  DoubleRangeOptions relational = Options("-");
  relational.allow_relational = true;
  Expect({">=3", true, 3, kInf, 3}, relational);
  Expect({"<3,", true, -kInf, 3, 2}, relational);
  Expect({">", false, 0, 0, -1}, relational);

  DoubleRangeOptions unbounded = Options("-");
  unbounded.allow_unbounded = true;
  Expect({"?-5", true, -kInf, 5, 3}, unbounded);

  DoubleRangeOptions currency = Options("-");
  currency.allow_currency = true;
  bool is_currency = false;
  double from = 0, to = 0;
  const char* end = nullptr;
  EXPECT_TRUE(ParseDoubleRange("$5-$10", -1, &end, &from, &to, &is_currency,
                               currency));
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, 10);
  EXPECT_TRUE(is_currency);
  // This call writes false, so the flag does not keep the true from the previous call.
  EXPECT_TRUE(ParseDoubleRange("5-10", -1, &end, &from, &to, &is_currency,
                               currency));
  EXPECT_FALSE(is_currency);

  // "-7" sets only the upper bound; the lower one keeps the caller's 1 instead of becoming minus
  // infinity.
  DoubleRangeOptions kept = Options("-");
  kept.keep_prior_bounds = true;
  from = 1;
  to = 2;
  EXPECT_TRUE(ParseDoubleRange("-7", -1, &end, &from, &to, nullptr, kept));
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 7);
}

}  // namespace double_range_test
}  // namespace TESSELOx_strings
