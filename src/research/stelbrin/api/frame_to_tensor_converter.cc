/*
 * Implements the frame-to-tensor converter with vImage. ResizeToTensor builds a rectangle covering
 * the whole frame and hands it to ExtractRotatedRectToTensor. That function checks the tensor's
 * type, shape and byte size and calls ExtractRotatedRectToFloatArray, which does all the work: it
 * resizes the cached planes when the frame or output size changed, splits the frame into three
 * 8-bit planes, warps each plane with one affine transform, maps the samples to floats, and
 * interleaves them into the output. VImageBuffer is a move-only holder that frees only memory it
 * allocated itself. The planes and the temp buffer persist across calls, so calls must not
 * overlap.
 */
#include "research/stelbrin/api/frame_to_tensor_converter.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace research {
namespace stelbrin {
namespace api {
namespace utils {

// Marks the memory as not owned, so neither the destructor nor Resize ever frees caller memory
// such as frame pixels or the output array.
VImageBuffer::VImageBuffer(void* data, int height, int width, size_t row_bytes)
    : owns_memory(false),
      buffer{data, static_cast<vImagePixelCount>(height), static_cast<vImagePixelCount>(width),
             row_bytes} {}

VImageBuffer::VImageBuffer(VImageBuffer&& other) noexcept
    : owns_memory(other.owns_memory), buffer(other.buffer) {
  // Moving transfers ownership. Clearing the source's flag and pointer keeps both destructors from
  // freeing the same block.
  other.owns_memory = false;
  other.buffer.data = nullptr;
}

VImageBuffer& VImageBuffer::operator=(VImageBuffer&& other) noexcept {
  if (this == &other) return *this;
  // Frees any memory this holder owns before taking over the other's, so reassignment does not
  // leak.
  if (owns_memory) std::free(buffer.data);
  owns_memory = other.owns_memory;
  buffer = other.buffer;
  other.owns_memory = false;
  other.buffer.data = nullptr;
  return *this;
}

VImageBuffer::~VImageBuffer() {
  if (owns_memory) std::free(buffer.data);
}

bool VImageBuffer::Resize(int height, int width, int bits_per_pixel) {
  if (!owns_memory) return false;
  // Keeps the current memory when height and width match and a row still holds width ×
  // bits_per_pixel bits. For example, a 480-wide 32-bit plane needs rowBytes ≥ 1920.
  if (buffer.height == static_cast<vImagePixelCount>(height) &&
      buffer.width == static_cast<vImagePixelCount>(width) &&
      static_cast<uint64_t>(buffer.rowBytes) * 8 >=
          static_cast<uint64_t>(width) * bits_per_pixel) {
    return true;
  }
  // Frees the old memory and leaves an empty buffer first, so an invalid size or a failed
  // vImageBuffer_Init leaves no dangling pointer behind.
  std::free(buffer.data);
  buffer = {nullptr, 0, 0, 0};
  if (height <= 0 || width <= 0 || bits_per_pixel <= 0) return false;
  return vImageBuffer_Init(&buffer, height, width, bits_per_pixel, kvImageNoFlags) ==
         kvImageNoError;
}

bool VImagePlanarFrameToTensorConverter::ResizeToTensor(const CpuRGBFrame& frame, float scale,
                                                        float offset, TfLiteTensor* tensor) {
  // Negated and converted to radians: a frame rotation of 90 gives theta = −π/2.
  const float theta = static_cast<float>(-frame.rotation * M_PI / 180.0);
  const float w = static_cast<float>(frame.width);
  const float h = static_cast<float>(frame.height);
  const float cos_theta = std::cos(theta), sin_theta = std::sin(theta);
  RotatedRect rect;
  // Integer halves: a 15 × 7 frame gets its centre at (7, 3), not (7.5, 3.5).
  rect.center_x = static_cast<float>(frame.width / 2);
  rect.center_y = static_cast<float>(frame.height / 2);
  // These are the frame's sides as seen along the turned axes. For 640 × 480 at 90°: cos = 0 and
  // sin = −1, so width = |0 − 480·(−1)| = 480 and height = |640·(−1)| = 640, which swaps the
  // sides. At 0° or 180° they stay 640 × 480.
  rect.width = std::fabs(w * cos_theta - h * sin_theta);
  rect.height = std::fabs(w * sin_theta + h * cos_theta);
  rect.rotation = theta;
  // Replicate, so samples just past the frame edge read edge pixels instead of zeros.
  return ExtractRotatedRectToTensor(frame, scale, offset, rect, BorderMode::kReplicate, tensor);
}

bool VImagePlanarFrameToTensorConverter::ExtractRotatedRectToTensor(
    const CpuRGBFrame& frame, float scale, float offset, const RotatedRect& rect,
    BorderMode border_mode, TfLiteTensor* tensor) {
  // Only a float32 tensor of rank 4 with batch 1, three channels and non-null data is accepted.
  // Anything else returns before any write.
  if (tensor == nullptr || tensor->type != kTfLiteFloat32 || tensor->dims == nullptr ||
      tensor->dims->size != 4 || tensor->dims->data[0] != 1 || tensor->dims->data[3] != 3 ||
      tensor->data.data == nullptr) {
    return false;
  }
  const int height = tensor->dims->data[1];
  const int width = tensor->dims->data[2];
  // Also rejects a tensor whose byte size cannot hold H·W·3 floats. For example, [1, 8, 16, 3]
  // needs 8·16·3·4 = 1536 bytes.
  if (height <= 0 || width <= 0 ||
      tensor->bytes < static_cast<size_t>(height) * width * 3 * sizeof(float)) {
    return false;
  }
  return ExtractRotatedRectToFloatArray(frame, scale, offset, rect, border_mode, tensor->data.f,
                                        height, width, 3);
}

bool VImagePlanarFrameToTensorConverter::ExtractRotatedRectToFloatArray(
    const CpuRGBFrame& frame, float scale, float offset, const RotatedRect& rect,
    BorderMode border_mode, float* output, int output_height, int output_width,
    int output_channels) {
  // The interleaving writes three floats per pixel.
  if (output == nullptr || output_channels != 3 || output_height <= 0 || output_width <= 0 ||
      !std::isfinite(rect.width) || !std::isfinite(rect.height) || rect.width == 0 ||
      rect.height == 0) {
    return false;
  }

  // The cached sizes start at 0, so the first call with any positive frame size allocates the
  // planes. Later calls reallocate only when the size changes.
  if (frame.width != source_width_ || frame.height != source_height_) {
    for (VImageBuffer& plane : source_planes_) {
      if (!plane.Resize(frame.height, frame.width, 8)) return false;
    }
  }
  // The warped planes (8-bit) and the float planes (32-bit) both have the output size, so they are
  // resized together.
  if (output_width != tensor_width_ || output_height != tensor_height_) {
    for (VImageBuffer& plane : warped_planes_) {
      if (!plane.Resize(output_height, output_width, 8)) return false;
    }
    for (VImageBuffer& plane : float_planes_) {
      if (!plane.Resize(output_height, output_width, 32)) return false;
    }
  }
  // The cached sizes are updated only after every Resize succeeded. After a failure they still
  // differ from the request, so the next call retries the allocation.
  source_width_ = frame.width;
  source_height_ = frame.height;
  tensor_width_ = output_width;
  tensor_height_ = output_height;

  // Wraps the caller's pixels without taking ownership. A negative stride becomes 0 row bytes.
  const VImageBuffer source(const_cast<uint8_t*>(frame.data), frame.height, frame.width,
                            static_cast<size_t>(frame.stride < 0 ? 0 : frame.stride));
  // Fails, for example, when the stride is shorter than 3 × width bytes, before anything is
  // written to the output.
  if (vImageConvert_RGB888toPlanar8(&source.buffer, &source_planes_[0].buffer,
                                    &source_planes_[1].buffer, &source_planes_[2].buffer,
                                    kvImageNoFlags) != kvImageNoError) {
    return false;
  }

  // The output position (u, v) shows the frame position (cx, cy) + R(theta)
  // ((u - W/2) / sx, (v - H/2) / sy); vImage wants the forward map, from
  // frame to output, with both images measured from their lower-left
  // corners, y up.
  const float sx = static_cast<float>(output_width) / rect.width;
  const float sy = static_cast<float>(output_height) / rect.height;
  const float cos_theta = std::cos(rect.rotation), sin_theta = std::sin(rect.rotation);
  const float cx = rect.center_x, cy = rect.center_y;
  const float frame_height = static_cast<float>(frame.height);
  vImage_AffineTransform transform;
  // Worked example: a rectangle {0, 0, 20, 20, 0} on a 40 × 30 frame with a 20 × 20 output gives
  // sx = sy = 1, a = d = 1, b = c = 0, tx = 10 and ty = 10 − 30 = −20. Frame pixel (0, 0) (y-up
  // height 30) lands at output column 10, y-up 10, which is row 10 from the top.
  transform.a = sx * cos_theta;
  transform.b = sy * sin_theta;
  transform.c = -sx * sin_theta;
  transform.d = sy * cos_theta;
  transform.tx = static_cast<float>(output_width) / 2 +
                 sx * (-cx * cos_theta + (frame_height - cy) * sin_theta);
  transform.ty = static_cast<float>(output_height) / 2 +
                 sy * (-(frame_height - cy) * cos_theta - cx * sin_theta);

  const vImage_Flags warp_flags =
      border_mode == BorderMode::kZero ? kvImageBackgroundColorFill : kvImageEdgeExtend;
  // vImage maps p to min + p * (max - min) / 255.
  const float max_float = 255 * scale + offset;
  const float min_float = offset;

  for (int i = 0; i < 3; ++i) {
    // With kvImageGetTempBufferSize the first call only reports the scratch size it needs; a
    // negative result is an error code.
    const vImage_Error temp_size =
        vImageAffineWarp_Planar8(&source_planes_[i].buffer, &warped_planes_[i].buffer, nullptr,
                                 &transform, 0, warp_flags | kvImageGetTempBufferSize);
    if (temp_size < 0) return false;
    // The scratch buffer only grows. It is shared by the three planes and reused on later calls
    // while it is large enough.
    if (temp_buffer_ == nullptr || temp_buffer_->length() < static_cast<size_t>(temp_size)) {
      temp_buffer_ = std::make_unique<TESSELOx_strings::NewedMemBlock>(temp_size);
    }
    if (vImageAffineWarp_Planar8(&source_planes_[i].buffer, &warped_planes_[i].buffer,
                                 temp_buffer_->data(), &transform, 0,
                                 warp_flags) != kvImageNoError ||
        vImageConvert_Planar8toPlanarF(&warped_planes_[i].buffer, &float_planes_[i].buffer,
                                       max_float, min_float, kvImageNoFlags) != kvImageNoError) {
      return false;
    }
  }

  // Treats the output as tightly packed rows of output_width × 3 floats, with no padding between
  // rows.
  const VImageBuffer destination(output, output_height, output_width,
                                 static_cast<size_t>(output_width) * output_channels *
                                     sizeof(float));
  return vImageConvert_PlanarFtoRGBFFF(&float_planes_[0].buffer, &float_planes_[1].buffer,
                                       &float_planes_[2].buffer, &destination.buffer,
                                       kvImageNoFlags) == kvImageNoError;
}

// The only implementation handed out. The caller owns it.
std::unique_ptr<FrameToTensorConverter> MakeFrameToTensorConverter() {
  return std::make_unique<VImagePlanarFrameToTensorConverter>();
}

}  // namespace utils
}  // namespace api
}  // namespace stelbrin
}  // namespace research
