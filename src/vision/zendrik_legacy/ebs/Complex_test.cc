// Phases, complex and polar values and their arrays.
#include "vision/zendrik_legacy/ebs/Complex.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace complex_test {
namespace {

using ::testing::ElementsAre;

// The tables are static, so building them once per suite serves every test.
class ComplexTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ebs_init(); }
};

// Reads a value from its text form through ebs_readText.
template <class Value>
Value fromText(const char* textA) {
  Value value;
  ebs_readText(value, textA);
  return value;
}

TEST_F(ComplexTest, TablesHoldTheBinCentres) {
  EXPECT_EQ(ebs_Phase::atanLookupArrE[0], 0);
  // atan(1) = pi / 4, an eighth of 65536 steps.
  EXPECT_EQ(ebs_Phase::atanLookupArrE[16384], 8192);
  // atan(0.5) = 0.4636476 rad = 4836.02 steps.
  EXPECT_EQ(ebs_Phase::atanLookupArrE[8192], 4836);
  // Entry 0 is the centre of bin 0, half of 2 pi / 512.
  EXPECT_EQ(ebs_Phase::sinLookupArrE[0], static_cast<float>(std::sin(M_PI / 512)));
  EXPECT_EQ(ebs_Phase::cosLookupArrE[511], static_cast<float>(std::cos(1023 * M_PI / 512)));
}

TEST_F(ComplexTest, ImportFindsTheOctant) {
  struct Case {
    float re;
    float im;
    uint16 phase;
  };
  // Covers the origin, each axis and each octant branch of import.
  const Case cases[] = {
      {0, 0, 0},
      {-1, 0, 32768},
      {0, 1, 16384},
      {0, -1, 49152},
      {1, 1, 8192},
      {1, 0, 0},
      {-1, -1, 40960},
      {1, -1, 57344},
      {-1, 1, 24576},
      // tan(30 degrees): a sixth of a half turn, 5461.33 steps; through the
      // table entry round(0.57735 * 16384) = 9459.
      {1.7320508f, 1, 5461},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_Phase().import(c.re, c.im).phaseE, c.phase) << c.re << ", " << c.im;
  }
  // A quotient that is not a number (inf / inf) reads entry 0, never one
  // outside the table.
  EXPECT_EQ(ebs_Phase().import(INFINITY, INFINITY).phaseE, 16384);
  EXPECT_EQ(ebs_Complex(1, 1).phase().phaseE, 8192);
}

TEST_F(ComplexTest, TrigonometryExpandsAroundTheBinCentre) {
  const double k = 2 * M_PI / 65536;
  // Phase 0 is 64 steps below the centre of bin 0.
  float expected = static_cast<float>(std::sin(M_PI / 512) - 64 * k * std::cos(M_PI / 512));
  EXPECT_NEAR(ebs_Phase(0).sin(), expected, 1e-9);
  EXPECT_NEAR(ebs_Phase(0).sin(), 0.0f, 1e-6);
  // The first-order error stays below (64 k)^2 / 2 = 1.9e-5.
  for (uint16 phase : {uint16(1000), uint16(16384), uint16(40000), uint16(65535)}) {
    double angle = phase * k;
    EXPECT_NEAR(ebs_Phase(phase).sin(), std::sin(angle), 2e-5) << phase;
    EXPECT_NEAR(ebs_Phase(phase).cos(), std::cos(angle), 2e-5) << phase;
  }
  // Phase 8192 is pi / 4, whose tangent is 1.
  EXPECT_NEAR(ebs_Phase(8192).tan(), 1.0f, 1e-5);
  ebs_Complex polar(ebs_AbsPhase(2, ebs_Phase(16384)));
  // The table cosine is zero only to first order, hence the tolerance.
  EXPECT_NEAR(polar.reE, 0, 4e-5);
  EXPECT_NEAR(polar.imE, 2, 4e-5);
}

TEST_F(ComplexTest, InterpolationTakesTheShorterArc) {
  ebs_Phase phase;
  // 100 - 65000 wraps to 636 steps; half of that is 318 steps past 65000.
  EXPECT_EQ(phase.interpolate(ebs_Phase(65000), ebs_Phase(100), 0.5f).phaseE, 65318);
  // Reversed, the difference is -636, and 100 - 318 wraps to the same 65318.
  EXPECT_EQ(phase.interpolate(ebs_Phase(100), ebs_Phase(65000), 0.5f).phaseE, 65318);
  EXPECT_EQ(phase.interpolate(ebs_Phase(10), ebs_Phase(20), 0.0f).phaseE, 10);
  EXPECT_EQ(phase.interpolate(ebs_Phase(10), ebs_Phase(20), 1.0f).phaseE, 20);
  // 0.25 * 2 = 0.5 rounds to even.
  EXPECT_EQ(phase.interpolate(ebs_Phase(10), ebs_Phase(12), 0.25f).phaseE, 10);
  // NaN fails the range test just like the out-of-range offsets.
  for (float offset : {-0.1f, 1.5f, std::nanf("")}) {
    try {
      phase.interpolate(ebs_Phase(1), ebs_Phase(2), offset);
      FAIL() << offset;
    } catch (const ert_RangeError& error) {
      // The message begins with the error class name, then the text passed to the throw.
      EXPECT_THAT(error.msg(),
                  ::testing::StartsWith(
                      "ert_RangeError ebs_Phase& ebs_Phase::interpolate( const ebs_Phase& "
                      "phase1A, const ebs_Phase& phase2A, float offsetA ): offsetA = "));
    }
  }
  // The failed calls left the 10 from the last successful interpolation.
  EXPECT_EQ(phase.phaseE, 10);
}

TEST_F(ComplexTest, ValueForms) {
  EXPECT_EQ(ebs_textOf(ebs_Phase(16384)), "0.5PI ");
  // -1 times 32768 is -32768, which 16 bits keep as 32768.
  EXPECT_EQ(fromText<ebs_Phase>("-1PI").phaseE, 32768);
  // Whitespace between the number and PI is accepted.
  EXPECT_EQ(fromText<ebs_Phase>("0.25 PI").phaseE, 8192);
  EXPECT_EQ(ebs_textOf(ebs_Complex(1.5f, -2)), "( 1.5 + i-2 )");
  ebs_Complex c = fromText<ebs_Complex>("( 1.5 + i -2 )");
  EXPECT_EQ(c, ebs_Complex(1.5f, -2));
  // 49152 read as int16 is -16384, printed as -0.5.
  EXPECT_EQ(ebs_textOf(ebs_AbsPhase(3, ebs_Phase(49152))), "3 exp( -0.5PI i ) ");
  ebs_AbsPhase polar = fromText<ebs_AbsPhase>("3 exp( -0.5PI i )");
  EXPECT_EQ(polar.absE, 3.0f);
  EXPECT_EQ(polar.phaseE.phaseE, 49152);
  // A minus where the form expects "+ i" fails the check.
  EXPECT_THROW(fromText<ebs_Complex>("( 1 - i2 )"), ert_Error);
  // A phase written as a huge number of half turns is kept to 16 bits.
  EXPECT_EQ(fromText<ebs_Phase>("1e30PI").phaseE, 65535);

  ebs_AbsPhase binary(1.25f, ebs_Phase(0x8001));
  esm_OutMemStream out(esm_IO_BINARY);
  // Binary layout is the float magnitude followed by the int16 phase, six bytes in all.
  binary.write(out);
  EXPECT_EQ(std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size())),
            std::string("\0\0\xA0\x3F\x01\x80", 6));
}

TEST_F(ComplexTest, DivisionAndPolarConversion) {
  ebs_Complex q = ebs_Complex(1, 2) / ebs_Complex(3, 4);  // (11 + 2i) / 25
  EXPECT_FLOAT_EQ(q.reE, 0.44f);
  EXPECT_FLOAT_EQ(q.imE, 0.08f);
  // A 3-4-5 triangle: hypot gives exactly 5.
  ebs_AbsPhase polar(ebs_Complex(3, 4));
  EXPECT_EQ(polar.absE, 5.0f);
  EXPECT_EQ(polar.phaseE.phaseE, ebs_Phase().import(3, 4).phaseE);
}

TEST_F(ComplexTest, ArrayEqualityToleratesNinePhaseSteps) {
  auto arr = [](uint16 phaseA) {
    ebs_AbsPhaseArr a(1);
    a[0] = ebs_AbsPhase(1, ebs_Phase(phaseA));
    return a;
  };
  // 9 steps apart is within the tolerance; 10 is not.
  EXPECT_TRUE(arr(100) == arr(109));
  EXPECT_FALSE(arr(100) == arr(110));
  // 65530 to 3 is 9 steps the short way round.
  EXPECT_TRUE(arr(65530) == arr(3));
  EXPECT_FALSE(arr(0) == arr(32768));
  ebs_ComplexArr a(1);
  ebs_ComplexArr b(1);
  a[0] = ebs_Complex(1, 1000);
  // Each part differs by about 5e-5 of its magnitude, inside 1e-4; a difference of 0.001 on 1 is
  // not.
  b[0] = ebs_Complex(1.00005f, 1000.05f);
  EXPECT_TRUE(a == b);
  b[0].reE = 1.001f;
  EXPECT_FALSE(a == b);
}

TEST_F(ComplexTest, ArrayStatisticsAndSorting) {
  ebs_ComplexArr arr(3);
  arr[0] = ebs_Complex(1, 2);
  arr[1] = ebs_Complex(0, 1);
  arr[2] = ebs_Complex(-3, 0);
  EXPECT_EQ(arr.sum(), ebs_Complex(-2, 3));
  // (1 + 2i)^2 = -3 + 4i, i^2 = -1 and (-3)^2 = 9, so the real part is 5 and the imaginary part 4.
  EXPECT_EQ(arr.sqrSum(), ebs_Complex(-3 - 1 + 9, 4));
  ebs_Complex mean = arr.mean();
  EXPECT_EQ(mean.reE, -2 * (1.0f / 3.0f));
  // Norms 9, 5 and 1 put (-3, 0) first and (0, 1) last.
  ebs_sortDescend(arr);
  EXPECT_EQ(arr[0], ebs_Complex(-3, 0));
  EXPECT_EQ(arr[2], ebs_Complex(0, 1));
  ebs_sortAscend(arr, 5, 5);  // an empty range is not checked
  // Index 3 is past the end of a 3-element array.
  EXPECT_THROW(ebs_sortAscend(arr, 1, 3), ert_RangeError);

  ebs_AbsPhaseArr polar(arr);
  EXPECT_EQ(polar[0].absE, 3.0f);
  // (-3, 0) takes the branch reA < 0, imA >= 0: 32768 - atan(0).
  EXPECT_EQ(polar[0].phaseE.phaseE, 32768);
  ebs_ComplexArr back(polar);
  // The values come back through the table cosine and sine, so they match only approximately.
  EXPECT_NEAR(back[0].reE, -3, 1e-4);
  // back[1] came from (1, 2), the middle element after the sort.
  EXPECT_NEAR(back[1].imE, 2, 1e-4);

  {
    ebs_WarningLog log;
    EXPECT_EQ(ebs_ComplexArr().mean(), ebs_Complex());
  }
  // Only one line: mean() returns before calling sum(), which would warn again.
  EXPECT_THAT(ebs_WarningLog::lines(), ElementsAre("ebs_Complex ebs_ComplexArr::mean() const: array is empty"));
}

TEST_F(ComplexTest, ArraysRoundTrip) {
  ebs_ComplexArr complex(2);
  complex[0] = ebs_Complex(0.5f, -1);
  complex[1] = ebs_Complex(3, 1e-3f);
  ebs_AbsPhaseArr polar(complex);
  ebs_expectRoundTrip(complex);
  ebs_expectRoundTrip(polar);
  ebs_expectRoundTrip(ebs_AbsPhaseArr());
  // For (0.5, -1), the magnitude is sqrt(1.25) = 1.11803; import gives 4836 - 16384 = -11548
  // steps, about -0.35 pi.
  EXPECT_THAT(ebs_recordOf(polar, esm_IO_ASCII),
              ::testing::StartsWith("ebs_AbsPhaseArr size = 2 ( 1.11803 exp( -0.35"));
  ebs_ComplexArr typed;
  // A text record starts with the class name, then the data part.
  ebs_readRecord(typed, "ebs_ComplexArr size = 1 ( ( 1 + i2 ) )", esm_IO_ASCII);
  EXPECT_EQ(typed[0], ebs_Complex(1, 2));
  // Each element of a binary array takes 8 (6) bytes: a count beyond the data
  // is refused before sizing.
  std::string record("\0\3\1\0\0\0\2\0\0\0\0\0\x80\x3F\0\0", 16);
  ebs_AbsPhaseArr shortData;
  EXPECT_THROW(ebs_readRecord(shortData, record, esm_IO_BINARY), ert_Error);
  // Assigning a polar array to a complex array through the ebs_Object interface is refused.
  EXPECT_THROW(static_cast<ebs_Object&>(typed) = polar, ert_Error);
}

}  // namespace
}  // namespace complex_test
