#ifndef TFLITE_KERNELS_RUNTIME_SHAPE_H_
#define TFLITE_KERNELS_RUNTIME_SHAPE_H_

// A tensor shape as kernels work with it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace tflite {

class RuntimeShape {
 public:
  RuntimeShape() = default;
  RuntimeShape(int dimensions_count, const int32_t* dims_data)
      : dims_(dims_data, dims_data + dimensions_count) {}
  RuntimeShape(std::initializer_list<int32_t> dims) : dims_(dims) {}

  int32_t DimensionsCount() const { return static_cast<int32_t>(dims_.size()); }
  // Dimension `i`; an index out of range is a programming error that stops
  // the process.
  int32_t Dims(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= dims_.size()) {
      std::fprintf(stderr, "RuntimeShape::Dims(%d) on a shape of rank %zu\n",
                   i, dims_.size());
      std::abort();
    }
    return dims_[i];
  }
  const int32_t* DimsData() const { return dims_.data(); }
  // The number of elements: the product of the dimensions, 1 for rank 0.
  int64_t FlatSize() const {
    int64_t size = 1;
    for (const int32_t dim : dims_) size *= dim;
    return size;
  }
  bool operator==(const RuntimeShape& other) const {
    return dims_ == other.dims_;
  }
  bool operator!=(const RuntimeShape& other) const { return !(*this == other); }

 private:
  std::vector<int32_t> dims_;
};

}  // namespace tflite

#endif  // TFLITE_KERNELS_RUNTIME_SHAPE_H_
