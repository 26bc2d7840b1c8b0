/*
 * Implements the module's free functions. All inclusive integral images (plain, border-padded and
 * squared-and-scaled) come from one templated accumulator that reads each pixel through a lambda,
 * and erf_difference inverts them. erf_contrast combines a pair of these integrals into a
 * rectangle's standard deviation. For training, erf_createWeights gives starting weights, and the
 * pointer form of erf_err sorts those weights into kErrBins histogram bins via errBin and sweeps
 * them once to find the best sign and threshold. erf_extractPatch wraps a shift-and-scale warp.
 */
#include "vision/zendrik_legacy/erf/Functions.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"

namespace {

// Number of histogram bins over [-1, 1]; bin k stands for the value 2k / kErrBins - 1, so bin 5000
// is 0.
constexpr int32 kErrBins = 10000;

// The inclusive integral of widthA x heightA pixels, each pixel taken
// through pixelA(column, row), in wrapping 32-bit sums.
template <class Pixel>
void integrate(int32 widthA, int32 heightA, eim_IntImage& integralA, Pixel pixelA) {
  integralA.size(widthA, heightA);
  uint32* out = reinterpret_cast<uint32*>(integralA.pixels());
  for (int32 y = 0; y < heightA; ++y) {
    // Running sum of the current row; adding the cell one row up in the same column makes the
    // inclusive sum. Pixels {1,2,3; 4,5,6} give rows 1,3,6 and 5,12,21.
    uint32 row = 0;
    uint32* line = out + static_cast<int64>(y) * widthA;
    for (int32 x = 0; x < widthA; ++x) {
      row += pixelA(x, y);
      // Row 0 has no row above to add.
      line[x] = y == 0 ? row : row + line[x - static_cast<int64>(widthA)];
    }
  }
}

// Requires sizeA > 0; the bordered erf_integrate returns early on an empty image to keep that.
int32 clampIndex(int32 valueA, int32 sizeA) {
  return valueA < 0 ? 0 : valueA >= sizeA ? sizeA - 1 : valueA;
}

// I(x1, y1) + I(x0, y0) - I(x1, y0) - I(x0, y1) in 32 bits.
int32 rectSum(const eim_IntImage& integralA, int32 x0A, int32 y0A, int32 x1A, int32 y1A) {
  const uint32* p = reinterpret_cast<const uint32*>(integralA.pixels());
  int64 w = integralA.width();
  // Unsigned arithmetic wraps, so the result is exact whenever the true rectangle sum fits in 32
  // bits, even if the integral entries themselves wrapped.
  return static_cast<int32>(p[y1A * w + x1A] + p[y0A * w + x0A] - p[y0A * w + x1A] -
                            p[y1A * w + x0A]);
}

// The histogram bin of a value of [-1, 1]; the ends take what lies beyond
// them, the first bin a value that is not a number.
int32 errBin(float valueA) {
  // Maps -1 to 0, 0 to 5000 and 0.5 to 7500; a value of 7 gives 40000 and so lands in bin 9999.
  float position = static_cast<float>((static_cast<double>(valueA) + 1.0) * kErrBins * 0.5);
  // Written as a negated comparison so that NaN, which fails every comparison, goes to bin 0 along
  // with values at or below -1.
  if (!(position > 0.0f)) return 0;
  if (position >= kErrBins - 1) return kErrBins - 1;
  // Rounds half to even.
  int32 bin = ebs_roundEvenToInt32(position);
  return bin > kErrBins - 1 ? kErrBins - 1 : bin;
}

}  // namespace

void erf_add(ebs_FloatArr& arrA, float valueA) { ebs_appendElement(arrA, valueA); }
void erf_add(ebs_FloatArr& arrA, const ebs_FloatArr& valuesA) { ebs_appendArr(arrA, valuesA); }
void erf_add(ebs_IntArr& arrA, int32 valueA) { ebs_appendElement(arrA, valueA); }
void erf_add(ebs_IntArr& arrA, const ebs_IntArr& valuesA) { ebs_appendArr(arrA, valuesA); }

void erf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA) {
  ebs_appendElement<ets_Float3DVec>(arrA, vecA);
}

void erf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA) {
  ebs_appendElement<ets_Float2DVec>(arrA, vecA);
}

void erf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA) {
  ebs_ObjectRef clone(objectA);
  // add() opens a new last slot, and swap moves the reference into it without a second copy.
  arrA.add().swap(clone);
}

void erf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& objectsA) {
  // The source may be the array itself: clone everything first.
  ebs_ObjectArr clones(objectsA);
  for (int32 i = 0; i < clones.size(); ++i) arrA.add().swap(clones[i]);
}

void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& integralA) {
  const uint8* p = imageA.pixels();
  const int32 w = imageA.width();
  integrate(w, imageA.height(), integralA,
            [p, w](int32 xA, int32 yA) { return uint32{p[static_cast<int64>(yA) * w + xA]}; });
}

void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& integralA, int32 borderXA,
                   int32 borderYA) {
  if (borderXA < 0 || borderYA < 0) {
    throw ert_Error("%s:\nborders (%i, %i) are negative",
                    "void erf_integrate( const eim_ByteImage& imageA, eim_IntImage& integralA, "
                    "int32 borderXA, int32 borderYA )",
                    borderXA, borderYA);
  }
  const int32 w = imageA.width();
  const int32 h = imageA.height();
  // Computed in 64 bits so large borders cannot overflow before the size check.
  const int64 outW = w + 2 * static_cast<int64>(borderXA);
  const int64 outH = h + 2 * static_cast<int64>(borderYA);
  if (outW > INT32_MAX || outH > INT32_MAX) {
    throw ert_Error("%s:\nthe padded image is too large",
                    "void erf_integrate( const eim_ByteImage& imageA, eim_IntImage& integralA, "
                    "int32 borderXA, int32 borderYA )");
  }
  // Empty input only sizes and zeroes the output, since clampIndex needs a non-empty image.
  if (w == 0 || h == 0) {
    integralA.size(static_cast<int32>(outW), static_cast<int32>(outH));
    integralA.init(0);
    return;
  }
  const uint8* p = imageA.pixels();
  integrate(static_cast<int32>(outW), static_cast<int32>(outH), integralA,
            [p, w, h, borderXA, borderYA](int32 xA, int32 yA) {
              // Shifts by the border and clamps, so the padding repeats the edge rows and columns;
              // a 1x1 pixel 7 with border 1 becomes a 3x3 of sevens.
              int64 row = clampIndex(yA - borderYA, h);
              return uint32{p[row * w + clampIndex(xA - borderXA, w)]};
            });
}

void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& integralA,
                   eim_IntImage& squareIntegralA) {
  erf_integrate(imageA, integralA);
  const uint8* p = imageA.pixels();
  const int32 w = imageA.width();
  integrate(w, imageA.height(), squareIntegralA, [p, w](int32 xA, int32 yA) {
    uint32 v = p[static_cast<int64>(yA) * w + xA];
    // Dividing the squares by 16 with rounding keeps each term at most 4064 (for 255); 10 gives
    // (100 + 8) >> 4 = 6.
    return (v * v + 8) >> 4;
  });
}

void erf_difference(const eim_IntImage& integralA, eim_ByteImage& imageA) {
  const int32 w = integralA.width();
  const int32 h = integralA.height();
  imageA.size(w, h);
  const uint32* in = reinterpret_cast<const uint32*>(integralA.pixels());
  uint8* out = imageA.pixels();
  for (int64 y = 0; y < h; ++y) {
    for (int64 x = 0; x < w; ++x) {
      uint32 v = in[y * w + x];
      // Inclusion-exclusion on uint32 undoes any wrapping of the sums; the cast keeps the low 8
      // bits.
      if (x > 0) v -= in[y * w + x - 1];
      if (y > 0) v -= in[(y - 1) * w + x];
      if (x > 0 && y > 0) v += in[(y - 1) * w + x - 1];
      out[y * w + x] = static_cast<uint8>(v);
    }
  }
}

float erf_contrast(const eim_IntImage& integralA, const eim_IntImage& squareIntegralA, int32 x0A,
                   int32 y0A, int32 x1A, int32 y1A) {
  // Swapped corners give a negative area and hence 0.
  const int64 area = (static_cast<int64>(y1A) - y0A) * (static_cast<int64>(x1A) - x0A);
  if (area < 1) return 0.0f;
  float sum = static_cast<float>(rectSum(integralA, x0A, y0A, x1A, y1A));
  float squares = static_cast<float>(rectSum(squareIntegralA, x0A, y0A, x1A, y1A));
  float a = static_cast<float>(area);
  float mean = sum / a;
  // The factor 16 undoes the scaling of the squares. For pixels 0, 8, 0, 8: sum 16, scaled squares
  // 0 + 4 + 0 + 4 = 8, mean 4, variance 32 - 16 = 16, result 4.001.
  float variance = 16.0f * squares / a - mean * mean;
  // The squares are rounded to sixteenths: a uniform dark rectangle can come
  // out below 0.
  if (variance < 0.0f) variance = 0.0f;
  return std::sqrt(variance) + 0.001f;
}

float erf_err(const ebs_FloatArr& labelsA, const ebs_FloatArr& valuesA,
              const ebs_FloatArr& weightsA, erf_SgnThr decisionA) {
  float error = 0.0f;
  for (int32 i = 0; i < labelsA.size(); ++i) {
    // A sample is called positive only when sign * value exceeds the threshold strictly.
    bool positive = decisionA.signE * valuesA[i] - decisionA.thrE > 0.0f;
    if (positive != (labelsA[i] > 0.0f)) error += weightsA[i];
  }
  return error;
}

float erf_err(const ebs_FloatArr& labelsA, const ebs_FloatArr& valuesA,
              const ebs_FloatArr& weightsA, erf_SgnThr* decisionA) {
  std::vector<float> positives(kErrBins, 0.0f);
  std::vector<float> negatives(kErrBins, 0.0f);
  for (int32 i = 0; i < labelsA.size(); ++i) {
    int32 bin = errBin(valuesA[i]);
    (labelsA[i] > 0.0f ? positives : negatives)[static_cast<size_t>(bin)] += weightsA[i];
  }
  double positiveSum = 0.0;
  double negativeSum = 0.0;
  for (int32 k = 0; k < kErrBins; ++k) {
    positiveSum += positives[static_cast<size_t>(k)];
    negativeSum += negatives[static_cast<size_t>(k)];
  }
  // f is correct minus wrong weight for sign 1 with every sample called positive; passing bin k
  // turns its samples negative and adds 2 (N_k - P_k). With weights summing to 1 the error is (1 -
  // f) / 2 for sign 1 and (1 + f) / 2 for sign -1.
  float f = static_cast<float>(positiveSum - negativeSum);
  float best = 0.0f;
  int32 bestIndex = 0;
  float bestF = 0.0f;
  // Labels 1, 1, -1, -1 with values 0.5, 0.6, -0.5, -0.4 and weights 0.25: f starts at 0, rises to
  // 0.5 at bin 2500 and to 1 at bin 3000, giving sign 1, threshold -0.4 and error 0.
  for (int32 k = 0; k < kErrBins; ++k) {
    f = static_cast<float>(
        2.0 * (static_cast<double>(negatives[static_cast<size_t>(k)]) - positives[static_cast<size_t>(k)]) +
        f);
    // The strict comparison keeps the lowest bin among equal maxima; the starting f, before any
    // bin, is never a candidate.
    if (std::fabs(f) > best) {
      best = std::fabs(f);
      bestIndex = k;
      bestF = f;
    }
  }
  if (decisionA != nullptr) {
    // If no bin gives a nonzero f, bestF stays 0 and the decision becomes sign -1 with threshold
    // 1.
    decisionA->signE = bestF > 0.0f ? 1.0f : -1.0f;
    // The threshold is the value of bin bestIndex times the sign, so with sign -1 a value is
    // called positive when it lies below that bin value.
    decisionA->thrE = (2.0f * static_cast<float>(bestIndex) / kErrBins - 1.0f) * decisionA->signE;
  }
  return (1.0f - best) * 0.5f;
}

void erf_createWeights(const ebs_FloatArr& labelsA, ebs_FloatArr& weightsA) {
  const int32 n = labelsA.size();
  int32 positives = 0;
  for (int32 i = 0; i < n; ++i) positives += labelsA[i] > 0.0f ? 1 : 0;
  // With no positives this is 0.5 / 0, but then no sample takes it; the same holds for the
  // negative weight when every label is positive.
  const float positiveWeight = 0.5f / static_cast<float>(positives);
  const float negativeWeight = 0.5f / static_cast<float>(n - positives);
  weightsA.size(n, false);
  for (int32 i = 0; i < n; ++i) weightsA[i] = labelsA[i] > 0.0f ? positiveWeight : negativeWeight;
}

void erf_extractPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA, int32 widthA,
                      int32 heightA, eim_ByteImage& patchA) {
  // Translation (x, y) with the uniform scale z on the diagonal; at (1, 1, 2) a 2x2 patch samples
  // image pixels (1,1), (3,1), (1,3) and (3,3).
  ets_Float2DAlt map(ets_Float2DVec(positionA.xE, positionA.yE),
                     ets_Float2DMat(positionA.zE, 0.0f, 0.0f, positionA.zE));
  patchA.warpInverse(imageA, map, widthA, heightA);
}

eim_ByteImage erf_extractPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA,
                               int32 widthA, int32 heightA) {
  eim_ByteImage patch;
  erf_extractPatch(imageA, positionA, widthA, heightA, patch);
  return patch;
}
