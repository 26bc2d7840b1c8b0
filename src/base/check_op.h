// The failure text of two-operand checks: "<a> == <b> (<value of a> vs.
// <value of b>)". Shared by the fatal CHECK_EQ family (base/logging.h) and
// the return checks RET_CHECK_EQ family
// (util/task/contrib/status_macros/ret_check.h). Text is made only when a
// comparison fails.
#ifndef BASE_CHECK_OP_H_
#define BASE_CHECK_OP_H_

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>

#include "absl/base/optimization.h"

namespace base {
namespace logging_internal {

// Writes `v` the way a failed comparison prints it: characters as quoted
// letters or as their numbers, text pointers as their text, null pointers as
// "nullptr"; everything else with its stream operator.
template <typename T>
void MakeCheckOpValueString(std::ostream* os, const T& v) {
  (*os) << v;
}
void MakeCheckOpValueString(std::ostream* os, char v);
void MakeCheckOpValueString(std::ostream* os, signed char v);
void MakeCheckOpValueString(std::ostream* os, unsigned char v);
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t);
void MakeCheckOpValueString(std::ostream* os, const char* v);
void MakeCheckOpValueString(std::ostream* os, const signed char* v);
void MakeCheckOpValueString(std::ostream* os, const unsigned char* v);
inline void MakeCheckOpValueString(std::ostream* os, char* v) {
  MakeCheckOpValueString(os, static_cast<const char*>(v));
}
inline void MakeCheckOpValueString(std::ostream* os, signed char* v) {
  MakeCheckOpValueString(os, static_cast<const signed char*>(v));
}
inline void MakeCheckOpValueString(std::ostream* os, unsigned char* v) {
  MakeCheckOpValueString(os, static_cast<const unsigned char*>(v));
}

// Builds "<text> (<a> vs. <b>)".
class CheckOpMessageBuilder {
 public:
  // Starts the text with `comparison` and " (".
  explicit CheckOpMessageBuilder(const char* comparison);
  CheckOpMessageBuilder(const CheckOpMessageBuilder&) = delete;
  CheckOpMessageBuilder& operator=(const CheckOpMessageBuilder&) = delete;
  ~CheckOpMessageBuilder();

  // The stream for the first value.
  std::ostream* ForVar1() { return stream_; }
  // Writes " vs. " and returns the stream for the second value.
  std::ostream* ForVar2();
  // Writes ")" and returns the whole text; the caller owns it.
  std::string* NewString();

 private:
  std::ostringstream* stream_;
};

// The failure text of a comparison of `a` and `b` written as `comparison`,
// whether or not the comparison holds; the caller owns the result.
template <typename A, typename B>
std::string* MakeCheckOpString(const A& a, const B& b, const char* comparison) {
  CheckOpMessageBuilder builder(comparison);
  MakeCheckOpValueString(builder.ForVar1(), a);
  MakeCheckOpValueString(builder.ForVar2(), b);
  return builder.NewString();
}

// Check_EQImpl(a, b, text) and its siblings: null when the comparison holds,
// else MakeCheckOpString(a, b, text). The operands are compared as written,
// so comparing signed with unsigned values is the caller's choice.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#define FK_DEFINE_CHECK_OP_IMPL_(name, op)                                 \
  template <typename A, typename B>                                        \
  inline std::string* name##Impl(const A& a, const B& b,                   \
                                 const char* comparison) {                 \
    if (ABSL_PREDICT_TRUE(a op b)) return nullptr;                         \
    return MakeCheckOpString(a, b, comparison);                            \
  }
FK_DEFINE_CHECK_OP_IMPL_(Check_EQ, ==)
FK_DEFINE_CHECK_OP_IMPL_(Check_NE, !=)
FK_DEFINE_CHECK_OP_IMPL_(Check_LT, <)
FK_DEFINE_CHECK_OP_IMPL_(Check_LE, <=)
FK_DEFINE_CHECK_OP_IMPL_(Check_GT, >)
FK_DEFINE_CHECK_OP_IMPL_(Check_GE, >=)
#undef FK_DEFINE_CHECK_OP_IMPL_
#pragma GCC diagnostic pop

}  // namespace logging_internal
}  // namespace base

#endif  // BASE_CHECK_OP_H_
