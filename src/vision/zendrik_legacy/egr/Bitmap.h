// Raster bitmaps of the legacy library: pixel rows of one pixel type (1-bit
// mask, 8-bit gray, 16-bit or 32-bit colour) with a row alignment and a clip
// rectangle. Images convert themselves into and out of bitmaps to be painted
// or stored as picture files.
//
// egr_Bitmap keeps its pixels in its byte-array base: rows top first, each
// stride bytes long (padded to a multiple of 2^alignment exponent bytes,
// exponent 0 to 3); 16-bit and 32-bit pixels are host-order words; mask
// pixels are bits, the leftmost pixel in the most significant bit. A buffer
// the bitmap allocates starts zero-filled, and every init of its own buffer
// zeroes the row padding (the bytes, and mask bits, after a row's last
// pixel), so bitmaps with equal pixels compare equal.
// Strides and sizes are computed in 64 bits; a bitmap beyond 2^31 - 1
// bytes, a negative size or an exponent outside 0 to 3 is refused with
// ert_RangeError. egr_BitmapObj (class id 0x200A) is a bitmap that is a
// library object.
#ifndef VISION_ZENDRIK_LEGACY_EGR_BITMAP_H_
#define VISION_ZENDRIK_LEGACY_EGR_BITMAP_H_

#include <cstring>

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

enum egr_PixelType : int32 {
  egr_BIT_MASK = 0,
  egr_BYTE_GRAY = 1,
  egr_SHORT_555_RGB = 2,
  egr_SHORT_565_RGB = 3,
  egr_LONG_RGB = 4,
  egr_LONG_ARGB = 5
};

// 1, 8, 16, 16, 32, 32; another value raises egr_string's error.
int32 egr_bitsPerPixel(egr_PixelType pixelTypeA);
// The type's name ("egr_BYTE_GRAY"); another value raises ert_Error.
ebs_String egr_string(egr_PixelType pixelTypeA);
// The type of exactly that name (case-sensitive); else ert_Error.
egr_PixelType egr_pixelType(const ebs_String& stringA);
esm_OutStream& operator<<(esm_OutStream& outA, egr_PixelType pixelTypeA);
esm_InStream& operator>>(esm_InStream& inA, egr_PixelType& pixelTypeA);
// A pixel value from its channels, and the channels of a pixel value (5-bit
// and 6-bit channels come back in the high bits of their bytes).
inline uint32 egr_compose(egr_PixelType pixelTypeA, uint8 redA, uint8 greenA, uint8 blueA,
                          uint8 alphaA) {
  uint32 r = redA, g = greenA, b = blueA, a = alphaA;
  switch (pixelTypeA) {
    case egr_BIT_MASK:
      return r * g * b > 2097152u ? 1 : 0;
    case egr_BYTE_GRAY:
      return (r + g + b) / 3;
    case egr_SHORT_555_RGB:
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case egr_SHORT_565_RGB:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case egr_LONG_RGB:
      return (r << 16) | (g << 8) | b;
    case egr_LONG_ARGB:
      return (a << 24) | (r << 16) | (g << 8) | b;
  }
  return 0;
}
void egr_decompose(egr_PixelType pixelTypeA, uint32 pixelA, uint8& redA, uint8& greenA,
                   uint8& blueA, uint8& alphaA);
ebs_RGBByte egr_rgbByte(egr_PixelType pixelTypeA, uint32 pixelA);
// The bytes of a row of widthA pixels rounded up to a multiple of
// 2^alignExpA bytes (widthA non-negative, alignExpA 0 to 3).
int64 egr_stride(egr_PixelType pixelTypeA, int64 widthA, int32 alignExpA);

// The 16-bit and 32-bit pixel words of a row (host order, any alignment).
inline uint16 egr_loadWord(const uint8* pA) {
  uint16 value;
  memcpy(&value, pA, sizeof(value));
  return value;
}
inline uint32 egr_loadLong(const uint8* pA) {
  uint32 value;
  memcpy(&value, pA, sizeof(value));
  return value;
}
inline void egr_storeWord(uint8* pA, uint16 valueA) { memcpy(pA, &valueA, sizeof(valueA)); }
inline void egr_storeLong(uint8* pA, uint32 valueA) { memcpy(pA, &valueA, sizeof(valueA)); }

class egr_Bitmap : public ert_TmplArr<uint8> {
 public:
  // An empty egr_LONG_RGB bitmap with alignment exponent 2.
  egr_Bitmap();
  egr_Bitmap(const egr_Bitmap& bitmapA);
  ~egr_Bitmap() override {}
  // The other's type, size and exponent and a copy of its bytes; the clip
  // rectangle becomes the whole bitmap.
  egr_Bitmap& operator=(const egr_Bitmap& bitmapA);

  virtual const ebs_ClassId& pid() const;
  // Sizes the bitmap; its own buffer is reallocated (zero-filled) when too
  // small, or when different while the shrink flag is set; the content is
  // otherwise kept as it lies, but for the row padding, which is zeroed.
  virtual void init(egr_PixelType pixelTypeA, int32 widthA, int32 heightA, int32 alignExpA);
  // The same layout over caller memory (stride x height bytes), which the
  // bitmap neither owns nor frees.
  virtual void init(uint8* dataA, egr_PixelType pixelTypeA, int32 widthA, int32 heightA,
                    int32 alignExpA);
  // The form follows the stream's type: the bitmap's own record in text (2)
  // or binary (3), or a TIFF (6), BMP (7), PGM (15, gray bitmaps) or PPM
  // (16, egr_LONG_RGB bitmaps) file; every other type is refused. The
  // record is "egr_Bitmap version = 1.00", width, height, pixel type and
  // alignment exponent, then the pixels row by row (text: each pixel() as
  // an unsigned decimal; binary: the buffer's rows with their padding).
  // Readers check the sizes against the pixel limit and the data left
  // before they size the bitmap; a read that fails after the header leaves
  // the bitmap sized by it and partly filled.
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);

  // Drawing in one colour (the pixel value in the bitmap's own type) on 8,
  // 16 and 32-bit bitmaps, inside the clip rectangle (as far as it lies in
  // the bitmap); other depths only warn. Lines include both end points;
  // rectangles and ovals take (xMin, yMin, width, height), and shapes under
  // one pixel wide or high draw nothing. move shifts the pixels of a
  // rectangle by (deltaX, deltaY); vacated pixels keep their values.
  virtual void drawPixel(int32 xA, int32 yA, uint32 fillA);
  virtual void drawLine(int32 x1A, int32 y1A, int32 x2A, int32 y2A, uint32 fillA);
  virtual void drawRect(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA);
  virtual void fillRect(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA);
  virtual void drawOval(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA);
  virtual void fillOval(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA);
  virtual void move(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, int32 deltaXA,
                    int32 deltaYA);
  // The section (sx, sy, sw, sh) of the source drawn into (x, y, w, h) of
  // this bitmap, scaled: blit converts the source to this bitmap's type
  // first (import) and interpolates (bilinear, nearest pixel for masks; a
  // egr_SHORT_555_RGB target of another size receives nothing); fastblit
  // takes the nearest pixel and converts each on the fly. Equal sizes and
  // types (not masks) copy rows directly (blit only at (0, 0)). Only pixels
  // inside both bitmaps are read and written; the source may be this
  // bitmap. A pair without a conversion raises ert_Error.
  virtual void blit(int32 xA, int32 yA, int32 widthA, int32 heightA, const egr_Bitmap& srcA,
                    int32 srcXA, int32 srcYA, int32 srcWidthA, int32 srcHeightA);
  virtual void fastblit(int32 xA, int32 yA, int32 widthA, int32 heightA, const egr_Bitmap& srcA,
                        int32 srcXA, int32 srcYA, int32 srcWidthA, int32 srcHeightA);

  // The same through a file stream of that type (created or truncated), or
  // read from a file whose type is recognised from its name or content.
  void write(const char* fileNameA, esm_IOType ioTypeA) const;
  void read(const char* fileNameA);
  // A TIFF file; lzwA true raises esm_Error.
  esm_OutStream& writeTiff(esm_OutStream& outA, bool lzwA) const;
  // Always raises ert_NotImplementedError.
  esm_OutStream& writeJpg(esm_OutStream& outA, int32 qualityA) const;
  // The name's extension is bmp, tif, tiff or eim (any case).
  static bool supportedExtension(const ebs_String& fileNameA);

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  egr_PixelType pixelType() const { return pixelTypeE; }
  int32 alignExp() const { return alignExpE; }
  int32 stride() const { return strideE; }
  int32 bitsPerPixel() const { return bitsPerPixelE; }
  // The first byte of row yA; a row outside the bitmap raises
  // ert_RangeError.
  uint8* row(int32 yA) { return arrPtr() + rowOffset(yA); }
  const uint8* row(int32 yA) const { return arrPtr() + rowOffset(yA); }
  // The drawing clip rectangle, maxima exclusive.
  void clipRect(int32 xMinA, int32 yMinA, int32 xMaxA, int32 yMaxA);
  int32 clipXMin() const { return clipXMinE; }
  int32 clipYMin() const { return clipYMinE; }
  int32 clipXMax() const { return clipXMaxE; }
  int32 clipYMax() const { return clipYMaxE; }
  // The shrink flag: with it set, an init to another size reallocates.
  bool shrink() const { return exactSize(); }
  void shrink(bool shrinkA) { exactSize(shrinkA); }

  // The pixel value at (x, y): 16-bit words are read signed and widened
  // (0xF800 reads 0xFFFFF800). A pixel outside the bitmap raises
  // ert_RangeError (and nothing is written).
  uint32 pixel(int32 xA, int32 yA) const;
  void pixel(int32 xA, int32 yA, uint32 valueA);
  // A clear mask bit or an ARGB pixel of alpha 0; the rectangle form clips
  // the rectangle to the bitmap and tests every pixel inside.
  bool transparent(int32 xA, int32 yA) const;
  bool transparent(int32 xMinA, int32 yMinA, int32 xMaxA, int32 yMaxA) const;

  // This bitmap becomes srcA converted to pixelTypeA and alignExpA (the
  // same type and exponent copy); a pair without a conversion raises
  // ert_NotImplementedError after the re-initialisation.
  egr_Bitmap& import(const egr_Bitmap& srcA, egr_PixelType pixelTypeA, int32 alignExpA,
                     bool alphaA);
  // egr_LONG_ARGB from an egr_LONG_RGB colour bitmap and an egr_BYTE_GRAY
  // alpha bitmap of the same size.
  egr_Bitmap& import(const egr_Bitmap& colorA, const egr_Bitmap& alphaA, egr_PixelType pixelTypeA,
                     int32 alignExpA);

  // Equal sizes, types, exponents and bytes (row padding included).
  bool operator==(const egr_Bitmap& bitmapA) const;
  bool operator!=(const egr_Bitmap& bitmapA) const { return !(*this == bitmapA); }
  // Scales the pixel values: a factor below 0.5 inverts a mask; gray values
  // are multiplied in float and truncated; colour channels are multiplied
  // by the truncated factor, each kept to its channel's range.
  egr_Bitmap& operator*=(float factorA);
  // Releases the buffer; sizes, type and stride stay.
  void free();

 private:
  // The offset of row yA, which must lie inside.
  int64 rowOffset(int32 yA) const;
  // The offset of the row that holds pixel (xA, yA), which must lie inside.
  int64 pixelRowOffset(int32 xA, int32 yA, const char* functionA) const;
  // Zeroes what follows the last pixel of each row.
  void clearPadding();

  int32 widthE;
  int32 heightE;
  egr_PixelType pixelTypeE;
  int32 alignExpE;
  int32 strideE;
  int32 bitsPerPixelE;
  int32 clipXMinE;
  int32 clipYMinE;
  int32 clipXMaxE;
  int32 clipYMaxE;
};

class egr_BitmapObj : public ebs_Object, public egr_Bitmap {
 public:
  egr_BitmapObj() {}
  egr_BitmapObj(const egr_BitmapObj& objA) : ert_RefCounter(), ebs_Object(objA), egr_Bitmap(objA) {}
  ~egr_BitmapObj() override {}

  // Accepts egr_BitmapObj (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual egr_BitmapObj& operator=(const egr_BitmapObj& objA);
  egr_BitmapObj& operator=(const egr_Bitmap& bitmapA);
  // Another egr_BitmapObj with an equal bitmap.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The class header (text and binary streams), then the bitmap's form.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { egr_Bitmap::free(); }
};

#endif  // VISION_ZENDRIK_LEGACY_EGR_BITMAP_H_
