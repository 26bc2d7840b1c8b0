/*
 * Describes an interleaved RGB or RGBA image as a three-dimensional descriptor (x, y, channel) and
 * passes it, with the destination's descriptors, to the compiled rgb pipelines. Initialize first
 * checks that a packed row's byte count fits the descriptor. When it does not, the descriptor gets
 * a null pixel pointer and a zero row stride. Every operation except Crop first asks
 * internal::HavePixels about all descriptors involved, so such a buffer makes the call return
 * false without reaching a pipeline.
 */
#include "image/buffers/rgb_buffer.h"

#include "image/buffers/gray_buffer.h"
#include "image/buffers/yuv_buffer.h"
#include "image/pipelines/image_pipelines.h"

namespace ombrel_vision {
namespace image {
namespace {

int ChannelCount(bool alpha) { return alpha ? 4 : 3; }

// The product is taken in 64 bits. 2^29 RGBA pixels give 2^31 bytes, which is past the int range,
// while as RGB they give 3 x 2^29, which fits.
int64_t RowBytes(int width, bool alpha) { return int64_t{width} * ChannelCount(alpha); }

ImageDescriptor Interleaved(uint8_t* pixels, int width, int height, int row_stride,
                            int channels) {
  // The pixel stride equals the channel count and the channel stride is 1, so channels are
  // adjacent bytes. A packed 5 x 3 RGB image gets strides 3, 15 and 1.
  halide_dimension_t shape[] = {
      {0, width, channels, 0}, {0, height, row_stride, 0}, {0, channels, 1, 0}};
  return ImageDescriptor(pixels, 3, shape);
}

}  // namespace

RgbBuffer::RgbBuffer(uint8_t* pixels, int width, int height, bool alpha) {
  Initialize(pixels, width, height, alpha);
}

// The caller's row_stride goes into the descriptor as given.
RgbBuffer::RgbBuffer(uint8_t* pixels, int width, int height, int row_stride, bool alpha)
    : buffer_(Interleaved(pixels, width, height, row_stride, ChannelCount(alpha))) {}

// When a row does not fit, the size passed is -1, which the header documents as throwing
// std::bad_alloc. Otherwise the size is row bytes times height, in 64 bits.
RgbBuffer::RgbBuffer(int width, int height, bool alpha)
    : pixels_(internal::FitsDescriptor(RowBytes(width, alpha)) ? RowBytes(width, alpha) * height
                                                               : -1) {
  Initialize(pixels_.get(), width, height, alpha);
}

RgbBuffer::RgbBuffer(RgbBuffer&& other) noexcept
    : pixels_(std::move(other.pixels_)), buffer_(other.buffer_) {}

RgbBuffer& RgbBuffer::operator=(RgbBuffer&& other) noexcept {
  if (this != &other) {
    pixels_ = std::move(other.pixels_);
    buffer_ = other.buffer_;
  }
  return *this;
}

void RgbBuffer::Initialize(uint8_t* pixels, int width, int height, bool alpha) {
  const int64_t row_bytes = RowBytes(width, alpha);
  const bool fits = internal::FitsDescriptor(row_bytes);
  // Pointer and stride are both zeroed together when the row does not fit, so the buffer keeps its
  // width and height but holds no pixels.
  buffer_ = Interleaved(fits ? pixels : nullptr, width, height,
                        fits ? static_cast<int>(row_bytes) : 0, ChannelCount(alpha));
}

bool RgbBuffer::Crop(int x0, int y0, int x1, int y1) {
  return internal::crop_buffer(x0, y0, x1, y1, buffer_.raw_buffer());
}

bool RgbBuffer::Resize(RgbBuffer* dst) {
  // Checked before any pipeline runs. RGB into RGBA has no source alpha to resize, so it is
  // refused, while RGBA into RGB drops alpha.
  if (dst->channels() > channels()) return false;
  return internal::HavePixels({buffer_.raw_buffer(), dst->buffer_.raw_buffer()}) &&
         rgb_resize_halide(buffer_.raw_buffer(), internal::Scale(width(), dst->width()),
                           internal::Scale(height(), dst->height()),
                           dst->buffer_.raw_buffer()) == 0;
}

bool RgbBuffer::Rotate(int angle, RgbBuffer* dst) {
  return internal::HavePixels({buffer_.raw_buffer(), dst->buffer_.raw_buffer()}) &&
         rgb_rotate_halide(buffer_.raw_buffer(), angle, dst->buffer_.raw_buffer()) == 0;
}

bool RgbBuffer::FlipHorizontally(RgbBuffer* dst) {
  return internal::HavePixels({buffer_.raw_buffer(), dst->buffer_.raw_buffer()}) &&
         rgb_flip_halide(buffer_.raw_buffer(), false, dst->buffer_.raw_buffer()) == 0;
}

bool RgbBuffer::FlipVertically(RgbBuffer* dst) {
  return internal::HavePixels({buffer_.raw_buffer(), dst->buffer_.raw_buffer()}) &&
         rgb_flip_halide(buffer_.raw_buffer(), true, dst->buffer_.raw_buffer()) == 0;
}

bool RgbBuffer::Convert(YuvBuffer* dst) {
  // The YUV destination contributes both its luma and chroma descriptors. A format without chroma
  // has an empty chroma descriptor, so this check refuses it.
  return internal::HavePixels(
             {buffer_.raw_buffer(), dst->y_.raw_buffer(), dst->uv_.raw_buffer()}) &&
         rgb_yuv_halide(buffer_.raw_buffer(), dst->y_.raw_buffer(), dst->uv_.raw_buffer()) == 0;
}

bool RgbBuffer::Convert(GrayBuffer* dst) {
  return internal::HavePixels({buffer_.raw_buffer(), dst->buffer_.raw_buffer()}) &&
         rgb_gray_halide(buffer_.raw_buffer(), dst->buffer_.raw_buffer()) == 0;
}

bool RgbBuffer::Convert(RgbBuffer* dst) {
  return internal::HavePixels({buffer_.raw_buffer(), dst->buffer_.raw_buffer()}) &&
         rgb_rgb_halide(buffer_.raw_buffer(), dst->buffer_.raw_buffer()) == 0;
}

}  // namespace image
}  // namespace ombrel_vision
