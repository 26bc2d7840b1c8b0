// eim_ValueImage: what the float, complex and magnitude/phase images share.
// Their pixels are values that any gray, float, complex or polar source
// converts into (eim_ValueOf gives the rules); they copy sections of such
// sources with edge replication and read and write the same record:
//
//   <class header> 1.00 width = W
//   height = H
//   p00, p01, ...      (one line per row, each pixel in its text form)
//
// in binary the class header, int32 100, int32 W and H and the pixels in
// their binary forms. Sizes are checked against the data before anything
// is allocated; a record of width 0 has no pixel rows at any height.
#ifndef VISION_ZENDRIK_LEGACY_EIM_VALUE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_VALUE_IMAGE_H_

#include <cmath>
#include <string>

#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"

// The value of a source pixel in the pixel type T: gray and int values as
// they are; a complex value's magnitude (the hypot of its parts in double)
// or polar form (magnitude and table phase); a polar value's magnitude or
// complex form (magnitude times the table cosine and sine). A float becomes
// the polar value of its absolute value at phase 0.
template <class T>
struct eim_ValueOf;

template <>
struct eim_ValueOf<float> {
  static float from(uint8 vA) { return static_cast<float>(vA); }
  static float from(float vA) { return vA; }
  static float from(int32 vA) { return static_cast<float>(vA); }
  static float from(const ebs_Complex& vA) { return vA.abs(); }
  static float from(const ebs_AbsPhase& vA) { return vA.absE; }
};

template <>
struct eim_ValueOf<ebs_Complex> {
  static ebs_Complex from(uint8 vA) { return ebs_Complex(static_cast<float>(vA), 0.0f); }
  static ebs_Complex from(float vA) { return ebs_Complex(vA, 0.0f); }
  static ebs_Complex from(const ebs_Complex& vA) { return vA; }
  static ebs_Complex from(const ebs_AbsPhase& vA) { return ebs_Complex(vA); }
};

template <>
struct eim_ValueOf<ebs_AbsPhase> {
  static ebs_AbsPhase from(uint8 vA) { return ebs_AbsPhase(static_cast<float>(vA), ebs_Phase()); }
  static ebs_AbsPhase from(float vA) { return ebs_AbsPhase(std::fabs(vA), ebs_Phase()); }
  static ebs_AbsPhase from(const ebs_Complex& vA) { return ebs_AbsPhase(vA); }
  static ebs_AbsPhase from(const ebs_AbsPhase& vA) { return vA; }
};

// Calls visitA with the pixel storage of a byte, float, complex or polar
// source, or of an int source when TakesInt, and returns true; false for
// any other type. A source whose type code promises a storage it does not
// have raises ert_Error with errorA.
template <bool TakesInt, class Visit>
bool eim_visitValues(const eim_Image& imageA, const char* errorA, Visit visitA) {
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      visitA(eim_storage<uint8>(imageA, errorA));
      return true;
    case eim_FLOAT_IMAGE:
      visitA(eim_storage<float>(imageA, errorA));
      return true;
    case eim_COMPLEX_IMAGE:
      visitA(eim_storage<ebs_Complex>(imageA, errorA));
      return true;
    case eim_ABS_PHASE_IMAGE:
      visitA(eim_storage<ebs_AbsPhase>(imageA, errorA));
      return true;
    case eim_INT_IMAGE:
      if constexpr (TakesInt) {
        visitA(eim_storage<int32>(imageA, errorA));
        return true;
      }
      return false;
    default:
      return false;
  }
}

// resultA = leftA (op) rightA pixel by pixel, out[i] = opA(left[i], right
// pixel i), for a right image of leftA's width and height (else
// ert_RangeError "<signatureA>: sizes do not fit") whose type the visit
// takes (else ert_Error "<signatureA>: <unknownA>"). Both checks come
// before anything changes; a separate result is sized first.
template <bool TakesInt, class T, class Op>
void eim_combineValues(eim_TmplImage<T>& resultA, const eim_TmplImage<T>& leftA,
                       const eim_Image& rightA, const char* signatureA, const char* unknownA,
                       Op opA);

// The largest (largestA) or smallest component (1 real, 2 imaginary, 3
// magnitude) of a complex or polar image, from pixel 0's on; an empty image
// warns "max: image is empty" ("min: ..."), an unknown component "max: float
// conversion type unknown" ("min: ..."), and both give 0.
template <class T>
float eim_extremeComponent(const eim_TmplImage<T>& imageA, ebs_CmplConvType typeA, bool largestA);
// Both extremes of an image with pixels; an unknown component warns
// "range: float conversion type unknown" and sets nothing.
template <class T>
void eim_componentRange(const eim_TmplImage<T>& imageA, ebs_CmplConvType typeA, float& minA,
                        float& maxA);

template <class Derived, class T, eim_ImageType Type>
class eim_ValueImage : public eim_PixelImage<T, Type> {
 public:
  eim_ValueImage() {}
  eim_ValueImage(const eim_ValueImage& imageA) : ert_RefCounter(), eim_PixelImage<T, Type>(imageA) {}
  ~eim_ValueImage() override {}

  // An image of any class (other objects raise the conversion error).
  ebs_Object& operator=(const ebs_Object& objectA) override { return eim_Image::operator=(objectA); }
  bool operator==(const ebs_Object& objectA) const override { return eim_Image::operator==(objectA); }

  // Section copies: the section of the source (byte, float, complex or
  // polar; outside the source the nearest edge pixel repeats) at (x, y),
  // clipped to this image; a source without pixels copies nothing. The
  // two-argument form first sizes this image to the section. A section
  // wholly beside this image is refused (the polar image only warns).
  using eim_Image::copy;
  eim_Image& copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                  const ets_IntRect& sectionA) override;

  Derived& init(const T& valueA) {
    this->fill(valueA);
    return static_cast<Derived&>(*this);
  }

  using eim_PixelImage<T, Type>::size;
  using eim_PixelImage<T, Type>::shrink;
  using eim_Image::read;
  using eim_Image::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

 protected:
  // This image sized as the source, every pixel the source's value; false
  // (nothing changed) for a type the visit does not take.
  // The image comparison within the tolerance of the legacy values
  // (ebs_nearlyEqual per pixel): the same type code, width and height.
  bool nearlySamePixels(const eim_TmplImage<T>& otherA) const;
  bool nearlySameImage(const eim_Image& imageA) const;

  template <bool TakesInt>
  bool assignValues(const eim_Image& imageA, const char* errorA) {
    return eim_visitValues<TakesInt>(imageA, errorA, [this](const auto& sourceA) {
      this->size(sourceA.widthE, sourceA.heightE);
      T* out = this->pixels();
      for (int32 i = 0; i < sourceA.size(); ++i) out[i] = eim_ValueOf<T>::from(sourceA[i]);
    });
  }
};

template <bool TakesInt, class T, class Op>
void eim_combineValues(eim_TmplImage<T>& resultA, const eim_TmplImage<T>& leftA,
                       const eim_Image& rightA, const char* signatureA, const char* unknownA,
                       Op opA) {
  if (rightA.width() != leftA.widthE || rightA.height() != leftA.heightE) {
    throw ert_RangeError("%s: sizes do not fit", signatureA);
  }
  const std::string unknown = std::string(signatureA) + ": " + unknownA;
  const int32 count = leftA.size();
  auto run = [&](const auto& sourceA) {
    if (&resultA != &leftA) resultA.sizeImage(leftA.widthE, leftA.heightE);
    T* out = resultA.arrPtr();
    const T* left = leftA.arrPtr();
    const auto* right = sourceA.arrPtr();
    for (int32 i = 0; i < count; ++i) out[i] = opA(left[i], right[i]);
  };
  if (!eim_visitValues<TakesInt>(rightA, unknown.c_str(), run)) throw ert_Error("%s", unknown.c_str());
}

#endif  // VISION_ZENDRIK_LEGACY_EIM_VALUE_IMAGE_H_
