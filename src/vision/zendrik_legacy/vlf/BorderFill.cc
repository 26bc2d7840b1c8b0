/*
 * Fills the border around the inner block of an image whose pixels are channel-interleaved bytes.
 * With a softening of 0, or an inner block narrower or lower than 2 pixels, every border byte
 * becomes 128. Otherwise BorderFade blends bytes towards 128 in 16.16 fixed point. The top and
 * bottom rows are grown over the inner width first, and then the columns over the full height, so
 * the corners grow from rows that are already filled.
 */
#include "vision/zendrik_legacy/vlf/BorderFill.h"

#include <cmath>
#include <cstring>

namespace {

struct BorderFade {
  // m is softening·65536 and c is (1-softening)·128·65536, so one() gives about softening·a +
  // (1-softening)·128; with softening 0.5 and a = 200, (32768·200 + 4194304) >> 16 = 164.
  BorderFade(float softeningA, int32 channelsA)
      : channelsE(channelsA),
        m(static_cast<uint32>(std::floor(softeningA * 65536.0f))),
        c(static_cast<uint32>(std::nearbyint(static_cast<float>(
            std::floor((1.0 - static_cast<double>(softeningA)) * 128.0 * 65536.0))))) {}

  void one(const uint8* aA, uint8* outA) const {
    for (int32 ch = 0; ch < channelsE; ++ch) outA[ch] = static_cast<uint8>((m * aA[ch] + c) >> 16);
  }
  void two(const uint8* aA, const uint8* bA, uint8* outA) const {
    for (int32 ch = 0; ch < channelsE; ++ch) {
      // Averages the two neighbours before fading: with softening 0.5, a = 200 and b = 0,
      // (32768·200 + 2·4194304) >> 17 = 114.
      outA[ch] = static_cast<uint8>((m * (static_cast<uint32>(aA[ch]) + bA[ch]) + 2 * c) >> 17);
    }
  }

  int32 channelsE;
  uint32 m;
  uint32 c;
};

// One line of the border grown from its neighbour line: the ends from the
// neighbour's ends, the rest from the neighbour's two diagonal pixels.
// Pixel i of a line is at start + i stride (bytes).
void growBorderLine(const BorderFade& fadeA, const uint8* fromA, uint8* toA, int64 strideA,
                    int32 countA) {
  fadeA.one(fromA, toA);
  for (int32 i = 1; i + 1 < countA; ++i) {
    fadeA.two(fromA + (i - 1) * strideA, fromA + (i + 1) * strideA, toA + i * strideA);
  }
  fadeA.one(fromA + (countA - 1) * strideA, toA + (countA - 1) * strideA);
}

}  // namespace

void vlf_fillBorder(uint8* dataA, int32 widthA, int32 heightA, int32 channelsA, int32 leftA,
                    int32 rightA, int32 topA, int32 bottomA, float softeningA) {
  const int32 innerWidth = widthA - leftA - rightA;
  const int32 innerHeight = heightA - topA - bottomA;
  // Bytes per row; a stride of channelsA bytes walks along a row, and a stride of this value walks
  // down a column.
  const int64 stride = channelsA * static_cast<int64>(widthA);
  auto at = [&](int64 xA, int64 yA) { return dataA + yA * stride + channelsA * xA; };
  if (softeningA == 0.0f || innerWidth < 2 || innerHeight < 2) {
    for (int64 y = 0; y < heightA; ++y) {
      if (y < topA || y >= heightA - bottomA) {
        std::memset(at(0, y), 128, static_cast<size_t>(stride));
      } else {
        std::memset(at(0, y), 128, channelsA * static_cast<size_t>(leftA));
        std::memset(at(widthA - rightA, y), 128, channelsA * static_cast<size_t>(rightA));
      }
    }
    return;
  }
  const BorderFade fade(softeningA, channelsA);
  // Rows are grown outward from the row nearer the inner block, so each row fades once more than
  // the row before it.
  for (int64 r = topA - 1; r >= 0; --r) {
    growBorderLine(fade, at(leftA, r + 1), at(leftA, r), channelsA, innerWidth);
  }
  for (int64 r = topA + innerHeight; r < heightA; ++r) {
    growBorderLine(fade, at(leftA, r - 1), at(leftA, r), channelsA, innerWidth);
  }
  // Columns span every row, including the grown top and bottom rows, so the corner pixels come
  // from those rows.
  for (int64 c = leftA - 1; c >= 0; --c)
    growBorderLine(fade, at(c + 1, 0), at(c, 0), stride, heightA);
  for (int64 c = leftA + innerWidth; c < widthA; ++c) {
    growBorderLine(fade, at(c - 1, 0), at(c, 0), stride, heightA);
  }
}

