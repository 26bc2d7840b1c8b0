// Independent component analysis. Its random starts come from the clock, so
// the tests check what holds for any start; the separation test sets the
// clock to each of many seconds in turn.
#include "vision/zendrik_legacy/est/ICA.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace ica_test {
namespace {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using ets_test::vecArr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class IcaTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { est_init(); }
};

// Uniform values in [-1, 1) from a fixed linear congruential sequence.
class Uniform {
 public:
  float next() {
    stateE = stateE * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(static_cast<double>(stateE >> 11) / 4503599627370496.0 - 1.0);
  }

 private:
  unsigned long long stateE = 1;
};

// Covariance diag(4, 1) about the mean 0 (sums over n - 1 = 4).
ets_FloatVecArr diagonalData() {
  return vecArr({vec({2, 1}), vec({-2, 1}), vec({2, -1}), vec({-2, -1}), vec({0, 0})});
}

double correlation(const std::vector<float>& aA, const std::vector<float>& bA) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < aA.size(); ++i) {
    ab += aA[i] * bA[i];
    aa += aA[i] * aA[i];
    bb += bA[i] * bA[i];
  }
  return ab / std::sqrt(aa * bb);
}

TEST_F(IcaTest, DefaultRecordAndReadChecks) {
  est_ICA ica;
  EXPECT_EQ(ebs_recordOf(ica, esm_IO_ASCII),
            "est_ICA 1.00\nnumber of basis retained = -1\nnumber of ICA =            -1\n"
            "method =                   1\nmaximum number of iterations per try = 500\n"
            "maximum number of tries =  5\nepsilon =\t\t\t\t\t0.0001\n");
  EXPECT_EQ(ebs_recordOf(ica, esm_IO_BINARY), ebs_binaryHeader(0xC00D) + ebs_rawBytes<int32>(-1) +
                                                  ebs_rawBytes<int32>(-1) + ebs_rawBytes<int32>(1) +
                                                  ebs_rawBytes<int32>(500) +
                                                  ebs_rawBytes<int32>(5) + ebs_rawBytes(1e-4f));
  ica.numberOfIcaE = 2;
  ica.epsilonE = 0.5f;
  ebs_ObjectPtr back = ebs_expectRoundTrip(ica);
  EXPECT_EQ(static_cast<est_ICA&>(*back).numberOfIcaE, 2);
  EXPECT_EQ(static_cast<est_ICA&>(*back).epsilonE, 0.5f);
  ebs_expectEditsRefused(ica, {{"epsilon =\t\t\t\t\t", "epsilon = ", "expected"},
                               {"tries =  ", "tries = ", "expected"},
                               {"1.00", "1.01", "newer than version"}});

  // Copies take the parameters only.
  est_ICA whitened;
  int32 iterations = 0;
  float convergence = 0;
  whitened.analyze(diagonalData(), iterations, convergence, false);
  est_ICA copy(whitened);
  EXPECT_FALSE(copy.whitened());
  est_ICA assigned;
  assigned = static_cast<const ebs_Object&>(ica);
  EXPECT_EQ(assigned.numberOfIcaE, 2);
  EXPECT_EQ(
      ebs_errorOf([&] { assigned = ebs_FloatArr(); }),
      "ert_Error ebs_Object& est_ICA::operator=( const ebs_Object& objectA ) : cannot convert "
      "class 'ebs_FloatArr&' into 'est_ICA&'");
  whitened.free();
  EXPECT_FALSE(whitened.whitened());
  EXPECT_EQ(whitened.icaBasis().height(), 0);
}

TEST_F(IcaTest, WhiteningScalesThePrincipalDirections) {
  est_ICA ica;
  int32 iterations = -1;
  float convergence = -1;
  ica.analyze(diagonalData(), iterations, convergence, false);
  EXPECT_TRUE(ica.whitened());
  EXPECT_EQ(iterations, -1);
  EXPECT_THAT(values(ica.eigenValueVec()), ElementsAre(4, 1));
  const ets_FloatMat& whitening = ica.whiteningMat();
  ASSERT_EQ(whitening.height(), 2);
  EXPECT_EQ(whitening[0][1], 0.0f);
  EXPECT_EQ(std::fabs(whitening[0][0]), 0.5f);
  EXPECT_EQ(whitening[1][0], 0.0f);
  EXPECT_EQ(std::fabs(whitening[1][1]), 1.0f);
  EXPECT_TRUE(ica.icaBasis() == whitening);
  // Column k of the whitened data is W x_k: (+-1, +-1) for (2, 1).
  EXPECT_EQ(ica.whitenedData().width(), 5);
  EXPECT_EQ(std::fabs(ica.whitenedData()[0][0]), 1.0f);
  EXPECT_EQ(std::fabs(ica.whitenedData()[1][0]), 1.0f);

  ica.numberOfBasisRetainedE = 1;
  ica.analyze(diagonalData(), iterations, convergence, false);
  EXPECT_EQ(ica.whiteningMat().height(), 1);
  EXPECT_EQ(ica.whitenedData().height(), 1);
  EXPECT_EQ(std::fabs(ica.whiteningMat()[0][0]), 0.5f);

  // Whitening needs two vectors of one size.
  EXPECT_THAT(ebs_errorOf([&] {
                ica.analyze(vecArr({vec({1, 2})}), iterations, convergence, false);
              }),
              HasSubstr("cannot whiten 1 vectors, at least 2 are needed"));
  EXPECT_THAT(ebs_errorOf([&] {
                ica.analyze(vecArr({vec({1, 2}), vec({1})}), iterations, convergence, false);
              }),
              HasSubstr("sizes do not fit"));
}

TEST_F(IcaTest, EstimationOutcomes) {
  est_ICA ica;
  int32 iterations = 0;
  float convergence = 0;
  ica.methodE = 3;
  EXPECT_EQ(ebs_errorOf([&] { ica.analyze(diagonalData(), iterations, convergence, true); }),
            "ert_Error void est_ICA::fixedPointICA() const:\nunknown contrast function "
            "specificed");

  ica.methodE = 1;
  ica.numberOfIcaE = 3;
  EXPECT_EQ(ebs_errorOf([&] { ica.analyze(diagonalData(), iterations, convergence, true); }),
            "ert_Error bool est_ICA::fixedPointICA( int& iterationsA, float& convergenceA ) "
            "const:\nnumber of ICA ( 3 ) exceeds the whitened dimension ( 2 )");
  ica.numberOfIcaE = -1;
  ica.maxTriesE = 0;
  {
    ebs_WarningLog warnings;
    EXPECT_FALSE(ica.fixedPointICA(iterations, convergence));
    ica.analyze(diagonalData(), iterations, convergence, true);
    EXPECT_THAT(ebs_WarningLog::lines(),
                ElementsAre("est_ICA::analyze:no convergence, ICA basis set to whiten matrix\n"));
  }
  EXPECT_TRUE(ica.icaBasis() == ica.whiteningMat());

  // Columns orthonormalised one by one, or all at once: M (MT M)^(-1/2)
  // of diag(2, 3) is the identity.
  ets_FloatMat m = mat({{1, 1}, {0, 1}});
  est_ICA::gramSchmidtOrthogonalization(m, m);
  EXPECT_THAT(values(m), ElementsAre(ElementsAre(1, 0), ElementsAre(0, 1)));
  ets_FloatMat scaled = mat({{2, 0}, {0, 3}});
  est_ICA::symmetricOrthogonalization(scaled, scaled);
  EXPECT_TRUE(scaled == mat({{1, 0}, {0, 1}}));
  ets_FloatMat skew = mat({{1, 1}, {0, 1}});
  ets_FloatMat orthogonal;
  est_ICA::symmetricOrthogonalization(skew, orthogonal);
  ets_FloatMat product = orthogonal.transposed() * orthogonal;
  EXPECT_NEAR(product[0][0], 1, 1e-5);
  EXPECT_NEAR(product[0][1], 0, 1e-5);
  EXPECT_NEAR(product[1][1], 1, 1e-5);
}

// The seconds that seed the random starts of the separation test.
double fixedStartSecondsG = 0;
double fixedStartSeconds() { return fixedStartSecondsG; }

TEST_F(IcaTest, MixedUniformSourcesComeOutUnmixedForEveryStartSecond) {
  const int32 n = 400;
  Uniform uniform;
  std::vector<float> s1, s2;
  ets_FloatVecArr data(n);
  for (int32 k = 0; k < n; ++k) {
    s1.push_back(uniform.next());
    s2.push_back(uniform.next());
    data[k] = vec({2 * s1.back() + s2.back(), s1.back() + s2.back()});
  }
  est_ICA::setStartClockForTesting(&fixedStartSeconds);
  struct ClockBack {
    ~ClockBack() { est_ICA::setStartClockForTesting(nullptr); }
  } clockBack;
  // Each filter recovers one source up to scale and sign, and the two
  // recover different sources.
  auto separates = [&](const est_ICA& icaA) {
    std::vector<std::vector<float>> recovered(2);
    for (int32 k = 0; k < n; ++k) {
      ets_FloatVec y = icaA.icaBasis() * (data[k] - icaA.meanVec());
      recovered[0].push_back(y[0]);
      recovered[1].push_back(y[1]);
    }
    const bool firstIsS1 = std::fabs(correlation(recovered[0], s1)) > 0.5;
    return std::fabs(correlation(recovered[0], firstIsS1 ? s1 : s2)) > 0.99 &&
           std::fabs(correlation(recovered[1], firstIsS1 ? s2 : s1)) > 0.99;
  };
  // Some three in a hundred starts lie within a small step of a saddle of
  // the contrast, where the convergence test alone would stop.
  for (int32 method : {0, 1, 2}) {
    std::vector<int32> failed;
    for (int32 second = 0; second < 1000; ++second) {
      fixedStartSecondsG = 1.8e9 + second;
      est_ICA ica;
      ica.methodE = method;
      int32 iterations = 0;
      float convergence = 1;
      ica.analyze(data, iterations, convergence, true);
      if (iterations <= 0 || !(convergence < 1e-4f) || ica.icaBasis().height() != 2 ||
          !separates(ica)) {
        failed.push_back(second);
      }
    }
    EXPECT_THAT(failed, ElementsAre()) << "method " << method << ": " << failed.size() << " starts";
  }
}

TEST_F(IcaTest, RandomSubspaceDrawsAmongAllButTheLastDirection) {
  Uniform uniform;
  ets_FloatVecArr data(40);
  for (int32 k = 0; k < data.size(); ++k) {
    float a = uniform.next();
    float b = uniform.next();
    float c = uniform.next();
    data[k] = vec({a, 2 * b, 3 * c, 4 * uniform.next()});
  }
  est_ICA ica;
  int32 iterations = 0;
  float convergence = 0;
  float seed = 0.25f;
  // A draw picks among the first d - 2 = 2 directions: all four (the
  // default) and three are refused before anything changes.
  for (int32 retained : {-1, 3}) {
    ica.numberOfBasisRetainedE = retained;
    EXPECT_THAT(
        ebs_errorOf([&] { ica.analyzeRandomSubSpace(data, iterations, convergence, seed, false); }),
        HasSubstr("cannot draw " + std::to_string(retained < 0 ? 4 : 3) +
                  " of the first 2 whitened directions at random"));
    EXPECT_FALSE(ica.whitened());
    EXPECT_EQ(seed, 0.25f);
  }

  ica.numberOfBasisRetainedE = 2;
  seed = 0.25f;
  ica.analyzeRandomSubSpace(data, iterations, convergence, seed, false);
  EXPECT_NE(seed, 0.25f);
  const ets_FloatMat& full = ica.whiteningMat();
  ASSERT_EQ(full.height(), 4);
  const ets_FloatMat& basis = ica.icaBasis();
  ASSERT_EQ(basis.height(), 2);
  EXPECT_EQ(ica.whitenedData().height(), 2);
  std::vector<int32> rows;
  for (int32 i = 0; i < 2; ++i) {
    for (int32 r = 0; r < 4; ++r) {
      if (basis[i] == full[r]) rows.push_back(r);
    }
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0], rows[1]);
  EXPECT_LT(rows[0], 2);
  EXPECT_LT(rows[1], 2);
}

}  // namespace
}  // namespace ica_test
