// Reads arbitrary bytes as a bitmap through one of its stream forms, chosen
// by the first byte: a TIFF, BMP, PGM or PPM file, or the bitmap's own text
// or binary record. Every failure must be an ert_Error. A bitmap that was
// read must write itself in its record's two encodings and, when the format
// takes its pixel type, as a picture file of the type it came from, and
// each of these must read back to the same pixels.
//
// Seeds: fuzz/seeds/legacy_picture_fuzzer/, files and records written by
// the kit's own writers and a few files of other layouts (big-endian and
// palette TIFF, IFD after the pixels, 1- and 4-bit and top-down BMP), each
// behind its type byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

const esm_IOType kTypes[] = {esm_IO_TIFF, esm_IO_BMP,   esm_IO_PGM,
                             esm_IO_PPM,  esm_IO_ASCII, esm_IO_BINARY};

bool samePixels(const egr_Bitmap& aA, const egr_Bitmap& bA) {
  if (aA.width() != bA.width() || aA.height() != bA.height() ||
      aA.pixelType() != bA.pixelType()) {
    return false;
  }
  for (int32 y = 0; y < aA.height(); ++y) {
    for (int32 x = 0; x < aA.width(); ++x) {
      if (aA.pixel(x, y) != bA.pixel(x, y)) return false;
    }
  }
  return true;
}

// The bitmap written in typeA reads back to the same pixels (and, for the
// binary record, to the same bytes).
void expectRoundTrip(const egr_Bitmap& bitmapA, esm_IOType typeA) {
  esm_OutMemStream out(typeA);
  egr_Bitmap back;
  try {
    bitmapA.write(out);
    esm_InMemStream in(out.memPtr(), out.size(), typeA);
    back.read(in);
  } catch (const ert_Error& error) {
    fprintf(stderr, "a bitmap read does not round-trip through type %d:\n%s\n", typeA,
            error.msg());
    abort();
  }
  if (!samePixels(bitmapA, back) || (typeA == esm_IO_BINARY && !(bitmapA == back))) {
    fprintf(stderr, "a bitmap read changes when written and read in type %d\n", typeA);
    abort();
  }
}

// Whether the picture format of typeA stores the pixel type as it is (the
// formats hold no empty pictures: PGM and PPM refuse them, and a TIFF
// reader seeks a strip of no bytes).
bool writable(const egr_Bitmap& bitmapA, esm_IOType typeA) {
  if (bitmapA.width() == 0 || bitmapA.height() == 0) return false;
  const egr_PixelType type = bitmapA.pixelType();
  switch (typeA) {
    case esm_IO_TIFF:
    case esm_IO_BMP:
      return type == egr_BYTE_GRAY || type == egr_LONG_RGB;
    case esm_IO_PGM:
      return type == egr_BYTE_GRAY;
    case esm_IO_PPM:
      return type == egr_LONG_RGB && bitmapA.alignExp() == 2;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&egr_init);
  if (size == 0) return 0;
  const esm_IOType type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
  egr_Bitmap bitmap;
  try {
    esm_InMemStream in(data + 1, static_cast<int64>(size - 1), type);
    bitmap.read(in);
  } catch (const ert_Error&) {
    return 0;
  }
  expectRoundTrip(bitmap, esm_IO_ASCII);
  expectRoundTrip(bitmap, esm_IO_BINARY);
  if (writable(bitmap, type)) expectRoundTrip(bitmap, type);
  return 0;
}
