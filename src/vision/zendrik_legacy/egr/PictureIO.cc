/*
 * Checks the sizes a picture file states before anything is allocated, and moves raw bytes between
 * streams and buffers. Short reads become the stream's parse error and short writes become
 * ert_Error. Sizes are checked against the fixed pixel limits, and byte counts against what the
 * stream reports it still holds.
 */
#include "vision/zendrik_legacy/egr/PictureIO.h"

#include "vision/zendrik_legacy/ert/Error.h"

void egr_checkPictureSize(int64 widthA, int64 heightA, const char* functionA) {
  if (widthA < 0 || heightA < 0 || widthA > egr_MAX_PICTURE_SIDE ||
      heightA > egr_MAX_PICTURE_SIDE || widthA * heightA > egr_MAX_PICTURE_PIXELS) {
    throw ert_RangeError("%s: a picture of %lld x %lld pixels is negative or exceeds the limits "
                         "of %lld pixels a side and %lld pixels",
                         functionA, widthA, heightA, egr_MAX_PICTURE_SIDE, egr_MAX_PICTURE_PIXELS);
  }
}

void egr_checkDataLeft(esm_InStream& inA, int64 bytesA, const char* functionA) {
  const int64 left = inA.bytesLeft();
  // A negative bytesLeft means the stream cannot tell its length, and then only a negative count
  // fails.
  if (bytesA < 0 || (left >= 0 && bytesA > left)) {
    inA.parseError("%s: %lld bytes of picture data exceed the %lld bytes left in the stream",
                   functionA, bytesA, left);
  }
}

void egr_readBytes(esm_InStream& inA, void* bufA, int64 countA, const char* functionA) {
  if (countA > 0 && inA.read(bufA, 1, countA) < countA) {
    inA.parseError("%s: could not read %lld bytes", functionA, countA);
  }
}

void egr_skipBytes(esm_InStream& inA, int64 countA, const char* functionA) {
  egr_checkDataLeft(inA, countA, functionA);
  uint8 buffer[4096];
  while (countA > 0) {
    // Reads in chunks of at most 4096 bytes, so 10000 bytes go as 4096, 4096 and 1808.
    const int64 run = countA < static_cast<int64>(sizeof(buffer)) ? countA : sizeof(buffer);
    egr_readBytes(inA, buffer, run, functionA);
    countA -= run;
  }
}

void egr_writeBytes(esm_OutStream& outA, const void* bufA, int64 countA, const char* functionA) {
  if (countA > 0 && outA._write(bufA, countA) < countA) {
    throw ert_Error("%s: could not write %lld bytes", functionA, countA);
  }
}
