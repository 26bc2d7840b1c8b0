/*
 * Three pointer arrays whose elements are float, complex and abs-phase images, with arithmetic
 * done image by image. Every constructor and assignment, including those between the three
 * classes, delegates to eim_ImgPtrArr::operator=. Compound operators with a scalar change each
 * image in place through forEachImage, while binary operators build a new array through
 * combinedImages. Those with another array first check its size through eim_checkOtherArr. Each
 * element is cast to the array's image class, and an empty or foreign element raises ert_Error
 * naming the operator.
 */
#include "vision/zendrik_legacy/eim/ImgArr.h"

#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"

namespace {

// Element iA of the array as its element class; a pointer holding another
// image (or none) raises ert_Error naming functionA.
template <class Image>
Image& typedElement(const eim_ImgPtrArr& arrA, int32 iA, const char* functionA) {
  // Both an empty pointer and an image of another class give nullptr here.
  Image* image = arrA[iA].null() ? nullptr : dynamic_cast<Image*>(arrA[iA].ptr());
  if (image == nullptr) {
    throw ert_Error("%s: image %i is not of the array's type", functionA, iA);
  }
  return *image;
}

// operationA on every element, in index order.
template <class Image, class Operation>
void forEachImage(const eim_ImgPtrArr& arrA, const char* functionA, Operation operationA) {
  // A failing element stops the loop, leaving the earlier elements already changed.
  for (int32 i = 0; i < arrA.size(); ++i) operationA(typedElement<Image>(arrA, i, functionA));
}

// A new array of arrA's class whose image i is assigned from
// operationA(image i, i).
template <class Arr, class Image, class Operation>
Arr combinedImages(const Arr& arrA, const char* functionA, Operation operationA) {
  // The count constructors call size(), which fills each slot with a new image of the array's
  // type, so result[i] can be assigned through.
  Arr result(arrA.size());
  for (int32 i = 0; i < arrA.size(); ++i) {
    *result[i] = operationA(typedElement<Image>(arrA, i, functionA), i);
  }
  return result;
}

// The same with the image of the same index of otherA as second operand.
template <class Arr, class Image, class Operation>
Arr combinedArrays(const Arr& arrA, const eim_ImgPtrArr& otherA, const char* functionA,
                   Operation operationA) {
  // The size check runs before any image is combined, so a mismatch raises with nothing computed.
  eim_checkOtherArr(arrA, otherA, functionA);
  return combinedImages<Arr, Image>(arrA, functionA, [&](const Image& imageA, int32 iA) {
    // Only this array's element is cast; otherA's image reaches the image operator as a plain
    // eim_Image.
    return operationA(imageA, *otherA[iA]);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// eim_FltImgArr

eim_FltImgArr::eim_FltImgArr(int32 countA) { size(countA); }

// The base is default-constructed and then assigned, so copying follows eim_ImgPtrArr's rules like
// every other constructor here.
eim_FltImgArr::eim_FltImgArr(const eim_FltImgArr& arrA) : eim_ImgPtrArr() {
  eim_ImgPtrArr::operator=(arrA);
}

// Conversion from another array class goes through the same base assignment.
eim_FltImgArr::eim_FltImgArr(const eim_CmplImgArr& arrA) { eim_ImgPtrArr::operator=(arrA); }

eim_FltImgArr::eim_FltImgArr(const eim_AbsPhsImgArr& arrA) { eim_ImgPtrArr::operator=(arrA); }

// Class row of the float array in the registry.
const ebs_ClassId& eim_FltImgArr::pid() const { return eim_classIdArrG[0x0A]; }

// Returns this class rather than the base's reference so assignments chain with the derived type.
eim_FltImgArr& eim_FltImgArr::operator=(const eim_FltImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

eim_FltImgArr& eim_FltImgArr::operator=(const eim_CmplImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

eim_FltImgArr& eim_FltImgArr::operator=(const eim_AbsPhsImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

// Works in place on each float image; the element count stays as it is.
eim_FltImgArr& eim_FltImgArr::operator+=(float valueA) {
  forEachImage<eim_FloatImage>(*this, "eim_FltImgArr& eim_FltImgArr::operator+=( float valueA )",
                               [&](eim_FloatImage& imageA) { imageA += valueA; });
  return *this;
}

eim_FltImgArr& eim_FltImgArr::operator*=(float valueA) {
  forEachImage<eim_FloatImage>(*this, "eim_FltImgArr& eim_FltImgArr::operator*=( float valueA )",
                               [&](eim_FloatImage& imageA) { imageA *= valueA; });
  return *this;
}

// Returns a new array; this one and arrA are not changed.
eim_FltImgArr eim_FltImgArr::operator+(const eim_ImgPtrArr& arrA) const {
  return combinedArrays<eim_FltImgArr, eim_FloatImage>(
      *this, arrA, "eim_FltImgArr eim_FltImgArr::operator+( const eim_ImgPtrArr& arrA ) const",
      [](const eim_FloatImage& aA, const eim_Image& bA) { return aA + bA; });
}

eim_FltImgArr eim_FltImgArr::operator-(const eim_ImgPtrArr& arrA) const {
  return combinedArrays<eim_FltImgArr, eim_FloatImage>(
      *this, arrA, "eim_FltImgArr eim_FltImgArr::operator-( const eim_ImgPtrArr& arrA ) const",
      [](const eim_FloatImage& aA, const eim_Image& bA) { return aA - bA; });
}

eim_FltImgArr eim_FltImgArr::operator*(const eim_ImgPtrArr& arrA) const {
  return combinedArrays<eim_FltImgArr, eim_FloatImage>(
      *this, arrA, "eim_FltImgArr eim_FltImgArr::operator*( const eim_ImgPtrArr& arrA ) const",
      [](const eim_FloatImage& aA, const eim_Image& bA) { return aA * bA; });
}

// The scalar versions also leave this array unchanged.
eim_FltImgArr eim_FltImgArr::operator+(float valueA) const {
  return combinedImages<eim_FltImgArr, eim_FloatImage>(
      *this, "eim_FltImgArr eim_FltImgArr::operator+( float valueA ) const",
      [&](const eim_FloatImage& imageA, int32) { return imageA + valueA; });
}

eim_FltImgArr eim_FltImgArr::operator*(float valueA) const {
  return combinedImages<eim_FltImgArr, eim_FloatImage>(
      *this, "eim_FltImgArr eim_FltImgArr::operator*( float valueA ) const",
      [&](const eim_FloatImage& imageA, int32) { return imageA * valueA; });
}

// ---------------------------------------------------------------------------
// eim_CmplImgArr

eim_CmplImgArr::eim_CmplImgArr(int32 countA) { size(countA); }

// Same copy pattern as eim_FltImgArr.
eim_CmplImgArr::eim_CmplImgArr(const eim_CmplImgArr& arrA) : eim_ImgPtrArr() {
  eim_ImgPtrArr::operator=(arrA);
}

eim_CmplImgArr::eim_CmplImgArr(const eim_FltImgArr& arrA) { eim_ImgPtrArr::operator=(arrA); }

eim_CmplImgArr::eim_CmplImgArr(const eim_AbsPhsImgArr& arrA) { eim_ImgPtrArr::operator=(arrA); }

// Class row of the complex array.
const ebs_ClassId& eim_CmplImgArr::pid() const { return eim_classIdArrG[0x07]; }

eim_CmplImgArr& eim_CmplImgArr::operator=(const eim_CmplImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

eim_CmplImgArr& eim_CmplImgArr::operator=(const eim_FltImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

eim_CmplImgArr& eim_CmplImgArr::operator=(const eim_AbsPhsImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

// The complex scalar is added to every image in place.
eim_CmplImgArr& eim_CmplImgArr::operator+=(const ebs_Complex& valueA) {
  forEachImage<eim_ComplexImage>(
      *this, "eim_CmplImgArr& eim_CmplImgArr::operator+=( const ebs_Complex& valueA )",
      [&](eim_ComplexImage& imageA) { imageA += valueA; });
  return *this;
}

eim_CmplImgArr& eim_CmplImgArr::operator*=(const ebs_Complex& valueA) {
  forEachImage<eim_ComplexImage>(
      *this, "eim_CmplImgArr& eim_CmplImgArr::operator*=( const ebs_Complex& valueA )",
      [&](eim_ComplexImage& imageA) { imageA *= valueA; });
  return *this;
}

// Element-wise with arrA after its size check.
eim_CmplImgArr eim_CmplImgArr::operator+(const eim_ImgPtrArr& arrA) const {
  return combinedArrays<eim_CmplImgArr, eim_ComplexImage>(
      *this, arrA, "eim_CmplImgArr eim_CmplImgArr::operator+( const eim_ImgPtrArr& arrA ) const",
      [](const eim_ComplexImage& aA, const eim_Image& bA) { return aA + bA; });
}

eim_CmplImgArr eim_CmplImgArr::operator-(const eim_ImgPtrArr& arrA) const {
  return combinedArrays<eim_CmplImgArr, eim_ComplexImage>(
      *this, arrA, "eim_CmplImgArr eim_CmplImgArr::operator-( const eim_ImgPtrArr& arrA ) const",
      [](const eim_ComplexImage& aA, const eim_Image& bA) { return aA - bA; });
}

eim_CmplImgArr eim_CmplImgArr::operator*(const eim_ImgPtrArr& arrA) const {
  return combinedArrays<eim_CmplImgArr, eim_ComplexImage>(
      *this, arrA, "eim_CmplImgArr eim_CmplImgArr::operator*( const eim_ImgPtrArr& arrA ) const",
      [](const eim_ComplexImage& aA, const eim_Image& bA) { return aA * bA; });
}

// Returns a new array with the scalar added to each image.
eim_CmplImgArr eim_CmplImgArr::operator+(const ebs_Complex& valueA) const {
  return combinedImages<eim_CmplImgArr, eim_ComplexImage>(
      *this, "eim_CmplImgArr eim_CmplImgArr::operator+( const ebs_Complex& valueA ) const",
      [&](const eim_ComplexImage& imageA, int32) { return imageA + valueA; });
}

eim_CmplImgArr eim_CmplImgArr::operator*(const ebs_Complex& valueA) const {
  return combinedImages<eim_CmplImgArr, eim_ComplexImage>(
      *this, "eim_CmplImgArr eim_CmplImgArr::operator*( const ebs_Complex& valueA ) const",
      [&](const eim_ComplexImage& imageA, int32) { return imageA * valueA; });
}

// ---------------------------------------------------------------------------
// eim_AbsPhsImgArr

eim_AbsPhsImgArr::eim_AbsPhsImgArr(int32 countA) { size(countA); }

// Same copy pattern as the other two classes.
eim_AbsPhsImgArr::eim_AbsPhsImgArr(const eim_AbsPhsImgArr& arrA) : eim_ImgPtrArr() {
  eim_ImgPtrArr::operator=(arrA);
}

eim_AbsPhsImgArr::eim_AbsPhsImgArr(const eim_FltImgArr& arrA) { eim_ImgPtrArr::operator=(arrA); }

eim_AbsPhsImgArr::eim_AbsPhsImgArr(const eim_CmplImgArr& arrA) { eim_ImgPtrArr::operator=(arrA); }

// Class row of the abs-phase array.
const ebs_ClassId& eim_AbsPhsImgArr::pid() const { return eim_classIdArrG[0x02]; }

eim_AbsPhsImgArr& eim_AbsPhsImgArr::operator=(const eim_AbsPhsImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

eim_AbsPhsImgArr& eim_AbsPhsImgArr::operator=(const eim_FltImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

eim_AbsPhsImgArr& eim_AbsPhsImgArr::operator=(const eim_CmplImgArr& arrA) {
  eim_ImgPtrArr::operator=(arrA);
  return *this;
}

// Raises for any operand, so no element is changed.
const eim_ImgPtrArr& eim_AbsPhsImgArr::operator+=(const eim_ImgPtrArr&) {
  throw ert_NotImplementedError(
      "const eim_ImgPtrArr& eim_AbsPhsImgArr::operator+=( const eim_ImgPtrArr& ): not defined "
      "for AbsPhase");
}

// The same refusal for subtraction.
const eim_ImgPtrArr& eim_AbsPhsImgArr::operator-=(const eim_ImgPtrArr&) {
  throw ert_NotImplementedError(
      "const eim_ImgPtrArr& eim_AbsPhsImgArr::operator-=( const eim_ImgPtrArr& ): not defined "
      "for AbsPhase");
}

// Multiplication by an abs-phase value is the in-place operation this class supports.
eim_AbsPhsImgArr& eim_AbsPhsImgArr::operator*=(const ebs_AbsPhase& valueA) {
  forEachImage<eim_AbsPhaseImage>(
      *this, "eim_AbsPhsImgArr& eim_AbsPhsImgArr::operator*=( const ebs_AbsPhase& valueA )",
      [&](eim_AbsPhaseImage& imageA) { imageA *= valueA; });
  return *this;
}

// Multiplication is the one element-wise combination with another array that this class offers.
eim_AbsPhsImgArr eim_AbsPhsImgArr::operator*(const eim_ImgPtrArr& arrA) const {
  return combinedArrays<eim_AbsPhsImgArr, eim_AbsPhaseImage>(
      *this, arrA,
      "eim_AbsPhsImgArr eim_AbsPhsImgArr::operator*( const eim_ImgPtrArr& arrA ) const",
      [](const eim_AbsPhaseImage& aA, const eim_Image& bA) { return aA * bA; });
}

// The scalar product returns a new array and leaves this one unchanged.
eim_AbsPhsImgArr eim_AbsPhsImgArr::operator*(const ebs_AbsPhase& valueA) const {
  return combinedImages<eim_AbsPhsImgArr, eim_AbsPhaseImage>(
      *this, "eim_AbsPhsImgArr eim_AbsPhsImgArr::operator*( const ebs_AbsPhase& valueA ) const",
      [&](const eim_AbsPhaseImage& imageA, int32) { return imageA * valueA; });
}
