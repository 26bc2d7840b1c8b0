/*
 * Helpers shared by the pixel images: section sizes computed in 64 bits, the width and height
 * lines of records, and extraction of one component from complex and magnitude/phase values.
 */
#include "vision/zendrik_legacy/eim/PixelImage.h"

void eim_sectionSize(const ets_IntRect& sectionA, const char* functionA, int32& widthA,
                     int32& heightA) {
  // The difference is taken in 64 bits so that extreme corners cannot overflow; a width above
  // INT32_MAX becomes -1 and reaches the check as a negative size.
  const int64 w = static_cast<int64>(sectionA.vecMaxE.xE) - sectionA.vecMinE.xE;
  const int64 h = static_cast<int64>(sectionA.vecMaxE.yE) - sectionA.vecMinE.yE;
  widthA = w > 2147483647LL ? -1 : static_cast<int32>(w);
  heightA = h > 2147483647LL ? -1 : static_cast<int32>(h);
  eim_checkImageSize(widthA, heightA, functionA);
}

void eim_writeSize(esm_OutStream& outA, int32 widthA, int32 heightA) {
  // Labels are written only in text mode; binary records carry just the two int32 values.
  if (outA.ascii()) outA.write("width = ");
  outA.write(widthA);
  if (outA.ascii()) outA.write("\nheight = ");
  outA.write(heightA);
  if (outA.ascii()) outA.write('\n');
}

void eim_readSize(esm_InStream& inA, eim_Image& imageA, int64 minBytesA, const char* functionA) {
  int32 width = 0;
  int32 height = 0;
  if (inA.ascii()) inA.check("width =");
  inA.read(width);
  if (inA.ascii()) inA.check("height =");
  inA.read(height);
  // The size is checked before width * height is formed, and the data length before the image is
  // sized, so a truncated record fails before anything is allocated.
  eim_checkImageSize(width, height, functionA);
  esm_checkArrSize(inA, width * height, minBytesA);
  imageA.size(width, height);
}

// No default case: other types return false and leave resultA untouched.
bool eim_component(const ebs_Complex& valueA, ebs_CmplConvType typeA, float& resultA) {
  switch (typeA) {
    case ebs_REAL_PART:
      resultA = valueA.reE;
      return true;
    case ebs_IMAGINARY_PART:
      resultA = valueA.imE;
      return true;
    case ebs_MAGNITUDE:
      resultA = valueA.abs();
      return true;
  }
  return false;
}

bool eim_component(const ebs_AbsPhase& valueA, ebs_CmplConvType typeA, float& resultA) {
  switch (typeA) {
    case ebs_REAL_PART:
      // Polar to Cartesian: the real part is cos(phase) times the magnitude.
      resultA = valueA.phaseE.cos() * valueA.absE;
      return true;
    case ebs_IMAGINARY_PART:
      resultA = valueA.phaseE.sin() * valueA.absE;
      return true;
    case ebs_MAGNITUDE:
      resultA = valueA.absE;
      return true;
  }
  return false;
}
