/*
 * Stateless helpers that work only on their arguments. They fade a float patch radially towards
 * its mean, give an image zero mean and unit variance, measure the eye distance of a landmark
 * graph, rotate an image into a canvas holding all of it, and stamp a byte image from a sparse
 * grid. vfr_eyeDistance is what vfr_scaledRefGraph uses to scale reference graphs.
 */
#include "vision/zendrik_legacy/vfr/FaceImage.h"

#include <cfloat>
#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"

void vfr_radialToneDown(eim_FloatImage& imageA) {
  const int32 w = imageA.width();
  const int32 h = imageA.height();
  const int32 n = imageA.size();
  float* p = imageA.pixels();
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += p[i];
  // The mean is taken before any pixel changes, so every pixel fades towards the original mean.
  const float mean = sum / static_cast<float>(n);
  if (w <= 0) return;
  // With a width of 1, hw is 0 and k below would divide by zero.
  if (w < 2) {
    throw ert_Error("%s:\nimage width %i is below 2",
                    "void vfr_radialToneDown( eim_FloatImage& imageA )", w);
  }
  const int32 hw = w >> 1;
  const int32 hh = h >> 1;
  // k sets the slope and r0 the radius where the weight is 0.5. For a width of 16: hw is 8, k is 1
  // and r0 is 8 - 2 = 6.
  const float k = 8.0f / static_cast<float>(hw);
  const float r0 = static_cast<float>(hw - (w >> 3));
  for (int32 x = 0; x < w; ++x) {
    const float dx = static_cast<float>(hw - x);
    for (int32 y = 0; y < h; ++y) {
      const float dy = static_cast<float>(hh - y);
      const float r = std::sqrt(dy * dy + dx * dx);
      const float e = std::exp((r - r0) * k);
      // The logistic weight is near 1 well inside r0 and near 0 well outside. Each pixel becomes
      // weight * pixel + (1 - weight) * mean.
      const float weight = static_cast<float>(1.0 / (1.0 + static_cast<double>(e)));
      float& pixel = p[x + y * w];
      pixel = static_cast<float>(static_cast<double>(weight * pixel) +
                                 (1.0 - static_cast<double>(weight)) * static_cast<double>(mean));
    }
  }
}

float vfr_normalize(eim_FloatImage& imageA) {
  const int32 n = imageA.width() * imageA.height();
  float* p = imageA.pixels();
  float sum = 0.0f;
  float sumSq = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    sum += p[i];
    sumSq += p[i] * p[i];
  }
  if (n <= 0) return 0.0f;
  const float mean = sum / static_cast<float>(n);
  // The variance comes from one pass as mean of squares minus squared mean. For a flat image,
  // rounding can make it zero or slightly negative; the factor is then 0 and every pixel becomes
  // 0.
  const float var = sumSq / static_cast<float>(n) - mean * mean;
  const float factor = var > 0.0f ? 1.0f / std::sqrt(var) : 0.0f;
  for (int32 i = 0; i < n; ++i) p[i] = (p[i] - mean) * factor;
  return factor;
}

float vfr_eyeDistance(const egp_SpatialGraph& graphA) {
  bool seen0 = false;
  bool seen1 = false;
  ets_Float2DVec eye0;
  ets_Float2DVec eye1;
  // The loop stops once both ids are found, so the first node with each id is used. Nodes with
  // other ids are ignored, and z plays no part.
  for (int32 i = 0; i < graphA.numberOfNodes() && !(seen0 && seen1); ++i) {
    const ets_Float3DVec& pos = graphA.position(i);
    if (graphA.id(i) == 0) {
      eye0 = ets_Float2DVec(pos.xE, pos.yE);
      seen0 = true;
    } else if (graphA.id(i) == 1) {
      eye1 = ets_Float2DVec(pos.xE, pos.yE);
      seen1 = true;
    }
  }
  if (!(seen0 && seen1)) return -1.0f;
  const double dx = static_cast<double>(eye1.xE) - eye0.xE;
  const double dy = static_cast<double>(eye1.yE) - eye0.yE;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

ets_Float2DAlt vfr_fullRotate(const eim_ByteImage& srcA, eim_ByteImage& dstA, float angleA) {
  const int32 w = srcA.width();
  const int32 h = srcA.height();
  ets_Float2DAlt alt;
  // The rotation is about the integer centre. Its translation is shifted below so that the rotated
  // image lands inside the destination.
  alt.setRotation(angleA, ets_Float2DVec(static_cast<float>(w >> 1), static_cast<float>(h >> 1)));
  const ets_Float2DVec corners[4] = {
      ets_Float2DVec(0.0f, 0.0f), ets_Float2DVec(static_cast<float>(w), 0.0f),
      ets_Float2DVec(static_cast<float>(w), static_cast<float>(h)),
      ets_Float2DVec(0.0f, static_cast<float>(h))};
  float minX = FLT_MAX;
  float minY = FLT_MAX;
  float maxX = -FLT_MAX;
  float maxY = -FLT_MAX;
  for (const ets_Float2DVec& corner : corners) {
    const ets_Float2DVec p = alt * corner;
    minX = std::min(minX, p.xE);
    minY = std::min(minY, p.yE);
    maxX = std::max(maxX, p.xE);
    maxY = std::max(maxY, p.yE);
  }
  // Adding (-minX, -minY) moves the box of the rotated corners to the origin, so no corner falls
  // outside the destination.
  alt.vecE = alt.vecE + ets_Float2DVec(-minX, -minY);
  // Sizes stay 32-bit: a destination of 32768 pixels or more keeps its size.
  const int32 width = ebs_roundEvenToInt32(static_cast<double>(maxX - minX));
  const int32 height = ebs_roundEvenToInt32(static_cast<double>(maxY - minY));
  dstA.warp(srcA, alt, width, height);
  return alt;
}

int32 vfr_imageStamp(const eim_ByteImage& imageA, int32 samplesA) {
  if (samplesA < 1) {
    throw ert_Error("%s:\nsample count %i is below 1",
                    "int32 vfr_imageStamp( const eim_ByteImage& imageA, int32 samplesA )",
                    samplesA);
  }
  const int32 w = imageA.width();
  const int32 h = imageA.height();
  // s is the number of samples per side, and dx, dy are the grid steps, at least 1. Example: 640 x
  // 480 with 32000 samples gives s 178, dx 3 and dy 2.
  const int32 s = static_cast<int32>(std::sqrt(static_cast<double>(samplesA)));
  int32 dx = w / s;
  int32 dy = h / s;
  if (dx < 2) dx = 1;
  if (dy < 2) dy = 1;
  const uint8* p = imageA.pixels();
  uint32 a = static_cast<uint32>(w);
  uint32 b = static_cast<uint32>(h);
  // Two grids interleave. a sums every dx-th pixel of rows 0, 2dy, 4dy and so on; b sums the
  // pixels at offset dx/2 in the rows dy below those. Both sums start from the width and height,
  // so images that differ only in size get different stamps.
  for (int64 y = 0; y < h; y += 2 * static_cast<int64>(dy)) {
    const uint8* row = p + y * w;
    for (int32 x = 0; x < w; x += dx) a += row[x];
    if (y + dy >= h) break;
    const uint8* next = row + static_cast<int64>(dy) * w;
    for (int32 x = dx >> 1; x < w; x += dx) b += next[x];
  }
  // The low 16 bits of a fill the upper half and the low 16 bits of b the lower half. A stamp of 0
  // becomes 1, so an empty image stamps as 1.
  const uint32 stamp = (a << 16) | (b & 0xFFFFu);
  return stamp == 0 ? 1 : static_cast<int32>(stamp);
}
