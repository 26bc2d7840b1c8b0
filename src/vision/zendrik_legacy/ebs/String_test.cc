/*
 * Tests ebs_String and its companions: binary search over string pointers and integers with runs
 * of duplicates, shared string pointers and their reference counts, construction and formatting,
 * and wide-string conversion under a UTF-8 locale. It also covers the stream forms: quoted blocks,
 * binary NUL-terminated blocks, lines, words and delimited reads, and whole-file write and read.
 */
#include "vision/zendrik_legacy/ebs/String.h"

#include <clocale>

#include <unistd.h>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace string_test {
namespace {

// Each text is written through the element's pointer, which relies on a fresh ebs_StringPtr
// already holding an empty string, as SharingAndFree checks.
ebs_StringPtrArr pointersTo(std::initializer_list<const char*> textsA) {
  ebs_StringPtrArr arr;
  arr.size(static_cast<int32>(textsA.size()), false);
  int32 i = 0;
  for (const char* text : textsA) *arr[i++] = text;
  return arr;
}

TEST(BinSearchTest, StringPointersWithDuplicatesAndEitherOrder) {
  struct Case {
    std::initializer_list<const char*> strings;
    const char* key;
    int32 expected;
  };
  // The expected result is the last equal position or else the insertion position, in either sort
  // order; for example "bb" falls between "b" and "c", giving 3.
  const Case cases[] = {
      {{"a", "b", "b", "c"}, "b", 2},  // the last equal string
      {{"a", "b", "b", "c"}, "bb", 3},
      {{"a", "b", "b", "c"}, "0", 0},
      {{"a", "b", "b", "c"}, "d", 4},
      {{"c", "b", "a"}, "b", 1},  // descending
      {{"c", "b", "a"}, "d", 0},
      {{"c", "b", "a"}, "0", 3},
      {{}, "x", 0},
      {{"m"}, "m", 0},
      {{"m"}, "z", 1},
  };
  for (const Case& c : cases) {
    ebs_StringPtrArr arr = pointersTo(c.strings);
    EXPECT_EQ(ebs_binPtrSearch(ebs_String(c.key), arr), c.expected) << c.key;
  }
}

// Straightforward reference: last position of an equal element, else the
// insertion position, for an ascending sequence.
int32 referenceSearch(const std::vector<int>& values, int value) {
  // last_equal wins when present; otherwise insert_at is one past the last smaller value.
  int32 last_equal = -1;
  int32 insert_at = 0;
  for (int32 i = 0; i < static_cast<int32>(values.size()); ++i) {
    if (values[i] == value) last_equal = i;
    if (values[i] < value) insert_at = i + 1;
  }
  return last_equal >= 0 ? last_equal : insert_at;
}

TEST(BinSearchTest, MatchesAReferenceOnRunsOfDuplicates) {
  for (int32 n = 1; n <= 17; ++n) {
    std::vector<int> values;
    // The values come in runs of three: 0, 0, 0, 2, 2, 2 and so on. Even keys hit a run, and odd
    // keys fall between runs.
    for (int32 i = 0; i < n; ++i) values.push_back(2 * (i / 3));
    ert_TmplArr<int> arr;
    arr.size(n, false);
    for (int32 i = 0; i < n; ++i) arr[i] = values[i];
    // Keys from -1 to one past the largest value cover before, between and after every run.
    for (int value = -1; value <= values.back() + 1; ++value) {
      EXPECT_EQ(ebs_binSearch(value, arr), referenceSearch(values, value)) << n << " " << value;
    }
  }
}

TEST(StringPtrTest, SharingAndFree) {
  ebs_StringPtr a;
  EXPECT_EQ(a->length(), 0);
  ebs_StringPtr b;
  // After the assignment, a and b share one string, so writing through a shows in b and the count
  // is 2.
  b = a;
  *a = "shared";
  EXPECT_STREQ(b->cStr(), "shared");
  EXPECT_EQ(a->refCounter(), 2);
  // free detaches a onto a new empty string; b keeps the text and becomes the only holder.
  a.free();
  EXPECT_STREQ(b->cStr(), "shared");
  EXPECT_EQ(a->length(), 0);
  EXPECT_EQ(b->refCounter(), 1);
  // Self-assignment must not drop the count below 1.
  b = b;
  EXPECT_EQ(b->refCounter(), 1);
}

TEST(StringPtrArrTest, KeepSharesTheOldStrings) {
  ebs_StringPtrArr arr = pointersTo({"x", "y"});
  ebs_String* first = arr[0].ptr();
  // Growing with keep set moves the old pointers over: position 0 is the same string with count 1,
  // and the new slot holds an empty string.
  arr.size(3, true);
  EXPECT_EQ(arr[0].ptr(), first);
  EXPECT_EQ(first->refCounter(), 1);
  EXPECT_STREQ(arr[1]->cStr(), "y");
  EXPECT_EQ(arr[2]->length(), 0);
}

TEST(StringTest, ConstructionAndAssignment) {
  EXPECT_STREQ(ebs_String(-42).cStr(), "-42");
  ebs_String s("abc");
  s = 'z';
  EXPECT_STREQ(s.cStr(), "z");
  s = s;
  EXPECT_STREQ(s.cStr(), "z");
  EXPECT_STREQ(ebs_sprintf("%s=%i", "k", 3).cStr(), "k=3");
  std::string text(1500, 'w');
  // A 1500-character argument comes out cut to 1022 characters.
  EXPECT_EQ(ebs_sprintf("%s", text.c_str()).length(), 1022);
}

TEST(WStringTest, ImportAndExport) {
  // ert_MBCS_LOCALE converts through the C library's locale, so a UTF-8 locale is set here and
  // reset to "C" at the end.
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  ebs_WString wide;
  wide.import(ebs_String("\xc3\xa9t\xc3\xa9"), ert_MBCS_LOCALE);
  EXPECT_TRUE(wide == L"\u00e9t\u00e9");
  ebs_String narrow;
  EXPECT_STREQ(wide.exportIt(narrow, ert_MBCS_LOCALE).cStr(), "\xc3\xa9t\xc3\xa9");
  // Exporting with no multibyte mode set raises ert_NotImplementedError.
  EXPECT_THROW(wide.exportIt(narrow, ert_MBCS_UNSET), ert_NotImplementedError);
  setlocale(LC_CTYPE, "C");
}

TEST(StringStreamTest, BlockForms) {
  esm_OutMemStream text(esm_IO_ASCII);
  ebs_String("a b").writeBlock(text);
  EXPECT_EQ(ebs_bytesOf(text), "\"a b\"");
  esm_OutMemStream binary(esm_IO_BINARY);
  ebs_String("a b").writeBlock(binary);
  EXPECT_EQ(ebs_bytesOf(binary), std::string("a b\0", 4));
  // A string holding a NUL is written up to it, as its reader reads it.
  ebs_String inner("a");
  inner += '\0';
  inner += 'b';
  esm_OutMemStream cut(esm_IO_BINARY);
  inner.writeBlock(cut);
  EXPECT_EQ(ebs_bytesOf(cut), std::string("a\0", 2));

  // The comment line is skipped, a quoted '#' and newline are kept, and the last block has no
  // closing quote.
  const std::string data = " # comment\n \"a b\" \"#x\ny\" \"open";
  esm_InMemStream in(data.data(), static_cast<int64>(data.size()), esm_IO_ASCII);
  ebs_String s("old");
  s.readBlock(in);
  EXPECT_STREQ(s.cStr(), "a b");
  s.readBlock(in);
  EXPECT_STREQ(s.cStr(), "#x\ny");
  s.readBlock(in);  // an unterminated block reads to the end
  EXPECT_STREQ(s.cStr(), "open");
  // The stream is exhausted, so no opening quote can be found.
  EXPECT_THROW(s.readBlock(in), ert_Error);  // no opening quote

  // Binary blocks end at each NUL, so "one" and "two" are read in turn.
  const std::string bytes("one\0two", 7);
  esm_InMemStream bin(bytes.data(), static_cast<int64>(bytes.size()), esm_IO_BINARY);
  s.readBlock(bin);
  EXPECT_STREQ(s.cStr(), "one");
  s.readBlock(bin);
  EXPECT_STREQ(s.cStr(), "two");
}

TEST(StringStreamTest, LinesWordsAndDelimiters) {
  const std::string data("ab\r\ncd\n  one two;  x y;z");
  esm_InMemStream in(data.data(), static_cast<int64>(data.size()), esm_IO_ASCII);
  ebs_String s;
  // readLine drops the "\r\n" line end as well as a plain "\n".
  s.readLine(in);
  EXPECT_STREQ(s.cStr(), "ab");
  s.readLine(in);
  EXPECT_STREQ(s.cStr(), "cd");
  // readWord stops at the space and leaves it in the stream.
  s.readWord(in);
  EXPECT_STREQ(s.cStr(), "one");
  EXPECT_EQ(in._peek(), ' ');
  // A delimited read skips the leading space and stops before the ';', which stays in the stream;
  // inner spaces survive, as "x y" shows.
  s.read(in, ';');
  EXPECT_STREQ(s.cStr(), "two");
  EXPECT_EQ(in.get(), ';');
  s.read(in, ';');
  EXPECT_STREQ(s.cStr(), "x y");
  in.get();
  s.read(in);
  EXPECT_STREQ(s.cStr(), "z");
  // At the end of the stream readWord gives an empty string.
  s.readWord(in);
  EXPECT_STREQ(s.cStr(), "");
}

TEST(StringStreamTest, WideStringsNeedTheLocaleMode) {
  ebs_WString wide(L"w\u00e9");
  esm_OutMemStream out(esm_IO_ASCII);
  // A text stream with no multibyte mode refuses to write a wide string.
  EXPECT_THROW(wide.write(out), ert_NotImplementedError);
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  out.mbcsType(ert_MBCS_LOCALE);
  wide.writeBlock(out);
  EXPECT_EQ(ebs_bytesOf(out), "\"w\xc3\xa9\"");
  esm_InMemStream in(out.memPtr(), out.size(), esm_IO_ASCII);
  ebs_WString back;
  // Reading also needs the mode, so the stream is rewound and switched to the locale mode before
  // it succeeds.
  EXPECT_THROW(back.readBlock(in), ert_Error);
  in.seek(0, 0);
  in.mbcsType(ert_MBCS_LOCALE);
  back.readBlock(in);
  EXPECT_TRUE(back == L"w\u00e9");
  setlocale(LC_CTYPE, "C");
}

TEST(StringStreamTest, WholeFiles) {
  char pattern[] = "/tmp/ebs_string_XXXXXX";
  // Works in a fresh temporary directory, which is removed afterward; reading the deleted file
  // must then raise ert_Error.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/text.txt";
  ebs_String("line one\nline two").write(path.c_str(), esm_IO_ASCII);
  ebs_String back;
  back.read(path.c_str());
  EXPECT_STREQ(back.cStr(), "line one\nline two");
  unlink(path.c_str());
  rmdir(pattern);
  EXPECT_THROW(back.read(path.c_str()), ert_Error);
}

}  // namespace
}  // namespace string_test
