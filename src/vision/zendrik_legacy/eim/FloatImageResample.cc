// The resampling operations of eim_FloatImage: rescale with halving, the
// halving steps, rotation, and the affine and mapped warps.
#include <algorithm>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/ResampleSteps.h"

namespace {

// The pixels of a float source, held for the operation: the source's own
// storage, or that of a copy when the source is the destination.
class FloatSource {
 public:
  // When the source is this image, a copy is held first, because the operations resize this image
  // and write its pixels while still reading the source. Otherwise storageE points into the
  // caller's image, which must outlive this object.
  FloatSource(const eim_Image& imageA, const eim_FloatImage& destinationA, const char* errorA) {
    if (&imageA == &destinationA) heldE.adopt(new eim_FloatImage(destinationA));
    const eim_Image& held = heldE.null() ? imageA : *heldE;
    storageE = &eim_storage<float>(held, errorA);
  }
  const float* pixels() const { return storageE->arrPtr(); }
  int32 width() const { return storageE->widthE; }
  int32 height() const { return storageE->heightE; }

 private:
  eim_ImagePtr heldE;
  const eim_TmplImage<float>* storageE;
};

const char* const kRotateRefusal = "rotate: only eim_FloatImage allowed as first argument";
const char* const kWarpRefusal = "warp: only eim_FloatImage allowed as first argument";
const char* const kWarpInverseRefusal = "warpInverse: only eim_FloatImage allowed as first argument";

float samePixel(float valueA) { return valueA; }

// The mean of two pixels, for the halvings.
float floatAverage(float aA, float bA) { return (aA + bA) * 0.5f; }

}  // namespace

ets_IntRect eim_FloatImage::rescale(const eim_Image& imageA, int32 widthA, int32 heightA) {
  // The whole source is taken as the section.
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()), widthA, heightA);
}

ets_IntRect eim_FloatImage::rescale(const eim_Image& imageA, const ets_IntRect& sectionA,
                                    int32 widthA, int32 heightA) {
  ets_IntRect result;
  const eim_FloatImage* work = eim_rescaleSection<eim_FloatImage, eim_FLOAT_IMAGE>(
      *this, scratchImageE, imageA, sectionA, widthA, heightA, result);
  // A null work image means eim_rescaleSection left nothing for the bilinear pass, so result is
  // returned as that function set it.
  if (work == nullptr) return result;
  eim_rescalePixels(work->pixels(), work->width(), work->height(), pixels(), widthA, heightA,
                    eim_bilinear);
  return result;
}

int32 eim_FloatImage::sampleWidthDown(int32 widthA) {
  // Both halvings share scratchImageE; the bool chooses the direction, false here as in
  // sampleWidthDownBy2.
  return eim_halveScratch<false, eim_FloatImage, eim_FLOAT_IMAGE>(*this, scratchImageE, widthA);
}

int32 eim_FloatImage::sampleHeightDown(int32 heightA) {
  return eim_halveScratch<true, eim_FloatImage, eim_FLOAT_IMAGE>(*this, scratchImageE, heightA);
}

void eim_FloatImage::sampleWidthDownBy2(const eim_FloatImage& srcA, eim_FloatImage& dstA) {
  // Each output pixel is the mean of two source pixels: for example, 2 and 5 give 3.5.
  eim_halveOnce<false>(srcA, dstA, floatAverage);
}

void eim_FloatImage::sampleHeightDownBy2(const eim_FloatImage& srcA, eim_FloatImage& dstA) {
  eim_halveOnce<true>(srcA, dstA, floatAverage);
}

eim_Image& eim_FloatImage::rotate(const eim_Image& imageA, float angleA,
                                  const ets_Int2DVec& centreA) {
  return rotate(imageA, angleA, centreA.xE, centreA.yE);
}

eim_Image& eim_FloatImage::rotate(const eim_Image& imageA, float angleA, int32 xA, int32 yA) {
  // Checked by image type here, whereas warp and warpInverse check the class id instead.
  if (imageA.imageType() != eim_FLOAT_IMAGE) throw ert_Error("%s", kRotateRefusal);
  const FloatSource source(imageA, *this, kRotateRefusal);
  const int32 sw = source.width();
  const int32 sh = source.height();
  // The centre is clamped into the image: x = -4 becomes 0, and x = sw + 3 becomes sw - 1.
  int32 cx = std::max(xA, 0);
  if (cx >= sw) cx = sw - 1;
  int32 cy = std::max(yA, 0);
  if (cy >= sh) cy = sh - 1;
  // Sized only after FloatSource holds its pixels, so rotating an image into itself reads the held
  // copy.
  size(sw, sh);
  eim_rotatePixels(source.pixels(), sw, sh, angleA, cx, cy, pixels(),
                   [](float topA, float bottomA, float fyA) {
                     // Vertical blend by fyA: with top 8, bottom 4 and fyA 0.25, the result is 4 x
                     // 0.25 + 8 x 0.75 = 7.
                     return bottomA * fyA + topA * (1.0f - fyA);
                   });
  return *this;
}

eim_Image& eim_FloatImage::warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                                int32 heightA) {
  if (!imageA.pid().is(eim_classIdArrG[0x09])) throw ert_Error("%s", kWarpRefusal);
  const FloatSource source(imageA, *this, kWarpRefusal);
  size(widthA, heightA);
  // An empty source yields an image of the requested size filled with 0, with no sampling.
  if (source.width() == 0 || source.height() == 0) return init(0.0f);
  // The transform is inverted so that each destination pixel can be traced back to a source
  // position.
  eim_warpAffinePixels(source.pixels(), source.width(), source.height(), altA.inverted(), pixels(),
                       widthA, heightA, samePixel);
  return *this;
}

eim_Image& eim_FloatImage::warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA,
                                       int32 widthA, int32 heightA) {
  if (!imageA.pid().is(eim_classIdArrG[0x09])) throw ert_Error("%s", kWarpInverseRefusal);
  const FloatSource source(imageA, *this, kWarpInverseRefusal);
  size(widthA, heightA);
  if (source.width() == 0 || source.height() == 0) return init(0.0f);
  // mapA is passed as given, unlike warp, which inverts its transform.
  eim_warpMappedPixels(source.pixels(), source.width(), source.height(), mapA, pixels(), widthA,
                       heightA, samePixel);
  return *this;
}
