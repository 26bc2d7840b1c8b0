/*
 * Checks UniLib's validity tests, coercion, case and width conversions, lengths and escaping
 * against fixed expectations. It also runs a randomized cross-check in which
 * utf8_range_ValidPrefix must agree with ICU's U8_NEXT decoder, and UniLib's flat and Cord
 * validators must agree with that prefix. The Cord in that check is cut at random points, so
 * characters are split across chunks. Several cases pass output buffers that are too small, or the
 * same buffer as input and output, and check the reported consumed and filled counts.
 */
#include "util/utf8/internal/unilib.h"

#include <random>
#include <string>
#include <vector>

#include "absl/strings/cord_test_helpers.h"
#include "gtest/gtest.h"
#include "unicode/utf8.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/utf8_range.h"

namespace unilib_test {

// Each int is narrowed to char, so values 0x80-0xFF become the matching raw byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The well-formed prefix as ICU's decoder sees it.
size_t IcuValidPrefix(const std::string& s) {
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one character and sets c negative on an ill-formed sequence, so
    // returning start gives the offset where the bad sequence begins.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0) return start;
  }
  return s.size();
}

// Random bytes biased towards UTF-8 lead and continuation bytes.
std::string RandomText(std::mt19937* rng, size_t length) {
  static const uint8_t kPicks[] = {'a',  ' ',  '\t', 0x07, 0x7F, 0x80, 0x8F,
                                   0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                   0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF,
                                   0xBE, 0xB7, 0x41};
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    // Because the elements are uint8_t, sizeof gives the element count, so the modulo indexes
    // every entry.
    s.push_back(static_cast<char>(kPicks[(*rng)() % sizeof(kPicks)]));
  }
  return s;
}

TEST(UniLibTest, StructuralValidityMatchesIcuAndSurvivesCordSplits) {
  // A fixed seed makes any failure reproducible from the printed string.
  std::mt19937 rng(105);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 23, so empty strings are included.
    const std::string s = RandomText(&rng, rng() % 24);
    const size_t prefix = utf8_range_ValidPrefix(s.data(), s.size());
    ASSERT_EQ(prefix, IcuValidPrefix(s)) << testing::PrintToString(s);
    const bool valid = prefix == s.size();
    ASSERT_EQ(UniLib::IsStructurallyValid(s), valid);
    std::vector<std::string> pieces;
    // Pieces are 1 to 5 bytes. substr clamps the last piece, and `at` may step past the end, which
    // ends the loop.
    for (size_t at = 0; at < s.size();) {
      const size_t n = 1 + rng() % 5;
      pieces.push_back(s.substr(at, n));
      at += n;
    }
    const absl::Cord cord = absl::MakeFragmentedCord(pieces);
    ASSERT_EQ(UniLib::IsStructurallyValid(cord), valid)
        << testing::PrintToString(pieces);
    // Interchange validity of the chunked Cord must match the flat string's, even though this loop
    // does not compute it independently.
    ASSERT_EQ(UniLib::IsInterchangeValid(cord), UniLib::IsInterchangeValid(s))
        << testing::PrintToString(pieces);
  }
  // The four-byte sequence is split 1|3 and then 3|1 across chunks, and each split must still
  // validate.
  const std::string face = "\xF0\x9F\x98\x80";
  EXPECT_TRUE(UniLib::IsStructurallyValid(
      absl::MakeFragmentedCord({"a" + face.substr(0, 1), face.substr(1)})));
  EXPECT_TRUE(UniLib::IsStructurallyValid(
      absl::MakeFragmentedCord({face.substr(0, 3), face.substr(3) + "b"})));
  // A character truncated at the end of the last chunk makes the whole Cord invalid.
  EXPECT_FALSE(UniLib::IsStructurallyValid(
      absl::MakeFragmentedCord({"abc", "\xE2\x82"})));
  EXPECT_TRUE(UniLib::IsStructurallyValid(absl::Cord()));
}

TEST(UniLibTest, InterchangeValidity) {
  EXPECT_TRUE(UniLib::IsInterchangeValid("a\tb"));
  EXPECT_FALSE(UniLib::IsInterchangeValid("a\x7F"));
  EXPECT_FALSE(UniLib::IsInterchangeValid("a\xEF\xBF\xBE"));
  // The span stops before the two-byte sequence, so it counts only the 3 ASCII bytes.
  EXPECT_EQ(UniLib::SpanInterchangeValid("abc\xC2\x85"), 3);
  EXPECT_FALSE(UniLib::IsInterchangeValid(0xFDD0));
  EXPECT_TRUE(UniLib::IsInterchangeValid(0xE000));
  EXPECT_FALSE(UniLib::IsInterchangeValid(0x10FFFE));
  EXPECT_FALSE(UniLib::IsInterchangeValid(0x110000));
  EXPECT_FALSE(UniLib::IsInterchangeValid(-1));
  // Carriage return is accepted but vertical tab (0x0B) is not.
  EXPECT_TRUE(UniLib::IsInterchangeValid(0x0D));
  EXPECT_FALSE(UniLib::IsInterchangeValid(0x0B));
  EXPECT_FALSE(UniLib::IsInterchangeValid(0x9F));
  EXPECT_FALSE(UniLib::IsInterchangeValid(0xDABC));

  EXPECT_TRUE(UniLib::IsInterchangeValid7BitAscii("plain text, tab\t!"));
  // The span returns the offset of the first rejected byte: 12 here, 5 in the next case.
  EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii("0123456789ab\x01xyz"), 12);
  EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii("01234\x01" "6789abcdef"), 5);
  EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii("0123456\xC3\xA9"), 7);
  EXPECT_TRUE(UniLib::IsValidLatin1(""));
  EXPECT_TRUE(UniLib::IsValidLatin1("caf\xE9\t"));
  // 0x85 is rejected as Latin-1 while 0xE9 and tab pass.
  EXPECT_FALSE(UniLib::IsValidLatin1("\x85"));

  // Only the first character is judged, so the trailing 0xFF bytes do not make it false.
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xC3\xA9\xFF\xFF"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xED\xA0\x80"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint(""));
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xEF\xBF\xBD"));
}

TEST(UniLibTest, Coercion) {
  // 0x28 is not a continuation byte, so only the lead 0xC3 is replaced and '(' survives.
  EXPECT_EQ(UniLib::CoerceToStructurallyValid(Bytes({0x61, 0xC3, 0x28}), '?'),
            "a?(");
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xF0\x9F\x98" "a", '?'), "???a");
  std::string in_place = "x\xFFy";
  // The destination may be the source buffer itself.
  UniLib::CoerceToStructurallyValid(in_place, '_', absl::MakeSpan(in_place));
  EXPECT_EQ(in_place, "x_y");

  std::string scratch = "untouched";
  const std::string valid = "caf\xC3\xA9";
  absl::string_view view =
      UniLib::MaybeCoerceToStructurallyValid(valid, &scratch, '?');
  // Valid input comes back as a view of the input, and scratch is left alone. Invalid input is
  // coerced into scratch, and the view points there.
  EXPECT_EQ(view.data(), valid.data());
  EXPECT_EQ(scratch, "untouched");
  view = UniLib::MaybeCoerceToStructurallyValid("a\xC3", &scratch, '?');
  EXPECT_EQ(view, "a?");
  EXPECT_EQ(view.data(), scratch.data());

  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"\xE0\x80", fffd + fffd},
      {"\xF0\x90\x80", fffd},
      {"\xF0\x90\x80z", fffd + "z"},
      {"\xFF", fffd},
      {"a\xC2", "a" + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xF4\x8F\xBF\x41", fffd + "A"},
      {"ok", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UniLib::CoerceToStructurallyValidWithFFFD(c.in), c.out)
        << testing::PrintToString(c.in);
    std::string s = c.in;
    // The in-place overload must produce the same text as the returning one.
    UniLib::CoerceToStructurallyValidWithFFFD(&s);
    EXPECT_EQ(s, c.out);
  }

  // Each of the three bytes of a rejected character becomes one '?'.
  EXPECT_EQ(UniLib::CoerceToInterchangeValid("\xEF\xBF\xBE", '?'), "???");
  EXPECT_EQ(UniLib::CoerceToInterchangeValid("a\x07" "b\xC3\xA9\xC2\x85", '?'),
            "a?b\xC3\xA9??");

  std::string small(2, '\0');
  // Each death test matches the text of a failed check: the destination is shorter than the
  // source, or the replacement is outside printable ASCII 0x20-0x7E.
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", '?', absl::MakeSpan(small)),
               "dst.length\\(\\) >= src.length\\(\\)");
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", '\x01'),
               "replace_char >= 0x20 && replace_char <= 0x7E");
  EXPECT_DEATH(UniLib::MaybeCoerceToStructurallyValid("\xFF", &scratch, '\x7F'),
               "0x20 <= replace_char && replace_char <= 0x7E");
}

TEST(UniLibTest, CaseConversions) {
  EXPECT_EQ(UniLib::ToUpper("stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9"),
            "STRA\xC3\x9F" "E \xC3\x89T\xC3\x89");
  EXPECT_EQ(UniLib::ToLower("\xC4\xB0STANBUL"), "istanbul");
  EXPECT_EQ(UniLib::ToFolded("\xE1\xBA\x9E" "AB"), "\xC3\x9F" "ab");
  EXPECT_EQ(UniLib::ToTitle("\xC7\x86x"), "\xC7\x85X");
  // Invalid bytes become spaces first.
  EXPECT_EQ(UniLib::ToUpper("a\xFF" "b"), "A B");

  // Growing text outgrows the first buffer: U+023F (2 bytes) upper-cases to
  // U+2C7E (3 bytes).
  std::string grows;
  std::string grown;
  // 300 two-byte characters (600 bytes) map to 900 bytes under ToUpper and ToTitle, and ToLower
  // maps them back.
  for (int i = 0; i < 300; ++i) {
    grows += "\xC8\xBF";
    grown += "\xE2\xB1\xBE";
  }
  EXPECT_EQ(UniLib::ToUpper(grows), grown);
  EXPECT_EQ(UniLib::ToTitle(grows), grown);
  EXPECT_EQ(UniLib::ToLower(grown), grows);

  char out[16];
  int consumed = -1, filled = -1;
  // With 2 output bytes for 3 input bytes, the call reports 0 consumed and 0 filled.
  UniLib::ToUpper("abc", 3, out, 2, &consumed, &filled);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(filled, 0);
  OffsetMap map;
  UniLib::ToLower("A\xC4\xB0\xFF", 4, out, 16, &consumed, &filled, &map);
  EXPECT_EQ(std::string(out, filled), "ai ");
  // Output "ai " is 3 bytes from 4 input bytes. The map records two aligned bytes, a one-byte
  // deletion for the two-to-one shrink, then the 0xFF-to-space byte.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =2 -1 =1}");

  OffsetMap japanese;
  const std::string half = "\xEF\xBD\xB6\xEF\xBE\x9E";  // U+FF76 U+FF9E
  // With the flag set, letter plus sound mark (6 bytes) becomes one 3-byte character, recorded as
  // =3 -3. Without the flag, the input is returned unchanged.
  EXPECT_EQ(UniLib::ToLowerHack(half.data(), 6, true, &japanese),
            "\xE3\x82\xAC");
  EXPECT_EQ(japanese.DebugString(), "{Offsetmap icu::Edits: =3 -3}");
  EXPECT_EQ(UniLib::ToLowerHack(half.data(), 6, false, nullptr), half);
}

TEST(UniLibTest, WidthConversions) {
  const std::string lt = "\xEF\xBC\x9C";  // U+FF1C
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(lt, false), "&lt;");
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(lt, true), "<");
  // Many entities: the first pass cannot hold the result.
  std::string many;
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Each 7-byte group becomes 11 bytes, so 350 input bytes grow to 550.
    many += "x" + lt + "\xEF\xBC\x82";  // x U+FF1C U+FF02
    expected += "x&lt;&quot;";
  }
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(many, false), expected);

  char out[32];
  int consumed = -1, filled = -1;
  const std::string wide = "ab\xEF\xBC\xA1\xE3\x80\x80";  // a b U+FF21 U+3000
  UniLib::FullwidthToHalfwidth(wide, absl::MakeSpan(out), true, &consumed,
                               &filled);
  EXPECT_EQ(consumed, 8);
  EXPECT_EQ(std::string(out, filled), "abA ");
  // A 7-byte destination, shorter than the 8-byte input, yields 0 consumed and 0 filled, even
  // though the result is only 4 bytes.
  UniLib::FullwidthToHalfwidth(wide, absl::Span<char>(out, 7), true, &consumed,
                               &filled);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(filled, 0);
  std::string in_place = wide;
  UniLib::FullwidthToHalfwidth(in_place, absl::MakeSpan(in_place), true,
                               &consumed, &filled);
  EXPECT_EQ(in_place.substr(0, filled), "abA ");

  // Only the alphanumerics convert. The middle character stays, and the invalid 0xFF becomes a
  // space.
  EXPECT_EQ(UniLib::FullwidthAlphanumToHalfwidth(
                "\xEF\xBC\xA1\xEF\xBC\x81\xEF\xBC\x99\xFF"),
            "A\xEF\xBC\x81" "9 ");
  std::string katakana;
  std::string halfwidth;
  for (int i = 0; i < 20; ++i) {
    katakana += "\xE3\x82\xAC\xE3\x83\x91";     // U+30AC U+30D1
    halfwidth += "\xEF\xBD\xB6\xEF\xBE\x9E"      // U+FF76 U+FF9E
                 "\xEF\xBE\x8A\xEF\xBE\x9F";     // U+FF8A U+FF9F
  }
  // Each 3-byte voiced letter becomes two halfwidth characters (6 bytes), so 120 bytes become 240.
  EXPECT_EQ(UniLib::FullwidthKatakanaToHalfwidth(katakana), halfwidth);
}

TEST(UniLibTest, LengthsEqualityAndEscaping) {
  EXPECT_EQ(UniLib::CompleteCharLength(""), 0);
  // The count stops after the last complete character. A trailing partial sequence is excluded,
  // and a leading stray continuation byte gives 0.
  EXPECT_EQ(UniLib::CompleteCharLength("a\xE2\x82"), 1);
  EXPECT_EQ(UniLib::CompleteCharLength("\xF0\x9F\x98\x80"), 4);
  EXPECT_EQ(UniLib::CompleteCharLength("abc"), 3);
  EXPECT_EQ(UniLib::CompleteCharLength("\x80\x80"), 0);

  EXPECT_TRUE(UniLib::UTF8CharEqual("\xC3\xA9x", "\xC3\xA9y"));
  EXPECT_FALSE(UniLib::UTF8CharEqual("\xC3\xA9", "\xC3\xA8"));
  // Only the first character of each string is compared.
  EXPECT_TRUE(UniLib::UTF8CharEqual("ab", "ac"));

  EXPECT_EQ(UniLib::UTF8EscapeString("\t\xC3\xA9\xF0\x9F\x98\x80"),
            "\\t\\u00E9\\U0001F600");
  EXPECT_EQ(UniLib::UTF8EscapeString("a\"'\\\n\r\x01\xFF"),
            "a\\\"\\'\\\\\\n\\r\\u0001 ");
}

}  // namespace unilib_test
