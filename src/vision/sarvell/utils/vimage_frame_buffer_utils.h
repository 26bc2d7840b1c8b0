// The frame-buffer backend of the engine's preprocessing: single-plane gray
// and RGBA images are cropped, scaled, turned, mirrored and converted with
// the vImage functions; every other format goes to the libyuv backend
// unchanged.
#ifndef VISION_SARVELL_UTILS_VIMAGE_FRAME_BUFFER_UTILS_H_
#define VISION_SARVELL_UTILS_VIMAGE_FRAME_BUFFER_UTILS_H_

#include "tflite/task/vision/core/frame_buffer.h"
#include "tflite/task/vision/utils/frame_buffer_utils_interface.h"
#include "util/task/status.h"

namespace sarvell {

// Stateless: one instance may serve any number of threads, each with its
// own buffers. Every operation first runs the argument checks of
// tflite/task/vision/utils/frame_buffer_common_utils.h and returns their
// refusal. On the vImage paths (kGRAY and kRGBA inputs) the output must have
// the input's format: a kRGBA input with a kRGB output is refused with
// "Input and output buffer formats must match."; a failing vImage function
// gives UNKNOWN "vImage <operation> operation failed.".
class VImageFrameBufferUtils : public tflite::task::vision::FrameBufferUtilsInterface {
 public:
  using FrameBuffer = tflite::task::vision::FrameBuffer;

  // The inclusive rectangle (x0, y0) to (x1, y1) scaled to the output's
  // size, without edge extension.
  util::Status Crop(const FrameBuffer& buffer, int x0, int y0, int x1, int y1,
                    FrameBuffer* output_buffer) override;
  // The whole buffer scaled to the output's size, extending the edges.
  util::Status Resize(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
  // Always UNIMPLEMENTED.
  util::Status ResizeNearestNeighbor(const FrameBuffer& buffer,
                                     FrameBuffer* output_buffer) override;
  // Counter-clockwise by 90, 180 or 270 degrees.
  util::Status Rotate(const FrameBuffer& buffer, int angle_deg,
                      FrameBuffer* output_buffer) override;
  util::Status FlipHorizontally(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
  util::Status FlipVertically(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
  // kRGBA to kRGB (alpha dropped) or to kGRAY ((1224 R + 2404 G + 466 B) /
  // 4096) here; every other pair on the libyuv backend. A kRGBA input must
  // have exactly one plane: anything else is a programming error that stops
  // the process.
  util::Status Convert(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
};

}  // namespace sarvell

#endif  // VISION_SARVELL_UTILS_VIMAGE_FRAME_BUFFER_UTILS_H_
