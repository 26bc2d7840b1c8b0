/*
 * Crops, halves, scales, warps and tiles 8-bit gray images using only integer arithmetic on packed
 * rows. Internally each operation reads a Plane, a read-only window with its own stride, so a crop
 * rectangle or a halved buffer is processed without first being copied. Scale, CropAndScale and
 * Warp share one pattern: large reductions are first done by exact 2 x 2 halving into a scratch or
 * temporary buffer, then the rest is bilinear resampling in 16.16 fixed point. When the
 * destination is also the source, the source is first copied or halved into a separate buffer,
 * because resizing or writing the destination would change pixels still to be read. Computed
 * output sizes are checked with SizeFits before the destination is resized, so a refusal returns
 * false early.
 */
#include "vision/human_sensing/tsn/byte_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/logging.h"

namespace human_sensing {
namespace tsn {
namespace {

// The largest pixel count, and side, an image may have: the int maximum, because sizes, DataSize
// and Resize all count pixels in int.
constexpr int64_t kMaxPixels = std::numeric_limits<int>::max();
// 1.0 in 16.16 fixed point.
constexpr int64_t kOne = 65536;

// True when a w x h image has a size and pixel count that an int holds.
bool SizeFits(int64_t w, int64_t h) {
  // Divides instead of multiplying so the test itself cannot overflow. For example, w = 65536 and
  // h = 32768 give kMaxPixels / w = 32767 < h, which is refused, since 2^31 pixels is one too
  // many.
  return w >= 0 && h >= 0 && w <= kMaxPixels && h <= kMaxPixels &&
         (w == 0 || h <= kMaxPixels / w);
}

// Read-only pixels of a window: `height` rows of `width` bytes, rows
// `stride` bytes apart.
struct Plane {
  const uint8_t* data;
  int width;
  int height;
  int stride;

  // y is 64-bit, so y * stride is computed without int overflow.
  const uint8_t* Row(int64_t y) const { return data + y * stride; }
};

Plane WholeImage(const ByteImage& image) {
  // A ByteImage's rows are packed, so its stride equals its width.
  return Plane{image.Data(), image.Width(), image.Height(), image.Width()};
}

// The 2 x 2 means of `src` into packed rows of width / 2 pixels; an odd last
// row or column is dropped. `dst` may be src.data (in place): every output
// pixel lies at or before the inputs it reads.
void HalvePlane(const Plane& src, uint8_t* dst) {
  const int out_width = src.width / 2;
  const int out_height = src.height / 2;
  for (int r = 0; r < out_height; ++r) {
    const uint8_t* top = src.Row(2 * r);
    const uint8_t* bottom = src.Row(2 * r + 1);
    uint8_t* out = dst + static_cast<int64_t>(r) * out_width;
    for (int c = 0; c < out_width; ++c) {
      // Adding 2 before dividing by 4 rounds to nearest. For example, pixels 1, 2, 2, 2 sum to 7,
      // and (7 + 2) >> 2 gives 2 rather than the truncated 1.
      out[c] = static_cast<uint8_t>(
          (top[2 * c] + top[2 * c + 1] + bottom[2 * c] + bottom[2 * c + 1] + 2) >> 2);
    }
  }
}

// Halves `src` `times` times (at least once) into `dst`, the first halving
// reading src and the others working in place. Returns the packed result.
Plane HalveRepeatedly(const Plane& src, int times, uint8_t* dst) {
  HalvePlane(src, dst);
  // After the first pass the result is packed, so its stride is its own width. For example, 640 x
  // 480 halved twice becomes 320 x 240 and then 160 x 120, both inside dst.
  Plane halved{dst, src.width / 2, src.height / 2, src.width / 2};
  for (int i = 1; i < times; ++i) {
    HalvePlane(halved, dst);
    halved = Plane{dst, halved.width / 2, halved.height / 2, halved.width / 2};
  }
  return halved;
}

// Writes `src` into `dst` (resized, rows packed).
void CopyPlane(const Plane& src, int power, ByteImage* dst) {
  dst->Resize(src.width, src.height);
  dst->SetPower(power);
  uint8_t* out = dst->Data();
  // Nothing needs to move when src already is dst's packed pixels, as when ScalePlane's halved
  // sample already sits in dst. Otherwise memmove is used, which tolerates a src that overlaps
  // dst's pixels.
  if (src.data == out && src.stride == src.width) return;
  for (int y = 0; y < src.height; ++y) {
    std::memmove(out + static_cast<int64_t>(y) * src.width, src.Row(y), src.width);
  }
}

// The scale factor in 16.16 fixed point (truncated), or false when it is not
// a finite number of at least 1/65536. Very large factors are capped; they
// shrink every image to nothing anyway.
bool ScaleToFixed(float scale, uint64_t* q) {
  // Rejects NaN, infinities, zero and negatives. For example, scale 1.5 gives q = 98304, while
  // scale 0.00001 gives 0.655, which is below 1 and refused.
  if (!std::isfinite(scale) || !(scale > 0.0f)) return false;
  const float fixed = scale * 65536.0f;
  if (fixed < 1.0f) return false;
  constexpr float kCap = 4611686018427387904.0f;  // 2^62
  *q = fixed >= kCap ? (uint64_t{1} << 62) : static_cast<uint64_t>(fixed);
  return true;
}

// Bilinear resampling of `src` into dst (W x H) with the 16.16 step q; see
// Scale for the arithmetic. The caller has sized dst; `src` may lie inside
// dst only when it is not overwritten before it is read (the output row k
// reads source rows at or after k when q >= 1.0).
void ResampleBilinear(const Plane& src, uint64_t q, int out_width,
                      int out_height, uint8_t* dst) {
  const int w = src.width;
  // column[j] and fraction[j] are the integer part and the 16-bit fraction of output column j's
  // source x, j * q. Since j < out_width = (w << 16) / q, column[j] never exceeds w - 1.
  std::vector<int32_t> column(out_width);
  std::vector<uint32_t> fraction(out_width);
  for (int j = 0; j < out_width; ++j) {
    const uint64_t x = static_cast<uint64_t>(j) * q;
    column[j] = static_cast<int32_t>(x >> 16);
    fraction[j] = static_cast<uint32_t>(x & 0xFFFF);
  }
  // Holds one vertically blended source row in 64ths of a gray level (at most 255 x 64 = 16320,
  // which fits 16 bits). An extra copy of the last pixel at index w lets column w - 1 read a right
  // neighbour.
  std::vector<uint16_t> row(w + 1);
  for (int k = 0; k < out_height; ++k) {
    const uint64_t y = static_cast<uint64_t>(k) * q;
    const int64_t y_int = static_cast<int64_t>(y >> 16);
    // Rows past the bottom clamp to the last row; r0 == r1 then takes the unblended branch.
    const int64_t r0 = std::min<int64_t>(y_int, src.height - 1);
    const int64_t r1 = std::min<int64_t>(y_int + 1, src.height - 1);
    const uint32_t g = static_cast<uint32_t>(y & 0xFFFF);
    const uint8_t* p0 = src.Row(r0);
    const uint8_t* p1 = src.Row(r1);
    // (p * 65536) >> 10 equals p * 64, so both branches keep the same 64x scale.
    if (g != 0 && r0 != r1) {
      for (int x = 0; x < w; ++x) {
        row[x] = static_cast<uint16_t>((p0[x] * (65536u - g) + p1[x] * g) >> 10);
      }
    } else {
      for (int x = 0; x < w; ++x) row[x] = static_cast<uint16_t>(p0[x] << 6);
    }
    row[w] = row[w - 1];
    // Byte stores may alias anything; the tables and the row do not.
    uint8_t* __restrict out = dst + static_cast<int64_t>(k) * out_width;
    const int32_t* __restrict columns = column.data();
    const uint32_t* __restrict fractions = fraction.data();
    const uint16_t* __restrict blended = row.data();
    for (int j = 0; j < out_width; ++j) {
      const uint32_t f = fractions[j];
      const uint32_t c = static_cast<uint32_t>(columns[j]);
      // The >> 22 removes both the 16-bit weight and the 64x scale; the result is truncated, not
      // rounded. Source row k is fully copied into `row` before output row k is written.
      out[j] = static_cast<uint8_t>((blended[c] * (65536u - f) + blended[c + 1] * f) >> 22);
    }
  }
}

// Scales the window `src` by the 16.16 factor q into dst (see
// ByteImage::Scale). `src_in_dst` says that src is dst's own pixels.
bool ScalePlane(const Plane& src, int power, uint64_t q, ByteImage* dst,
                ByteImage* scratch, bool src_in_dst) {
  if (src.width <= 0 || src.height <= 0) {
    dst->Resize(0, 0);
    dst->SetPower(power);
    return true;
  }
  if (q == static_cast<uint64_t>(kOne)) {
    CopyPlane(src, power, dst);
    return true;
  }
  // Growing dst could free the pixels being scaled.
  if (src_in_dst && scratch == dst) scratch = nullptr;

  // Halves while the step exceeds 1.75 (0x1C000) and the halved window stays at least 2 pixels
  // wide and high. Scale 4.0 goes q = 262144, 131072, 65536: two halvings, so 640 x 480 becomes
  // 160 x 120 by halving alone. Scale 1.8 goes q = 117964, 58982: one halving, then a slight
  // enlargement.
  int halvings = 0;
  while (q > 0x1C000 && (src.width >> (halvings + 1)) > 1 &&
         (src.height >> (halvings + 1)) >= 2) {
    ++halvings;
    q >>= 1;
  }
  // Truncated division: a width of 640 at scale 1.5 (q = 98304) gives 41943040 / 98304, which is
  // 426.
  const int64_t out_width =
      static_cast<int64_t>((static_cast<uint64_t>(src.width >> halvings) << 16) / q);
  const int64_t out_height =
      static_cast<int64_t>((static_cast<uint64_t>(src.height >> halvings) << 16) / q);
  if (!SizeFits(out_width, out_height)) return false;
  const int64_t out_pixels = out_width * out_height;

  ResizableByteImage temporary;
  Plane sample = src;
  if (halvings > 0) {
    // Pixel count of the first halving; later halvings reuse that buffer in place.
    const int64_t first_pixels =
        static_cast<int64_t>(src.width / 2) * (src.height / 2);
    uint8_t* halved;
    if (scratch != nullptr && scratch == dst && q < static_cast<uint64_t>(kOne)) {
      // The output grows out of the halved source: keep the halved source
      // behind the output's pixels so that the two do not overlap.
      if (out_pixels + first_pixels > kMaxPixels) return false;
      // Sized as one row holding both the output and the halved source. The later dst->Resize to
      // out_width x out_height does not grow the buffer, so the halved pixels at offset out_pixels
      // stay in place while the output is written before them.
      scratch->Resize(static_cast<int>(out_pixels + first_pixels), 1);
      halved = scratch->Data() + out_pixels;
    } else {
      // With q >= 1 the buffer may still be dst itself: the output is then no larger than the
      // halved source, and each source row is buffered before its output row is written.
      ByteImage* buffer = scratch != nullptr ? scratch : &temporary;
      buffer->Resize(src.width / 2, src.height / 2);
      halved = buffer->Data();
    }
    sample = HalveRepeatedly(src, halvings, halved);
    if (q == static_cast<uint64_t>(kOne)) {
      CopyPlane(sample, power, dst);
      return true;
    }
  } else if (src_in_dst) {
    // With no halvings, the source would be read from dst while dst is resized and written, so it
    // is copied out first.
    CopyPlane(src, power, &temporary);
    sample = WholeImage(temporary);
  }
  dst->Resize(static_cast<int>(out_width), static_cast<int>(out_height));
  dst->SetPower(power);
  ResampleBilinear(sample, q, static_cast<int>(out_width),
                   static_cast<int>(out_height), dst->Data());
  return true;
}

// Fills `count` bytes with `value`.
void Fill(uint8_t* out, int64_t count, uint8_t value) {
  // count may be zero or negative, as for the empty margins of the edge-replicating Crop; nothing
  // is written then.
  if (count > 0) std::memset(out, value, static_cast<size_t>(count));
}

// One output pixel of the bilinear warp at the 16.16 source point (x, y) of
// `src`; points outside take the nearest edge.
uint8_t SampleClamped(const Plane& src, int64_t x, int64_t y) {
  // The integer pixel (i, j) and the 16-bit fractions (f, g) of the point; the shifts floor
  // negative positions.
  const int64_t i = x >> 16;
  const int64_t j = y >> 16;
  const uint32_t f = static_cast<uint32_t>(x & 0xFFFF);
  const uint32_t g = static_cast<uint32_t>(y & 0xFFFF);
  // Inside means both neighbours exist (i and i + 1, or j and j + 1), so a source 1 pixel wide is
  // never inside along x.
  const bool x_inside = x >= 0 && i < src.width - 1;
  const bool y_inside = y >= 0 && j < src.height - 1;
  const int64_t edge_x = x < 0 ? 0 : src.width - 1;
  const int64_t edge_y = y < 0 ? 0 : src.height - 1;
  if (x_inside && y_inside) {
    const uint8_t* p0 = src.Row(j);
    const uint8_t* p1 = src.Row(j + 1);
    // Horizontal blends keep a 16x scale (>> 12 of a 16-bit weight, at most 4080). The vertical
    // blend adds half of 2^20 before >> 20, so the result is the rounded bilinear value.
    const uint32_t top = (p0[i] * (65536u - f) + p0[i + 1] * f + 2048) >> 12;
    const uint32_t bottom = (p1[i] * (65536u - f) + p1[i + 1] * f + 2048) >> 12;
    return static_cast<uint8_t>((top * (65536u - g) + bottom * g + 0x80000) >> 20);
  }
  if (x_inside) {
    const uint8_t* p = src.Row(edge_y);
    // Only one axis blends here, rounded by adding half of 2^16.
    return static_cast<uint8_t>((p[i] * (65536u - f) + p[i + 1] * f + 0x8000) >> 16);
  }
  if (y_inside) {
    return static_cast<uint8_t>(
        (src.Row(j)[edge_x] * (65536u - g) + src.Row(j + 1)[edge_x] * g + 0x8000) >> 16);
  }
  return src.Row(edge_y)[edge_x];
}

// Applies the same test as SampleClamped's case where both axes are inside.
bool SamplesInside(const Plane& src, int64_t x, int64_t y) {
  return x >= 0 && (x >> 16) < src.width - 1 && y >= 0 && (y >> 16) < src.height - 1;
}

}  // namespace

ByteImage::ByteImage(int width, int height, uint8_t* pixels) {
  // A view's capacity is exactly width * height pixels.
  CHECK(SizeFits(width, height)) << "Image size " << width << " x " << height;
  SetView(pixels, width * height);
  SetSize(width, height);
}

void ByteImage::Resize(int width, int height) {
  // The product is taken in 64 bits so that an overflowing size cannot pass the check.
  if (width < 0 || height < 0 ||
      static_cast<int64_t>(width) * height > data_size_) {
    LOG(FATAL) << "Check failed: width * height <= data_size_ ("
               << static_cast<int64_t>(width) * height << " vs. " << data_size_
               << ") for a " << width << " x " << height << " view";
  }
  SetSize(width, height);
}

ByteImage* ByteImage::CreateImage(const uint8_t* pixels, int width, int height,
                                  int stride) {
  if (!SizeFits(width, height) || stride < width) return nullptr;
  if (stride == width) {
    // Packed rows need no copy: the image views the caller's memory, and since const is cast away,
    // writes go to the caller's pixels.
    return new ByteImage(width, height, const_cast<uint8_t*>(pixels));
  }
  auto* image = new ResizableByteImage();
  if (!image->Init(width, height, pixels, stride)) {
    delete image;
    return nullptr;
  }
  return image;
}

namespace {

// The 64-bit sums keep x + w from overflowing int.
bool WindowInside(const ByteImage& image, int x, int y, int w, int h) {
  return w >= 0 && h >= 0 && x >= 0 && y >= 0 &&
         static_cast<int64_t>(x) + w <= image.Width() &&
         static_cast<int64_t>(y) + h <= image.Height();
}

}  // namespace

bool ByteImage::Crop(int x, int y, int w, int h, ByteImage* dst) const {
  if (!WindowInside(*this, x, y, w, h)) return false;
  // The window starts at (x, y) with the image width as its stride; CopyPlane packs it into dst.
  CopyPlane(Plane{data_ + static_cast<int64_t>(y) * width_ + x, w, h, width_},
            power_, dst);
  return true;
}

void ByteImage::DownscaleBy2() { DownscaleBy2(*this, this); }

bool ByteImage::ToFloat(int x, int y, int w, int h, float* out) const {
  if (!WindowInside(*this, x, y, w, h)) return false;
  // ldexp(1, p) is 2^p. With power -7, pixel 200 gives (200 - 128) / 128 = 0.5625.
  const float factor = std::ldexp(1.0f, power_);
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = data_ + static_cast<int64_t>(y + r) * width_ + x;
    for (int c = 0; c < w; ++c) *out++ = static_cast<float>(row[c] - 128) * factor;
  }
  return true;
}

bool ByteImage::FromFloat(int x, int y, int w, int h, const float* in) {
  if (!WindowInside(*this, x, y, w, h)) return false;
  const float factor = std::ldexp(1.0f, -power_);
  for (int r = 0; r < h; ++r) {
    uint8_t* row = data_ + static_cast<int64_t>(y + r) * width_ + x;
    for (int c = 0; c < w; ++c) {
      const float value = *in++ * factor + 128.0f;
      // !(value > 0) also catches NaN and maps it to 0. With power -7, the input 0.5625 gives
      // 0.5625 x 128 + 128 = 200.
      if (!(value > 0.0f)) {
        row[c] = 0;
      } else if (value >= 255.0f) {
        row[c] = 255;
      } else {
        row[c] = static_cast<uint8_t>(std::lrint(value));
      }
    }
  }
  return true;
}

bool ByteImage::ToInt16(int x, int y, int w, int h, int16_t* out) const {
  if (!WindowInside(*this, x, y, w, h)) return false;
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = data_ + static_cast<int64_t>(y + r) * width_ + x;
    for (int c = 0; c < w; ++c) *out++ = static_cast<int16_t>(row[c] - 128);
  }
  return true;
}

bool ByteImage::Crop(const ByteImage& src, int x, int y, int w, int h,
                     ByteImage* dst) {
  // Only the output size must be valid; the window may lie partly or wholly outside src.
  if (!SizeFits(w, h)) return false;
  const int power = src.Power();
  if (WindowInside(src, x, y, w, h)) return src.Crop(x, y, w, h, dst);

  dst->Resize(w, h);
  dst->SetPower(power);
  uint8_t* out = dst->Data();
  if (src.Empty()) {
    Fill(out, static_cast<int64_t>(w) * h, 0);
    return true;
  }
  // Columns left of the source, inside it and right of it.
  const int64_t left = std::clamp<int64_t>(-static_cast<int64_t>(x), 0, w);
  const int64_t inside_end =
      std::clamp<int64_t>(static_cast<int64_t>(src.Width()) - x, left, w);
  const int64_t first_inside = std::max<int64_t>(x, 0);
  for (int r = 0; r < h; ++r) {
    // Rows above or below the source repeat its first or last row.
    const int64_t source_row =
        std::clamp<int64_t>(static_cast<int64_t>(y) + r, 0, src.Height() - 1);
    const uint8_t* row = src.Data() + source_row * src.Width();
    uint8_t* out_row = out + static_cast<int64_t>(r) * w;
    Fill(out_row, left, row[std::clamp(x, 0, src.Width() - 1)]);
    if (inside_end > left) {
      std::memcpy(out_row + left, row + first_inside,
                  static_cast<size_t>(inside_end - left));
    }
    Fill(out_row + inside_end, w - inside_end, row[src.Width() - 1]);
  }
  return true;
}

void ByteImage::DownscaleBy2(const ByteImage& src, ByteImage* dst) {
  const Plane plane = WholeImage(src);
  const int power = src.Power();
  // Safe when dst is src: halving never grows, so the buffer stays, and plane keeps the dimensions
  // captured before the resize while HalvePlane works in place.
  dst->Resize(plane.width / 2, plane.height / 2);
  dst->SetPower(power);
  HalvePlane(plane, dst->Data());
}

bool ByteImage::Scale(const ByteImage& src, float scale, ByteImage* dst,
                      ByteImage* scratch) {
  uint64_t q;
  if (!ScaleToFixed(scale, &q)) return false;
  // dst == &src tells ScalePlane that the source is dst's own pixels.
  return ScalePlane(WholeImage(src), src.Power(), q, dst, scratch, dst == &src);
}

bool ByteImage::CropAndScale(const ByteImage& src, int x, int y, int w, int h,
                             float scale, ByteImage* dst, ByteImage* scratch) {
  uint64_t q;
  if (!ScaleToFixed(scale, &q) || w < 0 || h < 0) return false;
  const bool inside = WindowInside(src, x, y, w, h);
  if (q == static_cast<uint64_t>(kOne) && inside) return src.Crop(x, y, w, h, dst);

  const float inverse = 1.0f / scale;
  // The output size comes from the rectangle rounded to nearest, not from the halved sizes that
  // Scale would give.
  const long out_width = std::lrint(static_cast<float>(w) * inverse);
  const long out_height = std::lrint(static_cast<float>(h) * inverse);
  if (!SizeFits(out_width, out_height)) return false;

  const int64_t x0 = std::max(x, 0);
  const int64_t y0 = std::max(y, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, src.Width());
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, src.Height());
  // The rectangle clipped to the source, starting at the clipped corner (x0, y0).
  const Plane window{src.Data() + y0 * src.Width() + x0, static_cast<int>(x1 - x0),
                     static_cast<int>(y1 - y0), src.Width()};
  // No overlap with the source: a black output of the requested size.
  if (x0 >= x1 || y0 >= y1) {
    dst->Resize(static_cast<int>(out_width), static_cast<int>(out_height));
    dst->SetPower(src.Power());
    Fill(dst->Data(), static_cast<int64_t>(out_width) * out_height, 0);
    return true;
  }
  if (inside) return ScalePlane(window, src.Power(), q, dst, scratch, false);

  // Scale the part inside the source, then replicate its edges.
  ResizableByteImage temporary;
  // The partial result needs a buffer distinct from dst, which Crop writes, and from src, which is
  // still being read.
  ByteImage* scaled =
      scratch != nullptr && scratch != dst && scratch != &src ? scratch : &temporary;
  if (!ScalePlane(window, src.Power(), q, scaled, nullptr, false)) return false;
  // Example: src 100 x 100, rectangle x = -20, w = 60, h = 40, scale 2 gives a 30 x 20 output. The
  // window is columns 0..39, scaled to 20 x 20, and Crop at x = lrint(-20 / 2) = -10 replicates
  // its first column into the 10 left columns.
  return Crop(*scaled, static_cast<int>(std::lrint(static_cast<float>(x - x0) * inverse)),
              static_cast<int>(std::lrint(static_cast<float>(y - y0) * inverse)),
              static_cast<int>(out_width), static_cast<int>(out_height), dst);
}

bool ByteImage::Warp(const ByteImage& src, const AffineTransform2D& t, int width,
                     int height, ByteImage* dst, ByteImage* scratch) {
  if (!SizeFits(width, height)) return false;
  const int power = src.Power();
  // Determinant of the linear part; zero means no inverse exists.
  const float e = t.a * t.d - t.b * t.c;
  if (src.Empty() || e == 0.0f) {
    dst->Resize(0, 0);
    dst->SetPower(power);
    return true;
  }

  // The inverse in 16.16 fixed point: per output column the source point
  // moves by (m, l), per output row by (u, o), and output (0, 0) samples
  // (x0, y0). Values beyond 2^31 pixels are refused, and so are transforms
  // whose output corners would leave 64-bit positions.
  constexpr float kLimit = 140737488355328.0f;  // 2^47 = 2^31 pixels
  int64_t fixed[6];
  // The 2 x 2 inverse: for output (X, Y), source x = (d (X - tx) - b (Y - ty)) / e and source y =
  // (a (Y - ty) - c (X - tx)) / e.
  const float inverse[6] = {t.d / e,
                            -t.c / e,
                            -t.b / e,
                            t.a / e,
                            -(t.d * t.tx - t.b * t.ty) / e,
                            -(t.a * t.ty - t.c * t.tx) / e};
  for (int i = 0; i < 6; ++i) {
    const float value = inverse[i] * 65536.0f;
    // Written as !(|v| <= limit) so that NaN and infinities are also refused before lrint converts
    // them.
    if (!(std::fabs(value) <= kLimit)) return false;
    fixed[i] = std::lrint(value);
  }
  int64_t m = fixed[0], l = fixed[1], u = fixed[2], o = fixed[3];
  int64_t x0 = fixed[4], y0 = fixed[5];
  constexpr double kPositionLimit = 4611686018427387904.0;  // 2^62
  // Computed in double so the check itself cannot overflow. Bounding |x0| + |m| width + |u| height
  // keeps every corner position, and each running x += m, inside int64.
  if (std::fabs(static_cast<double>(x0)) + std::fabs(static_cast<double>(m)) * width +
              std::fabs(static_cast<double>(u)) * height >= kPositionLimit ||
      std::fabs(static_cast<double>(y0)) + std::fabs(static_cast<double>(l)) * width +
              std::fabs(static_cast<double>(o)) * height >= kPositionLimit) {
    return false;
  }

  // Halvings that keep the bilinear step within two source pixels.
  const int64_t step = std::min(std::max(std::llabs(o), std::llabs(u)),
                                std::max(std::llabs(l), std::llabs(m)));
  int n = 1;
  while ((step >> (n - 1)) > 0x20000) ++n;
  while (n >= 2 && (static_cast<int64_t>(src.Width()) >> (n - 1)) <= 1) --n;
  int halvings = n - 1;
  while (halvings > 0 && (static_cast<int64_t>(src.Height()) >> halvings) < 2) --halvings;

  ResizableByteImage temporary;
  Plane sample = WholeImage(src);
  ByteImage* buffer =
      scratch != nullptr && scratch != dst && scratch != &src ? scratch : &temporary;
  if (halvings > 0) {
    // The source box that the output's four corners map into.
    int64_t min_x = x0, max_x = x0, min_y = y0, max_y = y0;
    for (const int64_t j : {int64_t{0}, static_cast<int64_t>(width)}) {
      for (const int64_t k : {int64_t{0}, static_cast<int64_t>(height)}) {
        // Output corner (j, k) in source coordinates, with j taking 0 or width and k taking 0 or
        // height.
        const int64_t cx = x0 + j * m + k * u;
        const int64_t cy = y0 + j * l + k * o;
        min_x = std::min(min_x, cx);
        max_x = std::max(max_x, cx);
        min_y = std::min(min_y, cy);
        max_y = std::max(max_y, cy);
      }
    }
    auto box = [](int64_t min_v, int64_t max_v, int size, int64_t* start,
                  int64_t* extent) {
      // first is the leftmost pixel the corners touch, or 0 for anything below 1.0. last + 2 is
      // one past the right neighbour that bilinear sampling reads. Positions 10.5 to 20.3 give
      // columns 10 to 21 (start 10, extent 12); a range wholly below -1 gives extent 0.
      const int64_t first = min_v < kOne ? 0 : (min_v >> 16);
      const int64_t last = max_v < -kOne ? -2 : (max_v >> 16);
      *start = std::clamp<int64_t>(first, 0, size);
      *extent = std::min<int64_t>(last + 2, size) - *start;
    };
    int64_t box_x, box_width, box_y, box_height;
    box(min_x, max_x, src.Width(), &box_x, &box_width);
    box(min_y, max_y, src.Height(), &box_y, &box_height);
    while (halvings > 0 && (box_width >> halvings) < 2) --halvings;
    while (halvings > 0 && (box_height >> halvings) < 2) --halvings;
    if (halvings > 0) {
      const Plane window{src.Data() + box_y * src.Width() + box_x,
                         static_cast<int>(box_width), static_cast<int>(box_height),
                         src.Width()};
      buffer->Resize(window.width / 2, window.height / 2);
      sample = HalveRepeatedly(window, halvings, buffer->Data());
      // Moves the origin to the box corner and divides positions and steps by 2^halvings to match
      // the halved window's pixel grid.
      x0 = (x0 - box_x * kOne) >> halvings;
      y0 = (y0 - box_y * kOne) >> halvings;
      m >>= halvings;
      l >>= halvings;
      u >>= halvings;
      o >>= halvings;
    }
  }
  // Sampling directly from src without halving would read pixels that dst's resize and writes
  // change, so src is copied out first.
  if (halvings == 0 && dst == &src) {
    CopyPlane(sample, power, buffer);
    sample = WholeImage(*buffer);
  }

  dst->Resize(width, height);
  dst->SetPower(power);
  uint8_t* out = dst->Data();
  // Resized even for an empty output, so that its size and power are set.
  if (width == 0 || height == 0) return true;
  const int64_t last_j = width - 1;
  const int64_t last_k = height - 1;
  // Positions are affine in the output index, and the inside region 0 <= x < (width - 1) << 16 is
  // convex. If all four output corners sample inside, then every pixel between them does too.
  const bool all_inside =
      SamplesInside(sample, x0, y0) &&
      SamplesInside(sample, x0 + last_j * m, y0 + last_j * l) &&
      SamplesInside(sample, x0 + last_k * u, y0 + last_k * o) &&
      SamplesInside(sample, x0 + last_j * m + last_k * u, y0 + last_j * l + last_k * o);
  for (int k = 0; k < height; ++k) {
    int64_t x = x0 + k * u;
    int64_t y = y0 + k * o;
    uint8_t* out_row = out + static_cast<int64_t>(k) * width;
    if (all_inside) {
      for (int j = 0; j < width; ++j, x += m, y += l) {
        // Every point is inside, so rows j and j + 1 and columns i and i + 1 all exist. The
        // arithmetic matches SampleClamped's inside case.
        const uint8_t* p0 = sample.Row(y >> 16);
        const uint8_t* p1 = p0 + sample.stride;
        const int64_t i = x >> 16;
        const uint32_t f = static_cast<uint32_t>(x & 0xFFFF);
        const uint32_t g = static_cast<uint32_t>(y & 0xFFFF);
        const uint32_t top = (p0[i] * (65536u - f) + p0[i + 1] * f + 2048) >> 12;
        const uint32_t bottom = (p1[i] * (65536u - f) + p1[i + 1] * f + 2048) >> 12;
        out_row[j] =
            static_cast<uint8_t>((top * (65536u - g) + bottom * g + 0x80000) >> 20);
      }
    } else {
      for (int j = 0; j < width; ++j, x += m, y += l) {
        // Some points fall outside, so each pixel goes through edge clamping.
        out_row[j] = SampleClamped(sample, x, y);
      }
    }
  }
  return true;
}

bool ByteImage::Dup(const ByteImage& src, int nx, int ny, ByteImage* dst) {
  if (nx < 0 || ny < 0) return false;
  // Example: a 3 x 2 source with nx = 2 and ny = 3 gives 6 x 6, where output row y holds source
  // row y % 2 twice.
  const int64_t out_width = static_cast<int64_t>(nx) * src.Width();
  const int64_t out_height = static_cast<int64_t>(ny) * src.Height();
  if (!SizeFits(out_width, out_height)) return false;
  const Plane plane = WholeImage(src);
  const int power = src.Power();
  dst->Resize(static_cast<int>(out_width), static_cast<int>(out_height));
  dst->SetPower(power);
  uint8_t* out = dst->Data();
  // A zero-height source gives zero output rows, so the modulo never runs with a zero divisor.
  for (int64_t y = 0; y < out_height; ++y) {
    const uint8_t* row = plane.Row(y % plane.height);
    uint8_t* out_row = out + y * out_width;
    for (int i = 0; i < nx; ++i) {
      std::memcpy(out_row + static_cast<int64_t>(i) * plane.width, row,
                  static_cast<size_t>(plane.width));
    }
  }
  return true;
}

void ByteImage::CreateImagePyramid(const ByteImage& src, int levels,
                                   std::vector<const ByteImage*>* out) {
  out->clear();
  if (levels < 1) return;
  // Level 0 is src itself, not a copy.
  out->push_back(&src);
  for (int i = 1; i < levels; ++i) {
    auto* level = new ResizableByteImage();
    DownscaleBy2(*out->back(), level);
    // DownscaleBy2 copied the previous level's power; every new level is reset to 0.
    level->SetPower(0);
    out->push_back(level);
  }
}

ResizableByteImage::ResizableByteImage(int width, int height,
                                       const uint8_t* pixels)
    : ResizableByteImage(width, height, pixels, width) {}

ResizableByteImage::ResizableByteImage(int width, int height,
                                       const uint8_t* pixels, int stride) {
  // Init's result is dropped; a refused image keeps the empty default state.
  Init(width, height, pixels, stride);
}

ResizableByteImage::~ResizableByteImage() { delete[] Data(); }

void ResizableByteImage::Resize(int width, int height) {
  CHECK(SizeFits(width, height)) << "Image size " << width << " x " << height;
  const int pixels = width * height;
  // Grows only when needed, to exactly the pixel count; the old contents are not copied.
  if (pixels > DataSize()) {
    delete[] Data();
    // Clears the view before allocating, so that if new throws, the destructor does not delete the
    // already freed buffer again.
    SetView(nullptr, 0);
    SetView(new uint8_t[pixels], pixels);
  }
  SetSize(width, height);
}

bool ResizableByteImage::Init(int width, int height, const uint8_t* pixels,
                              int stride) {
  if (!SizeFits(width, height)) return false;
  // A zero-sized image copies nothing, so pixels may then be null and the stride goes unchecked.
  const bool copies = width > 0 && height > 0;
  if (copies && (stride < width || pixels == nullptr)) return false;
  Resize(width, height);
  if (!copies) return true;
  if (stride == width) {
    std::memcpy(Data(), pixels, static_cast<size_t>(width) * height);
  } else {
    for (int y = 0; y < height; ++y) {
      std::memcpy(Data() + static_cast<int64_t>(y) * width,
                  pixels + static_cast<int64_t>(y) * stride, static_cast<size_t>(width));
    }
  }
  return true;
}

}  // namespace tsn
}  // namespace human_sensing
