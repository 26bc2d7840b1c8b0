/*
 * Evaluates a text expression in one variable by recursive descent over the stored string each
 * time map() runs, and reads and writes that string as a record. map hands a cursor into the
 * string to parseHigh, which sums terms read by parseLow. parseLow reads signs, numbers, x, PI and
 * function calls, and folds products by recursing; parseBlock and parseVec read bracketed
 * arguments through the shared bracketed helper. The parsing functions are static and share only
 * the cursor, which each advances past what it consumed, and a depth count that parseLow checks
 * against MAX_NESTING.
 */
#include "vision/zendrik_legacy/vop/ScriptSclOp.h"

#include <math.h>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/Record.h"

namespace {

constexpr int32 kScriptSclOpVersion = 100;
constexpr double kPi = 3.141592653589793;

// Fraction digits are summed as an integer in a double; beyond 2^53 the sum
// would no longer be exact, and the digits after that cannot change the
// value of a double anyway.
constexpr double kExactIntegerLimit = 9007199254740992.0;

// The function names put into parse error messages; the tests compare these texts exactly.
const char* const kParseHigh = "double vop_ScriptSclOp::parseHigh( const char** sA, double xA )";
const char* const kParseLow = "double vop_ScriptSclOp::parseLow( const char** sA, double xA )";
const char* const kParseBlock = "double vop_ScriptSclOp::parseBlock( const char** sA, double xA )";
const char* const kParseVec =
    "ets_DoubleVec vop_ScriptSclOp::parseVec( const char** sA, double xA )";

bool isDigit(char charA) { return charA >= '0' && charA <= '9'; }

// Its name is tried by match as a prefix at the cursor, and apply gets the value of the bracketed
// argument that follows.
struct Function {
  const char* name;
  double (*apply)(double);
};

// The one-argument functions, in the order their names are tried.
const Function kFunctions[] = {
    {"abs", [](double vA) { return vA < -vA ? -vA : vA; }},
    {"asin", [](double vA) { return asin(vA); }},
    {"acos", [](double vA) { return acos(vA); }},
    {"atan", [](double vA) { return atan(vA); }},
    {"cos", [](double vA) { return cos(vA); }},
    {"exp", [](double vA) { return exp(vA); }},
    {"log", [](double vA) { return log(vA); }},
    {"sin", [](double vA) { return sin(vA); }},
    {"sqrt", [](double vA) { return sqrt(vA); }},
    {"tan", [](double vA) { return tan(vA); }},
};

// Shared by text where no primary starts and by the nesting cap: an empty expression gives
// position '' and "2*y" gives position 'y'.
[[noreturn]] void parseLowError(const char* restA) {
  throw ert_Error("%s:\nparse error at position '%s'", kParseLow, restA);
}

// "(", what bodyA parses, ")"; a missing bracket is functionA's parse
// error.
template <class Body>
auto bracketed(const char** sA, const char* functionA, Body bodyA) {
  // White space before '(' is skipped so "sqrt ( x )" parses; white space before ')' is already
  // gone because parseLow ends by skipping it.
  vop_ScriptSclOp::skipWs(sA);
  if (**sA != '(') {
    // Also reached when a function name matched only as a prefix: "cosh(x)" reads "cos" and then
    // finds 'h'.
    throw ert_Error("%s:\nparse error at position '%s'\n'(' expected\n", functionA, *sA);
  }
  ++*sA;
  auto value = bodyA();
  // The body's parseHigh stops at NUL, ')' or ','; a ',' inside plain brackets, as in "(1, 2)",
  // ends up here.
  if (**sA != ')') {
    throw ert_Error("%s:\nparse error at position '%s'\n')' expected\n", functionA, *sA);
  }
  ++*sA;
  return value;
}

}  // namespace

vop_ScriptSclOp::vop_ScriptSclOp(const vop_ScriptSclOp& opA)
    : ert_RefCounter(), ets_ScalarOperator(opA), stringE(opA.stringE) {}

vop_ScriptSclOp::vop_ScriptSclOp(const ebs_Object& objectA) { *this = objectA; }

vop_ScriptSclOp& vop_ScriptSclOp::operator=(const vop_ScriptSclOp& opA) {
  ets_ScalarOperator::operator=(opA);
  stringE = opA.stringE;
  return *this;
}

// A vop_ScriptSclOp is copied whole; a string object replaces only the expression; any other class
// is refused with an error naming both classes.
ebs_Object& vop_ScriptSclOp::operator=(const ebs_Object& objectA) {
  if (const vop_ScriptSclOp* op = ebs_objectAs<vop_ScriptSclOp>(objectA, pid())) {
    return *this = *op;
  }
  if (const ebs_StringObj* text = ebs_objectAs<ebs_StringObj>(objectA, ebs_classIdArrG[0x1B])) {
    stringE = text->value();
    return *this;
  }
  ebs_refuseConversion("ebs_Object& vop_ScriptSclOp::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

// Routed through the ebs_Object overload, so a scalar operator of another class meets the same
// check.
ets_ScalarOperator& vop_ScriptSclOp::operator=(const ets_ScalarOperator& opA) {
  operator=(static_cast<const ebs_Object&>(opA));
  return *this;
}

const ebs_ClassId& vop_ScriptSclOp::pid() const { return vop_classIdArrG[0x11]; }

esm_OutStream& vop_ScriptSclOp::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kScriptSclOpVersion);
  ebs_beginBlock(outA);
  if (outA.ascii()) outA.write("string = ");
  stringE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vop_ScriptSclOp::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kScriptSclOpVersion);
  if (!inA.ascii()) return stringE.readBlock(inA);
  inA.check("{");
  // When the key is absent, the text after "{" is taken as a bare expression.
  if (inA.take("string")) {
    inA.check("=");
    stringE.readBlock(inA);
    inA.check("}");
    return inA;
  }
  // The bare expression: every character up to the first "}", without white
  // space and comments.
  esm_cws(inA);
  // Cleared first so the characters read replace the previous expression instead of appending to
  // it.
  stringE = "";
  // Ends at the first "}", so a bare expression cannot contain one; whatever follows it stays in
  // the stream.
  while (!inA.take("}")) {
    if (inA._eof()) inA.parseError("'}' expected");
    stringE += static_cast<char>(inA.get());
  }
  return inA;
}

void vop_ScriptSclOp::free() { stringE = ""; }

float vop_ScriptSclOp::map(float valA) const {
  const char* s = stringE.cStr();
  double value = parseHigh(&s, valA);
  // Inside brackets parseHigh may stop at ')' or ','; at the top level such a leftover, as in "1)"
  // or "1, 2", means the brackets do not balance.
  if (*s != 0) {
    throw ert_Error(
        "%s:\nPremature completion of expression '%s' at '%s'.\nPossibly a closing bracket is "
        "missing.",
        "float vop_ScriptSclOp::map( float valA ) const", stringE.cStr(), s);
  }
  return static_cast<float>(value);
}

// Terms are folded left to right in a loop, so "2-3-4" is (2-3)-4 = -5, and a long sum does not
// raise depthA.
double vop_ScriptSclOp::parseHigh(const char** sA, double xA, int32 depthA) {
  skipWs(sA);
  double value = parseLow(sA, xA, depthA);
  while (**sA == '-' || **sA == '+') {
    char op = *(*sA)++;
    double term = parseLow(sA, xA, depthA);
    value = op == '-' ? value - term : value + term;
  }
  // Any other character means an operator the grammar lacks, as in "2^3", or two operands side by
  // side, as in "2 x".
  if (**sA != 0 && **sA != ')' && **sA != ',') {
    throw ert_Error("%s:\ninvalid termination at position '%s'", kParseHigh, *sA);
  }
  return value;
}

double vop_ScriptSclOp::parseLow(const char** sA, double xA, int32 depthA) {
  skipWs(sA);
  // Deeper nesting would only exhaust the stack.
  if (depthA >= MAX_NESTING) parseLowError(*sA);
  double value = 0;
  char first = **sA;
  if (first == '(') {
    value = parseBlock(sA, xA, depthA + 1);
  } else if (first == '+' || first == '-') {
    ++*sA;
    double term = parseLow(sA, xA, depthA + 1);
    return first == '-' ? -term : term;
  } else if (isDigit(first)) {
    value = parseNumber(sA);
  } else if (first == 'P' && (*sA)[1] == 'I') {
    *sA += 2;
    value = kPi;
  } else if (first == 'x') {
    ++*sA;
    value = xA;
  } else if (match(sA, "max")) {
    value = parseVec(sA, xA, depthA + 1).max();
  } else if (match(sA, "min")) {
    value = parseVec(sA, xA, depthA + 1).min();
  } else if (match(sA, "pow")) {
    ets_DoubleVec arguments = parseVec(sA, xA, depthA + 1);
    // The error points past the closing bracket, since parseVec has already consumed the list.
    if (arguments.size() != 2) {
      throw ert_Error("%s:\nparse error at position '%s'\npow requires two arguments\n",
                      kParseLow, *sA);
    }
    value = pow(arguments[0], arguments[1]);
  } else {
    // Names are tried in table order and the first prefix match wins; a name without a following
    // '(' fails in parseBlock.
    const Function* function = nullptr;
    for (const Function& candidate : kFunctions) {
      if (match(sA, candidate.name)) {
        function = &candidate;
        break;
      }
    }
    // A failed match leaves the cursor where it was, so "ab(x)" is reported from its start.
    if (function == nullptr) parseLowError(*sA);
    value = function->apply(parseBlock(sA, xA, depthA + 1));
  }
  skipWs(sA);
  // The right operand is a whole recursive term, so products group from the right: "8/2/2" is
  // 8/(2/2) = 8 and "2/4*2" is 2/(4*2) = 0.25. Each factor adds a nesting level.
  while (**sA == '/' || **sA == '*') {
    char op = *(*sA)++;
    double factor = parseLow(sA, xA, depthA + 1);
    value = op == '/' ? value / factor : value * factor;
  }
  return value;
}

double vop_ScriptSclOp::parseBlock(const char** sA, double xA, int32 depthA) {
  return bracketed(sA, kParseBlock, [&] { return parseHigh(sA, xA, depthA); });
}

// All elements are parsed at the same depth; an empty list "()" fails in parseLow at ')'.
ets_DoubleVec vop_ScriptSclOp::parseVec(const char** sA, double xA, int32 depthA) {
  return bracketed(sA, kParseVec, [&] {
    ets_DoubleVec values;
    values.add(parseHigh(sA, xA, depthA));
    while (**sA == ',') {
      ++*sA;
      values.add(parseHigh(sA, xA, depthA));
    }
    return values;
  });
}

double vop_ScriptSclOp::parseNumber(const char** sA) {
  int32 count = 0;
  double value = parseLiteral(sA, count);
  // Fraction digits are summed as an integer and scaled once: "0.25" gives 25 * 10^-2 = 0.25, and
  // "1." gives no digits and adds 0.
  if (**sA == '.') {
    ++*sA;
    double fraction = 0;
    int32 fractionDigits = 0;
    bool full = false;
    for (; isDigit(**sA); ++*sA) {
      double next = fraction * 10 + (**sA - '0');
      // Once set, the flag skips every later digit without counting it, so 400 threes keep 16 of
      // them: 0.3333333333333333.
      full = full || next > kExactIntegerLimit;
      if (full) continue;
      fraction = next;
      ++fractionDigits;
    }
    value += fraction * exp10(-static_cast<double>(fractionDigits));
  }
  if (**sA == 'e' || **sA == 'E') {
    ++*sA;
    double sign = 1;
    if (**sA == '-' || **sA == '+') sign = *(*sA)++ == '-' ? -1 : 1;
    double exponent = parseLiteral(sA, count);
    // Applied after the fraction, so "12.5e1" is 125; missing exponent digits give 0, so "3e" is
    // 3; an exponent too long for a double makes the value infinite, or zero when negative.
    value *= exp10(sign * exponent);
  }
  return value;
}

void vop_ScriptSclOp::skipWs(const char** sA) {
  while (**sA == ' ' || **sA == '\t' || **sA == '\r' || **sA == '\n') ++*sA;
}

// Compares until the literal ends or a character differs; the text's NUL differs from every
// literal character. On failure the cursor is untouched; on success it moves past the literal
// only, so "maxi" matches "max" and leaves "i".
bool vop_ScriptSclOp::match(const char** sA, const char* literalA) {
  int32 i = 0;
  while (literalA[i] != 0 && (*sA)[i] == literalA[i]) ++i;
  if (literalA[i] != 0) return false;
  *sA += i;
  return true;
}

// The run has no length limit: more digits than a double holds reach infinity, as 400 nines do.
double vop_ScriptSclOp::parseLiteral(const char** sA, int32& countA) {
  double value = 0;
  countA = 0;
  for (; isDigit(**sA); ++*sA, ++countA) value = value * 10 + (**sA - '0');
  return value;
}
