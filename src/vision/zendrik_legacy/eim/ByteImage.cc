/*
 * Implements the 8-bit gray image: conversions from other image types, bitmaps and complex data,
 * conversion back to bitmaps, pixel arithmetic, section copies, painting and the stream record.
 * Integer results are brought into range by keeping their low byte, so values wrap rather than
 * clip. Arithmetic with another image goes through combineBytes and a table of rules per source
 * type, built in a buffer so the result may be the left operand itself. The binary record starts
 * with a compression byte; the 4x4 patch form stores each block's minimum and its offsets in as
 * few bits as the block's spread needs, and reading checks the data's length before each block.
 */
#include "vision/zendrik_legacy/eim/ByteImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/PreImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// Records read with a version below 101 have no compression type in text, and take the compressed
// path in binary when a compression byte is present.
constexpr int32 kByteImageVersion = 101;

// The low 8 bits of an integer result.
uint8 lowByte(int64 valueA) { return static_cast<uint8>(valueA & 0xFF); }

// The number of significant bits of a difference (0 to 8).
int32 bitCount(int32 differenceA) {
  // Counts shifts until the value is exhausted: 7 gives 3 bits, 8 gives 4, 255 gives 8, and 0
  // gives 0 bits, which means a flat block whose offsets are not stored at all.
  int32 bits = 0;
  while (differenceA >> bits) ++bits;
  return bits;
}

// The pixel rules of one arithmetic operation for byte, float and int
// sources.
struct Arithmetic {
  // Byte sources enter as their 0 to 255 value.
  int64 (*fromByte)(int32 pA, int32 sA);
  // The float rules differ per operation: add and subtract truncate the float before combining,
  // while multiply and the difference rule work in float and truncate the result.
  int64 (*fromFloat)(int32 pA, float fA);
  // Only the int pixel's low byte counts, so an int value of 300 adds as 44.
  int64 (*fromInt)(int32 pA, int32 iA);
};

// With two byte pixels 200 and 100 the sum 300 is stored as 44.
const Arithmetic kByteAdd = {
    [](int32 pA, int32 sA) -> int64 { return pA + sA; },
    [](int32 pA, float fA) -> int64 { return pA + static_cast<int64>(ebs_truncToInt32(fA)); },
    [](int32 pA, int32 iA) -> int64 { return pA + (iA & 0xFF); }};
// 10 - 20 gives -10, stored as 246.
const Arithmetic kByteSubtract = {
    [](int32 pA, int32 sA) -> int64 { return pA - sA; },
    [](int32 pA, float fA) -> int64 { return pA - static_cast<int64>(ebs_truncToInt32(fA)); },
    [](int32 pA, int32 iA) -> int64 { return pA - (iA & 0xFF); }};
// 20 * 20 = 400 is stored as 144; products are formed in 64 bits so they cannot overflow before
// the low byte is taken.
const Arithmetic kByteMultiply = {
    [](int32 pA, int32 sA) -> int64 { return static_cast<int64>(pA) * sA; },
    [](int32 pA, float fA) -> int64 { return ebs_truncToInt32(static_cast<float>(pA) * fA); },
    [](int32 pA, int32 iA) -> int64 { return static_cast<int64>(pA) * (iA & 0xFF); }};
// The new-image subtraction subtracts a float in float.
const Arithmetic kByteDifference = {
    kByteSubtract.fromByte,
    [](int32 pA, float fA) -> int64 { return ebs_truncToInt32(static_cast<float>(pA) - fA); },
    kByteSubtract.fromInt};

// resultA = leftA (op) rightA pixel by pixel, modulo 256; rightA must have
// leftA's size and be a byte, float or int image.
void combineBytes(eim_ByteImage& resultA, const eim_ByteImage& leftA, const eim_Image& rightA,
                  const Arithmetic& opA, const char* sizeErrorA, const char* typeErrorA) {
  // The size check comes before the type check, so a mismatched image of an unsupported type
  // reports the size error.
  if (rightA.width() != leftA.width() || rightA.height() != leftA.height()) {
    throw ert_RangeError("%s", sizeErrorA);
  }
  const eim_ImageType type = rightA.imageType();
  if (type != eim_BYTE_IMAGE && type != eim_FLOAT_IMAGE && type != eim_INT_IMAGE) {
    throw ert_Error("%s", typeErrorA);
  }
  const int32 count = leftA.size();
  // Results go to a separate buffer so that resultA may be leftA (the compound operators pass
  // *this twice) without a pixel being read after it was overwritten.
  std::vector<uint8> result(static_cast<size_t>(count));
  const uint8* a = leftA.pixels();
  if (type == eim_BYTE_IMAGE) {
    const uint8* b = eim_storage<uint8>(rightA, typeErrorA).arrPtr();
    for (int32 i = 0; i < count; ++i) result[i] = lowByte(opA.fromByte(a[i], b[i]));
  } else if (type == eim_FLOAT_IMAGE) {
    const float* b = eim_storage<float>(rightA, typeErrorA).arrPtr();
    for (int32 i = 0; i < count; ++i) result[i] = lowByte(opA.fromFloat(a[i], b[i]));
  } else {
    const int32* b = eim_storage<int32>(rightA, typeErrorA).arrPtr();
    for (int32 i = 0; i < count; ++i) result[i] = lowByte(opA.fromInt(a[i], b[i]));
  }
  // Sizing resultA only after the loops keeps leftA's pixels readable while they are used; when
  // resultA is leftA the size does not change.
  resultA.size(leftA.width(), leftA.height());
  // The guard keeps memcpy away from the buffers of an empty image.
  if (count > 0) memcpy(resultA.pixels(), result.data(), static_cast<size_t>(count));
}

// 255 / (max - min), or ert_RangeError naming functionA when max <= min.
float scaleOf(float minA, float maxA, const char* functionA) {
  // The negated test also refuses a NaN bound, which no ordinary comparison would catch.
  if (!(maxA > minA)) {
    throw ert_RangeError("%s: maxA (%g) must exceed minA (%g)", functionA,
                         static_cast<double>(maxA), static_cast<double>(minA));
  }
  // With minA 0 and maxA 510 the scale is 0.5, so a value of 100 maps to 50.
  return static_cast<float>(255.0 / (maxA - minA));
}

// Refuses a patch record whose data cannot hold what it claims.
void checkPatchData(esm_InStream& inA, bool okA, const char* whatA) {
  if (!okA) {
    inA.parseError("esm_InStream& eim_ByteImage::readCompressed( esm_InStream& inA ): %s", whatA);
  }
}

}  // namespace

// The base copy is followed by the general assignment, which copies the compression type and the
// pixels as well.
eim_ByteImage::eim_ByteImage(const eim_ByteImage& imageA)
    : ert_RefCounter(), eim_PixelImage<uint8, eim_BYTE_IMAGE>(imageA), compressionTypeE(eim_4x4_PATCH) {
  *this = static_cast<const eim_Image&>(imageA);
}

eim_ByteImage::eim_ByteImage(const eim_Image& imageA) : compressionTypeE(eim_4x4_PATCH) {
  *this = imageA;
}

eim_ByteImage::eim_ByteImage(const ebs_Object& objectA) : compressionTypeE(eim_4x4_PATCH) {
  *this = objectA;
}

// shrinkA is passed on to shrink after the size is set.
eim_ByteImage::eim_ByteImage(int32 widthA, int32 heightA, bool shrinkA)
    : compressionTypeE(eim_4x4_PATCH) {
  size(widthA, heightA);
  shrink(shrinkA);
}

eim_ByteImage& eim_ByteImage::operator=(const eim_ByteImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_ByteImage::operator=(const eim_Image& imageA) {
  // Self-assignment returns at once.
  if (this == &imageA) return *this;
  const char* unknown =
      "eim_Image& eim_ByteImage::operator=( const eim_Image& imageA ): attempt to copy an unknown "
      "type";
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      // Only a byte source passes its compression type on; conversions from other types keep this
      // image's current one.
      compressionTypeE = dynamic_cast<const eim_ByteImage&>(imageA).compressionTypeE;
      copyPixels(dynamic_cast<const eim_ByteImage&>(imageA));
      break;
    case eim_FLOAT_IMAGE:
      // Float pixels are truncated and then wrapped, with no scaling.
      convertValues(eim_storage<float>(imageA, unknown),
                    [](float vA) { return lowByte(ebs_truncToInt32(vA)); });
      break;
    case eim_COMPLEX_IMAGE:
      eim_storage<ebs_Complex>(imageA, unknown);
      import(imageA, ebs_MAGNITUDE, 0.0f, 255.0f);
      break;
    case eim_RGB_BYTE_IMAGE:
      import(eim_storage<ebs_RGBByte>(imageA, unknown), ebs_LUMINANCE);
      break;
    case eim_INT_IMAGE:
      convertValues(eim_storage<int32>(imageA, unknown), [](int32 vA) { return lowByte(vA); });
      break;
    case eim_SHORT_IMAGE:
      convertValues(eim_storage<int16>(imageA, unknown), [](int16 vA) { return lowByte(vA); });
      break;
    case eim_SEGM_LC_BYTE_IMAGE: {
      const eim_SegmLCByteImage* segmented = dynamic_cast<const eim_SegmLCByteImage*>(&imageA);
      if (segmented == nullptr) throw ert_Error("%s", unknown);
      import(*segmented);
      break;
    }
    default:
      throw ert_Error("%s", unknown);
  }
  // After the pixels, the base assignment copies the members common to all images.
  return eim_Image::operator=(imageA);
}

ebs_Object& eim_ByteImage::operator=(const ebs_Object& objectA) {
  return eim_assignObject(*this, objectA, &eim_PreImage::getByteImage,
                          "ebs_Object& eim_ByteImage::operator=( const ebs_Object& objectA )",
                          "eim_ByteImage");
}

eim_ByteImage& eim_ByteImage::operator=(const egr_Bitmap& bitmapA) {
  // Bit masks become 0 or 255, gray bitmaps are taken byte for byte, and every other pixel type is
  // split into its channels and reduced to luminance.
  size(bitmapA.width(), bitmapA.height());
  const egr_PixelType type = bitmapA.pixelType();
  egr_string(type);
  uint8* out = pixels();
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    for (int32 x = 0; x < bitmapA.width(); ++x) {
      uint32 p = bitmapA.pixel(x, y);
      uint8 value = 0;
      switch (type) {
        case egr_BIT_MASK:
          value = p != 0 ? 255 : 0;
          break;
        case egr_BYTE_GRAY:
          value = static_cast<uint8>(p);
          break;
        default: {
          uint8 r, g, b, a;
          egr_decompose(type, p, r, g, b, a);
          value = ebs_luminance(r, g, b);
          break;
        }
      }
      *out++ = value;
    }
  }
  return *this;
}

egr_Bitmap& eim_ByteImage::convertTo(egr_Bitmap& bitmapA) const {
  // The bitmap is resized only when its size differs, keeping its pixel type and alignment.
  if (bitmapA.width() != width() || bitmapA.height() != height()) {
    bitmapA.init(bitmapA.pixelType(), width(), height(), bitmapA.alignExp());
  }
  const egr_PixelType type = bitmapA.pixelType();
  egr_string(type);
  const uint8* in = pixels();
  for (int32 y = 0; y < height(); ++y) {
    for (int32 x = 0; x < width(); ++x) {
      uint32 p = *in++;
      switch (type) {
        case egr_BIT_MASK:
          bitmapA.pixel(x, y, p != 0 ? 1 : 0);
          break;
        case egr_BYTE_GRAY:
          bitmapA.pixel(x, y, p);
          break;
        case egr_SHORT_555_RGB:
          // 0x421 is 1 + 32 + 1024, so the top 5 bits of the gray value are repeated in all three
          // 5-bit fields: 255 gives 31 each, 0x7FFF.
          bitmapA.pixel(x, y, (p >> 3) * 0x421);
          break;
        case egr_SHORT_565_RGB:
          // 5 bits of red, 6 of green and 5 of blue, each from the same gray value.
          bitmapA.pixel(x, y, ((p >> 3) << 11) | ((p >> 2) << 5) | (p >> 3));
          break;
        case egr_LONG_RGB:
          // Multiplying by 0x10101 copies the byte into the three colour bytes: 0x80 gives
          // 0x808080.
          bitmapA.pixel(x, y, p * 0x10101);
          break;
        case egr_LONG_ARGB:
          // As in the RGB case, with an opaque alpha byte on top.
          bitmapA.pixel(x, y, 0xFF000000u | p * 0x10101);
          break;
      }
    }
  }
  return bitmapA;
}

eim_ByteImage& eim_ByteImage::import(const eim_TmplImage<ebs_RGBByte>& imageA, ebs_ColorType typeA) {
  // The image takes the source's size before any pixel is written.
  size(imageA.widthE, imageA.heightE);
  uint8* out = pixels();
  for (int32 i = 0; i < imageA.size(); ++i) {
    const ebs_RGBByte& c = imageA[i];
    switch (typeA) {
      case ebs_BLUE:
        out[i] = c.bE;
        break;
      case ebs_GREEN:
        out[i] = c.gE;
        break;
      case ebs_RED:
        out[i] = c.rE;
        break;
      case ebs_LUMINANCE:
        out[i] = ebs_luminance(c.rE, c.gE, c.bE);
        break;
      default:
        return *this;
    }
  }
  return *this;
}

eim_ByteImage& eim_ByteImage::import(const eim_SegmLCByteImage& imageA) {
  // A segmented image contributes only its Y image.
  return *this = imageA.yImage();
}

eim_ByteImage& eim_ByteImage::import(const eim_Image& imageA, ebs_CmplConvType typeA, float minA,
                                     float maxA) {
  const char* function =
      "eim_ByteImage& eim_ByteImage::import( const eim_Image& imageA, ebs_CmplConvType typeA, "
      "float minA, float maxA )";
  const eim_TmplImage<ebs_Complex>* complex = eim_storageOf<ebs_Complex>(imageA);
  const eim_TmplImage<ebs_AbsPhase>* polar = eim_storageOf<ebs_AbsPhase>(imageA);
  // The image must carry storage that matches its declared type, either complex or
  // magnitude-phase.
  if ((imageA.imageType() != eim_COMPLEX_IMAGE || complex == nullptr) &&
      (imageA.imageType() != eim_ABS_PHASE_IMAGE || polar == nullptr)) {
    throw ert_Error("%s: only complex valued images allowed", function);
  }
  const float scale = scaleOf(minA, maxA, function);
  // Values are converted into a separate image and assigned only once the conversion type is
  // known.
  eim_ByteImage result;
  result.size(imageA.width(), imageA.height());
  // (v - minA) * scale, then wrapped: with minA 0 and maxA 100, a value of 100 gives 255 and 120
  // gives 306, stored as 50.
  auto scaled = [minA, scale](float vA) { return lowByte(ebs_truncToInt32((vA - minA) * scale)); };
  bool known = complex != nullptr ? eim_convertComponents(*complex, typeA, result.pixels(), scaled)
                                  : eim_convertComponents(*polar, typeA, result.pixels(), scaled);
  size(imageA.width(), imageA.height());
  if (!known) throw ert_Error("%s: wrong conversion type", function);
  return *this = result;
}

void eim_ByteImage::copy(ebs_CmplConvType typeA, const eim_Image& imageA) {
  const char* function = "void eim_ByteImage::copy( ebs_CmplConvType typeA, const eim_Image& imageA )";
  // An empty source only warns and leaves this image as it was.
  if (imageA.size() == 0) {
    ert_warning("%s: source image is empty", function);
    return;
  }
  const eim_TmplImage<ebs_Complex>* complex =
      imageA.imageType() == eim_COMPLEX_IMAGE ? eim_storageOf<ebs_Complex>(imageA) : nullptr;
  const eim_TmplImage<ebs_AbsPhase>* polar =
      imageA.imageType() == eim_ABS_PHASE_IMAGE ? eim_storageOf<ebs_AbsPhase>(imageA) : nullptr;
  size(imageA.width(), imageA.height());
  if (complex == nullptr && polar == nullptr) {
    throw ert_Error("%s: this copy function is only allowed for comlex and absPhase image arguments",
                    function);
  }
  // Unlike import, no range is mapped: components are truncated and wrapped.
  auto plain = [](float vA) { return lowByte(ebs_truncToInt32(vA)); };
  eim_ByteImage result;
  result.size(imageA.width(), imageA.height());
  bool known = complex != nullptr ? eim_convertComponents(*complex, typeA, result.pixels(), plain)
                                  : eim_convertComponents(*polar, typeA, result.pixels(), plain);
  if (!known) throw ert_Error("%s: conversion type not supported", function);
  *this = result;
}

eim_ByteImage& eim_ByteImage::import(const eim_TmplImage<int16>& imageA, float minA, float maxA) {
  const float scale = scaleOf(minA, maxA,
                              "eim_ByteImage& eim_ByteImage::import( const eim_ShortImage& "
                              "imageA, float minA, float maxA )");
  // Values outside [minA, maxA] wrap rather than clip, as in the complex import's example.
  convertValues(imageA, [minA, scale](int16 vA) {
    return lowByte(ebs_truncToInt32((static_cast<float>(vA) - minA) * scale));
  });
  return *this;
}

eim_ByteImage& eim_ByteImage::import(const eim_TmplImage<float>& imageA, float minA, float maxA) {
  const float scale = scaleOf(minA, maxA,
                              "eim_ByteImage& eim_ByteImage::import( const eim_FloatImage& "
                              "imageA, float minA, float maxA )");
  convertValues(imageA, [minA, scale](float vA) {
    return lowByte(ebs_truncToInt32((vA - minA) * scale));
  });
  return *this;
}

// Byte images compare by pixels; other images go through the general image comparison.
bool eim_ByteImage::operator==(const eim_ByteImage& imageA) const { return samePixels(imageA); }

bool eim_ByteImage::operator==(const eim_Image& imageA) const { return sameImage(imageA); }

bool eim_ByteImage::operator==(const ebs_Object& objectA) const {
  return eim_Image::operator==(objectA);
}

eim_Image& eim_ByteImage::operator+=(const eim_Image& imageA) {
  combineBytes(*this, *this, imageA, kByteAdd,
               "eim_Image& eim_ByteImage::operator+=( const eim_Image& imageA ): sizes do not fit",
               "eim_Image& eim_ByteImage::operator+=( const eim_Image& imageA ): attempt to add an "
               "unknown type");
  return *this;
}

eim_Image& eim_ByteImage::operator-=(const eim_Image& imageA) {
  combineBytes(
      *this, *this, imageA, kByteSubtract,
      "eim_Image& eim_ByteImage::operator-=( const eim_Image& imageA ): sizes do not fit",
      "eim_Image& eim_ByteImage::operator-=( const eim_Image& imageA ): attempt to subtract "
      "an unknown type");
  return *this;
}

eim_Image& eim_ByteImage::operator*=(const eim_Image& imageA) {
  combineBytes(
      *this, *this, imageA, kByteMultiply,
      "eim_Image& eim_ByteImage::operator*=( const eim_Image& imageA ): sizes do not fit",
      "eim_Image& eim_ByteImage::operator*=( const eim_Image& imageA ): attempt to multiply "
      "with an unknown type");
  return *this;
}

eim_ByteImage eim_ByteImage::operator+(const eim_Image& imageA) const {
  eim_ByteImage result;
  combineBytes(
      result, *this, imageA, kByteAdd,
      "eim_ByteImage eim_ByteImage::operator+( const eim_Image& imageA ) const: sizes do not "
      "fit",
      "eim_ByteImage eim_ByteImage::operator+( const eim_Image& imageA ) const: attempt to add "
      "an unknown type");
  return result;
}

eim_ByteImage eim_ByteImage::operator-(const eim_Image& imageA) const {
  eim_ByteImage result;
  combineBytes(
      result, *this, imageA, kByteDifference,
      "eim_ByteImage eim_ByteImage::operator-( const eim_Image& imageA ) const: sizes do not "
      "fit",
      "eim_ByteImage eim_ByteImage::operator-( const eim_Image& imageA ) const: attempt to "
      "subtract an unknown type");
  return result;
}

eim_ByteImage eim_ByteImage::operator*(const eim_Image& imageA) const {
  eim_ByteImage result;
  combineBytes(
      result, *this, imageA, kByteMultiply,
      "eim_ByteImage eim_ByteImage::operator*( const eim_Image& imageA ) const: sizes do not "
      "fit",
      "eim_ByteImage eim_ByteImage::operator*( const eim_Image& imageA ) const: attempt to "
      "multiply with an unknown type");
  return result;
}

eim_ByteImage& eim_ByteImage::operator+=(uint8 valueA) {
  uint8* p = pixels();
  // Adding wraps: 250 + 10 gives 4.
  for (int32 i = 0; i < size(); ++i) p[i] = static_cast<uint8>(p[i] + valueA);
  return *this;
}

eim_ByteImage eim_ByteImage::operator+(uint8 valueA) const {
  eim_ByteImage result(*this);
  return result += valueA;
}

eim_ByteImage& eim_ByteImage::operator*=(float factorA) {
  uint8* p = pixels();
  for (int32 i = 0; i < size(); ++i) {
    // Each pixel is scaled in float, truncated and wrapped, so factor 2 turns 200 into 144.
    p[i] = lowByte(ebs_truncToInt32(static_cast<float>(p[i]) * factorA));
  }
  return *this;
}

eim_ByteImage eim_ByteImage::operator*(float factorA) const {
  eim_ByteImage result(*this);
  return result *= factorA;
}

const ebs_ClassId& eim_ByteImage::pid() const { return eim_byteImageRow(); }

// ---------------------------------------------------------------------------
// Values

eim_ByteImage& eim_ByteImage::init(uint8 valueA) {
  fill(valueA);
  return *this;
}

uint8 eim_ByteImage::max() const { return maxPixel(); }

uint8 eim_ByteImage::min() const { return minPixel(); }

void eim_ByteImage::range(uint8& minA, uint8& maxA) const { pixelRange(minA, maxA); }

// ---------------------------------------------------------------------------
// Section copies

eim_Image& eim_ByteImage::copy(const eim_Image& imageA, const ets_IntRect& sectionA) {
  const char* function =
      "void eim_ByteImage::copy( const eim_Image& imageA, const ets_IntRect& sectionA )";
  // A self-copy is refused here because the resize below would change the source before it is
  // read.
  if (&imageA == this) throw ert_Error("%s: destination and source is the same image", function);
  int32 w = 0;
  int32 h = 0;
  eim_sectionSize(sectionA, function, w, h);
  // The image takes the section's size, and the section is pasted at the origin.
  size(w, h);
  return copy(0, 0, imageA, sectionA);
}

eim_Image& eim_ByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  return copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

eim_Image& eim_ByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  return copy(posA.xE, posA.yE, imageA);
}

eim_Image& eim_ByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                               const ets_IntRect& sectionA) {
  return copy(posA.xE, posA.yE, imageA, sectionA);
}

eim_Image& eim_ByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                               const ets_IntRect& sectionA) {
  // Pasting from itself goes through a copy, so overlapping areas read the unchanged pixels.
  if (&imageA == this) {
    eim_ByteImage clone(*this);
    return copy(xA, yA, clone, sectionA);
  }
  // The window is the part of the section that lands inside this image; when none of it does,
  // nothing is pasted.
  const eim_PasteWindow window = eim_pasteWindow(xA, yA, sectionA, width(), height());
  if (window.empty()) return *this;
  const eim_TmplImage<uint8>* bytes =
      imageA.pid().is(eim_byteImageRow()) ? eim_storageOf<uint8>(imageA) : nullptr;
  const eim_TmplImage<float>* floats =
      imageA.pid().is(eim_classIdArrG[0x09]) ? eim_storageOf<float>(imageA) : nullptr;
  // Only byte and float storage can be pasted; other sources raise ert_NotImplementedError.
  if (bytes == nullptr && floats == nullptr) {
    throw ert_NotImplementedError(
        "void eim_ByteImage::copy( int32 xA, int32 yA, const eim_Image& imageA, const "
        "ets_IntRect& sectionA ): cannot copy from '%s'",
        imageA.pid().name());
  }
  // A source with no pixels leaves this image unchanged, after the type check.
  if (imageA.width() == 0 || imageA.height() == 0) return *this;
  if (bytes != nullptr) {
    eim_pasteSection(pixels(), width(), window, bytes->arrPtr(), bytes->widthE, bytes->heightE,
                     [](uint8 vA) { return vA; });
  } else {
    eim_pasteSection(pixels(), width(), window, floats->arrPtr(), floats->widthE, floats->heightE,
                     [](float vA) { return lowByte(ebs_truncToInt32(vA)); });
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Painting

void eim_ByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  // An empty image draws nothing.
  if (size() == 0) return;
  egr_Bitmap bitmap;
  bitmap.init(const_cast<uint8*>(pixels()), egr_BYTE_GRAY, width(), height(), 0);
  graphicsA.drawBitmap(xA, yA, width(), height(), bitmap, 0, 0, width(), height());
}

void eim_ByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                          int32 heightA) const {
  eim_ByteImage scaled;
  // Painting at another size rescales into a temporary image first.
  scaled.rescale(*this, widthA, heightA);
  scaled.paint(graphicsA, xA, yA);
}

// ---------------------------------------------------------------------------
// Stream record

esm_OutStream& eim_ByteImage::write(esm_OutStream& outA) const {
  // Picture formats from TIFF through PGM are written as a gray bitmap in place of the record.
  if (outA.ioType() >= esm_IO_TIFF && outA.ioType() <= esm_IO_PGM) {
    egr_Bitmap bitmap;
    bitmap.init(egr_BYTE_GRAY, 0, 0, bitmap.alignExp());
    convertTo(bitmap);
    return bitmap.write(outA);
  }
  eim_Image::write(outA);
  ebs_version(outA, pid(), kByteImageVersion, false);
  // Text records always hold the compression type followed by plain rows, whatever the type is.
  if (outA.ascii()) {
    outA.write("compression type = ");
    outA << compressionTypeE;
    outA.write('\n');
    eim_writeSize(outA, width(), height());
    eim_writeRows(outA, pixels(), width(), height(), false,
                  [](esm_OutStream& sA, uint8 vA) { sA.write(static_cast<int32>(vA)); });
    return outA;
  }
  outA.write(static_cast<uint8>(compressionTypeE));
  // In binary, any type other than uncompressed writes the patch form after the compression byte.
  if (compressionTypeE != eim_UNCOMPRESSED) return writeCompressed(outA, compressionTypeE);
  eim_writeSize(outA, width(), height());
  eim_writePixels(outA, pixels(), size(),
                  "esm_OutStream& eim_ByteImage::write( esm_OutStream& outA ) const");
  return outA;
}

namespace {

const char* const kReadFunction = "esm_InStream& eim_ByteImage::read( esm_InStream& inA )";

}  // namespace

esm_InStream& eim_ByteImage::read(esm_InStream& inA) {
  if (inA.ioType() >= esm_IO_TIFF && inA.ioType() <= esm_IO_PPM) {
    egr_Bitmap bitmap;
    bitmap.read(inA);
    *this = bitmap;
    return inA;
  }
  eim_Image::read(inA);
  int32 version = 0;
  // Old-header binary2 records carry a 16-bit version in place of the usual version header.
  if (!inA.ascii() && inA.oldHeader() && inA.ioType() == esm_IO_BINARY2) {
    int16 oldVersion = 0;
    inA.read(oldVersion);
    version = oldVersion;
  } else {
    version = ebs_version(inA, pid(), kByteImageVersion, false);
  }
  if (inA.ascii()) {
    if (version >= 101) {
      inA.check("compression type =");
      inA >> compressionTypeE;
    }
    eim_readSize(inA, *this, 1, kReadFunction);
    eim_readRows(inA, pixels(), width(), height(), false, esm_ByteAsShort::read);
    return inA;
  }
  // A compression byte is present from version 101, and in every binary2 record. Binary2 records
  // below 101 are always read as patches, whatever the byte says.
  if (version >= 101 || inA.ioType() == esm_IO_BINARY2) {
    uint8 compression = 0;
    inA.read(compression);
    compressionTypeE = static_cast<eim_CompressionType>(compression);
    if (version < 101 || compressionTypeE != eim_UNCOMPRESSED) return readCompressed(inA);
  }
  eim_readSize(inA, *this, 1, kReadFunction);
  eim_readPixels(inA, pixels(), size(), kReadFunction);
  return inA;
}

esm_OutStream& eim_ByteImage::writeCompressed(esm_OutStream& outA,
                                              eim_CompressionType compressionTypeA) const {
  // The patch form stores the sides as int16, so 32767 is the largest side it accepts.
  if (width() > 32767 || height() > 32767) {
    throw ert_RangeError(
        "esm_OutStream& eim_ByteImage::writeCompressed( esm_OutStream& outA, eim_CompressionType "
        "compressionTypeA ) const : a %i x %i image does not fit the patch form",
        width(), height());
  }
  outA.write(static_cast<int16>(width()));
  outA.write(static_cast<int16>(height()));
  if (compressionTypeA != eim_4x4_PATCH) {
    ebs_String name = eim_string(compressionTypeA);
    throw ert_Error(
        "esm_OutStream& eim_ByteImage::writeCompressed( esm_OutStream& outA, eim_CompressionType "
        "compressionTypeA ) const : unsupported compression type '%s'",
        name.cStr());
  }
  const int32 w = width();
  const int32 h = height();
  // Edge blocks cover what is left: a 10-pixel width gives three blocks across, the last two
  // pixels wide.
  const int64 blocks = static_cast<int64>((w + 3) / 4) * ((h + 3) / 4);
  ebs_ByteArr data;
  // 18 bytes is the most a block can take: two header bytes and 16 pixels of 8 bits; the array is
  // cut to the bytes used afterwards.
  data.size(static_cast<int32>(18 * blocks), false);
  int32 used = 0;
  const uint8* p = pixels();
  for (int32 by = 0; by < h; by += 4) {
    const int32 bh = std::min(4, h - by);
    for (int32 bx = 0; bx < w; bx += 4) {
      const int32 bw = std::min(4, w - bx);
      uint8 low = 255;
      uint8 high = 0;
      for (int32 y = by; y < by + bh; ++y) {
        for (int32 x = bx; x < bx + bw; ++x) {
          low = std::min(low, p[y * w + x]);
          high = std::max(high, p[y * w + x]);
        }
      }
      // A block holding 10, 12, 13 and 17 has low 10 and spread 7, so 3 bits per pixel.
      const int32 bits = bitCount(high - low);
      data[used++] = static_cast<uint8>(bits);
      data[used++] = low;
      uint32 accumulator = 0;
      int32 pending = 0;
      for (int32 y = by; y < by + bh; ++y) {
        for (int32 x = bx; x < bx + bw && bits > 0; ++x) {
          // Offsets are packed highest bit first, row by row; the 3-bit offsets 0, 2, 3 and 7 fill
          // 12 bits.
          accumulator = (accumulator << bits) | static_cast<uint32>(p[y * w + x] - low);
          pending += bits;
          // Whole bytes leave the accumulator as soon as they fill, so fewer than 8 bits stay
          // pending before each shift and no unwritten bit is lost.
          while (pending >= 8) {
            pending -= 8;
            data[used++] = static_cast<uint8>(accumulator >> pending);
          }
        }
      }
      // A block's last bits are left-aligned and zero-padded into one byte, so each block starts
      // on a byte boundary: the 12 bits above take two bytes.
      if (pending > 0) data[used++] = static_cast<uint8>(accumulator << (8 - pending));
    }
  }
  data.size(used, true);
  data.writeData(outA);
  return outA;
}

esm_InStream& eim_ByteImage::readCompressed(esm_InStream& inA) {
  int16 width = 0;
  int16 height = 0;
  inA.read(width);
  inA.read(height);
  eim_checkImageSize(width, height,
                     "esm_InStream& eim_ByteImage::readCompressed( esm_InStream& inA )");
  // The block grid must match the one writeCompressed used, with smaller blocks at the right and
  // bottom edges.
  const int32 blocksAcross = (width + 3) / 4;
  const int32 blocksDown = (height + 3) / 4;
  // The byte array's count and two header bytes per block must follow.
  esm_checkArrSize(inA, blocksAcross * blocksDown * 2 + 4, 1);
  // The image is sized before the compression type is checked, so a refused type leaves it at the
  // record's size.
  size(width, height);
  if (compressionTypeE != eim_4x4_PATCH) {
    ebs_String name = eim_string(compressionTypeE);
    throw ert_Error(
        "esm_InStream& eim_ByteImage::readCompressed( esm_InStream& inA ): unsupported "
        "compression type '%s'",
        name.cStr());
  }
  ebs_ByteArr data;
  data.readData(inA);
  int32 used = 0;
  uint8* p = pixels();
  for (int32 by = 0; by < height; by += 4) {
    const int32 bh = std::min(4, height - by);
    for (int32 bx = 0; bx < width; bx += 4) {
      const int32 bw = std::min(4, width - bx);
      // Every block header and every block's packed bits are checked against the data's length
      // before they are read, so short or inconsistent data stops with a parse error.
      checkPatchData(inA, used + 2 <= data.size(), "the patch data ends inside a block header");
      const int32 bits = data[used++];
      const uint8 low = data[used++];
      checkPatchData(inA, bits <= 8, "a block has a bit count above 8");
      // A 4 x 4 block of 3-bit offsets needs (48 + 7) / 8 = 6 bytes.
      const int32 bytes = (bw * bh * bits + 7) / 8;
      checkPatchData(inA, used + bytes <= data.size(), "the patch data ends inside a block");
      uint32 accumulator = 0;
      int32 available = 0;
      for (int32 y = by; y < by + bh; ++y) {
        for (int32 x = bx; x < bx + bw; ++x) {
          uint32 value = 0;
          if (bits > 0) {
            // Whole bytes are pulled in until bits are available, and offsets are taken from the
            // top as they were packed. Leftover bits of a block's last byte are dropped with the
            // accumulator when the next block starts.
            while (available < bits) {
              accumulator = (accumulator << 8) | data[used++];
              available += 8;
            }
            available -= bits;
            value = (accumulator >> available) & ((1u << bits) - 1);
          }
          // A block with 0 bits is filled with its low value.
          p[y * width + x] = static_cast<uint8>(low + value);
        }
      }
    }
  }
  return inA;
}

// ---------------------------------------------------------------------------
// eim_ByteImagePtr

eim_ByteImagePtr& eim_ByteImagePtr::operator=(ebs_Object* objectA) {
  // A null object empties the pointer.
  if (objectA == nullptr) {
    ert_TmplPtr<eim_ByteImage>::free();
    return *this;
  }
  eim_ByteImage* image =
      const_cast<eim_ByteImage*>(ebs_objectAs<eim_ByteImage>(*objectA, eim_byteImageRow()));
  // Any object that is not a byte image is refused with an error naming its class.
  if (image == nullptr) {
    throw ert_Error(
        "eim_ByteImagePtr& eim_ByteImagePtr::operator=( ebs_Object* byteImageCPtrA ): referenced "
        "object '%s' is not eim_ByteImage",
        objectA->pid().name());
  }
  ptr(image);
  return *this;
}
