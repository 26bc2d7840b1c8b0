// Linear discriminant analysis.
#include "vision/zendrik_legacy/est/LDA.h"

#include <cmath>
#include <initializer_list>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace lda_test {
namespace {

using ets_test::values;
using ets_test::vec;
using ets_test::vecArr;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;

class LdaTest : public testing::Test {
 protected:
  // est_init runs once for the whole suite, before any test.
  static void SetUpTestSuite() { est_init(); }
};

// The classes as a collection, one vector array each.
ebs_ObjectArr classes(std::initializer_list<ets_FloatVecArr> classesA) {
  ebs_ObjectArr result;
  // Each add() appends an element, and the assignment places one class's vector array in it.
  for (const ets_FloatVecArr& vectors : classesA) result.add() = vectors;
  return result;
}

TEST_F(LdaTest, OneDimensionalClasses) {
  est_LDA lda;
  EXPECT_TRUE(lda.analyze(classes({vecArr({vec({0}), vec({2})}), vecArr({vec({4}), vec({6})})})));
  EXPECT_THAT(values(ebs_FloatArr(lda.sizeArrE)), ElementsAre(2, 2));
  EXPECT_THAT(values(lda.avgArrE), ElementsAre(ElementsAre(1), ElementsAre(5)));
  EXPECT_THAT(values(lda.avgE), ElementsAre(3));
  // Classes {0, 2} and {4, 6} have means 1 and 5; each of the four deviations is 1 in size, so Sw
  // is 4 / 4 = 1.
  EXPECT_THAT(values(lda.swMatE), ElementsAre(ElementsAre(1)));
  // Both classes hold half the vectors and lie 2 from the mean 3, so Sb is 0.5 * 4 + 0.5 * 4 = 4;
  // with Sw = 1 the single value is 4 / 1.
  EXPECT_THAT(values(lda.sbMatE), ElementsAre(ElementsAre(4)));
  EXPECT_THAT(values(lda.eigenValueArrE), ElementsAre(4));
  // Only the magnitude is checked, since an eigenvector may come back with either sign.
  EXPECT_EQ(std::fabs(lda.eigenVectorMatE[0][0]), 1.0f);

  // The mean is that of the class means; Sb weighs each class by its share
  // of the vectors: (2/3 + 1/3) 4.5^2. Sw = (1 + 1 + 0) / 3.
  EXPECT_TRUE(lda.analyze(classes({vecArr({vec({0}), vec({2})}), vecArr({vec({10})})})));
  EXPECT_THAT(values(lda.avgE), ElementsAre(5.5f));
  EXPECT_THAT(values(lda.sbMatE), ElementsAre(ElementsAre(FloatNear(20.25f, 1e-5))));
  EXPECT_THAT(values(lda.swMatE), ElementsAre(ElementsAre(FloatNear(2.0f / 3, 1e-6))));
}

TEST_F(LdaTest, DirectionsSolveTheGeneralisedProblemInDecreasingOrder) {
  est_LDA lda;
  lda.analyze(classes({vecArr({vec({0, 0}), vec({2, 0}), vec({0, 1}), vec({1, 3})}),
                       vecArr({vec({4, 1}), vec({6, 2}), vec({5, 4})}),
                       vecArr({vec({1, 5}), vec({0, 6}), vec({2, 7})})}));
  ASSERT_EQ(lda.eigenValueArrE.size(), 2);
  // Two directions in two dimensions, with the values in strictly decreasing order.
  EXPECT_GT(lda.eigenValueArrE[0], lda.eigenValueArrE[1]);
  // Row k is a direction w with Sb w = mu_k Sw w.
  for (int32 k = 0; k < 2; ++k) {
    const ets_FloatVec& w = lda.eigenVectorMatE[k];
    ets_FloatVec sb = lda.sbMatE * w;
    ets_FloatVec sw = lda.swMatE * w;
    float mu = lda.eigenValueArrE[k];
    // The tolerance grows with mu, because single precision loses absolute accuracy as the value
    // grows.
    for (int32 i = 0; i < 2; ++i) EXPECT_NEAR(sb[i], mu * sw[i], 1e-4 * (1 + mu)) << k << i;
  }
}

TEST_F(LdaTest, RefusalsLeaveTheFieldsAlone) {
  est_LDA lda;
  lda.analyze(classes({vecArr({vec({0}), vec({2})}), vecArr({vec({4}), vec({6})})}));
  // The ASCII record of a finished analysis, compared after each refusal.
  const std::string before = ebs_recordOf(lda, esm_IO_ASCII);
  ebs_ObjectArr withNumber = classes({vecArr({vec({0}), vec({1})})});
  // An integer object as the second element makes class 1 the one that is not a vector array.
  withNumber.add() = ebs_IntObj(3);
  struct Case {
    ebs_ObjectArr classArr;
    const char* message;
  };
  const Case cases[] = {
      {ebs_ObjectArr(), "classArrA is empty"},
      {withNumber, "class 1 is held in a 'ebs_IntObj', not in an ets_FloatVecArr"},
      {classes({vecArr({vec({1})}), ets_FloatVecArr()}), "class 1 has no vectors"},
      {classes({vecArr({vec({1})}), vecArr({vec({1}), vec({1, 2})})}),
       "vector 1 has 2 elements, not 1: sizes do not fit"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(ebs_errorOf([&] { lda.analyze(c.classArr); }),
                HasSubstr(std::string("bool est_LDA::analyze( const ebs_ObjectCollection& "
                                      "classArrA ): ") +
                          c.message));
    // Every refusal must leave the record exactly as it was, which holds because analyze assigns
    // its fields only at the end.
    EXPECT_EQ(ebs_recordOf(lda, esm_IO_ASCII), before);
  }
}

TEST_F(LdaTest, RecordsAndComparison) {
  est_LDA lda;
  lda.analyze(classes({vecArr({vec({0, 1}), vec({2, 0})}), vecArr({vec({4, 4}), vec({6, 5})}),
                       vecArr({vec({3, 9})})}));
  const std::string text = ebs_recordOf(lda, esm_IO_ASCII);
  // The 31 characters are "est_LDA 1.00" with its line feed (13) and the padded first label (18).
  EXPECT_EQ(text.substr(0, 31), "est_LDA 1.00\nsize arr =        ");
  for (const char* key :
       {"\navg =             ", "\navg arr =         ", "\nsb mat =          ",
        "\nsw mat =          ", "\neigen value arr = ", "\neigen vector mat = "}) {
    EXPECT_THAT(text, HasSubstr(key));
  }
  // The values are written before the vectors, the order read expects.
  EXPECT_LT(text.find("eigen value arr"), text.find("eigen vector mat"));
  ebs_ObjectPtr back = ebs_expectRoundTrip(lda);
  const est_LDA& read = static_cast<const est_LDA&>(*back);
  EXPECT_TRUE(read.eigenVectorMatE == lda.eigenVectorMatE);
  EXPECT_TRUE(read.swMatE == lda.swMatE);
  EXPECT_TRUE(read.sizeArrE == lda.sizeArrE);

  // Any two analyses compare equal; copies take every field.
  EXPECT_TRUE(est_LDA() == lda);
  EXPECT_FALSE(est_LDA() == ebs_IntObj(1));
  est_LDA copy(static_cast<const ebs_Object&>(lda));
  // The copy from ebs_Object carries every field, so both binary records match.
  EXPECT_EQ(ebs_recordOf(copy, esm_IO_BINARY), ebs_recordOf(lda, esm_IO_BINARY));
  EXPECT_EQ(
      ebs_errorOf([&] { copy = ebs_IntObj(1); }),
      "ert_Error ebs_Object& est_LDA::operator=( const ebs_Object& objectA ) : cannot convert "
      "class 'ebs_IntObj&' into 'est_LDA&'");
  // free empties the arrays, as the two size checks below confirm.
  copy.free();
  EXPECT_EQ(copy.eigenValueArrE.size(), 0);
  EXPECT_EQ(copy.avgArrE.size(), 0);
}

}  // namespace
}  // namespace lda_test
