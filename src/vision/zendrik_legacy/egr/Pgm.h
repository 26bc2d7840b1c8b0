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

class egr_Pgm {
 public:
  egr_Pgm() {}
  virtual ~egr_Pgm() {}
  virtual egr_Pgm& operator=(const egr_Pgm&) { return *this; }
  virtual const ebs_ClassId& pid() const;
  virtual void rawInit() {}
  virtual void collectivate() {}
  virtual void free() {}

  // Whether the next two bytes are the binary PGM magic ("P5" or "p5");
  // consumes nothing.
  bool supportedType(esm_InStream& inA) const;
  // Reads a file into an egr_BYTE_GRAY bitmap with alignment exponent 2.
  esm_InStream& read(esm_InStream& inA, egr_Bitmap& bitmapA) const;
  // Writes an egr_BYTE_GRAY bitmap; another type raises ert_Error before
  // anything is written.
  esm_OutStream& write(esm_OutStream& outA, const egr_Bitmap& bitmapA) const;
  // One decimal header number; -1 when it is corrupt.
  int32 readInteger(esm_InStream& inA) const;
};

class egr_Ppm {
 public:
  egr_Ppm() {}
  virtual ~egr_Ppm() {}
  virtual egr_Ppm& operator=(const egr_Ppm&) { return *this; }
  virtual const ebs_ClassId& pid() const;
  virtual void rawInit() {}
  virtual void collectivate() {}
  virtual void free() {}

  // Whether the next two bytes are the binary PPM magic ("P6" or "p6").
  bool supportedType(esm_InStream& inA) const;
  // Reads a file into an egr_LONG_RGB bitmap with alignment exponent 2.
  esm_InStream& read(esm_InStream& inA, egr_Bitmap& bitmapA) const;
  // Writes an egr_LONG_RGB bitmap with alignment exponent 2; another type
  // or exponent raises before anything is written.
  esm_OutStream& write(esm_OutStream& outA, const egr_Bitmap& bitmapA) const;
  int32 readInteger(esm_InStream& inA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_EGR_PGM_H_
