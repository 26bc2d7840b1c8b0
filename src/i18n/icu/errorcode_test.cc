/*
 * A fresh code passes assertSuccess, and a code set to a failure ends the process with the error's
 * name.
 */
#include "i18n/icu/errorcode.h"

#include "gtest/gtest.h"

namespace q3icu {
namespace errorcode_test {

TEST(ErrorCodeTest, SuccessPassesAndFailureEndsWithTheErrorName) {
  ErrorCode ok;
  EXPECT_FALSE(ok.isFailure());
  ok.assertSuccess();

  EXPECT_DEATH(
      {
        ErrorCode failed;
        failed.set(U_ILLEGAL_ARGUMENT_ERROR);
        failed.assertSuccess();
      },
      "U_ILLEGAL_ARGUMENT_ERROR");
}

}  // namespace errorcode_test
}  // namespace q3icu
