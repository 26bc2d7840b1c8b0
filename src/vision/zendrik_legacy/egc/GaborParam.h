// egc_GaborParam (class id 0x16001): a Gabor kernel set, the description
// every jet, jet collection, cue image and transform of the Gabor cue module
// carries. Kernel i has a wave vector k (direction of the carrier, length its
// angular frequency in radians per pixel, y counted upward), a sigma (the
// envelope's standard deviation is sigma / |k| pixels) and a precision (a
// factor on the size of the kernel window). The three per-kernel arrays and
// the array of wave-vector lengths always have one entry a kernel and are
// the authority for every computation.
//
// A compact set is made by create() from six numbers: levels, directions per
// level, the maximum frequency, the factor between levels, sigma and
// precision; kernel index = level x directions + direction, directions
// d x pi / directions over half a turn. A sorted set never grows in |k|
// along the kernel order; the level-range operations need one.
//
// Record (version 1.00, number only, behind the class header). Text, compact
// set: "levels =     ", "directions = ", "maximum =    ", "factor =     ",
// "sigma =      ", "precision =  ", one number a line; explicit set:
// "k arr =         ", "sigma arr =     ", "precision arr = " and the arrays'
// records, one a line. Binary: bool compact, bool sorted, then int32 levels
// and directions and four floats, or the three arrays. Reading a compact set
// calls create() with the numbers read; an explicit set whose arrays differ
// in size is refused.
#ifndef VISION_ZENDRIK_LEGACY_EGC_GABOR_PARAM_H_
#define VISION_ZENDRIK_LEGACY_EGC_GABOR_PARAM_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"

// The largest level and direction counts create() accepts.
constexpr int32 egc_MAX_GABOR_LEVELS = 64;
constexpr int32 egc_MAX_GABOR_DIRECTIONS = 256;

class egc_GaborParam : public ebs_Object {
 public:
  egc_GaborParam();
  egc_GaborParam(const egc_GaborParam& paramA);
  explicit egc_GaborParam(const ebs_Object& objectA);
  ~egc_GaborParam() override {}

  // Accepts egc_GaborParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class family and equal compact flags; compact sets by levels,
  // directions and the four numbers (each within 1e-4 of the larger),
  // explicit sets by the sorted flag and the three per-kernel arrays.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the four arrays; the flags and the six numbers stay.
  void free() override;

  // Copies the arrays, the flags and the six numbers.
  virtual egc_GaborParam& operator=(const egc_GaborParam& paramA);
  // operator== without the precisions.
  virtual bool isEquivalent(const ebs_Object& objectA) const;

  // The compact set of the six numbers (sigma and precision, and the stored
  // numbers, rounded to float). Level or direction counts below 0 or above
  // the caps raise ert_RangeError and change nothing.
  egc_GaborParam& create(int32 levelsA, int32 directionsA, double maximumA, double factorA,
                         double sigmaA, double precisionA);
  // nA kernels (contents unspecified until set); clears both flags. A
  // negative count raises ert_RangeError.
  void kernels(int32 nA);
  // Sets kernel indexA (below the count given to kernels(); not checked)
  // and clears both flags.
  void kernel(int32 indexA, const ets_Float2DVec& kA, float sigmaA, float precisionA);
  // Recomputes the wave-vector lengths from the wave vectors.
  void validate();
  // True when no kernel's length exceeds its predecessor's by more than
  // about 0.1 % (kernels of length 0 skipped).
  bool sortedCheck() const;
  // The first kernel after skipping skipA levels from the start (the
  // highest frequencies); the end of the set when there are fewer levels.
  // An unsorted set raises ert_Error.
  int32 highLevelBeginIndex(int32 skipA) const;
  // The end of the kernels left when skipA levels are dropped from the end
  // (the lowest frequencies). An unsorted set raises ert_Error.
  int32 lowLevelEndIndex(int32 skipA) const;
  // Makes an explicit set compact when create() reproduces its kernels
  // (wave vectors within the point tolerance, sigmas and precisions equal);
  // else ert_Error "Cannot convert parameters" and nothing changes.
  void convertToCompact();

  int32 size() const { return kArrE.size(); }
  const ets_Float2DVecArr& kArr() const { return kArrE; }
  const ebs_FloatArr& sigmaArr() const { return sigmaArrE; }
  const ebs_FloatArr& precisionArr() const { return precisionArrE; }
  const ebs_FloatArr& kLengthArr() const { return kLengthArrE; }
  bool compact() const { return compactE; }
  bool sorted() const { return sortedE; }
  int32 levels() const { return levelsE; }
  int32 directions() const { return directionsE; }
  float maximum() const { return maximumE; }
  float factor() const { return factorE; }
  float sigma() const { return sigmaE; }
  float precision() const { return precisionE; }

 private:
  // Whether a level boundary lies before kernel iA (iA >= 1).
  bool levelBoundary(int32 indexA) const;
  // Both sets compact with equal counts and numbers (precision compared
  // when withPrecisionA), or both explicit with equal arrays.
  bool sameKernels(const egc_GaborParam& paramA, bool withPrecisionA) const;

  ets_Float2DVecArr kArrE;
  ebs_FloatArr sigmaArrE;
  ebs_FloatArr precisionArrE;
  bool compactE;
  bool sortedE;
  int32 levelsE;
  int32 directionsE;
  float maximumE;
  float factorE;
  float sigmaE;
  float precisionE;
  ebs_FloatArr kLengthArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_GABOR_PARAM_H_
