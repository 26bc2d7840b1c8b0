// The keyed object sets.
#include "vision/zendrik_legacy/ebs/KeyedSet.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"

namespace keyed_set_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<int64> keys(const ebs_ObjectISet& setA) {
  std::vector<int64> result;
  for (int32 i = 0; i < setA.size(); ++i) result.push_back(setA.key(i));
  return result;
}

class KeyedSetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ebs_init(); }
};

TEST_F(KeyedSetTest, InsertionKeepsASortedBlockAndTail) {
  ebs_ObjectISet set;
  for (int64 key : {5, 3, 9}) set.setInt32(key, static_cast<int32>(key));
  EXPECT_EQ(set.blockSize(), 0);
  EXPECT_THAT(keys(set), ElementsAre(3, 5, 9));
  EXPECT_EQ(set.index(9), 2);
  EXPECT_EQ(set.index(4), -1);
  set.mergeBlocks();
  EXPECT_EQ(set.blockSize(), 3);

  ebs_ObjectISet small;
  small.fillMergeSize(2);
  std::vector<int32> blocks;
  for (int64 key : {5, 3, 9, 1}) {
    small.setInt32(key, static_cast<int32>(10 * key));
    blocks.push_back(small.blockSize());
  }
  EXPECT_THAT(blocks, ElementsAre(0, 2, 2, 4));
  EXPECT_THAT(keys(small), ElementsAre(1, 3, 5, 9));
  EXPECT_EQ(small.toInt32(9), 90);
  // Removing a block key lowers the block size; an absent key changes
  // nothing.
  small.remove(3);
  EXPECT_EQ(small.blockSize(), 3);
  small.remove(4);
  EXPECT_THAT(keys(small), ElementsAre(1, 5, 9));
  EXPECT_EQ(small.toInt32(5), 50);
  small.checkConsistency();

  // Many keys in random order stay findable through every merge.
  ebs_ObjectISet many;
  many.fillMergeSize(7);
  uint32 state = 3;
  std::vector<int64> inserted;
  for (int32 i = 0; i < 500; ++i) {
    state = state * 1664525u + 1013904223u;
    int64 key = static_cast<int64>(state) - (1LL << 31);
    many.setInt32(key, i);
    inserted.push_back(key);
  }
  many.checkConsistency();
  for (size_t i = 0; i < inserted.size(); ++i) {
    ASSERT_EQ(many.toInt32(inserted[i]), static_cast<int32>(i));
  }
}

TEST_F(KeyedSetTest, SettingByClassAndTypedReaders) {
  ebs_ObjectSSet set;
  ebs_Object& held = set.set("n", ebs_IntObj(1));
  EXPECT_EQ(&set.set("n", ebs_classId("ebs_IntObj")), &held);
  ebs_ObjectPtr keep(held);
  EXPECT_NE(&set.set("n", ebs_classId("ebs_FloatObj")), &held);
  set.set("text", ebs_StringObj(ebs_String("12abc")));
  set.set("float", ebs_FloatObj(-2.7f));
  set.setFloat("half", 0.5f);
  EXPECT_EQ(set.toInt32("text"), 12);
  EXPECT_EQ(set.toInt64("float"), -2);
  EXPECT_DOUBLE_EQ(set.toDouble("half"), 0.5);
  EXPECT_EQ(set.toString("text"), "12abc");
  EXPECT_EQ(ebs_errorOf([&] { set.toBool("text"); }),
            "ert_Error bool ebs_ObjectSSet::toBool( const ebs_String& stringA ) const:\ncannot "
            "convert 'ebs_StringObj' to bool");
  EXPECT_EQ(ebs_errorOf([&] { set.toInt32("missing"); }),
            "ert_Error const ebs_ObjectRef& ebs_ObjectSSet::objectRef( const ebs_String& stringA ) "
            "const:\n'missing' is not contained");
  EXPECT_EQ(ebs_errorOf([&] { set.set("a\"b"); }),
            "ert_Error ebs_ObjectRef& ebs_ObjectSSet::set( const ebs_String& stringA ):\nstringA "
            "contains '\"'");
  EXPECT_THAT(ebs_errorOf([&] { set.indexedToInt32(99); }), HasSubstr("outside"));
  // Keys differing after an embedded NUL are different keys.
  ebs_String first("k");
  first += '\0';
  ebs_String second = first;
  first += 'a';
  second += 'b';
  set.setFloat(first, 1);
  set.setFloat(second, 2);
  EXPECT_EQ(set.toFloat(first), 1.0f);
  EXPECT_EQ(set.toFloat(second), 2.0f);
  // Keys read from a stream end at a NUL, as their binary form does.
  ebs_ObjectSSet read;
  ebs_readRecord(read, std::string("ebs_ObjectSSet 1.00 { \"k\0a\" = NULL }", 36), esm_IO_ASCII);
  EXPECT_EQ(read.key(0), "k");
  EXPECT_EQ(read.key(0).length(), 1);

  ebs_ObjectISet ints;
  ints.setInt32(1, 4);
  EXPECT_EQ(
      ebs_errorOf([&] { ints.toString(1); }),
      "ert_Error const ebs_String& ebs_ObjectISet::toString( int64 idA ) const:\ncannot convert "
      "'ebs_IntObj' to const ebs_String&");
  EXPECT_EQ(
      ebs_errorOf([&] { ints.objectRef(7); }),
      "ert_Error ebs_ObjectRef& ebs_ObjectISet::objectRef( int64 idA ):\n'7' is not contained");
  EXPECT_TRUE(ints.toBool(1));
}

TEST_F(KeyedSetTest, InterpretedParameterText) {
  const char text[] =
      "ebs_ObjectISet 1.00 interpret {\n"
      "  1 = 2.5  # a number\n"
      "  2 = \"two\"\n"
      "  3 = true\n"
      "  4 = '1'\n"
      "  5 = { NULL, NULL }\n"
      "}\n";
  ebs_ObjectISet set;
  ebs_readRecord(set, text, esm_IO_ASCII);
  EXPECT_STREQ(set.objectRef(1).ptr()->pid().name(), "ebs_DoubleObj");
  EXPECT_DOUBLE_EQ(set.toDouble(1), 2.5);
  EXPECT_EQ(set.toString(2), "two");
  EXPECT_TRUE(set.toBool(3));
  EXPECT_STREQ(set.objectRef(4).ptr()->pid().name(), "ebs_DoubleObj");
  EXPECT_NE(set.objectRef(4).ptr(), set.objectRef(1).ptr());
  EXPECT_DOUBLE_EQ(set.toDouble(4), 2.5);
  const ebs_ObjectList& list = dynamic_cast<const ebs_ObjectList&>(*set.objectRef(5).ptr());
  ASSERT_EQ(list.size(), 2);
  EXPECT_TRUE(list.objectRef(0).empty() && list.objectRef(1).empty());

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"ebs_ObjectISet 1.00 interpret 1 = 2.5",
       "Interpretable content must be enclosed in brackets '{ ... }'"},
      {"ebs_ObjectISet 1.00 { 1 = 2.5 }", "Could not detect class ID"},
      {"ebs_ObjectISet 1.00 interpret { 5 = { 1 } }", "Could not detect class ID"},
      {"ebs_ObjectISet 1.00 interpret { 4 = '4294967297' }", "Identifier '1' was not defined."},
      {"ebs_ObjectSSet 1.00 interpret { \"a\" = ' b # c\n ' }", "Identifier 'b' was not defined."},
      {"ebs_ObjectISet 1.00 interpret { 1 = 2", "'='"},
  };
  for (const Case& c : cases) {
    ebs_ObjectPtr object;
    esm_InMemStream in(c.text, strlen(c.text), esm_IO_ASCII);
    EXPECT_THAT(ebs_errorOf([&] { object.load(in); }), HasSubstr(c.error)) << c.text;
  }
  // Without "interpret", the values are references; a backslash form and
  // strings keys work in both sets.
  ebs_ObjectSSet named;
  ebs_readRecord(
      named, "ebs_ObjectSSet 1.00 interpret { \"x\" = \\ ebs_IntObj 3  \"y\" = 'x' \"z\" = false }",
      esm_IO_ASCII);
  EXPECT_EQ(named.toInt32("y"), 3);
  EXPECT_FALSE(named.toBool("z"));
  ebs_ObjectSSet plain;
  ebs_readRecord(plain, "ebs_ObjectSSet 1.00 \"b\" = ebs_IntObj 2 \"a\" = NULL end_of_list",
                 esm_IO_ASCII);
  EXPECT_EQ(plain.size(), 2);
  EXPECT_EQ(plain.key(0), "a");
}

TEST_F(KeyedSetTest, WrittenFormRoundTripsWithItsBlockSize) {
  ebs_ObjectISet set;
  set.setInt32(5, 50);
  set.setInt32(-3, -30);
  set.mergeBlocks();
  set.setInt32(7, 70);
  set.set(1);  // an empty entry
  EXPECT_EQ(set.blockSize(), 2);
  EXPECT_EQ(ebs_recordOf(set, esm_IO_ASCII),
            "ebs_ObjectISet 1.00\nfill merge size = 1024\nblock size =    2\nsize =          4\n"
            "-3 = ebs_IntObj -30 \n5 = ebs_IntObj 50 \n1 = NULL\n7 = ebs_IntObj 70 \n");
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    ebs_ObjectISet back;
    ebs_readRecord(back, ebs_recordOf(set, type), type);
    EXPECT_EQ(back.blockSize(), 4);
    EXPECT_THAT(keys(back), ElementsAre(-3, 1, 5, 7));
    EXPECT_TRUE(back == set);
    EXPECT_TRUE(set == back);
  }
  set.mergeBlocks();
  ebs_expectRoundTrip(set);
  ebs_ObjectSSet names;
  names.setFloat("b", 1);
  names.setFloat("a", 2);
  names.mergeBlocks();
  ebs_expectRoundTrip(names);

  // A size beyond the data, a negative size, or a block size outside 0 to
  // size is refused before anything is sized; unordered keys fail the
  // consistency check.
  const char* const refused[] = {
      "ebs_ObjectISet 1.00 block size = 0 size = 2000000000 1 = NULL",
      "ebs_ObjectISet 1.00 block size = 0 size = -1",
      "ebs_ObjectISet 1.00 block size = 3 size = 2 1 = NULL 2 = NULL",
      "ebs_ObjectISet 1.00 block size = -1 size = 2 1 = NULL 2 = NULL",
  };
  for (const char* text : refused) {
    ebs_ObjectISet back;
    EXPECT_THROW(ebs_readRecord(back, text, esm_IO_ASCII), ert_Error) << text;
  }
  ebs_ObjectISet unordered;
  EXPECT_EQ(
      ebs_errorOf([&] {
        ebs_readRecord(unordered, "ebs_ObjectISet 1.00 block size = 2 size = 2 2 = NULL 1 = NULL",
                       esm_IO_ASCII);
      }),
      "ert_Error void ebs_ObjectISet::checkConsistency() const:\norder error: idArrE[ 1 ] = 1, "
      "idArrE[ 0 ] = 2");
  std::string binary = ebs_recordOf(set, esm_IO_BINARY);
  binary[21] = 0x7F;  // the high byte of the size (after header, version, fill merge size, block)
  ebs_ObjectISet huge;
  EXPECT_THROW(ebs_readRecord(huge, binary, esm_IO_BINARY), ert_Error);
}

TEST_F(KeyedSetTest, AssignmentReferenceAndSetOperations) {
  ebs_ObjectISet set;
  set.setInt32(2, 20);
  set.setInt32(1, 10);
  ebs_ObjectISet copy(set);
  EXPECT_TRUE(copy == set);
  EXPECT_NE(copy.objectRef(1).ptr(), set.objectRef(1).ptr());
  EXPECT_EQ(copy.blockSize(), 2);
  ebs_ObjectISet shared;
  shared.reference(set);
  EXPECT_EQ(shared.objectRef(2).ptr(), set.objectRef(2).ptr());
  ebs_ObjectISet more;
  more.setInt32(3, 30);
  more.insertSet(set);
  EXPECT_THAT(keys(more), ElementsAre(3, 1, 2));
  ebs_Int64Arr wanted;
  wanted.size(2, false);
  wanted[0] = 2;
  wanted[1] = 8;
  ebs_ObjectISet part;
  part.intersection(more, wanted);
  EXPECT_THAT(keys(part), ElementsAre(2));
  // An id set's elements come under their ids; other classes are refused.
  ebs_ObjectSet ids;
  ids.insert(4, ebs_IntObj(40));
  part = static_cast<const ebs_Object&>(ids);
  EXPECT_EQ(part.toInt32(4), 40);
  EXPECT_EQ(part.toInt32(2), 20);
  EXPECT_EQ(ebs_errorOf([&] { part = static_cast<const ebs_Object&>(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& ebs_ObjectISet::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_IntObj&' into 'ebs_ObjectISet&'");
  ebs_ObjectSSet names;
  EXPECT_THROW(names = static_cast<const ebs_Object&>(ids), ert_Error);
  ebs_StringList list;
  list.add("b");
  ebs_ObjectSSet source;
  source.setFloat("a", 1);
  source.setFloat("b", 2);
  names.intersection(source, list);
  EXPECT_EQ(names.size(), 1);
  EXPECT_EQ(names.toFloat("b"), 2.0f);
}

}  // namespace
}  // namespace keyed_set_test
