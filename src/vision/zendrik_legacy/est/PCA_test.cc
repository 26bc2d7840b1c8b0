// Principal component analysis and its results.
#include "vision/zendrik_legacy/est/PCA.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace pca_test {
namespace {

using ets_test::values;
using ets_test::vec;
using ets_test::vecArr;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;

// Runs est_init once for the whole suite instead of before every test.
class PcaTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { est_init(); }
};

// A reference dynamic_cast throws std::bad_cast when the result is not a float result, so a wrong
// result type fails the test at once.
const est_FloatPCAResult& floatResult(const est_PCAResult& resultA) {
  return dynamic_cast<const est_FloatPCAResult&>(resultA);
}

// A result of the float type that is no est_FloatPCAResult.
class ForeignResult : public est_PCAResult {
 public:
  // Reports the float type without being an est_FloatPCAResult, so it reaches the base class's
  // float accessors and FloatPCAResult's type-checked assignment.
  est_PCAResultType pcaResultType() const override { return est_FLOAT_PCA_RESULT; }
};

TEST_F(PcaTest, MeanCovarianceAndOrderedEigenvectors) {
  est_PCA pca;
  // Points (0, 0) and (2, 0): mean (1, 0), deviations (-1, 0) and (1, 0), squared sum 2 over n - 1
  // = 1 gives variance 2 on x and 0 elsewhere.
  const est_FloatPCAResult& two = floatResult(pca.analyze(vecArr({vec({0, 0}), vec({2, 0})})));
  EXPECT_THAT(values(two.meanVec()), ElementsAre(1, 0));
  EXPECT_THAT(values(two.covarianceMat()), ElementsAre(ElementsAre(2, 0), ElementsAre(0, 0)));
  EXPECT_THAT(values(two.eigenValueArr()), ElementsAre(2, 0));
  // Eigenvalues come largest first; the first eigenvector lies on the x axis, but its sign is not
  // fixed, hence fabs.
  EXPECT_EQ(std::fabs(two.eigenVectorMat()[0][0]), 1.0f);
  EXPECT_EQ(two.eigenVectorMat()[0][1], 0.0f);

  // Deviations (-2, -3), (0, -1), (2, 4) over n - 1 = 2: [[4, 7], [7, 13]],
  // whose eigenvalues are (17 +- sqrt(277)) / 2.
  const est_FloatPCAResult& three =
      floatResult(pca.analyze(vecArr({vec({1, 2}), vec({3, 4}), vec({5, 9})})));
  EXPECT_THAT(values(three.meanVec()), ElementsAre(3, 5));
  EXPECT_THAT(values(three.covarianceMat()), ElementsAre(ElementsAre(4, 7), ElementsAre(7, 13)));
  const double root = std::sqrt(277.0);
  EXPECT_THAT(values(three.eigenValueArr()),
              ElementsAre(FloatNear((17 + root) / 2, 1e-4), FloatNear((17 - root) / 2, 1e-4)));
  // Checks C v = lambda v against the covariance [[4, 7], [7, 13]] and unit length, because an
  // eigenvector's sign is not fixed.
  for (int32 k = 0; k < 2; ++k) {
    const ets_FloatVec& v = three.eigenVectorMat()[k];
    float lambda = three.eigenValueArr()[k];
    EXPECT_NEAR(4 * v[0] + 7 * v[1], lambda * v[0], 1e-4) << k;
    EXPECT_NEAR(7 * v[0] + 13 * v[1], lambda * v[1], 1e-4) << k;
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1], 1.0, 1e-5) << k;
  }

  // Data taken as centred keep a zero mean.
  const est_FloatPCAResult& centred =
      floatResult(pca.analyze(vecArr({vec({1, 1}), vec({-1, -1})}), true));
  EXPECT_THAT(values(centred.meanVec()), ElementsAre(0, 0));
  // Around the kept zero mean, (1, 1) and (-1, -1) each add [[1, 1], [1, 1]]; the sum over n - 1 =
  // 1 gives [[2, 2], [2, 2]], with eigenvalues 4 and 0.
  EXPECT_THAT(values(centred.covarianceMat()), ElementsAre(ElementsAre(2, 2), ElementsAre(2, 2)));
  EXPECT_THAT(values(centred.eigenValueArr()), ElementsAre(FloatNear(4, 1e-5), FloatNear(0, 1e-5)));
}

TEST_F(PcaTest, RefusalsAndTheAbstractResult) {
  est_PCA pca;
  est_PCAResultPtr kept;
  // Keeps the address of the first result, to tell whether a later failing call replaces it.
  kept = &pca.analyze(vecArr({vec({0, 0}), vec({2, 0})}));
  // Vectors of another size than the first are refused before the result
  // changes.
  EXPECT_THAT(ebs_errorOf([&] {
                pca.analyze(vecArr({vec({1, 2}), vec({3})}));
              }),
              HasSubstr("est_PCA::analyze( const ets_FloatVecArr& floatVecArrA ) const: vector 1 "
                        "has 1 elements, not 2: sizes do not fit"));
  // A size mismatch leaves the earlier result in place.
  EXPECT_EQ(&pca.result(), kept.ptr());
  EXPECT_EQ(ebs_errorOf([&] {
              pca.analyze(vecArr({vec({1, 2})}));
            }),
            "ert_Error est_PCAResult& est_PCA::analyze( const ets_FloatVecArr& floatVecArrA ) "
            "const: cannot compute variances with only 1 elements, at least 2 vectors are needed");
  // A single vector, unlike a size mismatch, replaces the result with an empty one whose mean has
  // no elements.
  EXPECT_NE(&pca.result(), kept.ptr());
  EXPECT_EQ(floatResult(pca.result()).meanVec().size(), 0);
  // The covariance needs a mean of the vectors' size.
  EXPECT_THAT(ebs_errorOf([&] {
                pca.covarianceMatrix(vecArr({vec({1}), vec({2})}));
              }),
              HasSubstr("sizes do not fit"));

  est_PCAResultPtr created;
  // An unknown type value fails while being formatted, and the pointer stays null.
  EXPECT_EQ(ebs_errorOf([&] { created.create(static_cast<est_PCAResultType>(2)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, est_PCAResultType "
            "pcaResultTypeA ): undefined jet type");
  EXPECT_TRUE(created.null());
  created.create(est_FLOAT_PCA_RESULT);
  EXPECT_EQ(created->pid().id(), 0xC001u);
  // An empty ASCII stream; loading a result pointer is refused whatever the stream holds.
  esm_InMemStream nothing("", 0, esm_IO_ASCII);
  EXPECT_EQ(ebs_errorOf([&] { created.load(nothing); }),
            "ert_NotImplementedError esm_InStream& est_PCAResultPtr::load( esm_InStream& inA ): "
            "not implemented");

  ForeignResult foreign;
  const est_PCAResult& constForeign = foreign;
  EXPECT_EQ(ebs_errorOf([&] {
              const ets_FloatMat& vectors = constForeign;
              (void)vectors;
            }),
            "ert_NotImplementedError est_PCAResult::operator const ets_FloatMat&() const: instance "
            "FloatPCAResult contains no float valued data");
  EXPECT_EQ(ebs_errorOf([&] { foreign.eigenValueArr(ebs_FloatArr()); }),
            "ert_NotImplementedError void est_PCAResult::eigenValueArr( const ebs_FloatArr& ): "
            "instance FloatPCAResult contains no float valued data");
  // Assignment checks the source's real class rather than the type it reports, so the foreign
  // result is rejected while the copy from kept compares equal below.
  EXPECT_EQ(ebs_errorOf([&] { *created = foreign; }),
            "ert_Error est_PCAResult& est_FloatPCAResult::operator=( const est_PCAResult& "
            "pcaResultA ): cannot copy pca result of type 'FloatPCAResult'");
  *created = *kept;
  EXPECT_TRUE(floatResult(*created) == floatResult(*kept));
  // Converting a result to ebs_FloatArr yields its eigenvalue array itself, not a copy.
  EXPECT_EQ(&static_cast<const ebs_FloatArr&>(*kept), &floatResult(*kept).eigenValueArr());
}

TEST_F(PcaTest, Records) {
  est_PCA pca;
  EXPECT_EQ(ebs_textOf(pca), "");
  esm_OutMemStream binary(esm_IO_BINARY);
  pca.write(binary);
  // An empty analyser writes four zero bytes in binary, and those four bytes load back into a
  // non-null object.
  EXPECT_EQ(ebs_bytesOf(binary), std::string(4, '\0'));
  est_PCAPtr loaded;
  const std::string bytes(4, '\0');
  esm_InMemStream in(bytes.data(), 4, esm_IO_BINARY);
  loaded.load(in);
  EXPECT_FALSE(loaded.null());
  // A nonzero first byte fails binary detection; a 1 in the third byte passes it but is then read
  // as type value 1, which is not the PCA's 0.
  for (const std::string& bad : {std::string("\1\0\0\0", 4), std::string("\0\0\1\0", 4)}) {
    esm_InMemStream badIn(bad.data(), 4, esm_IO_BINARY);
    EXPECT_THAT(
        ebs_errorOf([&] { pca.read(badIn); }),
        HasSubstr(bad[0] != 0 ? "est_PCA::read( esm_InStream& inA ): binary detection failed"
                              : "type value '1' read does not match PCA type value '0'"));
  }

  const est_FloatPCAResult& result =
      floatResult(pca.analyze(vecArr({vec({1, 2}), vec({3, 4}), vec({5, 9})})));
  // The text form is the class name followed by the labelled mean, covariance, eigenvectors and
  // eigenvalues, each in its own text form.
  EXPECT_EQ(ebs_textOf(result),
            "FloatPCAResult\nmean vector:         " + ebs_textOf(result.meanVec()) +
                "\ncovariance matrix:   \n" + ebs_textOf(result.covarianceMat()) +
                "\n\neigenvector matrix:\n" + ebs_textOf(result.eigenVectorMat()) +
                "\n\neigenvalue array:  " + ebs_textOf(result.eigenValueArr()) + "\n");
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    esm_OutMemStream out(type);
    result.write(out);
    if (type == esm_IO_BINARY) {
      // Binary output starts with two zero bytes and then the int16 type value 1 of
      // FloatPCAResult.
      EXPECT_EQ(ebs_bytesOf(out).substr(0, 4), std::string("\0\0", 2) + ebs_rawBytes<int16>(1));
    }
    est_FloatPCAResult back;
    esm_InMemStream backIn(out.memPtr(), out.size(), type);
    back.read(backIn);
    EXPECT_TRUE(back == result) << type;
  }
  // The same prefix with type value 0 is refused by a FloatPCAResult reader.
  const std::string wrongType = std::string("\0\0", 2) + ebs_rawBytes<int16>(0);
  esm_InMemStream wrongIn(wrongType.data(), 4, esm_IO_BINARY);
  est_FloatPCAResult target;
  EXPECT_EQ(ebs_errorOf([&] { target.read(wrongIn); }),
            "ert_Error esm_InStream& est_PCAResult::read( esm_InStream& inA ): type value '0' read "
            "does not match FloatPCAResult type value '1'");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, "PCAResult\n"); }), HasSubstr("expected"));
}

}  // namespace
}  // namespace pca_test
