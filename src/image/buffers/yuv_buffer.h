// YuvBuffer: an 8-bit YUV 4:2:0 image as a full-size Y plane and a half-size
// (rounded up) chroma plane of two channels, V in channel 0 and U in channel
// 1; either owning its pixels or a view of caller memory. Flips, quarter-turn
// rotations, bilinear resizes and the conversion to RGB run by the compiled
// image pipelines.

#ifndef IMAGE_BUFFERS_YUV_BUFFER_H_
#define IMAGE_BUFFERS_YUV_BUFFER_H_

#include <cstdint>

#include "image/buffers/buffer_internals.h"

namespace ombrel_vision {
namespace image {

class RgbBuffer;

class YuvBuffer {
 public:
  // How the chroma follows the Y plane in one block of memory, as a FourCC
  // code (first character in the low byte). With cw = (width + 1) / 2 and
  // ch = (height + 1) / 2:
  enum Format : uint32_t {
    // A V plane of cw x ch bytes, then a U plane of cw x ch bytes.
    kYV12 = 0x32315659,
    // ch rows of cw pairs V, U: rows of 2 x cw bytes, also for odd widths.
    kNV21 = 0x3132564E,
  };

  // A view of three caller pointers: the Y plane at `y`, and chroma samples
  // whose V is at `v` and U at `u` (u - v apart), `chroma_pixel_stride` bytes
  // from pixel to pixel and `chroma_row_stride` from row to row. This covers
  // planar chroma (pixel stride 1), V, U pairs (u = v + 1) and U, V pairs
  // (u = v - 1). Nothing is checked but that u - v fits an int; when it
  // does not, the buffer holds no pixels (every operation fails).
  YuvBuffer(uint8_t* y, uint8_t* u, uint8_t* v, int width, int height, int y_row_stride,
            int chroma_row_stride, int chroma_pixel_stride);
  // A view of one block laid out by `format`: a packed Y plane, then the
  // chroma. With another format the chroma is left empty (no dimensions, no
  // pixels). When a stride of the layout does not fit an int, neither plane
  // holds pixels.
  YuvBuffer(uint8_t* pixels, int width, int height, Format format);
  // An owning buffer of width x height + 2 x cw x ch bytes laid out by
  // `format`; throws std::bad_alloc when the allocation fails or a stride of
  // the layout does not fit an int.
  YuvBuffer(int width, int height, Format format);

  // Copies are views; see GrayBuffer for the copy and move rules.
  YuvBuffer(const YuvBuffer& other) = default;
  YuvBuffer& operator=(const YuvBuffer& other) = default;
  YuvBuffer(YuvBuffer&& other) noexcept;
  YuvBuffer& operator=(YuvBuffer&& other) noexcept;
  ~YuvBuffer() = default;

  // Points the buffer at a block laid out by `format`; an owned array stays
  // owned.
  void Initialize(uint8_t* pixels, int width, int height, Format format);

  // Restricts the view to the inclusive Y corners (x0, y0) and (x1, y1) and
  // the chroma to the samples that cover them. False, with nothing changed,
  // when x0 or y0 is odd or a corner lies outside the image.
  bool Crop(int x0, int y0, int x1, int y1);

  // Each operation writes into `dst`, whose Y plane must already have the
  // size the operation produces and whose chroma must be its 4:2:0 chroma;
  // true on success, and nothing written on failure.
  //
  // Bilinear resize of both planes, with the scales of the Y planes.
  bool Resize(YuvBuffer* dst);
  // Rotation by 90, 180 or 270 degrees counter-clockwise; any other angle
  // copies.
  bool Rotate(int angle, YuvBuffer* dst);
  bool FlipHorizontally(YuvBuffer* dst);
  bool FlipVertically(YuvBuffer* dst);
  // Full-range BT.601 to RGB or RGBA (alpha 255): at the Y plane's size, or
  // with `halve` at half of it rounded up, each pixel taking the top-left Y
  // sample of its 2 x 2 block and its own chroma sample.
  bool Convert(bool halve, RgbBuffer* dst);

  // The Y plane: 2 dimensions (x with stride 1, y with the row stride).
  const ImageDescriptor& y_buffer() const { return y_; }
  // The chroma: 3 dimensions (x, y, channel: V then U) with the strides of
  // the layout.
  const ImageDescriptor& uv_buffer() const { return uv_; }
  int width() const { return y_.dim(0).extent(); }
  int height() const { return y_.dim(1).extent(); }

 private:
  friend class RgbBuffer;

  internal::OwnedPixels pixels_;
  ImageDescriptor y_;
  ImageDescriptor uv_;
};

}  // namespace image
}  // namespace ombrel_vision

#endif  // IMAGE_BUFFERS_YUV_BUFFER_H_
