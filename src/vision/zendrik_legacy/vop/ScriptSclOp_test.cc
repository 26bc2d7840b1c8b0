// The expression operator: values of the grammar's constructs, every parse
// error with its exact message, nesting and digit runs from outside input,
// and the record's keyed and bare forms.
#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ScriptSclOp.h"

namespace {

class ScriptSclOpTest : public testing::Test {
 protected:
  // Runs once for the suite, before any test builds an operator or reads a record.
  static void SetUpTestSuite() {
    // Two rows of the table name bases of the graph module.
    egp_init();
    vop_init();
  }
};

// Each call builds a new operator and parses the expression afresh for the single value.
float eval(const std::string& expressionA, float xA) {
  return vop_ScriptSclOp(expressionA.c_str()).map(xA);
}

// ebs_errorOf gives the message of the raised error prefixed "ert_Error ", or "no error" when the
// call raises none.
std::string errorOf(const std::string& expressionA, float xA = 0.0f) {
  return ebs_errorOf([&] { eval(expressionA, xA); });
}

TEST_F(ScriptSclOpTest, EvaluatesTheGrammar) {
  struct Case {
    const char* expression;
    float x;
    float expected;
  };
  // Each expected value is the float nearest the double result, so exact comparison holds: "2/4*2"
  // is 2/(4*2) = 0.25, and "2*asin(1)" gives pi rounded to 3.1415927f.
  const Case cases[] = {
      // Products and quotients group from the right, sums from the left.
      {"2/4*2", 0, 0.25f},
      {"8/2/2", 0, 8.0f},
      {"2*3/4", 0, 1.5f},
      {"2-3-4", 0, -5.0f},
      {"1 + 2 * 3", 0, 7.0f},
      {"(1+2)*3", 0, 9.0f},
      // A sign takes the whole following term.
      {"-2*3", 0, -6.0f},
      {"2*-3", 0, -6.0f},
      {"--x", 2, 2.0f},
      {"1 - -x", 2, 3.0f},
      {"+x", 5, 5.0f},
      {"PI", 0, 3.1415927f},
      {"x*x+1", 3, 10.0f},
      {"abs(x)", -2, 2.0f},
      {" sqrt ( x ) ", 4, 2.0f},
      {"\tsqrt\r\n(\nx\t)", 9, 3.0f},
      {"min(3, x, 1)", 2, 1.0f},
      {"max(x)", 7, 7.0f},
      {"max(1, x, 3)", 2, 3.0f},
      {"pow(2, 10)", 0, 1024.0f},
      {"exp(1)", 0, 2.7182817f},
      {"log(exp(2))", 0, 2.0f},
      {"2*asin(1)", 0, 3.1415927f},
      {"acos(0)*2", 0, 3.1415927f},
      {"atan(1)*4", 0, 3.1415927f},
      {"sin(PI/2)+cos(0)", 0, 2.0f},
      {"tan(0)", 0, 0.0f},
      // Numbers.
      {"1.5e2", 0, 150.0f},
      {"2E-1", 0, 0.2f},
      {"2.5e+1", 0, 25.0f},
      {"3e", 0, 3.0f},
      {"1.", 0, 1.0f},
      {"007", 0, 7.0f},
      {"12345678901234567890", 0, 1.2345679e19f},
      {"0.0000000000000000000000000000001", 0, 1e-31f},
      {"0.1234567890123456789012345", 0, 0.12345679f},
  };
  for (const Case& c : cases) {
    // The expression goes into the failure message so a failing case names itself.
    EXPECT_EQ(eval(c.expression, c.x), c.expected) << c.expression;
  }
}

TEST_F(ScriptSclOpTest, DomainErrorsGiveTheIeeeResults) {
  // A division by zero gives infinity; in "-1/x" the sign takes the whole quotient, -(1/0) =
  // -infinity.
  EXPECT_EQ(eval("1/0", 0), std::numeric_limits<float>::infinity());
  EXPECT_EQ(eval("-1/x", 0), -std::numeric_limits<float>::infinity());
  // NaN never equals itself, so NaN results are checked with isnan.
  EXPECT_TRUE(std::isnan(eval("log(-1)", 0)));
  EXPECT_TRUE(std::isnan(eval("sqrt(x)", -4)));
  EXPECT_TRUE(std::isnan(eval("asin(2)", 0)));
}

TEST_F(ScriptSclOpTest, ParseErrorsCarryTheirFunctionAndTheRestOfTheText) {
  const std::string low = "ert_Error double vop_ScriptSclOp::parseLow( const char** sA, double xA ):\n";
  const std::string high =
      "ert_Error double vop_ScriptSclOp::parseHigh( const char** sA, double xA ):\n";
  const std::string block =
      "ert_Error double vop_ScriptSclOp::parseBlock( const char** sA, double xA ):\n";
  const std::string vec =
      "ert_Error ets_DoubleVec vop_ScriptSclOp::parseVec( const char** sA, double xA ):\n";
  struct Case {
    const char* expression;
    std::string message;
  };
  // The position is the rest of the text where parsing stopped: "" stops at once, "ab(x)" at its
  // start since a failed name match does not move, "cosh(x)" after "cos", and "pow(2)" after its
  // closing bracket, at the end.
  const Case cases[] = {
      {"", low + "parse error at position ''"},
      {".5", low + "parse error at position '.5'"},
      {")", low + "parse error at position ')'"},
      {"P", low + "parse error at position 'P'"},
      {"2*y", low + "parse error at position 'y'"},
      {"ab(x)", low + "parse error at position 'ab(x)'"},
      {"2^3", high + "invalid termination at position '^3'"},
      {"2 x", high + "invalid termination at position 'x'"},
      {"sin x", block + "parse error at position 'x'\n'(' expected\n"},
      {"cosh(x)", block + "parse error at position 'h(x)'\n'(' expected\n"},
      {"(x", block + "parse error at position ''\n')' expected\n"},
      {"(1, 2)", block + "parse error at position ', 2)'\n')' expected\n"},
      {"min 3", vec + "parse error at position '3'\n'(' expected\n"},
      {"max(1, 2", vec + "parse error at position ''\n')' expected\n"},
      {"pow(2)", low + "parse error at position ''\npow requires two arguments\n"},
      {"pow(1, 2, 3) + 1",
       low + "parse error at position ' + 1'\npow requires two arguments\n"},
      {"1)",
       "ert_Error float vop_ScriptSclOp::map( float valA ) const:\nPremature completion of "
       "expression '1)' at ')'.\nPossibly a closing bracket is missing."},
      {"1, 2",
       "ert_Error float vop_ScriptSclOp::map( float valA ) const:\nPremature completion of "
       "expression '1, 2' at ', 2'.\nPossibly a closing bracket is missing."},
  };
  // Each message must match in full, the reporting function's signature included.
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(c.expression), c.message) << c.expression;
  }
}

TEST_F(ScriptSclOpTest, NestingIsCappedInsteadOfExhaustingTheStack) {
  const int32 cap = vop_ScriptSclOp::MAX_NESTING;
  // Just inside the cap every construct still evaluates.
  EXPECT_EQ(eval(std::string(cap - 1, '(') + "x" + std::string(cap - 1, ')'), 2), 2.0f);
  // 199 signs, an odd count, leave x negated: -2.
  EXPECT_EQ(eval(std::string(cap - 1, '-') + "x", 2), -2.0f);
  // Beyond it the parse error names the rest of the text from where the
  // nesting got too deep (long messages are cut, so the huge cases check
  // the beginning).
  const std::string low = "ert_Error double vop_ScriptSclOp::parseLow( const char** sA, double xA ):\n";
  // The 200th '(' opens depth 200, where parseLow stops, so of 300 brackets the last 100 remain in
  // the message.
  EXPECT_EQ(errorOf(std::string(cap + 100, '(')),
            low + "parse error at position '" + std::string(100, '(') + "'");
  EXPECT_EQ(errorOf(std::string(cap + 100, '-') + "x"),
            low + "parse error at position '" + std::string(100, '-') + "x'");
  // rfind from position 0 returns 0 exactly when the message starts with the given text.
  EXPECT_EQ(errorOf(std::string(10000, '(')).rfind(low + "parse error at position '((((", 0), 0u);
  EXPECT_EQ(errorOf(std::string(100000, '-') + "x").rfind(low + "parse error at position '----", 0),
            0u);
  std::string nestedMin;
  // Each "min(" adds a level through parseVec, so 5000 of them stop at the cap.
  for (int32 i = 0; i < 5000; ++i) nestedMin += "min(";
  EXPECT_EQ(errorOf(nestedMin).rfind(low + "parse error at position 'min(", 0), 0u);
  std::string product = "x";
  // Each "*x" deepens the right-recursive product by one level, so 5001 factors also reach the
  // cap.
  for (int32 i = 0; i < 5000; ++i) product += "*x";
  EXPECT_EQ(errorOf(product).rfind(low + "parse error at position 'x*x", 0), 0u);
}

TEST_F(ScriptSclOpTest, LongDigitRunsKeepTheirValue) {
  // Fraction digits beyond what a double holds no longer count.
  EXPECT_EQ(eval("0." + std::string(400, '3'), 0), 0.33333334f);
  // Fifteen nines are kept, 1.999999999999999, which rounds to 2.0f.
  EXPECT_EQ(eval("1." + std::string(400, '9'), 0), 2.0f);
  // The 400 zeros count as fraction digits, so the 1 is scaled by 10^-402, which underflows to
  // zero.
  EXPECT_EQ(eval("0." + std::string(400, '0') + "1", 0), 0.0f);
  // 25 and its zeros stay exact up to 2.5e15 at 46 fraction digits, giving 2.5e15 * 10^-46 =
  // 2.5e-31.
  EXPECT_EQ(eval("0." + std::string(30, '0') + "25" + std::string(400, '0'), 0), 2.5e-31f);
  // Integer and exponent digits overflow to infinity as IEEE arithmetic does.
  EXPECT_EQ(eval(std::string(400, '9'), 0), std::numeric_limits<float>::infinity());
  EXPECT_EQ(eval("1e" + std::string(400, '9'), 0), std::numeric_limits<float>::infinity());
  EXPECT_EQ(eval("1e-" + std::string(400, '9'), 0), 0.0f);
}

TEST_F(ScriptSclOpTest, ParsingFunctionsAdvanceTheCursor) {
  const char* text = "12.5e1 rest";
  const char* cursor = text;
  EXPECT_EQ(vop_ScriptSclOp::parseNumber(&cursor), 125.0);
  // parseNumber stops at the blank, six characters in.
  EXPECT_EQ(cursor, text + 6);
  int32 count = 0;
  cursor = "0042x";
  EXPECT_EQ(vop_ScriptSclOp::parseLiteral(&cursor, count), 42.0);
  // parseLiteral counts leading zeros among its digits, so "0042" gives 42 with a count of 4.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(*cursor, 'x');
  cursor = "maxi";
  EXPECT_FALSE(vop_ScriptSclOp::match(&cursor, "min"));
  // The failed match left the cursor in place, so "max" is tried on the same text and leaves "i".
  EXPECT_TRUE(vop_ScriptSclOp::match(&cursor, "max"));
  EXPECT_STREQ(cursor, "i");
  cursor = "(1, x*2, 3) tail";
  ets_DoubleVec values = vop_ScriptSclOp::parseVec(&cursor, 5.0);
  ASSERT_EQ(values.size(), 3);
  EXPECT_EQ(values[1], 10.0);
  // parseVec stops right after ')' without skipping the blank that follows.
  EXPECT_STREQ(cursor, " tail");
}

TEST_F(ScriptSclOpTest, ConstructsFromAStringObjectOnly) {
  // An ebs_StringObj's string becomes the expression.
  EXPECT_EQ(vop_ScriptSclOp(ebs_StringObj(ebs_String("x+1"))).map(1.0f), 2.0f);
  vop_ScriptSclOp copy(vop_ScriptSclOp("x*3"));
  EXPECT_EQ(copy.map(2.0f), 6.0f);
  // Through the ebs_Object overload an operator of the same class is copied.
  vop_ScriptSclOp fromObject(static_cast<const ebs_Object&>(copy));
  EXPECT_STREQ(fromObject.string().cStr(), "x*3");
  // Any other class is refused with a conversion error naming both classes.
  EXPECT_EQ(ebs_errorOf([] { vop_ScriptSclOp op((ebs_IntObj(3))); }),
            "ert_Error ebs_Object& vop_ScriptSclOp::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vop_ScriptSclOp&'");
  copy.free();
  EXPECT_STREQ(copy.string().cStr(), "");
}

TEST_F(ScriptSclOpTest, RecordsInKeyedAndBareForm) {
  vop_ScriptSclOp op("x * 2");
  // The exact ASCII record: header line, block, and the expression quoted after "string = ".
  EXPECT_EQ(ebs_recordOf(op, esm_IO_ASCII), "vop_ScriptSclOp 1.00\n{\n\tstring = \"x * 2\"\n}\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(op);
  EXPECT_STREQ(static_cast<vop_ScriptSclOp&>(*back).string().cStr(), "x * 2");
  // The empty expression must also survive a round trip.
  ebs_expectRoundTrip(vop_ScriptSclOp());

  struct Case {
    const char* record;
    const char* expression;
  };
  // The bare form drops white space and "#" comments and ignores what follows its "}"; "{}" gives
  // the empty expression. Each read starts from "old" to show the previous expression is replaced.
  const Case cases[] = {
      {"vop_ScriptSclOp 1.00 { string = \"x * 2\" }", "x * 2"},
      {"vop_ScriptSclOp 1.00\n{x * 2}", "x*2"},
      {"vop_ScriptSclOp 1.00\n{\n\tx *  # doubled\n\t2\n} max(1)", "x*2"},
      {"vop_ScriptSclOp 1.00 {}", ""},
  };
  for (const Case& c : cases) {
    vop_ScriptSclOp read("old");
    ebs_readText(read, c.record);
    EXPECT_STREQ(read.string().cStr(), c.expression) << c.record;
  }
  vop_ScriptSclOp bare;
  ebs_readText(bare, "vop_ScriptSclOp 1.00\n{x * 2}");
  EXPECT_EQ(bare.map(3.0f), 6.0f);

  // Rejected: a bare form without "}", a "}" inside a comment, a keyed record without "}", and
  // version 1.01.
  for (const char* bad : {"vop_ScriptSclOp 1.00\n{x * 2", "vop_ScriptSclOp 1.00\n{ # }",
                          "vop_ScriptSclOp 1.00 { string = \"x\"", "vop_ScriptSclOp 1.01 {x}"}) {
    vop_ScriptSclOp read;
    EXPECT_NE(ebs_errorOf([&] { ebs_readText(read, bad); }), "no error") << bad;
  }
  vop_ScriptSclOp unterminated;
  // The unterminated bare form reports the reader's "'}' expected".
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(unterminated, "vop_ScriptSclOp 1.00\n{x * 2"); })
                .find("'}' expected"),
            std::string::npos);
}

}  // namespace
