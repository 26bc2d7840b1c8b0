// The string-integer association.
#include "vision/zendrik_legacy/ebs/IntAssoc.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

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

}  // namespace
}  // namespace int_assoc_test
