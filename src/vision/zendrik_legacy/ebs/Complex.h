// Complex numbers and phases of the legacy library.
//
// `ebs_Complex` is the Cartesian form (two floats), `ebs_AbsPhase` the polar
// form (a float magnitude and an `ebs_Phase`). A phase is an angle stored in
// 16 bits, 65536 steps to the full turn, so that a Gabor response costs six
// bytes; its arctangent, sine and cosine come from three tables that
// ebs_init() builds once (ebs_Phase::initLookups), and no library
// trigonometry runs after start-up. All phase arithmetic wraps modulo 65536.
//
// Stream forms: a phase in text is the angle in units of pi followed by "PI "
// (16384 is "0.5PI "), in binary an int16; a complex value "( re + iim )" or
// two floats; a polar value "abs exp( phasePI i ) " or the float and the int16.
#ifndef VISION_ZENDRIK_LEGACY_EBS_COMPLEX_H_
#define VISION_ZENDRIK_LEGACY_EBS_COMPLEX_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/IOType.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class ebs_AbsPhase;

class ebs_Phase {
 public:
  ebs_Phase() : phaseE(0) {}
  explicit ebs_Phase(uint16 phaseA) : phaseE(phaseA) {}

  // Builds the tables; ebs_init() calls it once, before any other phase
  // operation.
  static void initLookups();

  // The angle of the point (reA, imA), counted from the positive real axis
  // toward the positive imaginary axis; (0, 0) gives 0.
  ebs_Phase& import(float reA, float imA);
  // First-order expansions around the centre of the phase's table bin.
  float sin() const;
  float cos() const;
  float tan() const;
  // The point at fraction offsetA of the shorter arc from phase1A to
  // phase2A. An offset outside [0, 1] (or not a number) raises
  // ert_RangeError and leaves the phase unchanged.
  ebs_Phase& interpolate(const ebs_Phase& phase1A, const ebs_Phase& phase2A, float offsetA);

  ebs_Phase operator+(const ebs_Phase& phaseA) const {
    return ebs_Phase(static_cast<uint16>(phaseE + phaseA.phaseE));
  }
  ebs_Phase operator-(const ebs_Phase& phaseA) const {
    return ebs_Phase(static_cast<uint16>(phaseE - phaseA.phaseE));
  }
  bool operator==(const ebs_Phase& phaseA) const { return phaseE == phaseA.phaseE; }
  bool operator!=(const ebs_Phase& phaseA) const { return phaseE != phaseA.phaseE; }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);

  static float sinLookupArrE[512];
  static float cosLookupArrE[512];
  static int16 atanLookupArrE[16385];

  uint16 phaseE;
};

class ebs_Complex {
 public:
  ebs_Complex() : reE(0), imE(0) {}
  ebs_Complex(float reA, float imA) : reE(reA), imE(imA) {}
  // From the polar form: magnitude times the table cosine and sine.
  explicit ebs_Complex(const ebs_AbsPhase& absPhaseA) { *this = absPhaseA; }

  ebs_Complex& operator=(const ebs_AbsPhase& absPhaseA);

  ebs_Complex operator+(const ebs_Complex& cA) const {
    return ebs_Complex(reE + cA.reE, imE + cA.imE);
  }
  ebs_Complex operator-(const ebs_Complex& cA) const {
    return ebs_Complex(reE - cA.reE, imE - cA.imE);
  }
  ebs_Complex operator*(const ebs_Complex& cA) const {
    return ebs_Complex(reE * cA.reE - imE * cA.imE, reE * cA.imE + imE * cA.reE);
  }
  ebs_Complex& operator+=(const ebs_Complex& cA) { return *this = *this + cA; }
  ebs_Complex& operator-=(const ebs_Complex& cA) { return *this = *this - cA; }
  ebs_Complex& operator*=(const ebs_Complex& cA) { return *this = *this * cA; }
  // r = 1 / |cA|^2 in float; a zero divisor follows float arithmetic.
  ebs_Complex operator/(const ebs_Complex& cA) const;
  ebs_Complex& operator/=(const ebs_Complex& cA) { return *this = *this / cA; }
  bool operator==(const ebs_Complex& cA) const { return reE == cA.reE && imE == cA.imE; }
  bool operator!=(const ebs_Complex& cA) const { return !(*this == cA); }

  // hypot of the parts in double, rounded to float.
  float abs() const;
  ebs_Phase phase() const;

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  float reE;
  float imE;
};

class ebs_AbsPhase {
 public:
  ebs_AbsPhase() : absE(0) {}
  ebs_AbsPhase(float absA, ebs_Phase phaseA) : absE(absA), phaseE(phaseA) {}
  // Magnitude hypot(re, im), phase import(re, im).
  explicit ebs_AbsPhase(const ebs_Complex& complexA);

  bool operator==(const ebs_AbsPhase& aA) const { return absE == aA.absE && phaseE == aA.phaseE; }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  float absE;
  ebs_Phase phaseE;
};

// The array forms of the values: a complex value takes 8 bytes in binary, a
// polar value 6.
template <>
struct esm_ArrElement<ebs_Complex> : esm_ValueElement<ebs_Complex, 8> {};
template <>
struct esm_ArrElement<ebs_AbsPhase> : esm_ValueElement<ebs_AbsPhase, 6> {};

#endif  // VISION_ZENDRIK_LEGACY_EBS_COMPLEX_H_
