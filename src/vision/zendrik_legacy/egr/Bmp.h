// egr_Bmp (class id 0x2002): Windows BMP files of bitmaps, with the 40-byte
// info header and no compression.
//
// The writer stores egr_BYTE_GRAY bitmaps as 8-bit files with a gray
// palette and the 16-bit and 32-bit types as 24-bit files (an alpha byte is
// dropped), rows bottom-up, each padded to four bytes. The reader takes 1-,
// 4-, 8- and 24-bit files, bottom-up or (negative height) top-down; it
// yields egr_BYTE_GRAY for an 8-bit file whose 256 palette entries are all
// gray (in any order) and egr_LONG_RGB otherwise.
//
// The reader refuses a wrong magic, info header size, plane count,
// compression or depth with ert_Error before it reads the palette; it honours
// the colours-used count and the pixel data offset (an offset inside the
// headers or the palette is refused), checks the picture against the pixel
// limit and the data left before it sizes the bitmap, and refuses a colour
// index beyond the palette.
#ifndef VISION_ZENDRIK_LEGACY_EGR_BMP_H_
#define VISION_ZENDRIK_LEGACY_EGR_BMP_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"

class egr_Bmp {
 public:
  egr_Bmp();
  virtual ~egr_Bmp() {}
  virtual const ebs_ClassId& pid() const;

  // egr_BYTE_GRAY as an 8-bit file, every other type as a 24-bit file; a
  // mask bitmap raises ert_NotImplementedError before anything is written.
  esm_OutStream& write(esm_OutStream& outA, const egr_Bitmap& bitmapA);
  // Reads a file into the bitmap (sized with alignment exponent 2); a
  // failure after the headers leaves the bitmap as far as it was filled.
  esm_InStream& read(esm_InStream& inA, egr_Bitmap& bitmapA);

  esm_OutStream& writeFileHeader(esm_OutStream& outA);
  esm_OutStream& writeInfoHeader(esm_OutStream& outA) const;
  esm_InStream& readFileHeader(esm_InStream& inA);
  esm_InStream& readInfoHeader(esm_InStream& inA);
  // 256 entries, each with red = green = blue.
  bool palette8BitGray() const;

 private:
  // The headers (and the gray palette) and the pixel data; the readers
  // fill a bitmap that read has sized from the headers.
  esm_OutStream& write8Bit(esm_OutStream& outA, const egr_Bitmap& bitmapA);
  esm_OutStream& write24Bit(esm_OutStream& outA, const egr_Bitmap& bitmapA);
  esm_InStream& read8Bit(esm_InStream& inA, egr_Bitmap& bitmapA) const;
  esm_InStream& read24Bit(esm_InStream& inA, egr_Bitmap& bitmapA) const;
  // countA palette entries (blue, green, red, reserved) as egr_LONG_RGB
  // values.
  void readPalette(esm_InStream& inA, int32 countA);
  // The bytes of one stored row, padding included.
  int64 storedRowBytes() const;
  // The bitmap row that the i-th stored row fills.
  int32 rowOf(int32 iA, const egr_Bitmap& bitmapA) const;

  uint16 magicE;
  uint32 fileSizeE;
  uint16 reserved1E;
  uint16 reserved2E;
  uint32 dataOffsetE;
  uint32 infoSizeE;
  int32 widthE;
  int32 heightE;
  uint16 planesE;
  uint16 bitsPerPixelE;
  uint32 compressionE;
  uint32 imageSizeE;
  int32 xResolutionE;
  int32 yResolutionE;
  uint32 colorsUsedE;
  uint32 colorsImportantE;
  ert_TmplArr<uint32> paletteE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGR_BMP_H_
