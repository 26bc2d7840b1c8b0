// What the readers and writers of picture files and bitmap records share.
//
// Every size a file or record states is outside input: the readers check it
// against the pixel limit and against the data left in the stream before
// they size a bitmap, so that a short file with large numbers in its header
// fails with an ert_Error instead of allocating what it names.
#ifndef VISION_ZENDRIK_LEGACY_EGR_PICTURE_IO_H_
#define VISION_ZENDRIK_LEGACY_EGR_PICTURE_IO_H_

#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// The most pixels a picture file or bitmap record may hold (8192 x 8192),
// and the longest side.
constexpr int64 egr_MAX_PICTURE_PIXELS = int64{1} << 26;
constexpr int64 egr_MAX_PICTURE_SIDE = 65535;

// Raises ert_RangeError "<functionA>: a picture of W x H pixels is negative
// or exceeds the limits of 65535 pixels a side and N pixels" unless both
// sizes lie within [0, egr_MAX_PICTURE_SIDE] and their product within
// egr_MAX_PICTURE_PIXELS.
void egr_checkPictureSize(int64 widthA, int64 heightA, const char* functionA);

// Raises the stream's parse error when bytesA is negative or exceeds the
// data left in the stream; a stream that cannot tell passes.
void egr_checkDataLeft(esm_InStream& inA, int64 bytesA, const char* functionA);

// Exactly countA raw bytes, or the parse error "<functionA>: could not read
// N bytes".
void egr_readBytes(esm_InStream& inA, void* bufA, int64 countA, const char* functionA);
// Passes over countA bytes (checked against the data left first).
void egr_skipBytes(esm_InStream& inA, int64 countA, const char* functionA);
// Exactly countA raw bytes, or ert_Error "<functionA>: could not write N
// bytes".
void egr_writeBytes(esm_OutStream& outA, const void* bufA, int64 countA, const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_EGR_PICTURE_IO_H_
