/*
 * Crops, resizes, rotates, flips and converts frame buffers. One-plane kGRAY and kRGBA images go
 * through Accelerate vImage, and kRGB and YUV inputs go to the libyuv utilities. Most public
 * methods first run the shared tflite validators, then pick a backend from the input format, and
 * on the vImage path also require matching input and output formats. FrameBufferToVImageBuffer
 * wraps a plane's memory in a vImage_Buffer that points at the plane without copying.
 * ExecuteVImageOperation runs a source-to-destination vImage callable and turns any vImage error
 * into a status.
 */
#include "vision/sarvell/utils/vimage_frame_buffer_utils.h"

#include <cstdint>
#include <functional>

#include "absl/strings/str_format.h"
#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "platform/accelerate/vimage.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "tflite/task/vision/utils/libyuv_frame_buffer_utils.h"
#include "util/task/status_macros.h"

namespace sarvell {
namespace {

using ::tflite::task::vision::FrameBuffer;
using ::tflite::task::vision::LibyuvFrameBufferUtils;
using Format = FrameBuffer::Format;

// A vImage call from a source to a destination buffer.
using VImageOperation = std::function<vImage_Error(const vImage_Buffer*, const vImage_Buffer*)>;

// Formats sent to libyuv instead of vImage; kRGB belongs here because the vImage paths below only
// use 1-byte (Planar8) or 4-byte (ARGB8888) pixel routines.
bool OnLibyuv(Format format) {
  return format == Format::kRGB || tflite::task::vision::IsYuvFormat(format);
}

// Formats that pass the libyuv check but are neither kGRAY nor kRGBA end here, reported by the
// enum's integer value.
util::Status Unsupported(Format format) {
  return util::InternalError(
      absl::StrFormat("Format %i is not supported.", static_cast<int>(format)));
}

// The vImage paths handle 4-byte pixels only: a kRGB output of a kRGBA
// input, which the argument checks let through, would be written as 4-byte
// pixels past the end of its 3-byte rows.
util::Status CheckSameFormat(const FrameBuffer& buffer, const FrameBuffer& output) {
  if (buffer.format() != output.format()) {
    return util::InvalidArgumentError("Input and output buffer formats must match.");
  }
  return util::OkStatus();
}

// A failed CHECK aborts the process instead of returning an error status.
void CheckBuffer(const FrameBuffer& buffer) {
  CHECK(buffer.plane_count() == 1) << "Plane count must be 1.";
}

vImage_Buffer FrameBufferToVImageBuffer(const FrameBuffer& buffer) {
  const vImagePixelCount width = static_cast<vImagePixelCount>(buffer.dimension().width);
  const vImagePixelCount height = static_cast<vImagePixelCount>(buffer.dimension().height);
  // With no planes the wrapper has null data and rowBytes equal to width.
  if (buffer.plane_count() == 0) return {nullptr, height, width, width};
  const FrameBuffer::Plane plane = buffer.plane(0);
  size_t row_bytes = static_cast<size_t>(plane.stride.row_stride_bytes);
  // A zero row stride means packed rows, so width 640 with a 4-byte pixel stride gives 2560 bytes;
  // a zero pixel stride counts as 1 byte.
  if (row_bytes == 0) {
    const int pixel_stride = plane.stride.pixel_stride_bytes == 0 ? 1 : plane.stride.pixel_stride_bytes;
    row_bytes = width * static_cast<size_t>(pixel_stride);
  }
  // The const_cast lets an input plane act as a vImage source; the data itself is not copied.
  return {const_cast<uint8_t*>(plane.buffer), height, width, row_bytes};
}

util::Status ExecuteVImageOperation(const vImage_Buffer& source, const vImage_Buffer& destination,
                                    const VImageOperation& operation, const char* name) {
  // Any return other than kvImageNoError becomes UnknownError naming the step, such as "vImage
  // crop operation failed."
  if (operation(&source, &destination) != kvImageNoError) {
    return util::UnknownError(absl::Substitute("vImage $0 operation failed.", name));
  }
  return util::OkStatus();
}

util::Status ExecuteVImageOperation(const FrameBuffer& buffer, FrameBuffer* output,
                                    const VImageOperation& operation, const char* name) {
  // Only the input's plane count is enforced; the output is wrapped as given.
  CheckBuffer(buffer);
  return ExecuteVImageOperation(FrameBufferToVImageBuffer(buffer),
                                FrameBufferToVImageBuffer(*output), operation, name);
}

// kGRAY uses the one-channel scaler, and any other format (kRGBA on these paths) uses the
// four-channel one; no temporary buffer is passed.
VImageOperation Scale(Format format, vImage_Flags flags) {
  if (format == Format::kGRAY) {
    return [flags](const vImage_Buffer* source, const vImage_Buffer* destination) {
      return vImageScale_Planar8(source, destination, nullptr, flags);
    };
  }
  return [flags](const vImage_Buffer* source, const vImage_Buffer* destination) {
    return vImageScale_ARGB8888(source, destination, nullptr, flags);
  };
}

util::Status ConvertBuffer(const FrameBuffer& buffer, FrameBuffer* output) {
  CheckBuffer(buffer);
  const vImage_Buffer source = FrameBufferToVImageBuffer(buffer);
  const vImage_Buffer destination = FrameBufferToVImageBuffer(*output);
  // Both buffers are wrapped before this test, so a non-kRGBA input must still have exactly one
  // plane to get the Unsupported result.
  if (buffer.format() != Format::kRGBA) return Unsupported(buffer.format());
  if (output->format() == Format::kRGB) {
    return ExecuteVImageOperation(
        source, destination,
        [](const vImage_Buffer* s, const vImage_Buffer* d) {
          return vImageConvert_RGBA8888toRGB888(s, d, kvImageNoFlags);
        },
        "convert");
  }
  // Close to 0.299, 0.587 and 0.114 in units of 1/4096.
  static constexpr int16_t kGrayMatrix[4] = {1224, 2404, 466, 0};
  static constexpr int16_t kPreBias[4] = {0, 0, 0, 0};
  // Convert sends only kGRAY or kRGB outputs here, so this is the gray path. Each output byte is
  // weighted 1224, 2404 and 466 on the first three bytes, with alpha weighted 0, then divided by
  // 4096; a pure red 255 pixel gives about 76.
  return ExecuteVImageOperation(
      source, destination,
      [](const vImage_Buffer* s, const vImage_Buffer* d) {
        return vImageMatrixMultiply_ARGB8888ToPlanar8(s, d, kGrayMatrix, 4096, kPreBias, 0,
                                                      kvImageNoFlags);
      },
      "convert");
}

util::Status Flip(const FrameBuffer& buffer, FrameBuffer* output_buffer, bool horizontal) {
  RETURN_IF_ERROR(tflite::task::vision::ValidateFlipBufferInputs(buffer, *output_buffer));
  RETURN_IF_ERROR(tflite::task::vision::ValidateBufferFormats(buffer, *output_buffer));
  const Format format = buffer.format();
  // kRGB and YUV inputs go to libyuv before the vImage-only format checks.
  if (OnLibyuv(format)) {
    LibyuvFrameBufferUtils libyuv;
    return horizontal ? libyuv.FlipHorizontally(buffer, output_buffer)
                      : libyuv.FlipVertically(buffer, output_buffer);
  }
  if (format != Format::kGRAY && format != Format::kRGBA) return Unsupported(format);
  RETURN_IF_ERROR(CheckSameFormat(buffer, *output_buffer));
  // kGRAY uses Planar8 routines and kRGBA uses ARGB8888 ones, which move whole 4-byte pixels.
  const bool gray = format == Format::kGRAY;
  return ExecuteVImageOperation(
      buffer, output_buffer,
      [gray, horizontal](const vImage_Buffer* s, const vImage_Buffer* d) {
        if (horizontal) {
          return gray ? vImageHorizontalReflect_Planar8(s, d, kvImageNoFlags)
                      : vImageHorizontalReflect_ARGB8888(s, d, kvImageNoFlags);
        }
        return gray ? vImageVerticalReflect_Planar8(s, d, kvImageNoFlags)
                    : vImageVerticalReflect_ARGB8888(s, d, kvImageNoFlags);
      },
      horizontal ? "flip_horizontal" : "flip_vertical");
}

}  // namespace

util::Status VImageFrameBufferUtils::Crop(const FrameBuffer& buffer, int x0, int y0, int x1,
                                          int y1, FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(tflite::task::vision::ValidateCropBufferInputs(buffer, *output_buffer, x0, y0,
                                                                 x1, y1));
  RETURN_IF_ERROR(tflite::task::vision::ValidateBufferFormats(buffer, *output_buffer));
  const Format format = buffer.format();
  if (OnLibyuv(format)) return LibyuvFrameBufferUtils().Crop(buffer, x0, y0, x1, y1, output_buffer);
  if (format != Format::kGRAY && format != Format::kRGBA) return Unsupported(format);
  RETURN_IF_ERROR(CheckSameFormat(buffer, *output_buffer));
  CheckBuffer(buffer);
  const FrameBuffer::Plane plane = buffer.plane(0);
  // The window keeps the source's rowBytes, so each window row steps over a full source row.
  vImage_Buffer window = FrameBufferToVImageBuffer(buffer);
  const int pixel_stride = plane.stride.pixel_stride_bytes == 0 ? 1 : plane.stride.pixel_stride_bytes;
  // For kRGBA with 2560-byte rows, x0=10 and y0=5 start the window at 5*2560 + 10*4 = 12840 bytes.
  window.data = const_cast<uint8_t*>(plane.buffer) + static_cast<int64_t>(y0) * window.rowBytes +
                static_cast<int64_t>(x0) * pixel_stride;
  // Corners are inclusive: x0=10 and x1=19 give a width of 10.
  window.width = static_cast<vImagePixelCount>(x1 - x0 + 1);
  window.height = static_cast<vImagePixelCount>(y1 - y0 + 1);
  // The window is scaled to the output's dimensions, so a differently sized output gets a crop
  // plus a resize.
  return ExecuteVImageOperation(window, FrameBufferToVImageBuffer(*output_buffer),
                                Scale(format, kvImageNoFlags), "crop");
}

util::Status VImageFrameBufferUtils::Resize(const FrameBuffer& buffer,
                                            FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(tflite::task::vision::ValidateResizeBufferInputs(buffer, *output_buffer));
  const Format format = buffer.format();
  if (OnLibyuv(format)) return LibyuvFrameBufferUtils().Resize(buffer, output_buffer);
  if (format != Format::kGRAY && format != Format::kRGBA) return Unsupported(format);
  RETURN_IF_ERROR(CheckSameFormat(buffer, *output_buffer));
  // kvImageEdgeExtend makes the resampler reuse edge pixels for samples that fall outside the
  // image.
  return ExecuteVImageOperation(buffer, output_buffer, Scale(format, kvImageEdgeExtend),
                                "resize");
}

util::Status VImageFrameBufferUtils::ResizeNearestNeighbor(const FrameBuffer& /*buffer*/,
                                                           FrameBuffer* /*output_buffer*/) {
  // Every call fails with UnimplementedError whatever the buffers hold.
  return util::UnimplementedError(
      "ResizeNearestNeighbor is not implemented for the vImage backend.");
}

util::Status VImageFrameBufferUtils::Rotate(const FrameBuffer& buffer, int angle_deg,
                                            FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(
      tflite::task::vision::ValidateRotateBufferInputs(buffer, *output_buffer, angle_deg));
  RETURN_IF_ERROR(tflite::task::vision::ValidateBufferFormats(buffer, *output_buffer));
  // Quarter turns counter-clockwise.
  static constexpr uint8_t kRotationConstants[4] = {0, 1, 2, 3};
  // The angle becomes a quarter-turn count, so 270 gives index 3. It is computed before routing,
  // but only the vImage path uses it.
  const uint8_t rotation = kRotationConstants[(angle_deg % 360) / 90];
  const Format format = buffer.format();
  if (OnLibyuv(format)) return LibyuvFrameBufferUtils().Rotate(buffer, angle_deg, output_buffer);
  if (format != Format::kGRAY && format != Format::kRGBA) return Unsupported(format);
  RETURN_IF_ERROR(CheckSameFormat(buffer, *output_buffer));
  VImageOperation rotate;
  if (format == Format::kGRAY) {
    rotate = [rotation](const vImage_Buffer* s, const vImage_Buffer* d) {
      return vImageRotate90_Planar8(s, d, rotation, 0, kvImageNoFlags);
    };
  } else {
    rotate = [rotation](const vImage_Buffer* s, const vImage_Buffer* d) {
      // Transparent black fills any destination area the rotated image leaves uncovered; the gray
      // path passes 0 for the same purpose.
      static constexpr Pixel_8888 kBackground = {0, 0, 0, 0};
      return vImageRotate90_ARGB8888(s, d, rotation, kBackground, kvImageNoFlags);
    };
  }
  return ExecuteVImageOperation(buffer, output_buffer, rotate, "rotate");
}

util::Status VImageFrameBufferUtils::FlipHorizontally(const FrameBuffer& buffer,
                                                      FrameBuffer* output_buffer) {
  // Flip chooses libyuv or vImage from the format and validates both buffers.
  return Flip(buffer, output_buffer, /*horizontal=*/true);
}

util::Status VImageFrameBufferUtils::FlipVertically(const FrameBuffer& buffer,
                                                    FrameBuffer* output_buffer) {
  return Flip(buffer, output_buffer, /*horizontal=*/false);
}

util::Status VImageFrameBufferUtils::Convert(const FrameBuffer& buffer,
                                             FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(
      tflite::task::vision::ValidateConvertFormats(buffer.format(), output_buffer->format()));
  const Format to = output_buffer->format();
  // Only non-libyuv inputs headed to kGRAY or kRGB take the vImage path, and ConvertBuffer then
  // accepts kRGBA inputs only. Every other pair, such as kRGBA to a YUV format, goes to libyuv.
  if (!OnLibyuv(buffer.format()) && (to == Format::kGRAY || to == Format::kRGB)) {
    return ConvertBuffer(buffer, output_buffer);
  }
  return LibyuvFrameBufferUtils().Convert(buffer, output_buffer);
}

}  // namespace sarvell
