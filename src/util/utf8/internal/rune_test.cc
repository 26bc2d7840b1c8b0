/*
 * Tests the rune functions of rune.h by calling them directly. The first test compares every class
 * and case function with ICU's answer for each code point. The others compare with literal
 * expected values: the fixed space and ideograph lists, decoding of well-formed and ill-formed
 * UTF-8, encoding round trips, and the UTF-8 and Rune string helpers.
 */
#include "util/utf8/internal/rune.h"

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "unicode/uchar.h"

namespace rune_test {

TEST(RuneTest, ClassesAndCaseAgreeWithIcuOnEveryCodePoint) {
  // The loop covers 0 through 0x10FFFF inclusive. ASSERT stops at the first mismatch, so a table
  // error reports only its first code point, in hex.
  for (Rune c = 0; c <= 0x10FFFF; ++c) {
    const int8_t type = u_charType(c);
    ASSERT_EQ(isalpharune(c), u_isalpha(c) != 0) << std::hex << c;
    ASSERT_EQ(isdigitrune(c), type == U_DECIMAL_DIGIT_NUMBER) << std::hex << c;
    ASSERT_EQ(isupperrune(c), type == U_UPPERCASE_LETTER) << std::hex << c;
    ASSERT_EQ(islowerrune(c), type == U_LOWERCASE_LETTER) << std::hex << c;
    // istitlerune is expected to be true for uppercase letters as well as titlecase ones.
    ASSERT_EQ(istitlerune(c),
              type == U_UPPERCASE_LETTER || type == U_TITLECASE_LETTER)
        << std::hex << c;
    ASSERT_EQ(toupperrune(c), u_toupper(c)) << std::hex << c;
    ASSERT_EQ(tolowerrune(c), u_tolower(c)) << std::hex << c;
    ASSERT_EQ(totitlerune(c), u_totitle(c)) << std::hex << c;
  }
  EXPECT_EQ(toupperrune(0xFF), 0x178);
  EXPECT_EQ(tolowerrune(0x41), 0x61);
  EXPECT_EQ(toupperrune(0x101), 0x100);
  EXPECT_EQ(toupperrune(0x100), 0x100);
  // A rune outside 0..0x10FFFF is expected to map to itself under case conversion and to belong to
  // no class, as -5 here and 0x110000 below show.
  EXPECT_EQ(toupperrune(-5), -5);
  EXPECT_FALSE(isalpharune(0x110000));
}

TEST(RuneTest, FixedSpaceAndIdeographLists) {
  for (Rune c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2029,
                 0x202F, 0x205F, 0x3000, 0xFEFF}) {
    EXPECT_TRUE(isspacerune(c)) << std::hex << c;
  }
  // 0x180E and 0x200B are expected not to count as spaces, although 0x200A and 0xFEFF above do.
  for (Rune c : {0x08, 0x0E, 0x180E, 0x200B, 0x2027}) {
    EXPECT_FALSE(isspacerune(c)) << std::hex << c;
  }
  // Each pair of lists checks a range edge: 0x3006 in and 0x3005 out, 0x4DB5 in and 0x4DB6 out,
  // 0x9FBB in and 0x9FBC out, 0x2A6D6 in and 0x2A6D7 out.
  for (Rune c : {0x3006, 0x3007, 0x4DB5, 0x9FBB, 0x2A6D6, 0x2FA1D}) {
    EXPECT_TRUE(isideographicrune(c)) << std::hex << c;
  }
  for (Rune c : {0x3005, 0x4DB6, 0x9FBC, 0x2A6D7, 0x30000}) {
    EXPECT_FALSE(isideographicrune(c)) << std::hex << c;
  }
}

TEST(RuneTest, Decoding) {
  const struct {
    std::string bytes;
    int n;  // -1: chartorune
    Rune rune;
    int length;
  } cases[] = {
      {"A", -1, 0x41, 1},
      {"\xC3\xA9", -1, 0xE9, 2},
      {"\xC0\x80", -1, Runeerror, 1},
      {"\xC1\xBF", -1, Runeerror, 1},
      {"\xE0\x9F\xBF", -1, Runeerror, 1},
      {"\xED\xA0\x80", -1, 0xD800, 3},
      {"\xEF\xBF\xBD", -1, 0xFFFD, 3},
      {"\xF0\x8F\xBF\xBF", -1, Runeerror, 1},
      {"\xF4\x8F\xBF\xBF", -1, 0x10FFFF, 4},
      {"\xF4\x90\x80\x80", -1, Runeerror, 1},
      {"\xF8\x88\x80\x80", -1, Runeerror, 1},
      {"\x80\x80", -1, Runeerror, 1},
      {"\xE2\x41", -1, Runeerror, 1},
      {"\xE2\x82", 2, Runeerror, 0},
      {"\xE2\x41", 2, Runeerror, 1},
      {"\xF0\x9F\x98", 3, Runeerror, 0},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
      {"A", 0, Runeerror, 0},
  };
  // The expected results are as follows. Overlong forms, leads beyond F4 and code points above
  // 0x10FFFF give Runeerror after 1 byte. The surrogate ED A0 80 decodes to 0xD800 over 3 bytes. A
  // truncated sequence given to charntorune reports 0 bytes, meaning more are needed. A bad
  // continuation reports 1 byte, and n = 0 reports 0.
  for (const auto& c : cases) {
    Rune r = 0;
    const int length = c.n < 0 ? chartorune(&r, c.bytes.c_str())
                               : charntorune(&r, c.bytes.data(), c.n);
    EXPECT_EQ(r, c.rune) << testing::PrintToString(c.bytes);
    EXPECT_EQ(length, c.length) << testing::PrintToString(c.bytes);
  }
  Rune r;
  int consumed;
  // A truncated sequence is expected to be rejected with consumed set to 0, not left unset.
  EXPECT_TRUE(isvalidcharntorune("\xEF\xBF\xBD", 3, &r, &consumed));
  EXPECT_FALSE(isvalidcharntorune("\xC0\x80", 2, &r, &consumed));
  EXPECT_FALSE(isvalidcharntorune("\xE2\x82", 2, &r, &consumed));
  EXPECT_EQ(consumed, 0);
}

TEST(RuneTest, EncodingRoundTripsEveryRune) {
  char buf[UTFmax];
  // The loop does not skip surrogates. Each encoding must match runelen, be a full rune at n bytes
  // but not at n - 1, and decode back to the same value.
  for (Rune c = 0; c <= Runemax; ++c) {
    const int n = runetochar(buf, &c);
    ASSERT_EQ(n, runelen(c));
    ASSERT_TRUE(fullrune(buf, n));
    if (n > 1) {
      ASSERT_FALSE(fullrune(buf, n - 1));
    }
    Rune back = -1;
    ASSERT_EQ(chartorune(&back, buf), n);
    ASSERT_EQ(back, c);
  }
  // Both out-of-range values are expected to encode as U+FFFD, three bytes.
  for (Rune c : {0x110000, -1}) {
    EXPECT_EQ(runetochar(buf, &c), 3);
    EXPECT_EQ(std::string(buf, 3), "\xEF\xBF\xBD");
  }
  EXPECT_EQ(runelen(0x10000), 4);
  const Rune runes[] = {0x41, 0xE9, 0x20AC, 0x1F600, 0x110000};
  // 0x110000 counts as 3 bytes, the length of its U+FFFD encoding.
  EXPECT_EQ(runenlen(runes, 5), 1 + 2 + 3 + 4 + 3);
  EXPECT_EQ(runenlen(runes, 0), 0);
  // An F0 lead announces 4 bytes, so 3 are not enough. An E2 lead announces 3, so a count of 3 is
  // expected to pass without the bytes after the lead being read.
  EXPECT_FALSE(fullrune("\xF0", 3));
  EXPECT_TRUE(fullrune("\xE2", 3));
  EXPECT_FALSE(fullrune("A", 0));
}

TEST(RuneTest, Utf8Strings) {
  // Layout: 'a' at 0, e-acute at 1-2, the euro sign at 3-5, 'b' at 6, the emoji at 7-10, e-acute
  // at 11-12, a lone 0xFF at 13 and NUL at 14. That gives 7 runes, with 0xFF counting as one.
  const char text[] = "a\xC3\xA9\xE2\x82\xAC" "b\xF0\x9F\x98\x80\xC3\xA9\xFF";
  EXPECT_EQ(utflen(text), 7);
  EXPECT_EQ(utfnlen(text, 4), 2);  // the euro sign is cut off
  EXPECT_EQ(utfnlen(text, 6), 3);
  EXPECT_EQ(utfrune(text, 0xE9), text + 1);
  EXPECT_EQ(utfrrune(text, 0xE9), text + 11);
  EXPECT_EQ(utfrune(text, 'b'), text + 6);
  // Searching for rune 0 finds the terminating NUL at offset 14, which is sizeof(text) - 1.
  EXPECT_EQ(utfrune(text, 0), text + sizeof(text) - 1);
  EXPECT_EQ(utfrune(text, 0x20AD), nullptr);
  EXPECT_EQ(utfutf(text, "\xE2\x82\xAC" "b"), text + 3);
  EXPECT_EQ(utfutf(text, "\xE2\x82\xAC" "c"), nullptr);
  EXPECT_EQ(utfutf(text, "b\xF0"), text + 6);
  EXPECT_EQ(utfutf(text, ""), text);

  char buf[4];
  // The end pointer is buf + 4. A source that fits, such as "abc", is copied whole. A longer one
  // is cut, here to "ab". A multibyte character that would cross the end is dropped entirely,
  // leaving "a". When dst equals end, nothing is written and buf is returned.
  EXPECT_EQ(utfecpy(buf, buf + 4, "abcdef"), buf + 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(utfecpy(buf, buf + 4, "abc"), buf + 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(utfecpy(buf, buf + 4, "a\xE2\x82\xAC"), buf + 1);  // cut whole
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(utfecpy(buf, buf, "abc"), buf);
}

TEST(RuneTest, RuneStrings) {
  const Rune hello[] = {'h', 'e', 'l', 'l', 'o', 0};
  const Rune lo[] = {'l', 'o', 0};
  Rune buf[16];
  EXPECT_EQ(runestrlen(hello), 5);
  EXPECT_EQ(runestrchr(hello, 'l'), hello + 2);
  EXPECT_EQ(runestrrchr(hello, 'l'), hello + 3);
  EXPECT_EQ(runestrchr(hello, 0), hello + 5);
  EXPECT_EQ(runestrrchr(hello, 0), hello + 5);
  EXPECT_EQ(runestrchr(hello, 'z'), nullptr);
  EXPECT_EQ(runestrstr(hello, lo), hello + 3);
  EXPECT_EQ(runestrstr(hello, hello + 5), hello);
  EXPECT_EQ(runestrcmp(hello, lo), -1);
  EXPECT_EQ(runestrcmp(lo, hello), 1);
  const Rune negative[] = {-1, 0};
  // Runes compare as signed values, so -1 sorts before 'l'.
  EXPECT_EQ(runestrcmp(negative, lo), -1);  // signed comparison
  EXPECT_EQ(runestrncmp(hello, lo, 0), 0);
  // The comparison stops at the terminators, so a limit of 5 past the two runes still gives equal.
  EXPECT_EQ(runestrncmp(hello + 3, lo, 5), 0);

  // Filling with 7 shows how far runestrncpy writes. It copies "lo", pads with zeros up to n = 5,
  // and leaves buf[5] at 7.
  for (Rune& r : buf) r = 7;
  runestrncpy(buf, lo, 5);
  const Rune padded[] = {'l', 'o', 0, 0, 0, 7};
  EXPECT_TRUE(std::equal(padded, padded + 6, buf));
  // With n = 2 only 'h' and 'e' are copied; buf[2] keeps the 0 from the earlier padding.
  runestrncpy(buf, hello, 2);
  EXPECT_EQ(buf[2], 0);  // nothing added after n runes

  runestrcpy(buf, lo);
  runestrncat(buf, hello, 2);
  const Rune cat[] = {'l', 'o', 'h', 'e', 0};
  EXPECT_EQ(runestrcmp(buf, cat), 0);
  runestrcat(buf, lo);
  EXPECT_EQ(runestrlen(buf), 6);
  runestrncat(buf, lo, 0);
  EXPECT_EQ(runestrlen(buf), 6);

  // runestrecpy returns a pointer to the terminator it wrote. With end at buf + 3, only two runes
  // and the terminator fit, giving "he".
  EXPECT_EQ(runestrecpy(buf, buf + 16, lo), buf + 3);
  EXPECT_EQ(runestrecpy(buf, buf + 3, hello), buf + 2);
  const Rune he[] = {'h', 'e', 0};
  EXPECT_EQ(runestrcmp(buf, he), 0);
  EXPECT_EQ(runestrecpy(buf, buf, hello), buf);

  // The copy is released with std::free.
  Rune* copy = runestrdup(hello);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(runestrcmp(copy, hello), 0);
  std::free(copy);
}

}  // namespace rune_test
