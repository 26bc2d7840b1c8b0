// CSV lines (written by strings/join.h, read by strings/split.h), dictionary
// and key-value lines, typed tokens and ranges; escaped, structured and
// wrapped splitting.
#include "strings/split.h"

#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "strings/join.h"

namespace TESSELOx_strings {
namespace split_test {

using Columns = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Goes through the string form so that cases can use literals. With the default ",", quoted fields
// are read; with any other delimiter, quotes are ordinary bytes.
Columns Split(const std::string& line, char delimiter = ',') {
  Columns columns;
  SplitCSVLineWithDelimiterForStrings(line, delimiter, &columns);
  return columns;
}

// The cases show which fields get quotes: those holding the delimiter, a double quote or white
// space at either end (" z", "tab\t"). Inner white space ("in side") gets none, and an empty field
// is written as nothing.
TEST(CSVTest, JoinQuotesOnlyWhereNeeded) {
  EXPECT_EQ(JoinCSVLine({"a", "b,c", " z", ""}), "a,\"b,c\",\" z\",");
  EXPECT_EQ(JoinCSVLine({"say \"hi\"", "tab\t", "in side"}),
            "\"say \"\"hi\"\"\",\"tab\t\",in side");
  EXPECT_EQ(JoinCSVLine({}), "");
  std::string line;
  JoinCSVLineWithDelimiter({"a;b", "c,d"}, ';', &line);
  EXPECT_EQ(line, "\"a;b\";c,d");
}

TEST(CSVTest, SplitReadsFields) {
  struct Case {
    const char* line;
    Columns fields;
  };
  // " \"x\" junk,y" traces as: the leading blanks go, the quoted x is taken, and " junk" is
  // dropped up to the comma. "   " gives one empty field, while "" gives none.
  const Case cases[] = {
      {"a, b ,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"   ", {""}},
      {"", {}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"  \"x\" junk,y", {"x", "y"}},  // after the closing quote: dropped
      {"\"open, end", {"open, end"}},  // unclosed quote: the rest
      {"\"\",\"\"\"\"", {"", "\""}},
      {"a \"b\" c,d", {"a \"b\" c", "d"}},  // quotes inside a field: plain
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.fields) << c.line;
  // Quoting is only for the comma; white space around the delimiter goes.
  EXPECT_EQ(Split("\"a;b\"; c", ';'), (Columns{"\"a", "b\"", "c"}));
  EXPECT_EQ(Split("a\tb\t", '\t'), (Columns{"a", "b", ""}));
}

TEST(CSVTest, SplitInPlacePointsIntoTheLine) {
  char line[] = "x, \"y\"\"z\" ,w";
  // The null placed first shows that fields are appended, not replacing the vector, so they start
  // at index 1.
  std::vector<char*> columns = {nullptr};
  SplitCSVLine(line, &columns);
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_STREQ(columns[1], "x");
  EXPECT_STREQ(columns[2], "y\"z");
  EXPECT_STREQ(columns[3], "w");
  for (size_t i = 1; i < columns.size(); ++i) {
    // Fields are cut in place, so every pointer lies inside the buffer; "y\"z" shows the doubled
    // quote collapsed within it.
    EXPECT_TRUE(columns[i] >= line && columns[i] < line + sizeof(line));
  }
}

TEST(CSVTest, RandomColumnsSurviveJoinAndSplit) {
  // The fixed seed makes every round repeatable. The alphabet holds the delimiter, a quote, white
  // space, ';' and a newline, which are all bytes that matter to quoting.
  std::mt19937 rng(104);
  const char alphabet[] = {'a', 'b', ',', '"', ' ', '\t', ';', '\n'};
  std::uniform_int_distribution<int> byte(0, sizeof(alphabet) - 1);
  std::uniform_int_distribution<int> length(0, 7);
  // At least two columns, since a single empty column would join to "", which splits into no
  // field.
  std::uniform_int_distribution<int> count(2, 6);
  for (int round = 0; round < 500; ++round) {
    Columns columns(count(rng));
    for (std::string& column : columns) {
      for (int i = length(rng); i > 0; --i)
        column.push_back(alphabet[byte(rng)]);
    }
    const std::string line = JoinCSVLine(columns);
    EXPECT_EQ(Split(line), columns) << line;
  }
}

TEST(DictionaryParseTest, NeedsExactlyOneColonPerEntry) {
  Pairs items;
  EXPECT_TRUE(DictionaryParse("a:1,b:2", &items));
  EXPECT_EQ(items, (Pairs{{"a", "1"}, {"b", "2"}}));
  items.clear();
  EXPECT_TRUE(DictionaryParse(" a : 1", &items));
  EXPECT_EQ(items, (Pairs{{" a ", " 1"}}));
  // items is not cleared between these calls; only the result is checked here.
  for (const char* bad : {"a:1:2", "a", "a:1,", "", ",a:1"}) {
    EXPECT_FALSE(DictionaryParse(bad, &items)) << bad;
  }
  items.clear();
  // The callback has already run for "a:1" when "b" fails, so that pair stays.
  EXPECT_FALSE(DictionaryParse("a:1,b,c:3", &items));
  EXPECT_EQ(items, (Pairs{{"a", "1"}}));  // the entries before the bad one
  int calls = 0;
  // A default-constructed view counts as no text and gives true, unlike "", which is an empty
  // entry and gives false.
  EXPECT_TRUE(DictionaryParse(
      absl::string_view(),
      [&calls](absl::string_view, absl::string_view) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST(KeyValueTest, SplitsKeysAndValues) {
  std::string key = "stale";
  Columns values = {"stale"};
  // key and values start stale to show that both are replaced, not appended to.
  EXPECT_TRUE(SplitStringIntoKeyValues("k=x,y", "=", ",", &key, &values));
  EXPECT_EQ(key, "k");
  EXPECT_EQ(values, (Columns{"x", "y"}));
  // "k==": the run of '=' is skipped and nothing is left, so the call gives false with values
  // emptied. "k" has no delimiter and leaves the key empty.
  EXPECT_FALSE(SplitStringIntoKeyValues("k==", "=", ",", &key, &values));
  EXPECT_EQ(key, "k");
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(SplitStringIntoKeyValues("k", "=", ",", &key, &values));
  EXPECT_EQ(key, "");
  // Either ':' or '=' delimits, and the run ":=" is skipped as one. The space after it is kept,
  // and with no value delimiters the rest is a single value.
  EXPECT_TRUE(SplitStringIntoKeyValues("k:= x,,y ", ":=", "", &key, &values));
  EXPECT_EQ(values, (Columns{" x,,y "}));
  // Empty pieces between commas are dropped; "k=,," then has no value left, while "k=,a,,b" keeps
  // a and b.
  EXPECT_FALSE(SplitStringIntoKeyValues("k=,,", "=", ",", &key, &values));
  EXPECT_TRUE(SplitStringIntoKeyValues("k=,a,,b", "=", ",", &key, &values));
  EXPECT_EQ(values, (Columns{"a", "b"}));

  Pairs pairs = {{"stale", "stale"}};
  EXPECT_FALSE(SplitStringIntoKeyValuePairs("a=1;b;c=", "=", ";", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"", ""}, {"c", ""}}));
  // Empty pieces between ';' are skipped. Only the first run of '=' splits a piece, so the value
  // of b is "2=3".
  EXPECT_TRUE(SplitStringIntoKeyValuePairs(";a=1;;b=2=3;", "=", ";", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"b", "2=3"}}));
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("", "=", ";", &pairs));
  EXPECT_TRUE(pairs.empty());
  // With no pair delimiters, the whole line is one piece.
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("a=1;b=2", "=", "", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"a", "1;b=2"}}));
}

TEST(TokenTest, TakesOneTypedTokenAtATime) {
  const char text[] = "12,34";
  const char* source = text;
  int32_t value = 0;
  EXPECT_TRUE(SplitOneIntToken(&source, ",", &value));
  EXPECT_EQ(value, 12);
  // text + 3 is just past "12,": the token and its delimiter are consumed.
  EXPECT_EQ(source, text + 3);
  EXPECT_TRUE(SplitOneIntToken(&source, ",", &value));
  EXPECT_EQ(value, 34);
  EXPECT_EQ(source, nullptr);
  // After the end was reached, source is null and every further call fails.
  EXPECT_FALSE(SplitOneIntToken(&source, ",", &value));

  const char bad[] = "12x";
  source = bad;
  value = 0;
  // 'x' is neither a digit nor a delimiter, so the token fails, yet 12 was already parsed and
  // stored.
  EXPECT_FALSE(SplitOneIntToken(&source, ",", &value));
  EXPECT_EQ(source, bad);
  EXPECT_EQ(value, 12);  // stored though the token failed
  // No number comes before the delimiter.
  source = ",1";
  EXPECT_FALSE(SplitOneIntToken(&source, ",", &value));

  // The plain form reads "010" as octal 8 and the decimal form reads it as 10. The hex form takes
  // "ff" without a prefix and stops at the blank, and the plain 64-bit form reads "0x10" as 16 and
  // reaches the end.
  source = "010;010;ff 0x10";
  EXPECT_TRUE(SplitOneInt32Token(&source, ";", &value));
  EXPECT_EQ(value, 8);
  EXPECT_TRUE(SplitOneDecimalInt32Token(&source, ";", &value));
  EXPECT_EQ(value, 10);
  uint32_t u32 = 0;
  EXPECT_TRUE(SplitOneHexUint32Token(&source, " ", &u32));
  EXPECT_EQ(u32, 255u);
  uint64_t u64 = 0;
  EXPECT_TRUE(SplitOneUint64Token(&source, " ", &u64));
  EXPECT_EQ(u64, 16u);

  source = "99999999999|-5|2.5|0.25";
  // 99999999999 does not fit in 32 bits, so the value saturates to the maximum and the call still
  // succeeds.
  EXPECT_TRUE(SplitOneDecimalIntToken(&source, "|", &value));
  EXPECT_EQ(value, std::numeric_limits<int32_t>::max());
  int64_t i64 = 0;
  EXPECT_TRUE(SplitOneDecimalInt64Token(&source, "|", &i64));
  EXPECT_EQ(i64, -5);
  double d = 0;
  EXPECT_TRUE(SplitOneDoubleToken(&source, "|", &d));
  EXPECT_EQ(d, 2.5);
  float f = 0;
  EXPECT_TRUE(SplitOneFloatToken(&source, "|", &f));
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(source, nullptr);

  source = "a,b;c";
  EXPECT_EQ(SplitOneStringToken(&source, ","), "a");
  // Delimiters may change per call; ";," lets "b" end at the ';'.
  EXPECT_EQ(SplitOneStringToken(&source, ";,"), "b");
  EXPECT_EQ(SplitOneStringToken(&source, ","), "c");
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(SplitOneStringToken(&source, ","), "");
}

TEST(RangeTest, ReadsEitherSide) {
  struct Case {
    const char* text;
    bool ok;
    // -100 is a marker that no value sets, so each case can show which outputs were written.
    int32_t from, to;  // -100 where left unchanged
  };
  const Case cases[] = {
      {"3-7", true, 3, 7},
      {"5", true, 5, -100},
      {"5-", true, 5, -100},
      {"-5", true, -100, 5},
      {"3--5", true, 3, -5},
      {"", true, -100, -100},
      {"3-7 junk", true, 3, 7},
      {" 3-7", true, -100, -100},
      {"x-1", false, -100, -100},
      {"1-x", false, 1, -100},
      {"99999999999-1", false, -100, -100},
  };
  for (const Case& c : cases) {
    int32_t from = -100, to = -100;
    EXPECT_EQ(SplitRange(c.text, &from, &to), c.ok) << c.text;
    EXPECT_EQ(from, c.from) << c.text;
    EXPECT_EQ(to, c.to) << c.text;
  }
}

TEST(RangeTest, LeadingDecimalRuns) {
  const char text[] = "1 2 3x";
  std::vector<int32_t> values;
  // Reading stops after 3 because 'x' is not white space, but 3 is still appended; text + 5 is
  // just past it.
  EXPECT_EQ(SplitLeadingDec32Values(text, &values), text + 5);
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3}));
  const char blank[] = "  ";
  // Blanks alone read no number; values, not cleared, gains nothing.
  EXPECT_EQ(SplitLeadingDec32Values(blank, &values), blank);
  values.clear();
  const char big[] = "9999999999\n-9999999999 ";
  // big + 22 is just past the second number, before the trailing blank. The newline counts as
  // white space, and the 32-bit form clamps both ends while the 64-bit form keeps them exact.
  EXPECT_EQ(SplitLeadingDec32Values(big, &values), big + 22);
  EXPECT_EQ(values,
            (std::vector<int32_t>{std::numeric_limits<int32_t>::max(),
                                  std::numeric_limits<int32_t>::min()}));
  std::vector<int64_t> wide;
  EXPECT_EQ(SplitLeadingDec64Values(big, &wide), big + 22);
  EXPECT_EQ(wide, (std::vector<int64_t>{9999999999, -9999999999}));
}

TEST(EscapedSplitTest, BackslashKeepsDelimitersAndOtherEscapes) {
  struct Case {
    std::string text;
    Columns non_empty;
    Columns all;
  };
  const Case cases[] = {
      {"a\\,b,c", {"a,b", "c"}, {"a,b", "c"}},
      {"a,,b", {"a", "b"}, {"a", "", "b"}},
      {"a\\xb", {"a\\xb"}, {"a\\xb"}},
      {"a\\\\,b\\", {"a\\", "b\\"}, {"a\\", "b\\"}},
      {"", {}, {""}},
      {",", {}, {"", ""}},
  };
  for (const Case& c : cases) {
    Columns non_empty, all;
    SplitStringWithEscaping(c.text, ',', &non_empty);
    SplitStringWithEscapingAllowEmpty(c.text, ',', &all);
    EXPECT_EQ(non_empty, c.non_empty) << c.text;
    EXPECT_EQ(all, c.all) << c.text;
  }
  std::set<std::string> set;
  // The set drops the duplicate "b"; the escaped ';' stays inside "b;c".
  SplitStringWithEscapingToSet("b;a,b\\;c", CharSet(",;"), &set);
  EXPECT_EQ(set, (std::set<std::string>{"a", "b", "b;c"}));
}

TEST(EscapedSplitDeathTest, BackslashDelimiterIsRefused) {
  Columns pieces;
  EXPECT_DEATH(SplitStringWithEscaping("a", '\\', &pieces),
               "is not allowed as a delimiter");
  EXPECT_DEATH(SplitStringWithEscaping("a", CharSet(",\\"), &pieces),
               "is not allowed as a delimiter");
}

TEST(StructuredSplitTest, DelimitersInsideSymbolsDoNotSplit) {
  struct Case {
    const char* line;
    const char* pairs;
    bool escapes;
    std::vector<std::string> columns;
    // An error offset is either the stray closing symbol or the terminating NUL when symbols
    // remain open ("f(a" gives 3).
    int error;  // offset of the error, -1 for none
  };
  const Case cases[] = {
      {"f(a,b),c", "()", false, {"f(a,b)", "c"}, -1},
      {"a),b", "()", false, {"a)"}, 1},
      {"f(a", "()", false, {"f(a"}, 3},
      {"'x,(y',z", "()'", false, {}, 8},  // the ( inside quotes stays open
      {"'x,y',z", "()'", false, {"'x,y'", "z"}, -1},
      {"a\\,b,c", "()", true, {"a\\,b", "c"}, -1},
      {"[{]}", "()[]{}", false, {"[{]}"}, 2},
  };
  for (const Case& c : cases) {
    // The char* form writes NULs, so it works on a copy; the view form then reads the untouched
    // literal.
    std::string storage(c.line);
    std::vector<char*> columns;
    char* error = c.escapes
                      ? SplitStructuredLineWithEscapes(&storage[0], ',', c.pairs,
                                                       &columns)
                      : SplitStructuredLine(&storage[0], ',', c.pairs, &columns);
    EXPECT_EQ(error == nullptr ? -1 : error - storage.data(), c.error) << c.line;
    std::vector<absl::string_view> views;
    const bool ok =
        c.escapes
            ? SplitStructuredLineWithEscapes(c.line, ',', c.pairs, &views)
            : SplitStructuredLine(c.line, ',', c.pairs, &views);
    EXPECT_EQ(ok, c.error < 0) << c.line;
    // Columns are compared only for well-formed lines.
    if (c.error >= 0) continue;
    EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.end()),
              c.columns);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.columns);
  }
}

TEST(StructuredSplitDeathTest, NullColumnsAreRefused) {
  char line[] = "a,b";
  EXPECT_DEATH(SplitStructuredLine(line, ',', "()", nullptr), "cols != nullptr");
}

TEST(WrapTest, LinesBreakAtBlanksAndClipWithDots) {
  struct Case {
    std::string text;
    int width;
    int max_lines;
    Columns lines;
  };
  const Case cases[] = {
      {"aaaa bbbb cccc", 9, 0, {"aaaa bbbb", " cccc"}},
      {"aaaa bbbb cccc", 9, 1, {"aaaa..."}},
      {"abcdefghij", 4, 0, {"abcd", "efgh", "ij"}},
      {"abcdefghij", 3, 2, {"abc", "def"}},
      {"short", 9, 0, {"short"}},
      {"short", 0, 0, {}},
      // The blank lies more than 12 bytes back from the cut: no use.
      {"a " + std::string(20, 'x'), 16, 0, {"a xxxxxxxxxxxxxx", "xxxxxx"}},
  };
  for (const Case& c : cases) {
    Columns lines;
    SplitStringToLines(c.text, c.width, c.max_lines, &lines);
    EXPECT_EQ(lines, c.lines) << c.text << " " << c.width;
  }
  const std::pair<int64_t, std::string> clips[] = {
      {10, "hello..."}, {20, "hello world foo"}, {3, "hel"}, {-1, "hello world foo"}};
  for (const auto& [length, expected] : clips) {
    std::string text = "hello world foo";
    ClipString(&text, length);
    EXPECT_EQ(text, expected) << length;
  }
}

}  // namespace split_test
}  // namespace TESSELOx_strings
