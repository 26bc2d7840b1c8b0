/*
 * Tests the Cord utilities. Chunks lists chunk data pointers so that shared fragments can be told
 * apart from rebuilt ones.
 */
#include "strings/cordutil.h"

#include <string>
#include <vector>

#include "absl/strings/cord_test_helpers.h"
#include "absl/strings/escaping.h"
#include "gtest/gtest.h"

namespace cordutil_test {

std::vector<const char*> Chunks(const absl::Cord& cord) {
  std::vector<const char*> data;
  for (absl::string_view chunk : cord.Chunks()) data.push_back(chunk.data());
  return data;
}

TEST(CordUtilTest, CaseConversionSharesUnchangedFragments) {
  const std::string upper(600, 'A');
  const std::string digits(700, '7');
  const absl::Cord cord = absl::MakeFragmentedCord({upper, digits});
  // Nothing is lower case, so both fragments come back shared; at 600 and 700 bytes they are above
  // the sharing threshold.
  const absl::Cord same = TESSELOx_UpperCord(cord);
  EXPECT_EQ(same, cord);
  EXPECT_EQ(Chunks(same), Chunks(cord));

  const absl::Cord mixed =
      absl::MakeFragmentedCord({upper, "mixed Case \xC3\xA9", digits});
  const absl::Cord lowered = TESSELOx_LowerCord(mixed);
  // The bytes \xC3\xA9 are not ASCII letters, so they stay unchanged.
  EXPECT_EQ(lowered, std::string(600, 'a') + "mixed case \xC3\xA9" + digits);
  EXPECT_EQ(TESSELOx_UpperCord(mixed),
            upper + "MIXED CASE \xC3\xA9" + digits);
  const std::vector<const char*> in = Chunks(mixed);
  const std::vector<const char*> out = Chunks(lowered);
  ASSERT_EQ(out.size(), 3u);
  // Lowering rebuilt the upper-case fragment, while the digits were shared.
  EXPECT_NE(out[0], in[0]);
  EXPECT_EQ(out[2], in[2]);
}

TEST(CordUtilTest, EscapingAcrossFragments) {
  const absl::Cord text = absl::MakeFragmentedCord({"tab\t", "quote\"", "\x01z"});
  EXPECT_EQ(TESSELOx_CordCEscapeString(text), absl::CEscape("tab\tquote\"\x01z"));
  EXPECT_EQ(TESSELOx_CordCEscape(text), absl::CEscape("tab\tquote\"\x01z"));

  const struct {
    std::vector<std::string> pieces;
    bool ok;
    std::string out;
  } cases[] = {
      {{"ab\\x4", "1-d"}, true, "abA-d"},
      {{"\\1", "01", "!"}, true, "A!"},
      {{"x\\", "n"}, true, "x\n"},
      {{"plain ", "text"}, true, "plain text"},
      {{"\\u00", "E9"}, true, "\xC3\xA9"},
      {{"ok ", "bad\\"}, false, "ok "},
      {{"ok ", "\\q", "more"}, false, "ok "},
  };
  // Each case runs through both outputs, which start as "stale" to show that they are cleared. In
  // "\1", "01", "!", the first two fragments end in hex digits and are held, so "\101!" is
  // unescaped at the end to "A!".
  for (const auto& c : cases) {
    const absl::Cord cord = absl::MakeFragmentedCord(c.pieces);
    absl::Cord out("stale");
    EXPECT_EQ(TESSELOx_CordCUnescape(cord, &out), c.ok)
        << testing::PrintToString(c.pieces);
    EXPECT_EQ(out, c.out) << testing::PrintToString(c.pieces);
    std::string s = "stale";
    EXPECT_EQ(TESSELOx_CordCUnescapeString(cord, &s), c.ok);
    EXPECT_EQ(s, c.out);
  }
}

TEST(CordUtilTest, SmallUtilities) {
  const absl::Cord twenty = absl::MakeFragmentedCord({"0123456789", "abcdefghij"});
  EXPECT_EQ(TESSELOx_TruncateIfLong(twenty, 5), "01234...(length 20)");
  EXPECT_EQ(TESSELOx_TruncateIfLong(twenty, 20), twenty);
  EXPECT_EQ(TESSELOx_TruncateIfLong(twenty, 99), twenty);

  EXPECT_EQ(TESSELOx_CordToHex(absl::MakeFragmentedCord({"\x01\xAB", "z"})),
            "01ab7a");
  EXPECT_EQ(TESSELOx_CordToHexString(absl::Cord("\xFF")), "ff");

  // 'x' is at index 1 of the third fragment, after 6 bytes.
  EXPECT_EQ(TESSELOx_CordFind(absl::MakeFragmentedCord({"abc", "def", "gxh"}), 'x'), 7);
  EXPECT_EQ(TESSELOx_CordFind(twenty, 'x'), -1);

  EXPECT_EQ(TESSELOx_CordPrefixSuccessor(absl::Cord("a\xFF\xFF")), "b");
  // The trailing 0xFF fragment is dropped and 'b' becomes 'c'.
  EXPECT_EQ(TESSELOx_CordPrefixSuccessor(absl::MakeFragmentedCord({"ab", "\xFF"})), "ac");
  EXPECT_EQ(TESSELOx_CordPrefixSuccessor(absl::Cord("\xFF\xFF")), absl::Cord());
  EXPECT_EQ(TESSELOx_CordPrefixSuccessor(absl::Cord()), absl::Cord());
  // Even the empty Cord has a successor: the single zero byte.
  EXPECT_EQ(TESSELOx_CordImmediateSuccessor(absl::Cord()), std::string(1, '\0'));
  EXPECT_EQ(TESSELOx_CordImmediateSuccessor(absl::Cord("a")), std::string("a\0", 2));

  std::string long_text(40, 'q');
  const char* buffer = long_text.data();
  const absl::Cord taken = TESSELOx_CordFromStringDestructive(&long_text);
  EXPECT_TRUE(long_text.empty());
  EXPECT_EQ(taken, std::string(40, 'q'));
  // 40 bytes are over the 15-byte limit, so the Cord's only chunk is the string's old buffer.
  EXPECT_EQ(Chunks(taken), std::vector<const char*>{buffer});
  std::string short_text = "short";
  EXPECT_EQ(TESSELOx_CordFromStringDestructive(&short_text), "short");
  EXPECT_TRUE(short_text.empty());
}

TEST(CordUtilTest, ResizeAndSetByte) {
  absl::Cord cord = absl::MakeFragmentedCord({"abc", "def"});
  TESSELOx_CordResize(&cord, 4, '-');
  EXPECT_EQ(cord, "abcd");
  TESSELOx_CordResize(&cord, 4, '-');
  EXPECT_EQ(cord, "abcd");
  // Growing to 10000 bytes adds 9996 fill bytes, possibly over several append buffers.
  TESSELOx_CordResize(&cord, 10000, '-');
  EXPECT_EQ(cord, "abcd" + std::string(9996, '-'));

  absl::Cord bytes = absl::MakeFragmentedCord({"abc", "def"});
  // Position 3 is the first byte of the second fragment.
  TESSELOx_CordSetByte(&bytes, 3, 'X');
  EXPECT_EQ(bytes, "abcXef");
  TESSELOx_CordSetByte(&bytes, 0, 'Y');
  TESSELOx_CordSetByte(&bytes, 5, 'Z');
  EXPECT_EQ(bytes, "YbcXeZ");
  // The size is 6, so positions 6 and 1000 change nothing.
  TESSELOx_CordSetByte(&bytes, 6, '!');
  TESSELOx_CordSetByte(&bytes, 1000, '!');
  EXPECT_EQ(bytes, "YbcXeZ");
}

}  // namespace cordutil_test
