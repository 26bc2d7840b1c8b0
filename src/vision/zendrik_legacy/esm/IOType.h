// The encodings of the legacy object streams.
//
// Every typed read and write distinguishes only the text encoding
// (esm_IO_ASCII) from the rest: every other type takes the binary forms. The
// raster types matter to the image classes; the older binary layouts (4 and
// 5) to the few classes that still read them.
#ifndef VISION_ZENDRIK_LEGACY_ESM_IO_TYPE_H_
#define VISION_ZENDRIK_LEGACY_ESM_IO_TYPE_H_

#include "vision/zendrik_legacy/ert/TmplString.h"
#include "vision/zendrik_legacy/ert/Types.h"

enum esm_IOType : int32 {
  esm_IO_AUTO = 1,     // input only: recognise the type on opening
  esm_IO_ASCII = 2,    // text encoding
  esm_IO_BINARY = 3,   // binary encoding, current layout
  esm_IO_BINARY2 = 4,  // older binary layout
  esm_IO_BINARY3 = 5,  // older binary layout
  esm_IO_TIFF = 6,
  esm_IO_BMP = 7,
  esm_IO_JPEG = 8,
  esm_IO_GIF = 10,
  esm_IO_PCX = 11,
  esm_IO_TGA = 12,
  esm_IO_PNM = 13,
  esm_IO_PNG = 14,
  esm_IO_PGM = 15,
  esm_IO_PPM = 16,
};

// Stores the raster type of a file extension (1 to 5 characters, any case)
// and returns true; returns false and leaves ioTypeA unchanged otherwise.
bool esm_ioTypeFromExtension(const ert_TmplString<char>& extensionA, esm_IOType& ioTypeA);

#endif  // VISION_ZENDRIK_LEGACY_ESM_IO_TYPE_H_
