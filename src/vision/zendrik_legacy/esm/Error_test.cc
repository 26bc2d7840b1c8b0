/*
 * Checks how the esm error classes prefix their messages, how they are caught, and how they
 * assign.
 */
#include "vision/zendrik_legacy/esm/Error.h"

#include "gtest/gtest.h"

namespace {

// Each class starts its formatted message with its own name and a space. Even the subclasses that
// are not about a missing file do this, so the prefix comes from the class and not from the text.
TEST(EsmErrorTest, EachClassBeginsWithItsOwnName) {
  const char* const format = "%s: (File '%s') File not found";
  struct Case {
    const esm_Error& error;
    const char* expected;
  };
  const Case cases[] = {
      {esm_Error(format, "f()", "a"), "esm_Error f(): (File 'a') File not found"},
      {esm_NotFoundError(format, "f()", "a"), "esm_NotFoundError f(): (File 'a') File not found"},
      {esm_AccessError(format, "f()", "a"), "esm_AccessError f(): (File 'a') File not found"},
      {esm_HandleError(format, "f()", "a"), "esm_HandleError f(): (File 'a') File not found"},
      {esm_BoundsError(format, "f()", "a"), "esm_BoundsError f(): (File 'a') File not found"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.error.msg(), c.expected);
}

// A thrown subclass caught as ert_Error still reports its own name. Assigning an esm_Error copies
// that error's message, with its "esm_Error" prefix, while the target keeps its class name.
TEST(EsmErrorTest, CaughtByTheBaseClassesAndAssignedFromThem) {
  try {
    throw esm_NotFoundError("gone");
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.name(), "esm_NotFoundError");
  }
  esm_AccessError access;
  access = esm_Error("plain");
  EXPECT_STREQ(access.msg(), "esm_Error plain");
  EXPECT_STREQ(access.name(), "esm_AccessError");
}

}  // namespace
