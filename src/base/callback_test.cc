/*
 * Tests the single-run defaults of Closure, the fatal reports for a repeated callback and for a
 * failed down-cast, and the duplicate-global-symbol check.
 */
#include "base/callback.h"

#include "base/casts.h"
#include "base/global_symbols.h"
#include "gtest/gtest.h"

namespace {

class CountingClosure : public Closure {
 public:
  void Run() override { ++runs; }
  int runs = 0;
};

TEST(ClosureTest, IsSingleRunUnlessItsTypeSaysOtherwise) {
  CountingClosure closure;
  EXPECT_FALSE(closure.IsRepeatable());
  // Must return without ending the process.
  closure.CheckIsRepeatable();
  Closure* base_pointer = &closure;
  base_pointer->Run();
  EXPECT_EQ(closure.runs, 1);
}

TEST(FatalReportsDeathTest, RepeatingASingleRunCallbackEndsTheProcess) {
  // The message must carry the "base/callback" location and the name that was passed in.
  EXPECT_DEATH(CallbackUtils_::FailIsRepeatable("callback"),
               "base/callback.*A callback made with NewCallback\\(\\) is not "
               "a repeatable callback!");
}

// Declared inside this file's unnamed namespace, so their type_info names demangle with the
// "(anonymous namespace)::" prefix.
class Foo {};
namespace shapes {
class Square {};
}  // namespace shapes

TEST(FatalReportsDeathTest, BadDownCastNamesTheDemangledType) {
  // The mangled name of a class Foo at namespace scope.
  EXPECT_DEATH(casts_internal::BadDownCastCrash("base", "3Foo"),
               "down_cast failed \\(actual type = Foo\\)");
  // typeid(...).name() gives the mangled form, which the crash report demangles.
  EXPECT_DEATH(casts_internal::BadDownCastCrash("shape", typeid(Foo).name()),
               "casts:[0-9]+\\] shape: down_cast failed \\(actual type = "
               "\\(anonymous namespace\\)::Foo\\)");
  EXPECT_DEATH(
      casts_internal::BadDownCastCrash("ctx", typeid(shapes::Square).name()),
      "ctx: down_cast failed \\(actual type = "
      "\\(anonymous namespace\\)::shapes::Square\\)");
  // A name the demangler cannot read is shown as it is.
  EXPECT_DEATH(casts_internal::BadDownCastCrash("ctx", "not a type!"),
               "ctx: down_cast failed \\(actual type = not a type!\\)");
}

TEST(GlobalSymbolsTest, ASingleCopyHasNoDuplicates) {
  EXPECT_FALSE(base::TESSELOx_HasDuplicateGlobalSymbols());
}

}  // namespace
