// The linear least-squares estimator and its result.
#include "vision/zendrik_legacy/est/LinearEstimator.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace linear_estimator_test {
namespace {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using ets_test::vecArr;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;

// est_init() from the class registry header runs once, before the suite's first test, not before
// each test.
class LinearEstimatorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { est_init(); }
};

// This is the signature prefix of analyze's error texts; the nullptr check below compares a whole
// message built as "ert_Error " + prefix + reason.
const char* const kAnalyze =
    "est_LinearEstimator::analyze( const ets_FloatVecArr& inVecArrA, const ets_FloatVecArr& "
    "outVecArrA, bool ): ";

TEST_F(LinearEstimatorTest, NormalEquations) {
  const est_LinearEstimator estimator;
  const ets_FloatVecArr in = vecArr({vec({1}), vec({2}), vec({3})});
  const ets_FloatVecArr out = vecArr({vec({2}), vec({4}), vec({6})});
  bool ok = false;
  // Centring subtracts the means first: inputs 1, 2, 3 have mean 2 and outputs 2, 4, 6 have mean
  // 4, which leaves the pairs (-1, -2), (0, 0) and (1, 2), with slope 2 and one independent
  // direction.
  est_FloatLinEstResult centred = estimator.analyze(in, out, true, &ok);
  EXPECT_TRUE(ok);
  EXPECT_THAT(values(centred.inOffsetE), ElementsAre(2));
  EXPECT_THAT(values(centred.outOffsetE), ElementsAre(4));
  EXPECT_THAT(values(centred.matE), ElementsAre(ElementsAre(2)));
  EXPECT_EQ(centred.rankE, 1.0f);
  // Without centring no intercept is needed either; the offsets are zeros.
  est_FloatLinEstResult plain = estimator.analyze(in, out, false, &ok);
  EXPECT_TRUE(ok);
  EXPECT_THAT(values(plain.matE), ElementsAre(ElementsAre(2)));
  EXPECT_THAT(values(plain.inOffsetE), ElementsAre(0));
  // analyze takes its inputs by const reference and leaves them unchanged, unlike zeroMean at the
  // end of RefusedExamples, which centres in place.
  EXPECT_THAT(values(in), ElementsAre(ElementsAre(1), ElementsAre(2), ElementsAre(3)));

  // y = M x + c with M = [[1, 2], [3, -1], [0, 1]], c = (1, 0, -2).
  const ets_FloatVecArr xs = vecArr({vec({0, 0}), vec({1, 0}), vec({0, 1}), vec({2, 3})});
  ets_FloatVecArr ys(xs.size());
  for (int32 i = 0; i < xs.size(); ++i) {
    // The outputs are built exactly from the model, and the four inputs still span the plane after
    // centring, so the fit must recover M and, through the offsets, c.
    ys[i] = mat({{1, 2}, {3, -1}, {0, 1}}) * xs[i] + vec({1, 0, -2});
  }
  est_FloatLinEstResult fit = estimator.analyze(xs, ys, true, &ok);
  EXPECT_TRUE(ok);
  EXPECT_THAT(values(fit.matE), ElementsAre(ElementsAre(FloatNear(1, 1e-5), FloatNear(2, 1e-5)),
                                            ElementsAre(FloatNear(3, 1e-5), FloatNear(-1, 1e-5)),
                                            ElementsAre(FloatNear(0, 1e-5), FloatNear(1, 1e-5))));
  for (int32 i = 0; i < xs.size(); ++i) {
    // A result maps x to matE (x - inOffsetE) + outOffsetE, and every example must come back this
    // way.
    ets_FloatVec mapped = fit.matE * (xs[i] - fit.inOffsetE) + fit.outOffsetE;
    for (int32 k = 0; k < 3; ++k) EXPECT_NEAR(mapped[k], ys[i][k], 1e-4) << i << k;
  }

  // Identical inputs make the normal matrix singular: the rows stay zero.
  est_FloatLinEstResult singular = estimator.analyze(vecArr({vec({1, 1}), vec({1, 1})}),
                                                     vecArr({vec({1}), vec({1})}), false, &ok);
  EXPECT_FALSE(ok);
  // matE has one row per output element and one column per input element, so one output of two
  // inputs gives a 1 x 2 matrix, which stays zero when ok is false.
  EXPECT_THAT(values(singular.matE), ElementsAre(ElementsAre(0, 0)));
}

TEST_F(LinearEstimatorTest, SingularValueFitKeepsTheRank) {
  const est_LinearEstimator estimator;
  const ets_FloatVecArr in = vecArr({vec({1, 0}), vec({0, 1e-7f}), vec({-1, 0})});
  const ets_FloatVecArr out = vecArr({vec({1}), vec({0}), vec({-1})});
  // A nullptr flag is accepted here. After centring, the second input element varies only by about
  // 1e-7, so its singular value relative to the first falls far below 0.01 and only one direction
  // is kept, with weight 0 on that element.
  est_FloatLinEstResult fit = estimator.analyzeSVD(in, out, true, nullptr, 0.01f, 2);
  EXPECT_EQ(fit.rankE, 1.0f);
  EXPECT_THAT(values(fit.matE), ElementsAre(ElementsAre(FloatNear(1, 1e-5), FloatNear(0, 1e-5))));
  ASSERT_EQ(fit.relSingularValuesE.size(), 2);
  EXPECT_FLOAT_EQ(fit.relSingularValuesE[0], 1.0f);
  EXPECT_LT(fit.relSingularValuesE[1], 1e-5f);

  // A last argument of 0 keeps no direction at all, which gives rank 0 and a zero matrix.
  est_FloatLinEstResult none = estimator.analyzeSVD(in, out, true, nullptr, 0.01f, 0);
  EXPECT_EQ(none.rankE, 0.0f);
  EXPECT_THAT(values(none.matE), ElementsAre(ElementsAre(0, 0)));

  // Full rank on independent inputs: the least-squares line y = 2 x + 1.
  est_FloatLinEstResult line =
      estimator.analyzeSVD(vecArr({vec({0}), vec({1}), vec({2})}),
                           vecArr({vec({1}), vec({3}), vec({5})}), true, nullptr, 0.01f, 5);
  EXPECT_EQ(line.rankE, 1.0f);
  EXPECT_THAT(values(line.matE), ElementsAre(ElementsAre(FloatNear(2, 1e-5))));
  // The output offset is the output mean 3 and the input mean is 1, so the intercept 1 follows as
  // 3 - 2 x 1.
  EXPECT_THAT(values(line.outOffsetE), ElementsAre(3));
}

TEST_F(LinearEstimatorTest, RefusedExamples) {
  const est_LinearEstimator estimator;
  // ok starts true and is checked after the loop, because the refused calls raise before they
  // write the flag.
  bool ok = true;
  struct Case {
    ets_FloatVecArr in;
    ets_FloatVecArr out;
    const char* message;
  };
  // Unequal counts (3 against 2) and zero examples are refused with analyze's full signature. Size
  // mismatches name the first vector whose size differs from vector 0 of its own array.
  const Case cases[] = {
      {vecArr({vec({1}), vec({2}), vec({3})}), vecArr({vec({1}), vec({2})}),
       "ert_RangeError est_LinearEstimator::analyze( const ets_FloatVecArr& inVecArrA, const "
       "ets_FloatVecArr& outVecArrA, bool ): input and output vector arrays have different size "
       "( 3 != 2 )"},
      {ets_FloatVecArr(), ets_FloatVecArr(),
       "ert_RangeError est_LinearEstimator::analyze( const ets_FloatVecArr& inVecArrA, const "
       "ets_FloatVecArr& outVecArrA, bool ): cannot estimate mapping with 0 examples"},
      {vecArr({vec({1, 2}), vec({3})}), vecArr({vec({1}), vec({2})}),
       "vector 1 has 1 elements, not 2: sizes do not fit"},
      {vecArr({vec({1}), vec({3})}), vecArr({vec({1}), vec({2, 3})}),
       "vector 1 has 2 elements, not 1: sizes do not fit"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(ebs_errorOf([&] { estimator.analyze(c.in, c.out, false, &ok); }),
                HasSubstr(c.message));
    // analyzeSVD must raise the same texts, so its refusals also carry analyze's signature.
    EXPECT_THAT(ebs_errorOf([&] { estimator.analyzeSVD(c.in, c.out, true, nullptr, 0.1f, 1); }),
                HasSubstr(c.message));
  }
  EXPECT_TRUE(ok);
  // analyze needs a flag: with nullptr it raises even for one valid example.
  EXPECT_EQ(ebs_errorOf(
                [&] { estimator.analyze(vecArr({vec({1})}), vecArr({vec({1})}), false, nullptr); }),
            std::string("ert_Error ") + kAnalyze + "no flag for the success of the fit");

  ets_FloatVecArr in = vecArr({vec({1}), vec({3})});
  ets_FloatVecArr out = vecArr({vec({1})});
  ets_FloatVec inMean;
  ets_FloatVec outMean;
  EXPECT_THAT(ebs_errorOf([&] { estimator.zeroMean(in, out, inMean, outMean); }),
              HasSubstr("1 output vectors for 2 input vectors: sizes do not fit"));
  out = vecArr({vec({1}), vec({5})});
  estimator.zeroMean(in, out, inMean, outMean);
  // zeroMean centres both arrays in place and returns the means: inputs 1 and 3 have mean 2 and
  // become -1 and 1, and outputs 1 and 5 have mean 3.
  EXPECT_THAT(values(in), ElementsAre(ElementsAre(-1), ElementsAre(1)));
  EXPECT_THAT(values(outMean), ElementsAre(3));
}

TEST_F(LinearEstimatorTest, RecordsAssignmentsAndPointers) {
  const est_LinearEstimator estimator;
  // The estimator holds no data, so its record is only the class header, with the version in text
  // and class id 0xC006 in binary.
  EXPECT_EQ(ebs_recordOf(estimator, esm_IO_ASCII),
            "est_LinearEstimator est_LinearEstimator version = 1.00 \n");
  EXPECT_EQ(ebs_recordOf(estimator, esm_IO_BINARY), ebs_binaryHeader(0xC006));
  ebs_expectRoundTrip(estimator);

  bool ok = false;
  est_FloatLinEstResult result =
      estimator.analyze(vecArr({vec({1, 0}), vec({2, 1}), vec({0, 3})}),
                        vecArr({vec({1}), vec({0}), vec({2})}), true, &ok);
  // The text record gives a labelled line per member in the order input offset, output offset,
  // matrix; the binary record is the 0xC005 header followed by the three member records.
  EXPECT_EQ(ebs_recordOf(result, esm_IO_ASCII),
            "est_FloatLinEstResult est_FloatLinEstResult version = 1.00 \nin offset vector =  " +
                ebs_textOf(result.inOffsetE) +
                "\nout offset vector = " + ebs_textOf(result.outOffsetE) +
                "\nmatrix =            " + ebs_textOf(result.matE) + "\n");
  EXPECT_EQ(ebs_recordOf(result, esm_IO_BINARY),
            ebs_binaryHeader(0xC005) + ebs_recordOf(result.inOffsetE, esm_IO_BINARY) +
                ebs_recordOf(result.outOffsetE, esm_IO_BINARY) +
                ebs_recordOf(result.matE, esm_IO_BINARY));
  ebs_ObjectPtr back = ebs_expectRoundTrip(result);
  EXPECT_TRUE(*back == result);
  // The rank is not part of the record.
  EXPECT_EQ(static_cast<est_FloatLinEstResult&>(*back).rankE, 0.0f);
  // Raising the version above 1.00 or renaming the output offset label must make reading fail with
  // the given text.
  ebs_expectEditsRefused(result, {{"version = 1.00", "version = 1.01", "higher version number"},
                                  {"out offset", "output offset", "expected"}});

  est_FloatLinEstResult copy;
  // Assignment through the ebs_Object base also copies rankE, which the record does not carry; two
  // independent input directions give rank 2.
  copy = static_cast<const ebs_Object&>(result);
  EXPECT_TRUE(copy == result);
  EXPECT_EQ(copy.rankE, 2.0f);
  EXPECT_FALSE(copy == estimator);
  // Each class refuses to be assigned an object of the other class and names the class it got.
  EXPECT_EQ(ebs_errorOf([&] { copy = static_cast<const ebs_Object&>(estimator); }),
            "ert_Error ebs_Object& est_FloatLinEstResult::operator=( const ebs_Object& objectA ): "
            "cannot assign class 'est_LinearEstimator'");
  est_LinearEstimator other;
  // Estimators carry no state, so any two compare equal.
  EXPECT_TRUE(other == static_cast<const ebs_Object&>(estimator));
  EXPECT_FALSE(other == static_cast<const ebs_Object&>(result));
  EXPECT_EQ(ebs_errorOf([&] { other = static_cast<const ebs_Object&>(result); }),
            "ert_Error ebs_Object& est_LinearEstimator::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'est_FloatLinEstResult&' into 'est_LinearEstimator&'");
  // free empties the matrix but leaves rankE as it was.
  copy.free();
  EXPECT_EQ(copy.matE.height(), 0);
  EXPECT_EQ(copy.rankE, 2.0f);

  est_FloatLinEstResultPtr resultPtr;
  ebs_ObjectPtr held;
  held.adopt(new est_FloatLinEstResult(result));
  // A typed pointer assigned from an ebs_ObjectPtr shares the held object when the class fits, and
  // raises otherwise.
  resultPtr = held;
  EXPECT_EQ(resultPtr.ptr(), held.ptr());
  est_LinearEstimatorPtr estimatorPtr;
  EXPECT_EQ(ebs_errorOf([&] { estimatorPtr = held; }),
            "ert_Error est_LinearEstimatorPtr& est_LinearEstimatorPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot convert class 'est_FloatLinEstResult*' to "
            "'est_LinearEstimator*'");
  resultPtr = ebs_ObjectPtr();
  EXPECT_TRUE(resultPtr.null());
  const std::string record = ebs_recordOf(result, esm_IO_BINARY);
  esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
  // load builds a new result from the binary record in memory.
  resultPtr.load(in);
  EXPECT_TRUE(*resultPtr == result);
}

}  // namespace
}  // namespace linear_estimator_test
