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

// The nearest integer (ties to even) of a float, kept to the range of a
// signed 16-bit value.
int32 roundedPosition(float valueA) {
  int32 rounded = ebs_truncToInt32(std::rint(valueA));
  return rounded < -32768 ? -32768 : (rounded > 32767 ? 32767 : rounded);
}

uint8 roundedPixel(float valueA) {
  return static_cast<uint8>(ebs_truncToInt32(std::rint(valueA)));
}

// The bilinear sample of the warps at the source point (x, y) with edge
// replication; the source has pixels.
uint8 sampleClamped(const eim_ByteImage& sourceA, float xA, float yA) {
  const int32 sw = sourceA.width();
  const int32 sh = sourceA.height();
  const int32 x0 = roundedPosition(static_cast<float>(static_cast<double>(xA) - 0.49999));
  const int32 y0 = roundedPosition(static_cast<float>(static_cast<double>(yA) - 0.49999));
  const float fx = xA - static_cast<float>(x0);
  const float fy = yA - static_cast<float>(y0);
  auto p = [&](int32 xA2, int32 yA2) {
    return static_cast<float>(sourceA.pixels()[static_cast<int64>(yA2) * sw + xA2]);
  };
  if (y0 < 0 || y0 >= sh - 1) {
    const int32 row = y0 < 0 ? 0 : sh - 1;
    if (x0 < 0) return static_cast<uint8>(p(0, row));
    if (x0 >= sw - 1) return static_cast<uint8>(p(sw - 1, row));
    return roundedPixel(p(x0, row) * (1.0f - fx) + p(x0 + 1, row) * fx);
  }
  if (x0 < 0 || x0 >= sw - 1) {
    const int32 column = x0 < 0 ? 0 : sw - 1;
    return roundedPixel(p(column, y0) * (1.0f - fy) + p(column, y0 + 1) * fy);
  }
  const float top = p(x0, y0) * (1.0f - fx) + p(x0 + 1, y0) * fx;
  const float bottom = p(x0, y0 + 1) * (1.0f - fx) + p(x0 + 1, y0 + 1) * fx;
  return roundedPixel(top * (1.0f - fy) + fy * bottom);
}

// The step of the rescale positions for a target of targetA from sourceA.
float rescaleStep(int32 targetA, int32 sourceA) {
  float scale = static_cast<float>(targetA) / static_cast<float>(sourceA);
  if (scale < 1.0f) return 1.0f / scale;
  if (scale > 1.0f) return static_cast<float>(sourceA - 1) / static_cast<float>(targetA - 1);
  return 1.0f;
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

// An index wrapped once as the rotation does, then into [0, sizeA).
int32 wrapped(int32 indexA, int32 sizeA) {
  if (indexA >= sizeA) indexA -= sizeA;
  if (indexA < 0 || indexA >= sizeA) indexA = ((indexA % sizeA) + sizeA) % sizeA;
  return indexA;
}

}  // namespace

ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()), widthA, heightA);
}

ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                   int32 widthA, int32 heightA) {
  if (ets_zero(sectionA)) {
    size(widthA, heightA);
    init(0);
    return sectionA;
  }
  ets_IntRect result(sectionA);
  if (widthA == 0 || heightA == 0) {
    size(0, 0);
    return result;
  }
  if (scratchImageE.null() || scratchImageE->imageType() != eim_BYTE_IMAGE) {
    scratchImageE.create(eim_BYTE_IMAGE);
  }
  eim_ByteImage& work = dynamic_cast<eim_ByteImage&>(*scratchImageE);
  work.copy(imageA, sectionA);
  if (static_cast<int64>(sectionA.vecMaxE.xE) - sectionA.vecMinE.xE > widthA) {
    result.vecMaxE.xE = sectionA.vecMaxE.xE - sampleWidthDown(widthA);
  }
  if (static_cast<int64>(sectionA.vecMaxE.yE) - sectionA.vecMinE.yE > heightA) {
    result.vecMaxE.yE = sectionA.vecMaxE.yE - sampleHeightDown(heightA);
  }
  if (work.width() == widthA && work.height() == heightA) {
    *this = work;
    return result;
  }
  const int32 sw = work.width();
  const int32 sh = work.height();
  size(widthA, heightA);
  const float stepX = rescaleStep(widthA, sw);
  const float stepY = rescaleStep(heightA, sh);
  const uint8* in = work.pixels();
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

namespace {

// The halvings of sampleWidthDown (Rows false) and sampleHeightDown (Rows
// true) between the work image and the image itself.
template <bool Rows>
int32 halve(eim_ByteImage& imageA, eim_ByteImage& workA, int32 targetA) {
  int32 current = Rows ? workA.height() : workA.width();
  if (current < 2 * targetA) return 0;
  int32 dropped = 0;
  int32 step = 0;
  for (; current >= 2 * targetA && current >= 2; ++step) {
    eim_ByteImage& from = step % 2 == 0 ? workA : imageA;
    eim_ByteImage& to = step % 2 == 0 ? imageA : workA;
    if (Rows) {
      to.size(from.width(), current >> 1);
      eim_ByteImage::sampleHeightDownBy2(from, to);
    } else {
      to.size(current >> 1, from.height());
      eim_ByteImage::sampleWidthDownBy2(from, to);
    }
    if (current & 1) dropped += 1 << step;
    current >>= 1;
  }
  if (step % 2 == 1) workA = imageA;
  return dropped;
}

}  // namespace

int32 eim_ByteImage::sampleWidthDown(int32 widthA) {
  if (scratchImageE.null() || scratchImageE->imageType() != eim_BYTE_IMAGE) return 0;
  return halve<false>(*this, dynamic_cast<eim_ByteImage&>(*scratchImageE), widthA);
}

int32 eim_ByteImage::sampleHeightDown(int32 heightA) {
  if (scratchImageE.null() || scratchImageE->imageType() != eim_BYTE_IMAGE) return 0;
  return halve<true>(*this, dynamic_cast<eim_ByteImage&>(*scratchImageE), heightA);
}

void eim_ByteImage::sampleWidthDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  const int32 rows = std::min(srcA.height(), dstA.height());
  const int32 columns = std::min(dstA.width(), srcA.width() / 2);
  for (int32 y = 0; y < rows; ++y) {
    const uint8* in = srcA.pixels() + static_cast<int64>(y) * srcA.width();
    uint8* out = dstA.pixels() + static_cast<int64>(y) * dstA.width();
    for (int32 x = 0; x < columns; ++x) {
      out[x] = static_cast<uint8>((in[2 * x] + in[2 * x + 1] + 1) >> 1);
    }
  }
}

void eim_ByteImage::sampleHeightDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  const int32 rows = std::min(dstA.height(), srcA.height() / 2);
  const int32 columns = std::min(dstA.width(), srcA.width());
  for (int32 y = 0; y < rows; ++y) {
    const uint8* upper = srcA.pixels() + static_cast<int64>(2 * y) * srcA.width();
    const uint8* lower = upper + srcA.width();
    uint8* out = dstA.pixels() + static_cast<int64>(y) * dstA.width();
    for (int32 x = 0; x < columns; ++x) {
      out[x] = static_cast<uint8>((upper[x] + lower[x] + 1) >> 1);
    }
  }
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
  const float s = std::sin(angleA);
  const float c = std::cos(angleA);
  const float fcx = static_cast<float>(cx);
  const float fcy = static_cast<float>(cy);
  const float rowOffset = -s * fcx + (1.0f - c) * fcy;
  const float columnOffset = (1.0f - c) * fcx + s * fcy;
  auto p = [&](int32 xA2, int32 yA2) {
    return static_cast<float>(source.pixels()[static_cast<int64>(yA2) * sw + xA2]);
  };
  uint8* out = pixels();
  for (int32 j = 0; j < sh; ++j) {
    const float fj = static_cast<float>(j);
    for (int32 i = 0; i < sw; ++i) {
      const float fi = static_cast<float>(i);
      float v = fi * s + (fj * c + rowOffset);
      float u = fi * c + (-s * fj + columnOffset);
      if (u < 0.0f) u += static_cast<float>(sw);
      if (v < 0.0f) v += static_cast<float>(sh);
      const int32 x0 = ebs_truncToInt32(u);
      const int32 y0 = ebs_truncToInt32(v);
      const float fx = u - static_cast<float>(x0);
      const float fy = v - static_cast<float>(y0);
      const int32 xa = wrapped(x0, sw);
      const int32 xb = wrapped(xa + 1, sw);
      const int32 ya = wrapped(y0, sh);
      const int32 yb = wrapped(ya + 1, sh);
      const float top = p(xa, ya) * (1.0f - fx) + p(xb, ya) * fx;
      const float bottom = p(xa, yb) * (1.0f - fx) + p(xb, yb) * fx;
      *out++ = static_cast<uint8>(ebs_truncToInt32(
          static_cast<double>(bottom * fy) + static_cast<double>(top) * (1.0 - static_cast<double>(fy))));
    }
  }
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
  const ets_Float2DAlt inverse = altA.inverted();
  const ets_Float2DMat& m = inverse.matE;
  uint8* out = pixels();
  for (int32 j = 0; j < heightA; ++j) {
    const float fj = static_cast<float>(j);
    float x = m.a12E * fj + inverse.vecE.xE;
    float y = m.a22E * fj + inverse.vecE.yE;
    for (int32 i = 0; i < widthA; ++i) {
      *out++ = sampleClamped(source, x, y);
      x += m.a11E;
      y += m.a21E;
    }
  }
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
  uint8* out = pixels();
  ets_Float2DVec at;
  for (int32 j = 0; j < heightA; ++j) {
    for (int32 i = 0; i < widthA; ++i) {
      mapA.map(ets_Float2DVec(static_cast<float>(i), static_cast<float>(j)), at);
      *out++ = sampleClamped(source, at.xE, at.yE);
    }
  }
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
