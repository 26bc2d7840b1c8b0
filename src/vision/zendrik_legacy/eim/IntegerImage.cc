/*
 * Implements the arithmetic, conversions, stream input and output, section copies, rescaling,
 * rotation and mirrors of the 32-bit int and 16-bit short images through one template,
 * eim_IntegerImage<Derived, T, Type>, instantiated for both classes at the end. The Integer<T>
 * traits hold every difference between the two classes: the class name used in messages, whether
 * short sources are taken, how a wide value wraps into the pixel width, whether a section that
 * misses the image warns or throws, and how the halving steps average a pair. Values are computed
 * in int64, float or double and then passed through Integer<T>::wrap, so results that do not fit
 * wrap around the pixel width instead of saturating. Other images are converted through
 * convertPlain, and the short image adds imports that map a value range through Range.
 */
#include "vision/zendrik_legacy/eim/IntegerImage.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/ResampleSteps.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"

namespace {

// The version that ebs_version writes and checks for both classes.
constexpr int32 kIntegerImageVersion = 100;

// What differs between the two classes.
template <class T>
struct Integer;

template <>
struct Integer<int32> {
  static constexpr const char* kName = "eim_IntImage";
  static constexpr bool kTakesShort = false;
  // Keeps the low 32 bits as a two's complement value: 2^31 becomes -2147483648.
  static int32 wrap(int64 valueA) {
    return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(valueA)));
  }
  // An int image throws when a section copy misses it entirely, and a short image only warns.
  static constexpr bool kWarnsOutside = false;
  static constexpr const char* kSameImage =
      "eim_IntImage::copy( const eim_Image&, const ets_IntRect& ): destination and source is the "
      "same image";
  static constexpr const char* kSameSection =
      "eim_IntImage::copy( int32 xA, int32, const eim_Image&, const ets_IntRect& ): destination "
      "and source is the same image";
  static constexpr const char* kOutside =
      "eim_IntImage::copy( int32, int32, const eim_Image& ): no section shared by destination and "
      "source rectangle";
  static constexpr const char* kUnknown =
      "eim_IntImage::copy( const eim_Image&, const ets_IntRect& ): source image type unknown";
  static constexpr const char* kRotateSource =
      "rotate: only eim_IntImage allowed as first argument";
  // The halvings' pair means: the width step in double, the height step in
  // single precision, both of the wrapped sum.
  static int32 columnMean(int32 aA, int32 bA) {
    // The pair is summed in int64 and wrapped, then halved in double and truncated toward zero. -3
    // + -4 = -7 gives -3.5 and then -3. 2147483647 + 1 wraps to -2147483648 and gives -1073741824.
    return ebs_truncToInt32(static_cast<double>(wrap(int64{aA} + bA)) * 0.5);
  }
  static int32 rowMean(int32 aA, int32 bA) {
    // The wrapped sum passes through float first: 16777219 rounds to 16777220, so the mean is
    // 8388610, not 8388609.
    return ebs_truncToInt32(static_cast<double>(static_cast<float>(wrap(int64{aA} + bA))) * 0.5);
  }
};

template <>
struct Integer<int16> {
  static constexpr const char* kName = "eim_ShortImage";
  static constexpr bool kTakesShort = true;
  static int16 wrap(int64 valueA) {
    // Keeps the low 16 bits: 70000 - 65536 = 4464.
    return static_cast<int16>(static_cast<uint16>(static_cast<uint64>(valueA)));
  }
  static constexpr bool kWarnsOutside = true;
  static constexpr const char* kSameImage =
      "eim_ShortImage::copy( const eim_Image&, const ets_IntRect& ): destination and source is the "
      "same image";
  static constexpr const char* kSameSection =
      "void eim_ShortImage::copy( int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& "
      "sectionA ): destination and source is the same image";
  static constexpr const char* kOutside =
      "void eim_ShortImage::copy( int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& "
      "sectionA ): no section shared by destination and source rectangle";
  static constexpr const char* kUnknown =
      "void eim_ShortImage::copy( int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& "
      "sectionA ): source image type unknown";
  static constexpr const char* kRotateSource =
      "rotate: only eim_ShortImage allowed as first argument";
  // Both halvings round the exact pair sum's half up.
  static int16 columnMean(int16 aA, int16 bA) { return wrap((int32{aA} + bA + 1) >> 1); }
  static int16 rowMean(int16 aA, int16 bA) { return columnMean(aA, bA); }
};

// A message signature: formatA with the class name for each %s.
template <class T>
std::string signature(const char* formatA) {
  // A signature longer than 255 characters is cut off by snprintf. Formats with a single %s ignore
  // the second name.
  char buffer[256];
  snprintf(buffer, sizeof(buffer), formatA, Integer<T>::kName, Integer<T>::kName);
  return buffer;
}

// One pixel operation (a = this pixel, b = source pixel); kIntegerDifference is the
// new-image subtraction, which subtracts a float in float.
enum PixelOperation { kIntegerAdd, kIntegerSubtract, kIntegerDifference, kIntegerMultiply };

// int64 holds any sum, difference or product of two values of at most 32 bits, so wrapping happens
// only afterwards.
int64 applyInteger(PixelOperation opA, int64 aA, int64 bA) {
  switch (opA) {
    case kIntegerAdd:
      return aA + bA;
    case kIntegerSubtract:
    case kIntegerDifference:
      return aA - bA;
    case kIntegerMultiply:
      return aA * bA;
  }
  return 0;
}

// The compound operators truncate the float before combining, while the binary difference and the
// product compute in float and truncate after. For a = 5 and b = 2.7, -= gives 5 - 2 = 3 and -
// gives 2.3, truncated to 2.
int64 applyFloat(PixelOperation opA, int64 aA, float bA) {
  switch (opA) {
    case kIntegerAdd:
      return aA + ebs_truncToInt32(bA);
    case kIntegerSubtract:
      return aA - ebs_truncToInt32(bA);
    case kIntegerDifference:
      return ebs_truncToInt32(static_cast<float>(aA) - bA);
    case kIntegerMultiply:
      return ebs_truncToInt32(static_cast<float>(aA) * bA);
  }
  return 0;
}

// printf formats: signature puts the class name in place of each %s.
struct OperationText {
  const char* compound;  // "eim_Image& %s::operator+=( const eim_Image& imageA )"
  const char* binary;    // "%s %s::operator+( const eim_Image& imageA ) const"
  const char* unknown;   // "attempt to add an unknown type"
};

const OperationText kAddText = {"eim_Image& %s::operator+=( const eim_Image& imageA )",
                                "%s %s::operator+( const eim_Image& imageA ) const",
                                "attempt to add an unknown type"};
const OperationText kSubtractText = {"eim_Image& %s::operator-=( const eim_Image& imageA )",
                                     "%s %s::operator-( const eim_Image& imageA ) const",
                                     "attempt to subtract an unknown type"};
const OperationText kMultiplyText = {"eim_Image& %s::operator*=( const eim_Image& imageA )",
                                     "%s %s::operator*( const eim_Image& imageA ) const",
                                     "attempt to multiply with an unknown type"};

// resultA = leftA (op) rightA pixel by pixel in the pixel width; the size
// test comes before the type test, and both before any pixel is written.
// resultA is sized by sizeA(width, height).
template <class T, class Result>
void combineIntegers(Result& resultA, const eim_TmplImage<T>& leftA, const eim_Image& rightA,
                     PixelOperation opA, const std::string& signatureA, const char* unknownA) {
  // A mismatch in width or height throws ert_RangeError before the type is looked at and before
  // anything is written.
  if (rightA.width() != leftA.widthE || rightA.height() != leftA.heightE) {
    throw ert_RangeError("%s: sizes do not fit", signatureA.c_str());
  }
  const std::string unknown = signatureA + ": " + unknownA;
  const eim_ImageType type = rightA.imageType();
  // A short source is taken only by the short image, and every other type is refused with the
  // operation's unknown-type message.
  const bool known = type == eim_BYTE_IMAGE || type == eim_FLOAT_IMAGE || type == eim_INT_IMAGE ||
                     (type == eim_SHORT_IMAGE && Integer<T>::kTakesShort);
  if (!known) throw ert_Error("%s", unknown.c_str());
  const int32 count = leftA.size();
  // The result is sized before out and a are taken. In place they are the same buffer, and each
  // pixel is read before it is written.
  auto run = [&](const auto* bA, auto applyA) {
    resultA.size(leftA.widthE, leftA.heightE);
    T* out = resultA.pixels();
    const T* a = leftA.arrPtr();
    for (int32 i = 0; i < count; ++i) out[i] = Integer<T>::wrap(applyA(opA, a[i], bA[i]));
  };
  if (type == eim_BYTE_IMAGE) {
    run(eim_storage<uint8>(rightA, unknown.c_str()).arrPtr(), applyInteger);
  } else if (type == eim_FLOAT_IMAGE) {
    run(eim_storage<float>(rightA, unknown.c_str()).arrPtr(), applyFloat);
  } else if (type == eim_INT_IMAGE) {
    run(eim_storage<int32>(rightA, unknown.c_str()).arrPtr(), applyInteger);
  } else {
    // Only short sources reach this branch, and only for the short image.
    run(eim_storage<int16>(rightA, unknown.c_str()).arrPtr(), applyInteger);
  }
}

template <class Image, class T>
eim_Image& combineInPlace(Image& imageA, const eim_Image& rightA, PixelOperation opA,
                          const OperationText& textA) {
  // In place the image is both result and left operand, and errors name the compound signature.
  combineIntegers<T>(imageA, imageA, rightA, opA, signature<T>(textA.compound), textA.unknown);
  return imageA;
}

template <class Image, class T>
Image combined(const Image& imageA, const eim_Image& rightA, PixelOperation opA,
               const OperationText& textA) {
  // The binary form writes into a new default image and names the binary signature.
  Image result;
  combineIntegers<T>(result, imageA, rightA, opA, signature<T>(textA.binary), textA.unknown);
  return result;
}

// The pixels converted from a byte, float or int image (and, for the short
// image, a short image); false for another type, nothing changed.
template <class T, class Image>
bool convertPlain(Image& imageA, const eim_Image& sourceA, const char* errorA) {
  // The target takes the source's size, then each pixel is converted.
  auto run = [&](const auto& storageA, auto convertA) {
    imageA.size(storageA.widthE, storageA.heightE);
    for (int32 i = 0; i < storageA.size(); ++i) imageA.pixels()[i] = convertA(storageA[i]);
  };
  auto integer = [](int64 vA) { return Integer<T>::wrap(vA); };
  switch (sourceA.imageType()) {
    case eim_BYTE_IMAGE:
      run(eim_storage<uint8>(sourceA, errorA), integer);
      return true;
    case eim_FLOAT_IMAGE:
      // Floats are truncated toward zero, then wrapped: -1.7 becomes -1 and 2.9 becomes 2. In a
      // short image 70000.9 becomes 70000 and then 4464.
      run(eim_storage<float>(sourceA, errorA),
          [](float vA) { return Integer<T>::wrap(ebs_truncToInt32(vA)); });
      return true;
    case eim_INT_IMAGE:
      run(eim_storage<int32>(sourceA, errorA), integer);
      return true;
    case eim_SHORT_IMAGE:
      // The int image returns false for a short source, and its assignment then throws the
      // unknown-type error.
      if (!Integer<T>::kTakesShort) return false;
      run(eim_storage<int16>(sourceA, errorA), integer);
      return true;
    default:
      return false;
  }
}

// copy(ebs_CmplConvType, image) of both classes: a component truncated
// toward zero (then wrapped into the pixel width).
template <class T, class Image>
void copyComponent(Image& imageA, ebs_CmplConvType typeA, const eim_Image& sourceA) {
  const std::string function =
      signature<T>("void %s::copy( ebs_CmplConvType typeA, const eim_Image& imageA )");
  // An empty source only logs a warning and leaves the target as it was.
  if (sourceA.size() == 0) {
    ert_warning("%s: source image is empty", function.c_str());
    return;
  }
  const eim_TmplImage<ebs_Complex>* complex =
      sourceA.imageType() == eim_COMPLEX_IMAGE ? eim_storageOf<ebs_Complex>(sourceA) : nullptr;
  const eim_TmplImage<ebs_AbsPhase>* polar =
      sourceA.imageType() == eim_ABS_PHASE_IMAGE ? eim_storageOf<ebs_AbsPhase>(sourceA) : nullptr;
  if (complex == nullptr && polar == nullptr) {
    throw ert_Error(
        "%s: this copy function is only allowed for comlex and absPhase image arguments",
        function.c_str());
  }
  // The conversion type is checked against the range from ebs_REAL_PART to ebs_MAGNITUDE after the
  // source type, and the image is sized only after both checks pass.
  if (typeA < ebs_REAL_PART || typeA > ebs_MAGNITUDE) {
    throw ert_Error("%s: conversion type not supported", function.c_str());
  }
  imageA.size(sourceA.width(), sourceA.height());
  // Each component value is truncated toward zero and wrapped into the pixel width.
  auto store = [](float vA) { return Integer<T>::wrap(ebs_truncToInt32(vA)); };
  if (complex != nullptr) {
    eim_convertComponents(*complex, typeA, imageA.pixels(), store);
  } else {
    eim_convertComponents(*polar, typeA, imageA.pixels(), store);
  }
}

template <class T>
void writeInteger(esm_OutStream& outA, const eim_TmplImage<T>& imageA, const ebs_ClassId& idA) {
  // The output is the version, then the size, then the pixels: row by row in an ASCII stream, as
  // one block otherwise.
  ebs_version(outA, idA, kIntegerImageVersion, false);
  eim_writeSize(outA, imageA.widthE, imageA.heightE);
  if (outA.ascii()) {
    eim_writeRows(outA, imageA.arrPtr(), imageA.widthE, imageA.heightE, false,
                  [](esm_OutStream& sA, T vA) { sA.write(vA); });
  } else {
    eim_writePixels(outA, imageA.arrPtr(), imageA.size(),
                    signature<T>("esm_OutStream& %s::write( esm_OutStream& outA ) const").c_str());
  }
}

template <class T, class Image>
void readInteger(esm_InStream& inA, Image& imageA) {
  const std::string function = signature<T>("esm_InStream& %s::read( esm_InStream& inA )");
  // Reads in the same order that writeInteger writes and checks the version against this image's
  // class id.
  ebs_version(inA, imageA.pid(), kIntegerImageVersion, false);
  eim_readSize(inA, imageA, inA.ascii() ? 1 : sizeof(T), function.c_str());
  if (inA.ascii()) {
    eim_readRows(inA, imageA.pixels(), imageA.width(), imageA.height(), false,
                 [](esm_InStream& sA, T& vA) { sA.read(vA); });
  } else {
    eim_readPixels(inA, imageA.pixels(), imageA.size(), function.c_str());
  }
}

// The short image's mapping of [min, max] onto -32767..32767.
struct Range {
  // The span from minA to maxA is mapped onto 65534 steps around the midpoint. For -32767 and
  // 32767, scale is 1 and mid is 0, so values are only rounded.
  Range(float minA, float maxA)
      : scale(65534.0f / (maxA - minA)), mid((minA + maxA) * 0.5f) {}
  // floor((v - mid) x scale + 0.5), the product in single precision.
  int16 rounded(float valueA) const {
    // floor(x + 0.5) rounds halves up: -2.5 becomes -2 and 2.5 becomes 3.
    const float product = (valueA - mid) * scale;
    return Integer<int16>::wrap(ebs_truncToInt32(std::floor(static_cast<double>(product) + 0.5)));
  }
  // Truncates toward zero, and is used for complex components, while magnitude/phase components
  // use rounded.
  int16 truncated(float valueA) const {
    return Integer<int16>::wrap(ebs_truncToInt32((valueA - mid) * scale));
  }
  float scale;
  float mid;
};

// A source position along an axis of sizeA samples taken into [0, sizeA)
// (the periodic continuation of the rotation): the index and the fraction.
void periodicPosition(float positionA, int32 sizeA, int32& indexA, float& fractionA) {
  const float size = static_cast<float>(sizeA);
  // std::fmod keeps the sign of the position, so a negative result is moved up by one period: -0.5
  // in size 4 becomes 3.5, with index 3 and fraction 0.5.
  float p = std::fmod(positionA, size);
  if (p < 0.0f) p += size;
  // Catches NaN and a sum that rounds up to size exactly (such as -1e-8f + 4), which would give an
  // index past the end.
  if (!(p >= 0.0f && p < size)) p = 0.0f;
  indexA = ebs_truncToInt32(p);
  fractionA = p - static_cast<float>(indexA);
}

}  // namespace

// ---------------------------------------------------------------------------
// eim_IntImage

eim_IntImage::eim_IntImage(const eim_IntImage& imageA)
    : ert_RefCounter(), eim_IntegerImage<eim_IntImage, int32, eim_INT_IMAGE>(imageA) {
  *this = static_cast<const eim_Image&>(imageA);
}

// Builds through the converting assignment, so any type that assignment takes can be used.
eim_IntImage::eim_IntImage(const eim_Image& imageA) { *this = imageA; }

eim_IntImage::eim_IntImage(const ebs_Object& objectA) { *this = objectA; }

eim_IntImage::eim_IntImage(int32 widthA, int32 heightA, bool shrinkA) {
  // The shrink flag is set after sizing.
  size(widthA, heightA);
  shrink(shrinkA);
}

// Copy assignment goes through the converting assignment, whose int case copies the pixels.
eim_IntImage& eim_IntImage::operator=(const eim_IntImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_IntImage::operator=(const eim_Image& imageA) {
  // Self-assignment returns at once. convertPlain changes nothing when it refuses a type, so an
  // unknown type throws before the pixels or the base part change.
  if (this == &imageA) return *this;
  const char* unknown =
      "eim_Image& eim_IntImage::operator=( const eim_Image& imageA ): attempt to copy an unknown "
      "type";
  if (!convertPlain<int32>(*this, imageA, unknown)) throw ert_Error("%s", unknown);
  return eim_Image::operator=(imageA);
}

// The class id comes from slot 0x10 of eim_classIdArrG.
const ebs_ClassId& eim_IntImage::pid() const { return eim_classIdArrG[0x10]; }

// ---------------------------------------------------------------------------
// eim_ShortImage

eim_ShortImage::eim_ShortImage(const eim_ShortImage& imageA)
    : ert_RefCounter(), eim_IntegerImage<eim_ShortImage, int16, eim_SHORT_IMAGE>(imageA) {
  *this = static_cast<const eim_Image&>(imageA);
}

eim_ShortImage::eim_ShortImage(const eim_Image& imageA) { *this = imageA; }

eim_ShortImage::eim_ShortImage(const ebs_Object& objectA) { *this = objectA; }

eim_ShortImage::eim_ShortImage(int32 widthA, int32 heightA, bool shrinkA) {
  size(widthA, heightA);
  shrink(shrinkA);
}

eim_ShortImage& eim_ShortImage::operator=(const eim_ShortImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_ShortImage::operator=(const eim_Image& imageA) {
  if (this == &imageA) return *this;
  const char* unknown =
      "eim_Image& eim_ShortImage::operator=( const eim_Image& imageA ): attempt to copy an "
      "unknown type";
  // Types that convertPlain refuses fall through to the short-only imports, each mapped with scale
  // 1 around 0.
  if (!convertPlain<int16>(*this, imageA, unknown)) {
    switch (imageA.imageType()) {
      case eim_COMPLEX_IMAGE:
        // Fetches the complex storage with the unknown-type message before the import runs.
        eim_storage<ebs_Complex>(imageA, unknown);
        import(imageA, ebs_MAGNITUDE, -32767.0f, 32767.0f);
        break;
      case eim_RGB_BYTE_IMAGE:
        import(dynamic_cast<const eim_RGBByteImage&>(imageA), ebs_LUMINANCE, -32767.0f, 32767.0f);
        break;
      case eim_SEGM_LC_BYTE_IMAGE:
        import(dynamic_cast<const eim_SegmLCByteImage&>(imageA), -32767.0f, 32767.0f);
        break;
      default:
        throw ert_Error("%s", unknown);
    }
  }
  return eim_Image::operator=(imageA);
}

eim_ShortImage& eim_ShortImage::import(const eim_ByteImage& imageA, float minA, float maxA) {
  const Range range(minA, maxA);
  size(imageA.width(), imageA.height());
  // Each byte is mapped through Range and rounded.
  for (int32 i = 0; i < size(); ++i) pixels()[i] = range.rounded(imageA.pixels()[i]);
  return *this;
}

eim_ShortImage& eim_ShortImage::import(const eim_TmplImage<float>& imageA, float minA, float maxA) {
  const Range range(minA, maxA);
  size(imageA.widthE, imageA.heightE);
  for (int32 i = 0; i < size(); ++i) pixels()[i] = range.rounded(imageA[i]);
  return *this;
}

eim_ShortImage& eim_ShortImage::import(const eim_SegmLCByteImage& imageA, float minA, float maxA) {
  return import(imageA.yImage(), minA, maxA);
}

eim_ShortImage& eim_ShortImage::import(const eim_RGBByteImage& imageA, ebs_ColorType typeA,
                                       float minA, float maxA) {
  const Range range(minA, maxA);
  size(imageA.width(), imageA.height());
  // An unsupported color type leaves the image resized but without pixel writes.
  if (typeA < ebs_BLUE || typeA > ebs_LUMINANCE) return *this;
  for (int32 i = 0; i < size(); ++i) {
    const ebs_RGBByte& c = imageA.pixels()[i];
    const uint8 value = typeA == ebs_BLUE    ? c.bE
                        : typeA == ebs_GREEN ? c.gE
                        : typeA == ebs_RED   ? c.rE
                                             : ebs_luminance(c.rE, c.gE, c.bE);
    pixels()[i] = range.rounded(value);
  }
  return *this;
}

eim_ShortImage& eim_ShortImage::import(const eim_Image& imageA, ebs_CmplConvType typeA, float minA,
                                       float maxA) {
  const char* function =
      "eim_ShortImage& eim_ShortImage::import( const eim_Image& imageA, ebs_CmplConvType typeA, "
      "float minA, float maxA )";
  const eim_TmplImage<ebs_Complex>* complex =
      imageA.imageType() == eim_COMPLEX_IMAGE ? eim_storageOf<ebs_Complex>(imageA) : nullptr;
  const eim_TmplImage<ebs_AbsPhase>* polar =
      imageA.imageType() == eim_ABS_PHASE_IMAGE ? eim_storageOf<ebs_AbsPhase>(imageA) : nullptr;
  if (complex == nullptr && polar == nullptr) {
    throw ert_Error("%s: only complex valued images allowed", function);
  }
  // The size is set before the conversion type is checked, so a wrong type throws with the image
  // already resized.
  size(imageA.width(), imageA.height());
  if (typeA < ebs_REAL_PART || typeA > ebs_MAGNITUDE) {
    throw ert_Error("%s: wrong conversion type", function);
  }
  const Range range(minA, maxA);
  // Complex components are truncated and magnitude/phase components are rounded, both through the
  // same Range.
  if (complex != nullptr) {
    eim_convertComponents(*complex, typeA, pixels(),
                          [&range](float vA) { return range.truncated(vA); });
  } else {
    eim_convertComponents(*polar, typeA, pixels(), [&range](float vA) { return range.rounded(vA); });
  }
  return *this;
}

const ebs_ClassId& eim_ShortImage::pid() const { return eim_classIdArrG[0x16]; }

void eim_ShortImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  // An empty image draws nothing. Otherwise the pixels are imported into a byte image with the
  // range 0 to 255, and that image is painted.
  if (size() == 0) return;
  eim_ByteImage values;
  values.import(*this, 0.0f, 255.0f);
  values.paint(graphicsA, xA, yA);
}

void eim_ShortImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                           int32 heightA) const {
  if (size() == 0) return;
  eim_ShortImage scaled;
  // The image is rescaled to the requested size, then painted by the unsized paint. A 1 x 1 image
  // painted at 2 x 2 draws one 2 x 2 bitmap.
  scaled.rescale(*this, widthA, heightA);
  scaled.paint(graphicsA, xA, yA);
}

// ---------------------------------------------------------------------------
// What both classes share

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::operator+=(const eim_Image& imageA) {
  return combineInPlace<Derived, T>(static_cast<Derived&>(*this), imageA, kIntegerAdd, kAddText);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::operator-=(const eim_Image& imageA) {
  return combineInPlace<Derived, T>(static_cast<Derived&>(*this), imageA, kIntegerSubtract,
                                    kSubtractText);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::operator*=(const eim_Image& imageA) {
  return combineInPlace<Derived, T>(static_cast<Derived&>(*this), imageA, kIntegerMultiply,
                                    kMultiplyText);
}

template <class Derived, class T, eim_ImageType Type>
Derived eim_IntegerImage<Derived, T, Type>::operator+(const eim_Image& imageA) const {
  return combined<Derived, T>(static_cast<const Derived&>(*this), imageA, kIntegerAdd, kAddText);
}

template <class Derived, class T, eim_ImageType Type>
Derived eim_IntegerImage<Derived, T, Type>::operator-(const eim_Image& imageA) const {
  // The binary minus uses kIntegerDifference, so float sources subtract in float, unlike -=.
  return combined<Derived, T>(static_cast<const Derived&>(*this), imageA, kIntegerDifference,
                              kSubtractText);
}

template <class Derived, class T, eim_ImageType Type>
Derived eim_IntegerImage<Derived, T, Type>::operator*(const eim_Image& imageA) const {
  return combined<Derived, T>(static_cast<const Derived&>(*this), imageA, kIntegerMultiply,
                              kMultiplyText);
}

template <class Derived, class T, eim_ImageType Type>
Derived& eim_IntegerImage<Derived, T, Type>::operator+=(T valueA) {
  T* p = this->pixels();
  // The sum is formed in int64 and wrapped, so adding 1 to the largest int32 gives the smallest.
  for (int32 i = 0; i < this->size(); ++i) p[i] = Integer<T>::wrap(int64{p[i]} + valueA);
  return static_cast<Derived&>(*this);
}

template <class Derived, class T, eim_ImageType Type>
Derived eim_IntegerImage<Derived, T, Type>::operator+(T valueA) const {
  // Works on a copy, leaving this image unchanged.
  Derived result(static_cast<const Derived&>(*this));
  return result += valueA;
}

template <class Derived, class T, eim_ImageType Type>
Derived& eim_IntegerImage<Derived, T, Type>::operator*=(float factorA) {
  T* p = this->pixels();
  for (int32 i = 0; i < this->size(); ++i) {
    // The product is computed in float and truncated toward zero: 3 * 0.5 = 1.5 becomes 1. Int
    // values above 2^24 lose low bits in the conversion to float.
    p[i] = Integer<T>::wrap(ebs_truncToInt32(static_cast<float>(p[i]) * factorA));
  }
  return static_cast<Derived&>(*this);
}

template <class Derived, class T, eim_ImageType Type>
Derived eim_IntegerImage<Derived, T, Type>::operator*(float factorA) const {
  Derived result(static_cast<const Derived&>(*this));
  return result *= factorA;
}

template <class Derived, class T, eim_ImageType Type>
void eim_IntegerImage<Derived, T, Type>::copy(ebs_CmplConvType typeA, const eim_Image& imageA) {
  copyComponent<T>(static_cast<Derived&>(*this), typeA, imageA);
}

template <class Derived, class T, eim_ImageType Type>
Derived& eim_IntegerImage<Derived, T, Type>::init(T valueA) {
  this->fill(valueA);
  return static_cast<Derived&>(*this);
}

template <class Derived, class T, eim_ImageType Type>
esm_OutStream& eim_IntegerImage<Derived, T, Type>::write(esm_OutStream& outA) const {
  // The base part is written first, and read reads the base part first in the same way.
  eim_Image::write(outA);
  writeInteger(outA, *this, this->pid());
  return outA;
}

template <class Derived, class T, eim_ImageType Type>
esm_InStream& eim_IntegerImage<Derived, T, Type>::read(esm_InStream& inA) {
  eim_Image::read(inA);
  readInteger<T>(inA, static_cast<Derived&>(*this));
  return inA;
}

// ---------------------------------------------------------------------------
// Geometry: section copies

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::copy(const eim_Image& imageA,
                                                    const ets_IntRect& sectionA) {
  // The self test comes before the section size is computed. The image then takes the section's
  // size and receives it at the origin.
  if (&imageA == this) throw ert_Error("%s", Integer<T>::kSameImage);
  int32 w = 0;
  int32 h = 0;
  eim_sectionSize(sectionA, signature<T>("%s::copy( const eim_Image&, const ets_IntRect& )").c_str(),
                  w, h);
  this->size(w, h);
  return copy(0, 0, imageA, sectionA);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::copy(int32 xA, int32 yA, const eim_Image& imageA,
                                                    const ets_IntRect& sectionA) {
  typedef Integer<T> Kind;
  // An empty source returns before the self test, so copying an empty image into itself is
  // accepted.
  if (imageA.size() == 0) return *this;
  if (&imageA == this) throw ert_Error("%s", Kind::kSameSection);
  // The ends are computed in int64 so that large offsets cannot overflow. A 2-wide section at x =
  // 5 in a 4-wide image ends at 7.
  const int64 xEnd = int64{xA} + sectionA.vecMaxE.xE - sectionA.vecMinE.xE;
  const int64 yEnd = int64{yA} + sectionA.vecMaxE.yE - sectionA.vecMinE.yE;
  // The case x = 5 above counts as outside: the int image throws and the short image warns. At x =
  // 4 the section is not outside, the window is empty, and nothing is pasted or reported.
  const bool outside = (xA < 0 && xEnd <= 0) || (xA > this->width() && xEnd - 1 > this->width()) ||
                       (yA < 0 && yEnd <= 0) || (yA > this->height() && yEnd - 1 > this->height());
  if (outside) {
    if (!Kind::kWarnsOutside) throw ert_Error("%s", Kind::kOutside);
    ert_warning("%s", Kind::kOutside);
    return *this;
  }
  const eim_PasteWindow window =
      eim_pasteWindow(xA, yA, sectionA, this->width(), this->height());
  auto paste = [&](const auto& sourceA, auto convertA) {
    if (window.empty()) return;
    eim_pasteSection(this->pixels(), this->width(), window, sourceA.arrPtr(), sourceA.widthE,
                     sourceA.heightE, convertA);
  };
  // Only byte, float and the image's own type are pasted. An int source in a short image, or a
  // short source in an int image, is refused as unknown.
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      paste(eim_storage<uint8>(imageA, Kind::kUnknown), [](uint8 vA) { return T(vA); });
      return *this;
    case eim_FLOAT_IMAGE:
      paste(eim_storage<float>(imageA, Kind::kUnknown),
            [](float vA) { return Integer<T>::wrap(ebs_truncToInt32(vA)); });
      return *this;
    case Type:
      paste(eim_storage<T>(imageA, Kind::kUnknown), [](T vA) { return vA; });
      return *this;
    default:
      throw ert_Error("%s", Kind::kUnknown);
  }
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  // Copies the whole source through its bounding box.
  return copy(xA, yA, imageA, imageA.boundingBox());
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::copy(const ets_Int2DVec& posA,
                                                    const eim_Image& imageA) {
  return copy(posA.xE, posA.yE, imageA);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::copy(const ets_Int2DVec& posA,
                                                    const eim_Image& imageA,
                                                    const ets_IntRect& sectionA) {
  return copy(posA.xE, posA.yE, imageA, sectionA);
}

// ---------------------------------------------------------------------------
// Rescaling

template <class Derived, class T, eim_ImageType Type>
ets_IntRect eim_IntegerImage<Derived, T, Type>::rescale(const eim_Image& imageA, int32 widthA,
                                                        int32 heightA) {
  return rescale(imageA, imageA.boundingBox(), widthA, heightA);
}

template <class Derived, class T, eim_ImageType Type>
ets_IntRect eim_IntegerImage<Derived, T, Type>::rescale(const eim_Image& imageA,
                                                        const ets_IntRect& sectionA, int32 widthA,
                                                        int32 heightA) {
  ets_IntRect result;
  const Derived* work = eim_rescaleSection<Derived, Type>(
      static_cast<Derived&>(*this), workImageE, imageA, sectionA, widthA, heightA, result);
  // When eim_rescaleSection returns null, result already holds the section and no interpolation
  // runs.
  if (work == nullptr) return result;
  eim_rescalePixels(work->pixels(), work->width(), work->height(), this->pixels(), widthA,
                    heightA, [](T p00A, T p01A, T p10A, T p11A, float fxA, float fyA) {
                      // The bilinear value is computed in float and truncated toward zero: halfway
                      // between 10 and 21 is 15.5, which becomes 15.
                      return Integer<T>::wrap(ebs_truncToInt32(
                          eim_bilinear(static_cast<float>(p00A), static_cast<float>(p01A),
                                       static_cast<float>(p10A), static_cast<float>(p11A), fxA,
                                       fyA)));
                    });
  return result;
}

template <class Derived, class T, eim_ImageType Type>
int32 eim_IntegerImage<Derived, T, Type>::sampleWidthDown(int32 minWidthA) {
  // Both halving loops use workImageE as scratch space, and rescale uses it as well.
  return eim_halveScratch<false, Derived, Type>(static_cast<Derived&>(*this), workImageE,
                                                minWidthA);
}

template <class Derived, class T, eim_ImageType Type>
int32 eim_IntegerImage<Derived, T, Type>::sampleHeightDown(int32 minHeightA) {
  return eim_halveScratch<true, Derived, Type>(static_cast<Derived&>(*this), workImageE,
                                               minHeightA);
}

template <class Derived, class T, eim_ImageType Type>
void eim_IntegerImage<Derived, T, Type>::sampleWidthDownBy2(const Derived& srcA, Derived& dstA) {
  // The width step averages neighbouring columns with columnMean, and the height step averages
  // rows with rowMean.
  eim_halveOnce<false>(srcA, dstA, &Integer<T>::columnMean);
}

template <class Derived, class T, eim_ImageType Type>
void eim_IntegerImage<Derived, T, Type>::sampleHeightDownBy2(const Derived& srcA, Derived& dstA) {
  eim_halveOnce<true>(srcA, dstA, &Integer<T>::rowMean);
}

// ---------------------------------------------------------------------------
// Rotation and mirrors

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::rotate(const eim_Image& imageA, float angleA,
                                                      const ets_Int2DVec& centreA) {
  return rotate(imageA, angleA, centreA.xE, centreA.yE);
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::rotate(const eim_Image& imageA, float angleA,
                                                      int32 xA, int32 yA) {
  // The source needs the exact type tag and class, so a short source given to an int image throws,
  // and so does the reverse.
  const Derived* typed =
      imageA.imageType() == Type ? dynamic_cast<const Derived*>(&imageA) : nullptr;
  if (typed == nullptr) throw ert_Error("%s", Integer<T>::kRotateSource);
  const int32 w = imageA.width();
  const int32 h = imageA.height();
  // The centre may lie on the far edge, x = w or y = h, but not beyond it: (4, 3) is accepted for
  // a 4 x 3 source and (0, 4) is refused.
  if (xA < 0 || xA > w || yA < 0 || yA > h) {
    throw ert_NotImplementedError("rotate: rotation center not within image : not implemented ");
  }
  Derived copyOfThis;
  // To rotate an image into itself, the source is copied first, because sizing and writing this
  // image would overwrite the pixels being read.
  if (typed == this) {
    copyOfThis = *typed;
    typed = &copyOfThis;
  }
  this->size(w, h);
  // After sizing, an empty source returns before any trigonometry runs.
  if (w == 0 || h == 0) return *this;
  const float s = std::sin(angleA);
  const float c = std::cos(angleA);
  const float cx = static_cast<float>(xA);
  const float cy = static_cast<float>(yA);
  const T* p = typed->pixels();
  T* out = this->pixels();
  for (int32 y = 0; y < h; ++y) {
    const float fy = static_cast<float>(y);
    for (int32 x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x);
      int32 x0 = 0;
      int32 y0 = 0;
      float tx = 0.0f;
      float ty = 0.0f;
      // Each target pixel samples the source at its position rotated about (cx, cy), and positions
      // outside the source wrap around periodically.
      periodicPosition(fx * c - fy * s + cx * (1.0f - c) + cy * s, w, x0, tx);
      periodicPosition(fx * s + fy * c + cy * (1.0f - c) - cx * s, h, y0, ty);
      // The right and lower neighbours of the last column and row wrap to index 0, keeping the
      // periodic continuation.
      const int32 x1 = x0 + 1 < w ? x0 + 1 : 0;
      const int64 row0 = static_cast<int64>(y0) * w;
      const int64 row1 = static_cast<int64>(y0 + 1 < h ? y0 + 1 : 0) * w;
      const float top = static_cast<float>(p[row0 + x0]) * (1.0f - tx) +
                        static_cast<float>(p[row0 + x1]) * tx;
      const float bottom = static_cast<float>(p[row1 + x0]) * (1.0f - tx) +
                           static_cast<float>(p[row1 + x1]) * tx;
      // The vertical blend is done in double and then truncated. Float rounding can make a uniform
      // 1024 come out as 1023.
      const double value = static_cast<double>(top) * (1.0 - static_cast<double>(ty)) +
                           static_cast<double>(bottom) * static_cast<double>(ty);
      *out++ = Integer<T>::wrap(ebs_truncToInt32(value));
    }
  }
  return *this;
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::mirrorX() {
  // mirrorX reverses each row through mirrorRows: 1 2 3 / 4 5 6 becomes 3 2 1 / 6 5 4. mirrorY
  // reverses the row order through mirrorColumns.
  this->mirrorRows();
  return *this;
}

template <class Derived, class T, eim_ImageType Type>
eim_Image& eim_IntegerImage<Derived, T, Type>::mirrorY() {
  this->mirrorColumns();
  return *this;
}

// The template members are defined only in this file, so these two explicit instantiations provide
// all the code other files link against.
template class eim_IntegerImage<eim_IntImage, int32, eim_INT_IMAGE>;
template class eim_IntegerImage<eim_ShortImage, int16, eim_SHORT_IMAGE>;
