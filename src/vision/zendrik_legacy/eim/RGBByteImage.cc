/*
 * Implements a colour image of packed red, green and blue bytes on the pixel-image template.
 * Assignment converts from colour, gray and segmented luminance-plus-chroma images, and through
 * eim_assignObject also from pre-images and bitmaps. Conversion to bitmaps covers gray, 555, 565
 * and 32-bit pixel types. Arithmetic saturates channel by channel through combineColors and
 * perChannel. Imports build pixels from single planes, three planes or luminance plus chroma.
 * Painting converts to a bitmap, section copies paste through a clipped window, and file formats
 * from TIFF to PPM are read and written through a bitmap instead of the record.
 */
#include "vision/zendrik_legacy/eim/RGBByteImage.h"

#include <algorithm>
#include <vector>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/PreImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"

// Pixels are treated as packed three-byte triples; a padded struct would fail to compile here.
static_assert(sizeof(ebs_RGBByte) == 3, "colours are stored as three bytes");

namespace {

// The record version, passed to ebs_version on both write and read.
constexpr int32 kRGBByteImageVersion = 100;

// Results are kept within 0..255; for example 200 + 100 becomes 255 and 10 - 20 becomes 0.
uint8 clampByte(int32 valueA) {
  return static_cast<uint8>(valueA < 0 ? 0 : (valueA > 255 ? 255 : valueA));
}

// Channel by channel.
template <class Op>
ebs_RGBByte perChannel(const ebs_RGBByte& aA, const ebs_RGBByte& bA, Op opA) {
  // The operation is applied to red, green and blue separately.
  return ebs_RGBByte(opA(aA.rE, bA.rE), opA(aA.gE, bA.gE), opA(aA.bE, bA.bE));
}

// The channels are widened to int32 so the sum and difference cannot wrap before the clamp.
uint8 saturatedSum(uint8 aA, uint8 bA) { return clampByte(int32{aA} + bA); }
uint8 saturatedDifference(uint8 aA, uint8 bA) { return clampByte(int32{aA} - bA); }

// resultA = leftA (op) rightA for a colour image of the same size; the size
// test comes before the type test.
template <class Op>
void combineColors(eim_RGBByteImage& resultA, const eim_RGBByteImage& leftA,
                   const eim_Image& rightA, Op opA, const char* signatureA,
                   const char* unhandledA) {
  // Size is checked before type, so a mismatched image of a wrong type reports the size error.
  if (rightA.width() != leftA.width() || rightA.height() != leftA.height()) {
    throw ert_RangeError("%s: sizes do not fit", signatureA);
  }
  const eim_TmplImage<ebs_RGBByte>* right =
      rightA.imageType() == eim_RGB_BYTE_IMAGE ? eim_storageOf<ebs_RGBByte>(rightA) : nullptr;
  if (right == nullptr) throw ert_Error("%s: %s", signatureA, unhandledA);
  // Each index is read before it is written, so the result may be the left image itself, as in +=
  // and -=.
  resultA.size(leftA.width(), leftA.height());
  for (int32 i = 0; i < leftA.size(); ++i) {
    resultA.pixels()[i] = perChannel(leftA.pixels()[i], (*right)[i], opA);
  }
}

const char* const kAddSignature = "eim_Image& eim_RGBByteImage::operator+=( const eim_Image& imageA )";
const char* const kSubtractSignature =
    "eim_Image& eim_RGBByteImage::operator-=( const eim_Image& imageA )";
const char* const kAddUnhandled = "attempt to add an unhandled type";
const char* const kSubtractUnhandled = "attempt to subtract an unhandled type";

}  // namespace

// The copy goes through the image assignment below; the self-assignment test there cannot trigger
// during construction.
eim_RGBByteImage::eim_RGBByteImage(const eim_RGBByteImage& imageA)
    : ert_RefCounter(), eim_PixelImage<ebs_RGBByte, eim_RGB_BYTE_IMAGE>(imageA) {
  *this = static_cast<const eim_Image&>(imageA);
}

eim_RGBByteImage::eim_RGBByteImage(const eim_Image& imageA) { *this = imageA; }

eim_RGBByteImage::eim_RGBByteImage(const ebs_Object& objectA) { *this = objectA; }

// Sizes first, then sets the shrink flag.
eim_RGBByteImage::eim_RGBByteImage(int32 widthA, int32 heightA, bool shrinkA) {
  size(widthA, heightA);
  shrink(shrinkA);
}

eim_RGBByteImage& eim_RGBByteImage::operator=(const eim_RGBByteImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_RGBByteImage::operator=(const eim_Image& imageA) {
  // Without this early return, the base-class copy would run on the image's own state.
  if (this == &imageA) return *this;
  eim_Image::operator=(imageA);
  const char* unhandled =
      "eim_Image& eim_RGBByteImage::operator=( const eim_Image& imageA ): attempt to copy an "
      "unhandled type";
  switch (imageA.imageType()) {
    case eim_RGB_BYTE_IMAGE:
      copyPixels(eim_storage<ebs_RGBByte>(imageA, unhandled));
      return *this;
    case eim_BYTE_IMAGE: {
      const eim_TmplImage<uint8>& gray = eim_storage<uint8>(imageA, unhandled);
      size(gray.widthE, gray.heightE);
      // Gray is copied to all three channels, so 7 becomes (7, 7, 7).
      for (int32 i = 0; i < size(); ++i) pixels()[i] = ebs_RGBByte(gray[i], gray[i], gray[i]);
      return *this;
    }
    case eim_SEGM_LC_BYTE_IMAGE:
      break;
    default:
      throw ert_Error("%s", unhandled);
  }
  // The type code alone does not prove the class; a failed cast raises the same error.
  const eim_SegmLCByteImage* segmented = dynamic_cast<const eim_SegmLCByteImage*>(&imageA);
  if (segmented == nullptr) throw ert_Error("%s", unhandled);
  const int32 n = segmented->log2SizeRatio();
  const int32 w = segmented->width();
  const int32 h = segmented->height();
  const eim_UVByteImage& uv = segmented->uvImage();
  // Aligned means no chroma offset and a chroma plane exactly 2^n times smaller in each direction.
  // Example: w = 640 with n = 1 needs a 320-wide plane. The int64 shifts cannot overflow.
  const bool aligned = segmented->uvOffsetX() == 0 && segmented->uvOffsetY() == 0 &&
                       static_cast<int64>(uv.width()) << n == w &&
                       static_cast<int64>(uv.height()) << n == h;
  size(w, h);
  const uint8* luminance = segmented->yImage().pixels();
  if (aligned) {
    // The chroma terms of each pair serve its whole 2^n x 2^n block.
    std::vector<eim_ChromaTerms> terms;
    terms.reserve(static_cast<size_t>(uv.width()));
    ebs_RGBByte* out = pixels();
    for (int32 y = 0; y < h; ++y) {
      // Terms are rebuilt only when y enters a new block row. With n = 1 that happens at rows 0,
      // 2, 4 and so on, and x >> n picks the terms for each column.
      if (y == 0 || (y >> n) != ((y - 1) >> n)) {
        const ebs_UVByte* row = uv.pixels() + static_cast<int64>(y >> n) * uv.width();
        terms.clear();
        for (int32 cx = 0; cx < uv.width(); ++cx) terms.emplace_back(row[cx]);
      }
      const uint8* in = luminance + static_cast<int64>(y) * w;
      for (int32 x = 0; x < w; ++x) *out++ = terms[x >> n].colour(in[x]);
    }
    return *this;
  }
  // Chroma brought to full resolution (the plane then covers the luminance).
  eim_SegmLCByteImage full(*segmented);
  full.log2SizeRatio(0, UVSampleFast);
  const eim_UVByteImage& fullUV = full.uvImage();
  if (fullUV.width() < w || fullUV.height() < h) throw ert_Error("%s", unhandled);
  for (int32 y = 0; y < h; ++y) {
    // Chroma rows are indexed by the plane's own width, which may exceed w.
    const ebs_UVByte* row = fullUV.pixels() + static_cast<int64>(y) * fullUV.width();
    for (int32 x = 0; x < w; ++x) {
      const int64 i = static_cast<int64>(y) * w + x;
      pixels()[i] = eim_yuvToRgb(luminance[i], row[x]);
    }
  }
  return *this;
}

ebs_Object& eim_RGBByteImage::operator=(const ebs_Object& objectA) {
  // Colour images can take bitmaps, so bitmap objects are accepted as well as images and
  // pre-images.
  return eim_assignObject(*this, objectA, &eim_PreImage::getRGBByteImage,
                          "ebs_Object& eim_RGBByteImage::operator=( const ebs_Object& objectA )",
                          "eim_RGBByteImage");
}

eim_RGBByteImage& eim_RGBByteImage::operator=(const egr_Bitmap& bitmapA) {
  const egr_PixelType type = bitmapA.pixelType();
  // The range check relies on the enum order from BIT_MASK to LONG_ARGB; types outside it raise
  // before the image is resized.
  if (type < egr_BIT_MASK || type > egr_LONG_ARGB) {
    ebs_String name = egr_string(type);
    throw ert_NotImplementedError(
        "eim_RGBByteImage& eim_RGBByteImage::operator=( const egr_Bitmap& bitmapA ): assignment "
        "of bitmap of pixel type '%s' is not implemented",
        name.cStr());
  }
  size(bitmapA.width(), bitmapA.height());
  ebs_RGBByte* out = pixels();
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    for (int32 x = 0; x < bitmapA.width(); ++x) {
      const uint32 w = bitmapA.pixel(x, y);
      switch (type) {
        case egr_BIT_MASK: {
          // Any nonzero mask pixel becomes white.
          const uint8 value = w != 0 ? 255 : 0;
          *out++ = ebs_RGBByte(value, value, value);
          break;
        }
        case egr_BYTE_GRAY:
          *out++ = ebs_RGBByte(static_cast<uint8>(w), static_cast<uint8>(w), static_cast<uint8>(w));
          break;
        case egr_SHORT_555_RGB:
          *out++ = ebs_RGBByte((w >> 7) & 0xF8, (w >> 2) & 0xF8, (w << 3) & 0xFF);
          break;
        case egr_SHORT_565_RGB:
          *out++ = ebs_RGBByte((w >> 8) & 0xF8, (w >> 3) & 0xFC, (w << 3) & 0xFF);
          break;
        default:
          *out++ = ebs_RGBByte((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
          break;
      }
    }
  }
  return *this;
}

egr_Bitmap& eim_RGBByteImage::convertTo(egr_Bitmap& bitmapA) const {
  // The bitmap keeps its pixel type and alignment exponent and is re-initialised only when the
  // size differs.
  if (bitmapA.width() != width() || bitmapA.height() != height()) {
    bitmapA.init(bitmapA.pixelType(), width(), height(), bitmapA.alignExp());
  }
  const egr_PixelType type = bitmapA.pixelType();
  // Unlike import, BIT_MASK is refused here.
  if (type <= egr_BIT_MASK || type > egr_LONG_ARGB) {
    ebs_String name = egr_string(type);
    throw ert_NotImplementedError(
        "egr_Bitmap& eim_RGBByteImage::convertTo( egr_Bitmap& bitmapA ) const: export of image to "
        "pixeltype '%s' is not implemented",
        name.cStr());
  }
  const ebs_RGBByte* in = pixels();
  for (int32 y = 0; y < height(); ++y) {
    for (int32 x = 0; x < width(); ++x, ++in) {
      const uint32 r = in->rE;
      const uint32 g = in->gE;
      const uint32 b = in->bE;
      switch (type) {
        case egr_BYTE_GRAY:
          bitmapA.pixel(x, y, ebs_luminance(r, g, b));
          break;
        case egr_SHORT_555_RGB:
          // The inverse of the import: (248, 248, 248) packs to 0x7C00 | 0x3E0 | 0x1F = 0x7FFF.
          bitmapA.pixel(x, y, ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
          break;
        case egr_SHORT_565_RGB:
          bitmapA.pixel(x, y, ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
          break;
        default:
          // The top byte stays zero for 32-bit types.
          bitmapA.pixel(x, y, (r << 16) | (g << 8) | b);
          break;
      }
    }
  }
  return bitmapA;
}

bool eim_RGBByteImage::operator==(const eim_RGBByteImage& imageA) const {
  return samePixels(imageA);
}

bool eim_RGBByteImage::operator==(const eim_Image& imageA) const { return sameImage(imageA); }

// ---------------------------------------------------------------------------
// Arithmetic

eim_Image& eim_RGBByteImage::operator+=(const eim_Image& imageA) {
  combineColors(*this, *this, imageA, saturatedSum, kAddSignature, kAddUnhandled);
  return *this;
}

eim_Image& eim_RGBByteImage::operator-=(const eim_Image& imageA) {
  combineColors(*this, *this, imageA, saturatedDifference, kSubtractSignature, kSubtractUnhandled);
  return *this;
}

eim_RGBByteImage eim_RGBByteImage::operator+(const eim_Image& imageA) const {
  eim_RGBByteImage result;
  // The empty result is sized inside combineColors.
  combineColors(result, *this, imageA, saturatedSum,
                "eim_RGBByteImage eim_RGBByteImage::operator+( const eim_Image& imageA ) const",
                kAddUnhandled);
  return result;
}

eim_RGBByteImage eim_RGBByteImage::operator-(const eim_Image& imageA) const {
  eim_RGBByteImage result;
  combineColors(result, *this, imageA, saturatedDifference,
                "eim_RGBByteImage eim_RGBByteImage::operator-( const eim_Image& imageA ) const",
                kSubtractUnhandled);
  return result;
}

eim_RGBByteImage& eim_RGBByteImage::operator+=(const ebs_RGBByte& colorA) {
  // Saturating, so (250, 10, 0) plus (10, 10, 10) gives (255, 20, 10).
  for (int32 i = 0; i < size(); ++i) pixels()[i] = perChannel(pixels()[i], colorA, saturatedSum);
  return *this;
}

eim_RGBByteImage eim_RGBByteImage::operator+(const ebs_RGBByte& colorA) const {
  eim_RGBByteImage result(*this);
  return result += colorA;
}

eim_RGBByteImage& eim_RGBByteImage::operator*=(float factorA) {
  // The second argument is ignored; perChannel receives the pixel twice only to fit its signature.
  // Example: 200 * 1.5 = 300, which is clamped to 255.
  auto scaled = [factorA](uint8 aA, uint8) {
    return clampByte(ebs_truncToInt32(static_cast<float>(aA) * factorA));
  };
  for (int32 i = 0; i < size(); ++i) pixels()[i] = perChannel(pixels()[i], pixels()[i], scaled);
  return *this;
}

eim_RGBByteImage eim_RGBByteImage::operator*(float factorA) const {
  eim_RGBByteImage result(*this);
  return result *= factorA;
}

// ---------------------------------------------------------------------------
// Imports

eim_RGBByteImage& eim_RGBByteImage::import(ebs_ColorType typeA, const eim_ByteImage& imageA) {
  // An empty image takes the plane's size and the default colour before the channel is written.
  if (size() == 0) {
    size(imageA.width(), imageA.height());
    fill(ebs_RGBByte());
  }
  if (width() != imageA.width() || height() != imageA.height()) {
    throw ert_RangeError(
        "eim_RGBByteImage::import( ebs_ColorType, const eim_ByteImage& ): size of this image (%d "
        "x %d) is not the same as size of color image (%d x %d)",
        width(), height(), imageA.width(), imageA.height());
  }
  for (int32 i = 0; i < size(); ++i) {
    const uint8 g = imageA.pixels()[i];
    ebs_RGBByte& p = pixels()[i];
    switch (typeA) {
      case ebs_BLUE:
        p.bE = g;
        break;
      case ebs_GREEN:
        p.gE = g;
        break;
      case ebs_RED:
        p.rE = g;
        break;
      case ebs_LUMINANCE:
        p = ebs_RGBByte(g, g, g);
        break;
      default:
        // Other colour types return at the first pixel and write nothing, though an empty image
        // has already been sized and filled.
        return *this;
    }
  }
  return *this;
}

eim_RGBByteImage& eim_RGBByteImage::import(const eim_ByteImage& redA, const eim_ByteImage& greenA,
                                           const eim_ByteImage& blueA) {
  // All three planes must match; on a mismatch nothing changes.
  if (redA.width() != greenA.width() || redA.width() != blueA.width() ||
      redA.height() != greenA.height() || redA.height() != blueA.height()) {
    throw ert_RangeError(
        "import( const eim_ByteImage&, const eim_ByteImage&, const eim_ByteImage& ): ByteImages "
        "have different sizes ( %d x %d, %d x %d, %d x %d )",
        redA.width(), redA.height(), greenA.width(), greenA.height(), blueA.width(),
        blueA.height());
  }
  size(redA.width(), redA.height());
  for (int32 i = 0; i < size(); ++i) {
    pixels()[i] = ebs_RGBByte(redA.pixels()[i], greenA.pixels()[i], blueA.pixels()[i]);
  }
  return *this;
}

eim_RGBByteImage& eim_RGBByteImage::import(const eim_ByteImage& yA, const eim_UVByteImage& uvA) {
  // The chroma plane must have full resolution here, unlike in the segmented assignment.
  if (yA.width() != uvA.width() || yA.height() != uvA.height()) {
    throw ert_RangeError(
        "eim_RGBByteImage::import( const eim_ByteImage&, const eim_UVByteImage& ): images have "
        "different sizes: ( %d, %d ) != ( %d, %d )",
        yA.width(), yA.height(), uvA.width(), uvA.height());
  }
  size(yA.width(), yA.height());
  for (int32 i = 0; i < size(); ++i) pixels()[i] = eim_yuvToRgb(yA.pixels()[i], uvA.pixels()[i]);
  return *this;
}

eim_RGBByteImage& eim_RGBByteImage::init(const ebs_RGBByte& colorA) {
  fill(colorA);
  return *this;
}

const ebs_ClassId& eim_RGBByteImage::pid() const { return eim_classIdArrG[0x13]; }

// ---------------------------------------------------------------------------
// Painting, section copies, mirrors

void eim_RGBByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  // An empty image paints nothing.
  if (size() == 0) return;
  egr_Bitmap bitmap;
  convertTo(bitmap);
  graphicsA.drawBitmap(xA, yA, width(), height(), bitmap, 0, 0, width(), height());
}

void eim_RGBByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                             int32 heightA) const {
  if (size() == 0) return;
  eim_RGBByteImage scaled;
  // A rescaled copy at the requested size is painted at its own size.
  scaled.rescale(*this, widthA, heightA);
  scaled.paint(graphicsA, xA, yA);
}

eim_Image& eim_RGBByteImage::copy(const eim_Image& imageA, const ets_IntRect& sectionA) {
  const char* function = "eim_RGBByteImage::copy( const eim_Image&, const ets_IntRect& )";
  // Self-copy is refused before the image is resized to the section.
  if (&imageA == this) throw ert_Error("%s: destination and source is the same image", function);
  int32 w = 0;
  int32 h = 0;
  // The section's size becomes this image's size, and the pixels are then pasted at the origin.
  eim_sectionSize(sectionA, function, w, h);
  size(w, h);
  return copy(0, 0, imageA, sectionA);
}

eim_Image& eim_RGBByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  return copy(posA.xE, posA.yE, imageA);
}

eim_Image& eim_RGBByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                                  const ets_IntRect& sectionA) {
  // An empty source returns before the self test.
  if (imageA.size() == 0) return *this;
  if (&imageA == this) {
    throw ert_Error(
        "eim_RGBByteImage::copy( int32 xA, int32, const eim_Image&, const ets_IntRect& ): "
        "destination and source is the same image");
  }
  // The section is clipped against this image; when nothing overlaps, a warning is issued and the
  // image is left unchanged.
  const eim_PasteWindow window = eim_pasteWindow(xA, yA, sectionA, width(), height());
  if (window.empty()) {
    ert_warning(
        "eim_RGBByteImage::copy( int32, int32, const eim_Image& ): no section shared by "
        "destination and source rectangle");
    return *this;
  }
  // Only colour sources are accepted.
  const eim_TmplImage<ebs_RGBByte>* source =
      imageA.imageType() == eim_RGB_BYTE_IMAGE ? eim_storageOf<ebs_RGBByte>(imageA) : nullptr;
  if (source == nullptr) {
    throw ert_Error(
        "eim_RGBByteImage::copy( const eim_Image&, const ets_IntRect& ): source image type "
        "unknown");
  }
  eim_pasteSection(pixels(), width(), window, source->arrPtr(), source->widthE, source->heightE,
                   [](const ebs_RGBByte& vA) { return vA; });
  return *this;
}

eim_Image& eim_RGBByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  // Copies the whole source.
  return copy(xA, yA, imageA, imageA.boundingBox());
}

eim_Image& eim_RGBByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                                  const ets_IntRect& sectionA) {
  return copy(posA.xE, posA.yE, imageA, sectionA);
}

eim_Image& eim_RGBByteImage::mirrorX() {
  mirrorRows();
  return *this;
}

eim_Image& eim_RGBByteImage::mirrorY() {
  mirrorColumns();
  return *this;
}

// ---------------------------------------------------------------------------
// Record

esm_OutStream& eim_RGBByteImage::write(esm_OutStream& outA) const {
  // File-format streams bypass the record: the image goes out as a LONG_RGB bitmap with alignment
  // exponent 2.
  if (outA.ioType() >= esm_IO_TIFF && outA.ioType() <= esm_IO_PPM) {
    egr_Bitmap bitmap;
    // The 0 x 0 bitmap is resized by convertTo() to this image's size.
    bitmap.init(egr_LONG_RGB, 0, 0, 2);
    convertTo(bitmap);
    return bitmap.write(outA);
  }
  eim_Image::write(outA);
  // Class header and version come before the size and the pixels, and read() expects them in the
  // same order.
  ebs_version(outA, pid(), kRGBByteImageVersion, false);
  eim_writeSize(outA, width(), height());
  // Text records are written row by row; binary records write the pixel array in one block.
  if (outA.ascii()) {
    eim_writeRows(outA, pixels(), width(), height(), true,
                  [](esm_OutStream& sA, const ebs_RGBByte& vA) { vA.write(sA); });
  } else {
    eim_writePixels(outA, pixels(), size(),
                    "esm_OutStream& eim_RGBByteImage::write( esm_OutStream& outA ) const");
  }
  return outA;
}

esm_InStream& eim_RGBByteImage::read(esm_InStream& inA) {
  if (inA.ioType() >= esm_IO_TIFF && inA.ioType() <= esm_IO_PPM) {
    egr_Bitmap bitmap;
    bitmap.read(inA);
    *this = bitmap;
    return inA;
  }
  const char* function = "esm_InStream& eim_RGBByteImage::read( esm_InStream& inA )";
  eim_Image::read(inA);
  ebs_version(inA, pid(), kRGBByteImageVersion, false);
  // The size is read into this image before the pixels are filled.
  eim_readSize(inA, *this, inA.ascii() ? 1 : 3, function);
  if (inA.ascii()) {
    eim_readRows(inA, pixels(), width(), height(), true,
                 [](esm_InStream& sA, ebs_RGBByte& vA) { vA.read(sA); });
  } else {
    eim_readPixels(inA, pixels(), size(), function);
  }
  return inA;
}
