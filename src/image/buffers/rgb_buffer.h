// RgbBuffer: an interleaved 8-bit RGB (3 channels) or RGBA (4 channels)
// image, either owning its pixels or a view of caller memory, with flips,
// quarter-turn rotations, bilinear resizes and conversions to gray, to
// RGB/RGBA and to YUV 4:2:0, run by the compiled image pipelines.

#ifndef IMAGE_BUFFERS_RGB_BUFFER_H_
#define IMAGE_BUFFERS_RGB_BUFFER_H_

#include <cstdint>

#include "image/buffers/buffer_internals.h"

namespace ombrel_vision {
namespace image {

class GrayBuffer;
class YuvBuffer;

class RgbBuffer {
 public:
  // A view of caller memory: width x height pixels of 4 channels with `alpha`,
  // else 3; rows packed, or `row_stride` bytes apart. Nothing is checked; the
  // memory must outlive the buffer.
  RgbBuffer(uint8_t* pixels, int width, int height, bool alpha);
  RgbBuffer(uint8_t* pixels, int width, int height, int row_stride, bool alpha);
  // An owning buffer with packed rows; throws std::bad_alloc when the
  // allocation fails or a row's bytes do not fit an int. A view whose rows
  // do not fit holds no pixels (every operation fails).
  RgbBuffer(int width, int height, bool alpha);

  // Copies are views; see GrayBuffer for the copy and move rules.
  RgbBuffer(const RgbBuffer& other) = default;
  RgbBuffer& operator=(const RgbBuffer& other) = default;
  RgbBuffer(RgbBuffer&& other) noexcept;
  RgbBuffer& operator=(RgbBuffer&& other) noexcept;
  ~RgbBuffer() = default;

  // Points the buffer at `pixels` with packed rows; an owned array stays owned.
  void Initialize(uint8_t* pixels, int width, int height, bool alpha);

  // Restricts the view to the inclusive corners (x0, y0) and (x1, y1); false,
  // with nothing changed, when a corner lies outside the image.
  bool Crop(int x0, int y0, int x1, int y1);

  // Each operation writes into `dst`, which must already have the size and
  // layout the operation produces, and returns true on success; on failure
  // nothing is written.
  //
  // Bilinear resize to the destination's size. False when the destination
  // has more channels than the source; RGBA into RGB drops alpha.
  bool Resize(RgbBuffer* dst);
  // Rotation by 90, 180 or 270 degrees counter-clockwise; any other angle
  // copies. RGBA into RGB drops alpha.
  bool Rotate(int angle, RgbBuffer* dst);
  // The destination has the source's size and channel count.
  bool FlipHorizontally(RgbBuffer* dst);
  bool FlipVertically(RgbBuffer* dst);
  // Full-range BT.601 luma and 4:2:0 chroma (each 2 x 2 block takes the
  // chroma of its top-left pixel); the destination has the source's size.
  bool Convert(YuvBuffer* dst);
  // Full-range BT.601 luma.
  bool Convert(GrayBuffer* dst);
  // Between RGB and RGBA; a created alpha channel is 255.
  bool Convert(RgbBuffer* dst);

  // The image: 3 dimensions (x with stride C, y with the row stride, channel
  // with stride 1), C = 3 or 4.
  const ImageDescriptor& buffer() const { return buffer_; }
  int width() const { return buffer_.dim(0).extent(); }
  int height() const { return buffer_.dim(1).extent(); }
  int channels() const { return buffer_.dim(2).extent(); }

 private:
  friend class YuvBuffer;

  internal::OwnedPixels pixels_;
  ImageDescriptor buffer_;
};

}  // namespace image
}  // namespace ombrel_vision

#endif  // IMAGE_BUFFERS_RGB_BUFFER_H_
