/*
 * Implements 16-bit phases and complex values in Cartesian and polar form. Phase trigonometry
 * reads three static tables that initLookups fills. import, sin, cos and tan all read them, and so
 * do the conversions between ebs_Complex and ebs_AbsPhase, so initLookups must run first. Phases
 * wrap modulo 65536 through uint16 and int16 casts. Each type's stream methods pick a text or
 * binary form from the stream's ascii() flag, and read expects the same tokens in the same order
 * as write. The file methods hand the value to ebs_writeValueFile and ebs_readValueFile.
 */
#include "vision/zendrik_legacy/ebs/Complex.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

// 512 bins of 128 phase steps each; entry i holds the sine or cosine at the bin's centre, angle (i
// + 0.5) * 2 pi / 512.
float ebs_Phase::sinLookupArrE[512];
float ebs_Phase::cosLookupArrE[512];
// Indexed by round(q * 16384) for a quotient q in [0, 1], hence 16385 entries so that q = 1 has
// its own slot; each entry is the arctangent in phase steps.
int16 ebs_Phase::atanLookupArrE[16385];

namespace {

// One table step of the sine and cosine tables (2 pi / 512) and one phase
// step (2 pi / 65536).
constexpr double kBinAngle = 0.012271846303085129;
constexpr double kPhaseStep = 9.5873799242852573e-05;

// The arctangent table entry of the quotient of the smaller by the larger
// coordinate (in [0, 1]); a quotient that is not a number reads entry 0.
int32 atanOf(float quotientA) {
  float scaled = quotientA * 16384.0f;
  // The negated test also rejects NaN, which fails both comparisons, so the index always stays
  // inside the table.
  if (!(scaled >= 0.0f && scaled <= 16384.0f)) return 0;
  // lrint rounds to nearest, ties to even under the default rounding mode.
  return ebs_Phase::atanLookupArrE[static_cast<int32>(std::lrint(scaled))];
}

}  // namespace

void ebs_Phase::initLookups() {
  for (int32 i = 0; i < 512; ++i) {
    // The half step puts each value at the bin centre, which sin(), cos() and tan() expand around.
    double angle = (i + 0.5) * kBinAngle;
    sinLookupArrE[i] = static_cast<float>(std::sin(angle));
    cosLookupArrE[i] = static_cast<float>(std::cos(angle));
  }
  for (int32 i = 0; i <= 16384; ++i) {
    // 10430.378... is 32768 / pi, steps per radian; adding 0.5 and flooring rounds to nearest,
    // e.g. atan(0.5) * 32768 / pi = 4836.02 gives 4836.
    double steps = std::floor(std::atan(i / 16384.0) * 10430.378350470453 + 0.5);
    atanLookupArrE[i] = static_cast<int16>(static_cast<int32>(steps));
  }
}

// Reduces each octant to the arctangent of the smaller coordinate magnitude over the larger, a
// quotient in [0, 1], then reflects or offsets it by quarter turns of 16384 steps. Example (1,
// -1): reA is not greater than -imA, so atan(1) - 16384 = 8192 - 16384 = -8192.
ebs_Phase& ebs_Phase::import(float reA, float imA) {
  int32 phase = 0;
  if (reA >= 0) {
    if (imA >= 0) {
      if (imA < reA) {
        phase = atanOf(imA / reA);
      } else if (imA != 0) {
        phase = 16384 - atanOf(reA / imA);
      }
    } else if (reA > -imA) {
      phase = -atanOf(-imA / reA);
    } else {
      phase = atanOf(reA / -imA) - 16384;
    }
  } else if (imA >= 0) {
    phase = imA < -reA ? 32768 - atanOf(imA / -reA) : 16384 + atanOf(-reA / imA);
  } else {
    phase = imA > reA ? atanOf(imA / reA) + 32768 : 49152 - atanOf(reA / imA);
  }
  // Negative results wrap here: -8192 is stored as 57344.
  phaseE = static_cast<uint16>(phase);
  return *this;
}

float ebs_Phase::sin() const {
  // The top 9 bits select the bin; m is the offset in steps from the bin centre, -64 to 63. The
  // result is sin(c) + m * step * cos(c), the first-order expansion; phase 0 has m = -64.
  int32 bin = phaseE >> 7;
  float m = static_cast<float>((phaseE & 127) - 64);
  float product = m * cosLookupArrE[bin];
  return static_cast<float>(sinLookupArrE[bin] + product * kPhaseStep);
}

float ebs_Phase::cos() const {
  int32 bin = phaseE >> 7;
  float m = static_cast<float>((phaseE & 127) - 64);
  // cos(c + x) is about cos(c) - x sin(c), hence the minus.
  float product = m * sinLookupArrE[bin];
  return static_cast<float>(cosLookupArrE[bin] - product * kPhaseStep);
}

float ebs_Phase::tan() const {
  int32 bin = phaseE >> 7;
  // d is the offset in radians and stands in for tan(d); the return is the tangent sum formula
  // divided through by cos(d).
  float d = static_cast<float>(((phaseE & 127) - 64) * kPhaseStep);
  float s = sinLookupArrE[bin];
  float c = cosLookupArrE[bin];
  return (s + c * d) / (c - s * d);
}

ebs_Phase& ebs_Phase::interpolate(const ebs_Phase& phase1A, const ebs_Phase& phase2A,
                                  float offsetA) {
  // Checked before any change, so a throw leaves phaseE as it was; the negated form also rejects
  // NaN.
  if (!(offsetA >= 0.0f && offsetA <= 1.0f)) {
    throw ert_RangeError(
        "ebs_Phase& ebs_Phase::interpolate( const ebs_Phase& phase1A, const ebs_Phase& "
        "phase2A, float offsetA ): offsetA = %f must be in intervall [0,1]",
        static_cast<double>(offsetA));
  }
  // The int16 cast maps the wrapped difference into [-32768, 32767], the shorter way round: 100 -
  // 65000 becomes 636, half of it is 318, and 65000 + 318 = 65318.
  int16 delta = static_cast<int16>(phase2A.phaseE - phase1A.phaseE);
  int32 step = static_cast<int32>(std::lrint(offsetA * static_cast<float>(delta)));
  phaseE = static_cast<uint16>(phase1A.phaseE + step);
  return *this;
}

esm_OutStream& ebs_Phase::write(esm_OutStream& outA) const {
  if (outA.ascii()) {
    // Reading phaseE as int16 prints phases of a half turn or more as negative: 49152 becomes
    // -16384 / 32768 = -0.5.
    outA.write(static_cast<float>(static_cast<int16>(phaseE)) / 32768.0f);
    outA.write("PI ");
  } else {
    outA.write(static_cast<int16>(phaseE));
  }
  return outA;
}

esm_InStream& ebs_Phase::read(esm_InStream& inA) {
  if (inA.ascii()) {
    float value = 0;
    inA.read(value);
    inA.check("PI");
    // Multiplying by 32768 turns units of pi into steps; the uint16 cast keeps the result modulo
    // 65536, so -1 PI gives 32768.
    phaseE = static_cast<uint16>(ebs_truncToInt64(std::rint(static_cast<double>(value) * 32768.0)));
  } else {
    int16 value = 0;
    inA.read(value);
    phaseE = static_cast<uint16>(value);
  }
  return inA;
}

// ---------------------------------------------------------------------------
// ebs_Complex

ebs_Complex& ebs_Complex::operator=(const ebs_AbsPhase& absPhaseA) {
  // Both parts use the table cosine and sine, so (2, phase 16384) gives a real part only near 0.
  reE = absPhaseA.absE * absPhaseA.phaseE.cos();
  imE = absPhaseA.absE * absPhaseA.phaseE.sin();
  return *this;
}

ebs_Complex ebs_Complex::operator/(const ebs_Complex& cA) const {
  // Multiplies by the conjugate of cA and scales by 1 / |cA|^2: for (1 + 2i) / (3 + 4i), r = 1/25
  // and the result is (11 + 2i) / 25.
  float r = 1.0f / (cA.reE * cA.reE + cA.imE * cA.imE);
  return ebs_Complex((reE * cA.reE + imE * cA.imE) * r, (imE * cA.reE - reE * cA.imE) * r);
}

float ebs_Complex::abs() const {
  // Squaring in double keeps large floats from overflowing before the root.
  return static_cast<float>(std::hypot(static_cast<double>(reE), static_cast<double>(imE)));
}

ebs_Phase ebs_Complex::phase() const { return ebs_Phase().import(reE, imE); }

esm_OutStream& ebs_Complex::write(esm_OutStream& outA) const {
  // Text form such as "( 1.5 + i-2 )"; binary is the two floats with nothing between.
  if (outA.ascii()) {
    outA.write("( ");
    outA.write(reE);
    outA.write(" + i");
    outA.write(imE);
    outA.write(" )");
  } else {
    outA.write(reE);
    outA.write(imE);
  }
  return outA;
}

esm_InStream& ebs_Complex::read(esm_InStream& inA) {
  // Each check mirrors one token that write emits, in the same order.
  if (inA.ascii()) inA.check("(");
  inA.read(reE);
  if (inA.ascii()) inA.check("+ i");
  inA.read(imE);
  if (inA.ascii()) inA.check(")");
  return inA;
}

void ebs_Complex::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_Complex::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// ---------------------------------------------------------------------------
// ebs_AbsPhase

ebs_AbsPhase::ebs_AbsPhase(const ebs_Complex& complexA) : absE(complexA.abs()) {
  // Magnitude and phase both come from the same (re, im) pair.
  phaseE.import(complexA.reE, complexA.imE);
}

esm_OutStream& ebs_AbsPhase::write(esm_OutStream& outA) const {
  // The magnitude precedes the phase in both forms; in binary that is a float then an int16, the 6
  // bytes the array form assumes.
  outA.write(absE);
  if (outA.ascii()) outA.write(" exp( ");
  phaseE.write(outA);
  if (outA.ascii()) outA.write("i ) ");
  return outA;
}

esm_InStream& ebs_AbsPhase::read(esm_InStream& inA) {
  // Mirrors write's order; the literal checks run only for text.
  inA.read(absE);
  if (inA.ascii()) inA.check("exp( ");
  phaseE.read(inA);
  if (inA.ascii()) inA.check("i )");
  return inA;
}

void ebs_AbsPhase::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_AbsPhase::read(const char* fileA) { ebs_readValueFile(*this, fileA); }
