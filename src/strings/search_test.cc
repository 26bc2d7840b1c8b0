// Substring search: the skip-table matcher, the mem… functions and the
// C-string searches, checked against a naive search at every position.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "gtest/gtest.h"
#include "strings/faststringmatcher.h"
#include "strings/memutil.h"
#include "strings/util.h"

namespace TESSELOx_strings {
namespace search_test {

// Every start of `pattern` in `text`, by comparing at each position.
std::vector<size_t> NaiveMatches(absl::string_view text,
                                 absl::string_view pattern, bool ignore_case) {
  // The loop condition adds instead of subtracting, so a pattern longer than the text gives no
  // matches. An empty pattern matches at every position from 0 to text.size(), both ends included.
  std::vector<size_t> starts;
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    const absl::string_view window = text.substr(i, pattern.size());
    if (ignore_case ? absl::EqualsIgnoreCase(window, pattern)
                    : window == pattern) {
      starts.push_back(i);
    }
  }
  return starts;
}

// Each hit must point into `text`, because the offset is taken from text.data().
std::vector<size_t> Offsets(const std::vector<const char*>& hits,
                            absl::string_view text) {
  std::vector<size_t> offsets;
  for (const char* hit : hits) offsets.push_back(hit - text.data());
  return offsets;
}

// `alphabet` must not be empty, since the largest index drawn is alphabet.size() - 1.
std::string RandomText(std::mt19937* rng, size_t size,
                       absl::string_view alphabet) {
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text(size, ' ');
  for (char& c : text) c = alphabet[pick(*rng)];
  return text;
}

// Matches may overlap: "aa" is found at 0, 1 and 2 of "aaaa". A pattern longer than the text finds
// nothing.
TEST(FastStringMatcherTest, FindsOverlappingMatches) {
  const std::string text = "aaaa";
  EXPECT_EQ(Offsets(FastStringMatcher("aa").MatchAll(text), text),
            (std::vector<size_t>{0, 1, 2}));
  EXPECT_TRUE(FastStringMatcher("aaaaa").MatchAll(text).empty());
  // The length is passed explicitly so the embedded NUL bytes stay in the string. The pattern
  // "\0\xFF" sits at offsets 1 and 4.
  const std::string bytes("x\0\xFFy\0\xFF", 6);
  EXPECT_EQ(Offsets(FastStringMatcher(std::string("\0\xFF", 2)).MatchAll(bytes),
                    bytes),
            (std::vector<size_t>{1, 4}));
}

TEST(FastStringMatcherTest, AgreesWithNaiveSearch) {
  // A fixed seed makes every run draw the same patterns and texts.
  std::mt19937 rng(104);
  for (size_t pattern_size : {1, 2, 5, 17, 254, 255, 256, 300}) {
    for (int round = 0; round < 20; ++round) {
      const std::string pattern = RandomText(&rng, pattern_size, "ab");
      // Patterns use only 'a' and 'b'. In even rounds the text also holds 'c', which no pattern
      // contains, and in odd rounds every text byte can occur in the pattern.
      std::string text = RandomText(&rng, 3000, round % 2 ? "ab" : "abc");
      // Plant copies, some of them overlapping.
      std::uniform_int_distribution<size_t> at(0, text.size() - pattern_size);
      // replace() overwrites exactly pattern_size bytes, so the text stays 3000 bytes long. Later
      // copies may overwrite parts of earlier ones.
      for (int k = 0; k < 4; ++k) text.replace(at(rng), pattern_size, pattern);
      const FastStringMatcher matcher(pattern);
      EXPECT_EQ(Offsets(matcher.MatchAll(text), text),
                NaiveMatches(text, pattern, false))
          << pattern_size << " " << round;
    }
  }
  // Skips near the cap: one byte that the pattern lacks follows every window.
  const std::string pattern = std::string(299, 'a') + "b";
  // The text is 1000 'a', one 'b', 600 'c' and then the pattern, 1901 bytes in all. The expected
  // starts are 701 (the last 299 'a' and the 'b') and 1601.
  const std::string text =
      std::string(1000, 'a') + "b" + std::string(600, 'c') + pattern;
  EXPECT_EQ(Offsets(FastStringMatcher(pattern).MatchAll(text), text),
            NaiveMatches(text, pattern, false));
}

TEST(MemmatchTest, FirstMatchAgreesWithNaiveSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    // Text lengths cycle through 0 to 39 and needle lengths through 0 to 3, so empty texts and
    // empty needles both occur.
    const std::string text = RandomText(&rng, round % 40, "abAB");
    const std::string needle = RandomText(&rng, round % 4, "abAB");
    const std::vector<size_t> exact = NaiveMatches(text, needle, false);
    const std::vector<size_t> folded = NaiveMatches(text, needle, true);
    // An empty needle is expected to match at the start of the text. Otherwise the expected result
    // is the first naive match, or null when there is none.
    const char* want_exact = needle.empty()  ? text.data()
                             : exact.empty() ? nullptr
                                             : text.data() + exact[0];
    const char* want_folded = needle.empty()   ? text.data()
                              : folded.empty() ? nullptr
                                               : text.data() + folded[0];
    // Each failure in this iteration is reported together with the text and the needle.
    SCOPED_TRACE(text + " / " + needle);
    EXPECT_EQ(memmatch(text.data(), text.size(), needle.data(), needle.size()),
              want_exact);
    EXPECT_EQ(int_memmatch<true>(text.data(), text.size(), needle.data(),
                                 needle.size()),
              want_exact);
    EXPECT_EQ(int_memmatch<false>(text.data(), text.size(), needle.data(),
                                  needle.size()),
              want_folded);
    EXPECT_EQ(gstrcasestr(text.c_str(), needle.c_str()), want_folded);
    // Bounded: only matches that end within the first half count.
    const size_t half = text.size() / 2;
    const char* want_bounded = nullptr;
    if (needle.empty()) {
      want_bounded = text.data();
    } else if (!exact.empty() && exact[0] + needle.size() <= half) {
      want_bounded = text.data() + exact[0];
    }
    EXPECT_EQ(strnstr(text.c_str(), needle.c_str(), half), want_bounded);
  }
}

TEST(MemutilTest, CaseInsensitiveCompare) {
  const int r = memcasecmp("Abc", "aBd", 3);
  EXPECT_TRUE(r == -3 || r == -4) << r;
  // With a length of 2 only "Ab" and "aB" are compared, which are equal.
  EXPECT_EQ(memcasecmp("Abc", "aBd", 2), 0);
  EXPECT_EQ(memcasecmp("HeLLo", "hello", 5), 0);
  // Bytes compare as unsigned: 0xE0 sorts after 'a'.
  EXPECT_GT(memcasecmp("\xE0", "a", 1), 0);
  // This is negative only if letters fold to lower case, because an upper-case 'A' would sort
  // below '['.
  EXPECT_LT(memcasecmp("[", "a", 1), 0);  // '[' lies between 'Z' and 'a'
}

TEST(MemutilTest, CountedSearches) {
  const char bytes[] = {'a', '\xFF', 'b', '\0', 'a', 'c'};
  EXPECT_EQ(TESSELOx_strings::memrchr(bytes, 'a', 6), bytes + 4);
  // With n = 4 only bytes 0 to 3 are searched, so the match at index 4 is not seen.
  EXPECT_EQ(TESSELOx_strings::memrchr(bytes, 'a', 4), bytes);
  EXPECT_EQ(TESSELOx_strings::memrchr(bytes, 0xFF, 6), nullptr);
  EXPECT_EQ(TESSELOx_strings::memrchr(bytes, -1, 6), bytes + 1);
  // 'a' and '\xFF' are both in the set, and 'b' ends the span at 2.
  EXPECT_EQ(memspn(bytes, 6, "a\xFF"), 2u);
  EXPECT_EQ(memspn(bytes, 1, "a"), 1u);
  EXPECT_EQ(memcspn(bytes, 6, "c"), 5u);  // the NUL byte is in no set
  EXPECT_EQ(mempbrk(bytes, 6, "cb"), bytes + 2);
  // With n = 2 the 'b' at index 2 lies outside the range.
  EXPECT_EQ(mempbrk(bytes, 2, "cb"), nullptr);
  char* copy = memdup(bytes, 6);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, bytes, 6), 0);
  // The copy is released with std::free, so memdup is expected to return memory from malloc.
  std::free(copy);
}

TEST(CStringSearchTest, PrefixesAndSuffixes) {
  const char text[] = "Hello.TXT";
  // A prefix match returns the byte after the prefix. A text shorter than the prefix (n = 2) gives
  // null.
  EXPECT_EQ(strnprefix(text, 9, "Hel", 3), text + 3);
  EXPECT_EQ(strnprefix(text, 2, "Hel", 3), nullptr);
  EXPECT_EQ(strncaseprefix(text, 9, "hEL", 3), text + 3);
  // A suffix match returns the start of the suffix: 9 - 4 = 5.
  EXPECT_EQ(strnsuffix(text, 9, ".TXT", 4), text + 5);
  EXPECT_EQ(strnsuffix(text, 9, ".txt", 4), nullptr);
  EXPECT_EQ(strncasesuffix(text, 9, ".txt", 4), text + 5);
  char mutable_text[] = "Hello.TXT";
  EXPECT_EQ(strcasesuffix(mutable_text, ".tXt"), mutable_text + 5);
  // A suffix longer than the text never matches.
  EXPECT_EQ(strcasesuffix(mutable_text, "x.Hello.TXT"), nullptr);
}

TEST(CStringSearchTest, NthOccurrences) {
  const char text[] = "a,b,c";
  // Occurrences count from 1, so the second ',' is at offset 3. A count of 0 returns the text
  // itself.
  EXPECT_EQ(strchrnth(text, ',', 2), text + 3);
  EXPECT_EQ(strchrnth(text, ',', 3), nullptr);
  EXPECT_EQ(strchrnth(text, ',', 0), text);
  // The terminating NUL counts as one occurrence of '\0', at offset 5.
  EXPECT_EQ(strchrnth(text, '\0', 1), text + 5);
  EXPECT_EQ(strchrnth(text, '\0', 2), nullptr);
  EXPECT_EQ(AdjustedLastPos(text, ',', 1), text + 1);
  // With fewer than 5 commas, the last comma (offset 3) is returned.
  EXPECT_EQ(AdjustedLastPos(text, ',', 5), text + 3);
  EXPECT_EQ(AdjustedLastPos(nullptr, ',', 1), nullptr);
  EXPECT_EQ(FindNth("a,b,c", ',', 2), 3u);
  EXPECT_EQ(FindNth("a,b,c", ',', 3), absl::string_view::npos);
  // FindNth counts from 1, so n = 0 finds nothing.
  EXPECT_EQ(FindNth("a,b,c", ',', 0), absl::string_view::npos);
  // ReverseFindNth counts from the end: the first ',' from the right is at 3, the second at 1.
  EXPECT_EQ(ReverseFindNth("a,b,c", ',', 1), 3u);
  EXPECT_EQ(ReverseFindNth("a,b,c", ',', 2), 1u);
}

TEST(CStringSearchTest, WordsAndDelimitedLists) {
  const char list[] = "a,bb,b";
  // Only whole list elements match. "b" skips "bb" and is found as the last element at 5.
  EXPECT_EQ(strstr_delimited(list, "b", ','), list + 5);
  EXPECT_EQ(strstr_delimited(list, "bb", ','), list + 2);
  EXPECT_EQ(strstr_delimited(list, "a", ','), list);
  EXPECT_EQ(strstr_delimited("bb", "b", ','), nullptr);
  // This compares contents, not pointers, because one side is a std::string.
  EXPECT_EQ(strstr_delimited("b", "b", ','), std::string("b"));
  EXPECT_EQ(strstr_delimited(list, "", ','), list);
  EXPECT_EQ(strstr_delimited(nullptr, "b", ','), nullptr);

  const char haystack[] = "Say: Hello, WORLD-wide!";
  // Case is ignored and runs of non-alphanumeric bytes match each other, so "o-w" matches "o, W"
  // at offset 9. A needle of only punctuation matches at the start.
  EXPECT_EQ(strcasestr_alnum(haystack, "world wide"), haystack + 12);
  EXPECT_EQ(strcasestr_alnum(haystack, "--"), haystack);
  EXPECT_EQ(strcasestr_alnum(haystack, "o-w"), haystack + 9);
  EXPECT_EQ(strcasestr_alnum(haystack, "wider"), nullptr);

  const char pairs[] = "x; Key=Value; key=other";
  // pairs holds "Key=Value" at 3 and "key=other" at 14..22. sizeof(pairs) is 24, counting the NUL.
  EXPECT_EQ(gstrncasestr_split(pairs, "KEY", '=', "VALUE", sizeof(pairs)),
            pairs + 3);
  EXPECT_EQ(gstrncasestr_split(pairs, "key", '=', "other", sizeof(pairs)),
            pairs + 14);
  // A bound of 20 ends before "other" does, so the match at 14 is not found.
  EXPECT_EQ(gstrncasestr_split(pairs, "key", '=', "other", 20), nullptr);
  EXPECT_EQ(gstrncasestr_split(pairs, nullptr, ';', "", sizeof(pairs)),
            pairs + 1);
  // "VALUE" spans offsets 7 to 11, so the bound must reach 12 for the match to count.
  EXPECT_EQ(gstrncasestr(pairs, "VALUE", 11), nullptr);
  EXPECT_EQ(gstrncasestr(pairs, "VALUE", 12), pairs + 7);

  // Overlapping occurrences are counted: "aa" occurs three times in "aaaa".
  EXPECT_EQ(CountSubstring("aaaa", "aa"), 3);
  EXPECT_EQ(CountSubstring("abcab", "ab"), 2);
  EXPECT_EQ(CountSubstring("", "a"), 0);
}

}  // namespace search_test
}  // namespace TESSELOx_strings
