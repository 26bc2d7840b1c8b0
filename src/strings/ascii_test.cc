/*
 * Tests the ASCII case helpers: capitalisation classes over a table of words, the printed enum
 * names including an out-of-range value, the sign of case-insensitive comparison, hash and
 * equality used together in an unordered_set, and title-casing with different delimiter sets.
 */
#include "strings/ascii.h"

#include <sstream>
#include <string>
#include <unordered_set>

#include "gtest/gtest.h"

namespace TESSELOx_strings {
namespace ascii_test {

TEST(AsciiCapitalizationTest, ClassifiesWords) {
  struct Case {
    const char* text;
    AsciiCapitalizationType type;
  };
  // In "A1b" the digit is skipped, so the letters are A then b, giving kFirst. In "Hello World"
  // the W differs from e's case, giving kMixed.
  const Case cases[] = {
      {"", kNoAlpha},    {"123", kNoAlpha},       {"a", kLower},
      {"A", kUpper},     {"Hello", kFirst},       {"HELLO", kUpper},
      {"hello", kLower}, {"hELLO", kMixed},       {"HeLLo", kMixed},
      {"A1b", kFirst},   {"Hello World", kMixed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetAsciiCapitalization(c.text), c.type) << '"' << c.text << '"';
  }
}

TEST(AsciiCapitalizationTest, PrintsNames) {
  std::ostringstream out;
  // Value 5 matches no enumerator, so the fallback "INVALID" is printed.
  out << kLower << " " << kUpper << " " << kFirst << " " << kMixed << " "
      << kNoAlpha << " " << static_cast<AsciiCapitalizationType>(5);
  EXPECT_EQ(out.str(), "kLower kUpper kFirst kMixed kNoAlpha INVALID");
}

TEST(AsciiCaseInsensitiveTest, CompareHashAndEquality) {
  EXPECT_EQ(AsciiCaseInsensitiveCompare("abc", "ABC"), 0);
  // A shorter string that is a case-insensitive prefix of the other sorts first.
  EXPECT_LT(AsciiCaseInsensitiveCompare("ab", "ABC"), 0);
  EXPECT_GT(AsciiCaseInsensitiveCompare("ABC", "ab"), 0);
  EXPECT_GT(AsciiCaseInsensitiveCompare("abd", "ABC"), 0);
  EXPECT_LT(AsciiCaseInsensitiveCompare("", "a"), 0);

  std::unordered_set<std::string, AsciiCaseInsensitiveHash,
                     AsciiCaseInsensitiveEq>
      keys = {"Content-Type", "Accept"};
  EXPECT_EQ(keys.count("content-type"), 1u);
  EXPECT_EQ(keys.count("ACCEPT"), 1u);
  EXPECT_EQ(keys.count("Accept-"), 0u);
  // Bytes outside A-Z and a-z are compared exactly, so these two byte pairs differ.
  EXPECT_FALSE(AsciiCaseInsensitiveEq()("\xC3\xA9", "\xC3\x89"));  // not ASCII
}

TEST(AsciiTitlecaseTest, UppercasesAfterDelimiters) {
  // '-' is not a delimiter here, so "wide" keeps its lower-case w.
  EXPECT_EQ(MakeAsciiTitlecase("hello world-wide", " "), "Hello World-wide");
  EXPECT_EQ(MakeAsciiTitlecase("hello world-wide", " -"), "Hello World-Wide");
  std::string s = "mIXED  case";
  MakeAsciiTitlecase(&s, " ");
  // Title-casing only raises case: "IXED" stays upper case, and the c after the two spaces becomes
  // upper case.
  EXPECT_EQ(s, "MIXED  Case");
}

}  // namespace ascii_test
}  // namespace TESSELOx_strings
