// Free functions of the rectangle-feature module: appends to legacy arrays,
// inclusive integral images, the grey-level contrast of a rectangle, the
// weighted error of one-feature decisions with the initial sample weights
// that training starts from, and patch extraction.
//
// Integral images are inclusive: I(x, y) sums the pixels p(i, j) with i <= x
// and j <= y in 32 bits, so a rectangle given by two corners (x0, y0) and
// (x1, y1) sums I(x1, y1) + I(x0, y0) - I(x1, y0) - I(x0, y1) over the
// pixels x0 < x <= x1, y0 < y <= y1.
#ifndef VISION_ZENDRIK_LEGACY_ERF_FUNCTIONS_H_
#define VISION_ZENDRIK_LEGACY_ERF_FUNCTIONS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/erf/ScanParam.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

// Appends at the end, keeping the earlier elements; a full array doubles its
// storage first (at least 1 element). Objects are appended as clones.
void erf_add(ebs_FloatArr& arrA, float valueA);
void erf_add(ebs_FloatArr& arrA, const ebs_FloatArr& valuesA);
void erf_add(ebs_IntArr& arrA, int32 valueA);
void erf_add(ebs_IntArr& arrA, const ebs_IntArr& valuesA);
void erf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA);
void erf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA);
void erf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA);
void erf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& objectsA);

// The W x H integral image of a W x H image.
void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& integralA);
// The (W + 2 borderX) x (H + 2 borderY) integral image of the image padded by
// repeating its first and last columns and rows; all 0 when the image is
// empty. Negative borders raise ert_Error.
void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& integralA, int32 borderXA,
                   int32 borderYA);
// The integral image and the integral of (p p + 8) >> 4, the squares divided
// by 16 and rounded.
void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& integralA,
                   eim_IntImage& squareIntegralA);
// The image back from its integral (each pixel the low 8 bits of its
// difference).
void erf_difference(const eim_IntImage& integralA, eim_ByteImage& imageA);

// The grey-level standard deviation of the rectangle (x0, y0) - (x1, y1)
// plus 0.001, from the two integrals of the third erf_integrate (a variance
// below 0 from rounded squares counts as 0); 0 for a rectangle of area below
// 1. The corners must lie inside the integrals.
float erf_contrast(const eim_IntImage& integralA, const eim_IntImage& squareIntegralA, int32 x0A,
                   int32 y0A, int32 x1A, int32 y1A);

// Training. A label above 0 marks a positive sample; the values and weights
// hold at least as many entries as the labels.
//
// The summed weight of the samples that the decision gets wrong.
float erf_err(const ebs_FloatArr& labelsA, const ebs_FloatArr& valuesA,
              const ebs_FloatArr& weightsA, erf_SgnThr decisionA);
// The smallest such error over both signs and 10000 thresholds spread over
// [-1, 1] (values outside fall into the first or last bin, values that are
// not a number into the first), for weights that sum to 1; the best decision
// goes through decisionA when it is not null.
float erf_err(const ebs_FloatArr& labelsA, const ebs_FloatArr& valuesA,
              const ebs_FloatArr& weightsA, erf_SgnThr* decisionA);
// Weights of the samples: 0.5 / a for each of the a positives, 0.5 / (n - a)
// for each negative.
void erf_createWeights(const ebs_FloatArr& labelsA, ebs_FloatArr& weightsA);

// The widthA x heightA patch whose pixel (px, py) is the bilinear,
// border-clamped sample of the image at (x + s px, y + s py) for the
// position (x, y, s).
void erf_extractPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA, int32 widthA,
                      int32 heightA, eim_ByteImage& patchA);
eim_ByteImage erf_extractPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA,
                               int32 widthA, int32 heightA);

#endif  // VISION_ZENDRIK_LEGACY_ERF_FUNCTIONS_H_
