/*
 * Describes an 8-bit plane with a two-dimensional descriptor, over caller memory or an array the
 * buffer owns, and hands that descriptor to the compiled gray pipelines, which write into a
 * destination GrayBuffer. Every constructor ends in Initialize, so the descriptor always matches
 * the last shape given. Crop only narrows the descriptor and moves no pixels. An operation reports
 * success only when its pipeline returns 0.
 */
#include "image/buffers/gray_buffer.h"

#include "image/pipelines/image_pipelines.h"

namespace ombrel_vision {
namespace image {

GrayBuffer::GrayBuffer(uint8_t* pixels, int width, int height, int row_stride) {
  Initialize(pixels, width, height, row_stride);
}

GrayBuffer::GrayBuffer(uint8_t* pixels, int width, int height)
    : GrayBuffer(pixels, width, height, width) {}

// The size is multiplied in 64 bits, so 50000 x 50000 (2.5e9 bytes) does not wrap in int before it
// reaches the allocation.
GrayBuffer::GrayBuffer(int width, int height) : pixels_(int64_t{width} * height) {
  Initialize(pixels_.get(), width, height, width);
}

// The array's ownership moves, but the descriptor is copied, so `other` still points at the same
// pixels.
GrayBuffer::GrayBuffer(GrayBuffer&& other) noexcept
    : pixels_(std::move(other.pixels_)), buffer_(other.buffer_) {}

GrayBuffer& GrayBuffer::operator=(GrayBuffer&& other) noexcept {
  if (this != &other) {
    pixels_ = std::move(other.pixels_);
    buffer_ = other.buffer_;
  }
  return *this;
}

void GrayBuffer::Initialize(uint8_t* pixels, int width, int height, int row_stride) {
  // Each entry is {min, extent, stride, flags}: x steps 1 byte and y steps row_stride bytes. For
  // example, 5 x 3 with stride 8 gives {5, 1}, {3, 8}.
  halide_dimension_t shape[] = {{0, width, 1, 0}, {0, height, row_stride, 0}};
  buffer_ = ImageDescriptor(pixels, 2, shape);
}

bool GrayBuffer::Crop(int x0, int y0, int x1, int y1) {
  return internal::crop_buffer(x0, y0, x1, y1, buffer_.raw_buffer());
}

bool GrayBuffer::Resize(GrayBuffer* dst) {
  // The per-axis scale comes from internal::Scale over the source and destination extents.
  return gray_resize_halide(buffer_.raw_buffer(), internal::Scale(width(), dst->width()),
                            internal::Scale(height(), dst->height()),
                            dst->buffer_.raw_buffer()) == 0;
}

bool GrayBuffer::Rotate(int angle, GrayBuffer* dst) {
  return gray_rotate_halide(buffer_.raw_buffer(), angle, dst->buffer_.raw_buffer()) == 0;
}

bool GrayBuffer::FlipHorizontally(GrayBuffer* dst) {
  // The flag passed to gray_flip_halide is false for a horizontal flip and true for a vertical
  // one.
  return gray_flip_halide(buffer_.raw_buffer(), false, dst->buffer_.raw_buffer()) == 0;
}

bool GrayBuffer::FlipVertically(GrayBuffer* dst) {
  return gray_flip_halide(buffer_.raw_buffer(), true, dst->buffer_.raw_buffer()) == 0;
}

}  // namespace image
}  // namespace ombrel_vision
