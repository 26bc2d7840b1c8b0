// Pieces shared by the gray, RGB and YUV image buffers: the descriptor type
// that the compiled pipelines read, the pixel array a buffer may own, and the
// crop step.

#ifndef IMAGE_BUFFERS_BUFFER_INTERNALS_H_
#define IMAGE_BUFFERS_BUFFER_INTERNALS_H_

#include <cstdint>
#include <memory>

#include "HalideBuffer.h"

namespace ombrel_vision {
namespace image {

// One plane or interleaved image of unsigned bytes: any number of dimensions,
// room for four in the object itself. Image buffers only ever point it at
// existing memory; it never allocates.
using ImageDescriptor = Halide::Runtime::Buffer<unsigned char, -1, 4>;

namespace internal {

// The pixel array that an image buffer allocated itself, zero-filled.
// Copies of an image buffer are views of the same pixels, so copying never
// copies the array: a copy owns nothing, and copy assignment leaves the
// target's own array where it is. Moving hands the array over.
class OwnedPixels {
 public:
  OwnedPixels() = default;
  // Allocates `size` bytes; throws std::bad_alloc when that fails (also for a
  // negative size).
  explicit OwnedPixels(int64_t size);

  OwnedPixels(const OwnedPixels&) {}
  OwnedPixels& operator=(const OwnedPixels&) { return *this; }
  OwnedPixels(OwnedPixels&&) noexcept = default;
  OwnedPixels& operator=(OwnedPixels&&) noexcept = default;

  uint8_t* get() const { return pixels_.get(); }

 private:
  std::unique_ptr<uint8_t[]> pixels_;
};

// Crops dimensions 0 and 1 of `descriptor` to the inclusive corners (x0, y0)
// and (x1, y1): the host pointer moves to (x0, y0) and the extents become
// x1 - x0 + 1 and y1 - y0 + 1; mins stay 0 and strides are kept. Returns false
// and changes nothing when x0 or y0 is negative, x1 or y1 lies beyond the
// extents, or the descriptor has fewer than two dimensions. x1 < x0 is not
// refused: it leaves an empty or negative extent, which every pipeline refuses.
bool crop_buffer(int x0, int y0, int x1, int y1, halide_buffer_t* descriptor);

// Source pixels per destination pixel along one axis, as the resize
// pipelines take it: a single-precision division of the two extents (infinite
// or not a number for an empty destination, which the pipelines refuse).
inline float Scale(int source_extent, int destination_extent) {
  return static_cast<float>(source_extent) / static_cast<float>(destination_extent);
}

}  // namespace internal
}  // namespace image
}  // namespace ombrel_vision

#endif  // IMAGE_BUFFERS_BUFFER_INTERNALS_H_
