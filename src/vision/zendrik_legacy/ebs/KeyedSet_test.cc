// The keyed object sets.
#include "vision/zendrik_legacy/ebs/KeyedSet.h"

#include <algorithm>
#include <string>
#include <utility>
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

// The keyed set as its inserts keep it, each key set in turn: a new key
// goes into a sorted tail, the tail joins the sorted block when it reaches
// the fill merge size, and the value set last stays.
class InsertModel {
 public:
  explicit InsertModel(int32 fillMergeSizeA) : fillMergeSizeE(fillMergeSizeA) {}

  void set(int64 keyA, int32 valueA) {
    for (std::vector<Entry>* part : {&blockE, &tailE}) {
      for (Entry& entry : *part) {
        if (entry.first == keyA) {
          entry.second = valueA;
          return;
        }
      }
    }
    tailE.insert(std::upper_bound(tailE.begin(), tailE.end(), Entry(keyA, valueA)),
                 Entry(keyA, valueA));
    if (static_cast<int64>(tailE.size()) >= fillMergeSizeE) merge();
  }
  void merge() {
    blockE.insert(blockE.end(), tailE.begin(), tailE.end());
    std::sort(blockE.begin(), blockE.end());
    tailE.clear();
  }
  int32 blockSize() const { return static_cast<int32>(blockE.size()); }
  std::vector<std::pair<int64, int32>> entries() const {
    std::vector<Entry> all = blockE;
    all.insert(all.end(), tailE.begin(), tailE.end());
    return all;
  }

 private:
  typedef std::pair<int64, int32> Entry;
  int32 fillMergeSizeE;
  std::vector<Entry> blockE;
  std::vector<Entry> tailE;
};

// Keys and values in storage order, each value an ebs_IntObj.
std::vector<std::pair<int64, int32>> entries(const ebs_ObjectISet& setA) {
  std::vector<std::pair<int64, int32>> result;
  for (int32 i = 0; i < setA.size(); ++i) result.emplace_back(setA.key(i), setA.indexedToInt32(i));
  return result;
}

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
  // size is refused before anything is sized.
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
  std::string binary = ebs_recordOf(set, esm_IO_BINARY);
  binary[21] = 0x7F;  // the high byte of the size (after header, version, fill merge size, block)
  ebs_ObjectISet huge;
  EXPECT_THROW(ebs_readRecord(huge, binary, esm_IO_BINARY), ert_Error);
}

// The written form's keys ascend in the block and in the tail, and no key
// comes twice: a read names the keys that break this, where they come.
TEST_F(KeyedSetTest, ReadRefusesKeysOutOfOrderOrTwiceInWords) {
  // Binary records typed by hand: the class header with the version, the
  // fill merge size, the block size and the size, then each key (an int64,
  // or characters and a NUL) and a reference to nothing (the reference's
  // class header and the byte 0).
  const std::string null = std::string("\0\3\x17\0\0\0\0", 7);
  const auto sizes = [](int32 blockA, int32 sizeA) {
    return ebs_rawBytes(int32{1024}) + ebs_rawBytes(blockA) + ebs_rawBytes(sizeA);
  };
  const std::string ids = ebs_binaryHeader(0x29) + sizes(2, 2);
  const std::string names = ebs_binaryHeader(0x27) + sizes(0, 3);
  const std::string byIds = ":\nesm_InStream& ebs_ObjectISet::read( esm_InStream& inA ): ";
  const std::string byNames = ":\nesm_InStream& ebs_ObjectSSet::read( esm_InStream& inA ): ";
  const struct {
    bool stringKeys;
    std::string record;
    esm_IOType type;
    std::string cause;
  } cases[] = {
      {false,
       "ebs_ObjectISet 1.00\nfill merge size = 3\nblock size = 2\nsize = 2\n27 = NULL\n"
       "25 = NULL\n",
       esm_IO_ASCII,
       " in line 6" + byIds + "the keys are out of order: 27 (entry 0) comes before 25 (entry 1)"},
      // In the tail, after a block of one.
      {false, "ebs_ObjectISet 1.00 block size = 1 size = 3\n1 = NULL\n5 = NULL\n4 = NULL\n",
       esm_IO_ASCII,
       " in line 4" + byIds + "the keys are out of order: 5 (entry 1) comes before 4 (entry 2)"},
      {false, "ebs_ObjectISet 1.00 block size = 0 size = 2\n-4 = NULL\n-4 = NULL\n", esm_IO_ASCII,
       " in line 3" + byIds + "the key -4 comes twice (entries 0 and 1)"},
      // A key of the tail that the block has.
      {false,
       "ebs_ObjectISet 1.00 block size = 2 size = 4\n1 = NULL\n3 = NULL\n0 = NULL\n3 = NULL\n",
       esm_IO_ASCII, " in line 5" + byIds + "the key 3 comes twice (entries 1 and 3)"},
      {true, "ebs_ObjectSSet 1.00 block size = 2 size = 2\n\"nose\" = NULL\n\"eye\" = NULL\n",
       esm_IO_ASCII,
       " in line 3" + byNames +
           "the keys are out of order: 'nose' (entry 0) comes before 'eye' (entry 1)"},
      {false, ids + ebs_rawBytes(int64{27}) + null + ebs_rawBytes(int64{25}) + null, esm_IO_BINARY,
       byIds + "the keys are out of order: 27 (entry 0) comes before 25 (entry 1)"},
      {true,
       names + std::string("a\0", 2) + null + std::string("b\0", 2) + null +
           std::string("b\0", 2) + null,
       esm_IO_BINARY, byNames + "the key 'b' comes twice (entries 1 and 2)"},
  };
  for (const auto& c : cases) {
    ebs_ObjectISet idSet;
    ebs_ObjectSSet nameSet;
    ebs_Object& set = c.stringKeys ? static_cast<ebs_Object&>(nameSet) : idSet;
    EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(set, c.record, c.type); }),
              std::string("ert_Error esm_InStream parse error") + c.cause + "\n")
        << c.record;
  }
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

TEST_F(KeyedSetTest, FreeFormReadsWhatSettingEachKeyInTurnGives) {
  // Keys in descending order, ascending with the last key and then an
  // earlier one again, and in a scrambled order that names keys again (the
  // later value replaces the earlier one).
  std::vector<std::pair<int64, int32>> descending;
  for (int32 i = 0; i < 40; ++i) descending.emplace_back(100 - 2 * i, i);
  std::vector<std::pair<int64, int32>> ascending;
  for (int32 i = 0; i < 40; ++i) ascending.emplace_back(3 * i - 50, i);
  ascending.emplace_back(67, 100);
  ascending.emplace_back(-50, 101);
  ascending.emplace_back(70, 102);
  std::vector<std::pair<int64, int32>> scrambled;
  uint32 state = 11;
  for (int32 i = 0; i < 120; ++i) {
    state = state * 1664525u + 1013904223u;
    scrambled.emplace_back(static_cast<int64>(state >> 20) % 50 - 25, i);
  }
  for (const auto* order : {&descending, &ascending, &scrambled}) {
    for (int32 fillMergeSize : {1, 3, 1024, 0, -2, 2147483647}) {
      for (bool braces : {true, false}) {
        SCOPED_TRACE(testing::Message() << order->size() << " keys, fill merge size "
                                        << fillMergeSize << (braces ? ", braces" : ""));
        std::string text =
            "ebs_ObjectISet 1.00\nfill merge size = " + std::to_string(fillMergeSize) + "\n";
        if (braces) text += "{\n";
        InsertModel model(fillMergeSize);
        for (const auto& [key, value] : *order) {
          text += std::to_string(key) + " = ebs_IntObj " + std::to_string(value) + "\n";
          model.set(key, value);
        }
        text += braces ? "}\n" : "end_of_list\n";
        model.merge();
        ebs_ObjectISet set;
        ebs_readRecord(set, text, esm_IO_ASCII);
        EXPECT_EQ(set.fillMergeSize(), fillMergeSize);
        EXPECT_EQ(set.blockSize(), model.blockSize());
        ASSERT_EQ(entries(set), model.entries());

        // Later keys still go by the file's fill merge size.
        std::vector<int32> blocks;
        std::vector<int32> modelBlocks;
        for (int64 key : {7, -100, 1000, 55, -99}) {
          set.setInt32(key, 1);
          model.set(key, 1);
          blocks.push_back(set.blockSize());
          modelBlocks.push_back(model.blockSize());
        }
        EXPECT_EQ(blocks, modelBlocks);
        EXPECT_EQ(entries(set), model.entries());
        set.checkConsistency();
      }
    }
  }

  // String keys with characters above 127 (signed in the string order) and
  // long common prefixes read to the order that set() gives them.
  const char* const names[] = {"prefix_of_many\xC3\xA9", "prefix_of_many", "b", "",
                               "prefix_of_manyZ", "\xFF", "a\x80", "ab", "a", "prefix_of_maNy",
                               "b", "prefix_of_many\x7F"};
  ebs_ObjectSSet byHand;
  std::string text = "ebs_ObjectSSet 1.00 fill merge size = 1 {\n";
  for (const char* name : names) {
    byHand.set(name);
    text += std::string("\"") + name + "\" = NULL\n";
  }
  byHand.mergeBlocks();
  ebs_ObjectSSet strings;
  ebs_readRecord(strings, text + "}\n", esm_IO_ASCII);
  ASSERT_EQ(strings.size(), byHand.size());
  for (int32 i = 0; i < strings.size(); ++i) EXPECT_EQ(strings.key(i), byHand.key(i)) << i;
  strings.checkConsistency();

  // Interpreted entries too; a reference takes the value its key has when
  // it is read.
  ebs_ObjectISet interpreted;
  ebs_readRecord(interpreted,
                 "ebs_ObjectISet 1.00 fill merge size = 1 interpret {\n"
                 "  9 = 1.5\n  8 = '9'\n  9 = \"nine\"\n  7 = '9'\n  6 = true\n}\n",
                 esm_IO_ASCII);
  EXPECT_THAT(keys(interpreted), ElementsAre(6, 7, 8, 9));
  EXPECT_DOUBLE_EQ(interpreted.toDouble(8), 1.5);
  EXPECT_EQ(interpreted.toString(7), "nine");
  EXPECT_EQ(interpreted.toString(9), "nine");

  // A read that fails leaves what it read in key order.
  ebs_ObjectISet failed;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(failed, "ebs_ObjectISet 1.00 fill merge size = 1 { 3 = NULL 9 = NULL 1 = ",
                               esm_IO_ASCII);
              }),
              HasSubstr("Could not detect class ID"));
  EXPECT_THAT(keys(failed), ElementsAre(1, 3, 9));
  EXPECT_EQ(failed.blockSize(), 3);
  failed.checkConsistency();
}

TEST_F(KeyedSetTest, WorstOrdersReadInLinearithmicTime) {
  // Descending keys: with a fill merge size of 1 the inserts moved every
  // larger key at each key, with one that never merges every key moved
  // along the tail (seconds for these sizes).
  struct Case {
    const char* what;
    int32 count;
    int32 fillMergeSize;
    bool strings;
  };
  const Case cases[] = {
      {"int64 keys, merged at every key", 65536, 1, false},
      {"int64 keys, never merged", 32768, 2147483647, false},
      {"string keys, merged at every key", 32768, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = std::string(c.strings ? "ebs_ObjectSSet" : "ebs_ObjectISet") +
                       " 1.00\nfill merge size = " + std::to_string(c.fillMergeSize) + "\n{\n";
    char key[32];
    for (int32 k = c.count; k > 0; --k) {
      snprintf(key, sizeof(key), c.strings ? "\"k%07i\"" : "%i", k);
      text += std::string(key) + " = NULL\n";
    }
    text += "}\n";
    ebs_ObjectPtr read;
    esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
    read.load(in);
    const ebs_ObjectArr& set = static_cast<const ebs_ObjectArr&>(*read);
    ASSERT_EQ(set.size(), c.count);
    if (c.strings) {
      const ebs_ObjectSSet& names = static_cast<const ebs_ObjectSSet&>(*read);
      EXPECT_EQ(names.key(0), "k0000001");
      EXPECT_EQ(names.key(c.count - 1), ebs_sprintf("k%07i", c.count));
      EXPECT_EQ(names.blockSize(), c.count);
      names.checkConsistency();
    } else {
      const ebs_ObjectISet& ids = static_cast<const ebs_ObjectISet&>(*read);
      EXPECT_EQ(ids.key(0), 1);
      EXPECT_EQ(ids.key(c.count - 1), c.count);
      EXPECT_EQ(ids.blockSize(), c.count);
      EXPECT_EQ(ids.fillMergeSize(), c.fillMergeSize);
      ids.checkConsistency();
    }
  }
}

}  // namespace
}  // namespace keyed_set_test
