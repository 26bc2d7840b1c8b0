// Nested float arrays, number objects, bit fields, booleans and colours, and
// the basic module's creation of every class built so far.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/FloatArrArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace values_test {
namespace {

using ::testing::HasSubstr;

// Every test here uses the class registry.
class ValuesTest : public testing::Test {
 protected:
  // ebs_init runs once before the first test of the suite.
  static void SetUpTestSuite() { ebs_init(); }
};

// Builds a float row from a braced list, for example row({1, 2, 3}) has size 3.
ebs_FloatArr row(std::initializer_list<float> valuesA) {
  ebs_FloatArr arr;
  for (float v : valuesA) arr.add(v);
  return arr;
}

TEST_F(ValuesTest, NestedFloatArraysKeepTheirRows) {
  ebs_FloatArrArr table;
  // The empty array's text has no elements between its brackets.
  EXPECT_EQ(ebs_recordOf(table, esm_IO_ASCII), "ebs_FloatArrArr size = 0 (\n )");
  ebs_expectRoundTrip(table);
  table.size(2, false);
  // Only row 0 is assigned; row 1 keeps its size-0 state, which the reads of copy[1] confirm.
  table[0] = row({1, 2, 3});
  ebs_ObjectPtr back = ebs_expectRoundTrip(table);
  const ebs_FloatArrArr& copy = static_cast<const ebs_FloatArrArr&>(*back);
  ASSERT_EQ(copy.size(), 2);
  EXPECT_EQ(copy[0].size(), 3);
  EXPECT_EQ(copy[1].size(), 0);
  EXPECT_EQ(
      ebs_recordOf(table, esm_IO_ASCII),
      "ebs_FloatArrArr size = 2 (\nebs_FloatArr size = 3 ( 1, 2, 3 ), \nebs_FloatArr size = 0 "
      "(  ) )");

  ebs_FloatArrArr near(table);
  near[0][1] = 2.0001f;
  // A change of 0.0001 in one element still compares equal, so the comparison tolerates small
  // float differences.
  EXPECT_TRUE(near == table);
  near.size(1, true);
  // A different row count makes the arrays unequal.
  EXPECT_FALSE(near == table);
  // Self-assignment must leave both rows in place.
  table = table;
  EXPECT_EQ(table.size(), 2);

  ebs_FloatArrArrArr cube;
  cube.size(2, false);
  // Row 0 of the cube stays empty, which is why its text starts with a size-0 table.
  cube[1] = table;
  EXPECT_THAT(
      ebs_recordOf(cube, esm_IO_ASCII),
      ::testing::StartsWith("ebs_FloatArrArrArr size = 2 ( ebs_FloatArrArr size = 0 (\n ), "));
  ebs_expectRoundTrip(cube);
  // Rows read in their open form; an element that is not an object is
  // refused by the element.
  ebs_FloatArrArr typed;
  // The row omits "size =" and commas, and its two values still read.
  ebs_readRecord(typed, "ebs_FloatArrArr size = 1 ( ebs_FloatArr ( 5 6 ) )", esm_IO_ASCII);
  EXPECT_EQ(typed[0].size(), 2);
  EXPECT_THROW(ebs_readRecord(typed, "ebs_FloatArrArr size = 1 ( ebs_String ( 5 ) )", esm_IO_ASCII),
               ert_Error);
  // A malformed binary record raises ert_Error too.
  EXPECT_THROW(
      ebs_readRecord(typed, std::string("\0\3\x08\0\0\0\xFF\xFF\xFF\x0F", 10), esm_IO_BINARY),
      ert_Error);
}

TEST_F(ValuesTest, FloatArrArrArrPointerLoadsFromFiles) {
  char pattern[] = "/tmp/ebs_values_XXXXXX";
  // mkdtemp rewrites the X's in place to a fresh directory, which is removed at the end.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/cube.ebs";
  ebs_FloatArrArrArr cube;
  cube.size(1, false);
  cube[0].size(1, false);
  cube[0][0] = row({4});
  cube.write(path.c_str(), esm_IO_BINARY);
  ebs_FloatArrArrArrPtr ptr;
  ptr.load(path.c_str());
  ASSERT_FALSE(ptr.null());
  // A count of 1 shows that the pointer is the only holder of the loaded object.
  EXPECT_EQ(ptr->refCounter(), 1);
  EXPECT_EQ((*ptr)[0][0][0], 4.0f);
  ebs_FloatArrArrArr* before = ptr.ptr();
  EXPECT_THROW(ptr.load((std::string(pattern) + "/missing.ebs").c_str()), ert_Error);
  // A failed file load keeps the previous referent, unlike the stream load further down.
  EXPECT_EQ(ptr.ptr(), before);
  unlink(path.c_str());
  rmdir(pattern);
}

TEST_F(ValuesTest, NumberObjectsConvertAndCompareByClassId) {
  ebs_IntObj five(5);
  EXPECT_EQ(ebs_recordOf(five, esm_IO_ASCII), "ebs_IntObj 5 ");
  EXPECT_EQ(ebs_recordOf(five, esm_IO_BINARY), std::string("\0\3\x1A\0\0\0\5\0\0\0", 10));
  ebs_FloatObj negative(-2.7f);
  // Conversion truncates toward zero: -2.7 becomes -2.
  EXPECT_EQ(ebs_IntObj(negative).value(), -2);
  ebs_Int64Obj wide;
  // Casting to ebs_Object& selects the converting virtual operator= instead of same-class
  // assignment.
  wide = static_cast<const ebs_Object&>(negative);
  EXPECT_EQ(wide.value(), -2);
  wide = static_cast<const ebs_Object&>(ebs_IntObj(-7));
  EXPECT_EQ(wide.value(), -7);
  // Equal values in different number classes compare unequal.
  EXPECT_FALSE(ebs_FloatObj(3) == ebs_DoubleObj(3));
  EXPECT_TRUE(ebs_IntObj(3) == ebs_IntObj(3));
  // NaN never equals itself, even within one class.
  EXPECT_FALSE(ebs_DoubleObj(std::nan("")) == ebs_DoubleObj(std::nan("")));
  ebs_FloatObj target(1);
  try {
    target = static_cast<const ebs_Object&>(ebs_DoubleObj(2));
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error ebs_Object& ebs_FloatObj::operator=( const ebs_Object& "
                 "objectA ): cannot convert class 'ebs_DoubleObj&' into 'ebs_FloatObj&'");
  }
  // The refused conversion leaves the target unchanged.
  EXPECT_EQ(target.value(), 1.0f);
  // Out-of-range floats saturate: 3e10 gives 2147483647.
  EXPECT_EQ(ebs_IntObj(ebs_FloatObj(3e10f)).value(), 2147483647);

  ebs_expectRoundTrip(five);
  // -(2^50) checks that all 64 bits survive the round trip.
  ebs_expectRoundTrip(ebs_Int64Obj(-(1LL << 50)));
  ebs_expectRoundTrip(ebs_FloatObj(0.25f));
  ebs_expectRoundTrip(ebs_DoubleObj(1e-300));

  // A pointer's load replaces the referent even when the read then fails.
  ebs_IntObjPtr ptr;
  ptr.adopt(new ebs_IntObj(9));
  const char text[] = "ebs_IntObj 12 ebs_String 1";
  esm_InMemStream in(text, sizeof(text) - 1, esm_IO_ASCII);
  ptr.load(in);
  EXPECT_EQ(ptr->value(), 12);
  // The second load meets the ebs_String record and throws.
  EXPECT_THROW(ptr.load(in), ert_Error);
  // The pointer now holds the replacement, which reads 0 instead of the earlier 12.
  EXPECT_EQ(ptr->value(), 0);
}

TEST_F(ValuesTest, BitFields) {
  // With no bit set, msp gives -1 and lsp gives 32, one past either end.
  EXPECT_EQ(ebs_BitField(0).msp(), -1);
  EXPECT_EQ(ebs_BitField(0).lsp(), 32);
  EXPECT_EQ(ebs_BitField(0x80000000u).msp(), 31);
  EXPECT_EQ(ebs_BitField(0x80000000u).lsp(), 31);
  EXPECT_EQ(ebs_BitField(1).msp(), 0);
  EXPECT_EQ(ebs_BitField(1).lsp(), 0);
  ebs_BitField field;
  // Bit 33 lands on bit 1 (33 mod 32), so bits() is 2.
  field.setBit(33, true);
  EXPECT_EQ(field.bits(), 2u);
  field.set(0xF0, true).set(0x30, false);
  // 0x02 | 0xF0 is 0xF2, and clearing 0x30 leaves 0xC2.
  EXPECT_EQ(field.bits(), 0xC2u);
  EXPECT_EQ(ebs_textOf(field), "0XC2");
  ebs_BitField back;
  ebs_readText(back, "0XC2");
  EXPECT_EQ(back, field);
  // Decimal text is accepted as well as the 0X hex form that is written.
  ebs_readText(back, "17");
  EXPECT_EQ(back.bits(), 17u);
  EXPECT_EQ((ebs_BitField(6) & ebs_BitField(3)).bits(), 2u);
  EXPECT_EQ((~ebs_BitField(0)).bits(), 0xFFFFFFFFu);
}

TEST_F(ValuesTest, BooleanArraysAndObjects) {
  ebs_BoolArr arr;
  std::vector<int32> allocations;
  for (bool value : {true, false, true, true}) {
    arr.add(value);
    allocations.push_back(arr.allocatedSize());
  }
  // Capacity doubles as elements are added: 1, 2, 4, then 4 again for the fourth.
  EXPECT_THAT(allocations, ::testing::ElementsAre(1, 2, 4, 4));
  EXPECT_EQ(arr.count(true), 3);
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII), "ebs_BoolArr size = 4 ( true, false, true, true )");
  ebs_expectRoundTrip(arr);
  for (const char* text : {"ebs_BoolArr ( true false 1 )", "ebs_BoolArr ( TRUE, 0, false )"}) {
    // Starting at size 9 shows that reading replaces the size with the record's 3.
    ebs_BoolArr read(9);
    ebs_readRecord(read, text, esm_IO_ASCII);
    EXPECT_EQ(read.size(), 3) << text;
  }
  // Any non-zero byte reads as true.
  ebs_BoolArr bytes;
  ebs_readRecord(bytes, std::string("\0\3\2\0\0\0\2\0\0\0\0\x7F", 12), esm_IO_BINARY);
  EXPECT_FALSE(bytes[0]);
  EXPECT_TRUE(bytes[1]);
  EXPECT_EQ(ebs_recordOf(bytes, esm_IO_BINARY), std::string("\0\3\2\0\0\0\2\0\0\0\0\1", 12));

  ebs_BoolObj yes(true);
  EXPECT_EQ(ebs_recordOf(yes, esm_IO_ASCII), "ebs_BoolObj true");
  ebs_expectRoundTrip(yes);
  // A true boolean is not equal to an integer 1, because the classes differ.
  EXPECT_FALSE(yes == ebs_IntObj(1));
  EXPECT_TRUE(yes == ebs_BoolObj(true));
  ebs_BoolObjPtr ptr;
  // 16 is the length of the text, without its terminator; the reader accepts upper-case TRUE.
  esm_InMemStream in("ebs_BoolObj TRUE", 16, esm_IO_ASCII);
  ptr.load(in);
  EXPECT_TRUE(ptr->value());
}

TEST_F(ValuesTest, ColoursConvertByPosition) {
  ebs_RGBByte colour(10, 20, 30);
  EXPECT_EQ(ebs_textOf(colour), "[r = 10, g = 20, b = 30]");
  ebs_RGBFloat accumulator(colour);
  // Conversion keeps positions, not names: the first component 10 shows up as b.
  EXPECT_EQ(ebs_textOf(accumulator), "[b = 10, g = 20, r = 30]");
  ebs_RGBByte read;
  ebs_readText(read, "[r = 256, g = -1, b = 300]");
  // Out-of-range components wrap modulo 256: 256 becomes 0, -1 becomes 255, and 300 becomes 44.
  EXPECT_EQ(read, ebs_RGBByte(0, 255, 44));
  ebs_UVByte chroma;
  ebs_readText(chroma, "[u = 1, v = 2]");
  EXPECT_EQ(chroma, ebs_UVByte(1, 2));
  // The components must appear in their fixed order; swapped names are refused.
  EXPECT_THROW(ebs_readText(chroma, "[v = 1, u = 2]"), ert_Error);

  ebs_RGBByteArr pixels;
  // The plain text form has no class name.
  EXPECT_EQ(ebs_textOf(pixels), "size = 0 (  )");
  pixels.size(2);
  pixels.init(colour);
  EXPECT_EQ(ebs_textOf(pixels), "size = 2 ( [r = 10, g = 20, b = 30], [r = 10, g = 20, b = 30] )");
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    esm_OutMemStream out(type);
    pixels.write(out);
    esm_InMemStream in(out.memPtr(), out.size(), type);
    // Reading replaces the starting size of 5 with the stored 2 in both forms.
    ebs_RGBByteArr back(5);
    back.read(in);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1], colour);
  }
  EXPECT_STREQ(pixels.pid().name(), "ebs_RGBByteArr");
}

TEST_F(ValuesTest, ObjectsGoThroughByteArrays) {
  ebs_IntArr arr;
  arr.add(3).add(-4);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    ebs_ByteArr bytes;
    arr.write(bytes, type);
    // Writing into a byte array yields exactly the bytes of the record in the same form.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.arrPtr()), bytes.size()),
              ebs_recordOf(arr, type));
    ebs_IntArr back;
    back.read(bytes, type);
    EXPECT_TRUE(back == arr);
  }
  ebs_IntArr nothing;
  // An empty byte array holds no record, so reading from it raises ert_Error.
  EXPECT_THROW(nothing.read(ebs_ByteArr(), esm_IO_BINARY), ert_Error);
}

TEST_F(ValuesTest, TheBasicModuleCreatesEveryBuiltClass) {
  const char* const creatable[] = {
      "ebs_AbsPhaseArr", "ebs_BoolArr",   "ebs_ByteArr",     "ebs_ComplexArr",
      "ebs_DoubleArr",   "ebs_FloatArr",  "ebs_FloatArrArr", "ebs_FloatArrArrArr",
      "ebs_IntArr",      "ebs_ShortArr",  "ebs_FloatObj",    "ebs_IntObj",
      "ebs_BoolObj",     "ebs_DoubleObj", "ebs_Int64Arr",    "ebs_Int64Obj",
  };
  for (const char* name : creatable) {
    ebs_ObjectPtr object;
    // adopt hands the object made by the registry to the pointer.
    object.adopt(ebs_classId(name).create());
    EXPECT_STREQ(object->pid().name(), name);
    ebs_ObjectPtr copy = object->clone();
    // A clone must produce the same binary record as its source.
    EXPECT_EQ(ebs_recordOf(*copy, esm_IO_BINARY), ebs_recordOf(*object, esm_IO_BINARY));
    // Every empty object reads back from its own records.
    ebs_expectRoundTrip(*object);
  }
  try {
    // This class is registered, but its creation through the registry is refused.
    ebs_classId("ebs_RGBByteArr").create();
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("creation of class 'ebs_RGBByteArr' is disabled"));
  }
}

}  // namespace
}  // namespace values_test
