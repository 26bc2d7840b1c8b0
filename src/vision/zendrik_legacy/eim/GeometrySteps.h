// The steps that the rescaling of the integer, colour and segmented images
// share: the section copied into the image's work image, repeated halving
// (the halving steps take turns between the work image and the image
// itself), and the bilinear pass whose positions advance by repeated
// single-precision additions. Each image supplies its pixel blend. For the
// folder's own sources.
#ifndef VISION_ZENDRIK_LEGACY_EIM_GEOMETRY_STEPS_H_
#define VISION_ZENDRIK_LEGACY_EIM_GEOMETRY_STEPS_H_

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/eim/TmplImage.h"

// Halves workA's width (Rows false) or height (Rows true) while it is at
// least twice targetA: step k writes into imageA when k is even and into
// workA when it is odd (Image::sampleWidthDownBy2 / sampleHeightDownBy2
// into the image sized to the half), and the result ends in workA. Returns
// the columns (rows) of the work image as it was that the odd sizes
// dropped at the end: 2^k for a drop at step k.
template <bool Rows, class Image>
int32 eim_halveWork(Image& imageA, Image& workA, int32 targetA) {
  int32 current = Rows ? workA.height() : workA.width();
  int32 dropped = 0;
  int32 step = 0;
  for (; current >= 2 * static_cast<int64>(targetA) && current >= 2; ++step) {
    Image& from = step % 2 == 0 ? workA : imageA;
    Image& to = step % 2 == 0 ? imageA : workA;
    if (Rows) {
      to.size(from.width(), current >> 1);
      Image::sampleHeightDownBy2(from, to);
    } else {
      to.size(current >> 1, from.height());
      Image::sampleWidthDownBy2(from, to);
    }
    if (current & 1) dropped += 1 << step;
    current >>= 1;
  }
  if (step % 2 == 1) workA = imageA;
  return dropped;
}

// One halving step: dstA (sized to the half already) takes meanA of each
// pair of columns (Rows false) or rows (Rows true) of srcA; an odd last
// column (row) is not used. Only pixels both images hold are touched.
template <bool Rows, class T, class Mean>
void eim_halvePairs(const eim_TmplImage<T>& srcA, eim_TmplImage<T>& dstA, Mean meanA) {
  const int32 rows = std::min(dstA.heightE, Rows ? srcA.heightE / 2 : srcA.heightE);
  const int32 columns = std::min(dstA.widthE, Rows ? srcA.widthE : srcA.widthE / 2);
  const int64 next = Rows ? srcA.widthE : 1;
  for (int32 y = 0; y < rows; ++y) {
    const T* in = srcA.arrPtr() + static_cast<int64>(Rows ? 2 * y : y) * srcA.widthE;
    T* out = dstA.arrPtr() + static_cast<int64>(y) * dstA.widthE;
    for (int32 x = 0; x < columns; ++x) {
      const T* first = in + (Rows ? x : 2 * x);
      out[x] = meanA(first[0], first[next]);
    }
  }
}

// The work image of typeA held by workPtrA, created when missing or of
// another type.
template <class Image>
Image& eim_workImage(eim_ImagePtr& workPtrA, eim_ImageType typeA) {
  if (workPtrA.null() || workPtrA->imageType() != typeA) workPtrA.create(typeA);
  return dynamic_cast<Image&>(*workPtrA);
}

// Rescale after its checks: the section of the source goes into the work
// image (Image::copy), which is halved while it is at least twice the
// target; resultA is the section less what the halvings dropped at its
// maximum corner. A halved section of the target size becomes this image
// and null is returned, as for an empty target; otherwise this image is sized to the target and the
// work image is returned for the bilinear pass.
template <class Image>
const Image* eim_rescaleWork(Image& imageA, Image& workA, const eim_Image& sourceA,
                             const ets_IntRect& sectionA, int32 widthA, int32 heightA,
                             ets_IntRect& resultA) {
  eim_checkImageSize(widthA, heightA,
                     "rescale( const eim_Image&, const ets_IntRect&, int32, int32 )");
  resultA = sectionA;
  if (widthA == 0 || heightA == 0) {
    imageA.size(widthA, heightA);
    return nullptr;
  }
  workA.copy(sourceA, sectionA);
  if (static_cast<int64>(sectionA.vecMaxE.xE) - sectionA.vecMinE.xE > widthA) {
    resultA.vecMaxE.xE = sectionA.vecMaxE.xE - imageA.sampleWidthDown(widthA);
  }
  if (static_cast<int64>(sectionA.vecMaxE.yE) - sectionA.vecMinE.yE > heightA) {
    resultA.vecMaxE.yE = sectionA.vecMaxE.yE - imageA.sampleHeightDown(heightA);
  }
  if (workA.width() == widthA && workA.height() == heightA) {
    imageA = workA;
    return nullptr;
  }
  imageA.size(widthA, heightA);
  return &workA;
}

// The distance between two sample positions of the bilinear pass along an
// axis of sourceA samples resampled to targetA: the inverse scale when
// shrinking, (source - 1) / (target - 1) when growing, so that the end
// samples meet.
inline float eim_bilinearStep(int32 targetA, int32 sourceA) {
  const float scale = static_cast<float>(targetA) / static_cast<float>(sourceA);
  if (scale < 1.0f) return 1.0f / scale;
  if (scale > 1.0f) return static_cast<float>(sourceA - 1) / static_cast<float>(targetA - 1);
  return 1.0f;
}

// The two samples that a position blends and the weight of the second: the
// fraction of the position, taken as (p + 1) - trunc(p + 1). From the last
// sample on, the last sample stands alone (weight 0 on itself).
struct eim_BilinearTap {
  int32 first;
  int32 second;
  float weight;
};

inline eim_BilinearTap eim_bilinearTap(float positionA, int32 sizeA) {
  const int32 first = ebs_truncToInt32(positionA);
  if (first >= sizeA - 1) return eim_BilinearTap{sizeA - 1, sizeA - 1, 0.0f};
  const float next = positionA + 1.0f;
  const float weight = ebs_truncToInt32(next) == first ? 0.0f : next - std::trunc(next);
  return eim_BilinearTap{first < 0 ? 0 : first, first < 0 ? 0 : first + 1, weight};
}

// The bilinear pass: outA (widthA x heightA) from the non-empty source
// (sourceWidthA x sourceHeightA), pixel by pixel
// blendA(p00, p01, p10, p11, fx, fy) with p01 right of p00 and p10 below.
template <class S, class D, class Blend>
void eim_bilinearPixels(const S* sourceA, int32 sourceWidthA, int32 sourceHeightA, D* outA,
                        int32 widthA, int32 heightA, Blend blendA) {
  const float stepX = eim_bilinearStep(widthA, sourceWidthA);
  const float stepY = eim_bilinearStep(heightA, sourceHeightA);
  float v = 0.0f;
  for (int32 j = 0; j < heightA; ++j) {
    const eim_BilinearTap row = eim_bilinearTap(v, sourceHeightA);
    const S* upper = sourceA + static_cast<int64>(row.first) * sourceWidthA;
    const S* lower = sourceA + static_cast<int64>(row.second) * sourceWidthA;
    float u = 0.0f;
    for (int32 i = 0; i < widthA; ++i) {
      const eim_BilinearTap column = eim_bilinearTap(u, sourceWidthA);
      *outA++ = blendA(upper[column.first], upper[column.second], lower[column.first],
                       lower[column.second], column.weight, row.weight);
      u += stepX;
    }
    v += stepY;
  }
}

// ((1 - fx) p00 + fx p01) (1 - fy) + ((1 - fx) p10 + fx p11) fy in single
// precision.
inline float eim_bilinear(float p00A, float p01A, float p10A, float p11A, float fxA, float fyA) {
  return ((1.0f - fxA) * p00A + fxA * p01A) * (1.0f - fyA) +
         ((1.0f - fxA) * p10A + fxA * p11A) * fyA;
}

#endif  // VISION_ZENDRIK_LEGACY_EIM_GEOMETRY_STEPS_H_
