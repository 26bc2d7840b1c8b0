// The resampling of the colour images: rescaling of eim_RGBByteImage and
// eim_SegmLCByteImage sections with halving, and the affine and inverse
// warps of eim_RGBByteImage.
#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/ResampleSteps.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"

namespace {

const char kSegmentedRescale[] =
    "eim_SegmLCByteImage::rescale( const eim_Image&, const ets_IntRect&, int32, int32 )";

// Raises the halving error of functionA unless the image holds its chroma
// at full resolution.
void checkFullResolution(const eim_SegmLCByteImage& imageA, const char* functionA) {
  // All three values must be zero. For example, log2SizeRatio 1 with both offsets 0 still raises,
  // and so does a single nonzero offset.
  if (imageA.log2SizeRatio() != 0 || imageA.uvOffsetX() != 0 || imageA.uvOffsetY() != 0) {
    throw ert_Error("%s: uvOffsets and logSizeRatio must be zero\n", functionA);
  }
}

// Combines the U parts and the V parts separately, each with eim_byteMean. It is the combiner for
// the UV plane in halvePlanes, just as eim_byteMean is for the Y plane.
ebs_UVByte roundedPairMean(const ebs_UVByte& aA, const ebs_UVByte& bA) {
  return ebs_UVByte(eim_byteMean(aA.uE, bA.uE), eim_byteMean(aA.vE, bA.vE));
}

// One halving step of both planes of a segmented image into one at full
// chroma resolution (else the error of functionA).
template <bool Rows>
void halvePlanes(const eim_SegmLCByteImage& srcA, eim_SegmLCByteImage& dstA,
                 const char* functionA) {
  // Only the destination's chroma layout is checked here. The throw comes before either plane is
  // touched, so a failing call halves nothing.
  checkFullResolution(dstA, functionA);
  // The Y plane is halved first, then the UV plane, both along the same Rows direction.
  eim_halveOnce<Rows>(srcA.yImage(), dstA.yImage(), eim_byteMean);
  eim_halveOnce<Rows>(srcA.uvImage(), dstA.uvImage(), roundedPairMean);
}

// Clamps to 0..255: -3 gives 0, 300 gives 255 and 17 stays 17.
uint8 clampedByte(int32 valueA) {
  return static_cast<uint8>(valueA < 0 ? 0 : (valueA > 255 ? 255 : valueA));
}

// The colour whose channels are channelA(&ebs_RGBByte::rE), ... (g, b).
template <class Channel>
ebs_RGBByte eachChannel(Channel channelA) {
  // Each channel is named by a member pointer, so one lambda serves r, g and b in that order.
  return ebs_RGBByte(channelA(&ebs_RGBByte::rE), channelA(&ebs_RGBByte::gE),
                     channelA(&ebs_RGBByte::bE));
}

ebs_RGBByte roundedColourMean(const ebs_RGBByte& aA, const ebs_RGBByte& bA) {
  return eachChannel([&](uint8 ebs_RGBByte::*cA) { return eim_byteMean(aA.*cA, bA.*cA); });
}

// The colour image's bilinear value of one channel: each horizontal blend
// is a sum of two truncated, clamped products, held to 255, before the
// vertical blend.
uint8 quantisedBilinear(uint8 p00A, uint8 p01A, uint8 p10A, uint8 p11A, float fxA, float fyA) {
  // Each weighted part is truncated and clamped on its own, so rounding loss adds up. With p00
  // 200, p01 100 and fx 0.25 the parts are 150 + 25, so top is 175. With p10 = p11 = 255 the parts
  // are 191 + 63, so bottom is 254 and not 255. With fy 0.5 the result is 214.5, truncated to 214.
  auto part = [](uint8 pA, float wA) {
    return int32{clampedByte(ebs_truncToInt32(static_cast<float>(pA) * wA))};
  };
  // Each part is at most 255, so a sum can reach 510; the min holds the sum to 255 before the
  // vertical blend.
  const int32 top = std::min(part(p00A, 1.0f - fxA) + part(p01A, fxA), 255);
  const int32 bottom = std::min(part(p10A, 1.0f - fxA) + part(p11A, fxA), 255);
  return clampedByte(
      ebs_truncToInt32(static_cast<float>(top) * (1.0f - fyA) + static_cast<float>(bottom) * fyA));
}

// The colour of a non-empty source at (x, y): each channel's bilinear
// sample with the border repeated outward, rounded.
ebs_RGBByte warpSample(const eim_RGBByteImage& sourceA, float xA, float yA) {
  // eim_warpSample is called once per channel, with an accessor that turns that channel into a
  // float. So one output colour costs three samples, each rounded back to a byte.
  return eachChannel([&](uint8 ebs_RGBByte::*cA) {
    return eim_roundedByte(
        eim_warpSample(sourceA.pixels(), sourceA.width(), sourceA.height(), xA, yA,
                       [cA](const ebs_RGBByte& pixelA) { return static_cast<float>(pixelA.*cA); }));
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// eim_RGBByteImage

ets_IntRect eim_RGBByteImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  // Rescales the whole bounding box of the source.
  return rescale(imageA, imageA.boundingBox(), widthA, heightA);
}

ets_IntRect eim_RGBByteImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                      int32 widthA, int32 heightA) {
  // RGB byte and RGB float sources are both accepted. Any other type raises before this image is
  // changed.
  if (imageA.imageType() != eim_RGB_BYTE_IMAGE && imageA.imageType() != eim_RGB_FLOAT_IMAGE) {
    throw ert_Error(
        "eim_RGBByteImage::rescale( const eim_Image&, const ets_IntRect&, int32, int32 ): only "
        "color image types are supported");
  }
  // An empty section resizes this image to 0 x 0 and returns the section as given, skipping the
  // halving and the bilinear pass.
  if (ets_zero(sectionA)) {
    size(0, 0);
    return sectionA;
  }
  ets_IntRect result;
  // eim_rescaleHalved fills result and may return null. In that case result is returned as it
  // stands and no bilinear pass runs. Otherwise work is the image that the pass below reads.
  const eim_RGBByteImage* work = eim_rescaleHalved<eim_RGBByteImage, eim_RGB_BYTE_IMAGE>(
      *this, workImagePtrE, imageA, sectionA, widthA, heightA, result);
  if (work == nullptr) return result;
  // Reads work's pixels and writes this image's pixels at widthA x heightA. It blends each channel
  // with quantisedBilinear, not with the eim_bilinearByte used for the segmented image.
  eim_rescalePixels(work->pixels(), work->width(), work->height(), pixels(), widthA, heightA,
                    [](const ebs_RGBByte& p00A, const ebs_RGBByte& p01A, const ebs_RGBByte& p10A,
                       const ebs_RGBByte& p11A, float fxA, float fyA) {
                      return eachChannel([&](uint8 ebs_RGBByte::*cA) {
                        return quantisedBilinear(p00A.*cA, p01A.*cA, p10A.*cA, p11A.*cA, fxA, fyA);
                      });
                    });
  return result;
}

// false selects the width direction, matching sampleWidthDownBy2's eim_halveOnce<false>. Both
// scratch calls go through workImagePtrE.
int32 eim_RGBByteImage::sampleWidthDown(int32 widthA) {
  return eim_halveScratch<false, eim_RGBByteImage, eim_RGB_BYTE_IMAGE>(*this, workImagePtrE,
                                                                       widthA);
}

int32 eim_RGBByteImage::sampleHeightDown(int32 heightA) {
  return eim_halveScratch<true, eim_RGBByteImage, eim_RGB_BYTE_IMAGE>(*this, workImagePtrE,
                                                                      heightA);
}

// Each output pixel is the per-channel rounded mean of two source pixels along a row.
void eim_RGBByteImage::sampleWidthDownBy2(const eim_RGBByteImage& srcA, eim_RGBByteImage& dstA) {
  eim_halveOnce<false>(srcA, dstA, roundedColourMean);
}

void eim_RGBByteImage::sampleHeightDownBy2(const eim_RGBByteImage& srcA, eim_RGBByteImage& dstA) {
  eim_halveOnce<true>(srcA, dstA, roundedColourMean);
}

eim_Image& eim_RGBByteImage::warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                                  int32 heightA) {
  // colour is non-null only for an RGB byte source. A byte image is also allowed through, but only
  // as a copy made below.
  const eim_RGBByteImage* colour = ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13]);
  if (colour == nullptr && ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow()) == nullptr) {
    throw ert_Error("warp: only eim_RGBByteImage or eim_ByteImage allowed as first argument");
  }
  eim_RGBByteImage held;
  // A byte image is converted into held by assignment. A source that is this image is also copied
  // first, because size() below would otherwise resize the pixels still being read.
  if (colour == nullptr || colour == this) {
    held = imageA;
    colour = &held;
  }
  // Resizing comes before the empty check, so an empty source still yields a widthA x heightA
  // image, filled with default ebs_RGBByte.
  size(widthA, heightA);
  if (colour->width() == 0 || colour->height() == 0) return init(ebs_RGBByte());
  ebs_RGBByte* out = pixels();
  // The inverse transform maps each output position back into the source. out advances one pixel
  // per callback, so the order of the positions sets where each sample lands.
  eim_affinePositions(altA.inverted(), widthA, heightA,
                      [&](float xA, float yA) { *out++ = warpSample(*colour, xA, yA); });
  return *this;
}

eim_RGBByteImage& eim_RGBByteImage::warpInverse(const eim_Image& imageA,
                                                const ets_VectorMap2D& mapA, int32 widthA,
                                                int32 heightA) {
  // Unlike warp, a byte image is not accepted here; only an RGB byte source passes.
  const eim_RGBByteImage* colour = ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13]);
  if (colour == nullptr)
    throw ert_Error("warpInverse: only eim_RGBByteImage allowed as first argument");
  eim_RGBByteImage held;
  // A copy is needed when the source is this image, for the same reason as in warp.
  if (colour == this) {
    held = *colour;
    colour = &held;
  }
  size(widthA, heightA);
  if (colour->width() == 0 || colour->height() == 0) return init(ebs_RGBByte());
  ebs_RGBByte* out = pixels();
  // mapA supplies each output pixel's source position directly; unlike warp, nothing is inverted.
  eim_mappedPositions(mapA, widthA, heightA,
                      [&](float xA, float yA) { *out++ = warpSample(*colour, xA, yA); });
  return *this;
}

// ---------------------------------------------------------------------------
// eim_SegmLCByteImage

ets_IntRect eim_SegmLCByteImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  return rescale(imageA, imageA.boundingBox(), widthA, heightA);
}

ets_IntRect eim_SegmLCByteImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                         int32 widthA, int32 heightA) {
  // The type tag must match and the dynamic_cast must succeed; otherwise source stays null and the
  // call raises.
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
  // Gives this image the same full-resolution layout just required of the source. That is the
  // layout checkFullResolution demands in halvePlanes and the sampleDown methods.
  log2SizeRatioE = 0;
  uvOffsetXE = 0;
  uvOffsetYE = 0;
  ets_IntRect result;
  const eim_SegmLCByteImage* work = eim_rescaleHalved<eim_SegmLCByteImage, eim_SEGM_LC_BYTE_IMAGE>(
      *this, workImagePtrE, imageA, sectionA, widthA, heightA, result);
  if (work == nullptr) return result;
  // Y is blended with eim_bilinearByte, without the per-part truncation that the RGB rescale uses.
  eim_rescalePixels(work->yImage().pixels(), work->width(), work->height(), yImage().pixels(),
                    widthA, heightA, eim_bilinearByte);
  // The UV pass takes its size from the UV plane itself. At the full resolution checked above,
  // that size equals work's width and height.
  const eim_UVByteImage& uv = work->uvImage();
  eim_rescalePixels(uv.pixels(), uv.width(), uv.height(), uvImage().pixels(), widthA, heightA,
                    [](const ebs_UVByte& p00A, const ebs_UVByte& p01A, const ebs_UVByte& p10A,
                       const ebs_UVByte& p11A, float fxA, float fyA) {
                      return ebs_UVByte(
                          eim_bilinearByte(p00A.uE, p01A.uE, p10A.uE, p11A.uE, fxA, fyA),
                          eim_bilinearByte(p00A.vE, p01A.vE, p10A.vE, p11A.vE, fxA, fyA));
                    });
  return result;
}

int32 eim_SegmLCByteImage::sampleWidthDown(int32 widthA) {
  // A subsampled or offset chroma layout raises before any scratch halving.
  checkFullResolution(*this, "eim_SegmLCByteImage::sampleWidthDown( int32 )");
  return eim_halveScratch<false, eim_SegmLCByteImage, eim_SEGM_LC_BYTE_IMAGE>(*this, workImagePtrE,
                                                                              widthA);
}

int32 eim_SegmLCByteImage::sampleHeightDown(int32 heightA) {
  checkFullResolution(*this, "eim_SegmLCByteImage::sampleHeightDown( int32 )");
  return eim_halveScratch<true, eim_SegmLCByteImage, eim_SEGM_LC_BYTE_IMAGE>(*this, workImagePtrE,
                                                                             heightA);
}

void eim_SegmLCByteImage::sampleWidthDownBy2(const eim_SegmLCByteImage& srcA,
                                             eim_SegmLCByteImage& dstA) {
  // halvePlanes checks only dstA; srcA's layout is not checked here.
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
