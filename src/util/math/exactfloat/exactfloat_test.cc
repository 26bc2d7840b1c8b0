#include "util/math/exactfloat/exactfloat.h"

#include "gtest/gtest.h"

namespace {

TEST(ExactFloatDeathTest, UnimplementedStopsTheProcess) {
  EXPECT_DEATH(ExactFloat::Unimplemented(), "Unimplemented ExactFloat method called");
}

}  // namespace
