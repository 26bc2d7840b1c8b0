#include "image/buffers/buffer_internals.h"

#include <algorithm>
#include <limits>
#include <new>

namespace ombrel_vision {
namespace image {
namespace internal {
namespace {

// last - first + 1; when last lies before first the extent is negative (and
// stays negative, however far apart the two are).
int32_t CroppedExtent(int first, int last) {
  int64_t extent = int64_t{last} - first + 1;
  return static_cast<int32_t>(std::max<int64_t>(extent, std::numeric_limits<int32_t>::min()));
}

}  // namespace

OwnedPixels::OwnedPixels(int64_t size) {
  if (size < 0) throw std::bad_alloc();
  pixels_.reset(new uint8_t[static_cast<size_t>(size)]());
}

bool crop_buffer(int x0, int y0, int x1, int y1, halide_buffer_t* descriptor) {
  if (descriptor->dimensions < 2 || descriptor->host == nullptr) return false;
  halide_dimension_t* dim = descriptor->dim;
  if (x0 < 0 || y0 < 0) return false;
  if (x1 >= dim[0].extent || y1 >= dim[1].extent) return false;
  // In 64 bits: the offset of a corner inside the image cannot overflow.
  descriptor->host += int64_t{x0} * dim[0].stride + int64_t{y0} * dim[1].stride;
  dim[0].extent = CroppedExtent(x0, x1);
  dim[1].extent = CroppedExtent(y0, y1);
  return true;
}

}  // namespace internal
}  // namespace image
}  // namespace ombrel_vision
