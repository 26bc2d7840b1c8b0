// Displacement estimation between jets and the magnitude-and-phase jet.
#include "vision/zendrik_legacy/egc/APhCue.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"

namespace aph_cue_test {
namespace {

using ::testing::HasSubstr;

// egc_init runs once before any test of the suite, ahead of the tests that build, compare and read
// back egc objects.
class APhCueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egc_init(); }
};

// 5 levels x 8 directions, maximum pi/2, factor 1/sqrt(2).
egc_GaborParam fineParam() {
  egc_GaborParam param;
  // 5 x 8 gives 40 kernels, the size that the combining test's error text reports for this jet.
  param.create(5, 8, M_PI / 2, M_SQRT1_2, 2 * M_PI, 1);
  return param;
}

// A jet of the parameters with magnitudes 1 + (i mod 3) / 4 and phases
// 7919 i (mod 65536).
egc_APhCue jetOf(const egc_GaborParam& paramA) {
  egc_APhCue jet;
  jet.gaborParam(paramA);
  jet.size(paramA.size());
  for (int32 i = 0; i < jet.size(); ++i) {
    // The magnitudes cycle 1, 1.25, 1.5, and the uint16 cast wraps each phase modulo 65536. For
    // example, i = 9 gives 71271, which is stored as 5735.
    jet[i] = ebs_AbsPhase(1.0f + (i % 3) * 0.25f, ebs_Phase(static_cast<uint16>(7919 * i)));
  }
  return jet;
}

// jetA moved by (dx, dy): every phase turned by round((k.x dx - k.y dy) x
// 65536 / 2 pi), worked out in double.
egc_APhCue movedBy(const egc_APhCue& jetA, double dxA, double dyA) {
  egc_APhCue moved = jetA;
  for (int32 i = 0; i < moved.size(); ++i) {
    const ets_Float2DVec& k = jetA.gaborParam().kArr()[i];
    // This is the header's turn rule, k.x dx - k.y dy, with the minus sign on the y term, in
    // radians.
    const double turn = k.xE * dxA - k.yE * dyA;
    const long steps = std::lround(turn * 65536.0 / (2 * M_PI));
    // The sum is taken in long, and the uint16 cast wraps it modulo 65536, so negative steps also
    // land correctly. For example, phase 100 with -300 steps becomes 65336.
    moved[i].phaseE.phaseE = static_cast<uint16>(moved[i].phaseE.phaseE + steps);
  }
  return moved;
}

TEST_F(APhCueTest, DispFollowsDisplacementsBeyondTheFinestWavelength) {
  const egc_APhCue jet2 = jetOf(fineParam());
  // jet1 is jet2 moved by (2.3, -1.7), so disp of jet1 against jet2 must give back that
  // displacement.
  const egc_APhCue jet1 = movedBy(jet2, 2.3, -1.7);
  // The finest level turns by more than half a turn: its phases wrap.
  const ets_Float2DVec& k0 = jet2.gaborParam().kArr()[0];
  // ASSERT stops the test here, because the checks below only show wrap handling if this kernel's
  // phase really wraps.
  ASSERT_GT(std::fabs(k0.xE * 2.3), M_PI);

  ets_Float2DVec d;
  const float s = jet1.disp(jet2, d);
  EXPECT_NEAR(d.xE, 2.3f, 1e-4f);
  EXPECT_NEAR(d.yE, -1.7f, 1e-4f);
  EXPECT_NEAR(s, jet1.correlation(jet2), 1e-3f);

  egc_APhCue extrapolated = jet2;
  // Extrapolating jet2 by the same move must reproduce jet1 to within one phase step. The int16
  // cast takes the wrapped signed difference, so 0 - 65535 counts as 1.
  extrapolated.extrapolate(ets_Float2DVec(2.3f, -1.7f));
  for (int32 i = 0; i < jet1.size(); ++i) {
    EXPECT_NEAR(static_cast<int16>(extrapolated[i].phaseE.phaseE - jet1[i].phaseE.phaseE), 0, 1)
        << i;
  }

  // A focus on the three coarsest levels still follows the move.
  ets_Float2DVec focus;
  // Kernels 16 to 39 are 24 kernels, the last three levels of 8. The returned value is expected
  // near 1.
  const float normalised = jet1.focusDisp(jet2, 16, 24, focus);
  EXPECT_NEAR(focus.xE, 2.3f, 1e-3f);
  EXPECT_NEAR(focus.yE, -1.7f, 1e-3f);
  EXPECT_NEAR(normalised, 1.0f, 1e-3f);
}

TEST_F(APhCueTest, DispEdgeCases) {
  egc_APhCue jet = jetOf(fineParam());
  jet.normalize();
  const ebs_AbsPhase* e = jet.elements();
  const ets_Float2DVec* k = jet.gaborParam().kArr().arrPtr();
  const float* l = jet.gaborParam().kLengthArr().arrPtr();
  ets_Float2DVec d(5, 5);
  // Identical normalised jets give similarity 1, and d is overwritten from (5, 5) to zero rather
  // than left unchanged. The focused call over kernels 8 to 23 also gives 1, although that
  // subset's norm is below 1.
  EXPECT_NEAR(egc_disp(e, e, k, l, 40, d), 1.0f, 1e-5f);
  EXPECT_EQ(d.xE, 0.0f);
  EXPECT_EQ(d.yE, 0.0f);
  EXPECT_NEAR(egc_focusDisp(e, e, k, l, 8, 16, d), 1.0f, 1e-5f);

  const egc_APhCue moved = movedBy(jet, 0.3, 0.2);
  d = ets_Float2DVec(5, 5);
  // With a count of one kernel the expected result is similarity 0 and d set to zero, even though
  // the jets differ by a move.
  EXPECT_EQ(egc_disp(moved.elements(), e, k, l, 1, d), 0.0f);
  EXPECT_EQ(d.xE, 0.0f);

  // One direction: every wave vector on the x axis, no 2 x 2 system.
  egc_GaborParam axis;
  axis.create(4, 1, 1.0, 0.5, 4.63, 1);
  const egc_APhCue axisJet = jetOf(axis);
  const egc_APhCue axisMoved = movedBy(axisJet, 0.4, 0.0);
  d = ets_Float2DVec(5, 5);
  // The return value is ignored; only d is checked. It must come back as zero even though the move
  // was 0.4 along x.
  axisMoved.disp(axisJet, d);
  EXPECT_EQ(d.xE, 0.0f);
  EXPECT_EQ(d.yE, 0.0f);

  egc_APhCue zero = jet;
  for (int32 i = 0; i < zero.size(); ++i) zero[i].absE = 0;
  d = ets_Float2DVec(5, 5);
  // All-zero magnitudes make disp return 0 and zero d. The focused call must yield 0 rather than
  // the NaN a division by a zero norm would give.
  EXPECT_EQ(zero.disp(jet, d), 0.0f);
  EXPECT_EQ(d.xE, 0.0f);
  const float focused = zero.focusDisp(jet, 0, 40, d);
  EXPECT_FALSE(std::isnan(focused));
  EXPECT_EQ(focused, 0.0f);
}

TEST_F(APhCueTest, CorrelationsNormsAndPhaseShifts) {
  egc_GaborParam param;
  param.create(1, 4, 1.0, 0.5, 4.63, 1);
  egc_APhCue a = jetOf(param);
  egc_APhCue b = jetOf(param);
  for (int32 i = 0; i < 4; ++i) b[i].absE = static_cast<float>(i);
  // a: 1, 1.25, 1.5, 1; b: 0, 1, 2, 3.
  EXPECT_FLOAT_EQ(a.correlation(b), 1.25f + 3.0f + 3.0f);
  EXPECT_FLOAT_EQ(a.norm2(), 1 + 1.5625f + 2.25f + 1);
  // Kernels 1 and 2 only: (1.25 x 1 + 1.5 x 2) / sqrt((1.25^2 + 1.5^2)(1^2 + 2^2)).
  EXPECT_FLOAT_EQ(a.focusCorrelation(b, 1, 2),
                  (1.25f + 3.0f) / std::sqrt((1.5625f + 2.25f) * (1.0f + 4.0f)));
  // A zero count gives 0, and a start of 3 with a count of 2 runs past the 4 kernels and throws.
  EXPECT_EQ(a.focusCorrelation(b, 1, 0), 0.0f);
  EXPECT_EQ(a.focusCorrelation(b, 0, 1), 0.0f);  // b's magnitude 0
  EXPECT_THROW(a.focusCorrelation(b, 3, 2), ert_RangeError);
  EXPECT_FLOAT_EQ(a.sim(b), a.correlation(b));

  egc_APhCue unit = a;
  // Normalising scales the magnitudes to norm2 1 and leaves the phases as they were.
  unit.normalize();
  EXPECT_NEAR(unit.norm2(), 1.0f, 1e-6f);
  EXPECT_EQ(unit[0].phaseE, a[0].phaseE);
  egc_APhCue zero = a;
  for (int32 i = 0; i < 4; ++i) zero[i].absE = 0;
  // Normalising an all-zero jet leaves its magnitudes at 0 instead of dividing by zero.
  zero.normalize();
  EXPECT_EQ(zero[2].absE, 0.0f);

  // Kernel 0 is (1, 0): a move of 6 pixels turns it by 6 radians, 62582
  // steps; from 65000 that passes 65535 and wraps to 62046.
  egc_APhCue wrap = a;
  wrap[0].phaseE.phaseE = 65000;
  wrap.extrapolate(ets_Float2DVec(6.0f, 0.0f));
  EXPECT_EQ(wrap[0].phaseE.phaseE, (65000 + 62582) % 65536);
  egc_APhCue still = a;
  still.extrapolate(ets_Float2DVec(0, 0));
  EXPECT_EQ(still[3].phaseE, a[3].phaseE);
  // A default jet has no elements. Extrapolating and normalising it do nothing, and its
  // correlation with a 4-kernel jet is 0, whereas the 2-element jet below throws.
  egc_APhCue empty;
  empty.extrapolate(ets_Float2DVec(1, 1));
  empty.normalize();
  EXPECT_EQ(empty.norm2(), 0.0f);
  EXPECT_EQ(empty.correlation(a), 0.0f);

  egc_APhCue shorter;
  shorter.gaborParam(param);
  shorter.size(2);
  EXPECT_THROW(a.correlation(shorter), ert_RangeError);
  ets_Float2DVec d;
  EXPECT_THROW(a.disp(shorter, d), ert_RangeError);
  // ebs_errorOf yields the thrown message, so these checks fix the exact error text for a cue of
  // another class.
  EXPECT_EQ(ebs_errorOf([&] { a.sim(evc_FloatCue()); }),
            "ert_Error float egc_APhCue::sim( const evc_Cue& cueA ) const: cannot compare "
            "egc_APhCue to evc_FloatCue");
  EXPECT_EQ(ebs_errorOf([&] { a = static_cast<const ebs_Object&>(evc_FloatCue()); }),
            "ert_Error ebs_Object& egc_APhCue::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'evc_FloatCue&' into 'egc_APhCue&'");
  egc_APhCue bare;
  // This jet has four elements but no Gabor parameters set, so extrapolate throws ert_RangeError.
  bare.size(4);
  EXPECT_THROW(bare.extrapolate(ets_Float2DVec(1, 0)), ert_RangeError);
}

TEST_F(APhCueTest, CombiningMovesBothJetsToTheirMidpoint) {
  egc_APhCue jet = jetOf(fineParam());
  egc_APhCue copy = jet;
  // Combining with an identical jet moves nothing, so it returns 0. It still leaves the jet
  // normalised, since jetOf's norm2 is not 1, and its phases unchanged.
  EXPECT_EQ(jet.combineByPhaseShift(copy), 0.0f);
  EXPECT_NEAR(jet.norm2(), 1.0f, 1e-5f);
  EXPECT_EQ(jet[5].phaseE, copy[5].phaseE);

  const egc_APhCue base = jetOf(fineParam());
  egc_APhCue left = movedBy(base, -0.4, 0.0);
  const egc_APhCue right = movedBy(base, 0.4, 0.0);
  // The jets sit 0.8 apart, and the return value is 0.4. Afterwards left's phases lie within 60
  // steps of base's, that is, at the midpoint.
  EXPECT_NEAR(left.combineByPhaseShift(right), 0.4f, 1e-3f);
  for (int32 i = 0; i < base.size(); ++i) {
    EXPECT_NEAR(static_cast<int16>(left[i].phaseE.phaseE - base[i].phaseE.phaseE), 0, 60) << i;
  }

  egc_APhCue shorter;
  shorter.size(3);
  // The message gives the argument's size first, then this jet's size.
  EXPECT_EQ(ebs_errorOf([&] { jet.combineByPhaseShift(shorter); }),
            "ert_Error float egc_APhCue::combineByPhaseShift( egc_APhCue ) :the 2 aPhCues have "
            "different size: 3 versus 40");
}

TEST_F(APhCueTest, ViewsWorkOnBorrowedElements) {
  egc_GaborParam param;
  param.create(1, 2, 1.0, 0.5, 4.63, 1);
  ebs_AbsPhaseArr storage(2);
  storage[0] = ebs_AbsPhase(3, ebs_Phase(10));
  storage[1] = ebs_AbsPhase(4, ebs_Phase(20));
  egc_APhCue view;
  view.gaborParam(param);
  view.view(storage.arrPtr(), 2);
  // Normalising the view writes into the borrowed storage: 3 and 4 have norm 5, so they become 0.6
  // and 0.8.
  view.normalize();
  EXPECT_FLOAT_EQ(storage[0].absE, 0.6f);
  egc_APhCue copy = view;
  // A copy of a view owns its elements, so this write leaves storage[1] at 0.8.
  copy[1].absE = 9;
  EXPECT_FLOAT_EQ(storage[1].absE, 0.8f);
  view = copy;  // back into the view's own storage
  view[0].absE = 7;
  EXPECT_FLOAT_EQ(storage[0].absE, 0.6f);
}

TEST_F(APhCueTest, RecordsHoldTheParametersAndTheElements) {
  egc_GaborParam param;
  param.create(1, 2, 1.0, 0.5, 4.63, 1);
  egc_APhCue jet;
  jet.gaborParam(param);
  jet.size(2);
  jet[0] = ebs_AbsPhase(0.5f, ebs_Phase(16384));
  jet[1] = ebs_AbsPhase(0.25f, ebs_Phase(0));
  const std::string text =
      "egc_APhCue gabor param ref = egc_GaborParam 1.00\nlevels =     1\ndirections = 2\nmaximum "
      "=    1\nfactor =     0.5\nsigma =      4.63\nprecision =  1\n\nsize = 2\n";
  EXPECT_THAT(ebs_recordOf(jet, esm_IO_ASCII), testing::StartsWith(text));
  // After the two headers come the parameters (levels and directions as int32, the rest as float),
  // the size as int32, and then each element as a float magnitude and an int16 phase. 16384 steps
  // is a quarter turn.
  const std::string binary =
      ebs_binaryHeader(0x16007).substr(0, 6) + ebs_binaryHeader(0x16001) + '\1' + '\1' +
      ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(2) + ebs_rawBytes(1.0f) + ebs_rawBytes(0.5f) +
      ebs_rawBytes(4.63f) + ebs_rawBytes(1.0f) + ebs_rawBytes<int32>(2) + ebs_rawBytes(0.5f) +
      ebs_rawBytes<int16>(16384) + ebs_rawBytes(0.25f) + ebs_rawBytes<int16>(0);
  EXPECT_EQ(ebs_recordOf(jet, esm_IO_BINARY), binary);
  ebs_ObjectPtr back = ebs_expectRoundTrip(jet);
  const egc_APhCue& read = static_cast<const egc_APhCue&>(*back);
  EXPECT_TRUE(read.gaborParam() == param);
  EXPECT_EQ(read[0].phaseE.phaseE, 16384);
  EXPECT_EQ(read[1].absE, 0.25f);
  // Reading must refuse a size that differs from the parameters' kernel count, and a negative
  // size.
  ebs_expectEditsRefused(jet, {{"size = 2", "size = 3", "3 elements for 2 kernels"},
                               {"size = 2", "size = -1", "-1 elements"}});
}

}  // namespace
}  // namespace aph_cue_test
