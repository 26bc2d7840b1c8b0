// The resampling operations of eim_ByteImage: rescale with halving, the
// halving steps, rotation, affine and inverse warps, and the mirrors.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/ResampleSteps.h"

namespace {

// A byte source held by a counted pointer: the image itself, or a copy
// when the source is the destination.
eim_ImagePtr heldSource(const eim_ByteImage& sourceA, const eim_ByteImage& destinationA) {
  eim_ImagePtr held;
  if (&sourceA == &destinationA) {
    held.adopt(new eim_ByteImage(sourceA));
  } else {
    held = const_cast<eim_ByteImage*>(&sourceA);
  }
  return held;
}

// The rounded mean of two pixels, for the halvings.
uint8 byteAverage(uint8 aA, uint8 bA) { return static_cast<uint8>((aA + bA + 1) >> 1); }

// A warp sample as a pixel: the nearest integer, ties to even.
uint8 roundedPixel(float valueA) {
  return static_cast<uint8>(ebs_truncToInt32(std::rint(valueA)));
}

// One axis of the rescale: the first index, whether the next one is
// blended, and its weight.
struct Tap {
  int32 first;
  bool blended;
  float weight;
};

Tap rescaleTap(float positionA, int32 sizeA) {
  int32 first = ebs_truncToInt32(positionA);
  int32 second = ebs_truncToInt32(positionA + 1.0f);
  float weight = second == first ? 0.0f : (positionA + 1.0f) - std::trunc(positionA + 1.0f);
  if (first > sizeA - 1) first = sizeA - 1;
  if (first < 0) first = 0;
  if (second >= sizeA && first >= sizeA - 1) return Tap{first, false, 1.0f};
  return Tap{first, first + 1 < sizeA, weight};
}

}  // namespace

ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()), widthA, heightA);
}

ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                   int32 widthA, int32 heightA) {
  ets_IntRect result;
  const eim_ByteImage* work = eim_rescaleSection<eim_ByteImage, eim_BYTE_IMAGE>(
      *this, scratchImageE, imageA, sectionA, widthA, heightA, result);
  if (work == nullptr) return result;
  const int32 sw = work->width();
  const int32 sh = work->height();
  const float stepX = eim_rescaleStep(widthA, sw);
  const float stepY = eim_rescaleStep(heightA, sh);
  const uint8* in = work->pixels();
  uint8* out = pixels();
  float fy = 0.0f;
  for (int32 j = 0; j < heightA; ++j) {
    const Tap row = rescaleTap(fy, sh);
    const uint8* upper = in + static_cast<int64>(row.first) * sw;
    const uint8* lower = row.blended ? upper + sw : upper;
    float fx = 0.0f;
    for (int32 i = 0; i < widthA; ++i) {
      const Tap column = rescaleTap(fx, sw);
      const int32 next = column.blended ? column.first + 1 : column.first;
      const float wx = column.blended ? column.weight : 1.0f;
      float a = column.blended ? upper[column.first] * (1.0f - wx) + upper[next] * wx
                               : static_cast<float>(upper[column.first]);
      float b = column.blended ? lower[column.first] * (1.0f - wx) + lower[next] * wx
                               : static_cast<float>(lower[column.first]);
      float wy = row.blended ? row.weight : 1.0f;
      float value = row.blended ? b * wy + a * (1.0f - wy) : a;
      *out++ = static_cast<uint8>(ebs_truncToInt32(value));
      fx += stepX;
    }
    fy += stepY;
  }
  return result;
}

int32 eim_ByteImage::sampleWidthDown(int32 widthA) {
  return eim_halveScratch<false, eim_ByteImage, eim_BYTE_IMAGE>(*this, scratchImageE, widthA);
}

int32 eim_ByteImage::sampleHeightDown(int32 heightA) {
  return eim_halveScratch<true, eim_ByteImage, eim_BYTE_IMAGE>(*this, scratchImageE, heightA);
}

void eim_ByteImage::sampleWidthDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  eim_halveOnce<false>(srcA, dstA, byteAverage);
}

void eim_ByteImage::sampleHeightDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  eim_halveOnce<true>(srcA, dstA, byteAverage);
}

eim_Image& eim_ByteImage::rotate(const eim_Image& imageA, float angleA, const ets_Int2DVec& centreA) {
  return rotate(imageA, angleA, centreA.xE, centreA.yE);
}

eim_Image& eim_ByteImage::rotate(const eim_Image& imageA, float angleA, int32 xA, int32 yA) {
  const eim_ByteImage* byteSource = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow());
  if (byteSource == nullptr) throw ert_Error("rotate: only eim_ByteImage allowed as first argument");
  const int32 sw = imageA.width();
  const int32 sh = imageA.height();
  int32 cx = std::max(xA, 0);
  if (cx >= sw) cx = sw - 1;
  int32 cy = std::max(yA, 0);
  if (cy >= sh) cy = sh - 1;
  eim_ImagePtr held = heldSource(*byteSource, *this);
  const eim_ByteImage& source = dynamic_cast<const eim_ByteImage&>(*held);
  size(sw, sh);
  eim_rotatePixels(source.pixels(), sw, sh, angleA, cx, cy, pixels(),
                   [](float topA, float bottomA, float fyA) {
                     return static_cast<uint8>(ebs_truncToInt32(
                         static_cast<double>(bottomA * fyA) +
                         static_cast<double>(topA) * (1.0 - static_cast<double>(fyA))));
                   });
  return *this;
}

eim_Image& eim_ByteImage::warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                               int32 heightA) {
  const eim_ByteImage* byteSource = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow());
  const eim_RGBByteImage* colourSource =
      ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13]);
  if (byteSource == nullptr && colourSource == nullptr) {
    throw ert_Error("warp: only eim_RGBByteImage or eim_ByteImage allowed as first argument");
  }
  eim_ImagePtr held;
  if (byteSource != nullptr) {
    held = heldSource(*byteSource, *this);
  } else {
    held.adopt(new eim_ByteImage(*colourSource));
  }
  const eim_ByteImage& source = dynamic_cast<const eim_ByteImage&>(*held);
  size(widthA, heightA);
  if (source.width() == 0 || source.height() == 0) return init(0);
  eim_warpAffinePixels(source.pixels(), source.width(), source.height(), altA.inverted(), pixels(),
                       widthA, heightA, roundedPixel);
  return *this;
}

eim_ByteImage& eim_ByteImage::warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA,
                                          int32 widthA, int32 heightA) {
  const eim_ByteImage* byteSource = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow());
  if (byteSource == nullptr) throw ert_Error("warpInverse: only eim_ByteImage allowed as first argument");
  eim_ImagePtr held = heldSource(*byteSource, *this);
  const eim_ByteImage& source = dynamic_cast<const eim_ByteImage&>(*held);
  size(widthA, heightA);
  if (source.size() == 0) return init(128);
  eim_warpMappedPixels(source.pixels(), source.width(), source.height(), mapA, pixels(), widthA,
                       heightA, roundedPixel);
  return *this;
}

eim_Image& eim_ByteImage::mirrorX() {
  mirrorRows();
  return *this;
}

eim_Image& eim_ByteImage::mirrorY() {
  mirrorColumns();
  return *this;
}
