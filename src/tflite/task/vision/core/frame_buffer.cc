/*
 * Builds frame buffers and reads the Y, U and V planes out of a YUV frame buffer.
 * GetYuvDataFromFrameBuffer first checks the format, the size and the Y plane. It then picks a
 * chroma layout by plane count: interleaved chroma in one or two planes (kNV12 and kNV21 only)
 * with a pixel stride of 2, or three planes (any of the four YUV formats) that share their
 * strides. It reads only pointers and strides, never the pixels, and every refusal is
 * INVALID_ARGUMENT.
 */
#include "tflite/task/vision/core/frame_buffer.h"

#include <algorithm>
#include <cstdint>

#include "absl/strings/str_format.h"
#include "util/task/status.h"

namespace tflite {
namespace task {
namespace vision {

std::unique_ptr<FrameBuffer> FrameBuffer::Create(std::vector<Plane> planes, Dimension dimension,
                                                 Format format, Orientation orientation,
                                                 absl::Time timestamp) {
  return std::make_unique<FrameBuffer>(std::move(planes), dimension, format, orientation,
                                       timestamp);
}

util::StatusOr<FrameBuffer::YuvData> FrameBuffer::GetYuvDataFromFrameBuffer(
    const FrameBuffer& source) {
  const Format format = source.format();
  const bool interleaved = format == Format::kNV12 || format == Format::kNV21;
  if (!interleaved && format != Format::kYV12 && format != Format::kYV21) {
    return util::InvalidArgumentError(
        absl::StrFormat("Format %i is not a YUV format.", static_cast<int>(format)));
  }
  const Dimension dimension = source.dimension();
  if (dimension.width <= 0 || dimension.height <= 0) {
    return util::InvalidArgumentError(absl::StrFormat(
        "Invalid input dimension: {%d, %d}.", dimension.width, dimension.height));
  }
  // With no planes at all, plane(0) returns a null buffer, so an empty frame buffer is refused
  // here.
  const Plane y = source.plane(0);
  if (y.buffer == nullptr || y.stride.pixel_stride_bytes != 1 ||
      y.stride.row_stride_bytes < dimension.width) {
    return util::InvalidArgumentError("Invalid Y plane of a YUV frame buffer.");
  }
  // The planes in the order U, V (kNV12, kYV21) or V, U (kNV21, kYV12).
  const bool u_first = format == Format::kNV12 || format == Format::kYV21;
  // The chroma fields start empty; each accepting branch below fills them before returning, and
  // every break falls through to the error at the end.
  YuvData data = {y.buffer, nullptr, nullptr, y.stride.row_stride_bytes, 0, 0};
  const Plane first = source.plane(1);
  switch (source.plane_count()) {
    case 1:
    case 2: {
      if (!interleaved) break;
      // Interleaved rows hold one U, V pair per two columns, rounded up: a width of 5 needs 2 * 3
      // = 6 bytes.
      const int64_t chroma_width = 2 * ((static_cast<int64_t>(dimension.width) + 1) / 2);
      const uint8_t* chroma;
      if (source.plane_count() == 1) {
        // The chroma starts right after the last Y row. For width 5, height 3 and row stride 5 it
        // starts at byte 15 and is read with row stride max(5, 6) = 6.
        chroma = y.buffer + static_cast<int64_t>(y.stride.row_stride_bytes) * dimension.height;
        const int64_t row_stride = std::max<int64_t>(y.stride.row_stride_bytes, chroma_width);
        // Only a width of INT32_MAX makes chroma_width 2^31, which no int stride can hold.
        if (row_stride > INT32_MAX) break;
        data.uv_row_stride = static_cast<int>(row_stride);
      } else {
        if (first.buffer == nullptr || first.stride.pixel_stride_bytes != 2 ||
            first.stride.row_stride_bytes < chroma_width) {
          break;
        }
        chroma = first.buffer;
        data.uv_row_stride = first.stride.row_stride_bytes;
      }
      data.uv_pixel_stride = 2;
      // U and V alternate byte by byte, so the second of each pair is one byte after the first.
      data.u_buffer = u_first ? chroma : chroma + 1;
      data.v_buffer = u_first ? chroma + 1 : chroma;
      return data;
    }
    case 3: {
      const Plane second = source.plane(2);
      // Separate planes hold one sample per two columns, rounded up, so width 5 gives 3. A row
      // must reach its last sample: with pixel stride 2 that takes at least (3 - 1) * 2 + 1 = 5
      // bytes.
      const int64_t chroma_width = (static_cast<int64_t>(dimension.width) + 1) / 2;
      if (first.buffer == nullptr || second.buffer == nullptr || first.stride != second.stride ||
          first.stride.pixel_stride_bytes < 1 ||
          first.stride.row_stride_bytes <
              (chroma_width - 1) * first.stride.pixel_stride_bytes + 1) {
        break;
      }
      data.uv_row_stride = first.stride.row_stride_bytes;
      data.uv_pixel_stride = first.stride.pixel_stride_bytes;
      data.u_buffer = u_first ? first.buffer : second.buffer;
      data.v_buffer = u_first ? second.buffer : first.buffer;
      return data;
    }
    // Four or more planes; zero planes never get here, because the Y check fails first.
    default:
      break;
  }
  return util::InvalidArgumentError(
      absl::StrFormat("Unsupported chroma planes of a YUV frame buffer: %d planes of format %i.",
                      source.plane_count(), static_cast<int>(format)));
}

}  // namespace vision
}  // namespace task
}  // namespace tflite
