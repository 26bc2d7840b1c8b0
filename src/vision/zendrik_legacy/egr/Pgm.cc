#include "vision/zendrik_legacy/egr/Pgm.h"

#include <cstdio>

#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/PictureIO.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// What tells the two formats apart: the magic's digit, the name and the
// signatures in the messages.
struct PortableMap {
  char digitE;
  const char* nameE;
  const char* readFunctionE;
  const char* writeFunctionE;
};

const PortableMap kPgm = {
    '5', "PGM", "esm_InStream& egr_Pgm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) const )",
    "esm_OutStream& egr_Pgm::write( esm_OutStream& outA, const egr_Bitmap& bitmapA ) const"};
const PortableMap kPpm = {
    '6', "PPM", "esm_InStream& egr_Ppm::read( esm_InStream& inA, egr_Bitmap& bitmapA ) const )",
    "esm_OutStream& egr_Ppm::write( esm_OutStream& outA, const egr_Bitmap& bitmapA ) const"};

// 'P' or 'p' (compared with bit 5 cleared) and the format's digit.
bool startsWithMagic(esm_InStream& inA, const PortableMap& mapA) {
  uint8 head[2] = {0, 0};
  if (inA.peek(head, 1, 2) < 2) return false;
  return (head[0] & ~0x20) == 'P' && head[1] == mapA.digitE;
}

int32 readHeaderNumber(esm_InStream& inA) {
  int64 value = 0;
  while (!inA._eof()) {
    const uint8 byte = inA.get();
    if (byte >= '0' && byte <= '9') {
      value = value * 10 + (byte - '0');
      if (value > 2147483647LL) return -1;
    } else if (byte == '#') {
      inA.putBack(byte);
      esm_cws(inA);
    } else if (byte <= ' ') {
      inA.putBack(byte);
      break;
    } else {
      return -1;
    }
  }
  return static_cast<int32>(value);
}

// Checks and consumes the magic and the header up to the first sample;
// returns the width and height, checked against the pixel limit and the
// data left for samplesA bytes per pixel.
void readHeader(esm_InStream& inA, const PortableMap& mapA, int32 samplesA, int32& widthA,
                int32& heightA) {
  if (!startsWithMagic(inA, mapA)) {
    throw ert_NotImplementedError("%s: This is not a binary %s file", mapA.readFunctionE,
                                  mapA.nameE);
  }
  inA.get();
  inA.get();
  int32 numbers[3];
  for (int32& number : numbers) {
    esm_cws(inA);
    number = readHeaderNumber(inA);
  }
  if (numbers[0] <= 0 || numbers[1] <= 0 || numbers[2] < 1 || numbers[2] > 255) {
    throw ert_NotImplementedError("%s: Corrupt %s header", mapA.readFunctionE, mapA.nameE);
  }
  // The white space after the maximum value, CR LF taken as one.
  if (inA.get() == '\r') inA.get();
  widthA = numbers[0];
  heightA = numbers[1];
  egr_checkPictureSize(widthA, heightA, mapA.readFunctionE);
  egr_checkDataLeft(inA, static_cast<int64>(widthA) * heightA * samplesA, mapA.readFunctionE);
}

[[noreturn]] void refuseType(const PortableMap& mapA, const char* fileA, int32 lineA,
                             const char* messageA) {
  throw ert_Error("Function: %s\nFile    : %s\nLine    : %d\nMessage : %s\n", mapA.writeFunctionE,
                  fileA, lineA, messageA);
}

void writeHeader(esm_OutStream& outA, const PortableMap& mapA, const egr_Bitmap& bitmapA) {
  char header[64];
  const int length = snprintf(header, sizeof(header), "P%c\n#\n%d %d\n255\n", mapA.digitE,
                              bitmapA.width(), bitmapA.height());
  egr_writeBytes(outA, header, length, mapA.writeFunctionE);
}

}  // namespace

// ---------------------------------------------------------------------------
// egr_Pgm

const ebs_ClassId& egr_Pgm::pid() const { return egr_classIdArrG[0x7]; }

bool egr_Pgm::supportedType(esm_InStream& inA) const { return startsWithMagic(inA, kPgm); }

int32 egr_Pgm::readInteger(esm_InStream& inA) const { return readHeaderNumber(inA); }

esm_InStream& egr_Pgm::read(esm_InStream& inA, egr_Bitmap& bitmapA) const {
  int32 w = 0, h = 0;
  readHeader(inA, kPgm, 1, w, h);
  bitmapA.init(egr_BYTE_GRAY, w, h, 2);
  // Rows of a width that is a multiple of four lie back to back.
  if (w % 4 == 0) {
    egr_readBytes(inA, bitmapA.arrPtr(), static_cast<int64>(w) * h, kPgm.readFunctionE);
    return inA;
  }
  for (int32 y = 0; y < h; ++y) {
    egr_readBytes(inA, bitmapA.row(y), w, kPgm.readFunctionE);
  }
  return inA;
}

esm_OutStream& egr_Pgm::write(esm_OutStream& outA, const egr_Bitmap& bitmapA) const {
  if (bitmapA.pixelType() != egr_BYTE_GRAY) {
    refuseType(kPgm, "ombrel/vision/zendrik_legacy/Kernel/common/src/Graphics/Pgm", 249,
               "ERROR.Attempting to write non-greyscale bitmap");
  }
  writeHeader(outA, kPgm, bitmapA);
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    egr_writeBytes(outA, bitmapA.row(y), bitmapA.width(), kPgm.writeFunctionE);
  }
  return outA;
}

// ---------------------------------------------------------------------------
// egr_Ppm

const ebs_ClassId& egr_Ppm::pid() const { return egr_classIdArrG[0x9]; }

bool egr_Ppm::supportedType(esm_InStream& inA) const { return startsWithMagic(inA, kPpm); }

int32 egr_Ppm::readInteger(esm_InStream& inA) const { return readHeaderNumber(inA); }

esm_InStream& egr_Ppm::read(esm_InStream& inA, egr_Bitmap& bitmapA) const {
  int32 w = 0, h = 0;
  readHeader(inA, kPpm, 3, w, h);
  bitmapA.init(egr_LONG_RGB, w, h, 2);
  ert_TmplArr<uint8> row;
  row.size(3 * w, false);
  for (int32 y = 0; y < h; ++y) {
    egr_readBytes(inA, row.arrPtr(), row.size(), kPpm.readFunctionE);
    const uint8* in = row.arrPtr();
    uint8* target = bitmapA.row(y);
    for (int32 x = 0; x < w; ++x, in += 3, target += 4) {
      egr_storeLong(target, (static_cast<uint32>(in[0]) << 16) | (in[1] << 8) | in[2]);
    }
  }
  return inA;
}

esm_OutStream& egr_Ppm::write(esm_OutStream& outA, const egr_Bitmap& bitmapA) const {
  if (bitmapA.pixelType() != egr_LONG_RGB) {
    refuseType(kPpm, "ombrel/vision/zendrik_legacy/Kernel/common/src/Graphics/Ppm", 248,
               "ERROR.Attempting to write improper bitmap");
  }
  if (bitmapA.alignExp() != 2) {
    throw ert_NotImplementedError(
        "%s: Handling of alignment exponents != 2 not implemented", kPpm.writeFunctionE);
  }
  writeHeader(outA, kPpm, bitmapA);
  ert_TmplArr<uint8> row;
  row.size(3 * bitmapA.width(), false);
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    const uint8* in = bitmapA.row(y);
    uint8* out = row.arrPtr();
    for (int32 x = 0; x < bitmapA.width(); ++x, in += 4, out += 3) {
      const uint32 pixel = egr_loadLong(in);
      out[0] = static_cast<uint8>(pixel >> 16);
      out[1] = static_cast<uint8>(pixel >> 8);
      out[2] = static_cast<uint8>(pixel);
    }
    egr_writeBytes(outA, row.arrPtr(), row.size(), kPpm.writeFunctionE);
  }
  return outA;
}
