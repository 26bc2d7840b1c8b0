// What every frame-buffer backend shares: buffer sizes of packed images, the
// creators that wrap packed or planar pixels as frame buffers, the argument
// checks of the operations, and the geometry of EXIF orientations (how to
// go from one orientation to another, and where a box lands on the way).
//
// Sizes and offsets computed from a caller's width and height are computed
// in 64 bits; a width or height that is not positive, or an image whose
// rows or size do not fit, is refused with INVALID_ARGUMENT.
#ifndef TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_COMMON_UTILS_H_
#define TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_COMMON_UTILS_H_

#include <cstdint>
#include <memory>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "absl/types/optional.h"
#include "tflite/task/vision/core/frame_buffer.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/sarvell/utils/bounding_box.pb.h"

namespace tflite {
namespace task {
namespace vision {

// A box in whole pixels: origin_x, origin_y (the top-left pixel), width and
// height. The kit's box message serves the vision tasks too.
using BoundingBox = ::sarvell::BoundingBox;

// Bytes of a packed image: 4 * w * h for kRGBA, 3 * w * h for kRGB, w * h
// for kGRAY, and w * h + ((cw * (h + 1)) / 2) * 2 for the YUV formats, with
// cw = (w + 1) / 2 (enough for the Y plane and both chroma planes). 0 for a
// value that is no format. Fails with "Invalid input dimension: {w, h}."
// when w or h is not positive, and with "Input dimension {w, h} is too
// large." when a row would not fit the frame buffer's 32-bit stride.
util::StatusOr<int64_t> GetBufferByteSize(FrameBuffer::Dimension dimension,
                                          FrameBuffer::Format format);

// The size of each chroma plane of a YUV format: ((w + 1) / 2, (h + 1) / 2).
// Fails for a size that is not positive ("Invalid input dimension: {w, h}.")
// and for other formats.
util::StatusOr<FrameBuffer::Dimension> GetUvPlaneDimension(FrameBuffer::Dimension dimension,
                                                           FrameBuffer::Format format);

// Wrappers of packed pixels at `input` (rows back to back, no padding). The
// size must be positive ("Invalid input dimension: {w, h}.") and its rows
// must fit a 32-bit stride.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromRgbaRawBuffer(
    const uint8_t* input, FrameBuffer::Dimension dimension,
    FrameBuffer::Orientation orientation = FrameBuffer::Orientation::kTopLeft,
    absl::Time timestamp = absl::Now());
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromRgbRawBuffer(
    const uint8_t* input, FrameBuffer::Dimension dimension,
    FrameBuffer::Orientation orientation = FrameBuffer::Orientation::kTopLeft,
    absl::Time timestamp = absl::Now());
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromGrayRawBuffer(
    const uint8_t* input, FrameBuffer::Dimension dimension,
    FrameBuffer::Orientation orientation = FrameBuffer::Orientation::kTopLeft,
    absl::Time timestamp = absl::Now());

// A YUV frame buffer of three planes from separate Y, U and V pointers that
// share the chroma strides: planes Y, U, V for kNV12 and kYV21 and Y, V, U
// for kNV21 and kYV12. Other formats fail with "Input format '%i' is not
// supported.". Nothing is computed from the size here.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromYuvRawBuffer(
    const uint8_t* y_plane, const uint8_t* u_plane, const uint8_t* v_plane,
    FrameBuffer::Format format, FrameBuffer::Dimension dimension, int row_stride_y,
    int row_stride_uv, int pixel_stride_uv,
    FrameBuffer::Orientation orientation = FrameBuffer::Orientation::kTopLeft,
    absl::Time timestamp = absl::Now());

// A frame buffer over one packed block in `format`:
//   kRGBA, kRGB, kGRAY: one plane of rows back to back;
//   kNV12, kNV21: one plane, the Y rows (stride w); the interleaved chroma
//     rows follow the Y plane;
//   kYV12: Y (w x h), then V, then U (cw x ch each, cw = (w + 1) / 2,
//     ch = (h + 1) / 2), as three planes Y, V, U;
//   kYV21: Y, then U, then V, as three planes Y, U, V.
// Other values fail with INTERNAL "Format %i is not supported.".
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromRawBuffer(
    const uint8_t* buffer, FrameBuffer::Dimension dimension, FrameBuffer::Format format,
    FrameBuffer::Orientation orientation = FrameBuffer::Orientation::kTopLeft,
    absl::Time timestamp = absl::Now());

// Argument checks of the backend operations. Each returns OK or the reason
// the operation cannot run.

// At least one plane, each with pixels and positive strides.
util::Status ValidateBufferPlaneMetadata(const FrameBuffer& buffer);
// A positive size; for kGRAY, kRGB and kRGBA exactly one plane whose pixel
// stride is the pixel's size and whose rows hold the width; plane metadata
// as above. INTERNAL "Unsupported buffer format: %i." for other formats.
util::Status ValidateBufferFormat(const FrameBuffer& buffer);
util::Status ValidateBufferFormats(const FrameBuffer& buffer1, const FrameBuffer& buffer2);
// Formats that scale into each other (the same format, or kRGBA into kRGB),
// then both buffers valid.
util::Status ValidateResizeBufferInputs(const FrameBuffer& buffer,
                                        const FrameBuffer& output_buffer);
// Compatible formats, an angle of 90, 180 or 270 and an output of the turned
// size.
util::Status ValidateRotateBufferInputs(const FrameBuffer& buffer,
                                        const FrameBuffer& output_buffer, int angle_deg);
// Compatible formats and 0 <= x0 <= x1 < width, 0 <= y0 <= y1 < height.
util::Status ValidateCropBufferInputs(const FrameBuffer& buffer,
                                      const FrameBuffer& output_buffer, int x0, int y0, int x1,
                                      int y1);
// Compatible formats and equal sizes.
util::Status ValidateFlipBufferInputs(const FrameBuffer& buffer,
                                      const FrameBuffer& output_buffer);
// Different formats, of which the first converts to the second: gray
// converts to nothing, kRGB not to kRGBA.
util::Status ValidateConvertFormats(FrameBuffer::Format from_format,
                                    FrameBuffer::Format to_format);

// Whether `format` is kNV12, kNV21, kYV12 or kYV21.
bool IsYuvFormat(FrameBuffer::Format format);

// Compatible formats: kRGBA and kRGB with each other; the four YUV formats
// with each other; kGRAY with itself.
bool AreBufferFormatsCompatible(const FrameBuffer& buffer1, const FrameBuffer& buffer2);

// How to turn an image stored in one orientation into the same image stored
// in another: first a counter-clockwise rotation by `rotation_angle_deg`
// (0, 90, 180 or 270), then the optional flip.
struct OrientParams {
  enum class FlipType { kHorizontal = 0, kVertical = 1 };
  int rotation_angle_deg;
  absl::optional<FlipType> flip;
};

// The rotation and flip from `from_orientation` to `to_orientation`. Where a
// flip is needed, the one that needs no rotation is taken when there is one;
// otherwise the flip is vertical. A value outside 1 to 8 counts as upright.
OrientParams GetOrientParams(FrameBuffer::Orientation from_orientation,
                             FrameBuffer::Orientation to_orientation);

// Whether going from one orientation to the other exchanges width and height
// (a rotation of 90 or 270 degrees).
bool RequireDimensionSwap(FrameBuffer::Orientation from_orientation,
                          FrameBuffer::Orientation to_orientation);

// Where `from_box`, in an image of `from_dimension` stored in
// `from_orientation`, lies in the same image stored in `to_orientation`.
BoundingBox OrientBoundingBox(const BoundingBox& from_box,
                              FrameBuffer::Orientation from_orientation,
                              FrameBuffer::Orientation to_orientation,
                              FrameBuffer::Dimension from_dimension);

}  // namespace vision
}  // namespace task
}  // namespace tflite

#endif  // TFLITE_TASK_VISION_UTILS_FRAME_BUFFER_COMMON_UTILS_H_
