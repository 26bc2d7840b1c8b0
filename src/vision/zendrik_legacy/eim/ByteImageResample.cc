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
  // A source that is also the destination is copied first, because the caller resizes and
  // overwrites the destination before reading the source. Any other source is only pointed to,
  // with no copy made.
  eim_ImagePtr held;
  if (&sourceA == &destinationA) {
    held.adopt(new eim_ByteImage(sourceA));
  } else {
    held = const_cast<eim_ByteImage*>(&sourceA);
  }
  return held;
}

}  // namespace

// Rescales the whole image, the section running from (0, 0) to (width, height).
ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()), widthA, heightA);
}

ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                   int32 widthA, int32 heightA) {
  ets_IntRect result;
  // eim_rescaleSection picks the image to read from, which may be scratchImageE, and fills result.
  // When it returns null, result goes back without a pixel pass.
  const eim_ByteImage* work = eim_rescaleSection<eim_ByteImage, eim_BYTE_IMAGE>(
      *this, scratchImageE, imageA, sectionA, widthA, heightA, result);
  if (work == nullptr) return result;
  // Each of the widthA x heightA pixels of this image is interpolated bilinearly from the work
  // image.
  eim_rescalePixels(work->pixels(), work->width(), work->height(), pixels(), widthA, heightA,
                    eim_bilinearByte);
  return result;
}

int32 eim_ByteImage::sampleWidthDown(int32 widthA) {
  // The template flag picks the axis: false halves along the width here, true along the height in
  // sampleHeightDown. Both share scratchImageE.
  return eim_halveScratch<false, eim_ByteImage, eim_BYTE_IMAGE>(*this, scratchImageE, widthA);
}

int32 eim_ByteImage::sampleHeightDown(int32 heightA) {
  return eim_halveScratch<true, eim_ByteImage, eim_BYTE_IMAGE>(*this, scratchImageE, heightA);
}

void eim_ByteImage::sampleWidthDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  // One halving step into dstA, each output byte being eim_byteMean of its source pair.
  eim_halveOnce<false>(srcA, dstA, eim_byteMean);
}

void eim_ByteImage::sampleHeightDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  eim_halveOnce<true>(srcA, dstA, eim_byteMean);
}

eim_Image& eim_ByteImage::rotate(const eim_Image& imageA, float angleA, const ets_Int2DVec& centreA) {
  return rotate(imageA, angleA, centreA.xE, centreA.yE);
}

eim_Image& eim_ByteImage::rotate(const eim_Image& imageA, float angleA, int32 xA, int32 yA) {
  const eim_ByteImage* byteSource = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow());
  if (byteSource == nullptr) throw ert_Error("rotate: only eim_ByteImage allowed as first argument");
  const int32 sw = imageA.width();
  const int32 sh = imageA.height();
  // Clamps the centre into the image. For example, x = -5 gives 0 and x = sw gives sw - 1.
  int32 cx = std::max(xA, 0);
  if (cx >= sw) cx = sw - 1;
  int32 cy = std::max(yA, 0);
  if (cy >= sh) cy = sh - 1;
  // Rotating in place needs the copy, since size() and the pixel writes below change this image
  // while it is being read.
  eim_ImagePtr held = heldSource(*byteSource, *this);
  const eim_ByteImage& source = dynamic_cast<const eim_ByteImage&>(*held);
  // The rotated image keeps the source's width and height.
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
  // Row 0x13 of the class table is eim_RGBByteImage.
  const eim_RGBByteImage* colourSource =
      ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13]);
  if (byteSource == nullptr && colourSource == nullptr) {
    throw ert_Error("warp: only eim_RGBByteImage or eim_ByteImage allowed as first argument");
  }
  eim_ImagePtr held;
  if (byteSource != nullptr) {
    held = heldSource(*byteSource, *this);
  } else {
    // A colour source is always converted to a new gray image, so it never aliases this image.
    held.adopt(new eim_ByteImage(*colourSource));
  }
  const eim_ByteImage& source = dynamic_cast<const eim_ByteImage&>(*held);
  size(widthA, heightA);
  // An empty source leaves the widthA x heightA result filled with 0.
  if (source.width() == 0 || source.height() == 0) return init(0);
  // The inverted transform takes each destination pixel back to its source position.
  eim_warpAffinePixels(source.pixels(), source.width(), source.height(), altA.inverted(), pixels(),
                       widthA, heightA, eim_roundedByte);
  return *this;
}

eim_ByteImage& eim_ByteImage::warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA,
                                          int32 widthA, int32 heightA) {
  const eim_ByteImage* byteSource = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow());
  if (byteSource == nullptr) throw ert_Error("warpInverse: only eim_ByteImage allowed as first argument");
  // The map is applied as given, with no inversion, unlike warp.
  eim_ImagePtr held = heldSource(*byteSource, *this);
  const eim_ByteImage& source = dynamic_cast<const eim_ByteImage&>(*held);
  size(widthA, heightA);
  // An empty source fills the result with 128 here, not with 0 as in warp.
  if (source.size() == 0) return init(128);
  eim_warpMappedPixels(source.pixels(), source.width(), source.height(), mapA, pixels(), widthA,
                       heightA, eim_roundedByte);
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
