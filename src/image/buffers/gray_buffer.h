// GrayBuffer: an 8-bit single-plane image, either owning its pixels or a view
// of memory that the caller owns, with flips, quarter-turn rotations and
// bilinear resizes run by the compiled image pipelines.

#ifndef IMAGE_BUFFERS_GRAY_BUFFER_H_
#define IMAGE_BUFFERS_GRAY_BUFFER_H_

#include <cstdint>

#include "image/buffers/buffer_internals.h"

namespace ombrel_vision {
namespace image {

class RgbBuffer;
class YuvBuffer;

class GrayBuffer {
 public:
  // A view of caller memory: width x height bytes, rows `row_stride` bytes
  // apart (`width` when not given). Nothing is checked; the memory must
  // outlive the buffer.
  GrayBuffer(uint8_t* pixels, int width, int height, int row_stride);
  GrayBuffer(uint8_t* pixels, int width, int height);
  // An owning buffer of width x height bytes, rows packed; throws
  // std::bad_alloc when the allocation fails.
  GrayBuffer(int width, int height);

  // A copy is a view of the same pixels and owns nothing; it must not outlive
  // the memory it views. Copy assignment changes what the target views but
  // not what it owns. Moving hands the owned pixels over; the source keeps
  // viewing them.
  GrayBuffer(const GrayBuffer& other) = default;
  GrayBuffer& operator=(const GrayBuffer& other) = default;
  GrayBuffer(GrayBuffer&& other) noexcept;
  GrayBuffer& operator=(GrayBuffer&& other) noexcept;
  ~GrayBuffer() = default;

  // Points the buffer at `pixels` with the given shape; an owned array stays
  // owned.
  void Initialize(uint8_t* pixels, int width, int height, int row_stride);

  // Restricts the view to the inclusive corners (x0, y0) and (x1, y1); false,
  // with nothing changed, when a corner lies outside the image.
  bool Crop(int x0, int y0, int x1, int y1);

  // Each operation writes into `dst`, which must already have the size the
  // operation produces, and returns true on success; on failure nothing is
  // written.
  //
  // Bilinear resize to the destination's size.
  bool Resize(GrayBuffer* dst);
  // Rotation by 90, 180 or 270 degrees counter-clockwise (the destination is
  // height x width for 90 and 270); any other angle copies.
  bool Rotate(int angle, GrayBuffer* dst);
  bool FlipHorizontally(GrayBuffer* dst);
  bool FlipVertically(GrayBuffer* dst);

  // The plane: 2 dimensions (x with stride 1, y with the row stride).
  const ImageDescriptor& buffer() const { return buffer_; }
  int width() const { return buffer_.dim(0).extent(); }
  int height() const { return buffer_.dim(1).extent(); }

 private:
  friend class RgbBuffer;
  friend class YuvBuffer;

  internal::OwnedPixels pixels_;
  ImageDescriptor buffer_;
};

}  // namespace image
}  // namespace ombrel_vision

#endif  // IMAGE_BUFFERS_GRAY_BUFFER_H_
