/*
 * Helpers for the Jpv pre-image: choosing the planes of an input image, shrinking and restoring
 * chroma planes through eim_filterWarp, and framing binary fields as a length-prefixed payload
 * followed by a byte sum. vpi_writePayload and vpi_readPayload are the two halves of that framing
 * and must stay in step: an int32 length, the bytes, then a uint32 sum.
 */
#include "vision/zendrik_legacy/vpi/PreImageParts.h"

#include <cmath>

#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// Plain unsigned sum of the bytes, wrapping modulo 2^32; the order of the bytes does not affect
// it.
uint32 payloadSum(const uint8* bytesA, int64 sizeA) {
  uint32 sum = 0;
  for (int64 i = 0; i < sizeA; ++i) sum += bytesA[i];
  return sum;
}

}  // namespace

bool vpi_selectPlanes(const eim_Image& imageA, bool allowColorA, const char* functionA,
                      const eim_ByteImage*& greyA, const eim_UVByteImage*& chromaA) {
  // A plain grey image is tried first and never yields chroma, whatever allowColorA says.
  if (const eim_ByteImage* grey = ebs_objectAs<eim_ByteImage>(imageA, eim_classIdArrG[0x05])) {
    greyA = grey;
    chromaA = nullptr;
    return true;
  }
  const eim_SegmLCByteImage* segmented =
      ebs_objectAs<eim_SegmLCByteImage>(imageA, eim_classIdArrG[0x15]);
  if (segmented == nullptr) return false;
  const eim_ByteImage& luminance = segmented->yImage();
  const eim_UVByteImage* chroma = nullptr;
  // Without colour the chroma plane is left out, and its size and offset are not checked.
  if (allowColorA) {
    chroma = &segmented->uvImage();
    if (chroma->width() != luminance.width() || chroma->height() != luminance.height()) {
      throw ert_Error("%s:\nLuminance and crominance images differ in size.", functionA);
    }
    if (segmented->uvOffsetX() != 0 || segmented->uvOffsetY() != 0) {
      throw ert_Error("%s:\nOffset between luminance and crominance image.", functionA);
    }
  }
  greyA = &luminance;
  chromaA = chroma;
  return true;
}

void vpi_warpChroma(const eim_UVByteImage& srcA, const ets_Float2DAlt& altA, int32 widthA,
                    int32 heightA, bool coordAdjustA, eim_UVByteImage& dstA) {
  // The same fixed arguments are passed to eim_filterWarp for both shrinking and restoring, so
  // encoding and decoding warp the same way.
  eim_filterWarp(dstA, srcA, altA, widthA, heightA, 3.0f, true, coordAdjustA);
}

ets_Float2DAlt vpi_scaling(float scaleA) {
  ets_Float2DAlt scaling;
  scaling.setScale(scaleA, ets_Float2DVec(0, 0));
  return scaling;
}

int32 vpi_cropSize(float valueA, const char* functionA) {
  // nearbyint follows the current rounding mode, to nearest even by default: 150.5 becomes 150 and
  // 151.5 becomes 152. NaN fails both comparisons and so raises ert_Error.
  const float rounded = std::nearbyint(valueA);
  if (!(rounded >= 0 && rounded <= 32768)) {
    throw ert_Error("%s:\ncrop size %g is out of range", functionA, static_cast<double>(valueA));
  }
  return static_cast<int32>(rounded);
}

void vpi_decodeChroma(const vpi_JpvSettings& paramA, const char* codecA, const ebs_ByteArr& dataA,
                      float uvScaleA, int32 widthA, int32 heightA, bool coordAdjustA,
                      const char* functionA, eim_UVByteImage& imageA) {
  // Exact comparison: only a scale of exactly 1 decodes directly.
  if (uvScaleA == 1.0f) {
    vpi_jpvDecode(paramA, codecA, dataA, imageA);
    return;
  }
  if (!(uvScaleA > 0)) {
    throw ert_Error("%s:\nuv scale %g is not above 0", functionA, static_cast<double>(uvScaleA));
  }
  eim_UVByteImage stored;
  vpi_jpvDecode(paramA, codecA, dataA, stored);
  // The size asked for must be the one the stored plane was shrunk from.
  if (!(std::fabs(static_cast<double>(widthA) * uvScaleA - stored.width()) <= 1.0 &&
        std::fabs(static_cast<double>(heightA) * uvScaleA - stored.height()) <= 1.0)) {
    // Example: at scale 0.5 a 300 x 256 request expects 150 x 128; a stored plane 152 wide is 2
    // off and refused.
    throw ert_Error("%s:\nchroma plane %i x %i does not match %i x %i at uv scale %g", functionA,
                    stored.width(), stored.height(), widthA, heightA,
                    static_cast<double>(uvScaleA));
  }
  // Warps by the inverse scale, 2 for a plane stored at 0.5, back to the full size.
  vpi_warpChroma(stored, vpi_scaling(1.0f / uvScaleA), widthA, heightA, coordAdjustA, imageA);
}

int32 vpi_binarySize(const ebs_Object& objectA) {
  esm_OutMemStream out(esm_IO_BINARY);
  // Writes the whole object in binary into memory only to count its bytes.
  objectA.write(out);
  return static_cast<int32>(out.size());
}

void vpi_writePayload(esm_OutStream& outA, esm_OutMemStream& payloadA) {
  const int64 size = payloadA.size();
  // The length travels as an int32, so larger payloads cannot be framed.
  if (size > 2147483647LL) {
    throw ert_Error(
        "void vpi_writePayload( esm_OutStream& outA, esm_OutMemStream& payloadA ):\n"
        "payload of %lli bytes exceeds 2^31 - 1",
        static_cast<long long>(size));
  }
  const uint8* bytes = static_cast<const uint8*>(payloadA.memPtr());
  outA.write(static_cast<int32>(size));
  if (size > 0 && outA._write(bytes, size) < size) {
    throw ert_Error(
        "void vpi_writePayload( esm_OutStream& outA, esm_OutMemStream& payloadA ):\n"
        "could not write the payload");
  }
  // The sum follows the bytes, so a reader checks it only after reading the whole payload.
  outA.write(payloadSum(bytes, size));
}

void vpi_readPayload(esm_InStream& inA, const char* functionA, ebs_ByteArr& payloadA) {
  int32 size = 0;
  inA.read(size);
  // The callback fills each range that esm_readSizedArr asks for and reports a parse error when
  // fewer bytes arrive than were asked for.
  esm_readSizedArr(inA, payloadA, size, 1, [&](int32 firstA, int32 countA) {
    if (inA.read(payloadA.arrPtr() + firstA, 1, countA) < countA) {
      inA.parseError("%s:\npayload ends early", functionA);
    }
  });
  uint32 sum = 0;
  inA.read(sum);
  // A mismatch raises ert_Error with payloadA already filled.
  if (sum != payloadSum(payloadA.arrPtr(), payloadA.size())) {
    throw ert_Error("%s:\nchecksum test failed", functionA);
  }
}
