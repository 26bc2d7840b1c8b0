/*
 * Reads and writes uncompressed TIFF pictures of one image file directory to and from egr_Bitmap.
 * Writing emits a fixed layout marked little-endian: the header, a directory of 9 entries (10 for
 * RGB), the pixel rows and, for RGB, three trailing bits-per-sample values. Reading takes the byte
 * order from the header and keeps the bytes before and after the directory in memory. parseEntry
 * then walks the entries in file order, and each entry updates shared state (sizes, palette flag,
 * strip offsets) that later entries rely on. memSeek and readFromMemory serve that kept data,
 * which read frees again once parsing ends.
 */
#include "vision/zendrik_legacy/egr/Tiff.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/PictureIO.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// Function names used as the prefix of error messages from reading and writing.
const char* const kTiffRead = "void egr_Tiff::read( esm_InStream& inA, egr_Bitmap& bitmapA )";
const char* const kTiffWrite = "egr_Tiff::write( esm_OutStream&, const egr_Bitmap&, bool )";

// Entry count and data offset of a gray file; an RGB file has one entry and
// 12 bytes more.
constexpr int16 kGrayEntries = 9;
// The gray layout is 8 header bytes, 2 for the count, 9 entries of 12 bytes and the 4-byte next
// offset: 8 + 2 + 108 + 4 = 122.
constexpr int32 kGrayDataOffset = 122;
constexpr int32 kHeaderSize = 8;

// Gives the offset one past the last byte of a region, so a region of 13 bytes at offset 8 ends at
// 21.
int64 regionEnd(int64 startA, int32 sizeA) { return startA + sizeA; }

// The bytes of the file that the data kept in memory holds, in words:
// "bytes 8 to 20 and 74 to 79", one range when the other is empty.
ebs_String dataBytes(int64 preStartA, int64 preEndA, int64 postStartA, int64 postEndA) {
  // A region is empty when its end does not lie past its start.
  if (preEndA <= preStartA && postEndA <= postStartA) return "no bytes";
  if (preEndA <= preStartA) return ebs_sprintf("bytes %lld to %lld", postStartA, postEndA - 1);
  if (postEndA <= postStartA) return ebs_sprintf("bytes %lld to %lld", preStartA, preEndA - 1);
  return ebs_sprintf("bytes %lld to %lld and %lld to %lld", preStartA, preEndA - 1, postStartA,
                     postEndA - 1);
}

}  // namespace

// The defaults describe the gray layout that write produces: the directory right after the header,
// 8 bits per sample, compression 1, and 42 as the magic value that readHeader compares against.
egr_Tiff::egr_Tiff()
    : swapE(false), paletteE(false), firstIFDOffsetE(kHeaderSize), entryCountE(kGrayEntries),
      bitsPerSampleE(8), compressionE(1), dataOffsetE(kGrayDataOffset), nextIFDOffsetE(0),
      widthE(0), heightE(0), preIFDStartE(kHeaderSize), postIFDStartE(0), readPositionE(0),
      rowsPerStripE(0), magicE(42), startE(0), widthSeenE(false), heightSeenE(false),
      sizedE(false), stripOffsetsSeenE(false) {}

const ebs_ClassId& egr_Tiff::pid() const { return egr_classIdArrG[0x3]; }

// ---------------------------------------------------------------------------
// Writing

void egr_Tiff::writeEntry(esm_OutStream& outA, egr_TiffTag tagA, egr_TiffType typeA,
                          int32 countA, int32 valueA) {
  // Each entry is 12 bytes: tag, type, count and a 4-byte value field, which for the RGB bits per
  // sample holds the offset of the trailing values instead of a value.
  outA.write(static_cast<uint16>(tagA));
  outA.write(static_cast<uint16>(typeA));
  outA.write(countA);
  outA.write(valueA);
}

esm_OutStream& egr_Tiff::write(esm_OutStream& outA, const egr_Bitmap& bitmapA, bool lzwA) {
  if (lzwA) {
    throw ert_NotImplementedError(
        "egr_Tiff::write( esm_OutStream&, const egr_Bitmap&, bool ): lzw compression is not "
        "implemented");
  }
  const egr_PixelType type = bitmapA.pixelType();
  // Only egr_BYTE_GRAY and egr_LONG_RGB bitmaps are written.
  if (type != egr_BYTE_GRAY && type != egr_LONG_RGB) {
    throw ert_NotImplementedError("egr_Tiff::write: pixel type '%s' not implemented",
                                  egr_string(type).cStr());
  }
  const bool rgb = type == egr_LONG_RGB;
  const int32 w = bitmapA.width();
  const int32 h = bitmapA.height();
  // These are the pixel bytes as stored in the file, 3 per RGB pixel and 1 per gray pixel, so a 10
  // x 10 RGB image gives 300.
  const uint32 pixelBytes = static_cast<uint32>(w) * static_cast<uint32>(h) * (rgb ? 3u : 1u);
  const int16 entries = static_cast<int16>(entryCountE + (rgb ? 1 : 0));
  // The extra RGB entry adds 12 bytes to the directory, so the pixels start at 134 instead of 122.
  const uint32 dataOffset = static_cast<uint32>(dataOffsetE + (rgb ? 12 : 0));
  // The RGB file ends with its three bits-per-sample values.
  const uint32 fileLength = dataOffset + pixelBytes + (rgb ? 6u : 0u);
  // Entry values are 32-bit fields, and this turns unsigned offsets and counts into writeEntry's
  // int32 parameter.
  auto value = [](uint32 vA) { return static_cast<int32>(vA); };

  // The file is always marked little-endian ('II').
  egr_writeBytes(outA, "II", 2, kTiffWrite);
  outA.write(magicE);
  outA.write(firstIFDOffsetE);
  outA.write(entries);
  writeEntry(outA, egr_TIFF_IMAGE_WIDTH, egr_TIFF_LONG, 1, w);
  writeEntry(outA, egr_TIFF_IMAGE_LENGTH, egr_TIFF_LONG, 1, h);
  if (rgb) {
    // Three values do not fit the 4-byte field, so the field holds their offset, right after the
    // pixel data where the loop at the end writes them. For 10 x 10 RGB that offset is 134 + 300 =
    // 434.
    writeEntry(outA, egr_TIFF_BITS_PER_SAMPLE, egr_TIFF_SHORT, 3, value(dataOffset + pixelBytes));
  } else {
    writeEntry(outA, egr_TIFF_BITS_PER_SAMPLE, egr_TIFF_SHORT, 1, bitsPerSampleE);
  }
  writeEntry(outA, egr_TIFF_COMPRESSION, egr_TIFF_SHORT, 1, compressionE);
  writeEntry(outA, egr_TIFF_PHOTOMETRIC, egr_TIFF_SHORT, 1, rgb ? 2 : 1);
  writeEntry(outA, egr_TIFF_STRIP_OFFSETS, egr_TIFF_LONG, 1, value(dataOffset));
  if (rgb) writeEntry(outA, egr_TIFF_SAMPLES_PER_PIXEL, egr_TIFF_SHORT, 1, 3);
  // The whole image is one strip at dataOffset, so rows per strip equals the height and one byte
  // count covers all the pixels.
  writeEntry(outA, egr_TIFF_ROWS_PER_STRIP, egr_TIFF_LONG, 1, h);
  writeEntry(outA, egr_TIFF_STRIP_BYTE_COUNTS, egr_TIFF_LONG, 1, value(pixelBytes));
  writeEntry(outA, egr_TIFF_FILE_LENGTH, egr_TIFF_LONG, 1, value(fileLength));
  // The next directory offset is 0 by default, meaning a single directory.
  outA.write(nextIFDOffsetE);

  if (!rgb) {
    // Gray rows are written as they are, w bytes each.
    for (int32 y = 0; y < h; ++y) egr_writeBytes(outA, bitmapA.row(y), w, kTiffWrite);
    return outA;
  }
  ebs_ByteArr row(3 * w);
  for (int32 y = 0; y < h; ++y) {
    const uint8* in = bitmapA.row(y);
    uint8* out = row.arrPtr();
    // Bitmap RGB pixels take 4 bytes and the file gets 3: bits 23..16 first, then 15..8, then
    // 7..0, with the top byte dropped.
    for (int32 x = 0; x < w; ++x, in += 4, out += 3) {
      const uint32 pixel = egr_loadLong(in);
      out[0] = static_cast<uint8>(pixel >> 16);
      out[1] = static_cast<uint8>(pixel >> 8);
      out[2] = static_cast<uint8>(pixel);
    }
    egr_writeBytes(outA, row.arrPtr(), row.size(), kTiffWrite);
  }
  // These are the three bits-per-sample values that the BITS_PER_SAMPLE entry points to.
  for (int32 i = 0; i < 3; ++i) outA.write(static_cast<uint16>(bitsPerSampleE));
  return outA;
}

// ---------------------------------------------------------------------------
// Byte order

uint16 egr_Tiff::swap(uint16 valueA) const {
  // Swaps only for files whose first header byte is 'M', as readHeader records in swapE.
  return swapE ? static_cast<uint16>((valueA >> 8) | (valueA << 8)) : valueA;
}

uint32 egr_Tiff::swap(uint32 valueA) const {
  if (!swapE) return valueA;
  return (valueA >> 24) | ((valueA >> 8) & 0xFF00u) | ((valueA << 8) & 0xFF0000u) | (valueA << 24);
}

int32 egr_Tiff::swap(int32 valueA) const {
  return static_cast<int32>(swap(static_cast<uint32>(valueA)));
}

// After readEntry's 32-bit swap, a SHORT from a swapped file lies in the high half of the value
// field, so it is shifted down. A value seen as 0x00080000 there yields 8. Otherwise the SHORT is
// the low half.
int16 egr_Tiff::longToShort(int32 valueA) const {
  const uint32 bits = static_cast<uint32>(valueA);
  return static_cast<int16>(swapE ? bits >> 16 : bits & 0xFFFF);
}

// Byte lengths of types 1 to 12, indexed by type - 1, so type 3 gives kLengths[2] = 2 bytes. Types
// outside egr_TIFF_BYTE..egr_TIFF_DOUBLE throw rather than index past the table.
int32 egr_Tiff::getTypeLength(egr_TiffType typeA) {
  static const int32 kLengths[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  if (typeA < egr_TIFF_BYTE || typeA > egr_TIFF_DOUBLE) {
    throw ert_Error(
        "int32 egr_Tiff::getTypeLength( egr_TiffType typeA ): unhandled data type (%d) detected, "
        "detected type length may be wrong",
        static_cast<int32>(typeA));
  }
  return kLengths[typeA - 1];
}

// SHORT values need longToShort to come out of the value field, and every other type is taken as
// the full 32-bit value.
int64 egr_Tiff::entryValue(const egr_TiffEntry& entryA) const {
  if (entryA.typeE == egr_TIFF_SHORT) return longToShort(static_cast<int32>(entryA.valueE));
  return entryA.valueE;
}

// ---------------------------------------------------------------------------
// Reading the file

uint32 egr_Tiff::readHeader(esm_InStream& inA) {
  uint8 header[kHeaderSize];
  egr_readBytes(inA, header, kHeaderSize, "egr_Tiff::readHeader");
  // The first byte chooses the byte order, and 'M' turns swapping on for every later value.
  if (header[0] != 'I' && header[0] != 'M') {
    throw ert_Error("egr_Tiff::readHeader: wrong magic number, file is not in TIFF format");
  }
  swapE = header[0] == 'M';
  uint16 magic;
  uint32 offset;
  memcpy(&magic, header + 2, sizeof(magic));
  memcpy(&offset, header + 4, sizeof(offset));
  // The magic value must match after swapping, which also rejects a byte-order mark that does not
  // fit the data.
  if (swap(magic) != magicE) {
    throw ert_Error("egr_Tiff::readHeader: wrong magic number, file is not in TIFF format");
  }
  // This is the first directory's offset, counted from the start of the file.
  return swap(offset);
}

// Entries are 12 bytes: 2 for the tag, 2 for the type, 4 for the count and 4 for the value. The
// value field is swapped as one 32-bit word, which is why SHORT values later need longToShort.
void egr_Tiff::readEntry(esm_InStream& inA, egr_TiffEntry& entryA) {
  uint8 bytes[12];
  egr_readBytes(inA, bytes, sizeof(bytes), kTiffRead);
  memcpy(&entryA.tagE, bytes, 2);
  memcpy(&entryA.typeE, bytes + 2, 2);
  memcpy(&entryA.countE, bytes + 4, 4);
  memcpy(&entryA.valueE, bytes + 8, 4);
  entryA.tagE = swap(entryA.tagE);
  entryA.typeE = swap(entryA.typeE);
  entryA.countE = swap(entryA.countE);
  entryA.valueE = swap(entryA.valueE);
}

// The length is counted from startE, where read found the file's first byte, so offsets inside a
// file embedded in a longer stream still start at 0.
int64 egr_Tiff::fileLength(esm_InStream& inA) {
  const int64 position = inA.tellg();
  const int64 left = inA.bytesLeft();
  if (left >= 0) return position + left - startE;
  // Without bytesLeft, the length comes from seeking to the end and back again, which leaves the
  // read position where it was.
  const int64 end = inA.seekg(0, 2);
  inA.seekg(position, 0);
  return end - startE;
}

void egr_Tiff::readRegion(esm_InStream& inA, ebs_ByteArr& arrA, int64 countA) {
  // ebs_ByteArr sizes are int32, so a larger region is refused before any allocation.
  if (countA > 2147483647LL) {
    inA.parseError("%s: a data region of %lld bytes exceeds 2^31 - 1 bytes", kTiffRead, countA);
  }
  egr_checkDataLeft(inA, countA, kTiffRead);
  // A stream that knows its length has passed egr_checkDataLeft, so the whole region can be sized
  // at once.
  if (inA.bytesLeft() >= 0) {
    arrA.size(static_cast<int32>(countA), false);
    egr_readBytes(inA, arrA.arrPtr(), countA, kTiffRead);
    return;
  }
  // A stream that cannot tell its length: the region grows with the data
  // actually read.
  arrA.size(0, false);
  int64 done = 0;
  while (done < countA) {
    // Each step reads as much as is already held, and at least 65536 bytes, so memory follows the
    // data that really arrived. 200000 bytes go as 65536, 65536, then the remaining 68928.
    int64 run = done < 65536 ? 65536 : done;
    if (run > countA - done) run = countA - done;
    arrA.size(static_cast<int32>(done + run), true);
    egr_readBytes(inA, arrA.arrPtr() + done, run, kTiffRead);
    done += run;
  }
}

esm_InStream& egr_Tiff::read(esm_InStream& inA, egr_Bitmap& bitmapA) {
  // Resets all parse state so one object can read several files; otherwise stale regions, flags or
  // strip offsets would serve the new file.
  free();
  stripOffsetsE.size(0, false);
  swapE = paletteE = widthSeenE = heightSeenE = sizedE = stripOffsetsSeenE = false;
  widthE = heightE = 0;
  rowsPerStripE = 0;
  // Every offset in the file is relative to this position.
  startE = inA.tellg();

  const uint32 ifdOffset = readHeader(inA);
  // The directory cannot start inside the 8-byte header, which also keeps the size of the region
  // before the directory nonnegative.
  if (ifdOffset < static_cast<uint32>(kHeaderSize)) {
    throw ert_Error("%s: the image file directory offset %u points into the header", kTiffRead,
                    ifdOffset);
  }
  preIFDStartE = kHeaderSize;
  // The bytes between the header and the directory are kept because entries may point there.
  // preIFDDataE covers file offsets 8 to ifdOffset - 1.
  readRegion(inA, preIFDDataE, static_cast<int64>(ifdOffset) - kHeaderSize);

  int16 count = 0;
  uint8 countBytes[2];
  egr_readBytes(inA, countBytes, 2, kTiffRead);
  memcpy(&count, countBytes, 2);
  // The count is read as 16 bits and swapped, then refused below when its sign bit is set.
  count = static_cast<int16>(swap(static_cast<uint16>(count)));
  if (count < 0) throw ert_Error("%s: negative number of directory entries (%d)", kTiffRead, count);
  // Checks the whole directory plus the next-directory offset against the stream before sizing
  // entriesE, so 5 entries need 64 bytes.
  egr_checkDataLeft(inA, 12 * static_cast<int64>(count) + 4, kTiffRead);
  entriesE.size(count, false);
  for (int32 i = 0; i < count; ++i) readEntry(inA, entriesE[i]);

  uint8 nextBytes[4];
  egr_readBytes(inA, nextBytes, 4, kTiffRead);
  memcpy(&nextIFDOffsetE, nextBytes, 4);
  nextIFDOffsetE = swap(nextIFDOffsetE);
  // Only single-directory files are handled.
  if (nextIFDOffsetE != 0) {
    throw ert_Error(
        "void egr_Tiff::read( esm_InStream& inA, egr_Bitmap& bitmapA ): stream contains more than "
        "one image file directory (%d) and is most probably messed up",
        nextIFDOffsetE);
  }

  // This is the first byte after the directory: 8 header bytes, the bytes before the directory, 2
  // for the count, 12 per entry and 4 for the next offset. A written gray file with 9 entries and
  // nothing before the directory gives 122.
  const int64 postStart = static_cast<int64>(preIFDDataE.size()) + 12 * count + 14;
  if (postStart > 2147483647LL) {
    throw ert_Error("%s: the image file directory ends beyond 2^31 - 1 bytes", kTiffRead);
  }
  postIFDStartE = static_cast<int32>(postStart);
  int64 length = -1;
  // A file length entry, when present, is used instead of asking the stream, and the first such
  // entry wins.
  for (int32 i = 0; i < count && length < 0; ++i) {
    if (entriesE[i].tagE == egr_TIFF_FILE_LENGTH) length = entriesE[i].valueE;
  }
  if (length < 0) length = fileLength(inA);
  // A stated length short of the directory's end would make the region after it negative.
  if (length < postStart) {
    throw ert_Error("%s: the file length %lld ends inside the image file directory", kTiffRead,
                    length);
  }
  // Everything after the directory up to the file length is kept, so entries can reach strips,
  // palettes and value arrays there.
  readRegion(inA, postIFDDataE, length - postStart);

  // The regions must still be in memory here. They are freed right after, so memSeek and
  // readFromMemory serve data only during parsing.
  parseIFD(bitmapA);
  free();
  return inA;
}

void egr_Tiff::parseIFD(egr_Bitmap& bitmapA) {
  // Entries are handled in file order, so an entry that needs others works only when they come
  // earlier, as pixels need the sizes and the strip offsets.
  for (int32 i = 0; i < entriesE.size(); ++i) parseEntry(entriesE[i], bitmapA);
}

void egr_Tiff::free() {
  preIFDDataE.free();
  postIFDDataE.free();
  entriesE.free();
}

// ---------------------------------------------------------------------------
// The data in memory

void egr_Tiff::memSeek(int32 offsetA) {
  // Offsets from the end of the region before the directory up to postIFDStartE fall on the
  // directory itself, which is not kept, and offsets at or past postEnd have no data. With nothing
  // before the directory and 9 entries, offsets 8 to 121 are the directory.
  const int64 preEnd = regionEnd(preIFDStartE, preIFDDataE.size());
  const int64 postEnd = regionEnd(postIFDStartE, postIFDDataE.size());
  if (offsetA < postIFDStartE && offsetA >= preEnd) {
    throw ert_Error(
        "void egr_Tiff::memSeek( int32 offsetA ): offset %d points into the image file directory "
        "(bytes %lld to %d of the file)",
        offsetA, preEnd, postIFDStartE - 1);
  }
  if (offsetA >= postEnd) {
    throw ert_Error(
        "void egr_Tiff::memSeek( int32 offsetA ): offset %d points past the end of the file's "
        "data (%lld bytes)",
        offsetA, postEnd);
  }
  // Other offsets are accepted here, and readFromMemory decides whether they fall in a region.
  readPositionE = offsetA;
}

void egr_Tiff::readFromMemory(char* bufferA, int32 countA) {
  if (countA <= 0) return;
  const int64 preEnd = regionEnd(preIFDStartE, preIFDDataE.size());
  const int64 postEnd = regionEnd(postIFDStartE, postIFDDataE.size());
  // This is the last byte to copy. A read must lie wholly in one region and cannot span the gap
  // the directory leaves.
  const int64 last = readPositionE + countA - 1;
  const char* function = "void egr_Tiff::readFromMemory( char* bufferA, int32 numberOfBytesA )";
  const uint8* source = nullptr;
  int64 end = 0;
  if (readPositionE >= preIFDStartE && readPositionE < preEnd) {
    end = preEnd;
    if (last < preEnd) source = preIFDDataE.arrPtr() + (readPositionE - preIFDStartE);
  } else if (readPositionE >= postIFDStartE && readPositionE < postEnd) {
    end = postEnd;
    if (last < postEnd) source = postIFDDataE.arrPtr() + (readPositionE - postIFDStartE);
  } else {
    throw ert_Error("%s: offset %lld lies outside the file's data (%s)", function, readPositionE,
                    dataBytes(preIFDStartE, preEnd, postIFDStartE, postEnd).cStr());
  }
  // source stays null when the start lies in a region but the end runs past it.
  if (source == nullptr) {
    throw ert_Error("%s: %d bytes from offset %lld run past the data that ends at byte %lld",
                    function, countA, readPositionE, end - 1);
  }
  memcpy(bufferA, source, static_cast<size_t>(countA));
  // Reads continue from where the last one stopped, which readStrips relies on for consecutive
  // rows.
  readPositionE += countA;
}

void egr_Tiff::readPaletteFromMemory(ert_TmplArr<uint32>& paletteA) {
  uint16 map[768];
  // These are 768 sixteen-bit values: 256 reds, then 256 greens, then 256 blues.
  readFromMemory(reinterpret_cast<char*>(map), sizeof(map));
  paletteA.size(256, false);
  for (int32 i = 0; i < 256; ++i) {
    // Keeps the high byte of each 16-bit component, so 0xFFFF becomes 0xFF, and packs red, green
    // and blue into bits 23..16, 15..8 and 7..0.
    const uint32 red = swap(map[i]) >> 8;
    const uint32 green = swap(map[256 + i]) >> 8;
    const uint32 blue = swap(map[512 + i]) >> 8;
    paletteA[i] = (red << 16) | (green << 8) | blue;
  }
}

// ---------------------------------------------------------------------------
// The entries

void egr_Tiff::checkPixelsPlaced(const egr_TiffEntry& entryA, const egr_Bitmap& bitmapA) const {
  // Pixels can be placed only when PHOTOMETRIC has sized the bitmap after both width and length
  // were seen, strip offsets are known, and the bitmap still has the stated size.
  if (!sizedE || !stripOffsetsSeenE || stripOffsetsE.size() == 0 ||
      bitmapA.width() != static_cast<int32>(widthE) ||
      bitmapA.height() != static_cast<int32>(heightE)) {
    throw ert_Error(
        "egr_Tiff::parseEntry: pixel data (tag %d) before the image width, image length, "
        "photometric interpretation and strip offsets",
        entryA.tagE);
  }
}

void egr_Tiff::readStrips(egr_Bitmap& bitmapA, const ert_TmplArr<uint32>* paletteA) {
  const int32 w = bitmapA.width();
  const int32 h = bitmapA.height();
  // Palette images store one index byte per pixel even though the bitmap is RGB, and only direct
  // RGB rows carry 3 bytes.
  const bool rgb = paletteA == nullptr && bitmapA.pixelType() == egr_LONG_RGB;
  const int32 bytesPerRow = rgb ? 3 * w : w;
  const bool gray = bitmapA.pixelType() == egr_BYTE_GRAY;
  // Without a (positive) rows-per-strip entry the first strip holds the
  // whole image.
  const int64 rowsPerStrip = rowsPerStripE > 0 ? rowsPerStripE : h;
  // Gray rows are read straight into the bitmap, so they need no staging row.
  ebs_ByteArr row(gray ? 0 : bytesPerRow);
  int32 y = 0;
  for (int32 s = 0; s < stripOffsetsE.size(); ++s) {
    // Each strip starts at its own offset, and the rows within a strip are consecutive.
    memSeek(stripOffsetsE[s]);
    // The last strip may be short: with h = 10 and 4 rows per strip, the strips give 4, 4 and 2
    // rows.
    const int32 rows = static_cast<int32>(rowsPerStrip < h - y ? rowsPerStrip : h - y);
    for (int32 r = 0; r < rows; ++r, ++y) {
      uint8* target = bitmapA.row(y);
      if (gray) {
        readFromMemory(reinterpret_cast<char*>(target), w);
        continue;
      }
      readFromMemory(reinterpret_cast<char*>(row.arrPtr()), bytesPerRow);
      const uint8* in = row.arrPtr();
      for (int32 x = 0; x < w; ++x, target += 4) {
        if (rgb) {
          // File bytes come in red, green, blue order, and alpha is set to 255.
          egr_storeLong(target, egr_compose(egr_LONG_RGB, in[0], in[1], in[2], 255));
          in += 3;
        } else {
          // Each index byte picks one of 256 palette colours, so any byte value is in range.
          egr_storeLong(target, (*paletteA)[*in++]);
        }
      }
    }
  }
}

void egr_Tiff::parseEntry(const egr_TiffEntry& entryA, egr_Bitmap& bitmapA) {
  // Computed for every entry, but it is meaningful only for entries whose value field holds the
  // value itself.
  const int64 value = entryValue(entryA);
  switch (entryA.tagE) {
    case egr_TIFF_IMAGE_WIDTH:
      widthE = static_cast<uint32>(value);
      widthSeenE = true;
      break;
    case egr_TIFF_IMAGE_LENGTH:
      heightE = static_cast<uint32>(value);
      heightSeenE = true;
      break;
    case egr_TIFF_BITS_PER_SAMPLE:
      // A single entry must equal bitsPerSampleE. Three entries point to the RGB components'
      // depths, and each must equal it too.
      if (entryA.countE == 1) {
        if (value != bitsPerSampleE) {
          throw ert_Error("egr_Tiff::parseEntry: image has different color depth, %d != %d",
                          static_cast<int32>(value), bitsPerSampleE);
        }
      } else if (entryA.countE == 3) {
        // Three SHORTs do not fit the value field, so valueE is their offset in the file.
        memSeek(static_cast<int32>(entryA.valueE));
        uint16 bits[3];
        readFromMemory(reinterpret_cast<char*>(bits), sizeof(bits));
        for (int32 i = 0; i < 3; ++i) {
          if (swap(bits[i]) != bitsPerSampleE) {
            throw ert_Error(
                "egr_Tiff::parseEntry: different color depth in components of 24-bit bitmap, "
                "component: %d has color depth: %d instead of %d",
                i, swap(bits[i]), bitsPerSampleE);
          }
        }
      } else {
        throw ert_Error("egr_Tiff::parseEntry: unhandled number of bits per sample entries (%d)",
                        static_cast<int32>(entryA.countE));
      }
      break;
    case egr_TIFF_COMPRESSION:
      if (value != compressionE) {
        throw ert_Error("egr_Tiff::parseEntry: image is compressed using compression type %d",
                        static_cast<int32>(value));
      }
      break;
    case egr_TIFF_PHOTOMETRIC: {
      // 1 is gray, 2 is RGB, and 3 is palette colour, which is read into an RGB bitmap.
      if (value < 1 || value > 3) {
        throw ert_Error(
            "egr_Tiff::parseEntry: TIFF photometric interpretation type (%d) not implemented",
            static_cast<int32>(value));
      }
      const egr_PixelType type = value == 1 ? egr_BYTE_GRAY : egr_LONG_RGB;
      paletteE = value == 3;
      // Every pixel comes from the file: the data kept in memory bounds the
      // bitmap's size.
      const int64 dataBytes = static_cast<int64>(preIFDDataE.size()) + postIFDDataE.size();
      const int64 fileBytesPerPixel = value == 2 ? 3 : 1;
      egr_checkPictureSize(widthE, heightE, "egr_Tiff::parseEntry");
      // Gray and palette files need at least one byte per pixel and RGB files three, so a 100 x
      // 100 RGB header needs 30000 bytes of kept data.
      if (static_cast<int64>(widthE) * heightE * fileBytesPerPixel > dataBytes) {
        throw ert_Error(
            "egr_Tiff::parseEntry: an image of %u x %u pixels exceeds the %lld bytes of the file",
            widthE, heightE, dataBytes);
      }
      bitmapA.init(type, static_cast<int32>(widthE), static_cast<int32>(heightE), 2);
      // Stays false when PHOTOMETRIC came before width or length, and checkPixelsPlaced then
      // blocks pixel reading.
      sizedE = widthSeenE && heightSeenE;
      break;
    }
    case egr_TIFF_STRIP_OFFSETS:
      if (entryA.typeE != egr_TIFF_LONG) {
        throw ert_Error("parseEntry: only LONG is supported for strip offset array, type was %d",
                        static_cast<int32>(entryA.typeE));
      }
      // A single LONG offset sits in the value field itself, while several form an array at
      // valueE.
      if (entryA.countE == 1) {
        stripOffsetsE.size(1, false);
        stripOffsetsE[0] = static_cast<int32>(entryA.valueE);
      } else {
        const int64 dataBytes = static_cast<int64>(preIFDDataE.size()) + postIFDDataE.size();
        // Each offset takes 4 bytes, so the count is bounded by the kept data before stripOffsetsE
        // is sized.
        if (static_cast<int64>(entryA.countE) * 4 > dataBytes) {
          throw ert_Error(
              "egr_Tiff::parseEntry: %u strip offsets exceed the %lld bytes of the file",
              entryA.countE, dataBytes);
        }
        memSeek(static_cast<int32>(entryA.valueE));
        stripOffsetsE.size(static_cast<int32>(entryA.countE), false);
        readFromMemory(reinterpret_cast<char*>(stripOffsetsE.arrPtr()),
                       static_cast<int32>(4 * entryA.countE));
        // readFromMemory copies raw file bytes, so each offset still needs the file's byte order
        // applied.
        for (int32 i = 0; i < stripOffsetsE.size(); ++i) stripOffsetsE[i] = swap(stripOffsetsE[i]);
      }
      stripOffsetsSeenE = true;
      break;
    case egr_TIFF_ROWS_PER_STRIP:
      // readStrips is the only user, so this entry must come before STRIP_BYTE_COUNTS or COLOR_MAP
      // to take effect.
      rowsPerStripE = value;
      break;
    case egr_TIFF_STRIP_BYTE_COUNTS:
      // The byte counts themselves are not used, because rows are read by width and height from
      // the strip offsets.
      checkPixelsPlaced(entryA, bitmapA);
      // Palette pixels are read with the colour map.
      if (!paletteE) readStrips(bitmapA, nullptr);
      break;
    case egr_TIFF_COLOR_MAP: {
      if (!paletteE) {
        throw ert_Error(
            "egr_Tiff::parseEntry: colormap without correct photometric interpretation");
      }
      // The count must be 3 x 256 sixteen-bit values.
      if (entryA.countE != 768) {
        throw ert_Error("egr_Tiff::parseEntry: wrong number of palette entries (%d)",
                        static_cast<int32>(entryA.countE));
      }
      checkPixelsPlaced(entryA, bitmapA);
      memSeek(static_cast<int32>(entryA.valueE));
      ert_TmplArr<uint32> palette;
      readPaletteFromMemory(palette);
      // Pixels of palette images are read here with the palette, not at STRIP_BYTE_COUNTS.
      readStrips(bitmapA, &palette);
      break;
    }
    // Other tags, including samples per pixel and the file length that read has already used, are
    // ignored.
    default:
      break;
  }
}
