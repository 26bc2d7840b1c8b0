// egr_Pgm (class id 0x2007) and egr_Ppm (0x2009): binary portable gray maps
// ("P5") and pixel maps ("P6") of bitmaps, 8 bits per sample.
//
// The writers store an egr_BYTE_GRAY (PGM) or an egr_LONG_RGB bitmap with
// alignment exponent 2 (PPM) after the header "P5\n#\n<w> <h>\n255\n"
// ("P6" for PPM). The readers take the magic in either case, header numbers
// separated by white space and "#" comment lines, and a CR LF after the
// maximum value. A header number beyond the int32 range or followed by a
// printable byte other than a digit or "#", a width or height of 0, or a
// maximum value outside 1 to 255 is a corrupt header; the picture is checked
// against the pixel limit and the data left before the bitmap is sized.
#ifndef VISION_ZENDRIK_LEGACY_EGR_PGM_H_
#define VISION_ZENDRIK_LEGACY_EGR_PGM_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"

// One declaration for both formats: egr_Pgm reads and writes "P5" files of
// egr_BYTE_GRAY bitmaps, egr_Ppm "P6" files of egr_LONG_RGB bitmaps with
// alignment exponent 2.
template <char MagicDigit>
class egr_PortableMap {
 public:
  egr_PortableMap() {}
  virtual ~egr_PortableMap() {}
  virtual egr_PortableMap& operator=(const egr_PortableMap&) { return *this; }
  virtual const ebs_ClassId& pid() const;
  virtual void rawInit() {}
  virtual void collectivate() {}
  virtual void free() {}

  // Whether the next two bytes are the binary magic ("P5" or "p5" for PGM,
  // "P6" or "p6" for PPM); consumes nothing.
  bool supportedType(esm_InStream& inA) const;
  // Reads a file into a bitmap of the format's pixel type with alignment
  // exponent 2.
  esm_InStream& read(esm_InStream& inA, egr_Bitmap& bitmapA) const;
  // Writes the bitmap; another pixel type (or, for PPM, another alignment
  // exponent) raises before anything is written.
  esm_OutStream& write(esm_OutStream& outA, const egr_Bitmap& bitmapA) const;
  // One decimal header number; -1 when it is corrupt.
  int32 readInteger(esm_InStream& inA) const;
};

typedef egr_PortableMap<'5'> egr_Pgm;
typedef egr_PortableMap<'6'> egr_Ppm;

#endif  // VISION_ZENDRIK_LEGACY_EGR_PGM_H_
