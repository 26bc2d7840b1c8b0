/*
 * Tests of the char string: capacity growth and its int32 limits, appends and assignments from the
 * string's own buffer, exact concatenation, order and equality, search, substrings, insertion, the
 * formatting limits and path normalisation. The path tests run in a fixture that collects warnings
 * through a replaced handler.
 */
#include "vision/zendrik_legacy/ert/TmplString.h"

#include <unistd.h>

#include <clocale>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ert/CurrentDir.h"

namespace {

typedef ert_TmplString<char> String;

TEST(TmplStringTest, AppendingGrowsGeometricallyAndAssignmentKeepsTheAllocation) {
  String s;
  EXPECT_EQ(s.bufferSize(), 1);
  // Needs 2 characters; twice the old size of 1 loses to the minimum of 32.
  s += 'a';
  EXPECT_EQ(s.bufferSize(), 32);
  for (int i = 1; i < 31; ++i) s += 'a';
  EXPECT_EQ(s.bufferSize(), 32);
  s += 'a';  // the 32nd character
  // Length 31 plus one plus the NUL needs 33 > 32, so the size doubles to 64.
  EXPECT_EQ(s.bufferSize(), 64);
  EXPECT_EQ(s.length(), 32);
  s = "abcde";
  // Assignment sizes to length + 1 but keeps the 64-character allocation.
  EXPECT_EQ(s.bufferSize(), 6);
  EXPECT_EQ(s.allocatedSize(), 64);
  EXPECT_STREQ(s.cStr(), "abcde");
  // A copy owns exactly length + 1 characters.
  String copy(s);
  EXPECT_EQ(copy.allocatedSize(), 6);
}

// Beyond 2^30 characters twice the size no longer fits an int32: the
// growth stops at the largest int32 instead of turning into growth by the
// characters asked for (which copied the whole string at every character),
// and a length beyond the int32 range is refused. The buffers are reserved,
// not written, so only the kept gigabyte is touched.
TEST(TmplStringTest, GrowthStopsAtTheInt32Range) {
  String s;
  try {
    // Needs INT32_MAX + 1 characters; checkedLength refuses before anything is resized.
    s.checkIncrementSize(INT32_MAX);
    FAIL();
  } catch (const ert_RangeError& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_RangeError ert_TmplString: 2147483647 characters exceed the int32 length of "
                 "a string");
  }
  EXPECT_EQ(s.bufferSize(), 1);
  s.checkIncrementSize((1 << 30) - 1);
  EXPECT_EQ(s.bufferSize(), 1 << 30);
  // Needs 2^30 + 1; doubling gives 2^31, which is capped at INT32_MAX.
  s.checkIncrementSize(1 << 30);
  EXPECT_EQ(s.bufferSize(), INT32_MAX);
  // Needs exactly INT32_MAX, which fits, so nothing changes.
  s.checkIncrementSize(INT32_MAX - 1);
  EXPECT_EQ(s.bufferSize(), INT32_MAX);
  EXPECT_THROW(s.checkIncrementSize(INT32_MAX), ert_RangeError);
  EXPECT_EQ(s.bufferSize(), INT32_MAX);
  EXPECT_EQ(s.length(), 0);
}

TEST(TmplStringTest, AppendingAndAssigningFromItself) {
  String s("abc");
  // The source lies in the buffer that growth moves; append rebases it by its offset.
  s += s;
  EXPECT_STREQ(s.cStr(), "abcabc");
  s += s.cStr() + 4;
  EXPECT_STREQ(s.cStr(), "abcabcbc");
  // The source overlaps the destination, which assign copies with char_traits::move.
  s = s.cStr() + 3;
  EXPECT_STREQ(s.cStr(), "abcbc");
  s = nullptr;
  EXPECT_EQ(s.length(), 0);
}

TEST(TmplStringTest, ConcatenationAllocatesExactly) {
  String a("ab");
  String sum = a + "cde";
  EXPECT_STREQ(sum.cStr(), "abcde");
  EXPECT_EQ(sum.bufferSize(), 6);
  EXPECT_STREQ((a + String("x")).cStr(), "abx");
  // Two characters plus 'z' plus the NUL: exactly 4.
  EXPECT_EQ((a + 'z').bufferSize(), 4);
  EXPECT_EQ((String() + "").bufferSize(), 1);
}

TEST(TmplStringTest, OrderIsBySignedBytesAndEqualityByCString) {
  EXPECT_TRUE(String("abc") < String("abcd"));
  EXPECT_TRUE(String("abcd") < String("abd"));
  EXPECT_TRUE(String("abd") > String("abcd"));
  // 0xC3 compares as −61, below 'b'.
  EXPECT_TRUE(String("\xc3xyz") < String("b"));
  EXPECT_FALSE(String("abc") < String("abc"));
  EXPECT_TRUE(String("abc") == String("abc"));
  EXPECT_TRUE(String("abc") == "abc");
  EXPECT_FALSE(String("abc") == "ab");
  EXPECT_FALSE(String("ab") == "abc");
  EXPECT_TRUE(String("") == nullptr);
}

TEST(TmplStringTest, SearchFromAStartPosition) {
  struct Case {
    const char* text;
    const char* sub;
    int start;
    bool found;
    int position;
  };
  // From 4, candidate 5 matches "a" but reaches the end, so the search stops and position stays
  // −1; "aab" fails at 0 after one matching character and is found at 1.
  const Case cases[] = {
      {"banana", "ana", 0, true, 1}, {"banana", "ana", 2, true, 3},
      {"banana", "ana", 4, false, -1}, {"abc", "", 9, true, 9},
      {"aab", "ab", 0, true, 1},       {"abc", "abcd", 0, false, -1},
      {"abc", "c", 10, false, -1},
  };
  for (const Case& c : cases) {
    int position = -1;
    EXPECT_EQ(String(c.text).contains(c.sub, position, c.start), c.found) << c.text << " " << c.sub;
    EXPECT_EQ(position, c.position) << c.text << " " << c.sub;
  }
  EXPECT_TRUE(String("abc").contains(""));
  EXPECT_TRUE(String("abc").contains("bc"));
  EXPECT_FALSE(String("abc").contains("cb"));
}

TEST(TmplStringTest, SubString) {
  String hello("hello");
  EXPECT_STREQ(hello.subString(2, 10).cStr(), "llo");
  EXPECT_STREQ(hello.subString(1, 3).cStr(), "ell");
  EXPECT_EQ(hello.subString(1, 3).bufferSize(), 4);
  // A position equal to the length is allowed and gives an empty string, as does one beyond it.
  EXPECT_STREQ(hello.subString(5, 0).cStr(), "");
  EXPECT_STREQ(hello.subString(6, 1).cStr(), "");
}

TEST(TmplStringTest, InsertAndItsRangeError) {
  String s("abc");
  s.insert(3, "X");
  EXPECT_STREQ(s.cStr(), "abcX");
  // Position 0 gives "<abcX"; position 2 then lands before 'b'.
  s.insert(0, "<").insert(2, "-");
  EXPECT_STREQ(s.cStr(), "<a-bcX");
  try {
    String t("abc");
    t.insert(4, "X");
    FAIL();
  } catch (const ert_RangeError& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_RangeError ert_TmplString< T >& ert_TmplString< T >::insert( int32 positionA, "
                 "const T* subCStringA ): insertion past end of string at position 4;*this: 'abc', "
                 "subString: 'X', length = 3");
  }
}

TEST(TmplStringTest, FormattingCutsAt1022Characters) {
  String s;
  s.printf("%s-%i", "x", 5);
  EXPECT_STREQ(s.cStr(), "x-5");
  std::string text(1500, 'q');
  s.printf("%s", text.c_str());
  // Truncation returns a non-negative count, so it is not retried: the result keeps what fits the
  // first buffer.
  EXPECT_EQ(s.length(), 1022);
}

TEST(TmplStringTest, FormatterFailureEndsWithTheFormatText) {
  setlocale(LC_CTYPE, "C");
  String s;
  // In the "C" locale this wide character cannot be converted, so every attempt fails up to the
  // buffer cap and the format text is kept.
  s.printf("wide %ls", L"\u20ac");
  EXPECT_STREQ(s.cStr(), "wide %ls");
}

std::string warningsG;
void collectWarning(const char* text) { warningsG += text; }

class NormalizePathTest : public testing::Test {
 protected:
  void SetUp() override {
    // warningsG collects every warning text; TearDown puts the previous handler back.
    previous_ = ert_setWarningHandler(&collectWarning);
    warningsG.clear();
  }
  void TearDown() override { ert_setWarningHandler(previous_); }
  ert_WarningFPtr previous_;
};

TEST_F(NormalizePathTest, Examples) {
  struct Case {
    const char* path;
    const char* expected;
    bool warns;
  };
  // "/a/b/.." and "/a//b/." keep their tails because neither trailing step is followed by a slash;
  // in "C:/../x" no slash precedes the step, so it warns.
  const Case cases[] = {
      {"/a/./b/../c", "/a/c", false},   {"C:\\x\\..\\y", "C:/y", false},
      {"/../x", "/../x", true},         {"C:/../x", "C:/../x", true},
      {"/a/b/..", "/a/b/..", false},    {"/a/././b", "/a/b", false},
      {"/a/b/c/../../d", "/a/d", false}, {"/a//b/.", "/a//b/.", false},
      {"/a/b/../", "/a/", false},
  };
  for (const Case& c : cases) {
    warningsG.clear();
    String s(c.path);
    s.normalizePath();
    EXPECT_STREQ(s.cStr(), c.expected) << c.path;
    EXPECT_EQ(!warningsG.empty(), c.warns) << c.path;
  }
  EXPECT_EQ(warningsG,
            "");
}

TEST_F(NormalizePathTest, WarningText) {
  String s("/../x");
  s.normalizePath();
  EXPECT_EQ(warningsG,
            "void ert_TmplString< T >::normalizePath(): processed path contains parent directory "
            "string '..' but parent directory cannot be determined");
}

TEST_F(NormalizePathTest, RelativePathsGoBehindTheCurrentDirectory) {
  String relative("x");
  relative.normalizePath();
  EXPECT_STREQ(relative.cStr(), (std::string(esm_currentDir().cStr()) + "/x").c_str());

  String here = esm_currentDir();
  // The directory is restored before any expectation, so a failed expectation does not leave later
  // tests running at the root.
  ASSERT_EQ(chdir("/"), 0);
  String root("x");
  root.normalizePath();
  ASSERT_EQ(chdir(here.cStr()), 0);
  EXPECT_STREQ(root.cStr(), "//x");
}

}  // namespace
