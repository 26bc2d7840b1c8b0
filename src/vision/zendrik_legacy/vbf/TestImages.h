// Test images for the bit-feature module's tests: seeded random gray pixels.
#ifndef VISION_ZENDRIK_LEGACY_VBF_TEST_IMAGES_H_
#define VISION_ZENDRIK_LEGACY_VBF_TEST_IMAGES_H_

#include <algorithm>
#include <random>
#include <vector>

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ert/Types.h"

// widthA x heightA random gray pixels, row by row, the same for the same seed.
inline std::vector<uint8> vbf_randomImage(int32 widthA, int32 heightA, uint32 seedA) {
  std::mt19937 random(seedA);
  std::vector<uint8> pixels(static_cast<size_t>(widthA * heightA));
  for (uint8& pixel : pixels) pixel = static_cast<uint8>(random() & 0xFF);
  return pixels;
}

// The same pixels as a gray image.
inline eim_ByteImage vbf_randomByteImage(int32 widthA, int32 heightA, uint32 seedA) {
  const std::vector<uint8> pixels = vbf_randomImage(widthA, heightA, seedA);
  eim_ByteImage image(widthA, heightA, false);
  std::copy(pixels.begin(), pixels.end(), image.pixels());
  return image;
}

#endif  // VISION_ZENDRIK_LEGACY_VBF_TEST_IMAGES_H_
