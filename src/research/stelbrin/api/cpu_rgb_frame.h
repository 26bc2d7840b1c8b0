// The RGB frame that the selfie-mode detectors take, the rectangle through
// which they cut a model's view out of it, and what samples outside the frame
// read as.
#ifndef RESEARCH_STELBRIN_API_CPU_RGB_FRAME_H_
#define RESEARCH_STELBRIN_API_CPU_RGB_FRAME_H_

#include <cstdint>
#include <optional>

#include "absl/time/time.h"

namespace research {
namespace stelbrin {
namespace api {

// A frame of interleaved 8-bit red, green and blue samples. It describes
// pixels that the caller owns and keeps alive while a detector reads them.
struct CpuRGBFrame {
  const uint8_t* data = nullptr;  // first byte of row 0
  int32_t height = 0;
  int32_t width = 0;
  int32_t stride = 0;  // bytes from one row to the next, at least 3 * width
  // Turning the stored image clockwise by this many degrees (a multiple of
  // 90) gives the upright picture.
  int32_t rotation = 0;
  // Time of the frame since the start of its sequence.
  std::optional<absl::Duration> timestamp;
};

// How samples outside the frame read.
enum class BorderMode : int {
  kReplicate = 0,  // the nearest edge pixel
  kZero = 1,       // 0, before the mapping to floats
};

namespace utils {

// A rectangle over a frame, in frame pixels (x right, y down), turned by
// `rotation` radians: its own x axis points along (cos, sin) of the angle,
// its y axis along (-sin, cos); positive angles turn clockwise on screen.
struct RotatedRect {
  float center_x = 0;
  float center_y = 0;
  float width = 0;
  float height = 0;
  float rotation = 0;
};

}  // namespace utils
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_CPU_RGB_FRAME_H_
