/*
 * Helpers shared by the Gabor transforms and cue images. They write and read a transform's record
 * (object header, version, Gabor parameters), refuse images that are empty or not square, and
 * prepare the frequency transform lazily, once per width. Positions are rounded to int32 with
 * saturation.
 */
#include "vision/zendrik_legacy/egc/CueImgCommon.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"

void egc_writeTrafo(esm_OutStream& outA, const ebs_Object& trafoA, const egc_GaborParam& paramA) {
  // The base header comes first; egc_readTrafo reads in the same order.
  trafoA.ebs_Object::write(outA);
  ebs_version(outA, trafoA.pid(), egc_CUE_IMG_VERSION, false);
  ebs_writeField(outA, "gabor param = ", paramA);
}

egc_GaborParam egc_readTrafo(esm_InStream& inA, ebs_Object& trafoA) {
  trafoA.ebs_Object::read(inA);
  ebs_version(inA, trafoA.pid(), egc_CUE_IMG_VERSION, false);
  egc_GaborParam param;
  ebs_readField(inA, "gabor param =", param);
  return param;
}

void egc_FrqState::checkImage(const eim_Image& imageA, const char* functionA) {
  if (imageA.width() <= 0 || imageA.width() != imageA.height()) {
    throw ert_RangeError("%s: the image must be square and not empty, not %i x %i", functionA,
                         imageA.width(), imageA.height());
  }
}

bool egc_FrqState::prepare(const egc_GaborParam& paramA, int32 widthA) {
  if (preparedE && trafoE.width() == widthA) return false;
  // The flag is cleared before create, so a create that throws leaves the state unprepared.
  preparedE = false;
  trafoE.create(paramA, widthA);
  preparedE = true;
  return true;
}

int32 egc_roundPosition(float vA) {
  const float rounded = std::nearbyint(vA);
  // NaN is the only value not equal to itself; it gives 0.
  if (!(rounded == rounded)) return 0;
  // 2147483647 is not exactly representable in float; the constant becomes 2^31, so any value at
  // or above 2^31 clamps.
  if (rounded >= 2147483647.0f) return 2147483647;
  if (rounded <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32>(rounded);
}
