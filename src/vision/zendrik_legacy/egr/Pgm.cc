/*
 * Reads and writes binary PGM and PPM files for the two instantiations of egr_PortableMap.
 * formatOf picks a PortableMap row (kPgm or kPpm) from the template's digit, and that row carries
 * everything that differs, so each member has one body. read goes through readHeader, which checks
 * the magic, reads three numbers with readHeaderNumber, validates them, and checks the pixel limit
 * and the bytes left before the bitmap is sized; samples are then copied in. write refuses a wrong
 * pixel type (or PPM alignment) before writing anything, then emits a fixed header and the rows
 * without their padding.
 */
#include "vision/zendrik_legacy/egr/Pgm.h"

#include <cstdio>

#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/PictureIO.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// What tells the two formats apart.
struct PortableMap {
  // The second magic byte, also printed after 'P' in the written header.
  char digitE;
  const char* nameE;
  // The only pixel type write accepts and the type read gives the bitmap.
  egr_PixelType pixelTypeE;
  // File bytes per pixel, 1 or 3; it selects the gray or RGB branch and sizes the data check.
  int32 samplesE;
  // Row of egr_classIdArrG returned by pid(): 7 for egr_Pgm, 9 for egr_Ppm.
  int32 classRowE;
  // Function names that prefix the messages of read and write errors.
  const char* readFunctionE;
  const char* writeFunctionE;
  // Where the writer's refusal of another pixel type says it comes from.
  const char* refusalFileE;
  // Line number printed in the refusal message; the tests compare it exactly.
  int32 refusalLineE;
  // Message text of the pixel type refusal.
  const char* refusalE;
};

const PortableMap kPgm = {
    '5', "PGM", egr_BYTE_GRAY, 1, 0x7,
    "esm_InStream& egr_Pgm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) const )",
    "esm_OutStream& egr_Pgm::write( esm_OutStream& outA, const egr_Bitmap& bitmapA ) const",
    "ombrel/vision/zendrik_legacy/Kernel/common/src/Graphics/Pgm", 249,
    "ERROR.Attempting to write non-greyscale bitmap"};
const PortableMap kPpm = {
    '6', "PPM", egr_LONG_RGB, 3, 0x9,
    "esm_InStream& egr_Ppm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) const )",
    "esm_OutStream& egr_Ppm::write( esm_OutStream& outA, const egr_Bitmap& bitmapA ) const",
    "ombrel/vision/zendrik_legacy/Kernel/common/src/Graphics/Ppm", 248,
    "ERROR.Attempting to write improper bitmap"};

// Only '5' gives PGM; any other digit gives PPM.
const PortableMap& formatOf(char digitA) { return digitA == kPgm.digitE ? kPgm : kPpm; }

// 'P' or 'p' (compared with bit 5 cleared) and the format's digit.
bool startsWithMagic(esm_InStream& inA, const PortableMap& mapA) {
  // Zeroed so a short stream leaves no stale bytes, although a short peek returns false anyway.
  uint8 head[2] = {0, 0};
  // Peeks rather than reads, so supportedType consumes nothing and read can still get the two
  // bytes afterwards.
  if (inA.peek(head, 1, 2) < 2) return false;
  // Clearing bit 5 maps 'p' onto 'P'; the digit must match exactly.
  return (head[0] & ~0x20) == 'P' && head[1] == mapA.digitE;
}

int32 readHeaderNumber(esm_InStream& inA) {
  // int64, so one more digit cannot overflow before the range test. The value is at most
  // 2147483647 before multiplying, and 2147483647 * 10 + 9 still fits.
  int64 value = 0;
  while (!inA._eof()) {
    const uint8 byte = inA.get();
    if (byte >= '0' && byte <= '9') {
      // Digits accumulate left to right: "255" gives 2, then 25, then 255.
      value = value * 10 + (byte - '0');
      // 2147483648 or longer runs of digits give -1, which the header check rejects as corrupt.
      if (value > 2147483647LL) return -1;
    } else if (byte == '#') {
      // The '#' is put back so esm_cws sees it.
      inA.putBack(byte);
      esm_cws(inA);
    } else if (byte <= ' ') {
      // White space ends the number and is left in the stream: readInteger on "12 " returns 12
      // with the stream at offset 2.
      inA.putBack(byte);
      break;
    } else {
      // A printable byte other than a digit or '#', such as the 'x' in "3x", makes the number
      // corrupt.
      return -1;
    }
  }
  // With no digits before white space or the end of data this returns 0, which readHeader rejects
  // for each of the three numbers.
  return static_cast<int32>(value);
}

// Checks and consumes the magic and the header up to the first sample;
// returns the width and height, checked against the pixel limit and the
// data left.
void readHeader(esm_InStream& inA, const PortableMap& mapA, int32& widthA, int32& heightA) {
  if (!startsWithMagic(inA, mapA)) {
    throw ert_NotImplementedError("%s: This is not a binary %s file", mapA.readFunctionE,
                                  mapA.nameE);
  }
  // The two magic bytes that startsWithMagic only peeked at.
  inA.get();
  inA.get();
  int32 numbers[3];
  for (int32& number : numbers) {
    // White space (and, through esm_cws, comments) before each of width, height and maximum value.
    esm_cws(inA);
    number = readHeaderNumber(inA);
  }
  // -1 from a corrupt number fails here as well, since every bound excludes it. The maximum must
  // be 1 to 255; samples are copied unscaled, so a maximum of 100 still reads the bytes as they
  // are.
  if (numbers[0] <= 0 || numbers[1] <= 0 || numbers[2] < 1 || numbers[2] > 255) {
    throw ert_NotImplementedError("%s: Corrupt %s header", mapA.readFunctionE, mapA.nameE);
  }
  // The white space after the maximum value, CR LF taken as one.
  if (inA.get() == '\r') inA.get();
  widthA = numbers[0];
  heightA = numbers[1];
  // The pixel limit is checked before the data check, so 30000 x 30000 fails on the limit.
  egr_checkPictureSize(widthA, heightA, mapA.readFunctionE);
  // int64 product. A 3 x 2 PPM needs 18 bytes, so a file with 6 left is refused before init
  // allocates anything.
  egr_checkDataLeft(inA, static_cast<int64>(widthA) * heightA * mapA.samplesE,
                    mapA.readFunctionE);
}

}  // namespace

template <char MagicDigit>
const ebs_ClassId& egr_PortableMap<MagicDigit>::pid() const {
  // '5' gives row 7 (egr_Pgm), '6' row 9 (egr_Ppm).
  return egr_classIdArrG[formatOf(MagicDigit).classRowE];
}

template <char MagicDigit>
bool egr_PortableMap<MagicDigit>::supportedType(esm_InStream& inA) const {
  return startsWithMagic(inA, formatOf(MagicDigit));
}

template <char MagicDigit>
int32 egr_PortableMap<MagicDigit>::readInteger(esm_InStream& inA) const {
  return readHeaderNumber(inA);
}

template <char MagicDigit>
esm_InStream& egr_PortableMap<MagicDigit>::read(esm_InStream& inA, egr_Bitmap& bitmapA) const {
  const PortableMap& map = formatOf(MagicDigit);
  int32 w = 0, h = 0;
  readHeader(inA, map, w, h);
  // Alignment exponent 2 pads each row to a multiple of 4 bytes, which decides the fast path
  // below.
  bitmapA.init(map.pixelTypeE, w, h, 2);
  // Gray rows of a width that is a multiple of four lie back to back.
  if (map.samplesE == 1 && w % 4 == 0) {
    egr_readBytes(inA, bitmapA.arrPtr(), static_cast<int64>(w) * h, map.readFunctionE);
    return inA;
  }
  ert_TmplArr<uint8> row;
  // The RGB staging row holds 3 bytes per pixel; the gray path reads straight into the bitmap row
  // and needs no buffer.
  row.size(map.samplesE == 1 ? 0 : 3 * w, false);
  for (int32 y = 0; y < h; ++y) {
    uint8* target = bitmapA.row(y);
    if (map.samplesE == 1) {
      // Only w bytes are read, so the row's padding bytes are left as init set them.
      egr_readBytes(inA, target, w, map.readFunctionE);
      continue;
    }
    egr_readBytes(inA, row.arrPtr(), row.size(), map.readFunctionE);
    const uint8* in = row.arrPtr();
    for (int32 x = 0; x < w; ++x, in += 3, target += 4) {
      // Each file triple becomes one 4-byte pixel: bytes 01 02 03 give 0x010203.
      egr_storeLong(target, egr_compose(egr_LONG_RGB, in[0], in[1], in[2], 0));
    }
  }
  return inA;
}

template <char MagicDigit>
esm_OutStream& egr_PortableMap<MagicDigit>::write(esm_OutStream& outA,
                                                  const egr_Bitmap& bitmapA) const {
  const PortableMap& map = formatOf(MagicDigit);
  // Checked before anything is written, so a refused bitmap leaves the stream empty.
  if (bitmapA.pixelType() != map.pixelTypeE) {
    throw ert_Error("Function: %s\nFile    : %s\nLine    : %d\nMessage : %s\n",
                    map.writeFunctionE, map.refusalFileE, map.refusalLineE, map.refusalE);
  }
  // The RGB writer walks rows in 4-byte steps, which only this exponent is accepted for; gray rows
  // are written by width whatever the exponent.
  if (map.samplesE == 3 && bitmapA.alignExp() != 2) {
    throw ert_NotImplementedError("%s: Handling of alignment exponents != 2 not implemented",
                                  map.writeFunctionE);
  }
  char header[64];
  // For a 3 x 2 PGM this gives "P5\n#\n3 2\n255\n", 13 bytes, and the maximum value is always
  // written as 255.
  const int length = snprintf(header, sizeof(header), "P%c\n#\n%d %d\n255\n", map.digitE,
                              bitmapA.width(), bitmapA.height());
  egr_writeBytes(outA, header, length, map.writeFunctionE);
  ert_TmplArr<uint8> row;
  row.size(map.samplesE == 1 ? 0 : 3 * bitmapA.width(), false);
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    const uint8* in = bitmapA.row(y);
    if (map.samplesE == 1) {
      // Writes width bytes and skips the row padding.
      egr_writeBytes(outA, in, bitmapA.width(), map.writeFunctionE);
      continue;
    }
    uint8* out = row.arrPtr();
    for (int32 x = 0; x < bitmapA.width(); ++x, in += 4, out += 3) {
      const uint32 pixel = egr_loadLong(in);
      // Red comes from bits 16 to 23, green from 8 to 15 and blue from the low byte: 0xFF8000
      // gives FF 80 00.
      out[0] = static_cast<uint8>(pixel >> 16);
      out[1] = static_cast<uint8>(pixel >> 8);
      out[2] = static_cast<uint8>(pixel);
    }
    egr_writeBytes(outA, row.arrPtr(), row.size(), map.writeFunctionE);
  }
  return outA;
}

// The member bodies live only in this file, so these two instantiations are the only ones that
// exist.
template class egr_PortableMap<'5'>;
template class egr_PortableMap<'6'>;
