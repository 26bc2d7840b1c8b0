// The vocabulary of frame-buffer processing shared by the utilities that
// plan it: which backend does the pixel work, rotation in quarter turns, and
// the operations a processing chain is made of.
#ifndef TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_UTILS_H_
#define TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_UTILS_H_

#include "absl/types/variant.h"
#include "tflite/task/vision/core/frame_buffer.h"

namespace tflite {
namespace task {
namespace vision {

struct FrameBufferUtils {
  // The backend that does the pixel work: kLibyuv is the libyuv backend,
  // kVImage the backend on the vImage functions (with libyuv for the
  // formats vImage does not handle).
  enum class ProcessEngine { kLibyuv = 0, kVImage = 2 };

  // Counter-clockwise rotation in quarter turns.
  enum class RotationDegree { k0 = 0, k90 = 1, k180 = 2, k270 = 3 };
};

// Crop the rectangle of `crop_dimension` at (crop_origin_x, crop_origin_y)
// and scale it to `output_dimension`.
struct CropResizeOperation {
  CropResizeOperation(int crop_origin_x, int crop_origin_y,
                      FrameBuffer::Dimension crop_dimension,
                      FrameBuffer::Dimension output_dimension)
      : crop_origin_x(crop_origin_x),
        crop_origin_y(crop_origin_y),
        crop_dimension(crop_dimension),
        output_dimension(output_dimension) {}

  int crop_origin_x;
  int crop_origin_y;
  FrameBuffer::Dimension crop_dimension;
  FrameBuffer::Dimension output_dimension;
};

// As CropResizeOperation, for a crop whose aspect ratio the caller chose to
// match the output's.
struct UniformCropResizeOperation : CropResizeOperation {
  using CropResizeOperation::CropResizeOperation;
};

// Convert to `to_format`.
struct ConvertOperation {
  explicit ConvertOperation(FrameBuffer::Format to_format) : to_format(to_format) {}
  FrameBuffer::Format to_format;
};

// Re-store the image in `to_orientation`.
struct OrientOperation {
  explicit OrientOperation(FrameBuffer::Orientation to_orientation)
      : to_orientation(to_orientation) {}
  FrameBuffer::Orientation to_orientation;
};

using FrameBufferOperation = absl::variant<CropResizeOperation, ConvertOperation,
                                           OrientOperation, UniformCropResizeOperation>;

}  // namespace vision
}  // namespace task
}  // namespace tflite

#endif  // TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_UTILS_H_
