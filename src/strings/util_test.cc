/*
 * Checks the string helpers from strings/util.h, and LazyString, by example. Each test gives fixed
 * inputs to in-place editors, scanners, key-order helpers, C-string copiers or the stdio line
 * reader. It then compares the result with the exact expected bytes, counts or pointers. The tests
 * share no state: each one builds its own strings, buffers or stream.
 */
#include "strings/util.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "strings/lazy_string.h"

namespace TESSELOx_strings {
namespace util_test {

TEST(StringEditingTest, StripsNewlinesBracketsAndTags) {
  std::string s = "a\r\n";
  // Only one line ending comes off per call. "\r\n" goes as a unit, a second call on "a" reports
  // false, and "a\n\n" keeps one "\n".
  EXPECT_TRUE(StripTrailingNewline(&s));
  EXPECT_EQ(s, "a");
  EXPECT_FALSE(StripTrailingNewline(&s));
  s = "a\n\n";
  EXPECT_TRUE(StripTrailingNewline(&s));
  EXPECT_EQ(s, "a\n");

  struct Case {
    const char* in;
    const char* markup;  // after StripMarkupTags
    const char* braces;  // after StripCurlyBraces
  };
  // Each row gives an input, then what markup stripping and brace stripping leave of it. Markup
  // goes from a "<" through the first ">" after it, so "<a<b>c>" leaves "c>". An unclosed "<"
  // drops the rest of the input. Braces go from a "{" through the first "}" after it, so "{{a}b}"
  // leaves "b}". An unmatched "{" stays.
  const Case cases[] = {
      {"x<b>y</b>z", "xyz", "x<b>y</b>z"}, {"x<y", "x", "x<y"},
      {"a{b}c{d", "a{b}c{d", "ac{d"},      {"{a}{b}{", "{a}{b}{", "{"},
      {"<a<b>c>", "c>", "<a<b>c>"},        {"{{a}b}", "{{a}b}", "b}"},
  };
  for (const Case& c : cases) {
    // Streaming the input names the failing row in the test output.
    EXPECT_EQ(OutputWithMarkupTagsStripped(c.in), c.markup) << c.in;
    std::string braces = c.in;
    StripCurlyBraces(&braces);
    EXPECT_EQ(braces, c.braces) << c.in;
  }
}

TEST(StringEditingTest, TrimsAndRemovesBytes) {
  std::string s = "  a \t b  ";
  // The ends lose every byte of the set, and each inner run shrinks to one byte. For example, " \t
  // " becomes " " and ",," becomes ",".
  TrimRunsInString(&s, " \t");
  EXPECT_EQ(s, "a b");
  s = "xxa,,b,";
  TrimRunsInString(&s, ",x");
  EXPECT_EQ(s, "a,b");

  s = "--ab--";
  // The return is the count removed. The second argument is a set of bytes, not a suffix, so "-b"
  // strips "b--" from "ab--" (3 bytes) and leaves "a".
  EXPECT_EQ(TrimStringLeft(&s, "-"), 2u);
  EXPECT_EQ(s, "ab--");
  EXPECT_EQ(TrimStringRight(&s, "-b"), 3u);
  EXPECT_EQ(s, "a");
  absl::string_view view = " \tx ";
  // The string_view overload moves the view's start past the trimmed bytes and edits nothing.
  EXPECT_EQ(TrimStringLeft(&view, " \t"), 2u);
  EXPECT_EQ(view, "x ");
  // The view is now "x ", which starts with a non-whitespace byte, so nothing is removed.
  EXPECT_EQ(RemoveLeadingWhitespace(&view), 0u);

  char c_text[] = "a-b-c";
  // The return is the new length, 3 for "abc", not the 2 bytes removed.
  EXPECT_EQ(strrm(c_text, '-'), 3u);
  EXPECT_STREQ(c_text, "abc");
  char counted[] = {'x', 'a', 'x', 'b'};
  // memrm works on counted bytes with no terminator, and returns the new length, 2 of the 4.
  EXPECT_EQ(memrm(counted, 4, 'x'), 2);
  EXPECT_EQ(std::string(counted, 2), "ab");
  char several[] = "a1b2c3";
  // Every byte that appears anywhere in the set is removed.
  EXPECT_EQ(strrmm(several, "123"), 3u);
  EXPECT_STREQ(several, "abc");
  // Building both strings with explicit lengths keeps the embedded NUL, so "\0" is part of the
  // set.
  s = std::string("a\0b;c", 5);
  EXPECT_EQ(strrmm(&s, std::string("\0;", 2)), 3u);
  EXPECT_EQ(s, "abc");
  s = std::string("\0a\0\0b", 5);
  RemoveNullsInString(&s);
  EXPECT_EQ(s, "ab");

  s = "aa//b///c";
  // The return is the count removed: 1 from "//" and 2 from "///". With 1 as the third argument,
  // the run at the front is left whole, as the next case shows.
  EXPECT_EQ(StripDupCharacters(&s, '/', -3), 3);
  EXPECT_EQ(s, "aa/b/c");
  s = "//a//";
  EXPECT_EQ(StripDupCharacters(&s, '/', 1), 1);
  EXPECT_EQ(s, "//a/");

  s = "abcdef";
  // A separator goes after every 2 bytes but never at the end. So "abcde" gets two, and an
  // interval of 0 changes nothing.
  UniformInsertString(&s, 2, "-");
  EXPECT_EQ(s, "ab-cd-ef");
  s = "abcde";
  UniformInsertString(&s, 2, "::");
  EXPECT_EQ(s, "ab::cd::e");
  UniformInsertString(&s, 0, "-");
  EXPECT_EQ(s, "ab::cd::e");
}

TEST(StringScanTest, WordsLinesAndIdentifiers) {
  const char text[] = "  word rest";
  const char* end = nullptr;
  // The global overload returns the word's start (text + 2) and sets `end` just past "word" (text
  // + 6). Input that is only whitespace gives null.
  EXPECT_EQ(::ScanForFirstWord(text, &end), text + 2);
  EXPECT_EQ(end, text + 6);
  EXPECT_EQ(::ScanForFirstWord(" \t ", &end), nullptr);
  // A tab ends the word just as a space does.
  EXPECT_EQ(ScanForFirstWord(absl::string_view("\n ab\tc")), "ab");

  const absl::string_view lines = "ab\rcd\r\nx\n";
  struct EolCase {
    size_t from, at, size;
  };
  // Cases are read from `from`. At 0, a lone "\r" is found at 2. At 3, "\r\n" is found at 5 as one
  // ending of size 2. At 7, "\n" is found at 8. The returned view points into `lines` itself.
  for (const EolCase& c :
       {EolCase{0, 2, 1}, EolCase{3, 5, 2}, EolCase{7, 8, 1}}) {
    const absl::string_view eol = FindEol(lines.substr(c.from));
    EXPECT_EQ(eol.data(), lines.data() + c.at) << c.from;
    EXPECT_EQ(eol.size(), c.size) << c.from;
  }
  const absl::string_view no_eol = "abc";
  EXPECT_TRUE(FindEol(no_eol).empty());
  // Without an ending, the result is an empty view at the input's end, so its data() still marks a
  // position.
  EXPECT_EQ(FindEol(no_eol).data(), no_eol.data() + 3);

  const char ident[] = "_a1 rest";
  // The pointer overload returns the position just past "_a1". A leading digit gives null.
  EXPECT_EQ(AdvanceIdentifier(ident), ident + 3);
  EXPECT_EQ(AdvanceIdentifier("1a"), nullptr);
  EXPECT_TRUE(IsIdentifier("_a1"));
  EXPECT_FALSE(IsIdentifier("a-b"));
  EXPECT_FALSE(IsIdentifier(""));
  absl::string_view view = "ab_9+c";
  // The view overload consumes "ab_9". It then fails at "+", which cannot start an identifier.
  EXPECT_TRUE(AdvanceIdentifier(&view));
  EXPECT_EQ(view, "+c");
  EXPECT_FALSE(AdvanceIdentifier(&view));
  EXPECT_TRUE(IsIdentifier(absl::string_view("x_")));
  EXPECT_FALSE(IsIdentifier(absl::string_view("x y")));

  // 0x7F still counts as ASCII and 0x80 does not. Space and "~" count as printable, tab does not,
  // and "\v" counts as whitespace.
  EXPECT_TRUE(IsAscii("abc\x7F", 4));
  EXPECT_FALSE(IsAscii("ab\x80", 3));
  EXPECT_TRUE(IsPrint(" ~"));
  EXPECT_FALSE(IsPrint("a\tb"));
  EXPECT_TRUE(ContainsWhitespace("a\vb"));
  EXPECT_FALSE(ContainsWhitespace("ab"));
  // Empty input counts as only whitespace.
  EXPECT_TRUE(OnlyWhitespace(""));
  EXPECT_TRUE(OnlyWhitespace(" \r\n"));
  EXPECT_FALSE(OnlyWhitespace(" x"));

  char tokens[] = "a,b;;c";
  char* cursor = tokens;
  std::string seen;
  // Any byte of the set splits. ";;" yields an empty token, and after the last token the cursor
  // becomes null.
  while (char* token = gstrsep(&cursor, ",;"))
    seen += std::string("[") + token + "]";
  EXPECT_EQ(seen, "[a][b][][c]");
  EXPECT_EQ(cursor, nullptr);
}

TEST(KeyOrderTest, SuccessorsAndSeparators) {
  std::string s = "ab\xFF";
  // Trailing 0xFF bytes are dropped and the last remaining byte is raised by one. If every byte is
  // 0xFF, the string empties.
  PrefixSuccessor(&s);
  EXPECT_EQ(s, "ac");
  s = "\xFF\xFF";
  PrefixSuccessor(&s);
  EXPECT_EQ(s, "");
  // The successor appends a NUL byte. The expected string needs its explicit length of 3, since a
  // literal stops at the NUL.
  EXPECT_EQ(ImmediateSuccessor("ab"), std::string("ab\0", 3));

  struct Case {
    const char* start;
    const char* limit;
    const char* separator;
  };
  // In the first row the first differing bytes, c and z, leave room, so "abd" results. When they
  // are adjacent (c/d, a/b), when start is a prefix of limit, or when start is greater, start
  // comes back unchanged.
  const Case cases[] = {
      {"abcd", "abzz", "abd"},   {"abc", "abd", "abc"},
      {"ab", "abc", "ab"},       {"abzz", "abcd", "abzz"},
      {"a\xFFz", "b", "a\xFFz"}, {"abcd", "abd", "abcd"},
  };
  for (const Case& c : cases) {
    // Starting from "old" shows that the result replaces the previous contents rather than
    // appending.
    std::string separator = "old";
    FindShortestSeparator(c.start, c.limit, &separator);
    EXPECT_EQ(separator, c.separator) << c.start << " " << c.limit;
  }
}

TEST(CStringCopyTest, CopiesWithNew) {
  // With n = 4 and a 2-byte source, the copy is "ab" followed by zeros through index 4.
  std::unique_ptr<char[]> copy(strndup_with_new("ab", 4));
  EXPECT_EQ(std::memcmp(copy.get(), "ab\0\0\0", 5), 0);
  copy.reset(strndup_with_new("abcdef", 3));
  EXPECT_STREQ(copy.get(), "abc");
  copy.reset(strdup_with_new("xyz"));
  EXPECT_STREQ(copy.get(), "xyz");
  // A null source gives null, not an empty copy.
  EXPECT_EQ(strdup_with_new(nullptr), nullptr);

  char buffer[4];
  // "hello" needs 6 bytes with its terminator and the buffer has 4, so the result is 0. "123"
  // needs 4 and fits, returning 3.
  EXPECT_EQ(SafeSnprintf(buffer, sizeof(buffer), "%s", "hello"), 0);
  EXPECT_EQ(SafeSnprintf(buffer, sizeof(buffer), "%d", 123), 3);
  EXPECT_STREQ(buffer, "123");
}

TEST(CStringCopyTest, ReadsDelimitedLines) {
  char data[] = "one\ntwo\n\xE9x\xE9";
  // The stream length leaves out the array's terminator, so the last read ends at "\xE9x\xE9".
  FILE* file = fmemopen(data, std::strlen(data), "r");
  ASSERT_NE(file, nullptr);
  // The stale contents show that each read replaces `line` instead of appending.
  std::string line = "stale";
  EXPECT_TRUE(GetlineFromStdioFile(file, &line, '\n'));
  EXPECT_EQ(line, "one");
  EXPECT_TRUE(GetlineFromStdioFile(file, &line, '\n'));
  EXPECT_EQ(line, "two");
  // A delimiter from 0x80 up never matches: the rest comes back, with false.
  EXPECT_FALSE(GetlineFromStdioFile(file, &line, '\xE9'));
  EXPECT_EQ(line, "\xE9x\xE9");
  // At the end of the stream the read reports false and leaves `line` empty.
  EXPECT_FALSE(GetlineFromStdioFile(file, &line, '\n'));
  EXPECT_EQ(line, "");
  std::fclose(file);
}

TEST(LazyStringTest, AllocatesOnFirstSet) {
  LazyString a;
  // An unset value refers to the shared EmptyString, with no storage of its own.
  EXPECT_EQ(&a.value(), LazyString::EmptyString());
  LazyString b;
  // A value set to "" compares equal to one never set.
  b.set("");
  EXPECT_TRUE(a.Equals(b));
  b.set("text");
  EXPECT_FALSE(a.Equals(b));
  a = b;
  EXPECT_EQ(a.value(), "text");
  // Setting from a view into its own current value still gives "ext".
  a.set(absl::string_view(a.value()).substr(1));  // from its own value
  EXPECT_EQ(a.value(), "ext");
  const LazyString c(a);
  EXPECT_TRUE(c.Equals(a));
  const LazyString& same = a;
  // Assigning to itself keeps the value.
  a = same;
  EXPECT_EQ(a.value(), "ext");
  // Assigning a fresh LazyString brings back the shared empty value.
  a = LazyString();
  EXPECT_EQ(&a.value(), LazyString::EmptyString());
  // Clearing also makes it equal to an unset one.
  b.clear();
  EXPECT_TRUE(a.Equals(b));
}

}  // namespace util_test
}  // namespace TESSELOx_strings
