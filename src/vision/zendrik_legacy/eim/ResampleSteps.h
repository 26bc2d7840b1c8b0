// The steps that the byte and float images' resampling share: the halving
// driver of rescale and its interpolation step, the rotation about a centre
// with its periodic wrap, and the bilinear samples of the warps with edge
// clamping. Each image supplies only how a value becomes its pixel; the
// positions and the order of the float operations are the same for both.
// For the folder's own sources.
#ifndef VISION_ZENDRIK_LEGACY_EIM_RESAMPLE_STEPS_H_
#define VISION_ZENDRIK_LEGACY_EIM_RESAMPLE_STEPS_H_

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

// One halving step from srcA into dstA, already sized: each pixel of dstA
// the average of two neighbours of srcA across (Rows false) or down (Rows
// true); an odd last column (row) of srcA is dropped.
template <bool Rows, class Image, class Average>
void eim_halveOnce(const Image& srcA, Image& dstA, Average averageA) {
  const int32 rows = std::min(dstA.height(), Rows ? srcA.height() / 2 : srcA.height());
  const int32 columns = std::min(dstA.width(), Rows ? srcA.width() : srcA.width() / 2);
  const int64 second = Rows ? srcA.width() : 1;
  for (int32 y = 0; y < rows; ++y) {
    const auto* in = srcA.pixels() + static_cast<int64>(Rows ? 2 * y : y) * srcA.width();
    auto* out = dstA.pixels() + static_cast<int64>(y) * dstA.width();
    for (int32 x = 0; x < columns; ++x) {
      const int64 first = Rows ? x : 2 * static_cast<int64>(x);
      out[x] = averageA(in[first], in[first + second]);
    }
  }
}

// Halves workA's width (Rows false) or height (Rows true) while it is at
// least twice targetA. The halvings take turns between workA and imageA
// (Image::sampleWidthDownBy2 / sampleHeightDownBy2 into an image sized to
// the half); the result always ends in workA. Returns the number of
// columns (rows) of the original that the truncating halvings dropped.
template <bool Rows, class Image>
int32 eim_halveWhileLarge(Image& imageA, Image& workA, int32 targetA) {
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

// eim_halveWhileLarge with the image's scratch image, when it holds an
// image of the class (type code TypeA); 0 otherwise.
template <bool Rows, class Image, eim_ImageType TypeA>
int32 eim_halveScratch(Image& imageA, eim_ImagePtr& scratchA, int32 targetA) {
  if (scratchA.null() || scratchA->imageType() != TypeA) return 0;
  return eim_halveWhileLarge<Rows>(imageA, dynamic_cast<Image&>(*scratchA), targetA);
}

// The steps of rescale before its interpolation, for an image of class
// Image with type code TypeA and its scratch image: resultA becomes the
// section (less what the halvings drop at its maximum corner); an empty
// section gives widthA x heightA zeros, a zero target an empty image, a
// halved section of the target's size this image. Otherwise this image is
// sized to the target and the halved section, in the scratch image, is
// returned for the interpolation.
template <class Image, eim_ImageType TypeA>
const Image* eim_rescaleSection(Image& imageA, eim_ImagePtr& scratchA, const eim_Image& sourceA,
                                const ets_IntRect& sectionA, int32 widthA, int32 heightA,
                                ets_IntRect& resultA) {
  resultA = sectionA;
  if (ets_zero(sectionA)) {
    imageA.size(widthA, heightA);
    imageA.init(0);
    return nullptr;
  }
  if (widthA == 0 || heightA == 0) {
    imageA.size(0, 0);
    return nullptr;
  }
  if (scratchA.null() || scratchA->imageType() != TypeA) scratchA.create(TypeA);
  Image& work = dynamic_cast<Image&>(*scratchA);
  work.copy(sourceA, sectionA);
  if (static_cast<int64>(sectionA.vecMaxE.xE) - sectionA.vecMinE.xE > widthA) {
    resultA.vecMaxE.xE = sectionA.vecMaxE.xE - imageA.sampleWidthDown(widthA);
  }
  if (static_cast<int64>(sectionA.vecMaxE.yE) - sectionA.vecMinE.yE > heightA) {
    resultA.vecMaxE.yE = sectionA.vecMaxE.yE - imageA.sampleHeightDown(heightA);
  }
  if (work.width() == widthA && work.height() == heightA) {
    imageA = work;
    return nullptr;
  }
  imageA.size(widthA, heightA);
  return &work;
}

// The distance between the rescale's sample positions along an axis of
// sourceA samples resampled to targetA: the inverse scale when shrinking,
// (source - 1) / (target - 1) when growing, so that the end samples meet.
inline float eim_rescaleStep(int32 targetA, int32 sourceA) {
  const float scale = static_cast<float>(targetA) / static_cast<float>(sourceA);
  if (scale < 1.0f) return 1.0f / scale;
  if (scale > 1.0f) return static_cast<float>(sourceA - 1) / static_cast<float>(targetA - 1);
  return 1.0f;
}

// An index taken as the rotation takes it: once past the end it wraps by
// one size; beyond that (far points of non-square images) fully.
inline int32 eim_wrapIndex(int32 indexA, int32 sizeA) {
  if (indexA >= sizeA) indexA -= sizeA;
  if (indexA < 0 || indexA >= sizeA) indexA = ((indexA % sizeA) + sizeA) % sizeA;
  return indexA;
}

// The rotation of a width x height source by angleA about (cxA, cyA) (a
// point of the source): destination pixel (q, r) samples the source at
// (q, r) turned by angleA about the centre, points outside wrapping round
// the periodic source. outA[i] = combineA(top, bottom, fy) with the two
// rows' horizontal blends and the vertical fraction.
template <class S, class Out, class Combine>
void eim_rotatePixels(const S* sourceA, int32 widthA, int32 heightA, float angleA, int32 cxA,
                      int32 cyA, Out* outA, Combine combineA) {
  const float s = std::sin(angleA);
  const float c = std::cos(angleA);
  const float cx = static_cast<float>(cxA);
  const float cy = static_cast<float>(cyA);
  const float tx = cx * (1.0f - c) + cy * s;
  const float ty = (-cx * s) + cy * (1.0f - c);
  auto p = [&](int32 xA, int32 yA) {
    return static_cast<float>(sourceA[static_cast<int64>(yA) * widthA + xA]);
  };
  for (int32 r = 0; r < heightA; ++r) {
    const float fr = static_cast<float>(r);
    for (int32 q = 0; q < widthA; ++q) {
      const float fq = static_cast<float>(q);
      float x = fq * c + (fr * (-s) + tx);
      float y = fq * s + (fr * c + ty);
      if (x < 0.0f) x += static_cast<float>(widthA);
      if (y < 0.0f) y += static_cast<float>(heightA);
      const int32 ix = ebs_truncToInt32(x);
      const int32 iy = ebs_truncToInt32(y);
      const float fx = x - static_cast<float>(ix);
      const float fy = y - static_cast<float>(iy);
      const int32 x0 = eim_wrapIndex(ix, widthA);
      const int32 x1 = eim_wrapIndex(x0 + 1, widthA);
      const int32 y0 = eim_wrapIndex(iy, heightA);
      const int32 y1 = eim_wrapIndex(y0 + 1, heightA);
      const float top = p(x0, y0) * (1.0f - fx) + p(x1, y0) * fx;
      const float bottom = p(x0, y1) * (1.0f - fx) + p(x1, y1) * fx;
      *outA++ = combineA(top, bottom, fy);
    }
  }
}

// The warps' sample index along an axis of sizeA samples: the nearest
// integer (ties to even) of the coordinate less 0.49999 (widened to double
// for the subtraction), held within [-1, sizeA - 1]: below 0 the first
// sample stands alone, from sizeA - 1 on the last. Coordinates far outside
// (and not-a-number, taken as before the first) thus stay at the edges.
inline int32 eim_warpIndex(float valueA, int32 sizeA) {
  const float nearest =
      std::nearbyint(static_cast<float>(static_cast<double>(valueA) - 0.49999));
  if (!(nearest >= 0.0f)) return -1;
  if (nearest >= static_cast<float>(sizeA - 1)) return sizeA - 1;
  return static_cast<int32>(nearest);
}

// The bilinear sample of a width x height source with pixels at (xA, yA),
// with the edge rows and columns repeated outward.
template <class S>
float eim_warpSample(const S* sourceA, int32 widthA, int32 heightA, float xA, float yA) {
  const int32 x0 = eim_warpIndex(xA, widthA);
  const int32 y0 = eim_warpIndex(yA, heightA);
  const float fx = xA - static_cast<float>(x0);
  const float fy = yA - static_cast<float>(y0);
  auto p = [&](int32 xA2, int32 yA2) {
    return static_cast<float>(sourceA[static_cast<int64>(yA2) * widthA + xA2]);
  };
  const bool oneColumn = x0 < 0 || x0 >= widthA - 1;
  const int32 column = x0 < 0 ? 0 : x0;
  if (y0 < 0 || y0 >= heightA - 1) {
    const int32 row = y0 < 0 ? 0 : heightA - 1;
    if (oneColumn) return p(column, row);
    return p(x0, row) * (1.0f - fx) + p(x0 + 1, row) * fx;
  }
  if (oneColumn) return (1.0f - fy) * p(column, y0) + fy * p(column, y0 + 1);
  const float top = p(x0, y0) * (1.0f - fx) + p(x0 + 1, y0) * fx;
  const float bottom = p(x0, y0 + 1) * (1.0f - fx) + p(x0 + 1, y0 + 1) * fx;
  return top * (1.0f - fy) + fy * bottom;
}

// outA (widthA x heightA) sampled at inverseA of each position: each row
// starts at inverseA's image of (0, row) and every next column adds the
// first matrix column (float accumulation). The source must have pixels.
template <class S, class Out, class Store>
void eim_warpAffinePixels(const S* sourceA, int32 sourceWidthA, int32 sourceHeightA,
                          const ets_Float2DAlt& inverseA, Out* outA, int32 widthA, int32 heightA,
                          Store storeA) {
  const ets_Float2DMat& m = inverseA.matE;
  for (int32 r = 0; r < heightA; ++r) {
    const float fr = static_cast<float>(r);
    float x = m.a12E * fr + inverseA.vecE.xE;
    float y = m.a22E * fr + inverseA.vecE.yE;
    for (int32 q = 0; q < widthA; ++q) {
      *outA++ = storeA(eim_warpSample(sourceA, sourceWidthA, sourceHeightA, x, y));
      x += m.a11E;
      y += m.a21E;
    }
  }
}

// outA (widthA x heightA) sampled at mapA's image of each position.
template <class S, class Out, class Store>
void eim_warpMappedPixels(const S* sourceA, int32 sourceWidthA, int32 sourceHeightA,
                          const ets_VectorMap2D& mapA, Out* outA, int32 widthA, int32 heightA,
                          Store storeA) {
  ets_Float2DVec at;
  for (int32 r = 0; r < heightA; ++r) {
    for (int32 q = 0; q < widthA; ++q) {
      mapA.map(ets_Float2DVec(static_cast<float>(q), static_cast<float>(r)), at);
      *outA++ = storeA(eim_warpSample(sourceA, sourceWidthA, sourceHeightA, at.xE, at.yE));
    }
  }
}

#endif  // VISION_ZENDRIK_LEGACY_EIM_RESAMPLE_STEPS_H_
