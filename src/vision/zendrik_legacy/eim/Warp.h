// Fixed-point affine warps that cut normalised patches out of images (the
// hot path of patch extraction) of gray, colour, chroma and segmented
// images, 2x2 downscaling, and the region helpers
// and Gaussian kernel of the pipeline's converters.
//
// A warp maps the source through the inverse of altA (which maps source to
// destination coordinates) into a widthA x heightA destination, in 16.16
// fixed point: bilinear (unsigned 32-bit sums) or nearest pixel, with edge
// replication. When the map shrinks by more than scaleThresholdA source
// pixels per destination pixel, the covered source region is first halved
// by 2x2 averaging (into the caller's buffer bufA). Sources and
// destinations are at most 32768 pixels wide and high; an empty source or a
// singular map gives a destination of zeros. Positions are held in 64 bits,
// so no map reads outside the source.
#ifndef VISION_ZENDRIK_LEGACY_EIM_WARP_H_
#define VISION_ZENDRIK_LEGACY_EIM_WARP_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Rect.h"

void eim_filterWarpInterpolation(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                 ebs_ByteArr& bufA, float scaleThresholdA, bool coordAdjustA);
void eim_filterWarpPixelReplication(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                    ebs_ByteArr& bufA, float scaleThresholdA);
// Interpolation or pixel replication (which does not adjust coordinates).
void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA);
// The same with a buffer of its own.
void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);

// The same for colour images (every channel by itself; the buffer holds
// colours), chroma images (interpolation only, else ert_Error; the buffer
// holds two bytes per pair) and segmented images (interpolation only; the
// source's planes must have one size and no chroma offset; the chroma is
// warped, then the luminance, and the result has full chroma resolution).
void eim_filterWarpInterpolation(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                 ebs_RGBByteArr& bufA, float scaleThresholdA, bool coordAdjustA);
void eim_filterWarpPixelReplication(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                    ebs_RGBByteArr& bufA, float scaleThresholdA);
void eim_filterWarp(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_RGBByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA);
void eim_filterWarp(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);
void eim_filterWarpInterpolation(eim_UVByteImage& dstImageA, const eim_UVByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                 ebs_ByteArr& bufA, float scaleThresholdA, bool coordAdjustA);
void eim_filterWarp(eim_UVByteImage& dstImageA, const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA);
void eim_filterWarp(eim_UVByteImage& dstImageA, const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);
void eim_filterWarp(eim_SegmLCByteImage& dstImageA, const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA);
void eim_filterWarp(eim_SegmLCByteImage& dstImageA, const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);

// Halves the widthA x heightA region whose rows lie strideA pixels apart
// into a contiguous (widthA / 2) x (heightA / 2) block of 2x2 means
// ((a + b + c + d + 2) >> 2); dstA may be srcA.
void eim_downscale(uint8* dstA, const uint8* srcA, uint32 strideA, uint32 widthA, uint32 heightA);
void eim_downscale(ebs_RGBByte* dstA, const ebs_RGBByte* srcA, uint32 strideA, uint32 widthA,
                   uint32 heightA);
void eim_downscale(ebs_UVByte* dstA, const ebs_UVByte* srcA, uint32 strideA, uint32 widthA,
                   uint32 heightA);

// The box made square (with squareA, about its centre) and scaled about its
// centre by factorA (at least 1, else ert_Error).
ets_IntRect eim_regionOfInterest(const ets_IntRect& boxA, double factorA, bool squareA);
ets_FloatRect eim_regionOfInterest(const ets_FloatRect& boxA, double factorA, bool squareA);
// The growth from a to b along the dimension that grows less; the largest
// float for an empty a.
double eim_expansionFactor(const ets_FloatRect& aA, const ets_FloatRect& bA);
double eim_expansionFactor(const ets_IntRect& aA, const ets_IntRect& bA);
double eim_expansionFactor(const ets_FloatRect& aA, const ets_IntRect& bA);
// The sub-box of box given by relative coordinates ((0, 0)-(1, 1) is box).
ets_IntRect eim_subBoundingBox(const ets_IntRect& boxA, const ets_FloatRect& relA);
ets_FloatRect eim_subBoundingBox(const ets_FloatRect& boxA, const ets_FloatRect& relA);
// A normalised 1D Gaussian of 2 round(extent sigma) + 1 entries; [1] for
// sigma below 0.1.
void eim_createGaussKernel(float sigmaA, float extentA, ebs_FloatArr& kernelA);

#endif  // VISION_ZENDRIK_LEGACY_EIM_WARP_H_
