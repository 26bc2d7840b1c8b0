// The operations a frame-buffer backend performs. Each takes its input by
// reference and writes into `output_buffer`, whose planes point at memory
// the caller allocated and which describes the wanted size and format; the
// backend never allocates the output. Each returns OK or why it could not
// run; after a failure the output may be partly written.
#ifndef TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_UTILS_INTERFACE_H_
#define TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_UTILS_INTERFACE_H_

#include "tflite/task/vision/core/frame_buffer.h"
#include "util/task/status.h"

namespace tflite {
namespace task {
namespace vision {

class FrameBufferUtilsInterface {
 public:
  virtual ~FrameBufferUtilsInterface() = default;

  // The rectangle from (x0, y0) to (x1, y1), both included, scaled to the
  // output's size.
  virtual util::Status Crop(const FrameBuffer& buffer, int x0, int y0, int x1, int y1,
                            FrameBuffer* output_buffer) = 0;
  // The whole buffer scaled (bilinear) to the output's size.
  virtual util::Status Resize(const FrameBuffer& buffer, FrameBuffer* output_buffer) = 0;
  // The whole buffer scaled to the output's size by nearest neighbours.
  virtual util::Status ResizeNearestNeighbor(const FrameBuffer& buffer,
                                             FrameBuffer* output_buffer) = 0;
  // The buffer turned counter-clockwise by 90, 180 or 270 degrees.
  virtual util::Status Rotate(const FrameBuffer& buffer, int angle_deg,
                              FrameBuffer* output_buffer) = 0;
  // The buffer mirrored left to right.
  virtual util::Status FlipHorizontally(const FrameBuffer& buffer,
                                        FrameBuffer* output_buffer) = 0;
  // The buffer mirrored top to bottom.
  virtual util::Status FlipVertically(const FrameBuffer& buffer,
                                      FrameBuffer* output_buffer) = 0;
  // The buffer in the output's format, at the same size.
  virtual util::Status Convert(const FrameBuffer& buffer, FrameBuffer* output_buffer) = 0;
};

}  // namespace vision
}  // namespace task
}  // namespace tflite

#endif  // TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_UTILS_INTERFACE_H_
