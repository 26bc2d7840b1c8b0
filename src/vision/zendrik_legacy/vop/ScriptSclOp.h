// vop_ScriptSclOp (class id 0x42C011): a scalar operator whose mapping is an
// arithmetic expression in one variable, x, given as text, such as a
// calibration curve applied to a classifier's raw score.
//
// The expression is interpreted by recursive descent every time map() is
// called; nothing is compiled or cached. Grammar (white space is a blank,
// TAB, CR or LF):
//   expression: term { ("+" | "-") term }      left to right
//   term:       unary [ ("*" | "/") term ]     the right operand is a whole
//                                              term: a / b / c is a / (b / c)
//   unary:      "-" term | "+" term | primary
//   primary:    number | "PI" | "x" | "(" expression ")"
//             | abs|asin|acos|atan|cos|exp|log|sin|sqrt|tan "(" expression ")"
//             | min|max|pow "(" expression { "," expression } ")"
//   number:     digits [ "." digits ] [ ("e" | "E") [ "+" | "-" ] digits ]
// Names are matched as prefixes ("cosh" is "cos" followed by "h"). All
// arithmetic is double precision with the C mathematics library; domain
// errors give the IEEE results. Brackets, functions and signs nest at most
// vop_ScriptSclOp::MAX_NESTING levels deep.
//
// Every parse failure raises ert_Error from map() with the failing function's
// signature and the rest of the text from where parsing stopped.
//
// Record (version 100): text "{", "string = " and the expression in double
// quotes, "}"; the reader also takes the bare form "{ x * 2 }", whose
// characters up to the first "}" are the expression with white space and "#"
// comments removed. Binary: the characters and a NUL.
#ifndef VISION_ZENDRIK_LEGACY_VOP_SCRIPT_SCL_OP_H_
#define VISION_ZENDRIK_LEGACY_VOP_SCRIPT_SCL_OP_H_

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vop_ScriptSclOp : public ets_ScalarOperator {
 public:
  // Nesting levels of brackets, function arguments, signs and the right
  // operands of products that one evaluation may open.
  static constexpr int32 MAX_NESTING = 200;

  vop_ScriptSclOp() {}
  vop_ScriptSclOp(const vop_ScriptSclOp& opA);
  // A copy of a vop_ScriptSclOp, or the expression of an ebs_StringObj.
  explicit vop_ScriptSclOp(const ebs_Object& objectA);
  explicit vop_ScriptSclOp(const char* expressionA) : stringE(expressionA) {}
  ~vop_ScriptSclOp() override {}

  vop_ScriptSclOp& operator=(const vop_ScriptSclOp& opA);
  // Accepts vop_ScriptSclOp (or derived), whose expression is copied, and
  // ebs_StringObj, whose string becomes the expression.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarOperator& operator=(const ets_ScalarOperator& opA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the expression.
  void free() override;

  // The expression's value at valA, rounded to float.
  float map(float valA) const override;

  const ebs_String& string() const { return stringE; }
  void string(const char* expressionA) { stringE = expressionA; }

  // The parsing functions. Each advances *sA past what it consumed; depthA
  // counts the nesting levels opened so far.
  // A sum or difference of terms, ending at the NUL, ")" or ",".
  static double parseHigh(const char** sA, double xA, int32 depthA = 0);
  // One term: a product or quotient.
  static double parseLow(const char** sA, double xA, int32 depthA = 0);
  // A bracketed expression.
  static double parseBlock(const char** sA, double xA, int32 depthA = 0);
  // A bracketed, comma-separated list of expressions.
  static ets_DoubleVec parseVec(const char** sA, double xA, int32 depthA = 0);
  // An unsigned decimal number.
  static double parseNumber(const char** sA);
  // Over blanks, TABs, CRs and LFs.
  static void skipWs(const char** sA);
  // Steps over literalA when the text begins with it.
  static bool match(const char** sA, const char* literalA);
  // A run of decimal digits as a double; countA becomes their number.
  static double parseLiteral(const char** sA, int32& countA);

 private:
  ebs_String stringE;
};

#endif  // VISION_ZENDRIK_LEGACY_VOP_SCRIPT_SCL_OP_H_
