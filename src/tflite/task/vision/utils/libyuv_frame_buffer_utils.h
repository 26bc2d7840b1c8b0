// The frame-buffer backend on libyuv, for every format. Images are taken
// apart into 8-bit planes (one per channel for gray, RGB and RGBA; Y, U and
// V for the YUV formats), scaled, turned or mirrored plane by plane, and put
// together again in the output's layout; packed RGB going into packed RGB is
// turned and mirrored whole instead (libyuv has no 3-byte rotation, so that
// one is a plain loop). Conversions use libyuv's colour
// conversions (BT.601 studio range between RGB and YUV, full-range luma
// for RGB to gray; YUV to gray keeps the Y plane).
#ifndef TFLITE_TASK_VISION_UTILS_LIBYUV_FRAME_BUFFER_UTILS_H_
#define TFLITE_TASK_VISION_UTILS_LIBYUV_FRAME_BUFFER_UTILS_H_

#include "tflite/task/vision/core/frame_buffer.h"
#include "tflite/task/vision/utils/frame_buffer_utils_interface.h"
#include "util/task/status.h"

namespace tflite {
namespace task {
namespace vision {

// Every operation checks its arguments with the validators of
// frame_buffer_common_utils.h first and writes nothing when they fail.
// Conversions also need equal sizes ("Input and output buffers must have
// the same dimensions."). A kRGB input may scale, turn or mirror into a
// kRGBA output (alpha 255) and a kRGBA input into a kRGB output (alpha
// dropped); a YUV input may go into any YUV output.
class LibyuvFrameBufferUtils : public FrameBufferUtilsInterface {
 public:
  util::Status Crop(const FrameBuffer& buffer, int x0, int y0, int x1, int y1,
                    FrameBuffer* output_buffer) override;
  util::Status Resize(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
  util::Status ResizeNearestNeighbor(const FrameBuffer& buffer,
                                     FrameBuffer* output_buffer) override;
  util::Status Rotate(const FrameBuffer& buffer, int angle_deg,
                      FrameBuffer* output_buffer) override;
  util::Status FlipHorizontally(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
  util::Status FlipVertically(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
  util::Status Convert(const FrameBuffer& buffer, FrameBuffer* output_buffer) override;
};

}  // namespace vision
}  // namespace task
}  // namespace tflite

#endif  // TFLITE_TASK_VISION_UTILS_LIBYUV_FRAME_BUFFER_UTILS_H_
