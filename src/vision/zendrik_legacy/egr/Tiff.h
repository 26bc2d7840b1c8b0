// egr_Tiff (class id 0x2003): TIFF files of bitmaps.
//
// The writer stores an egr_BYTE_GRAY or egr_LONG_RGB bitmap as an
// uncompressed little-endian ("II") file with one image file directory (IFD)
// and one strip, followed by the pixels and, for RGB, the three bits-per-
// sample values; its own tag 37502 holds the file's length. The reader takes
// little- and big-endian files with one IFD, 8-bit gray, 24-bit RGB or 8-bit
// palette pixels in any number of strips, without compression. It keeps the
// bytes before the IFD and those after it in memory and resolves every
// offset of the IFD inside these two regions.
//
// The reader checks the IFD offset, the entry count and the file length of
// tag 37502 against the data present, sizes the bitmap only within the pixel
// limit and the pixel data the file holds, and reads pixels only after the
// image width, length, photometric interpretation and strip offsets; a
// missing or non-positive rows-per-strip entry means one strip. Every
// failure is an ert_Error.
#ifndef VISION_ZENDRIK_LEGACY_EGR_TIFF_H_
#define VISION_ZENDRIK_LEGACY_EGR_TIFF_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"

// The tags the files of this library use (TIFF 6.0 numbers), and the
// library's own file-length tag.
enum egr_TiffTag : uint16 {
  egr_TIFF_IMAGE_WIDTH = 256,
  egr_TIFF_IMAGE_LENGTH = 257,
  egr_TIFF_BITS_PER_SAMPLE = 258,
  egr_TIFF_COMPRESSION = 259,
  egr_TIFF_PHOTOMETRIC = 262,
  egr_TIFF_STRIP_OFFSETS = 273,
  egr_TIFF_SAMPLES_PER_PIXEL = 277,
  egr_TIFF_ROWS_PER_STRIP = 278,
  egr_TIFF_STRIP_BYTE_COUNTS = 279,
  egr_TIFF_COLOR_MAP = 320,
  egr_TIFF_FILE_LENGTH = 37502
};

// The field types of TIFF 6.0.
enum egr_TiffType : uint16 {
  egr_TIFF_BYTE = 1,
  egr_TIFF_ASCII = 2,
  egr_TIFF_SHORT = 3,
  egr_TIFF_LONG = 4,
  egr_TIFF_RATIONAL = 5,
  egr_TIFF_SBYTE = 6,
  egr_TIFF_UNDEFINED = 7,
  egr_TIFF_SSHORT = 8,
  egr_TIFF_SLONG = 9,
  egr_TIFF_SRATIONAL = 10,
  egr_TIFF_FLOAT = 11,
  egr_TIFF_DOUBLE = 12
};

// One IFD entry as it lies in the file (12 bytes).
struct egr_TiffEntry {
  uint16 tagE;
  uint16 typeE;
  uint32 countE;
  uint32 valueE;
};

class egr_Tiff {
 public:
  egr_Tiff();
  virtual ~egr_Tiff() {}
  virtual const ebs_ClassId& pid() const;

  // Writes the bitmap; lzwA must be false (ert_NotImplementedError), the
  // bitmap egr_BYTE_GRAY or egr_LONG_RGB (ert_NotImplementedError before
  // anything is written).
  esm_OutStream& write(esm_OutStream& outA, const egr_Bitmap& bitmapA, bool lzwA);
  // Reads a file into the bitmap, which the photometric entry sizes with
  // alignment exponent 2; a failure leaves it as far as it was filled.
  esm_InStream& read(esm_InStream& inA, egr_Bitmap& bitmapA);

  // The 8-byte header: sets the swap flag, returns the IFD offset.
  uint32 readHeader(esm_InStream& inA);
  void readEntry(esm_InStream& inA, egr_TiffEntry& entryA);
  // Acts on one entry; parseIFD on every entry in file order.
  void parseEntry(const egr_TiffEntry& entryA, egr_Bitmap& bitmapA);
  void parseIFD(egr_Bitmap& bitmapA);

  // The read position at a file offset inside the data kept in memory.
  void memSeek(int32 offsetA);
  // countA bytes from the read position, which then moves past them; both
  // ends must lie in the same region.
  void readFromMemory(char* bufferA, int32 countA);
  // The 768-entry colour map at the read position as egr_LONG_RGB values.
  void readPaletteFromMemory(ert_TmplArr<uint32>& paletteA);
  // The bytes from the file's start (the stream position where read began)
  // to the end of the stream.
  int64 fileLength(esm_InStream& inA);

  uint16 swap(uint16 valueA) const;
  uint32 swap(uint32 valueA) const;
  int32 swap(int32 valueA) const;
  // The 16-bit value held in an entry's 32-bit value field.
  int16 longToShort(int32 valueA) const;
  // The byte length of a field type; another type raises ert_Error.
  static int32 getTypeLength(egr_TiffType typeA);
  void writeEntry(esm_OutStream& outA, egr_TiffTag tagA, egr_TiffType typeA, int32 countA,
                  int32 valueA);
  // Releases the data kept in memory and the entries.
  void free();

 private:
  // An entry's value: a SHORT as a signed 16-bit value, others unsigned.
  int64 entryValue(const egr_TiffEntry& entryA) const;
  // countA file bytes into arrA, checked against the data left.
  void readRegion(esm_InStream& inA, ebs_ByteArr& arrA, int64 countA);
  // Refuses pixels before the entries that size and place them.
  void checkPixelsPlaced(const egr_TiffEntry& entryA, const egr_Bitmap& bitmapA) const;
  // The strips' rows into the bitmap: gray bytes, RGB triples or palette
  // indices.
  void readStrips(egr_Bitmap& bitmapA, const ert_TmplArr<uint32>* paletteA);

  bool swapE;
  bool paletteE;
  uint32 firstIFDOffsetE;
  int16 entryCountE;
  int16 bitsPerSampleE;
  int16 compressionE;
  int32 dataOffsetE;
  int32 nextIFDOffsetE;
  uint32 widthE;
  uint32 heightE;
  ebs_ByteArr preIFDDataE;
  ebs_ByteArr postIFDDataE;
  int32 preIFDStartE;
  int32 postIFDStartE;
  ert_TmplArr<egr_TiffEntry> entriesE;
  int64 readPositionE;
  ebs_IntArr stripOffsetsE;
  int64 rowsPerStripE;
  uint16 magicE;
  // Where the file starts in the stream, and what the entries so far gave.
  int64 startE;
  bool widthSeenE;
  bool heightSeenE;
  bool sizedE;
  bool stripOffsetsSeenE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGR_TIFF_H_
