// The string-integer association.
#include "vision/zendrik_legacy/ebs/IntAssoc.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ReadGuards.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"

namespace int_assoc_test {
namespace {

using ::testing::ElementsAre;

ebs_IntAssoc assoc(std::initializer_list<std::pair<int32, const char*>> pairsA) {
  ebs_IntAssoc result;
  for (const auto& pair : pairsA) result.add(pair.second, pair.first);
  return result;
}

class IntAssocTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ebs_init(); }
};

TEST_F(IntAssocTest, BothDirectionsAndRefusals) {
  ebs_IntAssoc names = assoc({{7, "b"}, {-2, "a"}, {30, "c"}});
  EXPECT_EQ(names[7], "b");
  EXPECT_EQ(names[ebs_String("a")], -2);
  ebs_String name;
  EXPECT_TRUE(names.contains(30, name));
  EXPECT_EQ(name, "c");
  int32 key = 99;
  EXPECT_FALSE(names.contains(ebs_String("d"), key));
  EXPECT_EQ(key, 99);
  struct Case {
    const char* name;
    int32 key;
    const char* error;
  };
  const Case refused[] = {
      {"", 1, "string is empty"},
      {"a\nb", 1, "string holds a line break"},
      {"a\r", 1, "string holds a line break"},
      {"a", 1, "stringA already contained"},
      {"z", 7, "keyA already contained"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(
        ebs_errorOf([&] { names.add(c.name, c.key); }),
        std::string("ert_Error void ebs_IntAssoc::add( const ebs_String& stringA, int32 keyA ): ") +
            c.error);
  }
  EXPECT_EQ(
      ebs_errorOf([&] { names[5]; }),
      "ert_RangeError const ebs_String& ebs_IntAssoc::operator[]( int32 keyA ) const: key not "
      "contained");
  EXPECT_THROW(names[ebs_String("q")], ert_RangeError);
  EXPECT_THROW(names.remove(5), ert_RangeError);
  EXPECT_THROW(names.remove("a", 7), ert_Error);
  names.remove("b", 7);
  EXPECT_FALSE(names.contains(7));
  EXPECT_EQ(names[30], "c");
  EXPECT_EQ(names[-2], "a");
  EXPECT_EQ(names.size(), 2);
}

TEST_F(IntAssocTest, UnusedKeys) {
  struct Case {
    ebs_IntAssoc assoc;
    int32 key;
  };
  const Case cases[] = {
      {assoc({}), 1},
      {assoc({{5, "five"}}), 6},
      {assoc({{2147483647, "max"}, {3, "three"}}), 2},
      {assoc({{2147483647, "max"}, {-2147483647 - 1, "min"}}), -2147483647},
  };
  for (const Case& c : cases) {
    int32 key = 0;
    EXPECT_TRUE(c.assoc.getUnusedKey(key));
    EXPECT_EQ(key, c.key);
  }
}

TEST_F(IntAssocTest, BitFieldTexts) {
  ebs_IntAssoc sides = assoc({{0, "left"}, {2, "right"}, {33, "up"}});
  ebs_String text;
  EXPECT_TRUE(sides.composeBFString(ebs_BitField(5), text, 3));
  EXPECT_EQ(text, "left | right");
  EXPECT_FALSE(sides.composeBFString(ebs_BitField(7), text, 3));
  EXPECT_EQ(text, "left");
  ebs_BitField bits;
  EXPECT_TRUE(sides.resolveBFString("left | right", bits));
  EXPECT_EQ(bits.bits(), 5u);
  EXPECT_FALSE(sides.resolveBFString("left|right", bits));
  EXPECT_TRUE(sides.resolveBFString("up", bits));
  EXPECT_EQ(bits.bits(), 2u);
  EXPECT_TRUE(sides.resolveBFString("", bits));
  EXPECT_EQ(bits.bits(), 0u);
  EXPECT_FALSE(ebs_IntAssoc().composeBFString(ebs_BitField(1), text, 1));
}

TEST_F(IntAssocTest, MergingWarnsAboutConflicts) {
  ebs_IntAssoc face = assoc({{1, "nose"}, {2, "mouth"}});
  {
    ebs_WarningLog log;
    face += assoc({{1, "eye"}, {3, "mouth"}, {4, "chin"}});
  }
  const std::vector<std::string>& warnings = ebs_WarningLog::lines();
  EXPECT_EQ(face[1], "nose");
  EXPECT_EQ(face[4], "chin");
  EXPECT_FALSE(face.contains(3));
  // In the argument's string order: chin, eye, mouth.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "ebs_IntAssoc& ebs_IntAssoc::operator+=( const ebs_IntAssoc& intAssocA ): found "
            "association 1 -> eye in argument, conflicts with association 1 -> nose already "
            "contained");
  ebs_IntAssoc sum = assoc({{9, "ear"}}) + assoc({{8, "lip"}});
  EXPECT_EQ(sum.size(), 2);
}

TEST_F(IntAssocTest, StreamForms) {
  ebs_IntAssoc names = assoc({{2, "b c"}, {1, "a"}});
  EXPECT_EQ(ebs_recordOf(names, esm_IO_ASCII),
            "ebs_IntAssoc \n1 = \"a\"\n2 = \"b c\"\nend_of_list\n");
  EXPECT_EQ(ebs_recordOf(names, esm_IO_BINARY),
            std::string("\0\3\x10\0\0\0\2\0\0\0a\n\1\0\0\0b c\n\2\0\0\0", 24));
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    ebs_IntAssoc back;
    ebs_readRecord(back, ebs_recordOf(names, type), type);
    EXPECT_TRUE(back == names);
  }
  ebs_expectRoundTrip(names);
  const char* const texts[] = {
      "ebs_IntAssoc numberOfAssocs = 2\n2 = b c\n1 =  a\n",
      "ebs_IntAssoc 1 = a\n2 = b c\nend_of_list\n",
  };
  for (const char* text : texts) {
    ebs_IntAssoc back;
    ebs_readRecord(back, text, esm_IO_ASCII);
    EXPECT_TRUE(back == names) << text;
  }
  ebs_IntAssoc twice;
  EXPECT_THROW(
      ebs_readRecord(twice, "ebs_IntAssoc 1 = \"a\"\n1 = \"b\"\nend_of_list\n", esm_IO_ASCII),
      ert_Error);
  EXPECT_EQ(twice.size(), 1);
  // A quoted name may span lines in text; the binary form could not carry it.
  EXPECT_THAT(ebs_errorOf([] {
                ebs_IntAssoc broken;
                ebs_readRecord(broken, "ebs_IntAssoc \n1 = \"a\n\"2 = \"b\"\nend_of_list\n",
                               esm_IO_ASCII);
              }),
              testing::HasSubstr("string holds a line break"));
  EXPECT_THROW(
      ebs_readRecord(twice, std::string("\0\3\x10\0\0\0\xFF\xFF\xFF\x7F", 10), esm_IO_BINARY),
      ert_Error);
}

// A read names the name or the key that comes twice and both of its
// entries, in every form (a program's add() keeps its own words).
TEST_F(IntAssocTest, ReadRefusesWhatComesTwiceInWords) {
  // The binary class header of ebs_IntAssoc (class id 0x10) and the int32
  // count; then each name, a line feed and the int32 key.
  const std::string binary = std::string("\0\3\x10\0\0\0", 6) + ebs_rawBytes(int32{3});
  const struct {
    std::string record;
    esm_IOType type;
    const char* cause;
  } cases[] = {
      {"ebs_IntAssoc\n0 = LeftEye\n1 = RightEye\n0 = Nose\nend_of_list\n", esm_IO_ASCII,
       "the key 0 comes twice, for the names 'LeftEye' and 'Nose'"},
      {"ebs_IntAssoc\n0 = \"LeftEye\"\n1 = \"RightEye\"\n2 = \"LeftEye\"\nend_of_list\n",
       esm_IO_ASCII, "the name 'LeftEye' comes twice, for the keys 0 and 2"},
      {"ebs_IntAssoc numberOfAssocs = 3\n5 = a\n-1 = b\n5 = c\n", esm_IO_ASCII,
       "the key 5 comes twice, for the names 'a' and 'c'"},
      {binary + "a\n" + ebs_rawBytes(int32{7}) + "b\n" + ebs_rawBytes(int32{-7}) + "c\n" +
           ebs_rawBytes(int32{7}),
       esm_IO_BINARY, "the key 7 comes twice, for the names 'a' and 'c'"},
      {binary + "a\n" + ebs_rawBytes(int32{7}) + "b\n" + ebs_rawBytes(int32{-7}) + "b\n" +
           ebs_rawBytes(int32{8}),
       esm_IO_BINARY, "the name 'b' comes twice, for the keys -7 and 8"},
  };
  for (const auto& c : cases) {
    ebs_IntAssoc read;
    EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(read, c.record, c.type); }),
              std::string("ert_Error void ebs_IntAssoc::add( const ebs_String& stringA, int32 keyA "
                          "): ") +
                  c.cause)
        << c.record;
  }
}

TEST_F(IntAssocTest, ReadsAssociationsInAnyOrder) {
  // Names and keys in descending order, in each form: every association
  // renumbered the key index and moved all the others (seconds at this size).
  const int32 count = 32768;
  char name[16];
  std::string text = "ebs_IntAssoc\n";
  std::string counted = "ebs_IntAssoc numberOfAssocs = " + std::to_string(count) + "\n";
  std::string binary = ebs_binaryHeader(0x10).substr(0, 6) + ebs_rawBytes<int32>(count);
  for (int32 k = count; k > 0; --k) {
    snprintf(name, sizeof(name), "n%06i", k);
    text += std::to_string(k) + " = \"" + name + "\"\n";
    counted += std::to_string(k) + " = " + name + "\n";
    binary += std::string(name) + "\n" + ebs_rawBytes<int32>(k);
  }
  const struct {
    std::string bytes;
    esm_IOType type;
  } forms[] = {{text + "end_of_list\n", esm_IO_ASCII},
               {counted, esm_IO_ASCII},
               {binary, esm_IO_BINARY}};
  // Inside a read each name's string counts as built, its object besides
  // its characters: many short names take far more memory than their
  // characters and arrays, and what the read's limit counts bounds the time
  // the read takes before it is refused. The rest comes to 113 bytes a name
  // here: the arrays grow by doubling to a string pointer and two int32 a
  // name (96 bytes in all), the characters take 8 and the key, a number read
  // from text, counts 8 more.
  {
    ebs_ReadScope scope;
    int64 before = ert_ReadBudget::bytes();
    ebs_IntAssoc charged;
    ebs_readRecord(charged, forms[0].bytes, forms[0].type);
    EXPECT_GE(ert_ReadBudget::bytes() - before,
              int64{count} * static_cast<int64>(80 + sizeof(ebs_String)));
  }
  for (const auto& form : forms) {
    ebs_IntAssoc read;
    ebs_readRecord(read, form.bytes, form.type);
    ASSERT_EQ(read.size(), count);
    int32 misplaced = 0;
    for (int32 i = 0; i < count; ++i) {
      snprintf(name, sizeof(name), "n%06i", i + 1);
      if (!(read.string(i) == name) || read.key(i) != i + 1 || !(read[i + 1] == name)) {
        ++misplaced;
      }
    }
    EXPECT_EQ(misplaced, 0);
  }

  // Scrambled keys and names make what adding each in turn makes.
  ebs_IntAssoc added;
  text = "ebs_IntAssoc\n";
  uint32 state = 5;
  for (int32 i = 0; i < 300; ++i) {
    state = state * 1664525u + 1013904223u;
    int32 key = static_cast<int32>(state >> 8) - (1 << 23);
    snprintf(name, sizeof(name), "x%u", state % 100003u);
    if (added.contains(key) || added.contains(ebs_String(name))) continue;
    added.add(name, key);
    text += std::to_string(key) + " = \"" + name + "\"\n";
  }
  ebs_IntAssoc read;
  ebs_readRecord(read, text + "end_of_list\n", esm_IO_ASCII);
  EXPECT_TRUE(read == added);
  int32 unused = 0;
  int32 expected = 0;
  EXPECT_TRUE(read.getUnusedKey(unused));
  EXPECT_TRUE(added.getUnusedKey(expected));
  EXPECT_EQ(unused, expected);
  for (int32 i = 0; i < added.size(); ++i) ASSERT_EQ(read[added.key(i)], added.string(i));

  // A name or a key read again is refused where it comes; what was read
  // before stays in order, both ways.
  ebs_IntAssoc twice;
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readRecord(twice, "ebs_IntAssoc 3 = \"c\"\n1 = \"a\"\n2 = \"c\"\nend_of_list\n",
                             esm_IO_ASCII);
            }),
            "ert_Error void ebs_IntAssoc::add( const ebs_String& stringA, int32 keyA ): the name "
            "'c' comes twice, for the keys 3 and 2");
  EXPECT_EQ(twice.size(), 2);
  EXPECT_EQ(twice.string(0), "a");
  EXPECT_EQ(twice[3], "c");
  EXPECT_EQ(twice["a"], 1);
}

TEST_F(IntAssocTest, LeftRightPairsOfALargeRegistry) {
  // Each left name's id was looked for among all the pairs listed before
  // (seconds at this size).
  const int32 pairs = 40000;
  std::string text = "ebs_IntAssoc\n";
  for (int32 p = 0; p < pairs; ++p) {
    text += std::to_string(2 * p) + " = \"eyeLeft" + std::to_string(p) + "\"\n";
    text += std::to_string(2 * p + 1) + " = \"eyeRight" + std::to_string(p) + "\"\n";
  }
  ebs_IntAssoc registry;
  ebs_readRecord(registry, text + "end_of_list\n", esm_IO_ASCII);
  ebs_IntArr listed = ebs_leftRightPairs(registry, "f", "%s: ####");
  ASSERT_EQ(listed.size(), 2 * pairs);
  // In the order of the left names: "eyeLeft0", "eyeLeft1", "eyeLeft10", ...
  EXPECT_EQ(listed[0], 0);
  EXPECT_EQ(listed[1], 1);
  EXPECT_EQ(listed[2], 2);
  EXPECT_EQ(listed[4], 20);
  EXPECT_EQ(listed[5], 21);
}

}  // namespace
}  // namespace int_assoc_test
