/*
 * Describes a YUV 4:2:0 image as a two-dimensional luma plane plus a three-dimensional chroma
 * descriptor (x, y, channel) rooted at the V bytes, with channel 0 as V and channel 1 as U.
 * Layouts come either from a format (planar YV12, or interleaved NV21 V,U pairs) or from three
 * caller pointers, where the channel stride is the U-minus-V distance and may be negative. When a
 * chroma stride does not fit the descriptor's 32-bit fields, both planes get null pointers. Every
 * operation except Crop checks all planes with internal::HavePixels before running a compiled
 * pipeline.
 */
#include "image/buffers/yuv_buffer.h"

#include "image/buffers/rgb_buffer.h"
#include "image/pipelines/image_pipelines.h"

namespace ombrel_vision {
namespace image {
namespace {

// Rounds up, so width 5 gives 3 chroma samples and width 4 gives 2. The 64-bit sum keeps INT32_MAX
// + 1 from overflowing.
int64_t HalfUp(int extent) { return (int64_t{extent} + 1) / 2; }

ImageDescriptor Plane(uint8_t* pixels, int width, int height, int row_stride) {
  halide_dimension_t shape[] = {{0, width, 1, 0}, {0, height, row_stride, 0}};
  return ImageDescriptor(pixels, 2, shape);
}

// The chroma strides from pixel to pixel, row to row and V to U.
struct ChromaStrides {
  int64_t pixel, row, channel;

  // Every stride must pass this before Chroma narrows it to int32_t.
  bool Fit() const {
    return internal::FitsDescriptor(pixel) && internal::FitsDescriptor(row) &&
           internal::FitsDescriptor(channel);
  }
};

ImageDescriptor Chroma(uint8_t* v, int width, int height, const ChromaStrides& strides) {
  // The extents always fit, since half of any int rounded up is at most 2^30. The strides are
  // either checked by Fit or are zero.
  halide_dimension_t shape[] = {
      {0, static_cast<int32_t>(HalfUp(width)), static_cast<int32_t>(strides.pixel), 0},
      {0, static_cast<int32_t>(HalfUp(height)), static_cast<int32_t>(strides.row), 0},
      {0, 2, static_cast<int32_t>(strides.channel), 0}};
  return ImageDescriptor(v, 3, shape);
}

// The chroma strides of a block laid out by `format`; false for a format
// without chroma.
bool LayoutStrides(int width, int height, YuvBuffer::Format format, ChromaStrides* strides) {
  const int64_t cw = HalfUp(width), ch = HalfUp(height);
  switch (format) {
    // V plane then U plane, each cw x ch with packed rows, so U lies cw * ch bytes after V. For
    // example, 5 x 3 gives strides 1, 3 and 6.
    case YuvBuffer::kYV12:
      *strides = {1, cw, cw * ch};
      return true;
    // V,U pairs, with 2 bytes per chroma sample and U right after V. For example, 5 x 3 gives
    // strides 2, 6 and 1.
    case YuvBuffer::kNV21:
      *strides = {2, 2 * cw, 1};
      return true;
    default:
      return false;
  }
}

// Bytes of an owned block laid out by `format`, or -1 when its strides do
// not fit a descriptor.
int64_t BlockBytes(int width, int height, YuvBuffer::Format format) {
  ChromaStrides strides;
  // A format without chroma skips the fit check and still gets luma plus two chroma planes' bytes.
  // For example, 5 x 3 gives 15 + 2 * 3 * 2 = 27. A result of -1 ends in std::bad_alloc, as the
  // tests show.
  if (LayoutStrides(width, height, format, &strides) && !strides.Fit()) return -1;
  return int64_t{width} * height + 2 * HalfUp(width) * HalfUp(height);
}

}  // namespace

YuvBuffer::YuvBuffer(uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                     int y_row_stride, int chroma_row_stride, int chroma_pixel_stride) {
  // The channel stride is the distance from V to U. U,V pairs with V one byte after U give -1.
  const ChromaStrides strides = {chroma_pixel_stride, chroma_row_stride, u - v};
  const bool fits = strides.Fit();
  // Only the chroma strides decide whether the planes get pixels; y_row_stride and the extents are
  // used as given.
  y_ = Plane(fits ? y : nullptr, width, height, y_row_stride);
  uv_ = Chroma(fits ? v : nullptr, width, height, fits ? strides : ChromaStrides{0, 0, 0});
}

YuvBuffer::YuvBuffer(uint8_t* pixels, int width, int height, Format format) {
  Initialize(pixels, width, height, format);
}

YuvBuffer::YuvBuffer(int width, int height, Format format)
    : pixels_(BlockBytes(width, height, format)) {
  Initialize(pixels_.get(), width, height, format);
}

YuvBuffer::YuvBuffer(YuvBuffer&& other) noexcept
    : pixels_(std::move(other.pixels_)), y_(other.y_), uv_(other.uv_) {}

YuvBuffer& YuvBuffer::operator=(YuvBuffer&& other) noexcept {
  if (this != &other) {
    pixels_ = std::move(other.pixels_);
    y_ = other.y_;
    uv_ = other.uv_;
  }
  return *this;
}

void YuvBuffer::Initialize(uint8_t* pixels, int width, int height, Format format) {
  ChromaStrides strides;
  // An unknown format keeps a luma plane over the pixels and gets an empty chroma descriptor.
  // Every operation then fails its HavePixels check, and Crop fails on the chroma plane.
  if (!LayoutStrides(width, height, format, &strides)) {
    y_ = Plane(pixels, width, height, width);
    uv_ = ImageDescriptor();
    return;
  }
  const bool fits = strides.Fit();
  y_ = Plane(fits ? pixels : nullptr, width, height, width);
  // Chroma starts right after the packed luma plane, width * height bytes in, with the offset
  // computed in 64 bits.
  uv_ = Chroma(fits ? pixels + int64_t{width} * height : nullptr, width, height,
               fits ? strides : ChromaStrides{0, 0, 0});
}

bool YuvBuffer::Crop(int x0, int y0, int x1, int y1) {
  // A chroma sample covers a 2 x 2 block, so an odd origin would start the crop partway through a
  // block.
  if (x0 % 2 != 0 || y0 % 2 != 0) return false;
  // Check the chroma crop too before changing anything, so that a refused
  // crop leaves both planes as they were.
  ImageDescriptor y = y_, uv = uv_;
  if (!internal::crop_buffer(x0, y0, x1, y1, y.raw_buffer())) return false;
  // Corners are halved with rounding down. For example, Y corners (2, 4) and (7, 9) give chroma
  // corners (1, 2) and (3, 4), so an odd far corner still keeps the chroma sample it shares with
  // its even neighbour.
  if (!internal::crop_buffer(x0 / 2, y0 / 2, x1 / 2, y1 / 2, uv.raw_buffer())) return false;
  y_ = y;
  uv_ = uv;
  return true;
}

bool YuvBuffer::Resize(YuvBuffer* dst) {
  // All four planes are checked, so a source or destination without chroma is refused rather than
  // passed to the pipeline.
  return internal::HavePixels({y_.raw_buffer(), uv_.raw_buffer(), dst->y_.raw_buffer(),
                              dst->uv_.raw_buffer()}) &&
         yuv_resize_halide(y_.raw_buffer(), uv_.raw_buffer(),
                           internal::Scale(width(), dst->width()),
                           internal::Scale(height(), dst->height()), dst->y_.raw_buffer(),
                           dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::Rotate(int angle, YuvBuffer* dst) {
  return internal::HavePixels({y_.raw_buffer(), uv_.raw_buffer(), dst->y_.raw_buffer(),
                              dst->uv_.raw_buffer()}) &&
         yuv_rotate_halide(y_.raw_buffer(), uv_.raw_buffer(), angle, dst->y_.raw_buffer(),
                           dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::FlipHorizontally(YuvBuffer* dst) {
  return internal::HavePixels({y_.raw_buffer(), uv_.raw_buffer(), dst->y_.raw_buffer(),
                              dst->uv_.raw_buffer()}) &&
         yuv_flip_halide(y_.raw_buffer(), uv_.raw_buffer(), false, dst->y_.raw_buffer(),
                         dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::FlipVertically(YuvBuffer* dst) {
  return internal::HavePixels({y_.raw_buffer(), uv_.raw_buffer(), dst->y_.raw_buffer(),
                              dst->uv_.raw_buffer()}) &&
         yuv_flip_halide(y_.raw_buffer(), uv_.raw_buffer(), true, dst->y_.raw_buffer(),
                         dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::Convert(bool halve, RgbBuffer* dst) {
  // With `halve` set, the destination is half the size with odd sizes rounded up, so 5 x 3
  // converts into 3 x 2.
  return internal::HavePixels({y_.raw_buffer(), uv_.raw_buffer(), dst->buffer_.raw_buffer()}) &&
         yuv_rgb_halide(y_.raw_buffer(), uv_.raw_buffer(), halve, dst->buffer_.raw_buffer()) == 0;
}

}  // namespace image
}  // namespace ombrel_vision
