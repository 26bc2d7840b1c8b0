/*
 * Copies, converts, combines and paints float images. Assignment from any image type runs through
 * assignValues, and the constructors reuse that path. The pixel-by-pixel operators hand
 * eim_combineValues a small functor that converts each source pixel to float with eim_ValueOf and
 * applies one float operation. Components of complex and magnitude/phase sources are written
 * straight into this image's pixels by storeComponents, after the source type and the component
 * have been checked. Painting stretches the value range onto bytes and paints that byte image.
 */
#include "vision/zendrik_legacy/eim/FloatImage.h"

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

// The pixel operations with a source value.
struct FloatAdd {
  // The source pixel, of whatever type, is converted to float by eim_ValueOf first, and one float
  // operation follows.
  template <class S>
  float operator()(float aA, const S& sA) const {
    return aA + eim_ValueOf<float>::from(sA);
  }
};
struct FloatSubtract {
  template <class S>
  float operator()(float aA, const S& sA) const {
    return aA - eim_ValueOf<float>::from(sA);
  }
};
struct FloatMultiply {
  template <class S>
  float operator()(float aA, const S& sA) const {
    return aA * eim_ValueOf<float>::from(sA);
  }
};

// Whether the source is a complex or magnitude/phase image.
bool isComplexValued(const eim_Image& imageA) {
  // These are the only two source types that import and copy accept, and the only ones
  // storeComponents handles.
  return imageA.imageType() == eim_COMPLEX_IMAGE || imageA.imageType() == eim_ABS_PHASE_IMAGE;
}

// The component of every pixel of a complex or polar source into outA.
void storeComponents(const eim_Image& imageA, ebs_CmplConvType typeA, float* outA,
                     const char* errorA) {
  auto plain = [](float vA) { return vA; };
  if (imageA.imageType() == eim_COMPLEX_IMAGE) {
    eim_convertComponents(eim_storage<ebs_Complex>(imageA, errorA), typeA, outA, plain);
  } else {
    eim_convertComponents(eim_storage<ebs_AbsPhase>(imageA, errorA), typeA, outA, plain);
  }
}

bool knownComponent(ebs_CmplConvType typeA) {
  // Accepts the component codes from ebs_REAL_PART to ebs_MAGNITUDE inclusive; any other code is
  // refused before storeComponents runs.
  return typeA >= ebs_REAL_PART && typeA <= ebs_MAGNITUDE;
}

}  // namespace

// The reference-count base is default-constructed rather than copied. The pixels are then copied
// through the eim_Image assignment, so both paths share its type handling.
eim_FloatImage::eim_FloatImage(const eim_FloatImage& imageA)
    : ert_RefCounter(), eim_ValueImage<eim_FloatImage, float, eim_FLOAT_IMAGE>(imageA) {
  *this = static_cast<const eim_Image&>(imageA);
}

// Starts empty and then assigns, so an unknown source type raises ert_Error from the constructor.
eim_FloatImage::eim_FloatImage(const eim_Image& imageA) { *this = imageA; }

eim_FloatImage::eim_FloatImage(const ebs_Object& objectA) { *this = objectA; }

eim_FloatImage::eim_FloatImage(int32 widthA, int32 heightA, bool shrinkA) {
  size(widthA, heightA);
  shrink(shrinkA);
}

eim_FloatImage& eim_FloatImage::operator=(const eim_FloatImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_FloatImage::operator=(const eim_Image& imageA) {
  if (this == &imageA) return *this;
  const char* unknown = "eim_FloatImage::operator=( const eim_Image& ): attempt to copy an unknown type";
  // assignValues reports an unknown source type by returning false. The throw comes before
  // eim_Image::operator=, so the base fields are not copied either.
  if (!assignValues<true>(imageA, unknown)) throw ert_Error("%s", unknown);
  return eim_Image::operator=(imageA);
}

const ebs_ClassId& eim_FloatImage::pid() const { return eim_classIdArrG[0x09]; }

// ---------------------------------------------------------------------------
// Components

eim_FloatImage& eim_FloatImage::import(const eim_Image& imageA, ebs_CmplConvType typeA) {
  // Tested before size, so a refused source leaves this image as it was.
  if (!isComplexValued(imageA)) {
    throw ert_Error(
        "eim_FloatImage::import( ebs_CmplConvType typeA, const eim_Image imageA ): only complex "
        "valued images allowed");
  }
  const char* wrongType = "eim_FloatImage::import( ebs_CmplConvType, const eim_Image ): wrong conversion type";
  // Sized before the component check, so an unknown component raises with this image already
  // resized to the source.
  size(imageA.width(), imageA.height());
  if (!knownComponent(typeA)) throw ert_Error("%s", wrongType);
  storeComponents(imageA, typeA, pixels(), wrongType);
  return *this;
}

void eim_FloatImage::copy(ebs_CmplConvType typeA, const eim_Image& imageA) {
  const char* function = "eim_FloatImage::copy( ebs_CmplConvType, const eim_Image& )";
  // Order matters to callers: an empty source throws with this image untouched, while a
  // non-complex source throws after this image has been resized.
  if (imageA.size() == 0) throw ert_Error("%s: source image is empty", function);
  size(imageA.width(), imageA.height());
  if (!isComplexValued(imageA)) {
    throw ert_Error(
        "%s: this copy function is only allowed for comlex and absPhase image arguments", function);
  }
  if (!knownComponent(typeA)) throw ert_Error("%s: conversion type not supported", function);
  storeComponents(imageA, typeA, pixels(), function);
}

// ---------------------------------------------------------------------------
// Comparison and arithmetic

bool eim_FloatImage::operator==(const eim_FloatImage& imageA) const { return samePixels(imageA); }

bool eim_FloatImage::operator==(const eim_Image& imageA) const { return sameImage(imageA); }

eim_Image& eim_FloatImage::operator+=(const eim_Image& imageA) {
  // This image is both the target and the left operand; the two texts describe the function and
  // the unknown-type failure.
  eim_combineValues<true>(*this, *this, imageA,
                          "eim_Image& eim_FloatImage::operator+=( const eim_Image& imageA )",
                          "attempt to add an unknown type", FloatAdd());
  return *this;
}

eim_Image& eim_FloatImage::operator-=(const eim_Image& imageA) {
  eim_combineValues<true>(*this, *this, imageA,
                          "eim_Image& eim_FloatImage::operator-=( const eim_Image& imageA )",
                          "attempt to subtract an unknown type", FloatSubtract());
  return *this;
}

eim_Image& eim_FloatImage::operator*=(const eim_Image& imageA) {
  eim_combineValues<true>(*this, *this, imageA,
                          "eim_Image& eim_FloatImage::operator*=( const eim_Image& imageA )",
                          "attempt to multiply with an unknown type", FloatMultiply());
  return *this;
}

eim_FloatImage eim_FloatImage::operator+(const eim_Image& imageA) const {
  // result starts empty and is filled from *this and imageA by eim_combineValues; this image is
  // not changed.
  eim_FloatImage result;
  eim_combineValues<true>(
      result, *this, imageA, "eim_FloatImage eim_FloatImage::operator+( const eim_Image& imageA ) const",
      "attempt to add an unknown type", FloatAdd());
  return result;
}

eim_FloatImage eim_FloatImage::operator-(const eim_Image& imageA) const {
  eim_FloatImage result;
  eim_combineValues<true>(
      result, *this, imageA, "eim_FloatImage eim_FloatImage::operator-( const eim_Image& imageA ) const",
      "attempt to subtract an unknown type", FloatSubtract());
  return result;
}

eim_FloatImage eim_FloatImage::operator*(const eim_Image& imageA) const {
  eim_FloatImage result;
  eim_combineValues<true>(
      result, *this, imageA, "eim_FloatImage eim_FloatImage::operator*( const eim_Image& imageA ) const",
      "attempt to multiply with an unknown type", FloatMultiply());
  return result;
}

eim_FloatImage& eim_FloatImage::operator+=(float valueA) {
  float* p = pixels();
  for (int32 i = 0; i < size(); ++i) p[i] += valueA;
  return *this;
}

eim_FloatImage& eim_FloatImage::operator*=(float valueA) {
  float* p = pixels();
  for (int32 i = 0; i < size(); ++i) p[i] *= valueA;
  return *this;
}

eim_FloatImage eim_FloatImage::operator+(float valueA) const {
  // A copy, changed in place by the compound operator and returned by value.
  eim_FloatImage result(*this);
  return result += valueA;
}

eim_FloatImage eim_FloatImage::operator*(float valueA) const {
  eim_FloatImage result(*this);
  return result *= valueA;
}

eim_FloatImage& eim_FloatImage::difference(const eim_FloatImage& aA, const eim_FloatImage& bA) {
  // Checked before sizing, so mismatched inputs leave this image unchanged.
  if (aA.width() != bA.width() || aA.height() != bA.height()) {
    throw ert_Error("oor_DoGPyr::difference(): src images must be same size");
  }
  size(aA.width(), aA.height());
  float* out = pixels();
  for (int32 i = 0; i < size(); ++i) out[i] = aA.pixels()[i] - bA.pixels()[i];
  return *this;
}

// ---------------------------------------------------------------------------
// Values

float eim_FloatImage::max() const { return maxPixel(); }

float eim_FloatImage::min() const { return minPixel(); }

void eim_FloatImage::range(float& minA, float& maxA) const {
  // An empty image warns and reports both extremes as 0, without reading any pixel.
  if (size() == 0) {
    ert_warning("range: image is empty");
    minA = 0.0f;
    maxA = 0.0f;
    return;
  }
  // Seeding with the first pixel avoids a sentinel value; the loop then compares the rest in one
  // pass.
  minA = pixels()[0];
  maxA = pixels()[0];
  for (int32 i = 1; i < size(); ++i) {
    if (pixels()[i] < minA) minA = pixels()[i];
    if (pixels()[i] > maxA) maxA = pixels()[i];
  }
}

eim_Image& eim_FloatImage::mirrorX() {
  mirrorRows();
  return *this;
}

eim_Image& eim_FloatImage::mirrorY() {
  mirrorColumns();
  return *this;
}

// ---------------------------------------------------------------------------
// Painting

void eim_FloatImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  // min and max each scan the image. A flat image has span 0, which is replaced by 1, so every
  // pixel maps to 0 instead of dividing by zero.
  const float low = min();
  float span = max() - low;
  if (span == 0.0f) span = 1.0f;
  eim_ByteImage rendering(width(), height(), false);
  uint8* out = rendering.pixels();
  for (int32 i = 0; i < size(); ++i) {
    // For low -1 and max 3 the span is 4, so a pixel of 1 gives (2 x 255) / 4 = 127.5 before the
    // integer conversion.
    out[i] = static_cast<uint8>(ebs_truncToInt32(((pixels()[i] - low) * 255.0f) / span));
  }
  rendering.paint(graphicsA, xA, yA);
}

void eim_FloatImage::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_NotImplementedError(
      "eim_FloatImage::paint( egr_Graphics& graphicsA, int32, int32,int32, int32 ) not "
      "implemented");
}
