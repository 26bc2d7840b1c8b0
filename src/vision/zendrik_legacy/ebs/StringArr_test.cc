// String arrays, string lists and boxed strings.
#include "vision/zendrik_legacy/ebs/StringArr.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace string_arr_test {
namespace {

using ::testing::ElementsAre;

// Copies each element's C string into a std::string so that gMock matchers can compare whole
// sequences; only size() and operator[] are used, so lists and arrays both work.
template <class Strings>
std::vector<std::string> texts(const Strings& stringsA) {
  std::vector<std::string> result;
  for (int32 i = 0; i < stringsA.size(); ++i) result.push_back(stringsA[i].cStr());
  return result;
}

// Copies the contiguous storage from arrPtr() to arrPtr() + size() into a vector.
std::vector<int32> values(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

ebs_StringList list(std::initializer_list<const char*> stringsA) {
  ebs_StringList result;
  for (const char* s : stringsA) result.add(s);
  return result;
}

class StringArrTest : public testing::Test {
 protected:
  // ebs_init runs once for the whole suite, before its first test.
  static void SetUpTestSuite() { ebs_init(); }
};

TEST_F(StringArrTest, BubbleSortIsStableAndRelinks) {
  ebs_StringList letters = list({"b", "a", "b", "a"});
  // Records each element's address before sorting; the bubble sort relinks nodes instead of
  // copying strings, so the addresses follow the elements.
  std::vector<const ebs_String*> before;
  for (int32 i = 0; i < 4; ++i) before.push_back(&letters[i]);
  letters.sort(ebs_ASCENDING);
  EXPECT_THAT(texts(letters), ElementsAre("a", "a", "b", "b"));
  // The same elements, relinked, each 'a' and 'b' in its old order.
  EXPECT_EQ(&letters[0], before[1]);
  EXPECT_EQ(&letters[1], before[3]);
  EXPECT_EQ(&letters[2], before[0]);
  EXPECT_EQ(&letters[3], before[2]);
  // From a, a, b, b the two b elements move to the front and keep their order, so the first b,
  // before[0], comes first again.
  ebs_sortDescend(letters);
  EXPECT_THAT(texts(letters), ElementsAre("b", "b", "a", "a"));
  EXPECT_EQ(&letters[0], before[0]);
  // A single element gives the range 0 to 0 and no passes, so it sorts without raising.
  ebs_StringList one = list({"x"});
  one.sort(ebs_ASCENDING);
  try {
    // index1A 2 is greater than index2A 1, so the call raises, and the message names the Ascend
    // variant.
    ebs_bubbleSortAscend(letters, 2, 1);
    FAIL();
  } catch (const ert_RangeError& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_RangeError void ebs_bubbleSortAscend( ert_TmplList<Type>& listA, "
                 "int32 index1A, int32 index2A ): index invalid or out of range");
  }
}

TEST_F(StringArrTest, SortingPermutations) {
  ebs_StringArr arr(list({"c", "a", "b"}));
  // For c, a, b the ascending order is a at 1, b at 2, then c at 0.
  EXPECT_THAT(values(arr.indexArrSorted(ebs_ASCENDING)), ElementsAre(1, 2, 0));
  EXPECT_THAT(texts(arr), ElementsAre("c", "a", "b"));
  // Descending order is c at 0, b at 2, then a at 1.
  EXPECT_THAT(values(list({"c", "a", "b"}).indexArrSorted(ebs_DESCENDING)), ElementsAre(0, 2, 1));
  // A single element gives an empty index array, not {0}.
  EXPECT_EQ(ebs_StringArr(list({"q"})).indexArrSorted(ebs_ASCENDING).size(), 0);
  // sortIndex sorts in place and returns each element's old position, the same permutation as
  // indexArrSorted above.
  EXPECT_THAT(values(arr.sortIndex(ebs_ASCENDING)), ElementsAre(1, 2, 0));
  EXPECT_THAT(texts(arr), ElementsAre("a", "b", "c"));
  ebs_StringArr sorted;
  sorted.sort(ebs_StringArr(list({"b", "ab", "a"})), ebs_ASCENDING);
  EXPECT_THAT(texts(sorted), ElementsAre("a", "ab", "b"));
}

TEST_F(StringArrTest, SearchingAndSubsets) {
  ebs_StringArr xyx(list({"x", "y", "x"}));
  // A miss returns the size, here 3.
  EXPECT_EQ(xyx.firstIndexEqual("z"), 3);
  EXPECT_EQ(xyx.countEqual("x"), 2);
  EXPECT_THAT(values(xyx.indexArrNotEqual("x")), ElementsAre(1));
  ebs_StringArr four(list({"a", "b", "c", "d"}));
  ebs_StringArr part;
  // Start 5 is clamped to the size 4, so nothing is taken.
  EXPECT_EQ(part.subArr(four, 5, 3).size(), 0);
  EXPECT_THAT(texts(part.subArr(four, 1, 10)), ElementsAre("b", "c", "d"));
  EXPECT_THROW(part.subArr(four, -1, 2), ert_RangeError);
  ebs_IntArr index;
  index.add(3).add(0);
  EXPECT_THAT(texts(four.subArr(index)), ElementsAre("d", "a"));
  // Index 4 is outside the four elements, so the whole subArr call raises.
  index.add(4);
  EXPECT_THROW(four.subArr(index), ert_RangeError);

  ebs_StringList letters = list({"a", "b", "c", "d"});
  ebs_StringList sub;
  EXPECT_THAT(texts(sub.subList(letters, 1, 10)), ElementsAre("b", "c", "d"));
  EXPECT_THAT(texts(sub.subList(letters, 1, 2)), ElementsAre("b"));
  // The index {3, 0, 4} fails the check before sub is touched, so sub keeps "b".
  EXPECT_THROW(sub.reorder(letters, index), ert_RangeError);
  EXPECT_THAT(texts(sub), ElementsAre("b"));
  sub.create("a,,b,", ',');
  EXPECT_THAT(texts(sub), ElementsAre("a", "b"));
  ebs_StringList removing = list({"x", "y", "x"});
  removing.remove(ebs_String("x"));
  EXPECT_THAT(texts(removing), ElementsAre("y"));
  ebs_StringList minus = list({"a", "b", "c", "a"});
  minus -= list({"a", "c"});
  EXPECT_THAT(texts(minus), ElementsAre("b"));
}

TEST_F(StringArrTest, ListForms) {
  ebs_StringList ab = list({"a", "b"});
  esm_OutMemStream text(esm_IO_ASCII);
  ab.writeBlock(text);
  EXPECT_EQ(std::string(static_cast<const char*>(text.memPtr()), text.size()),
            "\n\"a\"\n\"b\"\nend_of_list\n");
  // The written form plus the three other accepted text forms must all read back as a, b.
  for (const char* form : {"\n\"a\"\n\"b\"\nend_of_list\n", "size = 2 \"a\" \"b\"",
                           "{ \"a\" \"b\" }", "\"a\" \"b\""}) {
    esm_InMemStream in(form, strlen(form), esm_IO_ASCII);
    // Starting from "old" shows that readBlock clears the list before reading.
    ebs_StringList back = list({"old"});
    back.readBlock(in);
    EXPECT_TRUE(back == ab) << form;
  }
  esm_OutMemStream binary(esm_IO_BINARY);
  ab.writeBlock(binary);
  std::string bytes(static_cast<const char*>(binary.memPtr()), binary.size());
  // The int32 marker 0, the int32 count 2, then "a" and "b" each with its NUL: 12 bytes.
  EXPECT_EQ(bytes, std::string("\0\0\0\0\2\0\0\0a\0b\0", 12));
  std::string marked = bytes;
  // A nonzero first byte spoils the marker, so the read is refused.
  marked[0] = 1;
  esm_InMemStream in(marked.data(), static_cast<int64>(marked.size()), esm_IO_BINARY);
  ebs_StringList back;
  EXPECT_THROW(back.readBlock(in), ert_Error);
  // A count beyond the data is refused (empty strings read nothing).
  std::string huge("\0\0\0\0\xFF\xFF\xFF\x7F", 8);
  esm_InMemStream hugeIn(huge.data(), static_cast<int64>(huge.size()), esm_IO_BINARY);
  EXPECT_THROW(back.readBlock(hugeIn), ert_Error);

  const char lines[] = "a\n\nb\n";
  esm_InMemStream lineIn(lines, sizeof(lines) - 1, esm_IO_ASCII);
  // The line form keeps the empty middle line, and the final newline adds no element.
  back.read(lineIn);
  EXPECT_THAT(texts(back), ElementsAre("a", "", "b"));
  EXPECT_EQ(ebs_textOf(back), "a\n\nb\n");
}

TEST_F(StringArrTest, BoxedStringsAndArraysRoundTrip) {
  ebs_StringArr arr(list({"one", "two words", ""}));
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII),
            "ebs_StringArr 1.00\nsize = 3\n\"one\"\n\"two words\"\n\"\"\n");
  ebs_expectRoundTrip(arr);
  ebs_StringArr braces;
  ebs_readRecord(braces, "ebs_StringArr 1.00 { \"p\" \"q\" }", esm_IO_ASCII);
  EXPECT_THAT(texts(braces), ElementsAre("p", "q"));
  // Only version 1.00 is accepted; 1.01 raises.
  EXPECT_THROW(ebs_readRecord(braces, "ebs_StringArr 1.01 size = 0", esm_IO_ASCII), ert_Error);

  ebs_StringObj x(ebs_String("x"));
  EXPECT_EQ(ebs_recordOf(x, esm_IO_ASCII), "ebs_StringObj \"x\"");
  ebs_expectRoundTrip(x);
  ebs_StringListObj names(list({"a", "b"}));
  ebs_expectRoundTrip(names);
  // Boxed objects of different classes never compare equal.
  EXPECT_FALSE(x == names);
  ebs_String withNul("x");
  withNul += '\0';
  withNul += 'y';
  // A boxed string whose value holds a NUL after "x" compares equal to the boxed "x".
  EXPECT_TRUE(x == ebs_StringObj(withNul));
  try {
    // Assigning across classes raises, and the message names both classes.
    x = static_cast<const ebs_Object&>(names);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error ebs_Object& ebs_StringObj::operator=( const ebs_Object& "
                 "objectA ) : cannot convert class 'ebs_StringListObj&' into "
                 "'ebs_StringObj&'");
  }
  ebs_StringObjPtr ptr;
  esm_InMemStream in("ebs_StringObj \"z\"", 17, esm_IO_ASCII);
  // load reads the class header and the value from the stream into the object that ptr points to.
  ptr.load(in);
  EXPECT_EQ(ptr->value(), "z");
}

}  // namespace
}  // namespace string_arr_test
