/*
 * Tests the escaping routines against expected outputs: each C escape form and its limits, the
 * string wrappers, UTF-8 lengths at every boundary, backslash escaping with a seeded random round
 * trip, the unescaped-target search in both backslash modes, unpadded Base64 and CSV quoting. Each
 * C decoding is run twice, into a separate buffer and in place, and the two results must match.
 */
#include "strings/escaping.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace TESSELOx_strings {
namespace escaping_test {

// Decodes `escaped` into a separate buffer and in place; both must agree.
std::string Unescape(const std::string& escaped) {
  // The filler is non-zero, so the check on copied[n] catches a missing terminating NUL.
  std::vector<char> copied(escaped.size() + 1, '\x55');
  const size_t n = UnescapeCEscapeSequences(escaped.c_str(), copied.data());
  EXPECT_EQ(copied[n], '\0');
  // The in-place copy includes the source's NUL, which UnescapeCEscapeSequences needs in order to
  // stop.
  std::vector<char> in_place(escaped.c_str(),
                             escaped.c_str() + escaped.size() + 1);
  const size_t m = UnescapeCEscapeSequences(in_place.data(), in_place.data());
  const std::string result(copied.data(), n);
  EXPECT_EQ(std::string(in_place.data(), m), result) << "in place: " << escaped;
  EXPECT_EQ(in_place[m], '\0');
  return result;
}

TEST(UnescapeCEscapeSequencesTest, DecodesEachForm) {
  struct Case {
    std::string escaped;
    std::string decoded;
  };
  const Case cases[] = {
      {R"(\101\x41\u0041)", "AAA"},
      {R"(\u00e9)", "\xC3\xA9"},
      {R"(\u20AC)", "\xE2\x82\xAC"},
      {R"(\U0001F600)", "\xF0\x9F\x98\x80"},
      {R"(\U0010FFFF)", "\xF4\x8F\xBF\xBF"},
      {R"(\n\r\t\v\b\f\a\\\"\'\?)", "\n\r\t\v\b\f\a\\\"'?"},
      {R"(a\0b)", std::string("a\0b", 3)},
      {R"(\1234)", "S4"},    // at most three octal digits
      {R"(\400)", ""},       // octal above 255
      {R"(\x100)", ""},      // hex above 255
      {R"(\x0041z)", "Az"},  // leading zeros, every digit taken
      {R"(\xg)", "g"},       // no digit: the x alone is dropped
      {R"(\ud800)", ""},     // surrogate
      {R"(\U0000DFFF)", ""},
      {R"(\u12g)", "g"},  // too few digits, those present consumed
      {R"(\U0041)", ""},
      {R"(\U00110000)", ""},    // beyond 10FFFF, stopped at the last digit
      {R"(\U12345678)", "78"},  // stopped at the sixth digit
      {R"(\q\8)", ""},          // unknown escapes
      {R"(ab\)", "ab"},         // trailing backslash
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Unescape(c.escaped), c.decoded) << c.escaped;
  }
}

TEST(UnescapeCEscapeSequencesTest, StringForms) {
  std::string dest = "old";
  // The count is 4 because the decoded \0 is counted, and "old" is replaced rather than appended
  // to.
  EXPECT_EQ(UnescapeCEscapeString(R"(x\x41\0y)", &dest), 4u);
  EXPECT_EQ(dest, std::string("xA\0y", 4));
  // An embedded NUL of the source ends it.
  EXPECT_EQ(UnescapeCEscapeString(std::string("a\\n\0b", 5)), "a\n");
  // src and dest are the same string here; the wrapper decodes into its own buffer before
  // swapping.
  std::string same = R"(\x41\x42)";
  EXPECT_EQ(UnescapeCEscapeString(same, &same), 2u);
  EXPECT_EQ(same, "AB");
}

TEST(EncodeUTF8CharTest, EncodesAtEachLengthBoundary) {
  struct Case {
    char32_t code_point;
    std::string utf8;
  };
  // Each pair is the last code point of one UTF-8 length and the first of the next, so every
  // branch of EncodeUTF8Char is hit at both of its edges.
  const Case cases[] = {
      {0x0, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    char out[4];
    const size_t n = strings_internal::EncodeUTF8Char(out, c.code_point);
    EXPECT_EQ(std::string(out, n), c.utf8) << std::hex << c.code_point;
  }
}

TEST(BackslashEscapingTest, EscapesAndUnescapesTargets) {
  // out starts with ">" to show that output is appended. With only "," as target, the source
  // backslash is copied alone and the comma after it still gets its own backslash.
  std::string out = ">";
  BackslashEscape("a,b\\,", ',', &out);
  EXPECT_EQ(out, R"(>a\,b\\,)");
  out.clear();
  BackslashEscape("a,b\\", CharSet(",\\"), &out);
  EXPECT_EQ(out, R"(a\,b\\)");

  out.clear();
  // Only "\," loses its backslash. The "\\", "\x" and trailing "\" stay unchanged because
  // backslash is not a target.
  BackslashUnescape(R"(\\ \, \x\)", ',', &out);
  EXPECT_EQ(out, R"(\\ , \x\)");

  // Escaping then unescaping gives back any text, for any set of targets.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 5);
  const char alphabet[] = {'a', ',', ';', '\\', '\0', '\xFF'};
  // The fixed seed keeps the run repeatable. Lengths cycle from 0 to 11, and the alphabet includes
  // NUL, a high byte and a backslash. The target sets alternate between one without the backslash
  // and one with it, so both escaping modes are covered.
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = round % 12; i > 0; --i) text.push_back(alphabet[byte(rng)]);
    const CharSet targets(round % 2 ? absl::string_view(",;")
                                    : absl::string_view(",\\"));
    std::string escaped, unescaped;
    BackslashEscape(text, targets, &escaped);
    BackslashUnescape(escaped, targets, &unescaped);
    EXPECT_EQ(unescaped, text);
  }
}

TEST(BackslashEscapingTest, FindsUnescapedTargets) {
  constexpr size_t npos = absl::string_view::npos;
  struct Case {
    const char* text;
    const char* targets;
    size_t found;
  };
  // In "\\\\\x" with backslash as a target, the pairs at 0-1 and 2-3 are escaped backslashes. The
  // fifth backslash is followed by x and escapes nothing, so it is the unescaped target at 4.
  const Case cases[] = {
      // The backslash is no target: it makes any next byte literal.
      {R"(a\,b,c)", ",", 4},
      {R"(\\,)", ",", 2},
      {R"(a\,)", ",", npos},
      {R"(a\)", ",", npos},
      // The backslash is a target: it escapes only a following target.
      {R"(a\,b,c)", ",\\", 4},
      {R"(a\b)", ",\\", 1},
      {R"(ab\)", ",\\", 2},
      {R"(\\\,)", ",\\", npos},
      {R"(\\\\\x)", ",\\", 4},
      {"abc", ",\\", npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackslashUnescapedFind(c.text, CharSet(c.targets)), c.found)
        << c.text << " with " << c.targets;
  }
  // This uses the one-byte overload: the first ";" is escaped, so the second one, at 3, is found.
  EXPECT_EQ(BackslashUnescapedFind(R"(x\;;)", ';'), 3u);
}

TEST(Base64Test, EncodesWithoutPadding) {
  struct Case {
    std::string raw;
    const char* encoded;
  };
  // Inputs of 1, 2, 3 and 4 bytes give 2, 3, 4 and 6 characters, and the "stale" start value shows
  // that *dest is replaced.
  const Case cases[] = {{"", ""},
                        {"a", "YQ"},
                        {"ab", "YWI"},
                        {"abc", "YWJj"},
                        {"\xFF\xFF\xFF", "////"},
                        {std::string("\x00\x10\x83", 3), "ABCD"},
                        {"abcd", "YWJjZA"}};
  for (const Case& c : cases) {
    std::string dest = "stale";
    LegacyBase64EscapeWithoutPadding(c.raw, &dest);
    EXPECT_EQ(dest, c.encoded);
  }
}

TEST(EscapeStrForCSVTest, DoublesQuotesWithinCapacity) {
  // The buffer has 8 bytes, but only dest_len is checked: 4 bytes plus the NUL need 5.
  char buffer[8];
  EXPECT_EQ(EscapeStrForCSV("a\"b", buffer, 5), 4);
  EXPECT_STREQ(buffer, "a\"\"b");
  EXPECT_EQ(EscapeStrForCSV("a\"b", buffer, 4), -1);
  EXPECT_EQ(EscapeStrForCSV("", buffer, 1), 0);
  EXPECT_EQ(EscapeStrForCSV("", buffer, 0), -1);
}

}  // namespace escaping_test
}  // namespace TESSELOx_strings
