/*
 * Warps byte, RGB, UV and segmented luminance/chrominance images through an affine map: each
 * destination pixel samples the source at the inverse map's position, held in 16.16 fixed point,
 * either bilinearly or as the nearest pixel. It also provides 2x2 downscaling and helpers for
 * rectangles and Gaussian kernels. The public entry points pass through dispatchers to warpPixels,
 * which wraps the image pixels as a Plane and gives warpPlane a callback that resizes the
 * destination. warpPlane checks the sizes and inverts the map; when the step exceeds the scale
 * threshold it first shrinks the covered source region into the caller's scratch buffer, and when
 * source and destination are the same image it copies the source there. Only then does it resize
 * the destination and sample row by row, skipping bounds checks when all four corner samples lie
 * inside.
 */
#include "vision/zendrik_legacy/eim/Warp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FloatConv.h"

namespace {

// 2^15, the largest side of source or destination, which keeps the fixed-point products small.
constexpr int32 kMaxSide = 32768;
// Fixed-point steps and positions are kept within +-2^46 (2^30 pixels):
// a larger step leaves every source anyway, and products with sides of at
// most 2^15 stay far inside int64.
constexpr int64 kMaxFixed = int64{1} << 46;

// A point or a step in 16.16 fixed point: 65536 is one pixel.
struct Fixed2 {
  int64 x;
  int64 y;
};

// Saturates at +-kMaxFixed instead of wrapping.
int64 clampFixed(int64 valueA) {
  return valueA > kMaxFixed ? kMaxFixed : (valueA < -kMaxFixed ? -kMaxFixed : valueA);
}

// (int)(c x 65536 + 0.5) in float, truncated toward zero.
int64 toFixed(float valueA) { return clampFixed(ebs_truncToInt64(valueA * 65536.0f + 0.5f)); }

// Negates in unsigned arithmetic, so even the most negative int64 yields its magnitude.
uint64 magnitude(int64 valueA) {
  return valueA < 0 ? uint64{0} - static_cast<uint64>(valueA) : static_cast<uint64>(valueA);
}

int64 clamp64(int64 valueA, int64 lowA, int64 highA) {
  return valueA < lowA ? lowA : (valueA > highA ? highA : valueA);
}

// Scratch memory of bytesA bytes in the caller's buffer (contents not kept).
uint8* scratch(ebs_ByteArr& bufA, int64 bytesA) {
  // The buffer's size is an int32, so larger requests are refused before the cast.
  if (bytesA > 2147483647LL) {
    throw ert_RangeError("eim_filterWarp: a scratch buffer of %lli bytes exceeds 2^31 - 1",
                         static_cast<long long>(bytesA));
  }
  bufA.size(static_cast<int32>(bytesA), false);
  return bufA.arrPtr();
}

// The same in a colour buffer (bytesA is a multiple of 3).
uint8* scratch(ebs_RGBByteArr& bufA, int64 bytesA) {
  if (bytesA > 2147483647LL) {
    throw ert_RangeError("eim_filterWarp: a scratch buffer of %lli bytes exceeds 2^31 - 1",
                         static_cast<long long>(bytesA));
  }
  // RGB elements are three bytes, so the buffer is sized in elements.
  bufA.size(static_cast<int32>(bytesA / 3), false);
  return reinterpret_cast<uint8*>(bufA.arrPtr());
}

// 2x2 means of a region of C-byte pixels.
template <int C>
void downscaleBytes(uint8* dstA, const uint8* srcA, uint32 strideA, uint32 widthA, uint32 heightA) {
  // An odd last column or row is dropped, e.g. a width of 5 gives 2 means.
  uint32 halfWidth = widthA / 2;
  uint32 halfHeight = heightA / 2;
  for (uint32 y = 0; y < halfHeight; ++y) {
    // strideA counts pixels, so it is multiplied by C to reach the next source row.
    const uint8* top = srcA + static_cast<uint64>(2 * y) * strideA * C;
    const uint8* bottom = top + static_cast<uint64>(strideA) * C;
    // Output rows are packed at the half width, whatever the source stride.
    uint8* out = dstA + static_cast<uint64>(y) * halfWidth * C;
    uint32 x = 0;
    if constexpr (C == 1 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      // Four means at a time from 8-byte words: even and odd bytes summed in
      // 16-bit lanes, the lanes then packed into four bytes. Every word is
      // read before its means are written, so dstA may be srcA.
      const uint64 low = 0x00FF00FF00FF00FFull;
      for (; x + 4 <= halfWidth; x += 4) {
        uint64 t, b;
        memcpy(&t, top + 2 * x, 8);
        memcpy(&b, bottom + 2 * x, 8);
        // Each lane holds at most 4 x 255 + 2 = 1022, so no lane carries into the next; the 2 in
        // each lane rounds the mean.
        uint64 sums = (t & low) + ((t >> 8) & low) + (b & low) + ((b >> 8) & low) +
                      0x0002000200020002ull;
        uint64 means = (sums >> 2) & low;
        // The means sit in bytes 0, 2, 4 and 6; this step and the next gather them into the low
        // four bytes in order.
        means = (means | (means >> 8)) & 0x0000FFFF0000FFFFull;
        uint32 packed = static_cast<uint32>(means | (means >> 16));
        memcpy(out + x, &packed, 4);
      }
    }
    // Finishes the row for one-byte pixels and does every row for two- and three-byte pixels.
    for (; x < halfWidth; ++x) {
      for (int c = 0; c < C; ++c) {
        uint32 sum = static_cast<uint32>(top[2 * x * C + c]) + top[(2 * x + 1) * C + c] +
                     bottom[2 * x * C + c] + bottom[(2 * x + 1) * C + c];
        // The rounded mean, e.g. 1 + 2 + 3 + 4 = 10 gives (10 + 2) >> 2 = 3.
        out[x * C + c] = static_cast<uint8>((sum + 2) >> 2);
      }
    }
  }
}

// A source plane of C-byte pixels.
struct Plane {
  const uint8* data;
  int32 width;
  int32 height;
};

// Linear blend with a 16-bit fraction, rounded, e.g. p = 100, q = 200, fA = 32768 gives 150.
uint32 blend(uint32 pA, uint32 qA, uint32 fA) { return (pA * (65536 - fA) + qA * fA + 32768) >> 16; }

// One bilinear sample (every channel) at the fixed-point point (px, py).
template <int C, bool Checked>
void sampleBilinear(const Plane& srcA, int64 pxA, int64 pyA, uint8* outA) {
  // The arithmetic shift floors, so -0.5 (-32768) falls in pixel -1 with fraction 0.5.
  const int64 x = pxA >> 16;
  const int64 y = pyA >> 16;
  const uint32 fx = static_cast<uint32>(pxA & 0xFFFF);
  const uint32 fy = static_cast<uint32>(pyA & 0xFFFF);
  const int64 w = srcA.width;
  const int64 h = srcA.height;
  auto at = [&](int64 xA, int64 yA) { return srcA.data + (yA * w + xA) * C; };
  // The four neighbours (x, y) to (x + 1, y + 1) are all inside; with Checked false the caller
  // guarantees this for every sample.
  if (!Checked || (x >= 0 && x < w - 1 && y >= 0 && y < h - 1)) {
    const uint8* a = at(x, y);
    const uint8* c = a + w * C;
    for (int ch = 0; ch < C; ++ch) {
      // The row blends keep four extra fraction bits (255 becomes 4080); the final shift of 20
      // removes them and the 16 bits of fy, with 2^19 for rounding.
      uint32 top = (a[ch] * (65536 - fx) + a[C + ch] * fx + 2048) >> 12;
      uint32 bottom = (c[ch] * (65536 - fx) + c[C + ch] * fx + 2048) >> 12;
      outA[ch] = static_cast<uint8>((top * (65536 - fy) + bottom * fy + 524288) >> 20);
    }
    return;
  }
  // Above or below the plane the nearest edge row is used, blended horizontally, or the corner
  // pixel is copied when the point is also beside the plane.
  if (y < 0 || y >= h - 1) {
    const int64 row = y < 0 ? 0 : h - 1;
    if (x < 0 || x >= w - 1) {
      memcpy(outA, at(x < 0 ? 0 : w - 1, row), C);
      return;
    }
    const uint8* p = at(x, row);
    for (int ch = 0; ch < C; ++ch) outA[ch] = static_cast<uint8>(blend(p[ch], p[C + ch], fx));
    return;
  }
  // Only beside the plane horizontally: the nearest edge column, blended vertically.
  const uint8* p = at(x < 0 ? 0 : w - 1, y);
  for (int ch = 0; ch < C; ++ch) outA[ch] = static_cast<uint8>(blend(p[ch], p[w * C + ch], fy));
}

// The nearest pixel (rounding half up), clamped into the plane.
template <int C>
void sampleNearest(const Plane& srcA, int64 pxA, int64 pyA, uint8* outA) {
  // Bit 15 is the half pixel, so 1.5 (0x18000) rounds to 2; clamping makes any position valid.
  int64 x = clamp64((pxA >> 16) + ((pxA >> 15) & 1), 0, srcA.width - 1);
  int64 y = clamp64((pyA >> 16) + ((pyA >> 15) & 1), 0, srcA.height - 1);
  memcpy(outA, srcA.data + (y * srcA.width + x) * C, C);
}

// Whether the point's reads stay inside the plane without any check.
bool insideInterpolated(const Plane& srcA, const Fixed2& pA) {
  // The bilinear neighbour at +1 in both directions must be inside as well, hence width - 1 and
  // height - 1.
  int64 x = pA.x >> 16;
  int64 y = pA.y >> 16;
  return x >= 0 && x < srcA.width - 1 && y >= 0 && y < srcA.height - 1;
}

bool insideNearest(const Plane& srcA, const Fixed2& pA) {
  // The same rounding as sampleNearest, so both agree on which pixel is meant.
  int64 x = (pA.x >> 16) + ((pA.x >> 15) & 1);
  int64 y = (pA.y >> 16) + ((pA.y >> 15) & 1);
  return x >= 0 && x < srcA.width && y >= 0 && y < srcA.height;
}

template <int C, bool Interpolate, bool Checked>
void sampleRows(const Plane& srcA, uint8* dstA, int32 widthA, int32 heightA, Fixed2 p0A, Fixed2 vA,
                Fixed2 uA) {
  for (int32 j = 0; j < heightA; ++j) {
    // Row j starts at p0 + j u and steps by v per column; kMaxFixed keeps j u within int64.
    int64 px = p0A.x + j * uA.x;
    int64 py = p0A.y + j * uA.y;
    uint8* out = dstA + static_cast<int64>(j) * widthA * C;
    for (int32 i = 0; i < widthA; ++i) {
      if (Interpolate) {
        sampleBilinear<C, Checked>(srcA, px, py, out + i * C);
      } else {
        sampleNearest<C>(srcA, px, py, out + i * C);
      }
      px += vA.x;
      py += vA.y;
    }
  }
}

// The warp of a plane of C-byte pixels. sizeDstA(w, h) resizes the
// destination and returns its pixels; it is called once the source is
// secured (sampled from the buffer when the destination is the source).
template <int C, class Buffer, class SizeDst>
void warpPlane(Plane srcA, const ets_Float2DAlt& altA, int32 widthA, int32 heightA, Buffer& bufA,
               float scaleThresholdA, bool interpolateA, bool coordAdjustA, bool sameImageA,
               const char* functionA, SizeDst sizeDstA) {
  // Sides beyond 2^15 are refused before anything is computed, keeping the fixed-point products
  // within range.
  if (srcA.width > kMaxSide) {
    throw ert_Error("%s:\nsrcImageA.width() (%i) > 32768", functionA, srcA.width);
  }
  if (srcA.height > kMaxSide) {
    throw ert_Error("%s:\nsrcImageA.height() (%i) > 32768", functionA, srcA.height);
  }
  if (widthA > kMaxSide) throw ert_Error("%s:\nwidthA (%i) > 32768", functionA, widthA);
  if (heightA > kMaxSide) throw ert_Error("%s:\nheightA (%i) > 32768", functionA, heightA);
  eim_checkImageSize(widthA, heightA, functionA);
  const int64 dstBytes = static_cast<int64>(widthA) * heightA * C;
  // An empty source or a singular map has no samples: the destination is sized and zero-filled.
  if (srcA.width == 0 || srcA.height == 0 || altA.matE.det() == 0.0f) {
    uint8* dst = sizeDstA(widthA, heightA);
    if (dstBytes > 0) memset(dst, 0, static_cast<size_t>(dstBytes));
    return;
  }
  // The inverse takes destination coordinates to source coordinates.
  ets_Float2DAlt inverse = altA.inverted();
  // v is the source step per destination column, the matrix's first column; u, the second, is the
  // step per row.
  Fixed2 v = {toFixed(inverse.matE.a11E), toFixed(inverse.matE.a21E)};
  Fixed2 u = {toFixed(inverse.matE.a12E), toFixed(inverse.matE.a22E)};
  Fixed2 p0 = {toFixed(inverse.vecE.xE), toFixed(inverse.vecE.yE)};
  // Shifts the start by half a step minus half a pixel, e.g. scale 1 gives (65536 - 65535) >> 1 =
  // 0 and scale 2 gives 32768, half a source pixel, which centres each sample on its 2x2 block.
  if (interpolateA && coordAdjustA) {
    p0.x += (v.x + u.x - 65535) >> 1;
    p0.y += (v.y + u.y - 65535) >> 1;
  }

  int32 halvings = 0;
  int64 x0 = 0;
  int64 y0 = 0;
  int64 regionWidth = 0;
  int64 regionHeight = 0;
  if (scaleThresholdA > 0.0f) {
    // The threshold in the same fixed-point units as the steps.
    int64 threshold = ebs_truncToInt64(static_cast<double>(scaleThresholdA) * 65536.0);
    // The smaller of the two steps' largest components; e.g. step 4.0 (262144) with threshold 1.0
    // (65536) stops at 2 halvings, step 1.0.
    uint64 step = std::min(std::max(magnitude(v.x), magnitude(v.y)),
                           std::max(magnitude(u.x), magnitude(u.y)));
    while (halvings < 62 && (step >> halvings) > static_cast<uint64>(threshold)) ++halvings;
    while (halvings > 0 && (srcA.width >> halvings) < 2) --halvings;
    while (halvings > 0 && (srcA.height >> halvings) < 2) --halvings;
    // The destination's corners in source coordinates; a map of this form keeps every sample
    // inside their bounding box.
    const Fixed2 corners[] = {p0,
                              {p0.x + widthA * v.x, p0.y + widthA * v.y},
                              {p0.x + heightA * u.x, p0.y + heightA * u.y},
                              {p0.x + widthA * v.x + heightA * u.x, p0.y + widthA * v.y + heightA * u.y}};
    int64 minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Fixed2& c : corners) {
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      minY = std::min(minY, c.y);
      maxY = std::max(maxY, c.y);
    }
    // The covered region, clamped to the source; x1 and y1 add 2 to hold the floor and the
    // bilinear neighbour.
    x0 = clamp64(minX >> 16, 0, srcA.width);
    int64 x1 = std::min<int64>(std::max<int64>(maxX >> 16, -2) + 2, srcA.width);
    y0 = clamp64(minY >> 16, 0, srcA.height);
    int64 y1 = std::min<int64>(std::max<int64>(maxY >> 16, -2) + 2, srcA.height);
    regionWidth = x1 - x0;
    regionHeight = y1 - y0;
    while (halvings > 0 && (regionWidth >> halvings) < 2) --halvings;
    while (halvings > 0 && (regionHeight >> halvings) < 2) --halvings;
  }

  Plane source = srcA;
  if (halvings > 0) {
    // The first pass reads the region from the source at its full stride; later passes halve the
    // buffer in place, which downscaleBytes permits.
    uint8* buf = scratch(bufA, (regionWidth >> 1) * (regionHeight >> 1) * C);
    downscaleBytes<C>(buf, srcA.data + (y0 * srcA.width + x0) * C, srcA.width,
                      static_cast<uint32>(regionWidth), static_cast<uint32>(regionHeight));
    for (int32 k = 1; k < halvings; ++k) {
      uint32 w = static_cast<uint32>(regionWidth >> k);
      // After k halvings the buffer rows are regionWidth >> k wide, which is both the stride and
      // the width of the next pass.
      downscaleBytes<C>(buf, buf, w, w, static_cast<uint32>(regionHeight >> k));
    }
    source = {buf, static_cast<int32>(regionWidth >> halvings),
              static_cast<int32>(regionHeight >> halvings)};
    // Each halving halves the steps, and the start is taken relative to the region's corner before
    // scaling.
    v = {v.x >> halvings, v.y >> halvings};
    u = {u.x >> halvings, u.y >> halvings};
    p0 = {(p0.x - (x0 << 16)) >> halvings, (p0.y - (y0 << 16)) >> halvings};
  } else if (sameImageA) {
    int64 bytes = static_cast<int64>(srcA.width) * srcA.height * C;
    uint8* buf = scratch(bufA, bytes);
    memcpy(buf, srcA.data, static_cast<size_t>(bytes));
    source.data = buf;
  }

  // The destination is resized only now, after every read from the original source is secured.
  uint8* dst = sizeDstA(widthA, heightA);
  if (widthA == 0 || heightA == 0) return;
  const int64 lastI = widthA - 1;
  const int64 lastJ = heightA - 1;
  // The samples of the last column and row; if all four corners are inside, every sample between
  // them is too.
  const Fixed2 corners[] = {p0,
                            {p0.x + lastI * v.x, p0.y + lastI * v.y},
                            {p0.x + lastJ * u.x, p0.y + lastJ * u.y},
                            {p0.x + lastI * v.x + lastJ * u.x, p0.y + lastI * v.y + lastJ * u.y}};
  bool inside = true;
  for (const Fixed2& c : corners) {
    inside = inside && (interpolateA ? insideInterpolated(source, c) : insideNearest(source, c));
  }
  if (interpolateA) {
    if (inside) {
      sampleRows<C, true, false>(source, dst, widthA, heightA, p0, v, u);
    } else {
      sampleRows<C, true, true>(source, dst, widthA, heightA, p0, v, u);
    }
  } else {
    // Nearest sampling always clamps, so it has only the checked form.
    sampleRows<C, false, true>(source, dst, widthA, heightA, p0, v, u);
  }
}

// The warp of a pixel image of C-byte pixels into another.
template <int C, class Image, class Buffer>
void warpPixels(Image& dstA, const Image& srcA, const ets_Float2DAlt& altA, int32 widthA,
                int32 heightA, Buffer& bufA, float scaleThresholdA, bool interpolateA,
                bool coordAdjustA, const char* functionA) {
  // The Plane reads pixels as C raw bytes each.
  static_assert(sizeof(*srcA.pixels()) == C, "pixels of C bytes");
  warpPlane<C>(Plane{reinterpret_cast<const uint8*>(srcA.pixels()), srcA.width(), srcA.height()},
               altA, widthA, heightA, bufA, scaleThresholdA, interpolateA, coordAdjustA,
               &dstA == &srcA, functionA, [&](int32 wA, int32 hA) {
                 dstA.size(wA, hA);
                 return reinterpret_cast<uint8*>(dstA.pixels());
               });
}

// The function signatures named in each entry point's errors.
const char kByteInterpolation[] =
    "void eim_filterWarpInterpolation( eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA, "
    "const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA, float "
    "scaleThresholdA, bool coordAdjustA )";
const char kByteReplication[] =
    "void eim_filterWarpPixelReplication( eim_ByteImage& dstImageA, const eim_ByteImage& "
    "srcImageA, const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA, float "
    "scaleThresholdA )";


const char kRGBInterpolation[] =
    "void eim_filterWarpInterpolation( eim_RGBByteImage& dstImageA, const eim_RGBByteImage& "
    "srcImageA, const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA, float "
    "scaleThresholdA, bool coordAdjustA )";
const char kRGBReplication[] =
    "void eim_filterWarpPixelReplication( eim_RGBByteImage& dstImageA, const eim_RGBByteImage& "
    "srcImageA, const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA, float "
    "scaleThresholdA )";
const char kUVInterpolation[] =
    "void eim_filterWarpInterpolation( eim_UVByteImage& dstImageA, const eim_UVByteImage& "
    "srcImageA, const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA, float "
    "scaleThresholdA, bool coordAdjustA )";
// The dispatchers' names, used where they refuse pixel replication or mismatched planes.
const char kUVDispatcher[] = "void eim_filterWarp( eim_UVByteImage& dstImageA, .... )";
const char kSegmentedDispatcher[] = "void eim_filterWarp( eim_SegmLCByteImage& dstImageA, .... )";

// The dispatcher of the image classes with both samplings.
template <class Image, class Buffer>
void dispatchWarp(Image& dstA, const Image& srcA, const ets_Float2DAlt& altA, int32 widthA,
                  int32 heightA, Buffer& bufA, float scaleThresholdA, bool interpolationA,
                  bool coordAdjustA) {
  // Interpolation or pixel replication, by flag.
  if (interpolationA) {
    eim_filterWarpInterpolation(dstA, srcA, altA, widthA, heightA, bufA, scaleThresholdA,
                                coordAdjustA);
  } else {
    eim_filterWarpPixelReplication(dstA, srcA, altA, widthA, heightA, bufA, scaleThresholdA);
  }
}

// The dispatcher with a buffer that lives for the call.
template <class Buffer, class Image>
void warpWithOwnBuffer(Image& dstA, const Image& srcA, const ets_Float2DAlt& altA, int32 widthA,
                       int32 heightA, float scaleThresholdA, bool interpolationA,
                       bool coordAdjustA) {
  // The scratch buffer lives only for this call.
  Buffer buf;
  eim_filterWarp(dstA, srcA, altA, widthA, heightA, buf, scaleThresholdA, interpolationA,
                 coordAdjustA);
}

// Throws whenever interpolation is off, for classes that have only the interpolating warp.
void refuseReplication(bool interpolationA, const char* functionA) {
  if (!interpolationA) {
    throw ert_Error("%s:\nPixel replication is not implemented for this image type. Use "
                    "interpolation.",
                    functionA);
  }
}

}  // namespace

void eim_filterWarpInterpolation(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                 ebs_ByteArr& bufA, float scaleThresholdA, bool coordAdjustA) {
  // One-byte pixels, always interpolated.
  warpPixels<1>(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA, true,
                coordAdjustA, kByteInterpolation);
}

void eim_filterWarpPixelReplication(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                    ebs_ByteArr& bufA, float scaleThresholdA) {
  // Nearest sampling, with no coordinate adjustment.
  warpPixels<1>(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA, false, false,
                kByteReplication);
}

void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA) {
  dispatchWarp(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA, interpolationA,
               coordAdjustA);
}

void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  // The overloads without a buffer supply a local one and forward to the buffered form.
  warpWithOwnBuffer<ebs_ByteArr>(dstImageA, srcImageA, altA, widthA, heightA, scaleThresholdA,
                                 interpolationA, coordAdjustA);
}

void eim_filterWarpInterpolation(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                 ebs_RGBByteArr& bufA, float scaleThresholdA, bool coordAdjustA) {
  // Three-byte pixels; each channel is sampled at the same position.
  warpPixels<3>(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA, true,
                coordAdjustA, kRGBInterpolation);
}

void eim_filterWarpPixelReplication(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                    ebs_RGBByteArr& bufA, float scaleThresholdA) {
  warpPixels<3>(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA, false, false,
                kRGBReplication);
}

void eim_filterWarp(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_RGBByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA) {
  dispatchWarp(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA, interpolationA,
               coordAdjustA);
}

void eim_filterWarp(eim_RGBByteImage& dstImageA, const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  warpWithOwnBuffer<ebs_RGBByteArr>(dstImageA, srcImageA, altA, widthA, heightA, scaleThresholdA,
                                    interpolationA, coordAdjustA);
}

void eim_filterWarpInterpolation(eim_UVByteImage& dstImageA, const eim_UVByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                                 ebs_ByteArr& bufA, float scaleThresholdA, bool coordAdjustA) {
  // The (u, v) pairs are sampled as two channels.
  warpPixels<2>(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA, true,
                coordAdjustA, kUVInterpolation);
}

void eim_filterWarp(eim_UVByteImage& dstImageA, const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA) {
  // The UV image has only the interpolating warp.
  refuseReplication(interpolationA, kUVDispatcher);
  eim_filterWarpInterpolation(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA,
                              coordAdjustA);
}

void eim_filterWarp(eim_UVByteImage& dstImageA, const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  warpWithOwnBuffer<ebs_ByteArr>(dstImageA, srcImageA, altA, widthA, heightA, scaleThresholdA,
                                 interpolationA, coordAdjustA);
}

void eim_filterWarp(eim_SegmLCByteImage& dstImageA, const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA,
                    float scaleThresholdA, bool interpolationA, bool coordAdjustA) {
  refuseReplication(interpolationA, kSegmentedDispatcher);
  // Both planes must be the same size and unshifted, so one map serves both.
  if (srcImageA.uvImage().width() != srcImageA.width() ||
      srcImageA.uvImage().height() != srcImageA.height()) {
    throw ert_Error("%s:\nLuminance and crominance images differ in size.", kSegmentedDispatcher);
  }
  if (srcImageA.uvOffsetX() != 0 || srcImageA.uvOffsetY() != 0) {
    throw ert_Error("%s:\nOffset between luminance and crominance image.", kSegmentedDispatcher);
  }
  // The chroma plane first, then luminance; the shared buffer is reused, since its contents are
  // not kept between calls.
  eim_filterWarpInterpolation(dstImageA.uvImage(), srcImageA.uvImage(), altA, widthA, heightA, bufA,
                              scaleThresholdA, coordAdjustA);
  eim_filterWarpInterpolation(dstImageA.yImage(), srcImageA.yImage(), altA, widthA, heightA, bufA,
                              scaleThresholdA, coordAdjustA);
  // Both planes are now w x h: full chroma resolution (the sizes are kept).
  dstImageA.size(widthA, heightA, 0);
}

void eim_filterWarp(eim_SegmLCByteImage& dstImageA, const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  warpWithOwnBuffer<ebs_ByteArr>(dstImageA, srcImageA, altA, widthA, heightA, scaleThresholdA,
                                 interpolationA, coordAdjustA);
}

// strideA and widthA count pixels; dstA may be srcA.
void eim_downscale(uint8* dstA, const uint8* srcA, uint32 strideA, uint32 widthA, uint32 heightA) {
  downscaleBytes<1>(dstA, srcA, strideA, widthA, heightA);
}

void eim_downscale(ebs_RGBByte* dstA, const ebs_RGBByte* srcA, uint32 strideA, uint32 widthA,
                   uint32 heightA) {
  downscaleBytes<3>(reinterpret_cast<uint8*>(dstA), reinterpret_cast<const uint8*>(srcA), strideA,
                    widthA, heightA);
}

void eim_downscale(ebs_UVByte* dstA, const ebs_UVByte* srcA, uint32 strideA, uint32 widthA,
                   uint32 heightA) {
  downscaleBytes<2>(reinterpret_cast<uint8*>(dstA), reinterpret_cast<const uint8*>(srcA), strideA,
                    widthA, heightA);
}

// ---------------------------------------------------------------------------
// Region helpers and the Gaussian kernel

ets_IntRect eim_regionOfInterest(const ets_IntRect& boxA, double factorA, bool squareA) {
  // Only factors of at least 1 expand the box.
  if (factorA < 1.0) {
    throw ert_Error(
        "ets_IntRect eim_regionOfInterest( const ets_IntRect& boundingBoxA, double "
        "expansionFactorA, bool squareA ): expansionFactorA = %lf < 1",
        factorA);
  }
  ets_IntRect result(boxA);
  if (squareA) {
    // int64 sides and sums, so wide boxes cannot overflow int32.
    int64 w = static_cast<int64>(boxA.vecMaxE.xE) - boxA.vecMinE.xE;
    int64 h = static_cast<int64>(boxA.vecMaxE.yE) - boxA.vecMinE.yE;
    // The centre by the floor of the sum halved.
    ets_Int2DVec centre(
        static_cast<int32>((static_cast<int64>(boxA.vecMinE.xE) + boxA.vecMaxE.xE) >> 1),
        static_cast<int32>((static_cast<int64>(boxA.vecMinE.yE) + boxA.vecMaxE.yE) >> 1));
    int32 side = static_cast<int32>(w > h ? w : h);
    // A square of the larger side about the centre.
    result.init(centre, side, side);
  }
  return result *= static_cast<float>(factorA);
}

ets_FloatRect eim_regionOfInterest(const ets_FloatRect& boxA, double factorA, bool squareA) {
  if (factorA < 1.0) {
    throw ert_Error(
        "ets_FloatRect eim_regionOfInterest( const ets_FloatRect& boundingBoxA, double "
        "expansionFactorA, bool squareA ): expansionFactorA = %lf < 1",
        factorA);
  }
  ets_FloatRect result(boxA);
  if (squareA) {
    float w = boxA.vecMaxE.xE - boxA.vecMinE.xE;
    float h = boxA.vecMaxE.yE - boxA.vecMinE.yE;
    ets_Float2DVec centre((boxA.vecMinE.xE + boxA.vecMaxE.xE) * 0.5f,
                          (boxA.vecMinE.yE + boxA.vecMaxE.yE) * 0.5f);
    float side = w > h ? w : h;
    result.init(centre, side, side);
  }
  return result *= static_cast<float>(factorA);
}

double eim_expansionFactor(const ets_FloatRect& aA, const ets_FloatRect& bA) {
  // When ets_zero holds for aA there is no ratio to form, and FLT_MAX is returned.
  if (ets_zero(aA)) return FLT_MAX;
  float aw = aA.vecMaxE.xE - aA.vecMinE.xE;
  float ah = aA.vecMaxE.yE - aA.vecMinE.yE;
  float bw = bA.vecMaxE.xE - bA.vecMinE.xE;
  float bh = bA.vecMaxE.yE - bA.vecMinE.yE;
  // The width ratio when the height grows more, otherwise the height ratio; e.g. 10 x 10 to 30 x
  // 20 grows width by 20 and height by 10, giving 20 / 10 = 2.
  if (bh - ah > bw - aw) return static_cast<double>(bw) / static_cast<double>(aw);
  return static_cast<double>(bh) / static_cast<double>(ah);
}

double eim_expansionFactor(const ets_IntRect& aA, const ets_IntRect& bA) {
  return eim_expansionFactor(ets_FloatRect(aA), ets_FloatRect(bA));
}

double eim_expansionFactor(const ets_FloatRect& aA, const ets_IntRect& bA) {
  return eim_expansionFactor(aA, ets_FloatRect(bA));
}

ets_IntRect eim_subBoundingBox(const ets_IntRect& boxA, const ets_FloatRect& relA) {
  // int64 sides, so wide boxes cannot overflow.
  int64 w = static_cast<int64>(boxA.vecMaxE.xE) - boxA.vecMinE.xE;
  int64 h = static_cast<int64>(boxA.vecMaxE.yE) - boxA.vecMinE.yE;
  // The offset is truncated toward zero before it is added to the edge.
  auto at = [](int32 baseA, double offsetA) {
    return ebs_truncToInt32(static_cast<double>(baseA) + ebs_truncToInt64(offsetA));
  };
  // The minimum edges move in by rel x side, the maximum edges by (rel - 1) x side; e.g. box
  // 0..100 with rel 0.1..0.9 gives 10..90.
  return ets_IntRect(
      at(boxA.vecMinE.xE, static_cast<float>(w) * relA.vecMinE.xE),
      at(boxA.vecMinE.yE, static_cast<float>(h) * relA.vecMinE.yE),
      at(boxA.vecMaxE.xE, static_cast<double>(w) * (static_cast<double>(relA.vecMaxE.xE) - 1.0)),
      at(boxA.vecMaxE.yE, static_cast<double>(h) * (static_cast<double>(relA.vecMaxE.yE) - 1.0)));
}

ets_FloatRect eim_subBoundingBox(const ets_FloatRect& boxA, const ets_FloatRect& relA) {
  float w = boxA.vecMaxE.xE - boxA.vecMinE.xE;
  float h = boxA.vecMaxE.yE - boxA.vecMinE.yE;
  // The same offsets as the int form, without truncation.
  return ets_FloatRect(
      w * relA.vecMinE.xE + boxA.vecMinE.xE, h * relA.vecMinE.yE + boxA.vecMinE.yE,
      static_cast<float>((static_cast<double>(relA.vecMaxE.xE) - 1.0) * w + boxA.vecMaxE.xE),
      static_cast<float>((static_cast<double>(relA.vecMaxE.yE) - 1.0) * h + boxA.vecMaxE.yE));
}

void eim_createGaussKernel(float sigmaA, float extentA, ebs_FloatArr& kernelA) {
  // A sigma below 0.1 yields the one-tap identity kernel.
  if (sigmaA < 0.1f) {
    kernelA.size(1, false);
    kernelA[0] = 1.0f;
    return;
  }
  // The half width, e.g. sigma 1 and extent 3 give radius 3 and 7 taps.
  int32 radius = ebs_truncToInt32(extentA * sigmaA + 0.5f);
  kernelA.size(2 * radius + 1, false);
  // 1 / (sigma sqrt(2 pi)), the Gaussian's normaliser; the final scaling divides it out again.
  float norm = static_cast<float>(1.0 / (static_cast<double>(sigmaA) * 2.5066282746310002));
  // -1 / (2 sigma^2), the exponent factor applied to the squared distance from the centre.
  float a = -1.0f / (sigmaA * sigmaA + sigmaA * sigmaA);
  float sum = 0.0f;
  for (int32 i = 0; i < kernelA.size(); ++i) {
    // The squared distance is formed in int64, so large radii do not overflow.
    float d = static_cast<float>(static_cast<int64>(i - radius) * (i - radius));
    kernelA[i] = static_cast<float>(std::exp(static_cast<double>(d * a)) * norm);
    sum += kernelA[i];
  }
  // Rescales so the taps sum to 1, whatever the truncation of the tails.
  float scale = 1.0f / sum;
  for (int32 i = 0; i < kernelA.size(); ++i) kernelA[i] *= scale;
}
