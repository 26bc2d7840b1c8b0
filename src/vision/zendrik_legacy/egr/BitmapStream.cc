// The stream forms of egr_Bitmap: its own text and binary record, and the
// picture files chosen by the stream's type.
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/SearchPath.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/egr/Bmp.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/Pgm.h"
#include "vision/zendrik_legacy/egr/PictureIO.h"
#include "vision/zendrik_legacy/egr/Tiff.h"
#include "vision/zendrik_legacy/esm/Error.h"

namespace {

const char* const kWriteFunction = "esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) const";
const char* const kReadFunction = "esm_InStream& egr_Bitmap::read( esm_InStream& inA )";
constexpr int32 kBitmapVersion = 100;
// The stream type of the LZW images, which the streams do not name.
constexpr int32 kLzwIOType = 9;

void writeText(esm_OutStream& outA, const egr_Bitmap& bitmapA) {
  outA.write("egr_Bitmap version = ");
  ebs_Version(kBitmapVersion).write(outA);
  outA.write("\nwidth =              ");
  outA.write(bitmapA.width());
  outA.write("\nheight =             ");
  outA.write(bitmapA.height());
  outA.write("\npixel type =         ");
  outA << bitmapA.pixelType();
  outA.write("\nalignment exponent = ");
  outA.write(bitmapA.alignExp());
  outA.write("\narray =              ");
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    for (int32 x = 0; x < bitmapA.width(); ++x) {
      outA.write(bitmapA.pixel(x, y));
      outA.write(' ');
    }
    outA.write('\n');
  }
}

void writeBinary(esm_OutStream& outA, const egr_Bitmap& bitmapA) {
  ebs_Version(kBitmapVersion).write(outA);
  outA.write(bitmapA.width());
  outA.write(bitmapA.height());
  outA.write(static_cast<int32>(bitmapA.pixelType()));
  outA.write(bitmapA.alignExp());
  const int32 bytesPerPixel = bitmapA.bitsPerPixel() / 8;
  if (bytesPerPixel <= 1) {
    egr_writeBytes(outA, bitmapA.arrPtr(), bitmapA.size(), kWriteFunction);
    return;
  }
  // Rows of 16-bit or 32-bit elements, each followed by its padding bytes.
  const int64 pixelBytes = static_cast<int64>(bitmapA.width()) * bytesPerPixel;
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    const uint8* row = bitmapA.row(y);
    if (outA._write(row, bytesPerPixel, bitmapA.width()) < pixelBytes) {
      throw ert_Error("%s: could not write the pixels", kWriteFunction);
    }
    egr_writeBytes(outA, row + pixelBytes, bitmapA.stride() - pixelBytes, kWriteFunction);
  }
}

void readText(esm_InStream& inA, egr_Bitmap& bitmapA) {
  inA.check("egr_Bitmap version =");
  ebs_Version(inA, ebs_Version(kBitmapVersion), egr_classIdArrG[0x1]);
  int32 width = 0, height = 0, alignExp = 0;
  egr_PixelType type = egr_LONG_RGB;
  inA.check("width =");
  inA.read(width);
  inA.check("height =");
  inA.read(height);
  inA.check("pixel type =");
  inA >> type;
  inA.check("alignment exponent =");
  inA.read(alignExp);
  inA.check("array =");
  egr_checkPictureSize(width, height, kReadFunction);
  // Every pixel takes at least one digit.
  egr_checkDataLeft(inA, static_cast<int64>(width) * height, kReadFunction);
  bitmapA.init(type, width, height, alignExp);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      uint32 value = 0;
      inA.read(value);
      bitmapA.pixel(x, y, value);
    }
  }
}

void readBinary(esm_InStream& inA, egr_Bitmap& bitmapA) {
  ebs_Version(inA, ebs_Version(kBitmapVersion), egr_classIdArrG[0x1]);
  int32 width = 0, height = 0, type = 0, alignExp = 0;
  inA.read(width);
  inA.read(height);
  inA.read(type);
  inA.read(alignExp);
  const egr_PixelType pixelType = static_cast<egr_PixelType>(type);
  egr_string(pixelType);
  egr_checkPictureSize(width, height, kReadFunction);
  if (alignExp < 0 || alignExp > 3) {
    throw ert_RangeError("%s: alignment exponent %i out of range", kReadFunction, alignExp);
  }
  egr_checkDataLeft(inA, egr_stride(pixelType, width, alignExp) * height, kReadFunction);
  bitmapA.init(pixelType, width, height, alignExp);
  egr_readBytes(inA, bitmapA.arrPtr(), bitmapA.size(), kReadFunction);
}

}  // namespace

esm_OutStream& egr_Bitmap::write(esm_OutStream& outA) const {
  switch (static_cast<int32>(outA.ioType())) {
    case esm_IO_ASCII:
      writeText(outA, *this);
      return outA;
    case esm_IO_BINARY:
      writeBinary(outA, *this);
      return outA;
    case esm_IO_TIFF:
      return writeTiff(outA, false);
    case esm_IO_BMP:
      return egr_Bmp().write(outA, *this);
    case esm_IO_JPEG:
      return writeJpg(outA, 0);
    case kLzwIOType:
      throw esm_Error(
          "egr_Bitmap::write( esm_OutStream& outA ) const:\nCreation of LZW image types is "
          "diabled");
    case esm_IO_GIF:
      throw ert_NotImplementedError(
          "esm_OutStream& egr_Bitmap::write(esm_OutStream& outA ) const: GIF format is not "
          "supported yet ");
    case esm_IO_PNG:
      throw ert_NotImplementedError("%s: PNG format is not supported yet", kWriteFunction);
    case esm_IO_PGM:
      if (pixelType() != egr_BYTE_GRAY) {
        throw ert_Error("%s: pgm format does not support writing bitmap of pixeltype '%s'",
                        kWriteFunction, egr_string(pixelType()).cStr());
      }
      return egr_Pgm().write(outA, *this);
    case esm_IO_PPM:
      if (pixelType() != egr_LONG_RGB) {
        throw ert_Error("%s: ppm format does not support writing bitmap of pixeltype '%s'",
                        kWriteFunction, egr_string(pixelType()).cStr());
      }
      return egr_Ppm().write(outA, *this);
    default:
      throw esm_Error("egr_Bitmap::write( esm_OutStream& outA ) const: unsupported io type");
  }
}

esm_InStream& egr_Bitmap::read(esm_InStream& inA) {
  switch (inA.ioType()) {
    case esm_IO_ASCII:
      readText(inA, *this);
      return inA;
    case esm_IO_BINARY:
      readBinary(inA, *this);
      return inA;
    case esm_IO_TIFF:
      return egr_Tiff().read(inA, *this);
    case esm_IO_BMP:
      return egr_Bmp().read(inA, *this);
    case esm_IO_GIF:
      throw ert_NotImplementedError(
          "esm_InStream& egr_Bitmap::read(  esm_InStream& inA ): not implemented for GIF format");
    case esm_IO_PNG:
      throw ert_NotImplementedError("%s: not implemented for PNG format", kReadFunction);
    case esm_IO_PGM:
      if (!egr_Pgm().supportedType(inA)) {
        throw ert_NotImplementedError("%s: not implemented for io type esm_IO_PGM", kReadFunction);
      }
      return egr_Pgm().read(inA, *this);
    case esm_IO_PPM:
      if (!egr_Ppm().supportedType(inA)) {
        throw ert_NotImplementedError("%s: not implemented for io type esm_IO_PPM", kReadFunction);
      }
      return egr_Ppm().read(inA, *this);
    default:
      throw ert_NotImplementedError(
          "esm_InStream& egr_Bitmap::read(  esm_InStream& inA ): not implemented for given io "
          "type");
  }
}

void egr_Bitmap::write(const char* fileNameA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileNameA, ioTypeA);
}

void egr_Bitmap::read(const char* fileNameA) { ebs_readValueFile(*this, fileNameA); }

esm_OutStream& egr_Bitmap::writeTiff(esm_OutStream& outA, bool lzwA) const {
  if (lzwA) {
    throw esm_Error(
        "esm_OutStream& egr_Bitmap::writeTiff( esm_OutStream& outA, bool lzwCmprA ) const:\n"
        "Creation of LZW image types is diabled");
  }
  return egr_Tiff().write(outA, *this, false);
}

esm_OutStream& egr_Bitmap::writeJpg(esm_OutStream&, int32) const {
  throw ert_NotImplementedError(
      "esm_OutStream& egr_Bitmap::writeJpg( esm_OutStream& outA, int32 qualityA ) const: not "
      "implemented for given io type");
}

bool egr_Bitmap::supportedExtension(const ebs_String& fileNameA) {
  return ebs_imageExtension(fileNameA.cStr());
}
