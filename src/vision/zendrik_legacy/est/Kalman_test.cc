// The Kalman filter base, the regular, sequential and square-root
// information filters, and their records.
#include <cmath>
#include <random>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/KalmanFilters.h"
#include "vision/zendrik_legacy/est/KalmanSRIF.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace kalman_test {
namespace {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::FloatNear;
using ::testing::HasSubstr;

// est_init runs once for the whole suite, before its first test.
class KalmanTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { est_init(); }
};

// Turns a braced list into the ebs_FloatArr that the factorial and weight parameters take.
ebs_FloatArr floats(std::initializer_list<float> valuesA) { return vec(valuesA); }

// n x n coefficient vectors, entry [i][j] from the function.
template <class Entry>
est_KalmanCoeffArr coeffs(int32 nA, Entry entryA) {
  // est_Kalman::size gives the n x n shape. entryA(i, j) supplies each coefficient vector, whose
  // length must match the order the filter expects.
  est_KalmanCoeffArr result;
  est_Kalman::size(result, nA, nA);
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) result[i][j] = entryA(i, j);
  }
  return result;
}

// A one-state filter with P = P0 = [[pA]], R = [[rA]], x = (0) and one
// measurement per update.
template <class Filter>
void scalarFilter(Filter& filterA, float pA, float rA) {
  // n = 1, m = 1, p = 0. reset takes P from P0, so the first update starts from P = pA.
  filterA.setDim(1, 1, 0);
  filterA.setInitStateCovCmp(0, 0, pA);
  filterA.setMexNoiseCovCmp(0, 0, rA);
  ASSERT_TRUE(filterA.reset(vec({0})));
}

TEST_F(KalmanTest, FactoryBuildsTheThreeFiltersAndAssignsByClass) {
  // Each of the three ids builds an object that reports its own id and also answers is() for row
  // 8.
  for (uint32 id : {0xC009u, 0xC00Au, 0xC00Bu}) {
    ebs_ObjectPtr filter;
    filter.adopt(est_create(id));
    EXPECT_EQ(filter->pid().id(), id);
    EXPECT_TRUE(filter->pid().is(est_classIdArrG[8]));
  }
  // An id outside the three throws ert_Error.
  EXPECT_THROW(est_create(0xC008), ert_Error);

  est_KalmanReg reg;
  est_KalmanReg other;
  est_KalmanSeq seq;
  other.setDim(2, 1, 1);
  // reg equals other even though their dimensions differ, while reg and seq differ, so == here
  // separates classes.
  EXPECT_TRUE(reg == other);
  EXPECT_FALSE(reg == seq);
  // Between instances of one class, the ebs_Object assignment copies the dimensions along.
  reg = static_cast<const ebs_Object&>(other);
  EXPECT_EQ(reg.nE, 2);
  // Across classes the ebs_Object assignment throws, and the message names both classes.
  EXPECT_EQ(ebs_errorOf([&] { reg = static_cast<const ebs_Object&>(seq); }),
            "ert_Error ebs_Object& est_KalmanReg::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'est_KalmanSeq&' into 'est_KalmanReg&'");
  // Assigning through an est_Kalman reference lands in the target's ebs_Object overload, so the
  // message names est_KalmanSeq.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<est_Kalman&>(seq) = other; }),
            "ert_Error ebs_Object& est_KalmanSeq::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'est_KalmanReg&' into 'est_KalmanSeq&'");
  est_KalmanSRIF srif;
  // The SRIF's message carries a space before its colon.
  EXPECT_EQ(ebs_errorOf([&] { srif = static_cast<const ebs_Object&>(reg); }),
            "ert_Error ebs_Object& est_KalmanSRIF::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'est_KalmanReg&' into 'est_KalmanSRIF&'");
}

TEST_F(KalmanTest, SetDimSizesEverythingToZerosAndInitChecksShapes) {
  est_KalmanReg filter;
  filter.setDim(2, 1, 1);
  filter.setInitStateCovCmp(1, 1, 5);
  // Repeating setDim with the same sizes still zeroes the 5 just set in P0.
  filter.setDim(2, 1, 1);
  // setDim with three sizes leaves every order at 2, so each coefficient vector holds 3 zeros.
  EXPECT_EQ(filter.transCoeffOrderE, 2);
  EXPECT_EQ(filter.procNoiseCoeffOrderE, 2);
  EXPECT_EQ(filter.statePredCoeffOrderE, 2);
  EXPECT_THAT(values(filter.transCoeffE[1][0]), ElementsAre(0, 0, 0));
  EXPECT_THAT(values(filter.procNoiseCovCoeffE[0][1]), ElementsAre(0, 0, 0));
  EXPECT_THAT(values(filter.statePredCoeffE[1]), ElementsAre(0, 0, 0));
  EXPECT_THAT(values(filter.stateE), ElementsAre(0, 0));
  // R is m x m, B is n x p and C is m x n, all zero.
  EXPECT_EQ(values(filter.mexNoiseCovE), values(mat({{0}})));
  EXPECT_EQ(values(filter.controlInputE), values(mat({{0}, {0}})));
  EXPECT_EQ(values(filter.mexJacobianE), values(mat({{0, 0}})));
  // P0 is zeroed too, so a reset never takes stale storage into P.
  ASSERT_TRUE(filter.reset(vec({1, 2})));
  EXPECT_EQ(values(filter.stateCovE), values(mat({{0, 0}, {0, 0}})));
  // A state of the wrong length makes reset return false and keeps (1, 2).
  EXPECT_FALSE(filter.reset(vec({3})));
  EXPECT_THAT(values(filter.stateE), ElementsAre(1, 2));

  auto ones = [](int32, int32) { return vec({1, 1}); };
  est_KalmanCoeffArr trans = coeffs(2, ones);
  // A non-square P0 is refused.
  EXPECT_FALSE(filter.init(0, vec({1, 2}), mat({{1, 0}}), trans, trans, 2, 2, 0, 1, 0, 0.5));
  // Coefficient arrays sized for 1 state do not fit n = 2.
  EXPECT_FALSE(filter.init(0, vec({1, 2}), mat({{1, 0}, {0, 1}}), coeffs(1, ones), trans, 2, 2, 0,
                           1, 0, 0.5));
  // Vectors must hold exactly the order's number of values.
  EXPECT_FALSE(
      filter.init(0, vec({1, 2}), mat({{1, 0}, {0, 1}}), trans, trans, 3, 2, 0, 1, 0, 0.5));
  // A valid call sets P to P0 and takes the step from the last argument.
  ASSERT_TRUE(filter.init(0, vec({1, 2}), mat({{2, 0}, {0, 2}}), trans, trans, 2, 2, 0, 1, 0, 0.5));
  EXPECT_EQ(values(filter.stateCovE), values(mat({{2, 0}, {0, 2}})));
  EXPECT_FLOAT_EQ(filter.dTE, 0.5f);
  // reInit also needs an n x n P; a valid call replaces both x and P.
  EXPECT_FALSE(filter.reInit(vec({1, 2}), mat({{1}})));
  ASSERT_TRUE(filter.reInit(vec({3, 4}), mat({{1, 0}, {0, 1}})));
  EXPECT_EQ(values(filter.stateCovE), values(mat({{1, 0}, {0, 1}})));
  // With R0 and B0: m and p from them.
  ASSERT_TRUE(filter.init(0, vec({1, 2}), mat({{2, 0}, {0, 2}}), trans, trans, 2, 2, 0,
                          mat({{1, 0}, {0, 3}}), mat({{1}, {2}}), 0.5));
  EXPECT_EQ(filter.mE, 2);
  EXPECT_EQ(filter.pE, 1);
  EXPECT_EQ(values(filter.controlInputE), values(mat({{1}, {2}})));
  // An R0 that is not square fails even with a matching B0.
  EXPECT_FALSE(filter.init(0, vec({1, 2}), mat({{2, 0}, {0, 2}}), trans, trans, 2, 2, 0,
                           mat({{1, 0}}), mat({{1}, {2}}), 0.5));
}

TEST_F(KalmanTest, ModelPolynomialsAndContinuousConversions) {
  est_KalmanReg filter;
  filter.setDim(2, 1, 1);
  // Phi[i][j] = delta_ij + (j == i + 1) dt; the third coefficient is beyond
  // the order and ignored.
  filter.transCoeffE = coeffs(2, [](int32 iA, int32 jA) {
    return vec({iA == jA ? 1.0f : 0.0f, jA == iA + 1 ? 1.0f : 0.0f, 7});
  });
  // Q[0][0] = 1 + 2 dt, which is 2 at dt = 0.5; every other entry stays zero.
  filter.setProcNoiseCoeffCmp(0, 0, 0, 1);
  filter.setProcNoiseCoeffCmp(0, 0, 1, 2);
  filter.dTE = 0.5f;
  // Evaluates the polynomials at dTE and clears coeffChangedE; Phi[0][1] = 0 + 1 * 0.5.
  filter.adjust2DT();
  EXPECT_EQ(values(filter.transE), values(mat({{1, 0.5}, {0, 1}})));
  EXPECT_EQ(values(filter.procNoiseE), values(mat({{2, 0}, {0, 0}})));
  EXPECT_FALSE(filter.coeffChangedE);

  ets_FloatMat f = mat({{1, 2}, {3, 4}});
  // Order 2 with only three factorials is refused.
  EXPECT_EQ(ebs_errorOf([&] {
              filter.discreteTransFromContinuousTrans(f, 2, floats({1, 1, 2}));
            }),
            "ert_Error void est_Kalman::discreteTransFromContinuousTrans( * ) : factorial vector "
            "too short");
  // Order 3 exceeds the filter's transition order of 2, even with enough factorials.
  EXPECT_EQ(
      ebs_errorOf([&] {
        filter.discreteTransFromContinuousTrans(f, 3, floats({1, 1, 2, 6, 24}));
      }),
      "ert_Error void est_Kalman::discreteTransFromContinuousTrans( * ) : expansion order too "
      "high");
  filter.discreteTransFromContinuousTrans(f, 2, floats({1, 1, 2, 6}));
  // Layers I, F / 2 and F^2 / 6 with F^2 = [[7, 10], [15, 22]].
  EXPECT_THAT(values(filter.transCoeffE[0][0]), ElementsAre(1, 0.5f, FloatEq(7.0f / 6)));
  EXPECT_THAT(values(filter.transCoeffE[0][1]), ElementsAre(0, 1, FloatEq(10.0f / 6)));
  EXPECT_THAT(values(filter.transCoeffE[1][0]), ElementsAre(0, 1.5f, FloatEq(15.0f / 6)));
  EXPECT_THAT(values(filter.transCoeffE[1][1]), ElementsAre(1, 2, FloatEq(22.0f / 6)));
  // The conversion marks the coefficients as changed and keeps F in contTransE.
  EXPECT_TRUE(filter.coeffChangedE);
  EXPECT_TRUE(filter.contTransE == f);

  // A non-symmetric Qc still gives symmetric layers: layer 0 sym(Qc), layer
  // 1 sym(Qc Ft w10 / 2 + F Qc w11 / 2).
  ert_TmplList<ebs_FloatArr> weights;
  // Row 1 carries the weights w10 and w11 of the two products in layer 1.
  weights.add(floats({1}));
  weights.add(floats({1, 1}));
  ets_FloatMat qc = mat({{1, 2}, {0, 1}});
  ets_FloatMat shift = mat({{0, 1}, {0, 0}});
  filter.discreteProcNoiseFromContinuousProcNoise(qc, shift, 1, weights, floats({1, 1, 2}));
  // Layer 0 is (Qc + Qct) / 2 = [[1, 1], [1, 1]]. Layer 1 halves and adds Qc Ft = [[2, 0], [1, 0]]
  // and F Qc = [[0, 1], [0, 0]], giving [[1, 0.5], [0.5, 0]]. Layer 2 stays 0 at order 1.
  EXPECT_THAT(values(filter.procNoiseCovCoeffE[0][0]), ElementsAre(1, 1, 0));
  EXPECT_THAT(values(filter.procNoiseCovCoeffE[0][1]), ElementsAre(1, 0.5f, 0));
  EXPECT_THAT(values(filter.procNoiseCovCoeffE[1][0]), ElementsAre(1, 0.5f, 0));
  EXPECT_THAT(values(filter.procNoiseCovCoeffE[1][1]), ElementsAre(1, 0, 0));
  // Without row 1 the layer-1 weights are missing and the same call throws.
  weights.remove(1);
  EXPECT_THAT(
      ebs_errorOf([&] {
        filter.discreteProcNoiseFromContinuousProcNoise(qc, shift, 1, weights, floats({1, 1, 2}));
      }),
      HasSubstr("weight row 1 holds 0 values, 2 needed: sizes do not fit"));

  // State prediction: x + s dt + F s dt^2 / fact[2], integrated at dt = 2.
  est_KalmanReg continuous;
  continuous.setDim(1, 1, 0);
  continuous.systemClassE = 1;
  continuous.setStateCmp(0, 1);
  // s = 2 is the state derivative the prediction integrates.
  continuous.stateDerivativeE = vec({2});
  // A single factorial is too short for the prediction order in effect here.
  EXPECT_THAT(ebs_errorOf([&] {
                continuous.discreteStatePredFromContinuousTrans(mat({{3}}), 1, floats({1}));
              }),
              HasSubstr("discreteStatePredFromContinuousTrans( * ) : factorial vector too short"));
  // Orders (1, 1, 2) give three prediction coefficients. setDim zeroes x again, so the class and
  // the state are set once more.
  continuous.setDim(1, 1, 0, 1, 1, 2);
  continuous.systemClassE = 1;
  continuous.setStateCmp(0, 1);
  continuous.discreteStatePredFromContinuousTrans(mat({{3}}), 2, floats({1, 1, 2}));
  // (x, s, F s / 2!) = (1, 2, 3 * 2 / 2).
  EXPECT_THAT(values(continuous.statePredCoeffE[0]), ElementsAre(1, 2, 3));
  continuous.integrateContinuousUpdate(2);
  // 1 + 2 * 2 + 3 * 2^2 = 17.
  EXPECT_THAT(values(continuous.stateE), ElementsAre(17));
}

TEST_F(KalmanTest, ChecksReportCovarianceDefectsOnStandardOutput) {
  est_KalmanReg filter;
  filter.setDim(2, 1, 1);
  // The correlation 2 exceeds sqrt(1 * 1).
  filter.stateCovE = mat({{1, 2}, {2, 1}});
  filter.procNoiseE = mat({{1, 0}, {0, 1}});
  // Captures what checks() prints to standard output for one factor and mode.
  auto report = [&](float factorA, int32 modeA) {
    testing::internal::CaptureStdout();
    filter.checks(factorA, modeA);
    return testing::internal::GetCapturedStdout();
  };
  // Mode 2 lists each offending entry, mode 0 prints one line per defective matrix, and mode 1
  // prints nothing for this P.
  EXPECT_EQ(
      report(1, 2),
      "Kalman: suspicious value, state cov matrix (0,1) cross-corr larger than square root of "
      "their vars 2 >= 1 * 1\n"
      "Kalman: suspicious value, state cov matrix (1,0) cross-corr larger than square root of "
      "their vars 2 >= 1 * 1\n");
  EXPECT_EQ(report(1, 0), "Kalman: statistical defect, state cov matrix\n");
  EXPECT_EQ(report(1, 1), "");
  // An asymmetric P and an all-zero Q. The zero Q is still flagged, because the comparison
  // includes equality (0 >= 0 * 0).
  filter.stateCovE = mat({{4, 1}, {0.5f, 4}});
  filter.procNoiseE = mat({{0, 0}, {0, 0}});
  EXPECT_EQ(report(1, 2),
            "Kalman: symmetry defect, state cov matrix (0,1) 1 != 0.5\n"
            "Kalman: symmetry defect, state cov matrix (1,0) 0.5 != 1\n"
            "Kalman: suspicious value in proc cov matrix (0,1) cross-corr larger than square root "
            "of their vars 0 >= 0 * 0\n"
            "Kalman: suspicious value in proc cov matrix (1,0) cross-corr larger than square root "
            "of their vars 0 >= 0 * 0\n");
  // In mode 0 the symmetry line of P comes before the statistical line of Q.
  EXPECT_EQ(report(1, 0),
            "Kalman: symmetry defect, state cov matrix\n"
            "Kalman: statistical defect, proc noise matrix\n");
}

// The square-root filter's record of the one-state example: class 1, P0
// [[4]], R [[1]], B [[0]], typed by hand.
const char kSrifRecord[] = R"(est_KalmanSRIF est_Kalman version = 1.00
system class = 1
init state cov = ets_FloatMat ets_FloatVecArr version = 1.00
size = 1 ( ets_FloatVec size = 1 ( 4 ) )
mex noise cov = ets_FloatMat ets_FloatVecArr version = 1.00
size = 1 ( ets_FloatVec size = 1 ( 1 ) )
control input = ets_FloatMat ets_FloatVecArr version = 1.00
size = 1 ( ets_FloatVec size = 1 ( 0 ) )
transCoeff[0][0] = ets_FloatVec size = 1 ( 1 )
procNoiseCovCoeff[0][0] = ets_FloatVec size = 1 ( 0.25 )
dTE = 0.5
trans coeff order = 1
proc noise coeff order = 1
state pred coeff order = 0
est_KalmanSRIF version = 1.00
)";

TEST_F(KalmanTest, RecordsRoundTripAndRefuseShapesThatUpdatesWouldOverrun) {
  est_KalmanSRIF typed;
  // The record holds no dimensions; they follow from the matrices, giving n = m = p = 1.
  ebs_readRecord(typed, kSrifRecord, esm_IO_ASCII);
  EXPECT_EQ(typed.systemClassE, 1);
  EXPECT_EQ(values(typed.initStateCovE), values(mat({{4}})));
  EXPECT_EQ(values(typed.mexNoiseCovE), values(mat({{1}})));
  EXPECT_EQ(values(typed.controlInputE), values(mat({{0}})));
  EXPECT_THAT(values(typed.procNoiseCovCoeffE[0][0]), ElementsAre(0.25f));
  EXPECT_FLOAT_EQ(typed.dTE, 0.5f);
  // Packs n, m and p as the digits of 111.
  EXPECT_EQ(typed.nE * 100 + typed.mE * 10 + typed.pE, 111);
  // Prediction order 0 gives a single zero coefficient.
  EXPECT_THAT(values(typed.statePredCoeffE[0]), ElementsAre(0));

  est_KalmanReg filter;
  // Orders (2, 1, 3) give vectors of 3, 2 and 4 values.
  filter.setDim(2, 2, 1, 2, 1, 3);
  filter.initStateCovE = mat({{2, 0.5f}, {0.5f, 3}});
  filter.mexNoiseCovE = mat({{1, 0}, {0, 4}});
  filter.controlInputE = mat({{1}, {-1}});
  filter.setTransCoeffCmp(0, 1, 2, 0.75f);
  filter.setProcNoiseCoeffCmp(1, 1, 0, 0.125f);
  filter.dTE = 0.25f;
  filter.setStateCmp(0, 9);
  // Binary: class header, the version 100, then the system class.
  EXPECT_EQ(ebs_recordOf(filter, esm_IO_BINARY).substr(0, 14),
            ebs_binaryHeader(0xC009) + ebs_rawBytes<int32>(0));
  // The state 9 does not survive the round trip: the read object has x = 0 and P = P0.
  ebs_ObjectPtr back = ebs_expectRoundTrip(filter);
  const est_KalmanReg& read = static_cast<const est_KalmanReg&>(*back);
  EXPECT_THAT(values(read.stateE), ElementsAre(0, 0));
  EXPECT_EQ(values(read.stateCovE), values(filter.initStateCovE));
  // Coefficient 2 of Phi[0][1] comes back as 0.75.
  EXPECT_THAT(values(read.transCoeffE[0][1]), ElementsAre(0, 0, 0.75f));
  EXPECT_EQ(read.statePredCoeffOrderE, 3);
  EXPECT_THAT(values(read.statePredCoeffE[1]), ElementsAre(0, 0, 0, 0));
  // A sequential filter with m = 3, and the typed SRIF record, also come back equal.
  est_KalmanSeq seq;
  seq.setDim(1, 3, 0);
  seq.mexNoiseCovE = mat({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  ebs_expectRoundTrip(seq);
  ebs_expectRoundTrip(typed);

  // Each edit replaces one text in the record and must be refused with the given message. The
  // edits cover a non-square P0 or R, a B with the wrong row count, orders longer than the
  // recorded vectors, and a prediction order outside [-1, 4096].
  ebs_expectEditsRefused(
      filter, {{ebs_textOf(filter.initStateCovE), ebs_textOf(mat({{2, 0.5f}})),
                "the initial state covariance is not square"},
               {ebs_textOf(filter.mexNoiseCovE), ebs_textOf(mat({{1, 0}})),
                "the measurement noise covariance is not square"},
               {ebs_textOf(filter.controlInputE), ebs_textOf(mat({{1}})),
                "the control input has 1 rows for 2 states"},
               {"trans coeff order =      2", "trans coeff order =      4",
                "a transition coefficient vector holds fewer than 4 values"},
               {"proc noise coeff order = 1", "proc noise coeff order = 3",
                "a process noise coefficient vector holds fewer than 3 values"},
               {"state pred coeff order = 3", "state pred coeff order = 100000",
                "state pred coeff order 100000 is outside [-1, 4096]"},
               {"state pred coeff order = 3", "state pred coeff order = -2", "is outside"}});

  // Measurements recorded before a read that shrinks m would overrun z and
  // C: they are dropped.
  est_KalmanSeq shrinking;
  shrinking.setDim(1, 3, 0);
  // Two measurements are recorded while m = 3.
  shrinking.setAbsMex(vec({1, 2}), mat({{1}, {1}}));
  // Reading a record with m = 3 keeps both.
  ebs_readRecord(shrinking, ebs_recordOf(seq, esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_EQ(shrinking.mexCountE, 2);
  seq.setDim(1, 1, 0);
  // Reading a record with m = 1 drops both, since row 1 no longer exists.
  ebs_readRecord(shrinking, ebs_recordOf(seq, esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_EQ(shrinking.mexCountE, 0);
}

TEST_F(KalmanTest, RegularAndSequentialUpdatesOfOneState) {
  struct Case {
    float covE;
    float noiseE;
    float stateE;
    float posteriorE;
  };
  // Each case gives P0, R, then the posterior x and P for z = 2 and c = 1 from x = 0. With K = P0
  // / (P0 + R), that is 0.5, 0.5 and 0.8, so x = 2 K and P = (1 - K) P0.
  for (const Case& c : {Case{1, 1, 1, 0.5f}, Case{4, 4, 1, 2}, Case{4, 1, 1.6f, 0.8f}}) {
    est_KalmanReg reg;
    est_KalmanSeq seq;
    scalarFilter(reg, c.covE, c.noiseE);
    scalarFilter(seq, c.covE, c.noiseE);
    reg.setAbsMex(2, vec({1}));
    seq.setAbsMex(2, vec({1}));
    EXPECT_EQ(reg.mexCountE, 1);
    ASSERT_TRUE(reg.mexsUpdate());
    ASSERT_TRUE(seq.mexsUpdate());
    EXPECT_FLOAT_EQ(reg.stateE[0], c.stateE);
    EXPECT_FLOAT_EQ(reg.stateCovE[0][0], c.posteriorE);
    // The gain equals the posterior P over R, for example 0.8 / 1 = 4 / 5.
    EXPECT_FLOAT_EQ(reg.gainE[0][0], c.posteriorE / c.noiseE);
    EXPECT_FLOAT_EQ(seq.stateE[0], c.stateE);
    EXPECT_FLOAT_EQ(seq.stateCovE[0][0], c.posteriorE);
    EXPECT_EQ(reg.mexCountE + seq.mexCountE, 0);
  }

  est_KalmanReg singular;
  // P = R = 0 makes S = 0, below the 1e-20 threshold.
  scalarFilter(singular, 0, 0);
  singular.setAbsMex(2, vec({1}));
  ebs_WarningLog log;
  EXPECT_EQ(ebs_errorOf([&] { singular.mexsUpdate(); }),
            "ert_Error Kalman: mexsUpdate: gain comp.: non-invertible!");
  EXPECT_THAT(log.lines(), ElementsAre("est_KalmanReg::mexsUpdate() : the denominator of the "
                                       "kalman gain is poorly conditioned"));
  // The throw leaves the measurement recorded and x and P untouched.
  EXPECT_EQ(singular.mexCountE, 1);
  EXPECT_THAT(values(singular.stateE), ElementsAre(0));
  EXPECT_EQ(values(singular.stateCovE), values(mat({{0}})));
}

TEST_F(KalmanTest, RegularUpdateOfTwoMeasurementsInvertsTheInnovation) {
  est_KalmanReg filter;
  // m = 3, but only two measurements come in before the first update.
  filter.setDim(2, 3, 0);
  for (int32 i = 0; i < 3; ++i) filter.setMexNoiseCovCmp(i, i, 1);
  filter.setInitStateCovCmp(0, 0, 1);
  filter.setInitStateCovCmp(1, 1, 1);
  ASSERT_TRUE(filter.reset(vec({0, 0})));
  filter.setAbsMex(vec({2, 4}), mat({{1, 0}, {0, 1}}));
  // S = C P Ct + R = 2I, inverted by the general path.
  ASSERT_TRUE(filter.mexsUpdate());
  // K = P (P + R)^-1 = I / 2.
  EXPECT_THAT(values(filter.stateE), ElementsAre(1, 2));
  EXPECT_EQ(values(filter.stateCovE), values(mat({{0.5f, 0}, {0, 0.5f}})));
  // R shrank to the two measurements and grows back for three.
  EXPECT_EQ(filter.mexNoiseCovE.height(), 2);
  filter.setAbsMex(vec({1, 2, 3}), mat({{1, 0}, {0, 1}, {1, 1}}));
  ASSERT_TRUE(filter.mexsUpdate());
  EXPECT_EQ(values(filter.mexNoiseCovE), values(mat({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})));
}

TEST_F(KalmanTest, TimeUpdateEvaluatesTheModelOnlyWhenTheStepChanges) {
  for (int32 variant = 0; variant < 2; ++variant) {
    est_KalmanReg reg;
    est_KalmanSeq seq;
    est_Kalman& filter = variant == 0 ? static_cast<est_Kalman&>(reg) : seq;
    filter.setDim(1, 1, 1, 2, 2, 0);
    // Phi = 1 + 1 dt, Q = 0.5, B = 3 and u = 2.
    filter.setTransCoeffCmp(0, 0, 0, 1);
    filter.setTransCoeffCmp(0, 0, 1, 1);
    filter.setProcNoiseCoeffCmp(0, 0, 0, 0.5f);
    filter.setControlInputCmp(0, 0, 3);
    filter.setControl(vec({2}));
    filter.setInitStateCovCmp(0, 0, 1);
    ASSERT_TRUE(filter.reset(vec({1})));
    filter.timeUpdate(0.1f);
    // x = 1.1 x + 3 u, P = 1.1 P 1.1 + 0.5.
    EXPECT_FLOAT_EQ(filter.stateE[0], 1.1f + 6);
    // 1.1^2 * 1 + 0.5 = 1.71.
    EXPECT_FLOAT_EQ(filter.stateCovE[0][0], 1.71f);
    // Changing a coefficient with setTransCoeffCmp does not by itself force a new evaluation: at
    // the same step Phi stays 1.1.
    filter.setTransCoeffCmp(0, 0, 1, 5);
    filter.timeUpdate(0.1f);
    // A change of 1e-7 is under the 1e-6 threshold.
    filter.timeUpdate(0.1000001f);
    EXPECT_FLOAT_EQ(filter.transE[0][0], 1.1f);
    // 0.2 is a new step, so Phi = 1 + 5 * 0.2 = 2.
    filter.timeUpdate(0.2f);
    EXPECT_FLOAT_EQ(filter.transE[0][0], 2);
    // Dimensioning zeroes Phi and Q, so the next step evaluates them again
    // even at the same time step.
    filter.setDim(1, 1, 1, 2, 2, 0);
    filter.setTransCoeffCmp(0, 0, 0, 1);
    filter.timeUpdate(0.2f);
    // Phi = 1 + 0 * 0.2, because setDim zeroed the second coefficient.
    EXPECT_FLOAT_EQ(filter.transE[0][0], 1);
  }
}

TEST_F(KalmanTest, MeasurementRecordingWarnsAndNeverWritesPastItsArrays) {
  est_KalmanReg reg;
  est_KalmanSeq seq;
  est_KalmanSRIF srif;
  for (est_Kalman* filter : {static_cast<est_Kalman*>(&reg), static_cast<est_Kalman*>(&seq),
                             static_cast<est_Kalman*>(&srif)}) {
    // Two rows are free, and x = (1, 10) after the next two lines.
    filter->setDim(2, 2, 0);
    filter->setStateCmp(0, 1);
    filter->setStateCmp(1, 10);
    ebs_WarningLog log;
    // Four measurements for two rows: one warning, and only the first two are kept. The message
    // names est_KalmanReg for all three filters.
    filter->setAbsMex(vec({5, 6, 7, 8}), mat({{1, 0}, {0, 1}, {1, 1}, {1, 1}}));
    EXPECT_THAT(log.lines(),
                ElementsAre("void est_KalmanReg::setAbsMex( const ets_FloatVec& absA, const "
                            "ets_FloatMat& cA ) : ignoring all measurements that exceed the max "
                            "number 2"));
    EXPECT_EQ(filter->mexCountE, 2);
    // Past m single measurements are ignored.
    filter->setAbsMex(9, vec({1, 1}));
    EXPECT_EQ(filter->mexCountE, 2);
    EXPECT_EQ(values(filter->mexJacobianE), values(mat({{1, 0}, {0, 1}})));
    // Clearing the count frees the rows for reuse.
    filter->mexCountE = 0;
    EXPECT_THAT(ebs_errorOf([&] {
                  // Two values with one Jacobian row throw ert_RangeError and record nothing.
                  filter->setAbsMex(vec({5, 6}), mat({{1, 0}}));
                }),
                HasSubstr("ert_RangeError void est_KalmanReg::setAbsMex( const ets_FloatVec& "
                          "absA, const ets_FloatMat& cA ) : the matrix has 1 rows for 2 "
                          "measurements: sizes do not fit"));
    EXPECT_EQ(filter->mexCountE, 0);
    // A Jacobian longer than n is cut to n, a shorter one padded.
    filter->setAbsMex(5, vec({1, 2, 3}));
    filter->setAbsMex(6, vec({2}));
    EXPECT_EQ(values(filter->mexJacobianE), values(mat({{1, 2}, {2, 0}})));
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_THAT(log.lines()[1], HasSubstr("jacobian of measurement equation has wrong size"));
  }
  // Reg and SRIF residuals use x at recording time: 5 - (1 + 20) and 6 - 2. Seq keeps only z.
  EXPECT_THAT(values(reg.residualE), ElementsAre(5 - 21, 6 - 2));
  EXPECT_THAT(values(seq.absMexE), ElementsAre(5, 6));
  EXPECT_THAT(values(srif.residualE), ElementsAre(5 - 21, 6 - 2));

  ebs_WarningLog log;
  seq.mexNoiseCovE = mat({{1, 0}, {0, 1}});
  // The off-diagonal set warns and is ignored; the diagonal one takes effect.
  seq.setMexNoiseCovCmp(0, 1, 3);
  seq.setMexNoiseCovCmp(1, 1, 3);
  EXPECT_EQ(values(seq.mexNoiseCovE), values(mat({{1, 0}, {0, 3}})));
  EXPECT_THAT(log.lines(), ElementsAre("est_KalmanSeq::setR( * ) : addressing an off-diagonal "
                                       "element in the measurement covariance matrix"));
}

TEST_F(KalmanTest, SquareRootFilterOfTheOneStateRecord) {
  est_KalmanSRIF filter;
  ebs_readRecord(filter, kSrifRecord, esm_IO_ASCII);
  // P0 = 4 gives L = 2 and R_info = 0.5; R = 1 gives W = 1; class 1 gives A = I; x = 0 gives
  // z_info = 0.
  EXPECT_EQ(values(filter.infoSqrtE), values(mat({{0.5f}})));
  EXPECT_EQ(values(filter.mexWhiteningE), values(mat({{1}})));
  EXPECT_EQ(values(filter.transJacobianE), values(mat({{1}})));
  EXPECT_THAT(values(filter.infoStateE), ElementsAre(0));
  // A copy taken before any measurement, for the residual variant further down.
  est_KalmanSRIF residual(filter);
  filter.setAbsMex(2, vec({1}));
  ASSERT_TRUE(filter.mexsUpdate());
  // 0.5^2 + 1^2 = 1.25, so x = 2 / 1.25 = 1.6 and P = 1 / 1.25 = 0.8.
  EXPECT_THAT(filter.infoSqrtE[0][0] * filter.infoSqrtE[0][0], FloatNear(1.25f, 1e-6));
  EXPECT_THAT(values(filter.stateE), ElementsAre(FloatNear(1.6f, 1e-6)));
  filter.cmpStateCovFromDataEquation();
  EXPECT_THAT(filter.stateCovE[0][0], FloatNear(0.8f, 1e-6));
  EXPECT_EQ(filter.updateAlternationE, 1);
  // A residual measurement enters the update as z = r + c x.
  residual.setResMex(2, vec({1}));
  // With x = 0 the stored z is 2 + 0.
  EXPECT_THAT(values(residual.absMexE), ElementsAre(2));
  ASSERT_TRUE(residual.mexsUpdate());
  EXPECT_THAT(values(residual.stateE), ElementsAre(FloatNear(1.6f, 1e-6)));

  // Two time updates in a row run the skipped measurement update.
  ebs_WarningLog log;
  filter.timeUpdate(0.5f);
  // The second call warns, runs mexsUpdate with no measurements, then does its own time update,
  // leaving 2.
  filter.timeUpdate(0.5f);
  EXPECT_THAT(log.lines(),
              ElementsAre("void est_KalmanSRIF::timeUpdate( float ) : time/mex updates must "
                          "alternate, trying automatic repair by running the skipped operation "
                          "now!"));
  EXPECT_EQ(filter.updateAlternationE, 2);

  // A P0 with a zero on the diagonal cannot be factorised.
  filter.setInitStateCovCmp(0, 0, 0);
  // reset converts P0, and the zero makes the Cholesky factorisation fail.
  EXPECT_EQ(ebs_errorOf([&] { filter.reset(vec({0})); }),
            "ert_Error void est_KalmanSRIF::convertInitStateNoiseCov() : initial state covariance "
            "matrix is not decomposable");
  std::string zero = kSrifRecord;
  // The same record with P0 = 0 is refused while reading.
  zero.replace(zero.find("( 4 )"), 5, "( 0 )");
  est_KalmanSRIF refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, zero, esm_IO_ASCII); }),
              HasSubstr("initial state covariance matrix is not decomposable"));
  // A filter dimensioned but never converted refuses to update.
  est_KalmanSRIF unconverted;
  unconverted.setDim(2, 1, 0);
  EXPECT_THAT(ebs_errorOf([&] { unconverted.mexsUpdate(); }),
              HasSubstr("the information square root does not fit 2 states; run reset or reInit"));
}

TEST_F(KalmanTest, SquareRootFilterNonlinearFormNeedsThePredictedMeasurement) {
  est_KalmanSRIF filter;
  ebs_readRecord(filter, kSrifRecord, esm_IO_ASCII);
  // Class 3 makes the update whiten z - h + C x, so it needs h for each recorded row.
  filter.systemClassE = 3;
  filter.setAbsMex(2, vec({1}));
  EXPECT_EQ(ebs_errorOf([&] { filter.mexsUpdate(); }),
            "ert_Error bool est_KalmanSRIF::mexsUpdate() : the predicted measurement holds 0 "
            "values for 1 measurements");
  // With h(x) = x at x = 0 the nonlinear form is the linear one.
  filter.predictedMexE = vec({0});
  ASSERT_TRUE(filter.mexsUpdate());
  EXPECT_THAT(values(filter.stateE), ElementsAre(FloatNear(1.6f, 1e-6)));
}

// A constant-velocity state (position, velocity) driven by noise, measured
// in position: the three filters agree after every measurement update.
TEST_F(KalmanTest, ThreeFiltersAgreeOnARandomWalk) {
  // Phi = [[1, dt], [0, 1]].
  auto trans = coeffs(2, [](int32 iA, int32 jA) {
    return vec({iA == jA ? 1.0f : 0.0f, jA == iA + 1 ? 1.0f : 0.0f});
  });
  // Q = 0.1 dt I.
  auto noise = coeffs(2, [](int32 iA, int32 jA) { return vec({0, iA == jA ? 0.1f : 0.0f}); });
  ets_FloatMat p0 = mat({{2, 0}, {0, 2}});
  est_KalmanReg reg;
  est_KalmanSeq seq;
  est_KalmanSRIF srif;
  for (est_Kalman* filter : {static_cast<est_Kalman*>(&reg), static_cast<est_Kalman*>(&seq),
                             static_cast<est_Kalman*>(&srif)}) {
    // All three start from x = 0, P0 = 2I, R = 0.5 and B = 0, at dt = 1.
    ASSERT_TRUE(filter->init(0, vec({0, 0}), p0, trans, noise, 2, 2, 0, mat({{0.5f}}),
                             mat({{0}, {0}}), 1.0));
    filter->setControl(vec({0}));
  }
  // A fixed seed, so the walk and its measurements are the same on every run.
  std::mt19937 random(7);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  float position = 0.0f;
  float velocity = 0.0f;
  for (int32 step = 0; step < 20; ++step) {
    // Velocity noise has standard deviation 0.3 and measurement noise 0.7; the filters model them
    // with variances 0.1 and 0.5.
    velocity += 0.3f * normal(random);
    position += velocity;
    float measured = position + 0.7f * normal(random);
    for (est_Kalman* filter : {static_cast<est_Kalman*>(&reg), static_cast<est_Kalman*>(&seq),
                               static_cast<est_Kalman*>(&srif)}) {
      // Each filter gets the same time update, measurement and measurement update in turn.
      filter->timeUpdate(1.0f);
      filter->setAbsMex(measured, vec({1, 0}));
      ASSERT_TRUE(filter->mexsUpdate());
    }
    // The SRIF has P only on demand, so it is computed before the comparison.
    srif.cmpStateCovFromDataEquation();
    for (int32 i = 0; i < 2; ++i) {
      EXPECT_NEAR(seq.stateE[i], reg.stateE[i], 1e-4) << step;
      EXPECT_NEAR(srif.stateE[i], reg.stateE[i], 1e-4) << step;
      for (int32 j = 0; j < 2; ++j) {
        EXPECT_NEAR(seq.stateCovE[i][j], reg.stateCovE[i][j], 1e-4) << step;
        EXPECT_NEAR(srif.stateCovE[i][j], reg.stateCovE[i][j], 1e-4) << step;
      }
    }
  }
  // The estimate follows the walk.
  EXPECT_NEAR(reg.stateE[0], position, 3.0);
}

}  // namespace
}  // namespace kalman_test
