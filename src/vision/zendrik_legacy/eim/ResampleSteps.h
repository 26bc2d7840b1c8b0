// The steps that the resampling of the byte, float, integer and colour
// images shares: the halving driver of rescale and its bilinear pass, the
// rotation about a centre with its periodic wrap, and the bilinear samples
// of the warps with edge clamping. Each image supplies only how values
// become its pixel; the positions and the order of the float operations are
// the same for all. For the folder's own sources.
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

// The rounded mean of two bytes: the halving of gray and colour images.
inline uint8 eim_byteMean(uint8 aA, uint8 bA) { return static_cast<uint8>((aA + bA + 1) >> 1); }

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
// Image with type code TypeA and its scratch image, once the section is
// known not to be empty: resultA becomes the section (less what the
// halvings drop at its maximum corner); a zero target gives an empty
// image, a halved section of the target's size this image. Otherwise this
// image is sized to the target and the halved section, in the scratch
// image, is returned for the interpolation.
template <class Image, eim_ImageType TypeA>
const Image* eim_rescaleHalved(Image& imageA, eim_ImagePtr& scratchA, const eim_Image& sourceA,
                               const ets_IntRect& sectionA, int32 widthA, int32 heightA,
                               ets_IntRect& resultA) {
  resultA = sectionA;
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

// The same where an empty section gives widthA x heightA zeros.
template <class Image, eim_ImageType TypeA>
const Image* eim_rescaleSection(Image& imageA, eim_ImagePtr& scratchA, const eim_Image& sourceA,
                                const ets_IntRect& sectionA, int32 widthA, int32 heightA,
                                ets_IntRect& resultA) {
  if (ets_zero(sectionA)) {
    resultA = sectionA;
    imageA.size(widthA, heightA);
    imageA.init(0);
    return nullptr;
  }
  return eim_rescaleHalved<Image, TypeA>(imageA, scratchA, sourceA, sectionA, widthA, heightA,
                                         resultA);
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

// One axis of the bilinear pass: the sample at position positionA of sizeA
// samples is s(first) (1 - weight) + s(second) weight, the weight being
// the position's fraction taken as (p + 1) - trunc(p + 1). At or past the
// last sample the base steps back one and the last sample carries weight
// 1; both indexes stay inside the samples.
struct eim_RescaleTap {
  int32 first;
  int32 second;
  float weight;
};

inline eim_RescaleTap eim_rescaleTap(float positionA, int32 sizeA) {
  const int32 i = ebs_truncToInt32(positionA);
  const int32 i1 = ebs_truncToInt32(positionA + 1.0f);
  const float t =
      i1 == i ? 0.0f : (positionA + 1.0f) - static_cast<float>(ebs_truncToInt32(positionA + 1.0f));
  int32 base = i;
  float weight = t;
  if (i1 >= sizeA && i >= sizeA - 1) {
    base = i - 1;
    weight = 1.0f;
  }
  auto inside = [sizeA](int32 indexA) { return std::min(std::max(indexA, 0), sizeA - 1); };
  return eim_RescaleTap{inside(base), inside(base + 1), weight};
}

// The bilinear pass of rescale: outA (widthA x heightA) from the halved
// section (sourceWidthA x sourceHeightA, not empty), pixel by pixel
// blendA(p00, p01, p10, p11, fx, fy) with p01 right of p00 and p10 below
// it; the positions advance by repeated single-precision additions of the
// steps.
template <class S, class D, class Blend>
void eim_rescalePixels(const S* sourceA, int32 sourceWidthA, int32 sourceHeightA, D* outA,
                       int32 widthA, int32 heightA, Blend blendA) {
  const float stepX = eim_rescaleStep(widthA, sourceWidthA);
  const float stepY = eim_rescaleStep(heightA, sourceHeightA);
  float v = 0.0f;
  for (int32 j = 0; j < heightA; ++j) {
    const eim_RescaleTap row = eim_rescaleTap(v, sourceHeightA);
    const S* upper = sourceA + static_cast<int64>(row.first) * sourceWidthA;
    const S* lower = sourceA + static_cast<int64>(row.second) * sourceWidthA;
    float u = 0.0f;
    for (int32 i = 0; i < widthA; ++i) {
      const eim_RescaleTap column = eim_rescaleTap(u, sourceWidthA);
      *outA++ = blendA(upper[column.first], upper[column.second], lower[column.first],
                       lower[column.second], column.weight, row.weight);
      u += stepX;
    }
    v += stepY;
  }
}

// (p00 (1 - fx) + p01 fx) (1 - fy) + (p10 (1 - fx) + p11 fx) fy in single
// precision.
inline float eim_bilinear(float p00A, float p01A, float p10A, float p11A, float fxA, float fyA) {
  return (p00A * (1.0f - fxA) + p01A * fxA) * (1.0f - fyA) +
         (p10A * (1.0f - fxA) + p11A * fxA) * fyA;
}

// The same of four bytes, truncated toward zero.
inline uint8 eim_bilinearByte(uint8 p00A, uint8 p01A, uint8 p10A, uint8 p11A, float fxA,
                              float fyA) {
  return static_cast<uint8>(ebs_truncToInt32(eim_bilinear(p00A, p01A, p10A, p11A, fxA, fyA)));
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
  const float nearest = std::nearbyint(static_cast<float>(static_cast<double>(valueA) - 0.49999));
  if (!(nearest >= 0.0f)) return -1;
  if (nearest >= static_cast<float>(sizeA - 1)) return sizeA - 1;
  return static_cast<int32>(nearest);
}

// A warp's blend as a byte: the nearest integer, ties to even.
inline uint8 eim_roundedByte(float valueA) {
  const int32 value = ebs_roundEvenToInt32(valueA);
  return static_cast<uint8>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// A pixel's value as a float.
struct eim_PixelValue {
  template <class S>
  float operator()(const S& pixelA) const {
    return static_cast<float>(pixelA);
  }
};

// The bilinear sample of a width x height source with pixels at (xA, yA),
// with the edge rows and columns repeated outward; valueA(pixel) is the
// value a pixel contributes (a colour's channel, for example).
template <class S, class Value = eim_PixelValue>
float eim_warpSample(const S* sourceA, int32 widthA, int32 heightA, float xA, float yA,
                     Value valueA = Value()) {
  const int32 x0 = eim_warpIndex(xA, widthA);
  const int32 y0 = eim_warpIndex(yA, heightA);
  const float fx = xA - static_cast<float>(x0);
  const float fy = yA - static_cast<float>(y0);
  auto p = [&](int32 xA2, int32 yA2) {
    return valueA(sourceA[static_cast<int64>(yA2) * widthA + xA2]);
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

// visitA(x, y) with the source position of every destination pixel of a
// widthA x heightA image, row by row: each row starts at inverseA's image
// of (0, row) and every next column adds the first matrix column (float
// accumulation).
template <class Visit>
void eim_affinePositions(const ets_Float2DAlt& inverseA, int32 widthA, int32 heightA,
                         Visit visitA) {
  const ets_Float2DMat& m = inverseA.matE;
  for (int32 r = 0; r < heightA; ++r) {
    const float fr = static_cast<float>(r);
    float x = m.a12E * fr + inverseA.vecE.xE;
    float y = m.a22E * fr + inverseA.vecE.yE;
    for (int32 q = 0; q < widthA; ++q) {
      visitA(x, y);
      x += m.a11E;
      y += m.a21E;
    }
  }
}

// The same with mapA's image of each position.
template <class Visit>
void eim_mappedPositions(const ets_VectorMap2D& mapA, int32 widthA, int32 heightA, Visit visitA) {
  ets_Float2DVec at;
  for (int32 r = 0; r < heightA; ++r) {
    for (int32 q = 0; q < widthA; ++q) {
      mapA.map(ets_Float2DVec(static_cast<float>(q), static_cast<float>(r)), at);
      visitA(at.xE, at.yE);
    }
  }
}

// outA (widthA x heightA) sampled at inverseA of each position (the source
// must have pixels); storeA makes a pixel of a sample.
template <class S, class Out, class Store>
void eim_warpAffinePixels(const S* sourceA, int32 sourceWidthA, int32 sourceHeightA,
                          const ets_Float2DAlt& inverseA, Out* outA, int32 widthA, int32 heightA,
                          Store storeA) {
  eim_affinePositions(inverseA, widthA, heightA, [&](float xA, float yA) {
    *outA++ = storeA(eim_warpSample(sourceA, sourceWidthA, sourceHeightA, xA, yA));
  });
}

// outA (widthA x heightA) sampled at mapA's image of each position.
template <class S, class Out, class Store>
void eim_warpMappedPixels(const S* sourceA, int32 sourceWidthA, int32 sourceHeightA,
                          const ets_VectorMap2D& mapA, Out* outA, int32 widthA, int32 heightA,
                          Store storeA) {
  eim_mappedPositions(mapA, widthA, heightA, [&](float xA, float yA) {
    *outA++ = storeA(eim_warpSample(sourceA, sourceWidthA, sourceHeightA, xA, yA));
  });
}

#endif  // VISION_ZENDRIK_LEGACY_EIM_RESAMPLE_STEPS_H_
