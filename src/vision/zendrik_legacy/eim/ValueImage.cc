/*
 * Implements, once for the float, complex and magnitude/phase images, the section copies and
 * stream record of eim_ValueImage, plus the tolerant comparison and the component extremes; the
 * explicit instantiations at the end make these bodies exist for those three classes. The function
 * names that appear in each class's error and warning texts come from a table chosen by pixel
 * type, so the messages name the concrete class. Section copies convert every byte, float, complex
 * or polar source pixel through eim_ValueOf while pasting it. The record writes the eim_Image
 * part, version 100 and the size, then the pixels as text rows, as a raw block or element by
 * element, and read follows the same order.
 */
#include "vision/zendrik_legacy/eim/ValueImage.h"

#include <type_traits>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"

namespace {

// Written as an ebs_Version after the eim_Image part and checked by read under the class's pid().
constexpr int32 kValueImageVersion = 100;

// The texts of one class's section copies and record.
struct ValueImageTexts {
  // The two-argument copy refusing this image as its source.
  const char* wholeCopy;
  // The section copy refusing this image; its section beside this image.
  const char* sectionCopy;
  // The text of the error or warning raised when a section lies wholly beside this image.
  const char* pasteCopy;
  // The section copy refusing the source's type; the section size.
  const char* typeCopy;
  // Whether a section beside this image only warns.
  bool warnsBeside;
  // Names the function to the raw pixel-block writer in its errors.
  const char* writeFunction;
  // Names the function to the size and pixel readers in their errors.
  const char* readFunction;
};

// Only the float, ebs_Complex and ebs_AbsPhase specializations below are defined; any other pixel
// type has no texts.
template <class T>
const ValueImageTexts& textsOf();

template <>
const ValueImageTexts& textsOf<float>() {
  // A function-local static, so each table is built once, on the first call.
  static const ValueImageTexts texts = {
      "eim_FloatImage::copy( const eim_Image&, const ets_IntRect& )",
      "eim_FloatImage::copy( int32 xA, int32, const eim_Image&, const ets_IntRect& )",
      "eim_FloatImage::copy( int32, int32, const eim_Image& )",
      "eim_FloatImage::copy( const eim_Image&, const ets_IntRect& )",
      false,
      "esm_OutStream& eim_FloatImage::write( esm_OutStream& outA ) const",
      "esm_InStream& eim_FloatImage::read( esm_InStream& inA )"};
  return texts;
}

template <>
const ValueImageTexts& textsOf<ebs_Complex>() {
  static const ValueImageTexts texts = {
      "void eim_ComplexImage::copy( const eim_Image&, const ets_IntRect& )",
      "void eim_ComplexImage::copy( int32 xA, int32, const eim_Image&, const ets_IntRect& )",
      "void eim_ComplexImage::copy( int32, int32, const eim_Image& )",
      "void eim_ComplexImage::copy( const eim_Image&, const ets_IntRect& )",
      false,
      "esm_OutStream& eim_ComplexImage::write( esm_OutStream& outA ) const",
      "esm_InStream& eim_ComplexImage::read( esm_InStream& inA )"};
  return texts;
}

template <>
const ValueImageTexts& textsOf<ebs_AbsPhase>() {
  // The only table with warnsBeside set, so a section beside the magnitude/phase image warns and
  // returns where the other two classes throw.
  static const ValueImageTexts texts = {
      "copy( const eim_Image&, const ets_IntRect& )",
      "eim_AbsPhaseImage::copy( int32 xA, int32, const eim_Image&, const ets_IntRect& )",
      "eim_AbsPhaseImage::copy( int32, int32, const eim_Image& )",
      "eim_AbsPhaseImage::copy( const eim_Image&, const ets_IntRect& )",
      true,
      "esm_OutStream& eim_AbsPhaseImage::write( esm_OutStream& outA ) const",
      "esm_InStream& eim_AbsPhaseImage::read( esm_InStream& inA )"};
  return texts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Section copies

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_ValueImage<Derived, T, Type>::copy(const eim_Image& imageA,
                                                  const ets_IntRect& sectionA) {
  // The table is chosen by pixel type, so one template body reports the right class name.
  const ValueImageTexts& texts = textsOf<T>();
  // Refused before this->size, which would otherwise resize the source as well.
  if (&imageA == this) {
    throw ert_Error("%s: destination and source is the same image", texts.wholeCopy);
  }
  int32 w = 0;
  int32 h = 0;
  // The section's width and height become this image's size; a bad section is reported under the
  // typeCopy text.
  eim_sectionSize(sectionA, texts.typeCopy, w, h);
  this->size(w, h);
  return copy(0, 0, imageA, sectionA);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_ValueImage<Derived, T, Type>::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  // The rectangle from (0, 0) to the source's width and height covers the whole source.
  return copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_ValueImage<Derived, T, Type>::copy(const ets_Int2DVec& posA,
                                                  const eim_Image& imageA) {
  return copy(posA.xE, posA.yE, imageA);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_ValueImage<Derived, T, Type>::copy(const ets_Int2DVec& posA,
                                                  const eim_Image& imageA,
                                                  const ets_IntRect& sectionA) {
  return copy(posA.xE, posA.yE, imageA, sectionA);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_ValueImage<Derived, T, Type>::copy(int32 xA, int32 yA, const eim_Image& imageA,
                                                  const ets_IntRect& sectionA) {
  const ValueImageTexts& texts = textsOf<T>();
  // A source with no pixels returns before the same-image check and before any type check.
  if (imageA.size() == 0) return *this;
  if (&imageA == this) {
    throw ert_Error("%s: destination and source is the same image", texts.sectionCopy);
  }
  // Position plus section extent is summed in int64, so large coordinates cannot overflow int32 in
  // the beside test.
  const int64 x = xA;
  const int64 y = yA;
  const int64 xe = x + sectionA.vecMaxE.xE - sectionA.vecMinE.xE;
  const int64 ye = y + sectionA.vecMaxE.yE - sectionA.vecMinE.yE;
  const int64 w = this->width();
  const int64 h = this->height();
  // Wholly beside: e.g. x = -5 with a section 5 wide gives xe = 0, which ends at or left of column
  // 0; the other three terms test the right, top and bottom sides.
  if ((x < 0 && xe <= 0) || (x > w && xe - 1 > w) || (y < 0 && ye <= 0) || (y > h && ye - 1 > h)) {
    if (!texts.warnsBeside) {
      throw ert_Error("%s: no section shared by destination and source rectangle", texts.pasteCopy);
    }
    ert_warning("%s: no section shared by destination and source rectangle", texts.pasteCopy);
    return *this;
  }
  // The clipped window; it may still be empty, and then the visit pastes nothing.
  const eim_PasteWindow window = eim_pasteWindow(xA, yA, sectionA, this->width(), this->height());
  const std::string unknown = std::string(texts.typeCopy) + ": source image type unknown";
  // The false argument leaves int sources out, so an int image counts as unknown; the empty-window
  // check sits inside the visit, so the type is still checked when nothing is pasted.
  const bool known = eim_visitValues<false>(imageA, unknown.c_str(), [&](const auto& sourceA) {
    if (window.empty()) return;
    using Source = typename std::decay<decltype(sourceA[0])>::type;
    // Each source pixel is converted to T as it is pasted, e.g. a complex source into a float
    // image gives magnitudes.
    eim_pasteSection(this->pixels(), this->width(), window, sourceA.arrPtr(), sourceA.widthE,
                     sourceA.heightE, [](const Source& vA) { return eim_ValueOf<T>::from(vA); });
  });
  // An unknown type throws before any pixel has changed.
  if (!known) throw ert_Error("%s", unknown.c_str());
  return *this;
}

// ---------------------------------------------------------------------------
// Record

template <class Derived, class T, eim_ImageType Type>
esm_OutStream& eim_ValueImage<Derived, T, Type>::write(esm_OutStream& outA) const {
  eim_Image::write(outA);
  ebs_Version(kValueImageVersion).write(outA);
  eim_writeSize(outA, this->width(), this->height());
  if (outA.ascii()) {
    eim_writeRows(outA, this->pixels(), this->width(), this->height(), true,
                  [](esm_OutStream& sA, const T& vA) { esm_ArrElement<T>::write(sA, vA); });
  } else if (esm_ArrElement<T>::RAW_BINARY) {
    eim_writePixels(outA, this->pixels(), this->size(), textsOf<T>().writeFunction);
  } else {
    for (int32 i = 0; i < this->size(); ++i) esm_ArrElement<T>::write(outA, this->pixels()[i]);
  }
  return outA;
}

template <class Derived, class T, eim_ImageType Type>
esm_InStream& eim_ValueImage<Derived, T, Type>::read(esm_InStream& inA) {
  const char* function = textsOf<T>().readFunction;
  eim_Image::read(inA);
  // Reads the stored version and checks it against 100 under this class's id.
  ebs_Version(inA, ebs_Version(kValueImageVersion), this->pid());
  // The least number of bytes per pixel lets eim_readSize refuse a size the stream cannot hold
  // before allocating.
  eim_readSize(inA, *this, inA.ascii() ? 1 : esm_ArrElement<T>::MIN_BINARY_BYTES, function);
  if (inA.ascii()) {
    eim_readRows(inA, this->pixels(), this->width(), this->height(), true,
                 [](esm_InStream& sA, T& vA) { esm_ArrElement<T>::read(sA, vA); });
  } else if (esm_ArrElement<T>::RAW_BINARY) {
    eim_readPixels(inA, this->pixels(), this->size(), function);
  } else {
    // Element-by-element reading matches the element-by-element branch of write.
    for (int32 i = 0; i < this->size(); ++i) esm_ArrElement<T>::read(inA, this->pixels()[i]);
  }
  return inA;
}

// ---------------------------------------------------------------------------
// Comparison and components

template <class Derived, class T, eim_ImageType Type>
bool eim_ValueImage<Derived, T, Type>::nearlySamePixels(const eim_TmplImage<T>& otherA) const {
  // Only the sizes are compared here; the type code is left to eim_Image::operator== in
  // nearlySameImage.
  if (this->widthE != otherA.widthE || this->heightE != otherA.heightE) return false;
  for (int32 i = 0; i < this->size(); ++i) {
    // Any single pixel outside the ebs_nearlyEqual tolerance makes the images differ.
    if (!ebs_nearlyEqual(this->pixels()[i], otherA[i])) return false;
  }
  return true;
}

template <class Derived, class T, eim_ImageType Type>
bool eim_ValueImage<Derived, T, Type>::nearlySameImage(const eim_Image& imageA) const {
  const eim_TmplImage<T>* other = eim_storageOf<T>(imageA);
  // The short-circuit order calls nearlySamePixels only when the source has storage of type T.
  return eim_Image::operator==(imageA) && other != nullptr && nearlySamePixels(*other);
}

template <class T>
float eim_extremeComponent(const eim_TmplImage<T>& imageA, ebs_CmplConvType typeA,
                           bool largestA) {
  // The prefix of both warnings.
  const char* name = largestA ? "max" : "min";
  float result = 0.0f;
  if (imageA.size() == 0) {
    ert_warning("%s: image is empty", name);
    return 0.0f;
  }
  // Pixel 0 both checks that typeA is known and seeds the result, so the return values of the
  // later calls with the same typeA are not tested.
  if (!eim_component(imageA[0], typeA, result)) {
    ert_warning("%s: float conversion type unknown", name);
    return 0.0f;
  }
  for (int32 i = 1; i < imageA.size(); ++i) {
    float value = 0.0f;
    eim_component(imageA[i], typeA, value);
    // Keeps the running extreme, e.g. components 3, -1, 5 give 5 for largest and -1 otherwise.
    result = largestA ? (result > value ? result : value) : (result < value ? result : value);
  }
  return result;
}

template <class T>
void eim_componentRange(const eim_TmplImage<T>& imageA, ebs_CmplConvType typeA, float& minA,
                        float& maxA) {
  float first = 0.0f;
  // Pixel 0 is read with no size check, so the image must have at least one pixel; an unknown
  // component returns with minA and maxA untouched.
  if (!eim_component(imageA[0], typeA, first)) {
    ert_warning("range: float conversion type unknown");
    return;
  }
  minA = first;
  maxA = first;
  for (int32 i = 1; i < imageA.size(); ++i) {
    float value = 0.0f;
    eim_component(imageA[i], typeA, value);
    minA = minA < value ? minA : value;
    maxA = maxA > value ? maxA : value;
  }
}

// The member bodies live in this file, so each class the header serves must be instantiated here.
template class eim_ValueImage<eim_FloatImage, float, eim_FLOAT_IMAGE>;
template class eim_ValueImage<eim_ComplexImage, ebs_Complex, eim_COMPLEX_IMAGE>;
template class eim_ValueImage<eim_AbsPhaseImage, ebs_AbsPhase, eim_ABS_PHASE_IMAGE>;
// The component helpers are instantiated only for complex and magnitude/phase pixels.
template float eim_extremeComponent(const eim_TmplImage<ebs_Complex>&, ebs_CmplConvType, bool);
template float eim_extremeComponent(const eim_TmplImage<ebs_AbsPhase>&, ebs_CmplConvType, bool);
template void eim_componentRange(const eim_TmplImage<ebs_Complex>&, ebs_CmplConvType, float&,
                                 float&);
template void eim_componentRange(const eim_TmplImage<ebs_AbsPhase>&, ebs_CmplConvType, float&,
                                 float&);
