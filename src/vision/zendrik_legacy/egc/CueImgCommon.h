// What the full-image cue images and transforms of the Gabor cue module
// share: the frequency-domain state of a transform, the pyramid levels of
// per-kernel response images, the turning of kernel planes into normalised
// jets, and the rounding and wrapping of positions.
#ifndef VISION_ZENDRIK_LEGACY_EGC_CUE_IMG_COMMON_H_
#define VISION_ZENDRIK_LEGACY_EGC_CUE_IMG_COMMON_H_

#include <cmath>

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"
#include "vision/zendrik_legacy/egc/FrqTrafo.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/evc/CueImage.h"

// The version of the cue image and transform records.
constexpr int32 egc_CUE_IMG_VERSION = 100;

// The frequency transform of a Gabor transform, made for the width of the
// images it last saw, and the spectrum of the last image.
struct egc_FrqState {
  bool preparedE = false;
  egc_FrqTrafo trafoE;
  eim_ComplexImage spectrumE;

  // Refuses (ert_RangeError, naming functionA) an image that is empty or not
  // square.
  static void checkImage(const eim_Image& imageA, const char* functionA);
  // Makes the frequency transform for widthA unless it is ready for it;
  // returns true when it was made.
  bool prepare(const egc_GaborParam& paramA, int32 widthA);
  // Both transforms were prepared, for different widths.
  bool preparedApart(const egc_FrqState& otherA) const {
    return preparedE && otherA.preparedE && trafoE.width() != otherA.trafoE.width();
  }
};

// The record of a Gabor transform: the class header, "<class> version =
// 1.00" and "gabor param = " with the parameters; reading returns them.
void egc_writeTrafo(esm_OutStream& outA, const ebs_Object& trafoA, const egc_GaborParam& paramA);
egc_GaborParam egc_readTrafo(esm_InStream& inA, ebs_Object& trafoA);

// The output of a transform as the cue image class of rowA (else ert_Error
// "<functionA>: outCueImageA '<class>' must be '<rowA>'"), once the image is
// known to be square and not empty (else ert_RangeError).
template <class Out>
Out& egc_transformOutput(const eim_Image& imageA, evc_CueImage& outA, const ebs_ClassId& rowA,
                         const char* functionA) {
  auto* out = ebs_objectAs<Out>(outA, rowA);
  if (out == nullptr) {
    throw ert_Error("%s: outCueImageA '%s' must be '%s'", functionA, outA.pid().name(),
                    rowA.name());
  }
  egc_FrqState::checkImage(imageA, functionA);
  return *out;
}

// round(vA) to the nearest integer, ties to even, within int32 (not a
// number gives 0).
int32 egc_roundPosition(float vA);
// vA modulo mA (> 0) in 0 .. mA - 1.
inline int32 egc_wrap(int64 vA, int32 mA) {
  const int64 r = vA % mA;
  return static_cast<int32>(r < 0 ? r + mA : r);
}

// The pyramid levels of per-kernel response images for a width widthA:
// every image square, (widthA >> l) wide for a level l, the levels never
// decreasing along the kernels; countsA receives the kernels per level
// (levels up to the coarsest image's). Other images raise ert_RangeError.
template <class Image>
void egc_pyramidLevels(int32 widthA, const ert_TmplArr<Image>& imagesA, ebs_IntArr& countsA,
                       const char* functionA) {
  const int32 n = imagesA.size();
  if (n == 0) return;
  auto levelOf = [&](const Image& imageA) {
    const int32 side = imageA.width();
    if (side <= 0 || imageA.height() != side) {
      throw ert_RangeError("%s: a response image of %i x %i", functionA, side, imageA.height());
    }
    const int32 level = ebs_safeLog2(widthA / side);
    if ((widthA >> level) != side) {
      throw ert_RangeError("%s: a response image of width %i for width %i", functionA, side,
                           widthA);
    }
    return level;
  };
  const int32 levels = levelOf(imagesA[n - 1]) + 1;
  countsA.size(levels, false);
  for (int32 l = 0; l < levels; ++l) countsA[l] = 0;
  int32 previous = 0;
  for (int32 i = 0; i < n; ++i) {
    const int32 level = levelOf(imagesA[i]);
    if (level < previous || level >= levels) {
      throw ert_RangeError("%s: response image %i at level %i after level %i", functionA, i, level,
                           previous);
    }
    previous = level;
    ++countsA[level];
  }
}

// Refuses, in the words of the read functionA, the response images read
// for a width widthA that egc_pyramidLevels could not take apart into
// levels: a width that is not a power of 2, and a square image whose side is
// not the width halved a whole number of times. Images that are empty or not
// square are left to egc_pyramidLevels.
template <class Image>
void egc_checkReadPyramid(esm_InStream& inA, int32 widthA, const ert_TmplArr<Image>& imagesA,
                          const char* functionA) {
  if (imagesA.size() == 0) return;
  if (widthA <= 0 || (widthA & (widthA - 1)) != 0) {
    inA.parseError("%s: the width %i is not a power of 2", functionA, widthA);
  }
  for (int32 i = 0; i < imagesA.size(); ++i) {
    const int32 side = imagesA[i].width();
    if (side <= 0 || imagesA[i].height() != side) continue;
    int32 halved = widthA;
    while (halved > side) halved >>= 1;
    if (halved != side) {
      inA.parseError(
          "%s: response image %i is %i pixels wide, not the width %i halved a whole number of "
          "times",
          functionA, i, side, widthA);
    }
  }
}

// Turns the rows of dataA, each holding lengthA kernel planes of widthA
// values (element r W L + a W + x), into widthA jets of lengthA values
// (element (r W + x) L + a), every jet scaled to unit length by
// magnitudeA(value) (by 1 when all are 0).
template <class T, class Magnitude, class Scale>
void egc_arrangeAndNormalize(T* dataA, int32 widthA, int32 heightA, int32 lengthA,
                             ert_TmplArr<T>& rowA, Magnitude magnitudeA, Scale scaleA) {
  const int64 rowSize = static_cast<int64>(widthA) * lengthA;
  if (rowA.size() != rowSize) rowA.size(static_cast<int32>(rowSize), false);
  for (int32 r = 0; r < heightA; ++r) {
    T* row = dataA + r * rowSize;
    for (int32 a = 0; a < lengthA; ++a) {
      for (int32 x = 0; x < widthA; ++x) rowA[x * lengthA + a] = row[a * widthA + x];
    }
    for (int32 x = 0; x < widthA; ++x) {
      const T* jet = rowA.arrPtr() + x * lengthA;
      float sum = 0;
      for (int32 a = 0; a < lengthA; ++a) sum += magnitudeA(jet[a]) * magnitudeA(jet[a]);
      const float factor =
          sum > 0 ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum))) : 1.0f;
      for (int32 a = 0; a < lengthA; ++a) row[x * lengthA + a] = scaleA(jet[a], factor);
    }
  }
}

// The steps of an upsampling by the power of two nA: s with 2^s >= nA - 1
// (s >= 1) and the step fraction 1 / 2^s.
inline int32 egc_upsampleShift(int32 nA) {
  int32 s = 1;
  while ((int64{1} << s) < nA - 1) ++s;
  return s;
}

#endif  // VISION_ZENDRIK_LEGACY_EGC_CUE_IMG_COMMON_H_
