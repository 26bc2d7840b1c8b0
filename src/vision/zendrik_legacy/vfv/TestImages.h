// Test images of the vfv tests.
#ifndef VISION_ZENDRIK_LEGACY_VFV_TEST_IMAGES_H_
#define VISION_ZENDRIK_LEGACY_VFV_TEST_IMAGES_H_

#include "vision/zendrik_legacy/eim/ByteImage.h"

// Pseudo-random gray values from a linear congruential sequence.
inline eim_ByteImage vfv_noiseImage(int32 widthA, int32 heightA, uint32 seedA) {
  eim_ByteImage image;
  image.size(widthA, heightA);
  uint32 state = seedA;
  for (int32 i = 0; i < widthA * heightA; ++i) {
    state = state * 1103515245u + 12345u;
    image.pixels()[i] = static_cast<uint8>(state >> 24);
  }
  return image;
}

#endif  // VISION_ZENDRIK_LEGACY_VFV_TEST_IMAGES_H_
