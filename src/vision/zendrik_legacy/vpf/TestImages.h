// Test images for the pixel-feature module's tests: fixed gray noise.
#ifndef VISION_ZENDRIK_LEGACY_VPF_TEST_IMAGES_H_
#define VISION_ZENDRIK_LEGACY_VPF_TEST_IMAGES_H_

#include "vision/zendrik_legacy/eim/ByteImage.h"

// A widthA x heightA gray image of hashed noise (the pixel index times a
// large odd number, top byte), the same on every call.
inline eim_ByteImage vpf_noiseImage(int32 widthA, int32 heightA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 i = 0; i < widthA * heightA; ++i) {
    image.pixels()[i] = static_cast<uint8>((static_cast<uint32>(i) * 2654435761u) >> 24);
  }
  return image;
}

#endif  // VISION_ZENDRIK_LEGACY_VPF_TEST_IMAGES_H_
