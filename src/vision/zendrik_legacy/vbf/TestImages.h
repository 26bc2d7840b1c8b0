// Test images for the bit-feature module's tests: seeded random gray pixels.
#ifndef VISION_ZENDRIK_LEGACY_VBF_TEST_IMAGES_H_
#define VISION_ZENDRIK_LEGACY_VBF_TEST_IMAGES_H_

#include <algorithm>
#include <random>
#include <utility>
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

// A 20 x 20 black image with white pixels at (3, 2) and (5, 4). With radii
// 1 and 0, at scale 1 and without borders, exactly their two bits are set:
// each is brighter than its 3 x 3 surround, and each neighbour darker.
inline std::vector<uint8> vbf_spotsImage() {
  std::vector<uint8> pixels(400, 0);
  pixels[2 * 20 + 3] = 255;
  pixels[4 * 20 + 5] = 255;
  return pixels;
}

// The picture of those bits in a widthA x heightA window with its top-left
// corner at (xA, yA): 255 at the spots, 0 elsewhere.
inline std::vector<int> vbf_spotsPicture(int32 xA, int32 yA, int32 widthA, int32 heightA) {
  std::vector<int> pixels(static_cast<size_t>(widthA * heightA), 0);
  for (const auto& [x, y] : {std::pair<int32, int32>{3, 2}, {5, 4}}) {
    const int32 j = x - xA, k = y - yA;
    if (j >= 0 && j < widthA && k >= 0 && k < heightA) {
      pixels[static_cast<size_t>(k * widthA + j)] = 255;
    }
  }
  return pixels;
}

#endif  // VISION_ZENDRIK_LEGACY_VBF_TEST_IMAGES_H_
