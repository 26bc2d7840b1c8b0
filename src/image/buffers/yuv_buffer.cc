#include "image/buffers/yuv_buffer.h"

#include "image/buffers/rgb_buffer.h"
#include "image/pipelines/image_pipelines.h"

namespace ombrel_vision {
namespace image {
namespace {

int HalfUp(int extent) { return (extent + 1) / 2; }

ImageDescriptor Plane(uint8_t* pixels, int width, int height, int row_stride) {
  halide_dimension_t shape[] = {{0, width, 1, 0}, {0, height, row_stride, 0}};
  return ImageDescriptor(pixels, 2, shape);
}

ImageDescriptor Chroma(uint8_t* v, int width, int height, int pixel_stride, int row_stride,
                       int channel_stride) {
  halide_dimension_t shape[] = {{0, HalfUp(width), pixel_stride, 0},
                                {0, HalfUp(height), row_stride, 0},
                                {0, 2, channel_stride, 0}};
  return ImageDescriptor(v, 3, shape);
}

}  // namespace

YuvBuffer::YuvBuffer(uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                     int y_row_stride, int chroma_row_stride, int chroma_pixel_stride)
    : y_(Plane(y, width, height, y_row_stride)),
      uv_(Chroma(v, width, height, chroma_pixel_stride, chroma_row_stride,
                 static_cast<int>(u - v))) {}

YuvBuffer::YuvBuffer(uint8_t* pixels, int width, int height, Format format) {
  Initialize(pixels, width, height, format);
}

YuvBuffer::YuvBuffer(int width, int height, Format format)
    : pixels_(int64_t{width} * height + 2 * int64_t{HalfUp(width)} * HalfUp(height)) {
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
  y_ = Plane(pixels, width, height, width);
  uint8_t* chroma = pixels + int64_t{width} * height;
  int cw = HalfUp(width), ch = HalfUp(height);
  switch (format) {
    case kYV12:
      uv_ = Chroma(chroma, width, height, 1, cw, cw * ch);
      break;
    case kNV21:
      uv_ = Chroma(chroma, width, height, 2, 2 * cw, 1);
      break;
    default:
      uv_ = ImageDescriptor();
  }
}

bool YuvBuffer::Crop(int x0, int y0, int x1, int y1) {
  if (x0 % 2 != 0 || y0 % 2 != 0) return false;
  // Check the chroma crop too before changing anything, so that a refused
  // crop leaves both planes as they were.
  ImageDescriptor y = y_, uv = uv_;
  if (!internal::crop_buffer(x0, y0, x1, y1, y.raw_buffer())) return false;
  if (!internal::crop_buffer(x0 / 2, y0 / 2, x1 / 2, y1 / 2, uv.raw_buffer())) return false;
  y_ = y;
  uv_ = uv;
  return true;
}

bool YuvBuffer::Resize(YuvBuffer* dst) {
  return yuv_resize_halide(y_.raw_buffer(), uv_.raw_buffer(),
                           internal::Scale(width(), dst->width()),
                           internal::Scale(height(), dst->height()), dst->y_.raw_buffer(),
                           dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::Rotate(int angle, YuvBuffer* dst) {
  return yuv_rotate_halide(y_.raw_buffer(), uv_.raw_buffer(), angle, dst->y_.raw_buffer(),
                           dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::FlipHorizontally(YuvBuffer* dst) {
  return yuv_flip_halide(y_.raw_buffer(), uv_.raw_buffer(), false, dst->y_.raw_buffer(),
                         dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::FlipVertically(YuvBuffer* dst) {
  return yuv_flip_halide(y_.raw_buffer(), uv_.raw_buffer(), true, dst->y_.raw_buffer(),
                         dst->uv_.raw_buffer()) == 0;
}

bool YuvBuffer::Convert(bool halve, RgbBuffer* dst) {
  return yuv_rgb_halide(y_.raw_buffer(), uv_.raw_buffer(), halve, dst->buffer_.raw_buffer()) == 0;
}

}  // namespace image
}  // namespace ombrel_vision
