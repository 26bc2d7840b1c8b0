/*
 * Reads and writes uncompressed BMP files with the 40-byte info header, moving data between an
 * egr_Bitmap and the header fields held by egr_Bmp. On writing, write fills the fixed header
 * fields and hands off to write8Bit or write24Bit, which set the offset, size and depth, emit both
 * headers and then stream padded rows bottom-up. On reading, read loads both headers, validates
 * them, reads the palette, skips to the pixel data and checks how much data is left. It then sizes
 * the bitmap and passes each stored row through read8Bit or read24Bit.
 */
#include "vision/zendrik_legacy/egr/Bmp.h"

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/PictureIO.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// Method signatures used as the prefix of error messages and passed to the byte helpers for their
// own errors.
const char* const kBmpRead = "void egr_Bmp::read( esm_InStream& inA, egr_Bitmap& bitmapA )";
const char* const kBmpRead24 =
    "esm_InStream& egr_Bmp::read24Bit( esm_InStream& inA, egr_Bitmap& bitmapA )";
const char* const kBmpWrite8 =
    "esm_OutStream& egr_Bmp::write8Bit( esm_OutStream& outA, const egr_Bitmap& bitmapA )";
const char* const kBmpWrite24 =
    "esm_OutStream& egr_Bmp::write24Bit( esm_OutStream& outA, const egr_Bitmap& bitmapA )";

constexpr uint16 kMagic = 0x4D42;
constexpr uint32 kInfoSize = 40;
// A 14-byte file header followed by the 40-byte info header; the palette, if any, starts at this
// offset.
constexpr int64 kHeadersSize = 14 + 40;

bool is16Bit(egr_PixelType typeA) {
  return typeA == egr_SHORT_555_RGB || typeA == egr_SHORT_565_RGB;
}

bool is32Bit(egr_PixelType typeA) { return typeA == egr_LONG_RGB || typeA == egr_LONG_ARGB; }

// The red, green and blue bytes of a 16-bit or 32-bit pixel (an alpha byte
// is dropped).
void colorOf(egr_PixelType typeA, uint32 pixelA, uint8& redA, uint8& greenA, uint8& blueA) {
  uint8 alpha = 0;
  // A 32-bit pixel is decomposed as egr_LONG_RGB for both 32-bit types, so the alpha channel is
  // read into a local and discarded.
  egr_decompose(is32Bit(typeA) ? egr_LONG_RGB : typeA, pixelA, redA, greenA, blueA, alpha);
}

}  // namespace

egr_Bmp::egr_Bmp()
    : magicE(0), fileSizeE(0), reserved1E(0), reserved2E(0), dataOffsetE(0), infoSizeE(0),
      widthE(0), heightE(0), planesE(0), bitsPerPixelE(0), compressionE(0), imageSizeE(0),
      xResolutionE(0), yResolutionE(0), colorsUsedE(0), colorsImportantE(0) {}

const ebs_ClassId& egr_Bmp::pid() const { return egr_classIdArrG[0x2]; }

// ---------------------------------------------------------------------------
// Writing

esm_OutStream& egr_Bmp::writeFileHeader(esm_OutStream& outA) {
  // Reserved fields are forced to zero so that values left over from an earlier read are not
  // written back out.
  reserved1E = reserved2E = 0;
  outA.write(magicE);
  outA.write(fileSizeE);
  outA.write(reserved1E);
  outA.write(reserved2E);
  outA.write(dataOffsetE);
  return outA;
}

esm_OutStream& egr_Bmp::writeInfoHeader(esm_OutStream& outA) const {
  outA.write(infoSizeE);
  outA.write(widthE);
  outA.write(heightE);
  outA.write(planesE);
  outA.write(bitsPerPixelE);
  outA.write(compressionE);
  outA.write(imageSizeE);
  outA.write(xResolutionE);
  outA.write(yResolutionE);
  outA.write(colorsUsedE);
  outA.write(colorsImportantE);
  return outA;
}

esm_OutStream& egr_Bmp::write(esm_OutStream& outA, const egr_Bitmap& bitmapA) {
  // Only the fields shared by both depths are set here; write8Bit and write24Bit fill dataOffsetE,
  // fileSizeE and bitsPerPixelE before emitting the headers, so they depend on this call having
  // run first.
  magicE = kMagic;
  infoSizeE = kInfoSize;
  widthE = bitmapA.width();
  heightE = bitmapA.height();
  planesE = 1;
  compressionE = 0;
  imageSizeE = 0;
  xResolutionE = yResolutionE = 0;
  colorsUsedE = colorsImportantE = 0;
  if (bitmapA.pixelType() == egr_BYTE_GRAY) return write8Bit(outA, bitmapA);
  return write24Bit(outA, bitmapA);
}

esm_OutStream& egr_Bmp::write8Bit(esm_OutStream& outA, const egr_Bitmap& bitmapA) {
  const egr_PixelType type = bitmapA.pixelType();
  if (type != egr_BYTE_GRAY && !is16Bit(type) && !is32Bit(type)) {
    throw ert_NotImplementedError("%s: pixel type '%s' is not yet implemented", kBmpWrite8,
                                  egr_string(type).cStr());
  }
  const int32 w = bitmapA.width();
  const int32 h = bitmapA.height();
  // Pads each one-byte-per-pixel row to a multiple of four; for w = 5, -5 & 3 = 3, which gives
  // 8-byte rows.
  const int32 padding = -w & 3;
  // The headers plus 256 four-byte palette entries: 54 + 1024 = 1078.
  dataOffsetE = static_cast<uint32>(kHeadersSize + 256 * 4);
  // For example, w = 5 and h = 2 give (5 + 3) * 2 + 1078 = 1094.
  fileSizeE = static_cast<uint32>((static_cast<int64>(w) + padding) * h + dataOffsetE);
  bitsPerPixelE = 8;
  writeFileHeader(outA);
  writeInfoHeader(outA);
  uint8 palette[256 * 4];
  for (int32 i = 0; i < 256; ++i) {
    // Palette entry i has blue = green = red = i, so every stored byte is its own gray level.
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8>(i);
    palette[4 * i + 3] = 0;
  }
  egr_writeBytes(outA, palette, sizeof(palette), kBmpWrite8);
  ert_TmplArr<uint8> row;
  row.size(w + padding, false);
  // The padding bytes are zeroed only once, because each row below overwrites just its first w
  // bytes.
  for (int32 i = 0; i < padding; ++i) row[w + i] = 0;
  // Rows go out from the bottom of the bitmap up, matching the positive height in the header.
  for (int32 y = h - 1; y >= 0; --y) {
    // The copy is skipped when the row holds no pixels.
    if (type == egr_BYTE_GRAY && w > 0) {
      memcpy(row.arrPtr(), bitmapA.row(y), static_cast<size_t>(w));
    }
    // The type test in the condition skips this loop for gray bitmaps, which were already copied.
    for (int32 x = 0; x < w && type != egr_BYTE_GRAY; ++x) {
      uint8 r, g, b;
      colorOf(type, bitmapA.pixel(x, y), r, g, b);
      row[x] = ebs_luminance(r, g, b);
    }
    egr_writeBytes(outA, row.arrPtr(), row.size(), kBmpWrite8);
  }
  return outA;
}

esm_OutStream& egr_Bmp::write24Bit(esm_OutStream& outA, const egr_Bitmap& bitmapA) {
  const egr_PixelType type = bitmapA.pixelType();
  if (type != egr_BYTE_GRAY && !is16Bit(type) && !is32Bit(type)) {
    throw ert_NotImplementedError("%s: pixel type '%s' is not yet implemented", kBmpWrite24,
                                  egr_string(type).cStr());
  }
  const int32 w = bitmapA.width();
  const int32 h = bitmapA.height();
  // A row of 3w bytes needs w mod 4 padding bytes; for w = 5 this gives 15 + 1 = 16.
  const int32 padding = w & 3;
  const int64 rowBytes = 3 * static_cast<int64>(w) + padding;
  dataOffsetE = static_cast<uint32>(kHeadersSize);
  fileSizeE = static_cast<uint32>(rowBytes * h + dataOffsetE);
  bitsPerPixelE = 24;
  writeFileHeader(outA);
  writeInfoHeader(outA);
  ert_TmplArr<uint8> row;
  row.size(static_cast<int32>(rowBytes), false);
  for (int32 i = 0; i < padding; ++i) row[3 * w + i] = 0;
  for (int32 y = h - 1; y >= 0; --y) {
    const uint8* in = bitmapA.row(y);
    uint8* out = row.arrPtr();
    for (int32 x = 0; x < w; ++x, out += 3) {
      if (type == egr_BYTE_GRAY) {
        out[0] = out[1] = out[2] = in[x];
      } else if (is32Bit(type)) {
        // Bytes 0 to 2 of the loaded value are stored in that order, and the top byte is dropped.
        const uint32 pixel = egr_loadLong(in + 4 * static_cast<int64>(x));
        out[0] = static_cast<uint8>(pixel);
        out[1] = static_cast<uint8>(pixel >> 8);
        out[2] = static_cast<uint8>(pixel >> 16);
      } else {
        // Red goes to out[2] and blue to out[0], which gives the blue, green, red byte order of a
        // stored pixel.
        colorOf(type, bitmapA.pixel(x, y), out[2], out[1], out[0]);
      }
    }
    egr_writeBytes(outA, row.arrPtr(), row.size(), kBmpWrite24);
  }
  return outA;
}

// ---------------------------------------------------------------------------
// Reading

esm_InStream& egr_Bmp::readFileHeader(esm_InStream& inA) {
  // The fields are read one by one in file order, so the stream must be positioned at the start of
  // the file.
  inA.read(magicE);
  inA.read(fileSizeE);
  inA.read(reserved1E);
  inA.read(reserved2E);
  inA.read(dataOffsetE);
  return inA;
}

esm_InStream& egr_Bmp::readInfoHeader(esm_InStream& inA) {
  inA.read(infoSizeE);
  inA.read(widthE);
  inA.read(heightE);
  inA.read(planesE);
  inA.read(bitsPerPixelE);
  inA.read(compressionE);
  inA.read(imageSizeE);
  inA.read(xResolutionE);
  inA.read(yResolutionE);
  inA.read(colorsUsedE);
  inA.read(colorsImportantE);
  return inA;
}

void egr_Bmp::readPalette(esm_InStream& inA, int32 countA) {
  paletteE.size(countA, false);
  for (int32 i = 0; i < countA; ++i) {
    uint8 entry[4];
    egr_readBytes(inA, entry, sizeof(entry), kBmpRead);
    // The reserved fourth byte is dropped and alpha is set to 255; each entry is stored as blue,
    // green, red.
    paletteE[i] = egr_compose(egr_LONG_RGB, entry[2], entry[1], entry[0], 255);
  }
}

bool egr_Bmp::palette8BitGray() const {
  if (paletteE.size() != 256) return false;
  for (int32 i = 0; i < 256; ++i) {
    const uint32 entry = paletteE[i];
    const uint32 blue = entry & 0xFF;
    // Only the low three bytes are compared, so the alpha byte of 255 set by readPalette does not
    // matter.
    if (((entry >> 8) & 0xFF) != blue || ((entry >> 16) & 0xFF) != blue) return false;
  }
  return true;
}

int64 egr_Bmp::storedRowBytes() const {
  // Rounds the bit count up to whole 32-bit words; for example, 24 bits with width 5 gives (120 +
  // 31) / 32 * 4 = 16 bytes.
  return (static_cast<int64>(bitsPerPixelE) * widthE + 31) / 32 * 4;
}

int32 egr_Bmp::rowOf(int32 iA, const egr_Bitmap& bitmapA) const {
  // In a bottom-up file, stored row 0 fills the last bitmap row.
  return heightE < 0 ? iA : bitmapA.height() - 1 - iA;
}

esm_InStream& egr_Bmp::read(esm_InStream& inA, egr_Bitmap& bitmapA) {
  readFileHeader(inA);
  readInfoHeader(inA);
  if (magicE != kMagic) throw ert_Error("%s: wrong magic number, file is not bmp type", kBmpRead);
  if (infoSizeE != kInfoSize) {
    throw ert_Error("%s: wrong size of info header (%d != %d)", kBmpRead,
                    static_cast<int32>(infoSizeE), static_cast<int32>(kInfoSize));
  }
  if (planesE != 1) throw ert_Error("%s: more than one color plane (%d)", kBmpRead, planesE);
  if (compressionE != 0) throw ert_Error("%s: compressed bitmaps are not supported", kBmpRead);
  const int32 bits = bitsPerPixelE;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    throw ert_Error("%s: wrong color depth (%d)", kBmpRead24, bits);
  }
  // A negative height stores the rows top-down.
  const int64 rows = heightE < 0 ? -static_cast<int64>(heightE) : heightE;
  egr_checkPictureSize(widthE, rows, kBmpRead);

  int32 colors = 0;
  if (bits <= 8) {
    // A colours-used count of zero, or one not below 1 << bits, keeps the full palette; for
    // example, 8 bits with 16 used gives 16 entries.
    colors = 1 << bits;
    if (colorsUsedE > 0 && colorsUsedE < static_cast<uint32>(colors)) {
      colors = static_cast<int32>(colorsUsedE);
    }
  }
  // For 24-bit files colors stays 0, so no palette is read and palette8BitGray fails on the empty
  // palette.
  const int64 headers = kHeadersSize + 4 * static_cast<int64>(colors);
  if (dataOffsetE < headers) {
    throw ert_Error("%s: the pixel data offset %u lies inside the %lld bytes of the headers",
                    kBmpRead, dataOffsetE, headers);
  }
  readPalette(inA, colors);
  // The check above keeps this gap non-negative; it skips whatever lies between the palette and
  // the pixel data.
  egr_skipBytes(inA, dataOffsetE - headers, kBmpRead);
  // The data is checked against the stream before init, so a short file is refused before the
  // bitmap is allocated.
  egr_checkDataLeft(inA, storedRowBytes() * rows, kBmpRead);

  if (palette8BitGray()) {
    bitmapA.init(egr_BYTE_GRAY, widthE, static_cast<int32>(rows), 2);
    return read8Bit(inA, bitmapA);
  }
  bitmapA.init(egr_LONG_RGB, widthE, static_cast<int32>(rows), 2);
  return read24Bit(inA, bitmapA);
}

esm_InStream& egr_Bmp::read8Bit(esm_InStream& inA, egr_Bitmap& bitmapA) const {
  ert_TmplArr<uint8> row;
  row.size(static_cast<int32>(storedRowBytes()), false);
  for (int32 i = 0; i < bitmapA.height(); ++i) {
    egr_readBytes(inA, row.arrPtr(), row.size(), kBmpRead);
    uint8* target = bitmapA.row(rowOf(i, bitmapA));
    for (int32 x = 0; x < bitmapA.width(); ++x) {
      // Any of the three equal bytes of a gray entry is the gray value; row[x] is at most 255,
      // within the 256 checked entries.
      target[x] = static_cast<uint8>(paletteE[row[x]] & 0xFF);
    }
  }
  return inA;
}

esm_InStream& egr_Bmp::read24Bit(esm_InStream& inA, egr_Bitmap& bitmapA) const {
  const int32 bits = bitsPerPixelE;
  ert_TmplArr<uint8> row;
  row.size(static_cast<int32>(storedRowBytes()), false);
  for (int32 i = 0; i < bitmapA.height(); ++i) {
    egr_readBytes(inA, row.arrPtr(), row.size(), kBmpRead24);
    uint8* target = bitmapA.row(rowOf(i, bitmapA));
    for (int32 x = 0; x < bitmapA.width(); ++x, target += 4) {
      if (bits == 24) {
        const uint8* p = row.arrPtr() + 3 * static_cast<int64>(x);
        egr_storeLong(target, egr_compose(egr_LONG_RGB, p[2], p[1], p[0], 255));
        continue;
      }
      // Indices fill each byte from its most significant bit.
      const int32 perByte = 8 / bits;
      // Indices fill each byte from the most significant bit; with 4 bits, x = 3 reads byte 1 at
      // shift 8 - 4 * 2 = 0, the low nibble.
      const int32 shift = 8 - bits * (x % perByte + 1);
      const int32 index = (row[x / perByte] >> shift) & ((1 << bits) - 1);
      // A palette shortened by the colours-used count can be smaller than the index range of the
      // depth.
      if (index >= paletteE.size()) {
        throw ert_Error("%s: colour index %d lies beyond the palette of %d entries", kBmpRead24,
                        index, paletteE.size());
      }
      egr_storeLong(target, paletteE[index]);
    }
  }
  return inA;
}
