/*
 * Implements eim_ComplexImage, the image with one complex value per pixel. Every constructor and
 * the typed copy assignment pass through operator=(const eim_Image&), which converts pixels with
 * assignValues and then copies the eim_Image state. Image arithmetic goes through
 * eim_combineValues, with the ComplexAdd, ComplexSubtract and ComplexMultiply functors deciding
 * how each kind of source pixel combines. Scalar arithmetic loops over the pixels directly, and
 * the extremes go through the component helpers.
 */
#include "vision/zendrik_legacy/eim/ComplexImage.h"

#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

// Sums and differences: a real value changes the real part only.
struct ComplexAdd {
  // A byte is widened to a float, and a float changes only the real part: (1, 2) + 3 gives (4, 2).
  // Any other pixel type is first converted with eim_ValueOf<ebs_Complex>::from.
  ebs_Complex operator()(const ebs_Complex& aA, uint8 sA) const { return (*this)(aA, static_cast<float>(sA)); }
  ebs_Complex operator()(const ebs_Complex& aA, float sA) const { return ebs_Complex(aA.reE + sA, aA.imE); }
  template <class S>
  ebs_Complex operator()(const ebs_Complex& aA, const S& sA) const {
    return aA + eim_ValueOf<ebs_Complex>::from(sA);
  }
};

struct ComplexSubtract {
  // A real value shifts only the real part: (1, 2) - 3 gives (-2, 2).
  ebs_Complex operator()(const ebs_Complex& aA, uint8 sA) const { return (*this)(aA, static_cast<float>(sA)); }
  ebs_Complex operator()(const ebs_Complex& aA, float sA) const { return ebs_Complex(aA.reE - sA, aA.imE); }
  template <class S>
  ebs_Complex operator()(const ebs_Complex& aA, const S& sA) const {
    return aA - eim_ValueOf<ebs_Complex>::from(sA);
  }
};

// Products: a real value scales both parts, a complex one multiplies as
// complex numbers. In place, a byte is multiplied as the complex (b, 0).
template <bool InPlace>
struct ComplexMultiply {
  // Out of place, a byte scales both parts: (1, 2) * 3 gives (3, 6). In place, the product is the
  // complex one with (3, 0).
  ebs_Complex operator()(const ebs_Complex& aA, uint8 sA) const {
    const float v = static_cast<float>(sA);
    return InPlace ? aA * ebs_Complex(v, 0.0f) : ebs_Complex(aA.reE * v, aA.imE * v);
  }
  // A float scales both parts in both modes.
  ebs_Complex operator()(const ebs_Complex& aA, float sA) const {
    return ebs_Complex(aA.reE * sA, aA.imE * sA);
  }
  template <class S>
  ebs_Complex operator()(const ebs_Complex& aA, const S& sA) const {
    return aA * eim_ValueOf<ebs_Complex>::from(sA);
  }
};

}  // namespace

// The base is copy-constructed, and then the pixels go through the eim_Image assignment. The
// self-check there does not trigger, because this object is new.
eim_ComplexImage::eim_ComplexImage(const eim_ComplexImage& imageA)
    : ert_RefCounter(), eim_ValueImage<eim_ComplexImage, ebs_Complex, eim_COMPLEX_IMAGE>(imageA) {
  *this = static_cast<const eim_Image&>(imageA);
}

eim_ComplexImage::eim_ComplexImage(const eim_Image& imageA) { *this = imageA; }

eim_ComplexImage::eim_ComplexImage(const ebs_Object& objectA) { *this = objectA; }

// The pixels are left uninitialised; only the size and the shrink flag are set.
eim_ComplexImage::eim_ComplexImage(int32 widthA, int32 heightA, bool shrinkA) {
  size(widthA, heightA);
  shrink(shrinkA);
}

// Forwards to the eim_Image assignment, so copying between complex images takes the same
// conversion path.
eim_ComplexImage& eim_ComplexImage::operator=(const eim_ComplexImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_ComplexImage::operator=(const eim_Image& imageA) {
  // Self-assignment returns at once, skipping the conversion and the base copy.
  if (this == &imageA) return *this;
  const char* unknown =
      "eim_Image& eim_ComplexImage::operator=( const eim_Image& imageA ): attempt to copy an "
      "unknown type";
  // If the conversion fails, the throw comes before eim_Image::operator= runs, so the base state
  // is not copied.
  if (!assignValues<false>(imageA, unknown)) throw ert_Error("%s", unknown);
  return eim_Image::operator=(imageA);
}

const ebs_ClassId& eim_ComplexImage::pid() const { return eim_classIdArrG[0x08]; }

bool eim_ComplexImage::operator==(const eim_ComplexImage& imageA) const {
  // Compares within a tolerance, not exactly.
  return nearlySamePixels(imageA);
}

bool eim_ComplexImage::operator==(const eim_Image& imageA) const { return nearlySameImage(imageA); }

eim_Image& eim_ComplexImage::operator+=(const eim_Image& imageA) {
  // *this is both the destination and the left operand; InPlace false selects the conversion mode
  // of eim_combineValues.
  eim_combineValues<false>(*this, *this, imageA,
                           "eim_Image& eim_ComplexImage::operator+=( const eim_Image& imageA )",
                           "attempt to add an unknown type", ComplexAdd());
  return *this;
}

eim_Image& eim_ComplexImage::operator-=(const eim_Image& imageA) {
  eim_combineValues<false>(*this, *this, imageA,
                           "eim_Image& eim_ComplexImage::operator-=( const eim_Image& imageA )",
                           "attempt to subtract an unknown type", ComplexSubtract());
  return *this;
}

eim_Image& eim_ComplexImage::operator*=(const eim_Image& imageA) {
  // ComplexMultiply<true> is used only here, so a byte is multiplied as (b, 0) only in *=.
  eim_combineValues<false>(*this, *this, imageA,
                           "eim_Image& eim_ComplexImage::operator*=( const eim_Image& imageA )",
                           "attempt to multiply with an unknown type", ComplexMultiply<true>());
  return *this;
}

eim_ComplexImage eim_ComplexImage::operator+(const eim_Image& imageA) const {
  // Starts empty; eim_combineValues writes the combination of *this and imageA into it.
  eim_ComplexImage result;
  eim_combineValues<false>(
      result, *this, imageA,
      "eim_ComplexImage eim_ComplexImage::operator+( const eim_Image& imageA ) const",
      "attempt to add an unknown type", ComplexAdd());
  return result;
}

eim_ComplexImage eim_ComplexImage::operator-(const eim_Image& imageA) const {
  eim_ComplexImage result;
  eim_combineValues<false>(
      result, *this, imageA,
      "eim_ComplexImage eim_ComplexImage::operator-( const eim_Image& imageA ) const",
      "attempt to subtract an unknown type", ComplexSubtract());
  return result;
}

eim_ComplexImage eim_ComplexImage::operator*(const eim_Image& imageA) const {
  eim_ComplexImage result;
  eim_combineValues<false>(
      result, *this, imageA,
      "eim_ComplexImage eim_ComplexImage::operator*( const eim_Image& imageA ) const",
      "attempt to multiply with an unknown type", ComplexMultiply<false>());
  return result;
}

eim_ComplexImage& eim_ComplexImage::operator+=(const ebs_Complex& valueA) {
  // Adds valueA to every pixel in place; an empty image is left unchanged.
  for (int32 i = 0; i < size(); ++i) pixels()[i] = pixels()[i] + valueA;
  return *this;
}

eim_ComplexImage& eim_ComplexImage::operator*=(const ebs_Complex& valueA) {
  for (int32 i = 0; i < size(); ++i) pixels()[i] = pixels()[i] * valueA;
  return *this;
}

eim_ComplexImage eim_ComplexImage::operator+(const ebs_Complex& valueA) const {
  // The result is a copy of this image, changed in place, so *this stays as it was.
  eim_ComplexImage result(*this);
  return result += valueA;
}

eim_ComplexImage eim_ComplexImage::operator*(const ebs_Complex& valueA) const {
  eim_ComplexImage result(*this);
  return result *= valueA;
}

float eim_ComplexImage::max(ebs_CmplConvType typeA) const {
  // true selects the maximum and false the minimum of the chosen component.
  return eim_extremeComponent(*this, typeA, true);
}

float eim_ComplexImage::min(ebs_CmplConvType typeA) const {
  return eim_extremeComponent(*this, typeA, false);
}

void eim_ComplexImage::range(ebs_CmplConvType typeA, float& minA, float& maxA) const {
  // Only range raises on an empty image; max and min pass it to eim_extremeComponent.
  if (size() == 0) throw ert_RangeError("range: image is empty");
  eim_componentRange(*this, typeA, minA, maxA);
}

eim_ComplexImage eim_conj(const eim_ComplexImage& imageA) {
  eim_ComplexImage result(imageA.width(), imageA.height(), false);
  for (int32 i = 0; i < imageA.size(); ++i) {
    // Negates each imaginary part: (3, 4) becomes (3, -4).
    result.pixels()[i] = ebs_Complex(imageA.pixels()[i].reE, -imageA.pixels()[i].imE);
  }
  return result;
}
