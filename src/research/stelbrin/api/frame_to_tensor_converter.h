// Cuts a rectangle of an RGB frame into a model's float input.
//
// The converter splits the interleaved frame into three 8-bit planes, warps
// each plane through one affine transform so that the (possibly turned)
// rectangle fills the output exactly, maps every sample p to p * scale +
// offset and interleaves the three float planes into the output. It keeps
// its planes and scratch memory between calls and reallocates them only
// when the frame size or the output size changes. One thread at a time.
#ifndef RESEARCH_STELBRIN_API_FRAME_TO_TENSOR_CONVERTER_H_
#define RESEARCH_STELBRIN_API_FRAME_TO_TENSOR_CONVERTER_H_

#include <array>
#include <cstdint>
#include <memory>

#include "platform/accelerate/vimage.h"
#include "research/stelbrin/api/cpu_rgb_frame.h"
#include "strings/memblock.h"
#include "tflite/c/common.h"

namespace research {
namespace stelbrin {
namespace api {
namespace utils {

class FrameToTensorConverter {
 public:
  virtual ~FrameToTensorConverter() = default;

  // The whole frame, turned upright by its rotation, into `tensor`.
  virtual bool ResizeToTensor(const CpuRGBFrame& frame, float scale, float offset,
                              TfLiteTensor* tensor) = 0;

  // `rect` of the frame into `tensor`, which must be a float32 tensor of
  // shape [1, H, W, 3]; false, with nothing written, for any other tensor.
  virtual bool ExtractRotatedRectToTensor(const CpuRGBFrame& frame, float scale, float offset,
                                          const RotatedRect& rect, BorderMode border_mode,
                                          TfLiteTensor* tensor) = 0;

  // `rect` of the frame into `output`, rows of output_width pixels of
  // output_channels floats, which must be 3. The output's centre shows the
  // rectangle's centre, its x axis runs along the rectangle's width
  // direction, and the rectangle fills it exactly, stretched along each axis.
  // False, with nothing written, for other channel counts, sizes that are
  // not positive, or a rectangle of zero or non-finite size; false also when
  // an allocation or a pixel operation fails, and `output` is then undefined.
  virtual bool ExtractRotatedRectToFloatArray(const CpuRGBFrame& frame, float scale, float offset,
                                              const RotatedRect& rect, BorderMode border_mode,
                                              float* output, int output_height, int output_width,
                                              int output_channels) = 0;
};

// One image plane for vImage, owning its memory or wrapping someone else's.
struct VImageBuffer {
  VImageBuffer() = default;
  // Wraps memory the plane does not own.
  VImageBuffer(void* data, int height, int width, size_t row_bytes);
  VImageBuffer(VImageBuffer&& other) noexcept;
  VImageBuffer& operator=(VImageBuffer&& other) noexcept;
  ~VImageBuffer();

  // Makes the plane height x width pixels of bits_per_pixel bits, keeping
  // its memory when the size is unchanged. False for a plane that does not
  // own its memory, or when allocation fails.
  bool Resize(int height, int width, int bits_per_pixel);

  bool owns_memory = true;
  vImage_Buffer buffer{nullptr, 0, 0, 0};
};

class VImagePlanarFrameToTensorConverter : public FrameToTensorConverter {
 public:
  bool ResizeToTensor(const CpuRGBFrame& frame, float scale, float offset,
                      TfLiteTensor* tensor) override;
  bool ExtractRotatedRectToTensor(const CpuRGBFrame& frame, float scale, float offset,
                                  const RotatedRect& rect, BorderMode border_mode,
                                  TfLiteTensor* tensor) override;
  bool ExtractRotatedRectToFloatArray(const CpuRGBFrame& frame, float scale, float offset,
                                      const RotatedRect& rect, BorderMode border_mode,
                                      float* output, int output_height, int output_width,
                                      int output_channels) override;

  // The working memory, for callers that watch its reuse.
  const std::array<VImageBuffer, 3>& source_planes() const { return source_planes_; }
  const std::array<VImageBuffer, 3>& warped_planes() const { return warped_planes_; }
  const std::array<VImageBuffer, 3>& float_planes() const { return float_planes_; }
  const TESSELOx_strings::NewedMemBlock* temp_buffer() const { return temp_buffer_.get(); }

 private:
  int32_t source_width_ = 0;
  int32_t source_height_ = 0;
  int32_t tensor_width_ = 0;
  int32_t tensor_height_ = 0;
  std::array<VImageBuffer, 3> source_planes_;
  std::array<VImageBuffer, 3> warped_planes_;
  std::array<VImageBuffer, 3> float_planes_;
  std::unique_ptr<TESSELOx_strings::NewedMemBlock> temp_buffer_;
};

std::unique_ptr<FrameToTensorConverter> MakeFrameToTensorConverter();

}  // namespace utils
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_FRAME_TO_TENSOR_CONVERTER_H_
