// The operator module's frame and its scalar-side classes: the factory, the
// logistic and interpolating operators, the scalar maps and the flag
// operators, with their records in text and binary.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/FlagOp.h"
#include "vision/zendrik_legacy/vop/SclMap.h"
#include "vision/zendrik_legacy/vop/SclOp.h"
#include "vision/zendrik_legacy/vop/ScriptSclOp.h"

namespace {

using ets_test::vec;

// Shared fixture, so the class tables are registered before any test of the suite runs.
class ScalarOperatorsTest : public testing::Test {
 protected:
  // Runs once before the suite's first test, not before each test.
  static void SetUpTestSuite() {
    // Two rows of the table name bases of the graph module.
    egp_init();
    // Registers the operator module's classes; the factory test calls it again to show that a
    // second call does no harm.
    vop_init();
  }
};

// Builds an ebs_FloatArr holding the listed values in the given order.
ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  ebs_FloatArr result;
  for (float v : valuesA) result.add(v);
  return result;
}

// Reads a text record into a default-constructed T, so any key the record leaves out keeps its
// default value.
template <class T>
T readText(const std::string& textA) {
  T object;
  ebs_readText(object, textA);
  return object;
}

// Used to show how each flag operator treats an input that compares false with every number.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The 23 table rows are ids 0x42C000 to 0x42C016; row 0 is vop_NoClass, which cannot be created,
// and the loop covers the other 22.
TEST_F(ScalarOperatorsTest, FactoryBuildsEveryClassAndRefusesTheRest) {
  EXPECT_EQ(vop_numberOfClasses(), 23);
  for (uint32 id = 0x42C001; id <= 0x42C016; ++id) {
    ebs_ObjectPtr object;
    object.adopt(vop_create(id));
    // Comparing addresses checks that each object reports the very row its id selects by the low
    // 12 bits, e.g. 0x42C006 gives row 6.
    EXPECT_EQ(&object->pid(), &vop_classIdArrG[id & 0xFFF]);
  }
  const std::string create = "ert_Error ebs_Object* vop_create( uint32 classIdA ): ";
  struct Case {
    uint32 id;
    const char* message;
  };
  // The error gives the unknown id in decimal: 4374551 is 0x42C017, one past the last row.
  // 0x001006 shares the low bits of vop_LogitSclOp's id, so the message names that class but
  // creation is still refused.
  const Case cases[] = {
      {0x42C000, "creation of class 'vop_NoClass' is disabled or not implemented"},
      {0x42C017, "cannot create class of type number '4374551' class is not registred"},
      {0x001006, "creation of class 'vop_LogitSclOp' is disabled or not implemented"},
  };
  for (const Case& c : cases) {
    // The result is deleted so that an unexpected success does not leak; ebs_errorOf yields the
    // thrown text, or "no error" when nothing is thrown.
    EXPECT_EQ(ebs_errorOf([&] { delete vop_create(c.id); }), create + c.message);
  }
  vop_init();  // a second start does nothing (registering twice would fail)
}

// operator== checks only the family: any two scalar operators are equal whatever their fields,
// including a script operator, and an operator never equals a map.
TEST_F(ScalarOperatorsTest, OperatorsCompareByFamilyAndAssignOnlyTheirOwnClass) {
  vop_LogitSclOp logit(2, 1, 0, 1);
  EXPECT_TRUE(logit == vop_LogitSclOp());
  EXPECT_TRUE(logit == vop_LinInterpSclOp());
  EXPECT_TRUE(logit == vop_ScriptSclOp("x"));
  EXPECT_FALSE(logit == vop_LinSclMap());
  EXPECT_TRUE(vop_ThrFlagOp() == vop_RangeFlagOp());
  EXPECT_TRUE(vop_LinSclMap() == vop_SclMapSclOpChnSclMap());
  // Assigning from another class of the same family is refused with the class names in the
  // message, rather than copying some of the fields.
  const std::string refusal =
      "ert_Error ebs_Object& vop_LogitSclOp::operator=( const ebs_Object& objectA ) : cannot "
      "convert class 'vop_LinInterpSclOp&' into 'vop_LogitSclOp&'";
  vop_LinInterpSclOp interp;
  EXPECT_EQ(ebs_errorOf([&] { logit = static_cast<const ebs_Object&>(interp); }), refusal);
  // Assigning through the ets_ScalarOperator reference reaches the same check and fails with the
  // same message.
  ets_ScalarOperator& asOperator = logit;
  EXPECT_EQ(ebs_errorOf([&] { asOperator = interp; }), refusal);
  // An object of the operator's own class is copied, fields included.
  asOperator = vop_LogitSclOp(3, 0, 0, 1);
  EXPECT_EQ(logit.factor(), 3.0f);
  // The explicit ebs_Object constructor assigns from its argument, so building one flag operator
  // from the other raises the refusal from operator=. The extra parentheses keep the line from
  // being parsed as a function declaration.
  EXPECT_EQ(ebs_errorOf([] { vop_RangeFlagOp op((vop_ThrFlagOp())); }),
            "ert_Error ebs_Object& vop_RangeFlagOp::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vop_ThrFlagOp&' into 'vop_RangeFlagOp&'");
}

// The result is minOut + (maxOut - minOut) / (1 + e^-(factor * x + offset)). By default factor is
// 1, offset 0, minOut 0 and maxOut 1. For example, (1, 0, 2, 4) at 0 gives 2 + 2 * 0.5 = 3.
TEST_F(ScalarOperatorsTest, LogitMapsWithoutOverflow) {
  struct Case {
    vop_LogitSclOp op;
    float x;
    float expected;
  };
  const Case cases[] = {
      {vop_LogitSclOp(), 0, 0.5f},
      {vop_LogitSclOp(1, 0, 2, 4), 0, 3.0f},
      {vop_LogitSclOp(), 1000, 1.0f},
      {vop_LogitSclOp(), -1000, 0.0f},
      {vop_LogitSclOp(), std::numeric_limits<float>::infinity(), 1.0f},
      // 1 / (1 + e^-2) = 0.8807970779778823
      {vop_LogitSclOp(2, -1, 0, 1), 1.5f, 0.88079708f},
      // 10 - 20 / (1 + e^-1) with min out 10, max out -10
      {vop_LogitSclOp(-1, 0, 10, -10), -1, -4.6211715f},
  };
  // Inputs of ±1000 and infinity reach exactly 0 or 1 and never overflow.
  for (const Case& c : cases) EXPECT_EQ(c.op.map(c.x), c.expected) << c.x;
}

// The reference stores its own copy, so it stays valid after the temporary's scope ends.
TEST_F(ScalarOperatorsTest, LogitClonesThroughTheRegistryAndRecordsItsFields) {
  ebs_ObjectRef held;
  {
    vop_LogitSclOp temporary(2, -1, 0.25f, 0.75f);
    held = static_cast<const ebs_Object&>(temporary);
  }
  // Fetches the held object for row 6, which is vop_LogitSclOp, and checks that every field
  // survived the copy.
  const auto& clone = static_cast<const vop_LogitSclOp&>(held.object(vop_classIdArrG[6]));
  EXPECT_EQ(clone.factor(), 2.0f);
  EXPECT_EQ(clone.offset(), -1.0f);
  EXPECT_EQ(clone.minOut(), 0.25f);
  EXPECT_EQ(clone.maxOut(), 0.75f);

  vop_LogitSclOp op(2, -1, 0.25f, 0.75f);
  ebs_expectRoundTrip(op);
  // Each key is padded to ten characters including "= ", so the four values line up.
  EXPECT_EQ(ebs_recordOf(op, esm_IO_ASCII),
            "vop_LogitSclOp 1.00\nfactor =  2\noffset =  -1\nmin out = 0.25\nmax out = 0.75\n");
  // The binary record is the header for id 0x42C006, then the four floats raw in the same order as
  // the text keys.
  EXPECT_EQ(ebs_recordOf(op, esm_IO_BINARY), ebs_binaryHeader(0x42C006) + ebs_rawBytes(2.0f) +
                                                 ebs_rawBytes(-1.0f) + ebs_rawBytes(0.25f) +
                                                 ebs_rawBytes(0.75f));
  // Missing keys keep their values; the keys come in their order only.
  vop_LogitSclOp partial = readText<vop_LogitSclOp>("vop_LogitSclOp 1.00\noffset = 3\n");
  // The keys left out keep the defaults, factor 1 and max out 1.
  EXPECT_EQ(partial.factor(), 1.0f);
  EXPECT_EQ(partial.offset(), 3.0f);
  EXPECT_EQ(partial.maxOut(), 1.0f);
}

// Pairs are (0,10), (1,20) and (2,40). Below 0 the result is 10 and above 2 it is 40. Between keys
// it is linear, e.g. 0.25 gives 10 + 0.25 * 10 = 12.5.
TEST_F(ScalarOperatorsTest, LinInterpIsPiecewiseLinearAndConstantOutside) {
  vop_LinInterpSclOp op(floats({0, 1, 2}), floats({10, 20, 40}));
  const float inputs[] = {-5, 0, 0.5f, 1.5f, 2, 7, 0.25f};
  const float expected[] = {10, 10, 15, 30, 40, 40, 12.5f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(op.map(inputs[i]), expected[i]) << inputs[i];
  // With no pairs the result is 0; with a single pair it is that pair's value for every input.
  EXPECT_EQ(vop_LinInterpSclOp().map(3), 0.0f);
  EXPECT_EQ(vop_LinInterpSclOp(floats({5}), floats({7})).map(-100), 7.0f);
  // Equal keys: the step is taken at the key.
  vop_LinInterpSclOp step(floats({0, 1, 1, 2}), floats({0, 0, 5, 5}));
  EXPECT_EQ(step.map(0.5f), 0.0f);
  // At the shared key 1 the search lands on the later pair, so the result is already 5.
  EXPECT_EQ(step.map(1), 5.0f);
  EXPECT_EQ(step.map(1.5f), 5.0f);
}

TEST_F(ScalarOperatorsTest, LinInterpChecksSizesAndOrder) {
  // Size errors from the constructor also carry this checkConsistency prefix.
  const std::string check = "ert_Error void vop_LinInterpSclOp::checkConsistency() const:\n";
  // The constructor checks only the sizes; keys in any order are accepted.
  EXPECT_EQ(ebs_errorOf([] { vop_LinInterpSclOp op(floats({0, 1}), floats({1, 2, 3})); }),
            check + "size mismatch (2 vs. 3)");
  // Construction succeeds because only the sizes are checked. finalize then sorts the pairs by
  // key, keeping each value with its key, which gives (0,10), (1,20), (2,40) and 30 at 1.5.
  vop_LinInterpSclOp unsorted(floats({2, 0, 1}), floats({40, 10, 20}));
  EXPECT_EQ(ebs_errorOf([&] { unsorted.checkConsistency(); }),
            check + "keys must be sorted in ascending manner");
  unsorted.finalize();
  unsorted.checkConsistency();
  EXPECT_EQ(unsorted.map(1.5f), 30.0f);

  // Text forms.
  vop_LinInterpSclOp sized = readText<vop_LinInterpSclOp>(
      "vop_LinInterpSclOp 1.00\nsize = 2\n0 --> 10\n1-->20\n");
  EXPECT_EQ(sized.map(0.5f), 15.0f);
  vop_LinInterpSclOp equalKeys =
      readText<vop_LinInterpSclOp>("vop_LinInterpSclOp 1.00 { 1 --> 0 1 --> 5 }");
  EXPECT_EQ(equalKeys.keys().size(), 2);
  vop_LinInterpSclOp read;
  // The order check runs after both pairs are already stored, so the arrays keep what was read.
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(read, "vop_LinInterpSclOp 1.00 { 2 --> 1 1 --> 0 }"); }),
            check + "keys must be sorted in ascending manner");
  EXPECT_EQ(read.keys().size(), 2);  // both pairs were read
  // The bad records are, in order: a pair without "-->", a negative size, a size the data cannot
  // back, a block without "}", and a block entry that is not a number.
  for (const char* bad :
       {"vop_LinInterpSclOp 1.00\nsize = 2\n0 --> 10\n1 20\n", "vop_LinInterpSclOp 1.00\nsize = -1\n",
        "vop_LinInterpSclOp 1.00\nsize = 2000000000\n0 --> 1\n", "vop_LinInterpSclOp 1.00 { 0 --> 1",
        "vop_LinInterpSclOp 1.00 { 0 --> 1 x }"}) {
    vop_LinInterpSclOp op;
    EXPECT_NE(ebs_errorOf([&] { ebs_readText(op, bad); }), "no error") << bad;
  }
  // A binary record whose arrays differ in size.
  std::string bad = ebs_binaryHeader(0x42C005) + ebs_recordOf(floats({0, 1}), esm_IO_BINARY) +
                    ebs_recordOf(floats({1}), esm_IO_BINARY);
  vop_LinInterpSclOp binary;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(binary, bad, esm_IO_BINARY); }),
            check + "size mismatch (2 vs. 1)");
}

TEST_F(ScalarOperatorsTest, LinInterpRecords) {
  vop_LinInterpSclOp op(floats({0, 1.5f, 2}), floats({10, -20, 40}));
  // The text form gives the count, then one "key --> value" line per pair.
  EXPECT_EQ(ebs_recordOf(op, esm_IO_ASCII),
            "vop_LinInterpSclOp 1.00\nsize = 3\n0 --> 10\n1.5 --> -20\n2 --> 40\n");
  // The binary form is just the keys array followed by the values array, with no count of its own.
  EXPECT_EQ(ebs_recordOf(op, esm_IO_BINARY), ebs_binaryHeader(0x42C005) +
                                                 ebs_recordOf(op.keys(), esm_IO_BINARY) +
                                                 ebs_recordOf(op.values(), esm_IO_BINARY));
  ebs_expectRoundTrip(op);
  ebs_expectRoundTrip(vop_LinInterpSclOp());
}

// With weights (1,2,3) and offset 0.5: (1,1,1) gives 1 + 2 + 3 + 0.5 = 6.5, and (-1,0.5,2) gives
// -1 + 1 + 6 + 0.5 = 6.5.
TEST_F(ScalarOperatorsTest, LinSclMapIsADotProductPlusOffset) {
  vop_LinSclMap map(vec({1, 2, 3}), 0.5f);
  EXPECT_EQ(map.map(vec({1, 1, 1})), 6.5f);
  EXPECT_EQ(map.map(vec({-1, 0.5f, 2})), 6.5f);
  // The input must have exactly the weight vector's size; no padding or truncation is done.
  EXPECT_EQ(ebs_errorOf([&] { map.map(vec({1, 2, 3, 4})); }),
            "ert_Error float vop_LinSclMap::map( const ets_FloatVec& vecA ) const:\ninput vector "
            "size (4) deviates from expected size (3)\n");
  // The block is written with its fields on tab-indented lines; the vector's own record follows
  // its key.
  EXPECT_EQ(ebs_recordOf(map, esm_IO_ASCII),
            "vop_LinSclMap 1.00\n{\n\tvec =  " + ebs_recordOf(map.vec(), esm_IO_ASCII) +
                "\n\toffs = 0.5\n}\n");
  EXPECT_EQ(
      ebs_recordOf(map, esm_IO_BINARY),
      ebs_binaryHeader(0x42C012) + ebs_recordOf(map.vec(), esm_IO_BINARY) + ebs_rawBytes(0.5f));
  ebs_expectRoundTrip(map);
  // Block keys in any order; a missing key keeps its value.
  vop_LinSclMap read(vec({1}), 2.0f);
  ebs_readText(read, "vop_LinSclMap 1.00 { offs = -1 offs = 4 }");
  EXPECT_EQ(read.map(vec({3})), 7.0f);
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(read, "vop_LinSclMap 1.00 { offs = 1 "); })
                .find("'}' expected"),
            std::string::npos);
}

// The linear map sums (1,2) to 3, and the operator multiplies that by 10.
TEST_F(ScalarOperatorsTest, ChainAppliesTheOperatorToTheMapsValue) {
  vop_LinSclMap linear(vec({1, 1}), 0);
  vop_SclMapSclOpChnSclMap chain(linear, vop_ScriptSclOp("x*10"));
  EXPECT_EQ(chain.map(vec({1, 2})), 30.0f);
  // The round trip returns the object read back, which must map the same way.
  ebs_ObjectPtr back = ebs_expectRoundTrip(chain);
  EXPECT_EQ(static_cast<vop_SclMapSclOpChnSclMap&>(*back).map(vec({1, 2})), 30.0f);

  // Without "scl op" the map's value passes through unchanged, so the result is 3.
  vop_SclMapSclOpChnSclMap noOperator =
      readText<vop_SclMapSclOpChnSclMap>("vop_SclMapSclOpChnSclMap 1.00 { scl map = " +
                                         ebs_textOf(chain.sclMap()) + " }");
  EXPECT_EQ(noOperator.map(vec({1, 2})), 3.0f);
  ebs_expectRoundTrip(noOperator);
  // A default chain holds no map, so map raises an error instead of returning a value.
  EXPECT_EQ(ebs_errorOf([] { vop_SclMapSclOpChnSclMap().map(vec({1})); }),
            "ert_Error float vop_SclMapSclOpChnSclMap::map( const ets_FloatVec& vecA ) "
            "const:\nno scalar map ('scl map' is empty)");

  // References of the wrong kind are refused when read.
  ebs_ObjectRef logit(vop_LogitSclOp{});
  // A logit operator in "scl map" and a map in "scl op" are both refused, and the offending
  // reference is emptied.
  for (const std::string& bad :
       {"vop_SclMapSclOpChnSclMap 1.00 { scl map = " + ebs_textOf(logit) + " }",
        "vop_SclMapSclOpChnSclMap 1.00 { scl op = " + ebs_textOf(chain.sclMap()) + " }"}) {
    vop_SclMapSclOpChnSclMap read;
    std::string error = ebs_errorOf([&] { ebs_readText(read, bad); });
    EXPECT_NE(error.find("which is not a 'ets_Scalar"), std::string::npos) << error;
    EXPECT_TRUE(read.sclMap().empty() || read.sclOp().empty());
  }
}

TEST_F(ScalarOperatorsTest, RangeFlagOpReadsItsShortForms) {
  // Short forms: "inside min - max" and "outside min - max".
  vop_RangeFlagOp inside = readText<vop_RangeFlagOp>("vop_RangeFlagOp 1.00 inside 1 - 3");
  vop_RangeFlagOp outside = readText<vop_RangeFlagOp>("vop_RangeFlagOp 1.00 outside 1 - 3");
  vop_RangeFlagOp block =
      readText<vop_RangeFlagOp>("vop_RangeFlagOp 1.00 { inside = false max = 3 min = 1 }");
  // Inside means min <= x < max, so 1 is in and 3 is out. NaN is never inside, so the outside
  // operators flag it.
  const float inputs[] = {0.5f, 1, 2.5f, 3, kNaN};
  const bool expected[] = {false, true, true, false, false};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(inside.map(inputs[i]), expected[i]) << inputs[i];
    EXPECT_EQ(outside.map(inputs[i]), !expected[i]) << inputs[i];
    EXPECT_EQ(block.map(inputs[i]), !expected[i]) << inputs[i];
  }
  EXPECT_EQ(ebs_recordOf(outside, esm_IO_ASCII),
            "vop_RangeFlagOp 1.00\n{\n\tmin =    1\n\tmax =    3\n\tinside = false\n}\n");
  // The binary form is min, max, then one zero byte for inside being false.
  EXPECT_EQ(ebs_recordOf(outside, esm_IO_BINARY), ebs_binaryHeader(0x42C015) + ebs_rawBytes(1.0f) +
                                                      ebs_rawBytes(3.0f) + std::string(1, '\0'));
  ebs_expectRoundTrip(outside);
  ebs_expectRoundTrip(inside);
}

TEST_F(ScalarOperatorsTest, ThrFlagOpReadsItsShortForms) {
  vop_ThrFlagOp below = readText<vop_ThrFlagOp>("vop_ThrFlagOp 1.00 below 0.5");
  vop_ThrFlagOp above = readText<vop_ThrFlagOp>("vop_ThrFlagOp 1.00 above 0.5");
  // Block values are read case-insensitively here, so "FALSE" is accepted.
  vop_ThrFlagOp block = readText<vop_ThrFlagOp>("vop_ThrFlagOp 1.00 { above = FALSE thr = 0.5 }");
  const float inputs[] = {0.4f, 0.5f, 0.6f, kNaN};
  // "below 0.5" flags x <= 0.5, and also NaN; "above" is the exact complement.
  const bool expected[] = {true, true, false, true};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(below.map(inputs[i]), expected[i]) << inputs[i];
    EXPECT_EQ(block.map(inputs[i]), expected[i]) << inputs[i];
    EXPECT_EQ(above.map(inputs[i]), !expected[i]) << inputs[i];
  }
  EXPECT_EQ(ebs_recordOf(above, esm_IO_ASCII),
            "vop_ThrFlagOp 1.00\n{\n\tthr =   0.5\n\tabove = true\n}\n");
  EXPECT_EQ(ebs_recordOf(above, esm_IO_BINARY),
            ebs_binaryHeader(0x42C014) + ebs_rawBytes(0.5f) + std::string(1, '\1'));
  ebs_expectRoundTrip(below);
  vop_ThrFlagOp read;
  // A key with no "= value" makes the read fail.
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(read, "vop_ThrFlagOp 1.00 { thr = 1 above }"); }),
            "no error");
}

}  // namespace
