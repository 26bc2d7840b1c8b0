/*
 * Implements the float map of the network engine on top of eim_FloatImage. It covers assignment
 * and comparison, element-wise and dot-product arithmetic, and windowed and strided dot products
 * and scaled adds (move). It also provides window copies, extreme searches, and conversions to and
 * from flat float vectors. Offsets and steps address pixels through vin_at, and the sums of
 * products are gathered in double and returned as float.
 */
#include "vision/zendrik_legacy/vin/Image.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/MapOps.h"

namespace {

// Largest finite float, the starting value for minimum searches; negated, it starts maximum
// searches.
constexpr float kLargestFloat = 3.4028235e38f;

const ebs_ClassId& floatImageRow() { return eim_classIdArrG[0x09]; }

// this (op)= image element by element, after the size test naming functionA.
template <class Op>
void combineImages(vin_Image& targetA, const vin_Image& imageA, const char* functionA, Op opA) {
  // Only the element counts are compared, so a 2x3 and a 3x2 image combine element by element.
  if (targetA.size() != imageA.size()) {
    throw ert_Error("%s:\nimages differ in size (%i vs. %i)", functionA, targetA.size(),
                    imageA.size());
  }
  float* out = targetA.pixels();
  const float* in = imageA.pixels();
  for (int32 i = 0; i < targetA.size(); ++i) out[i] = opA(out[i], in[i]);
}

// Refuses a vector that does not hold wA x hA values.
void checkVecSize(const ets_FloatVec& vecA, int32 wA, int32 hA, const char* functionA) {
  // The product is taken in int64 so a large wA x hA cannot wrap around and match by accident; the
  // size test of eim_checkImageSize follows.
  if (static_cast<int64>(wA) * hA != vecA.size()) {
    throw ert_Error("%s:\n vector size (%i) differs from required size (%ix%i)", functionA,
                    vecA.size(), wA, hA);
  }
  eim_checkImageSize(wA, hA, functionA);
}

}  // namespace

// Both bases start empty, and the pixels are then copied through the assignment below.
vin_Image::vin_Image(const vin_Image& imageA) : ert_RefCounter(), eim_FloatImage() {
  *this = imageA;
}

vin_Image::vin_Image(const ebs_Object& objectA) { *this = objectA; }

vin_Image::vin_Image(int32 wA, int32 hA) { size(wA, hA); }

vin_Image::vin_Image(int32 wA, int32 hA, float valueA) { init(wA, hA, valueA); }

vin_Image::vin_Image(const vin_ImageSize& sizeA) { size(sizeA); }

vin_Image::vin_Image(const vin_ImageSize& sizeA, float valueA) {
  init(sizeA.wE, sizeA.hE, valueA);
}

ebs_Object& vin_Image::operator=(const ebs_Object& objectA) {
  // A vin_Image is copied as one; a plain eim_FloatImage goes through the base assignment;
  // anything else is refused.
  if (const vin_Image* image = ebs_objectAs<vin_Image>(objectA, vin_imageRow())) {
    return *this = *image;
  }
  if (const eim_FloatImage* image = ebs_objectAs<eim_FloatImage>(objectA, floatImageRow())) {
    eim_FloatImage::operator=(static_cast<const eim_Image&>(*image));
    return *this;
  }
  ebs_refuseConversion("ebs_Object& vin_Image::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

bool vin_Image::operator==(const ebs_Object& objectA) const {
  // Only another vin_Image can be equal; a plain eim_FloatImage compares unequal.
  const vin_Image* image = ebs_objectAs<vin_Image>(objectA, vin_imageRow());
  return image != nullptr && samePixels(*image);
}

const ebs_ClassId& vin_Image::pid() const { return vin_imageRow(); }

vin_Image& vin_Image::operator=(const vin_Image& imageA) {
  if (this != &imageA) eim_FloatImage::operator=(static_cast<const eim_Image&>(imageA));
  return *this;
}

float vin_Image::operator*(const vin_Image& imageA) const {
  // Runs over this image's element count, so imageA must hold at least as many.
  return ebs_dotProduct_uSSE(pixels(), imageA.pixels(), size());
}

vin_Image& vin_Image::operator+=(const vin_Image& imageA) {
  combineImages(*this, imageA, "vin_Image& operator+=( const vin_Image& imageA )",
                [](float aA, float bA) { return aA + bA; });
  return *this;
}

vin_Image& vin_Image::operator-=(const vin_Image& imageA) {
  combineImages(*this, imageA, "vin_Image& operator-=( const vin_Image& imageA )",
                [](float aA, float bA) { return aA - bA; });
  return *this;
}

void vin_Image::init(int32 wA, int32 hA, float valueA) {
  size(wA, hA);
  init(valueA);
}

// The size argument is not used; the result is the pixel at the offset.
float* vin_Image::arr(const vin_Offset& offsetA, const vin_ImageSize&) {
  return vin_at(*this, offsetA.xE, offsetA.yE);
}

const float* vin_Image::arr(const vin_Offset& offsetA, const vin_ImageSize&) const {
  return vin_at(*this, offsetA.xE, offsetA.yE);
}

float vin_Image::norm2() const {
  double sum = 0.0;
  // Each square is taken in float and accumulated in double.
  for (int32 i = 0; i < size(); ++i) {
    const float square = pixels()[i] * pixels()[i];
    sum += square;
  }
  return static_cast<float>(sum);
}

void vin_Image::normalize(float normA) {
  const float norm2Value = norm2();
  // A sum that is zero, negative or NaN leaves the image unchanged. Example: pixels 3 and 4 with
  // normA 1 give norm2 25, factor 0.2, and pixels 0.6 and 0.8.
  if (!(norm2Value > 0.0f)) return;
  const float factor = normA / std::sqrt(norm2Value);
  *this *= factor;
}

float vin_Image::dotPrd(const vin_Offset& offsetA, const vin_Image& kernelA) const {
  double sum = 0.0;
  // Kernel row r meets row offset.y + r of this image from column offset.x on, so the kernel's
  // full width and height must fit there.
  for (int32 row = 0; row < kernelA.height(); ++row) {
    sum += ebs_dotProduct_uSSE(vin_at(kernelA, 0, row), vin_at(*this, offsetA.xE, offsetA.yE + row),
                               kernelA.width());
  }
  return static_cast<float>(sum);
}

float vin_Image::dotPrd(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                        const vin_Image& kernelA) const {
  double sum = 0.0;
  for (int32 i = 0; i < kernelA.height(); ++i) {
    const float* kernel = vin_at(kernelA, 0, i);
    for (int32 j = 0; j < kernelA.width(); ++j) {
      // Kernel element (j, i) meets pixel (offset.x + j * step.x, offset.y + i * step.y); with
      // step (2, 1), a 3-wide kernel at x 0 reads columns 0, 2 and 4.
      const float product =
          kernel[j] * *vin_at(*this, offsetA.xE + j * stepA.xE, offsetA.yE + i * stepA.yE);
      sum += product;
    }
  }
  return static_cast<float>(sum);
}

void vin_Image::move(const vin_Image& imageA, float factorA) {
  // A zero factor returns before any element is touched.
  if (factorA == 0.0f) return;
  // Adds factorA times imageA to this image over this image's element count.
  ebs_vecAdd_uSSE(imageA.pixels(), factorA, pixels(), size());
}

void vin_Image::move(const vin_Offset& offsetA, const vin_Image& imageA, float factorA) {
  if (factorA == 0.0f) return;
  for (int32 y = 0; y < imageA.height(); ++y) {
    // Adds the scaled imageA row by row into the window of this image at the offset.
    ebs_vecAdd_uSSE(vin_at(imageA, 0, y), factorA, vin_at(*this, offsetA.xE, offsetA.yE + y),
                    imageA.width());
  }
}

void vin_Image::move(const vin_Offset& offsetA, const ets_Int2DVec& stepA, const vin_Image& imageA,
                     float factorA) {
  // A bundle of 1 places every column on its own.
  move(offsetA, stepA, 1, imageA, factorA);
}

void vin_Image::move(const vin_Offset& offsetA, const ets_Int2DVec& stepA, int32 bundleA,
                     const vin_Image& imageA, float factorA) {
  if (factorA == 0.0f || bundleA <= 0) return;
  // Columns past the last whole bundle are not moved: width 7 with bundle 3 makes 2 bundles, and
  // column 6 is left out. Columns inside a bundle stay contiguous, and bundles start step.x *
  // bundle apart.
  const int32 bundles = imageA.width() / bundleA;
  for (int32 i = 0; i < imageA.height(); ++i) {
    for (int32 j = 0; j < bundles; ++j) {
      ebs_vecAdd_uSSE(vin_at(imageA, j * bundleA, i), factorA,
                      vin_at(*this, offsetA.xE + j * bundleA * stepA.xE, offsetA.yE + i * stepA.yE),
                      bundleA);
    }
  }
}

void vin_Image::move(const vin_Image& imageA, const vin_Offset& offsetA, float factorA) {
  if (factorA == 0.0f) return;
  for (int32 y = 0; y < height(); ++y) {
    // The reverse direction: this image is the destination, and imageA's window at the offset, of
    // this image's size, is the source.
    ebs_vecAdd_uSSE(vin_at(imageA, offsetA.xE, offsetA.yE + y), factorA, vin_at(*this, 0, y),
                    width());
  }
}

void vin_Image::move(const vin_Image& imageA, const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                     float factorA) {
  move(imageA, offsetA, stepA, 1, factorA);
}

void vin_Image::move(const vin_Image& imageA, const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                     int32 bundleA, float factorA) {
  if (factorA == 0.0f || bundleA <= 0) return;
  // Bundles are counted on this image's width, since it is the destination here.
  const int32 bundles = width() / bundleA;
  for (int32 i = 0; i < height(); ++i) {
    for (int32 j = 0; j < bundles; ++j) {
      ebs_vecAdd_uSSE(
          vin_at(imageA, offsetA.xE + j * bundleA * stepA.xE, offsetA.yE + i * stepA.yE), factorA,
          vin_at(*this, j * bundleA, i), bundleA);
    }
  }
}

void vin_Image::insert(const vin_Offset& posA, const vin_Image& imageA) {
  vin_insertMap(*this, posA, imageA);
}

void vin_Image::getSubImage(const vin_Offset& offsetA, const vin_ImageSize& sizeA,
                            vin_Image& outA) const {
  vin_copyWindow(*this, offsetA, sizeA, outA, vin_FLOAT_WINDOW_COPY);
}

void vin_Image::getSubImage(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                            const vin_ImageSize& sizeA, int32 xBundleA, vin_Image& outA) const {
  vin_gatherBundles(*this, offsetA, stepA, sizeA, xBundleA, outA, vin_FLOAT_WINDOW_GATHER);
}

float vin_Image::min(const vin_Region& regionA) const {
  vin_Offset pos;
  // Step (1, 1) searches the region densely; the position found is discarded.
  return vin_extreme<false>(*this, regionA.offsetE, ets_Int2DVec(1, 1), regionA.sizeE,
                            kLargestFloat, pos);
}

float vin_Image::max(const vin_Region& regionA) const {
  return max(regionA.offsetE, regionA.sizeE);
}

vin_Offset vin_Image::minPos(const vin_Region& regionA) const {
  vin_Offset pos;
  vin_extreme<false>(*this, regionA.offsetE, ets_Int2DVec(1, 1), regionA.sizeE, kLargestFloat, pos);
  return pos;
}

vin_Offset vin_Image::maxPos(const vin_Region& regionA) const {
  return maxPos(regionA.offsetE, regionA.sizeE);
}

float vin_Image::max(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const {
  return max(offsetA, ets_Int2DVec(1, 1), sizeA);
}

vin_Offset vin_Image::maxPos(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const {
  return maxPos(offsetA, ets_Int2DVec(1, 1), sizeA);
}

float vin_Image::max(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                     const vin_ImageSize& sizeA) const {
  vin_Offset pos;
  return vin_extreme<true>(*this, offsetA, stepA, sizeA, -kLargestFloat, pos);
}

vin_Offset vin_Image::maxPos(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                             const vin_ImageSize& sizeA) const {
  vin_Offset pos;
  vin_extreme<true>(*this, offsetA, stepA, sizeA, -kLargestFloat, pos);
  return pos;
}

bool vin_Image::contains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const {
  return vin_mapContains(*this, offsetA, areaA);
}

void vin_Image::checkContains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const {
  vin_checkWindow(*this, offsetA, areaA,
                  "void vin_Image::checkContains( const vin_Offset& offsetA, const vin_ImageSize& "
                  "areaA ) const");
}

void vin_Image::copyToVec(ets_FloatVec& vecA) const {
  vecA.size(size(), false);
  // The memcpy runs only when the image is not empty.
  if (size() > 0) std::memcpy(vecA.arrPtr(), pixels(), sizeof(float) * size());
}

void vin_Image::refToVec(ets_FloatVec& vecA) const {
  // No pixels are copied: the vector is handed this image's pixel pointer and count through view,
  // with constness cast away.
  vecA.view(const_cast<float*>(pixels()), size());
}

vin_Image& vin_Image::copyFromVec(int32 wA, int32 hA, const ets_FloatVec& vecA) {
  checkVecSize(vecA, wA, hA,
               "vin_Image& vin_Image::copyFromVec( int32 wA, int32 hA, const ets_FloatVec& vecA )");
  size(wA, hA);
  if (size() > 0) std::memcpy(pixels(), vecA.arrPtr(), sizeof(float) * size());
  return *this;
}

vin_Image& vin_Image::refFromVec(int32 wA, int32 hA, const ets_FloatVec& vecA) {
  checkVecSize(vecA, wA, hA,
               "vin_Image& vin_Image::refFromVec( int32 wA, int32 hA, const ets_FloatVec& vecA )");
  // view receives only the element count, so width and height are set afterwards.
  view(const_cast<float*>(vecA.arrPtr()), vecA.size());
  widthE = wA;
  heightE = hA;
  return *this;
}

void vin_Image::appendToVec(ets_FloatVec& vecA) const {
  const int32 start = vecA.size();
  // The vector grows by this image's size past its current end and the pixels go there;
  // readFromVec reads such a sequence back in the same order.
  vecA.size(start + size(), true);
  if (size() > 0) std::memcpy(vecA.arrPtr() + start, pixels(), sizeof(float) * size());
}

int32 vin_Image::readFromVec(const ets_FloatVec& vecA, int32 startA) {
  // vecA must hold at least startA + size() values. The returned index is the start for the next
  // image: two 2x2 images read from 0 return 4 and then 8.
  if (size() > 0) std::memcpy(pixels(), vecA.arrPtr() + startA, sizeof(float) * size());
  return startA + size();
}

bool vin_Image::hasNan() const {
  for (int32 i = 0; i < size(); ++i) {
    // Stops at the first NaN found.
    if (std::isnan(pixels()[i])) return true;
  }
  return false;
}
