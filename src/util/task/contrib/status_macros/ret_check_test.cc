/*
 * Tests the RET_CHECK macros and their slow path. It checks the exact message texts and that a
 * failed check returns INTERNAL from the enclosing function, carrying its source location. It also
 * checks that the failure hook runs only on failure and that the abort flag makes a failure fatal.
 */
#include "util/task/contrib/status_macros/ret_check.h"

#include <string>

#include "absl/flags/flag.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/statusor.h"

namespace util {
namespace {

using internal_status_macros_ret_check::RetCheckFailSlowPath;

constexpr SourceLocation kAt = SourceLocation::DoNotInvokeDirectly(42, "a/b");

// Turns the builder into a Status and returns only its message text.
std::string Message(StatusBuilder builder) {
  return std::string(Status(std::move(builder)).message());
}

TEST(RetCheckTest, SlowPathTexts) {
  // Every piece ends with a space, so text streamed afterwards follows without a separator.
  EXPECT_EQ(Message(RetCheckFailSlowPath(kAt)), "RET_CHECK failure (a/b:42) ");
  EXPECT_EQ(Message(RetCheckFailSlowPath(kAt, "x > 0") << "more"),
            "RET_CHECK failure (a/b:42) x > 0 more");
  EXPECT_EQ(Message(RetCheckFailSlowPath(
                kAt, internal_status_macros_ret_check::MakeCheckOpString(
                         3, 4, "a == b"))),
            "RET_CHECK failure (a/b:42) a == b (3 vs. 4) ");
  EXPECT_THAT(Message(RetCheckFailSlowPath(kAt, "f()", NotFoundError("m"))),
              ::testing::EndsWith(" f() returned generic::not_found: m "));
  Status status = RetCheckFailSlowPath(kAt);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.GetSourceLocations().back().line(), 42u);
}

// The RET_CHECK_EQ below sits two lines after this one, so its reported line is computed here.
constexpr int kCheckEqLine = __LINE__ + 2;
Status CheckEq(int a, int b) {
  RET_CHECK_EQ(a, b) << "extra";
  return OkStatus();
}

StatusOr<int> CheckAll(int* p) {
  RET_CHECK(p != nullptr);
  RET_CHECK_NE(*p, 0);
  RET_CHECK_LT(*p, 10);
  RET_CHECK_LE(*p, 9);
  RET_CHECK_GT(*p, -10);
  RET_CHECK_GE(*p, -9);
  // The macro stringifies the whole ternary, so the failure message ends with its tail
  // "OkStatus()" followed by " returned ".
  RET_CHECK_OK(*p == 5 ? NotFoundError("five") : OkStatus());
  return *p;
}

Status CheckNull(const int* p) {
  // A pointer compared with nullptr is printed against the text "nullptr".
  RET_CHECK_EQ(p, nullptr);
  return OkStatus();
}

// Needs no return statement, because the macro itself returns the builder.
Status AlwaysFails() { RET_CHECK_FAIL() << "unreachable"; }

TEST(RetCheckTest, MacrosGiveTheStandardTexts) {
  EXPECT_TRUE(CheckEq(3, 3).ok());
  Status failed = CheckEq(3, 4);
  EXPECT_EQ(failed.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(failed.message(),
            "RET_CHECK failure (util/task/contrib/status_macros/ret_check_test.cc:" +
                std::to_string(kCheckEqLine) + ") a == b (3 vs. 4) extra");

  int value = 3;
  // 3 passes every check and is returned.
  EXPECT_EQ(*CheckAll(&value), 3);
  EXPECT_THAT(std::string(CheckAll(nullptr).status().message()),
              ::testing::HasSubstr(") p != nullptr "));
  value = 12;
  // 12 first fails RET_CHECK_LT, and the message shows both values.
  EXPECT_THAT(std::string(CheckAll(&value).status().message()),
              ::testing::HasSubstr(") *p < 10 (12 vs. 10) "));
  value = 5;
  // 5 passes all the comparisons and fails only at RET_CHECK_OK.
  EXPECT_THAT(std::string(CheckAll(&value).status().message()),
              ::testing::EndsWith("OkStatus() returned generic::not_found: five "));
  int other = 1;
  EXPECT_THAT(std::string(CheckNull(&other).message()), ::testing::EndsWith(" vs. nullptr) "));
  EXPECT_THAT(std::string(AlwaysFails().message()), ::testing::EndsWith(") unreachable"));
}

int hook_calls = 0;
void CountingHook(SourceLocation) { ++hook_calls; }

TEST(RetCheckTest, FailureHookIsCalledFirst) {
  internal_status_macros_ret_check::SetRetCheckFailureHook(&CountingHook);
  (void)CheckEq(1, 2);
  (void)CheckEq(1, 1);
  internal_status_macros_ret_check::SetRetCheckFailureHook(nullptr);
  // Only the failing call reached the hook; it is reset before the check so later tests add no
  // calls.
  EXPECT_EQ(hook_calls, 1);
}

TEST(RetCheckDeathTest, AbortFlagMakesFailuresFatal) {
  absl::SetFlag(&FLAGS_ret_check_abort_on_failure, true);
  EXPECT_DEATH((void)CheckEq(3, 4),
               "INTERNAL: RET_CHECK failure .*a == b \\(3 vs. 4\\) extra");
  // Resetting the flag makes later tests log at ERROR again instead of aborting.
  absl::SetFlag(&FLAGS_ret_check_abort_on_failure, false);
}

}  // namespace
}  // namespace util
