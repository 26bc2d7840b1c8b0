// Pieces shared by the gray, RGB and YUV image buffers: the descriptor type
// that the compiled pipelines read, the pixel array a buffer may own, and the
// crop step.

#ifndef IMAGE_BUFFERS_BUFFER_INTERNALS_H_
#define IMAGE_BUFFERS_BUFFER_INTERNALS_H_

#include <cstdint>
#include <initializer_list>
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

// Whether `value`, a stride or extent computed from caller sizes, fits the
// 32-bit fields of a descriptor. A view whose layout does not fit holds no
// pixels, so that every operation refuses it; an owning buffer throws
// std::bad_alloc before it allocates.
inline bool FitsDescriptor(int64_t value) {
  return value >= INT32_MIN && value <= INT32_MAX;
}

// Crops dimensions 0 and 1 of `descriptor` to the inclusive corners (x0, y0)
// and (x1, y1): the host pointer moves to (x0, y0) and the extents become
// x1 - x0 + 1 and y1 - y0 + 1; mins stay 0 and strides are kept. Returns false
// and changes nothing when x0 or y0 is negative, x1 or y1 lies beyond the
// extents, or the descriptor has no pixels or fewer than two dimensions. x1 < x0 is not
// refused: it leaves an empty or negative extent, which every pipeline refuses.
bool crop_buffer(int x0, int y0, int x1, int y1, halide_buffer_t* descriptor);

// True when every descriptor points at pixels. A descriptor without pixels
// would put a pipeline into its shape-query mode, where it returns success
// without computing and rewrites the descriptors it was given; the buffers
// refuse such a call instead.
inline bool HavePixels(std::initializer_list<const halide_buffer_t*> descriptors) {
  for (const halide_buffer_t* descriptor : descriptors) {
    if (descriptor->host == nullptr) return false;
  }
  return true;
}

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
