#ifndef TFLITE_DELEGATES_GPU_COMMON_SHAPE_H_
#define TFLITE_DELEGATES_GPU_COMMON_SHAPE_H_

// Tensor shapes of the GPU delegate's float graph, named by their layout.

#include <cstdint>

namespace tflite {
namespace gpu {

// A vector of v elements.
struct Linear {
  int32_t v = 0;
};

// Height, width: the size of an image or a window.
struct HW {
  int32_t h = 0, w = 0;
};

// Height, width, channels.
struct HWC {
  int32_t h = 0, w = 0, c = 0;
};

// Batch, height, width, channels: the shape of every value of the graph.
struct BHWC {
  BHWC() = default;
  BHWC(int32_t b_, int32_t h_, int32_t w_, int32_t c_)
      : b(b_), h(h_), w(w_), c(c_) {}
  int64_t DimensionsProduct() const { return int64_t{b} * h * w * c; }

  int32_t b = 0, h = 0, w = 0, c = 0;
};

inline bool operator==(const Linear& a, const Linear& b) { return a.v == b.v; }
inline bool operator==(const HW& a, const HW& b) {
  return a.h == b.h && a.w == b.w;
}
inline bool operator==(const HWC& a, const HWC& b) {
  return a.h == b.h && a.w == b.w && a.c == b.c;
}
inline bool operator==(const BHWC& a, const BHWC& b) {
  return a.b == b.b && a.h == b.h && a.w == b.w && a.c == b.c;
}
template <typename Shape>
bool operator!=(const Shape& a, const Shape& b) {
  return !(a == b);
}

}  // namespace gpu
}  // namespace tflite

#endif  // TFLITE_DELEGATES_GPU_COMMON_SHAPE_H_
