// What the Jpv pre-image and the Jpv pre-cue share: choosing the planes of
// an input image, warping chroma planes, decoding a shrunk chroma plane back
// to full size, and their binary records, whose fields travel as a payload
// protected by a byte sum.
//
// Checked payload in a binary record: the payload length N (int32), N bytes
// holding the fields as a binary object stream, and the 32-bit sum of those
// bytes (uint32). Reading refuses a length beyond the data and a wrong sum
// ("checksum test failed").
#ifndef VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_PARTS_H_
#define VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_PARTS_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/vpi/Jpv.h"

// The planes of a grey image (no chroma) or of a segmented image (its
// luminance, and its chrominance when allowColorA). The chrominance must have
// the luminance's size and no offset, else ert_Error naming functionA.
// Returns false, choosing nothing, for an image of another class.
bool vpi_selectPlanes(const eim_Image& imageA, bool allowColorA, const char* functionA,
                      const eim_ByteImage*& greyA, const eim_UVByteImage*& chromaA);

// srcA warped by altA (source to destination coordinates) into a
// widthA x heightA chroma image, bilinear, halving first while it shrinks by
// more than 3.
void vpi_warpChroma(const eim_UVByteImage& srcA, const ets_Float2DAlt& altA, int32 widthA,
                    int32 heightA, bool coordAdjustA, eim_UVByteImage& dstA);
// The scaling by scaleA about the origin.
ets_Float2DAlt vpi_scaling(float scaleA);
// A crop size: valueA rounded to the nearest integer (ties to even); a size
// that is not a number or lies outside 0 .. 32768 raises ert_Error naming
// functionA.
int32 vpi_cropSize(float valueA, const char* functionA);

// The chroma plane stored at uvScaleA of widthA x heightA, decoded and, at a
// scale other than 1, warped back to widthA x heightA. A scale that is not
// above 0, or a stored plane whose size is not widthA x heightA times the
// scale (within 1), raises ert_Error naming functionA.
void vpi_decodeChroma(const vpi_JpvSettings& paramA, const char* codecA, const ebs_ByteArr& dataA,
                      float uvScaleA, int32 widthA, int32 heightA, bool coordAdjustA,
                      const char* functionA, eim_UVByteImage& imageA);

// The size in bytes of the object's binary record.
int32 vpi_binarySize(const ebs_Object& objectA);

// Writes the payload's checked block; reads one into payloadA.
void vpi_writePayload(esm_OutStream& outA, esm_OutMemStream& payloadA);
void vpi_readPayload(esm_InStream& inA, const char* functionA, ebs_ByteArr& payloadA);

// The fields that writeA puts into a stream: directly in text, as a checked
// payload in binary.
template <class Write>
void vpi_writeChecked(esm_OutStream& outA, Write writeA) {
  if (outA.ascii()) {
    writeA(outA);
    return;
  }
  esm_OutMemStream payload(esm_IO_BINARY);
  writeA(payload);
  vpi_writePayload(outA, payload);
}

// The fields that readA takes from a stream: directly in text; in binary
// from a checked payload, through a binary stream over its bytes.
template <class Read>
void vpi_readChecked(esm_InStream& inA, const char* functionA, Read readA) {
  if (inA.ascii()) {
    readA(inA);
    return;
  }
  ebs_ByteArr payload;
  vpi_readPayload(inA, functionA, payload);
  static const uint8 kNoBytes = 0;
  esm_InMemStream in(payload.size() > 0 ? payload.arrPtr() : &kNoBytes, payload.size(),
                     esm_IO_BINARY);
  readA(in);
}

#endif  // VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_PARTS_H_
