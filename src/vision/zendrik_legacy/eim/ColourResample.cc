// The resampling of the colour images: rescaling of eim_RGBByteImage and
// eim_SegmLCByteImage sections with halving, and the affine and inverse
// warps of eim_RGBByteImage.
#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/GeometrySteps.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"

namespace {

const char kSegmentedRescale[] =
    "eim_SegmLCByteImage::rescale( const eim_Image&, const ets_IntRect&, int32, int32 )";

// Raises the halving error of functionA unless the image holds its chroma
// at full resolution.
void checkFullResolution(const eim_SegmLCByteImage& imageA, const char* functionA) {
  if (imageA.log2SizeRatio() != 0 || imageA.uvOffsetX() != 0 || imageA.uvOffsetY() != 0) {
    throw ert_Error("%s: uvOffsets and logSizeRatio must be zero\n", functionA);
  }
}

uint8 roundedMean(uint8 aA, uint8 bA) { return static_cast<uint8>((aA + bA + 1) >> 1); }

ebs_UVByte roundedPairMean(const ebs_UVByte& aA, const ebs_UVByte& bA) {
  return ebs_UVByte(roundedMean(aA.uE, bA.uE), roundedMean(aA.vE, bA.vE));
}

// One halving step of both planes of a segmented image into one at full
// chroma resolution (else the error of functionA).
template <bool Rows>
void halvePlanes(const eim_SegmLCByteImage& srcA, eim_SegmLCByteImage& dstA,
                 const char* functionA) {
  checkFullResolution(dstA, functionA);
  eim_halvePairs<Rows>(srcA.yImage(), dstA.yImage(), roundedMean);
  eim_halvePairs<Rows>(srcA.uvImage(), dstA.uvImage(), roundedPairMean);
}

uint8 clampedByte(int32 valueA) {
  return static_cast<uint8>(valueA < 0 ? 0 : (valueA > 255 ? 255 : valueA));
}

// The colour whose channels are channelA(&ebs_RGBByte::rE), ... (g, b).
template <class Channel>
ebs_RGBByte eachChannel(Channel channelA) {
  return ebs_RGBByte(channelA(&ebs_RGBByte::rE), channelA(&ebs_RGBByte::gE),
                     channelA(&ebs_RGBByte::bE));
}

ebs_RGBByte roundedColourMean(const ebs_RGBByte& aA, const ebs_RGBByte& bA) {
  return eachChannel([&](uint8 ebs_RGBByte::*cA) { return roundedMean(aA.*cA, bA.*cA); });
}

// The bilinear value of four bytes, truncated and clamped.
uint8 bilinearByte(uint8 p00A, uint8 p01A, uint8 p10A, uint8 p11A, float fxA, float fyA) {
  return clampedByte(ebs_truncToInt32(eim_bilinear(p00A, p01A, p10A, p11A, fxA, fyA)));
}

// The colour image's bilinear value of one channel: each horizontal blend
// is a sum of two truncated, clamped products, held to 255, before the
// vertical blend.
uint8 quantisedBilinear(uint8 p00A, uint8 p01A, uint8 p10A, uint8 p11A, float fxA, float fyA) {
  auto part = [](uint8 pA, float wA) {
    return int32{clampedByte(ebs_truncToInt32(static_cast<float>(pA) * wA))};
  };
  const int32 top = std::min(part(p00A, 1.0f - fxA) + part(p01A, fxA), 255);
  const int32 bottom = std::min(part(p10A, 1.0f - fxA) + part(p11A, fxA), 255);
  return clampedByte(
      ebs_truncToInt32(static_cast<float>(top) * (1.0f - fyA) + static_cast<float>(bottom) * fyA));
}

// The warps' sample index: the nearest integer (ties to even) of the
// coordinate less 0.49999 (taken in double), held within [-1, sizeA - 1]
// (not-a-number counts as before the first sample); the branches of the
// sample do not depend on how far beyond the border a position lies.
int32 warpIndex(float valueA, int32 sizeA) {
  const float nearest = std::nearbyint(static_cast<float>(static_cast<double>(valueA) - 0.49999));
  if (!(nearest >= 0.0f)) return -1;
  if (nearest >= static_cast<float>(sizeA - 1)) return sizeA - 1;
  return static_cast<int32>(nearest);
}

uint8 roundedByte(float valueA) { return clampedByte(ebs_roundEvenToInt32(valueA)); }

// The colour of a non-empty source at (x, y): bilinear within, the border
// rows and columns repeated outward, each blend rounded to the nearest
// integer.
ebs_RGBByte warpSample(const eim_RGBByteImage& sourceA, float xA, float yA) {
  const int32 w = sourceA.width();
  const int32 h = sourceA.height();
  const int32 ix = warpIndex(xA, w);
  const int32 iy = warpIndex(yA, h);
  const float fx = xA - static_cast<float>(ix);
  const float fy = yA - static_cast<float>(iy);
  const ebs_RGBByte* p = sourceA.pixels();
  auto at = [&](int32 xA2, int32 yA2) -> const ebs_RGBByte& {
    return p[static_cast<int64>(yA2) * w + xA2];
  };
  const bool inRows = iy >= 0 && iy < h - 1;
  const bool inColumns = ix >= 0 && ix < w - 1;
  const int32 row = iy < 0 ? 0 : iy;
  const int32 column = ix < 0 ? 0 : ix;
  if (!inRows && !inColumns) return at(column, row);
  return eachChannel([&](uint8 ebs_RGBByte::*cA) {
    auto across = [&](int32 yA2) {
      return static_cast<float>(at(ix, yA2).*cA) * (1.0f - fx) +
             static_cast<float>(at(ix + 1, yA2).*cA) * fx;
    };
    if (!inRows) return roundedByte(across(row));
    if (!inColumns) {
      return roundedByte(static_cast<float>(at(column, iy).*cA) * (1.0f - fy) +
                         static_cast<float>(at(column, iy + 1).*cA) * fy);
    }
    return roundedByte(across(iy) * (1.0f - fy) + across(iy + 1) * fy);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// eim_RGBByteImage

ets_IntRect eim_RGBByteImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  return rescale(imageA, imageA.boundingBox(), widthA, heightA);
}

ets_IntRect eim_RGBByteImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                      int32 widthA, int32 heightA) {
  if (imageA.imageType() != eim_RGB_BYTE_IMAGE && imageA.imageType() != eim_RGB_FLOAT_IMAGE) {
    throw ert_Error(
        "eim_RGBByteImage::rescale( const eim_Image&, const ets_IntRect&, int32, int32 ): only "
        "color image types are supported");
  }
  if (ets_zero(sectionA)) {
    size(0, 0);
    return sectionA;
  }
  ets_IntRect result;
  const eim_RGBByteImage* work =
      eim_rescaleWork(*this, eim_workImage<eim_RGBByteImage>(workImagePtrE, eim_RGB_BYTE_IMAGE),
                      imageA, sectionA, widthA, heightA, result);
  if (work == nullptr) return result;
  eim_bilinearPixels(work->pixels(), work->width(), work->height(), pixels(), widthA, heightA,
                     [](const ebs_RGBByte& p00A, const ebs_RGBByte& p01A, const ebs_RGBByte& p10A,
                        const ebs_RGBByte& p11A, float fxA, float fyA) {
                       return eachChannel([&](uint8 ebs_RGBByte::*cA) {
                         return quantisedBilinear(p00A.*cA, p01A.*cA, p10A.*cA, p11A.*cA, fxA, fyA);
                       });
                     });
  return result;
}

int32 eim_RGBByteImage::sampleWidthDown(int32 widthA) {
  if (workImagePtrE.null() || workImagePtrE->imageType() != eim_RGB_BYTE_IMAGE) return 0;
  return eim_halveWork<false>(*this, dynamic_cast<eim_RGBByteImage&>(*workImagePtrE), widthA);
}

int32 eim_RGBByteImage::sampleHeightDown(int32 heightA) {
  if (workImagePtrE.null() || workImagePtrE->imageType() != eim_RGB_BYTE_IMAGE) return 0;
  return eim_halveWork<true>(*this, dynamic_cast<eim_RGBByteImage&>(*workImagePtrE), heightA);
}

void eim_RGBByteImage::sampleWidthDownBy2(const eim_RGBByteImage& srcA, eim_RGBByteImage& dstA) {
  eim_halvePairs<false>(srcA, dstA, roundedColourMean);
}

void eim_RGBByteImage::sampleHeightDownBy2(const eim_RGBByteImage& srcA, eim_RGBByteImage& dstA) {
  eim_halvePairs<true>(srcA, dstA, roundedColourMean);
}

eim_Image& eim_RGBByteImage::warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                                  int32 heightA) {
  const eim_RGBByteImage* colour = ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13]);
  if (colour == nullptr && ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow()) == nullptr) {
    throw ert_Error("warp: only eim_RGBByteImage or eim_ByteImage allowed as first argument");
  }
  eim_RGBByteImage held;
  if (colour == nullptr || colour == this) {
    held = imageA;
    colour = &held;
  }
  size(widthA, heightA);
  if (colour->width() == 0 || colour->height() == 0) return init(ebs_RGBByte());
  const ets_Float2DAlt inverse = altA.inverted();
  const ets_Float2DMat& m = inverse.matE;
  ebs_RGBByte* out = pixels();
  for (int32 y = 0; y < heightA; ++y) {
    const float fy = static_cast<float>(y);
    float px = m.a12E * fy + inverse.vecE.xE;
    float py = m.a22E * fy + inverse.vecE.yE;
    for (int32 x = 0; x < widthA; ++x) {
      *out++ = warpSample(*colour, px, py);
      px += m.a11E;
      py += m.a21E;
    }
  }
  return *this;
}

eim_RGBByteImage& eim_RGBByteImage::warpInverse(const eim_Image& imageA,
                                                const ets_VectorMap2D& mapA, int32 widthA,
                                                int32 heightA) {
  const eim_RGBByteImage* colour = ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13]);
  if (colour == nullptr)
    throw ert_Error("warpInverse: only eim_RGBByteImage allowed as first argument");
  eim_RGBByteImage held;
  if (colour == this) {
    held = *colour;
    colour = &held;
  }
  size(widthA, heightA);
  if (colour->width() == 0 || colour->height() == 0) return init(ebs_RGBByte());
  ebs_RGBByte* out = pixels();
  ets_Float2DVec at;
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      mapA.map(ets_Float2DVec(static_cast<float>(x), static_cast<float>(y)), at);
      *out++ = warpSample(*colour, at.xE, at.yE);
    }
  }
  return *this;
}

// ---------------------------------------------------------------------------
// eim_SegmLCByteImage

ets_IntRect eim_SegmLCByteImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  return rescale(imageA, imageA.boundingBox(), widthA, heightA);
}

ets_IntRect eim_SegmLCByteImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                         int32 widthA, int32 heightA) {
  const eim_SegmLCByteImage* source = imageA.imageType() == eim_SEGM_LC_BYTE_IMAGE
                                          ? dynamic_cast<const eim_SegmLCByteImage*>(&imageA)
                                          : nullptr;
  if (source == nullptr)
    throw ert_Error("%s: only color image types are supported", kSegmentedRescale);
  if (ets_zero(sectionA)) {
    size(0, 0);
    return sectionA;
  }
  // The bilinear pass reads both planes at full resolution.
  checkFullResolution(*source, kSegmentedRescale);
  log2SizeRatioE = 0;
  uvOffsetXE = 0;
  uvOffsetYE = 0;
  ets_IntRect result;
  const eim_SegmLCByteImage* work = eim_rescaleWork(
      *this, eim_workImage<eim_SegmLCByteImage>(workImagePtrE, eim_SEGM_LC_BYTE_IMAGE), imageA,
      sectionA, widthA, heightA, result);
  if (work == nullptr) return result;
  eim_bilinearPixels(work->yImage().pixels(), work->width(), work->height(), yImage().pixels(),
                     widthA, heightA, bilinearByte);
  const eim_UVByteImage& uv = work->uvImage();
  eim_bilinearPixels(uv.pixels(), uv.width(), uv.height(), uvImage().pixels(), widthA, heightA,
                     [](const ebs_UVByte& p00A, const ebs_UVByte& p01A, const ebs_UVByte& p10A,
                        const ebs_UVByte& p11A, float fxA, float fyA) {
                       return ebs_UVByte(
                           bilinearByte(p00A.uE, p01A.uE, p10A.uE, p11A.uE, fxA, fyA),
                           bilinearByte(p00A.vE, p01A.vE, p10A.vE, p11A.vE, fxA, fyA));
                     });
  return result;
}

int32 eim_SegmLCByteImage::sampleWidthDown(int32 widthA) {
  checkFullResolution(*this, "eim_SegmLCByteImage::sampleWidthDown( int32 )");
  if (workImagePtrE.null() || workImagePtrE->imageType() != eim_SEGM_LC_BYTE_IMAGE) return 0;
  return eim_halveWork<false>(*this, dynamic_cast<eim_SegmLCByteImage&>(*workImagePtrE), widthA);
}

int32 eim_SegmLCByteImage::sampleHeightDown(int32 heightA) {
  checkFullResolution(*this, "eim_SegmLCByteImage::sampleHeightDown( int32 )");
  if (workImagePtrE.null() || workImagePtrE->imageType() != eim_SEGM_LC_BYTE_IMAGE) return 0;
  return eim_halveWork<true>(*this, dynamic_cast<eim_SegmLCByteImage&>(*workImagePtrE), heightA);
}

void eim_SegmLCByteImage::sampleWidthDownBy2(const eim_SegmLCByteImage& srcA,
                                             eim_SegmLCByteImage& dstA) {
  halvePlanes<false>(srcA, dstA,
                     "eim_SegmLCByteImage::sampleWidthDownBy2( const eim_SegmLCByteImage&, "
                     "eim_SegmLCByteImage& )");
}

void eim_SegmLCByteImage::sampleHeightDownBy2(const eim_SegmLCByteImage& srcA,
                                              eim_SegmLCByteImage& dstA) {
  halvePlanes<true>(srcA, dstA,
                    "eim_SegmLCByteImage::sampleHeightDownBy2( const eim_SegmLCByteImage&, "
                    "eim_SegmLCByteImage& )");
}
