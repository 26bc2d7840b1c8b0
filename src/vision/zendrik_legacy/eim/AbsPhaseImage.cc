/*
 * Implements the polar-value image. Construction and assignment all end in operator=(const
 * eim_Image&), which converts the source's pixels with assignValues and then lets eim_Image copy
 * the rest. Multiplication by an image goes through eim_combineValues with PolarMultiply, which
 * first turns each source pixel into a polar value. Multiplication by a single value applies
 * polarProduct pixel by pixel. Extremes and ranges are handed to shared component helpers.
 */
#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"

#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

// Magnitudes multiply, phases add round the turn.
ebs_AbsPhase polarProduct(const ebs_AbsPhase& aA, const ebs_AbsPhase& bA) {
  return ebs_AbsPhase(aA.absE * bA.absE, aA.phaseE + bA.phaseE);
}

// eim_combineValues applies this to each pixel. Converting the source pixel first lets every
// supported source type reuse polarProduct.
struct PolarMultiply {
  template <class S>
  ebs_AbsPhase operator()(const ebs_AbsPhase& aA, const S& sA) const {
    return polarProduct(aA, eim_ValueOf<ebs_AbsPhase>::from(sA));
  }
};

}  // namespace

eim_AbsPhaseImage::eim_AbsPhaseImage(const eim_AbsPhaseImage& imageA)
    : ert_RefCounter(),
      eim_ValueImage<eim_AbsPhaseImage, ebs_AbsPhase, eim_ABS_PHASE_IMAGE>(imageA) {
  *this = static_cast<const eim_Image&>(imageA);
}

eim_AbsPhaseImage::eim_AbsPhaseImage(const eim_Image& imageA) { *this = imageA; }

eim_AbsPhaseImage::eim_AbsPhaseImage(const ebs_Object& objectA) { *this = objectA; }

eim_AbsPhaseImage::eim_AbsPhaseImage(int32 widthA, int32 heightA, bool shrinkA) {
  size(widthA, heightA);
  shrink(shrinkA);
}

eim_AbsPhaseImage& eim_AbsPhaseImage::operator=(const eim_AbsPhaseImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_AbsPhaseImage::operator=(const eim_Image& imageA) {
  if (this == &imageA) return *this;
  const char* unknown =
      "eim_Image& eim_AbsPhaseImage::operator=( const eim_Image& imageA ): attempt to copy an "
      "unknown type";
  // Pixels are converted before eim_Image::operator= copies the common state. A refused source
  // type therefore throws before that state changes.
  if (!assignValues<false>(imageA, unknown)) throw ert_Error("%s", unknown);
  return eim_Image::operator=(imageA);
}

const ebs_ClassId& eim_AbsPhaseImage::pid() const { return eim_classIdArrG[0x01]; }

bool eim_AbsPhaseImage::operator==(const eim_AbsPhaseImage& imageA) const {
  return nearlySamePixels(imageA);
}

bool eim_AbsPhaseImage::operator==(const eim_Image& imageA) const { return nearlySameImage(imageA); }

eim_Image& eim_AbsPhaseImage::operator*=(const eim_Image& imageA) {
  eim_combineValues<false>(*this, *this, imageA,
                           "eim_Image& eim_AbsPhaseImage::operator*=( const eim_Image& imageA )",
                           "attempt to multiply with an unknown type", PolarMultiply());
  return *this;
}

eim_AbsPhaseImage eim_AbsPhaseImage::operator*(const eim_Image& imageA) const {
  // The result starts empty. eim_combineValues fills it from *this and imageA and leaves *this
  // untouched.
  eim_AbsPhaseImage result;
  eim_combineValues<false>(
      result, *this, imageA,
      "eim_AbsPhaseImage eim_AbsPhaseImage::operator*( const eim_Image& imageA ) const",
      "attempt to multiply with an unknown type", PolarMultiply());
  return result;
}

eim_AbsPhaseImage& eim_AbsPhaseImage::operator*=(const ebs_AbsPhase& valueA) {
  for (int32 i = 0; i < size(); ++i) pixels()[i] = polarProduct(pixels()[i], valueA);
  return *this;
}

eim_AbsPhaseImage eim_AbsPhaseImage::operator*(const ebs_AbsPhase& valueA) const {
  // Scales a copy, so the original image keeps its pixels.
  eim_AbsPhaseImage result(*this);
  return result *= valueA;
}

float eim_AbsPhaseImage::max(ebs_CmplConvType typeA) const {
  return eim_extremeComponent(*this, typeA, true);
}

float eim_AbsPhaseImage::min(ebs_CmplConvType typeA) const {
  return eim_extremeComponent(*this, typeA, false);
}

void eim_AbsPhaseImage::range(ebs_CmplConvType typeA, float& minA, float& maxA) const {
  // An empty image has no extremes, so both limits are set to 0 and eim_componentRange never sees
  // it.
  if (size() == 0) {
    ert_warning("range: image is empty");
    minA = 0.0f;
    maxA = 0.0f;
    return;
  }
  eim_componentRange(*this, typeA, minA, maxA);
}

eim_Image& eim_AbsPhaseImage::mirrorX() {
  mirrorRows();
  return *this;
}

eim_Image& eim_AbsPhaseImage::mirrorY() {
  mirrorColumns();
  return *this;
}
