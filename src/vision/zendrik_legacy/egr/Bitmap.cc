/*
 * Provides pixel-type helpers and the egr_Bitmap raster with its object wrapper. The helpers
 * convert types to and from names through one table and compute bits per pixel, row strides and
 * RGBA components. egr_Bitmap keeps its pixels in the ert_TmplArr<uint8> base, or in external
 * bytes given to view(), as rows of strideE bytes whose length is padded to a multiple of 8 <<
 * alignExpE bits. init fixes the layout before any pixel access, and pixel() reads or writes one
 * value according to pixelTypeE. import converts between types with a per-pair function or a row
 * copy. egr_BitmapObj adds the ebs_Object class header to stream I/O.
 */
#include "vision/zendrik_legacy/egr/Bitmap.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/EnumNames.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"

namespace {

// Maps each egr_PixelType number to its name. egr_string, egr_pixelType and egr_bitsPerPixel all
// rely on this table, so it must list every valid type.
const ebs_EnumName kPixelTypeNames[] = {{0, "egr_BIT_MASK"},      {1, "egr_BYTE_GRAY"},
                                        {2, "egr_SHORT_555_RGB"}, {3, "egr_SHORT_565_RGB"},
                                        {4, "egr_LONG_RGB"},      {5, "egr_LONG_ARGB"}};

const ebs_ClassId& bitmapRow() { return egr_classIdArrG[0x1]; }
const ebs_ClassId& bitmapObjRow() { return egr_classIdArrG[0xA]; }

// Spreads one 8-bit gray level over the three 565 fields. For example, 255 gives (31 << 11) | (63
// << 5) | 31 = 0xFFFF, and 128 gives (16 << 11) | (32 << 5) | 16.
uint16 gray565(uint32 grayA) {
  return static_cast<uint16>(((grayA >> 3) << 11) | ((grayA >> 2) << 5) | (grayA >> 3));
}

// Keeps the top 5, 6 and 5 bits of red, green and blue from a 0xRRGGBB value.
uint16 rgbTo565(uint32 pixelA) {
  uint32 r = (pixelA >> 16) & 0xFF, g = (pixelA >> 8) & 0xFF, b = pixelA & 0xFF;
  return static_cast<uint16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// One channel of width bitsA at bit shiftA times factorA, kept to the
// channel's range.
uint32 scaledChannel(uint32 pixelA, int32 shiftA, int32 bitsA, int64 factorA) {
  // Example: green of a 565 pixel has shift 5 and 6 bits, so max is 63. A green of 40 times factor
  // 2 gives 80, which is clamped to 63 and returned as 63 << 5. A negative factor clamps the
  // channel to 0.
  int64 max = (int64{1} << bitsA) - 1;
  int64 value = static_cast<int64>((pixelA >> shiftA) & static_cast<uint32>(max)) * factorA;
  if (value < 0) value = 0;
  if (value > max) value = max;
  return static_cast<uint32>(value) << shiftA;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pixel types

int32 egr_bitsPerPixel(egr_PixelType pixelTypeA) {
  static const int32 kBits[] = {1, 8, 16, 16, 32, 32};
  // Called only for its check: an unknown type throws here, before kBits is indexed.
  egr_string(pixelTypeA);
  return kBits[pixelTypeA];
}

ebs_String egr_string(egr_PixelType pixelTypeA) {
  const char* name = ebs_enumName(kPixelTypeNames, pixelTypeA);
  if (name == nullptr) {
    throw ert_Error("ebs_String egr_string( egr_PixelType pixelTypeA ): invalid type number '%i'",
                    static_cast<int32>(pixelTypeA));
  }
  return ebs_String(name);
}

egr_PixelType egr_pixelType(const ebs_String& stringA) {
  int32 value = 0;
  if (ebs_enumValue(kPixelTypeNames, stringA.cStr(), value)) {
    return static_cast<egr_PixelType>(value);
  }
  throw ert_Error("egr_PixelType egr_pixelType( const ebs_String& stringA ): invalid string '%s'",
                  stringA.cStr());
}

esm_OutStream& operator<<(esm_OutStream& outA, egr_PixelType pixelTypeA) {
  outA.write(egr_string(pixelTypeA).cStr());
  return outA;
}

esm_InStream& operator>>(esm_InStream& inA, egr_PixelType& pixelTypeA) {
  ebs_String word;
  word.readWord(inA);
  pixelTypeA = egr_pixelType(word);
  return inA;
}

void egr_decompose(egr_PixelType pixelTypeA, uint32 pixelA, uint8& redA, uint8& greenA,
                   uint8& blueA, uint8& alphaA) {
  uint32 r = 0, g = 0, b = 0, a = 255;
  switch (pixelTypeA) {
    case egr_BIT_MASK:
      r = g = b = pixelA != 0 ? 255 : 0;
      break;
    case egr_BYTE_GRAY:
      r = g = b = pixelA & 0xFF;
      break;
    case egr_SHORT_555_RGB:
      r = (pixelA >> 7) & 0xF8;
      g = (pixelA >> 2) & 0xF8;
      b = (pixelA << 3) & 0xFF;
      break;
    case egr_SHORT_565_RGB:
      r = (pixelA >> 8) & 0xF8;
      g = (pixelA >> 3) & 0xFC;
      b = (pixelA << 3) & 0xFF;
      break;
    case egr_LONG_RGB:
    case egr_LONG_ARGB:
      r = (pixelA >> 16) & 0xFF;
      g = (pixelA >> 8) & 0xFF;
      b = pixelA & 0xFF;
      if (pixelTypeA == egr_LONG_ARGB) a = pixelA >> 24;
      break;
    default:
      throw ert_Error(
          "egr_decompose( egr_PixelType pixelTypeA, uint32 pixelA, uint8& redA, uint8& greenA, "
          "uint8& blueA, uint8& alphaA ): unknown pixel type");
  }
  redA = static_cast<uint8>(r);
  greenA = static_cast<uint8>(g);
  blueA = static_cast<uint8>(b);
  alphaA = static_cast<uint8>(a);
}

ebs_RGBByte egr_rgbByte(egr_PixelType pixelTypeA, uint32 pixelA) {
  ebs_RGBByte result;
  uint8 alpha = 0;
  egr_decompose(pixelTypeA, pixelA, result.rE, result.gE, result.bE, alpha);
  return result;
}

// The row length in bytes, rounded up to a unit of 8 << alignExpA bits. Example: LONG_RGB with
// width 3 and exponent 2 gives a unit of 32 bits and 96 bits of pixels, so (96 + 31) / 32 * 32 / 8
// = 12 bytes. BIT_MASK with width 10 and exponent 2 gives 4 bytes.
int64 egr_stride(egr_PixelType pixelTypeA, int64 widthA, int32 alignExpA) {
  int64 unit = int64{8} << alignExpA;
  int64 bits = egr_bitsPerPixel(pixelTypeA) * widthA;
  return (bits + unit - 1) / unit * unit / 8;
}

// ---------------------------------------------------------------------------
// egr_Bitmap

egr_Bitmap::egr_Bitmap()
    : widthE(0), heightE(0), pixelTypeE(egr_LONG_RGB), alignExpE(2), strideE(0), bitsPerPixelE(32),
      clipXMinE(0), clipYMinE(0), clipXMaxE(0), clipYMaxE(0) {}

// Delegates to the default constructor first so that operator= finds a valid empty layout to
// re-initialise.
egr_Bitmap::egr_Bitmap(const egr_Bitmap& bitmapA) : egr_Bitmap() { *this = bitmapA; }

egr_Bitmap& egr_Bitmap::operator=(const egr_Bitmap& bitmapA) {
  // Self-assignment returns early, because init would otherwise resize the buffer that is about to
  // be copied from.
  if (this == &bitmapA) return *this;
  init(bitmapA.pixelTypeE, bitmapA.widthE, bitmapA.heightE, bitmapA.alignExpE);
  // Both bitmaps now have the same type, size and alignment, and so the same byte count; the copy
  // includes the row padding.
  if (size() > 0) memcpy(arrPtr(), bitmapA.arrPtr(), static_cast<size_t>(size()));
  return *this;
}

const ebs_ClassId& egr_Bitmap::pid() const { return bitmapRow(); }

namespace {

// The stride of a row, refusing what cannot be laid out.
int64 checkedStride(egr_PixelType pixelTypeA, int32 widthA, int32 heightA, int32 alignExpA,
                    const char* functionA) {
  // Exponents 0 to 3 give row units of 8, 16, 32 or 64 bits. Negative sizes are refused before any
  // stride arithmetic.
  if (widthA < 0 || heightA < 0 || alignExpA < 0 || alignExpA > 3) {
    throw ert_RangeError("%s: size %i x %i or alignment exponent %i out of range", functionA,
                         widthA, heightA, alignExpA);
  }
  int64 stride = egr_stride(pixelTypeA, widthA, alignExpA);
  // The stride is computed in 64 bits so that the product can be checked against the int32 byte
  // count that the buffer and strideE are stored in.
  if (stride * heightA > 2147483647LL) {
    throw ert_RangeError("%s: a bitmap of %i x %i pixels of type %s exceeds 2^31 - 1 bytes",
                         functionA, widthA, heightA, egr_string(pixelTypeA).cStr());
  }
  return stride;
}

}  // namespace

void egr_Bitmap::init(egr_PixelType pixelTypeA, int32 widthA, int32 heightA, int32 alignExpA) {
  int64 stride = checkedStride(pixelTypeA, widthA, heightA, alignExpA,
                               "void egr_Bitmap::init( egr_PixelType pixelTypeA, int32 widthA, "
                               "int32 heightA, int32 alignExpA )");
  int32 bytes = static_cast<int32>(stride * heightA);
  // When the byte count grows, or the array keeps an exact size and the count changes, the buffer
  // is treated as new and zeroed whole. Otherwise its old bytes stay and only the row padding is
  // cleared at the end.
  bool reallocates = bytes > allocatedSize() || (exactSize() && bytes != allocatedSize());
  ert_TmplArr<uint8>::size(bytes, false);
  if (reallocates && bytes > 0) memset(arrPtr(), 0, static_cast<size_t>(bytes));
  pixelTypeE = pixelTypeA;
  widthE = widthA;
  heightE = heightA;
  alignExpE = alignExpA;
  bitsPerPixelE = egr_bitsPerPixel(pixelTypeA);
  strideE = static_cast<int32>(stride);
  // The clip rectangle is reset to the whole bitmap, so any clip set before init is lost.
  clipRect(0, 0, widthA, heightA);
  // Runs after the layout fields are set, because clearPadding reads widthE, heightE and strideE.
  if (!reallocates) clearPadding();
}

// Zeroes the bits of each row that lie past the last pixel, so byte-wise comparison and copying
// see no stale data.
void egr_Bitmap::clearPadding() {
  const int64 bits = static_cast<int64>(bitsPerPixelE) * widthE;
  const int64 fullBytes = bits / 8;
  const int32 spareBits = static_cast<int32>(bits % 8);
  for (int32 y = 0; y < heightE; ++y) {
    uint8* bytes = row(y);
    int64 from = fullBytes;
    if (spareBits != 0) {
      // Keeps only the top spareBits bits of the partial byte. For BIT_MASK with width 10, bits is
      // 10, fullBytes is 1 and spareBits is 2; 0xFF00 >> 2 is 0x3FC0, which as a uint8 is the mask
      // 0xC0.
      bytes[from] = static_cast<uint8>(bytes[from] & (0xFF00 >> spareBits));
      ++from;
    }
    if (from < strideE) memset(bytes + from, 0, static_cast<size_t>(strideE - from));
  }
}

void egr_Bitmap::init(uint8* dataA, egr_PixelType pixelTypeA, int32 widthA, int32 heightA,
                      int32 alignExpA) {
  int64 stride = checkedStride(pixelTypeA, widthA, heightA, alignExpA,
                               "void egr_Bitmap::init( uint8* dataA, egr_PixelType pixelTypeA, "
                               "int32 widthA, int32 heightA, int32 alignExpA )");
  // The byte count passed to view() is stride times height, so dataA must hold at least that many
  // bytes in this layout.
  view(dataA, static_cast<int32>(stride * heightA));
  pixelTypeE = pixelTypeA;
  widthE = widthA;
  heightE = heightA;
  alignExpE = alignExpA;
  bitsPerPixelE = egr_bitsPerPixel(pixelTypeA);
  strideE = static_cast<int32>(stride);
  clipRect(0, 0, widthA, heightA);
}

void egr_Bitmap::clipRect(int32 xMinA, int32 yMinA, int32 xMaxA, int32 yMaxA) {
  clipXMinE = xMinA;
  clipYMinE = yMinA;
  clipXMaxE = xMaxA;
  clipYMaxE = yMaxA;
}

int64 egr_Bitmap::rowOffset(int32 yA) const {
  // Checks only the row index; callers offset within the row themselves.
  if (yA < 0 || yA >= heightE) {
    throw ert_RangeError("uint8* egr_Bitmap::row( int32 yA ): row %i outside a bitmap of height %i",
                         yA, heightE);
  }
  return static_cast<int64>(yA) * strideE;
}

int64 egr_Bitmap::pixelRowOffset(int32 xA, int32 yA, const char* functionA) const {
  // Checks both coordinates, but returns only the row start; pixel() adds the column offset for
  // its type.
  if (xA < 0 || xA >= widthE || yA < 0 || yA >= heightE) {
    throw ert_RangeError("%s: pixel (%i, %i) outside a bitmap of %i x %i pixels", functionA, xA,
                         yA, widthE, heightE);
  }
  return static_cast<int64>(yA) * strideE;
}

uint32 egr_Bitmap::pixel(int32 xA, int32 yA) const {
  const uint8* bytes =
      arrPtr() + pixelRowOffset(xA, yA, "uint32 egr_Bitmap::pixel( int32 xA, int32 yA ) const");
  switch (pixelTypeE) {
    case egr_BIT_MASK:
      // Bit masks pack eight pixels per byte, with pixel 0 in the most significant bit.
      return (bytes[xA >> 3] >> (7 - (xA & 7))) & 1;
    case egr_BYTE_GRAY:
      return bytes[xA];
    case egr_SHORT_555_RGB:
    case egr_SHORT_565_RGB:
      return static_cast<uint32>(
          static_cast<int32>(static_cast<int16>(egr_loadWord(bytes + 2 * xA))));
    case egr_LONG_RGB:
    case egr_LONG_ARGB:
      return egr_loadLong(bytes + 4 * static_cast<int64>(xA));
  }
  return 0;
}

void egr_Bitmap::pixel(int32 xA, int32 yA, uint32 valueA) {
  uint8* bytes = arrPtr() + pixelRowOffset(xA, yA,
                                        "void egr_Bitmap::pixel( int32 xA, int32 yA, uint32 "
                                        "valueA )");
  switch (pixelTypeE) {
    case egr_BIT_MASK: {
      uint8 bit = static_cast<uint8>(0x80 >> (xA & 7));
      uint8& byte = bytes[xA >> 3];
      byte = static_cast<uint8>(valueA != 0 ? byte | bit : byte & ~bit);
      break;
    }
    case egr_BYTE_GRAY:
      bytes[xA] = static_cast<uint8>(valueA);
      break;
    case egr_SHORT_555_RGB:
    case egr_SHORT_565_RGB:
      egr_storeWord(bytes + 2 * xA, static_cast<uint16>(valueA));
      break;
    case egr_LONG_RGB:
    case egr_LONG_ARGB:
      egr_storeLong(bytes + 4 * static_cast<int64>(xA), valueA);
      break;
  }
}

bool egr_Bitmap::transparent(int32 xA, int32 yA) const {
  // An ARGB pixel is transparent exactly when its alpha byte, the top 8 bits, is 0.
  if (pixelTypeE == egr_LONG_ARGB) return pixel(xA, yA) < 0x1000000u;
  if (pixelTypeE == egr_BIT_MASK) return pixel(xA, yA) == 0;
  return false;
}

bool egr_Bitmap::transparent(int32 xMinA, int32 yMinA, int32 xMaxA, int32 yMaxA) const {
  if (pixelTypeE != egr_LONG_ARGB && pixelTypeE != egr_BIT_MASK) return false;
  // The rectangle is clamped to the bitmap and read as half-open, so xMaxA and yMaxA are
  // exclusive. It is true as soon as any pixel inside is transparent, and false for an empty
  // range.
  int32 x0 = xMinA > 0 ? xMinA : 0, y0 = yMinA > 0 ? yMinA : 0;
  int32 x1 = xMaxA < widthE ? xMaxA : widthE, y1 = yMaxA < heightE ? yMaxA : heightE;
  for (int32 y = y0; y < y1; ++y) {
    for (int32 x = x0; x < x1; ++x) {
      if (transparent(x, y)) return true;
    }
  }
  return false;
}

egr_Bitmap& egr_Bitmap::import(const egr_Bitmap& srcA, egr_PixelType pixelTypeA, int32 alignExpA,
                               bool alphaA) {
  // The same type and alignment need no conversion, so this is plain assignment, which also covers
  // self-import.
  if (pixelTypeA == srcA.pixelTypeE && alignExpA == srcA.alignExpE) return *this = srcA;
  if (this == &srcA) {
    // Importing into itself with a change of layout works on a copy, because init below would
    // overwrite the source pixels.
    egr_Bitmap source(srcA);
    return import(source, pixelTypeA, alignExpA, alphaA);
  }
  init(pixelTypeA, srcA.widthE, srcA.heightE, alignExpA);
  const egr_PixelType from = srcA.pixelTypeE;
  // The target pixel of each source pixel value, or null for a pair without
  // a conversion.
  uint32 (*convert)(uint32) = nullptr;
  bool rowCopy = false;
  switch (pixelTypeA) {
    case egr_BIT_MASK:
      // Each case picks a per-pixel converter or a row copy for one source type. Pairs that set
      // neither reach the NotImplemented error below, after init has already re-laid out this
      // bitmap.
      if (from == egr_BYTE_GRAY) convert = [](uint32 pA) -> uint32 { return pA != 0; };
      if (from == egr_LONG_RGB) convert = [](uint32 pA) -> uint32 { return (pA & 0xFFFFFF) != 0; };
      if (from == egr_LONG_ARGB && alphaA) convert = [](uint32 pA) -> uint32 { return (pA >> 24) != 0; };
      break;
    case egr_SHORT_555_RGB:
      // This is reached only when the alignment differs, because the same type with the same
      // alignment returned at the top.
      rowCopy = from == egr_SHORT_555_RGB;
      break;
    case egr_SHORT_565_RGB:
      rowCopy = from == egr_SHORT_565_RGB;
      if (from == egr_BIT_MASK) convert = [](uint32 pA) -> uint32 { return pA != 0 ? 0xFFFF : 0; };
      if (from == egr_BYTE_GRAY) convert = [](uint32 pA) -> uint32 { return gray565(pA); };
      if (from == egr_LONG_RGB || (from == egr_LONG_ARGB && !alphaA)) {
        convert = [](uint32 pA) -> uint32 { return rgbTo565(pA); };
      }
      if (from == egr_LONG_ARGB && alphaA) {
        convert = [](uint32 pA) -> uint32 { return gray565(pA >> 24); };
      }
      break;
    case egr_LONG_RGB:
      rowCopy = from == egr_LONG_RGB || (from == egr_LONG_ARGB && !alphaA);
      if (from == egr_BIT_MASK) convert = [](uint32 pA) -> uint32 { return pA != 0 ? 0xFFFFFF : 0; };
      if (from == egr_BYTE_GRAY) convert = [](uint32 pA) -> uint32 { return pA * 0x010101u; };
      if (from == egr_SHORT_555_RGB) {
        convert = [](uint32 pA) -> uint32 {
          // Moves each 5-bit field to the top of its byte. For example, 0x7FFF gives 31 << 3 = 248
          // in every channel, which is 0xF8F8F8.
          return ((((pA >> 10) & 31) << 3) << 16) | ((((pA >> 5) & 31) << 3) << 8) | ((pA & 31) << 3);
        };
      }
      if (from == egr_SHORT_565_RGB) {
        convert = [](uint32 pA) -> uint32 {
          return ((((pA & 0xFFFF) >> 11) << 3) << 16) | ((((pA >> 5) & 63) << 2) << 8) |
                 ((pA & 31) << 3);
        };
      }
      // With alphaA set, the alpha channel becomes a gray RGB value instead of the color being
      // kept.
      if (from == egr_LONG_ARGB && alphaA) convert = [](uint32 pA) -> uint32 { return (pA >> 24) * 0x010101u; };
      break;
    default:
      break;
  }
  if (rowCopy) {
    // Copies only the pixel bytes of each row, because source and destination strides may differ;
    // the padding stays as init left it.
    int64 bytes = static_cast<int64>(widthE) * (bitsPerPixelE / 8);
    for (int32 y = 0; y < heightE; ++y) {
      memcpy(row(y), srcA.row(y), static_cast<size_t>(bytes));
    }
    return *this;
  }
  if (convert == nullptr) {
    throw ert_NotImplementedError(
        "import( const egr_Bitmap&, egr_PixelType, int32, bool ): conversion of bitmap from type "
        "'%s' to '%s' not implemented",
        egr_string(from).cStr(), egr_string(pixelTypeA).cStr());
  }
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) pixel(x, y, convert(srcA.pixel(x, y)));
  }
  return *this;
}

egr_Bitmap& egr_Bitmap::import(const egr_Bitmap& colorA, const egr_Bitmap& alphaA,
                               egr_PixelType pixelTypeA, int32 alignExpA) {
  if (colorA.widthE != alphaA.widthE || colorA.heightE != alphaA.heightE) {
    throw ert_RangeError(
        "import( const egr_Bitmap&, const egr_Bitmap&, egr_PixelType, int32 ): color and alpha "
        "bitmaps have different sizes: [ %d x %d ] != [ %d x %d ]",
        colorA.widthE, colorA.heightE, alphaA.widthE, alphaA.heightE);
  }
  // Either source may be this bitmap, and init would destroy it, so both are copied first.
  if (this == &colorA || this == &alphaA) {
    egr_Bitmap color(colorA);
    egr_Bitmap alpha(alphaA);
    return import(color, alpha, pixelTypeA, alignExpA);
  }
  init(pixelTypeA, colorA.widthE, colorA.heightE, alignExpA);
  // Only RGB color plus gray alpha into ARGB is supported, and this bitmap is already
  // re-initialised when the check throws.
  if (pixelTypeA != egr_LONG_ARGB || colorA.pixelTypeE != egr_LONG_RGB ||
      alphaA.pixelTypeE != egr_BYTE_GRAY) {
    throw ert_NotImplementedError(
        "import( const egr_Bitmap&, const egr_Bitmap&, egr_PixelType, int32 ): import of color "
        "pixel type '%s' and alpha pixel type '%s' into destination pixel type '%s' not "
        "implemented",
        egr_string(colorA.pixelTypeE).cStr(), egr_string(alphaA.pixelTypeE).cStr(),
        egr_string(pixelTypeA).cStr());
  }
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      // The gray level becomes the alpha byte above the 24 color bits.
      pixel(x, y, (colorA.pixel(x, y) & 0xFFFFFF) | (alphaA.pixel(x, y) << 24));
    }
  }
  return *this;
}

bool egr_Bitmap::operator==(const egr_Bitmap& bitmapA) const {
  if (widthE != bitmapA.widthE || heightE != bitmapA.heightE ||
      pixelTypeE != bitmapA.pixelTypeE || alignExpE != bitmapA.alignExpE ||
      size() != bitmapA.size()) {
    return false;
  }
  // Compares every byte, padding included, so equal pixels compare equal only when the padding
  // matches too.
  return size() == 0 || memcmp(arrPtr(), bitmapA.arrPtr(), static_cast<size_t>(size())) == 0;
}

egr_Bitmap& egr_Bitmap::operator*=(float factorA) {
  if (pixelTypeE == egr_BIT_MASK) {
    if (factorA < 0.5f) {
      // A bit mask cannot be scaled; a factor below 0.5 inverts every byte, padding bits included,
      // and a larger factor leaves the mask unchanged.
      for (int32 i = 0; i < size(); ++i) arrPtr()[i] = static_cast<uint8>(~arrPtr()[i]);
    }
    return *this;
  }
  if (pixelTypeE == egr_BYTE_GRAY) {
    for (int32 y = 0; y < heightE; ++y) {
      uint8* pixels = row(y);
      for (int32 x = 0; x < widthE; ++x) {
        // Gray pixels are scaled by the float factor itself and the result is cast to uint8.
        pixels[x] = static_cast<uint8>(ebs_truncToInt32(static_cast<float>(pixels[x]) * factorA));
      }
    }
    return *this;
  }
  // Color channels are scaled by the int32 that ebs_truncToInt32 returns for factorA, not by the
  // fraction, and each channel is clamped by scaledChannel.
  int64 k = ebs_truncToInt32(factorA);
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      uint32 p = pixel(x, y);
      switch (pixelTypeE) {
        case egr_SHORT_555_RGB:
          p = scaledChannel(p, 10, 5, k) | scaledChannel(p, 5, 5, k) | scaledChannel(p, 0, 5, k);
          break;
        case egr_SHORT_565_RGB:
          p = scaledChannel(p, 11, 5, k) | scaledChannel(p, 5, 6, k) | scaledChannel(p, 0, 5, k);
          break;
        case egr_LONG_RGB:
        case egr_LONG_ARGB:
          // The ARGB alpha byte is carried over unscaled.
          p = (pixelTypeE == egr_LONG_ARGB ? p & 0xFF000000u : 0) | scaledChannel(p, 16, 8, k) |
              scaledChannel(p, 8, 8, k) | scaledChannel(p, 0, 8, k);
          break;
        default:
          throw ert_Error("egr_Bitmap& egr_Bitmap::operator*=( float factorA ): unknown pixel type ");
      }
      pixel(x, y, p);
    }
  }
  return *this;
}

void egr_Bitmap::free() { ert_TmplArr<uint8>::free(); }

// ---------------------------------------------------------------------------
// egr_BitmapObj

ebs_Object& egr_BitmapObj::operator=(const ebs_Object& objectA) {
  // ebs_assignAs performs the class check and the typed assignment against the bitmap object row,
  // given the function name for the error text.
  return ebs_assignAs(*this, objectA, bitmapObjRow(),
                      "ebs_Object& egr_BitmapObj::operator=( const ebs_Object& objectA ) ");
}

egr_BitmapObj& egr_BitmapObj::operator=(const egr_BitmapObj& objA) {
  egr_Bitmap::operator=(objA);
  return *this;
}

egr_BitmapObj& egr_BitmapObj::operator=(const egr_Bitmap& bitmapA) {
  egr_Bitmap::operator=(bitmapA);
  return *this;
}

bool egr_BitmapObj::operator==(const ebs_Object& objectA) const {
  // Only another egr_BitmapObj can compare equal, and then equality depends on the bitmap contents
  // alone.
  const egr_BitmapObj* other = ebs_objectAs<egr_BitmapObj>(objectA, bitmapObjRow());
  return other != nullptr && egr_Bitmap::operator==(*other);
}

const ebs_ClassId& egr_BitmapObj::pid() const { return bitmapObjRow(); }

esm_OutStream& egr_BitmapObj::write(esm_OutStream& outA) const {
  // Only stream types from esm_IO_ASCII to esm_IO_BINARY2 carry the object header; read() tests
  // the same range, so a stream written here reads back in step.
  if (outA.ioType() >= esm_IO_ASCII && outA.ioType() <= esm_IO_BINARY2) ebs_Object::write(outA);
  return egr_Bitmap::write(outA);
}

esm_InStream& egr_BitmapObj::read(esm_InStream& inA) {
  if (inA.ioType() >= esm_IO_ASCII && inA.ioType() <= esm_IO_BINARY2) ebs_Object::read(inA);
  return egr_Bitmap::read(inA);
}
