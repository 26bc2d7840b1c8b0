// A gray test image for the cascade tests: pixels from a fixed hash of the
// position, the image turned or mirrored as the item operations assume, and
// its integral tables with a patch over the whole of it.
#ifndef VISION_ZENDRIK_LEGACY_VLF_TEST_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_VLF_TEST_IMAGE_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/vlf/Patch.h"

struct vlf_TestImage {
  enum Move { kRight, kLeft, kMirrorX };

  vlf_TestImage(int32 widthA, int32 heightA, uint32 seedA) : width(widthA), height(heightA) {
    pixels.resize(static_cast<size_t>(widthA * heightA));
    for (int32 i = 0; i < widthA * heightA; ++i) {
      pixels[static_cast<size_t>(i)] =
          static_cast<uint8>(((static_cast<uint32>(i) * 7 + seedA) * 2654435761u) >> 24);
    }
  }
  uint8 at(int32 xA, int32 yA) const { return pixels[static_cast<size_t>(yA * width + xA)]; }
  const vlf_Patch& patch() {
    patchE.create(pixels.data(), width, height, integral, squared);
    return patchE;
  }
  // The image turned by a quarter turn (clockwise for kRight) or mirrored
  // left-right.
  vlf_TestImage moved(Move moveA) const {
    bool swap = moveA != kMirrorX;
    vlf_TestImage out(swap ? height : width, swap ? width : height, 0);
    for (int32 y = 0; y < out.height; ++y) {
      for (int32 x = 0; x < out.width; ++x) {
        uint8 p = moveA == kRight ? at(y, height - 1 - x)
                                  : (moveA == kLeft ? at(width - 1 - y, x) : at(width - 1 - x, y));
        out.pixels[static_cast<size_t>(y * out.width + x)] = p;
      }
    }
    return out;
  }

  int32 width;
  int32 height;
  std::vector<uint8> pixels;
  ebs_IntArr integral;
  ebs_IntArr squared;
  vlf_Patch patchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_TEST_IMAGE_H_
