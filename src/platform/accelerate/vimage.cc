/*
 * Portable versions of a set of vImage calls on 8-bit planar, 8-bit four-channel and float
 * buffers. They cover scaling, quarter-turn rotation, reflection, channel conversions, a matrix
 * down to one plane, buffer allocation and an affine warp of one plane. Each function that reads
 * pixels first validates its buffers, most through CheckPair, CheckSameSize or CheckPlanes, before
 * touching any byte, and steps rows by rowBytes. Scale and the warp use the same fixed-point
 * bilinear blend: Scale through precomputed Taps, the warp through PlaneSampler. No state is kept
 * between calls.
 */
#include "platform/accelerate/vimage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libyuv/convert_from_argb.h"
#include "libyuv/planar_functions.h"

namespace {

// The only flag bit the non-warp functions accept, and it changes nothing in them. Any other set
// bit returns kvImageUnknownFlagsBit.
constexpr vImage_Flags kKnownFlags = kvImageEdgeExtend;

// The checks every function starts with: both buffers present, sizes that
// fit an int, rows long enough for their pixels.
vImage_Error CheckBuffer(const vImage_Buffer* buffer, size_t pixel_bytes) {
  // Width is limited to INT_MAX / 4 so a row of four-byte pixels still fits the int widths and
  // strides passed to libyuv. Zero sizes are refused, which also keeps height - 1 in SpanEnd from
  // wrapping.
  if (buffer == nullptr || buffer->data == nullptr) return kvImageNullPointerArgument;
  if (buffer->width == 0 || buffer->height == 0 || buffer->width > INT_MAX / 4 ||
      buffer->height > INT_MAX || buffer->rowBytes > INT_MAX ||
      buffer->rowBytes < buffer->width * pixel_bytes) {
    return kvImageInvalidParameter;
  }
  return kvImageNoError;
}

// The bytes from a checked buffer's first pixel to the end of its last.
uintptr_t SpanEnd(const vImage_Buffer* buffer, size_t pixel_bytes) {
  // Padding after the last row's pixels is left out. Example: 10 x 3 four-byte pixels with
  // rowBytes 48 end at data + 2 * 48 + 40, that is 136 bytes in.
  return reinterpret_cast<uintptr_t>(buffer->data) + (buffer->height - 1) * buffer->rowBytes +
         buffer->width * pixel_bytes;
}

// Whether two checked buffers share bytes. The loops read source pixels
// after they have written destination ones: a destination that shares bytes
// with its source would be read back half written.
bool Overlap(const vImage_Buffer* src, size_t src_pixel_bytes, const vImage_Buffer* dest,
             size_t dest_pixel_bytes) {
  // True when the half-open ranges [data, SpanEnd) intersect. Rows interleaved in each other's
  // padding still count as overlapping, and a buffer passed as both source and destination is
  // always refused.
  return reinterpret_cast<uintptr_t>(src->data) < SpanEnd(dest, dest_pixel_bytes) &&
         reinterpret_cast<uintptr_t>(dest->data) < SpanEnd(src, src_pixel_bytes);
}

vImage_Error CheckPair(const vImage_Buffer* src, size_t src_pixel_bytes,
                       const vImage_Buffer* dest, size_t dest_pixel_bytes,
                       vImage_Flags flags) {
  if (vImage_Error error = CheckBuffer(src, src_pixel_bytes)) return error;
  if (vImage_Error error = CheckBuffer(dest, dest_pixel_bytes)) return error;
  if ((flags & ~kKnownFlags) != 0) return kvImageUnknownFlagsBit;
  // Checked last, once both buffers have sizes from which SpanEnd can be computed.
  if (Overlap(src, src_pixel_bytes, dest, dest_pixel_bytes)) return kvImageInvalidParameter;
  return kvImageNoError;
}

vImage_Error CheckSameSize(const vImage_Buffer* src, size_t src_pixel_bytes,
                           const vImage_Buffer* dest, size_t dest_pixel_bytes,
                           vImage_Flags flags) {
  if (vImage_Error error = CheckPair(src, src_pixel_bytes, dest, dest_pixel_bytes, flags)) {
    return error;
  }
  if (src->width != dest->width || src->height != dest->height) {
    return kvImageBufferSizeMismatch;
  }
  return kvImageNoError;
}

// Checks three planes of `plane_bytes`-byte samples against one interleaved
// buffer of the same size.
vImage_Error CheckPlanes(const vImage_Buffer* interleaved, size_t interleaved_bytes,
                         const vImage_Buffer* const planes[3], size_t plane_bytes,
                         vImage_Flags flags) {
  // Each plane is checked against the interleaved buffer in turn for size, flags and overlap, and
  // the first failure is returned.
  for (int i = 0; i < 3; ++i) {
    if (vImage_Error error =
            CheckSameSize(interleaved, interleaved_bytes, planes[i], plane_bytes, flags)) {
      return error;
    }
  }
  return kvImageNoError;
}

const uint8_t* Bytes(const vImage_Buffer* buffer) {
  return static_cast<const uint8_t*>(buffer->data);
}
uint8_t* MutableBytes(const vImage_Buffer* buffer) {
  return static_cast<uint8_t*>(buffer->data);
}

// One pixel of kBytes bytes, copied as a unit.
template <int kBytes>
struct Pixel {
  // A struct of kBytes bytes has alignment 1, so rows at any rowBytes can be viewed as arrays of
  // it, and one assignment copies a whole pixel.
  uint8_t bytes[kBytes];
};

template <int kBytes>
const Pixel<kBytes>* SourceRow(const vImage_Buffer* buffer, size_t y) {
  // Rows start y * rowBytes in, so the padding between rows is skipped and never written.
  return reinterpret_cast<const Pixel<kBytes>*>(Bytes(buffer) + y * buffer->rowBytes);
}
template <int kBytes>
Pixel<kBytes>* DestRow(const vImage_Buffer* buffer, size_t y) {
  return reinterpret_cast<Pixel<kBytes>*>(MutableBytes(buffer) + y * buffer->rowBytes);
}

// Bilinear sampling with pixel centres aligned: output position i of n maps
// to source position (i + 1/2) * size / n - 1/2, clamped to the edge pixels.
// Positions are kept in 1/65536 of a pixel and weights in 1/256.
struct Tap {
  size_t first;   // the left (or upper) source pixel
  size_t second;  // its neighbour, or itself at the edge
  uint32_t weight;  // of the neighbour, 0 to 255
};

// Example, source 4 to output 2: output 0 lands at source position 0.5, giving pixels 0 and 1 with
// weight 128. Output 1 lands at 2.5, giving pixels 2 and 3 at 128. Enlarging 2 to 4 clamps output
// 0 to pixel 0 with weight 0, and output 3 to pixel 1 paired with itself.
std::vector<Tap> Taps(size_t source_size, size_t output_size) {
  std::vector<Tap> taps(output_size);
  const int64_t last = static_cast<int64_t>(source_size - 1) << 16;
  for (size_t i = 0; i < output_size; ++i) {
    // (2i + 1) * size * 65536 can pass 2^64 for sizes near the INT_MAX / 4 limit, so it is formed
    // in 128 bits before dividing.
    const unsigned __int128 scaled =
        (static_cast<unsigned __int128>(2 * i + 1) * source_size << 16) / (2 * output_size);
    const int64_t position =
        std::clamp<int64_t>(static_cast<int64_t>(scaled) - (1 << 15), 0, last);
    const size_t first = static_cast<size_t>(position >> 16);
    // The weight keeps the top 8 bits of the 16-bit fraction, truncated, so it runs from 0 to 255
    // and the neighbour never takes all the weight.
    taps[i] = {first, std::min(first + 1, source_size - 1),
               static_cast<uint32_t>((position & 0xFFFF) >> 8)};
  }
  return taps;
}

template <int kBytes>
vImage_Error Scale(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags flags) {
  if (vImage_Error error = CheckPair(src, kBytes, dest, kBytes, flags)) return error;
  // Equal sizes copy rows byte for byte, so scaling to the same size changes no value.
  if (src->width == dest->width && src->height == dest->height) {
    for (size_t y = 0; y < src->height; ++y) {
      std::memcpy(DestRow<kBytes>(dest, y), SourceRow<kBytes>(src, y), src->width * kBytes);
    }
    return kvImageNoError;
  }
  const std::vector<Tap> columns = Taps(src->width, dest->width);
  const std::vector<Tap> rows = Taps(src->height, dest->height);
  for (size_t y = 0; y < dest->height; ++y) {
    const Pixel<kBytes>* upper = SourceRow<kBytes>(src, rows[y].first);
    const Pixel<kBytes>* lower = SourceRow<kBytes>(src, rows[y].second);
    const uint32_t wy = rows[y].weight;
    Pixel<kBytes>* out = DestRow<kBytes>(dest, y);
    for (size_t x = 0; x < dest->width; ++x) {
      const Tap& column = columns[x];
      const uint32_t wx = column.weight;
      // Each channel is blended on its own. Horizontal sums peak at 255 * 256 and the vertical
      // blend at 255 * 65536, well within 32 bits, and adding 2^15 rounds the final shift.
      // Example: 10 and 20 with wx 128 and wy 0 give (3840 * 256 + 32768) >> 16 = 15.
      for (int c = 0; c < kBytes; ++c) {
        const uint32_t top = upper[column.first].bytes[c] * (256 - wx) +
                             upper[column.second].bytes[c] * wx;
        const uint32_t bottom = lower[column.first].bytes[c] * (256 - wx) +
                                lower[column.second].bytes[c] * wx;
        out[x].bytes[c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
      }
    }
  }
  return kvImageNoError;
}

template <int kBytes>
vImage_Error Rotate(const vImage_Buffer* src, const vImage_Buffer* dest, uint8_t quarter_turns,
                    vImage_Flags flags) {
  if (vImage_Error error = CheckPair(src, kBytes, dest, kBytes, flags)) return error;
  // Only 0 to 3 quarter turns are accepted. An odd count swaps width and height, and dest must
  // already have the turned size.
  if (quarter_turns > 3) return kvImageInvalidParameter;
  const bool swaps = quarter_turns % 2 == 1;
  if (dest->width != (swaps ? src->height : src->width) ||
      dest->height != (swaps ? src->width : src->height)) {
    return kvImageBufferSizeMismatch;
  }
  const size_t w = src->width, h = src->height;
  // Tiles keep both the rows read and the rows written in cache.
  constexpr size_t kTile = 32;
  // The destination is walked in 32 x 32 tiles, and for each destination pixel the switch picks
  // its source pixel.
  for (size_t ty = 0; ty < dest->height; ty += kTile) {
    for (size_t tx = 0; tx < dest->width; tx += kTile) {
      const size_t y_end = std::min(ty + kTile, static_cast<size_t>(dest->height));
      const size_t x_end = std::min(tx + kTile, static_cast<size_t>(dest->width));
      for (size_t y = ty; y < y_end; ++y) {
        Pixel<kBytes>* out = DestRow<kBytes>(dest, y);
        for (size_t x = tx; x < x_end; ++x) {
          // With 1, the destination's top row is the source's right column read top to bottom, a
          // counter-clockwise quarter turn. With 3 it is the left column read bottom to top, a
          // clockwise turn; 2 is a half turn.
          switch (quarter_turns) {
            case 0: out[x] = SourceRow<kBytes>(src, y)[x]; break;
            case 1: out[x] = SourceRow<kBytes>(src, x)[w - 1 - y]; break;
            case 2: out[x] = SourceRow<kBytes>(src, h - 1 - y)[w - 1 - x]; break;
            default: out[x] = SourceRow<kBytes>(src, h - 1 - x)[y]; break;
          }
        }
      }
    }
  }
  return kvImageNoError;
}

template <int kBytes>
vImage_Error HorizontalReflect(const vImage_Buffer* src, const vImage_Buffer* dest,
                               vImage_Flags flags) {
  if (vImage_Error error = CheckSameSize(src, kBytes, dest, kBytes, flags)) return error;
  for (size_t y = 0; y < src->height; ++y) {
    const Pixel<kBytes>* in = SourceRow<kBytes>(src, y);
    Pixel<kBytes>* out = DestRow<kBytes>(dest, y);
    // Mirrors each row; the overlap check keeps the loop from reading a pixel it has already
    // written.
    for (size_t x = 0; x < src->width; ++x) out[x] = in[src->width - 1 - x];
  }
  return kvImageNoError;
}

// Bilinear sampling of an 8-bit plane at positions measured in pixel
// indices (pixel (x, y) at (x, y)), with weights in 1/256; samples beyond the
// border take the edge pixel or the background, as the warp asks.
class PlaneSampler {
 public:
  // last_x_ and last_y_ are the largest pixel indices, so a position below both has its right and
  // lower neighbours inside the plane.
  PlaneSampler(const vImage_Buffer* plane, bool edge_extend, uint8_t background)
      : plane_(plane),
        width_(static_cast<int64_t>(plane->width)),
        height_(static_cast<int64_t>(plane->height)),
        last_x_(static_cast<double>(width_ - 1)),
        last_y_(static_cast<double>(height_ - 1)),
        edge_extend_(edge_extend),
        background_(background) {}

  uint8_t Sample(double x, double y) const {
    // Fast path: strictly inside, so p[1] and p[rowBytes] are in bounds, and truncating the
    // non-negative position floors it. A plane one pixel wide or high never takes this path, since
    // its last index is 0.
    if (x >= 0 && y >= 0 && x < last_x_ && y < last_y_) {
      // All four neighbours inside; positions in 1/65536 of a pixel.
      const int64_t fx = static_cast<int64_t>(x * 65536.0);
      const int64_t fy = static_cast<int64_t>(y * 65536.0);
      const uint8_t* p = Bytes(plane_) + (fy >> 16) * plane_->rowBytes + (fx >> 16);
      return Blend(p[0], p[1], p[plane_->rowBytes], p[plane_->rowBytes + 1], Weight(fx & 0xFFFF),
                   Weight(fy & 0xFFFF));
    }
    // Near or past the border. Edge extend clamps the position, and At clamps the neighbour
    // indices. Otherwise a position inside (-1, width) x (-1, height) has at least one neighbour
    // in the plane, and the others blend in as background: x = -0.5 mixes the background and pixel
    // 0 half and half.
    if (edge_extend_) {
      x = std::clamp(x, 0.0, last_x_);
      y = std::clamp(y, 0.0, last_y_);
    } else if (!(x > -1 && x < static_cast<double>(width_) && y > -1 &&
                 y < static_cast<double>(height_))) {
      return background_;  // no neighbour inside
    }
    const double x_floor = std::floor(x), y_floor = std::floor(y);
    const int64_t x0 = static_cast<int64_t>(x_floor), y0 = static_cast<int64_t>(y_floor);
    return Blend(At(x0, y0), At(x0 + 1, y0), At(x0, y0 + 1), At(x0 + 1, y0 + 1),
                 Weight(static_cast<int64_t>((x - x_floor) * 65536.0)),
                 Weight(static_cast<int64_t>((y - y_floor) * 65536.0)));
  }

 private:
  // A fraction in 1/65536 as a weight from 0 to 256.
  static uint32_t Weight(int64_t fraction) { return static_cast<uint32_t>((fraction + 128) >> 8); }

  // Weights run from 0 to 256 here, because Weight rounds the fraction to the nearest 1/256; a
  // fraction of 65535 gives 256, all on the neighbour. The rounding and the 32-bit bounds match
  // Scale's blend.
  static uint8_t Blend(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx,
                       uint32_t wy) {
    const uint32_t top = p00 * (256 - wx) + p01 * wx;
    const uint32_t bottom = p10 * (256 - wx) + p11 * wx;
    return static_cast<uint8_t>((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
  }

  // Outside the plane a pixel is the background, unless the edge is extended, where indices clamp
  // to the nearest edge pixel.
  uint32_t At(int64_t x, int64_t y) const {
    if (edge_extend_) {
      x = std::clamp<int64_t>(x, 0, width_ - 1);
      y = std::clamp<int64_t>(y, 0, height_ - 1);
    } else if (x < 0 || y < 0 || x >= width_ || y >= height_) {
      return background_;
    }
    return Bytes(plane_)[y * plane_->rowBytes + x];
  }

  const vImage_Buffer* plane_;
  int64_t width_, height_;
  double last_x_, last_y_;
  bool edge_extend_;
  uint8_t background_;
};

template <int kBytes>
vImage_Error VerticalReflect(const vImage_Buffer* src, const vImage_Buffer* dest,
                             vImage_Flags flags) {
  if (vImage_Error error = CheckSameSize(src, kBytes, dest, kBytes, flags)) return error;
  for (size_t y = 0; y < src->height; ++y) {
    // Row y goes whole to row height - 1 - y, one memcpy per row.
    std::memcpy(DestRow<kBytes>(dest, dest->height - 1 - y), SourceRow<kBytes>(src, y),
                src->width * kBytes);
  }
  return kvImageNoError;
}

}  // namespace

vImage_Error vImageScale_Planar8(const vImage_Buffer* src, const vImage_Buffer* dest,
                                 void* /*tempBuffer*/, vImage_Flags flags) {
  return Scale<1>(src, dest, flags);
}

vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                  void* /*tempBuffer*/, vImage_Flags flags) {
  return Scale<4>(src, dest, flags);
}

// rotationConstant counts quarter turns. No background is needed, since a quarter turn fills the
// destination exactly.
vImage_Error vImageRotate90_Planar8(const vImage_Buffer* src, const vImage_Buffer* dest,
                                    uint8_t rotationConstant, Pixel_8 /*backColor*/,
                                    vImage_Flags flags) {
  return Rotate<1>(src, dest, rotationConstant, flags);
}

vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                     uint8_t rotationConstant, const Pixel_8888 /*backColor*/,
                                     vImage_Flags flags) {
  return Rotate<4>(src, dest, rotationConstant, flags);
}

vImage_Error vImageHorizontalReflect_Planar8(const vImage_Buffer* src,
                                             const vImage_Buffer* dest, vImage_Flags flags) {
  return HorizontalReflect<1>(src, dest, flags);
}

vImage_Error vImageHorizontalReflect_ARGB8888(const vImage_Buffer* src,
                                              const vImage_Buffer* dest, vImage_Flags flags) {
  return HorizontalReflect<4>(src, dest, flags);
}

vImage_Error vImageVerticalReflect_Planar8(const vImage_Buffer* src,
                                           const vImage_Buffer* dest, vImage_Flags flags) {
  return VerticalReflect<1>(src, dest, flags);
}

vImage_Error vImageVerticalReflect_ARGB8888(const vImage_Buffer* src,
                                            const vImage_Buffer* dest, vImage_Flags flags) {
  return VerticalReflect<4>(src, dest, flags);
}

vImage_Error vImageConvert_RGBA8888toRGB888(const vImage_Buffer* rgbaSrc,
                                            const vImage_Buffer* rgbDest, vImage_Flags flags) {
  // Sizes are checked at 4 bytes per source pixel and 3 per destination pixel. A nonzero libyuv
  // result becomes kvImageInvalidParameter.
  if (vImage_Error error = CheckSameSize(rgbaSrc, 4, rgbDest, 3, flags)) return error;
  // libyuv's "ARGB" is B, G, R, A in memory and its "RGB24" B, G, R: its
  // conversion keeps the first three bytes of each pixel in order.
  return libyuv::ARGBToRGB24(Bytes(rgbaSrc), static_cast<int>(rgbaSrc->rowBytes),
                             MutableBytes(rgbDest), static_cast<int>(rgbDest->rowBytes),
                             static_cast<int>(rgbaSrc->width),
                             static_cast<int>(rgbaSrc->height)) == 0
             ? kvImageNoError
             : kvImageInvalidParameter;
}

vImage_Error vImageMatrixMultiply_ARGB8888ToPlanar8(const vImage_Buffer* src,
                                                    const vImage_Buffer* dest,
                                                    const int16_t matrix[4], int32_t divisor,
                                                    const int16_t pre_bias[4], int32_t post_bias,
                                                    vImage_Flags flags) {
  if (vImage_Error error = CheckSameSize(src, 4, dest, 1, flags)) return error;
  if (matrix == nullptr) return kvImageNullPointerArgument;
  // A zero divisor is refused before the loop divides by it; negative divisors are accepted.
  if (divisor == 0) return kvImageInvalidParameter;
  int64_t bias[4] = {0, 0, 0, 0};
  // A null pre-bias adds nothing to any channel.
  if (pre_bias != nullptr) std::copy(pre_bias, pre_bias + 4, bias);
  for (vImagePixelCount y = 0; y < src->height; ++y) {
    const uint8_t* in = Bytes(src) + y * src->rowBytes;
    uint8_t* out = MutableBytes(dest) + y * dest->rowBytes;
    for (vImagePixelCount x = 0; x < src->width; ++x, in += 4) {
      int64_t sum = post_bias;
      // Example: matrix {0, 1, 1, 1}, divisor 3, post-bias 0 and bytes (255, 30, 60, 90) give 180
      // / 3 = 60. Integer division truncates toward zero, and the clamp keeps the result a byte.
      for (int c = 0; c < 4; ++c) sum += matrix[c] * (in[c] + bias[c]);
      out[x] = static_cast<uint8_t>(std::clamp<int64_t>(sum / divisor, 0, 255));
    }
  }
  return kvImageNoError;
}

vImage_Error vImageBuffer_Init(vImage_Buffer* buf, vImagePixelCount height,
                               vImagePixelCount width, uint32_t pixelBits, vImage_Flags flags) {
  if (buf == nullptr) return kvImageNullPointerArgument;
  // Unlike the pixel functions, no flag bit at all is accepted here.
  if (flags != kvImageNoFlags) return kvImageUnknownFlagsBit;
  if (height == 0 || width == 0 || pixelBits == 0 || width > INT_MAX / 4 || height > INT_MAX ||
      pixelBits > 128) {
    return kvImageInvalidParameter;
  }
  // Each row is the pixel bits rounded up to whole bytes, then to a multiple of 16. Example: width
  // 100 at 24 bits is 300 bytes, padded to 304.
  const size_t row_bytes = ((width * pixelBits + 7) / 8 + 15) / 16 * 16;
  if (row_bytes > INT_MAX || row_bytes > SIZE_MAX / height) return kvImageInvalidParameter;
  // The block comes from std::malloc, so the caller owns it and releases it with free. Its
  // contents, padding included, are uninitialised.
  void* data = std::malloc(row_bytes * height);
  if (data == nullptr) return kvImageMemoryAllocationError;
  *buf = {data, height, width, row_bytes};
  return kvImageNoError;
}

vImage_Error vImageConvert_RGB888toPlanar8(const vImage_Buffer* rgbSrc,
                                           const vImage_Buffer* redDest,
                                           const vImage_Buffer* greenDest,
                                           const vImage_Buffer* blueDest, vImage_Flags flags) {
  const vImage_Buffer* const planes[3] = {redDest, greenDest, blueDest};
  if (vImage_Error error = CheckPlanes(rgbSrc, 3, planes, 1, flags)) return error;
  // The first, second and third byte of each pixel go to the first, second and third plane, so the
  // source's byte order decides which colour each plane holds.
  libyuv::SplitRGBPlane(Bytes(rgbSrc), static_cast<int>(rgbSrc->rowBytes),
                        MutableBytes(redDest), static_cast<int>(redDest->rowBytes),
                        MutableBytes(greenDest), static_cast<int>(greenDest->rowBytes),
                        MutableBytes(blueDest), static_cast<int>(blueDest->rowBytes),
                        static_cast<int>(rgbSrc->width), static_cast<int>(rgbSrc->height));
  return kvImageNoError;
}

vImage_Error vImageAffineWarp_Planar8(const vImage_Buffer* src, const vImage_Buffer* dest,
                                      void* /*tempBuffer*/, const vImage_AffineTransform* transform,
                                      Pixel_8 backColor, vImage_Flags flags) {
  constexpr vImage_Flags kWarpFlags =
      kvImageEdgeExtend | kvImageBackgroundColorFill | kvImageGetTempBufferSize;
  if (vImage_Error error = CheckBuffer(src, 1)) return error;
  if (vImage_Error error = CheckBuffer(dest, 1)) return error;
  if (Overlap(src, 1, dest, 1)) return kvImageInvalidParameter;
  if (transform == nullptr) return kvImageNullPointerArgument;
  if ((flags & ~kWarpFlags) != 0) return kvImageUnknownFlagsBit;
  const bool edge_extend = (flags & kvImageEdgeExtend) != 0;
  // Exactly one of edge extend and background fill must be set.
  if (edge_extend == ((flags & kvImageBackgroundColorFill) != 0)) return kvImageInvalidEdgeStyle;

  const double a = transform->a, b = transform->b, c = transform->c, d = transform->d;
  const double tx = transform->tx, ty = transform->ty;
  const double det = a * d - b * c;
  // Refuses transforms that are not finite, or whose determinant is zero or so small that its
  // reciprocal overflows, since every step below divides by det.
  if (!std::isfinite(a + b + c + d + tx + ty) || !std::isfinite(1 / det) || det == 0) {
    return kvImageInvalidParameter;
  }
  // A size query ends here after validation and returns 0, since the warp uses no temporary
  // buffer.
  if ((flags & kvImageGetTempBufferSize) != 0) return 0;

  // Destination pixel (i, j), j counted from the top, has its centre at
  // (i + 1/2, H_dest - j - 1/2) in lower-left coordinates; the inverse map
  // gives the source position (X, Y), which is pixel index (X - 1/2,
  // H_src - Y - 1/2). Both are affine in (i, j).
  const double dest_height = static_cast<double>(dest->height);
  const double src_height = static_cast<double>(src->height);
  // Inverts u = aX + cY + tx, v = bX + dY + ty. source_y also turns the bottom-up Y into a
  // top-down row index.
  auto source_x = [&](double u, double v) { return (d * (u - tx) - c * (v - ty)) / det - 0.5; };
  auto source_y = [&](double u, double v) {
    return src_height - (-b * (u - tx) + a * (v - ty)) / det - 0.5;
  };
  // Example: the identity transform between planes of equal height gives x00 = 0 and y00 = 0 with
  // unit steps, so each destination pixel samples exactly its own source pixel.
  const double x00 = source_x(0.5, dest_height - 0.5), y00 = source_y(0.5, dest_height - 0.5);
  const double dx_di = d / det, dy_di = b / det;  // one column right
  const double dx_dj = c / det, dy_dj = a / det;  // one row down

  const PlaneSampler sampler(src, edge_extend, backColor);
  for (vImagePixelCount j = 0; j < dest->height; ++j) {
    uint8_t* out = MutableBytes(dest) + j * dest->rowBytes;
    // Every position is computed from the origin by multiplication rather than repeated addition,
    // so rounding does not build up across the image.
    const double row_x = x00 + static_cast<double>(j) * dx_dj;
    const double row_y = y00 + static_cast<double>(j) * dy_dj;
    for (vImagePixelCount i = 0; i < dest->width; ++i) {
      out[i] = sampler.Sample(row_x + static_cast<double>(i) * dx_di,
                              row_y + static_cast<double>(i) * dy_di);
    }
  }
  return kvImageNoError;
}

vImage_Error vImageConvert_Planar8toPlanarF(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            Pixel_F maxFloat, Pixel_F minFloat,
                                            vImage_Flags flags) {
  if (vImage_Error error = CheckSameSize(src, 1, dest, sizeof(float), flags)) return error;
  float table[256];
  for (int p = 0; p < 256; ++p) {
    // Byte p maps linearly from minFloat at 0 to maxFloat at 255. Example: with min 0 and max 1,
    // byte 51 maps to 0.2; min above max gives a falling ramp.
    table[p] = minFloat + static_cast<float>(p) * (maxFloat - minFloat) / 255.0f;
  }
  for (vImagePixelCount y = 0; y < src->height; ++y) {
    const uint8_t* in = Bytes(src) + y * src->rowBytes;
    float* out = reinterpret_cast<float*>(MutableBytes(dest) + y * dest->rowBytes);
    for (vImagePixelCount x = 0; x < src->width; ++x) out[x] = table[in[x]];
  }
  return kvImageNoError;
}

vImage_Error vImageConvert_PlanarFtoRGBFFF(const vImage_Buffer* planarRed,
                                           const vImage_Buffer* planarGreen,
                                           const vImage_Buffer* planarBlue,
                                           const vImage_Buffer* rgbDest, vImage_Flags flags) {
  const vImage_Buffer* const planes[3] = {planarRed, planarGreen, planarBlue};
  // The interleaved buffer is the destination here, at 12 bytes per pixel, and each plane is
  // checked against it at 4.
  if (vImage_Error error = CheckPlanes(rgbDest, 3 * sizeof(float), planes, sizeof(float), flags)) {
    return error;
  }
  for (vImagePixelCount y = 0; y < rgbDest->height; ++y) {
    const float* in[3];
    for (int c = 0; c < 3; ++c) {
      in[c] = reinterpret_cast<const float*>(Bytes(planes[c]) + y * planes[c]->rowBytes);
    }
    float* out = reinterpret_cast<float*>(MutableBytes(rgbDest) + y * rgbDest->rowBytes);
    // Channel c of each output pixel comes from plane c, in the argument order red, green, blue.
    for (vImagePixelCount x = 0; x < rgbDest->width; ++x, out += 3) {
      out[0] = in[0][x];
      out[1] = in[1][x];
      out[2] = in[2][x];
    }
  }
  return kvImageNoError;
}
