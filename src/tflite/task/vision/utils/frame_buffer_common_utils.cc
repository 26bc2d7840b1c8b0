/*
 * Wraps raw pixel memory in the plane layout each format expects and computes the byte sizes of
 * buffers that callers allocate. It also validates the inputs of crop, resize, rotate, flip and
 * convert before any pixels are touched. The validators check the format pairing, and for rotate,
 * crop and flip the geometry, and then each buffer's own layout through ValidateBufferFormat. A
 * change of EXIF orientation becomes a counter-clockwise rotation plus an optional flip, applied
 * in that order, and OrientBoundingBox moves boxes the same way.
 */
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"

namespace tflite {
namespace task {
namespace vision {
namespace {

using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;

// Bytes per pixel of the single-plane formats; 0 for the others.
int PixelBytes(Format format) {
  switch (format) {
    case Format::kRGBA: return 4;
    case Format::kRGB: return 3;
    case Format::kGRAY: return 1;
    default: return 0;
  }
}

util::Status InvalidDimension(Dimension dimension) {
  return util::InvalidArgumentError(absl::StrFormat("Invalid input dimension: {%d, %d}.",
                                                    dimension.width, dimension.height));
}

util::Status TooLarge(Dimension dimension) {
  return util::InvalidArgumentError(absl::StrFormat("Input dimension {%d, %d} is too large.",
                                                    dimension.width, dimension.height));
}

util::Status CheckPositive(Dimension dimension) {
  if (dimension.width <= 0 || dimension.height <= 0) return InvalidDimension(dimension);
  return util::OkStatus();
}

// The row stride of a packed single-plane image, refused when it does not
// fit the frame buffer's 32-bit stride.
util::StatusOr<int> PackedRowStride(Dimension dimension, int pixel_bytes) {
  if (util::Status status = CheckPositive(dimension); !status.ok()) return status;
  // Computed in 64 bits so a wide image, such as width 600,000,000 at 4 bytes per pixel, is
  // refused rather than wrapping.
  const int64_t row = static_cast<int64_t>(dimension.width) * pixel_bytes;
  if (row > INT32_MAX) return TooLarge(dimension);
  return static_cast<int>(row);
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreatePacked(const uint8_t* input,
                                                          Dimension dimension, Format format,
                                                          Orientation orientation,
                                                          absl::Time timestamp) {
  // Only reached with kRGBA, kRGB or kGRAY, so pixel_bytes is never 0 here.
  const int pixel_bytes = PixelBytes(format);
  util::StatusOr<int> row_stride = PackedRowStride(dimension, pixel_bytes);
  if (!row_stride.ok()) return row_stride.status();
  // One plane with rows packed end to end: a 3-wide kRGBA image gets row stride 12 and pixel
  // stride 4.
  return FrameBuffer::Create({{input, {*row_stride, pixel_bytes}}}, dimension, format,
                             orientation, timestamp);
}

util::Status IncompatibleFormats() {
  return util::InvalidArgumentError("Input and output buffer formats must match.");
}

// An orientation as the transform that shows the stored image upright:
// `turns` quarter turns clockwise, then a left-right mirror when `mirrored`.
struct OrientationTransform {
  bool mirrored;
  int turns;
};

OrientationTransform TransformOf(Orientation orientation) {
  switch (orientation) {
    case Orientation::kTopRight: return {true, 0};
    case Orientation::kBottomRight: return {false, 2};
    case Orientation::kBottomLeft: return {true, 2};
    case Orientation::kLeftTop: return {true, 1};
    case Orientation::kRightTop: return {false, 1};
    case Orientation::kRightBottom: return {true, 3};
    case Orientation::kLeftBottom: return {false, 3};
    // kTopLeft, and any value outside the enum, needs no change.
    default: return {false, 0};
  }
}

}  // namespace

bool IsYuvFormat(Format format) {
  return format == Format::kNV12 || format == Format::kNV21 || format == Format::kYV12 ||
         format == Format::kYV21;
}

util::StatusOr<int64_t> GetBufferByteSize(Dimension dimension, Format format) {
  if (util::Status status = CheckPositive(dimension); !status.ok()) return status;
  const int64_t width = dimension.width, height = dimension.height;
  int64_t size = 0;
  if (IsYuvFormat(format)) {
    const int64_t chroma_width = (width + 1) / 2;
    // Interleaved chroma rows hold 2 * chroma_width bytes.
    if (2 * chroma_width > INT32_MAX) return TooLarge(dimension);
    // For 5 x 3, Y takes 15 bytes and chroma_width is 3, so the total is 15 + ((3 * 4) / 2) * 2 =
    // 27.
    size = width * height + ((chroma_width * (height + 1)) / 2) * 2;
  } else if (const int pixel_bytes = PixelBytes(format); pixel_bytes != 0) {
    // A row that fits a 32-bit stride keeps the size below 2^62.
    util::StatusOr<int> row_stride = PackedRowStride(dimension, pixel_bytes);
    if (!row_stride.ok()) return row_stride.status();
    size = *row_stride * height;
  }
  // A format that is neither YUV nor packed reports a size of 0 rather than an error.
  return size;
}

util::StatusOr<Dimension> GetUvPlaneDimension(Dimension dimension, Format format) {
  if (util::Status status = CheckPositive(dimension); !status.ok()) return status;
  if (!IsYuvFormat(format)) return util::InvalidArgumentError("Input format is not YUV-like.");
  // Rounded up in 64 bits, so width + 1 cannot overflow at INT32_MAX: 5 x 3 gives 3 x 2.
  return Dimension{static_cast<int>((static_cast<int64_t>(dimension.width) + 1) / 2),
                   static_cast<int>((static_cast<int64_t>(dimension.height) + 1) / 2)};
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromRgbaRawBuffer(const uint8_t* input,
                                                                     Dimension dimension,
                                                                     Orientation orientation,
                                                                     absl::Time timestamp) {
  return CreatePacked(input, dimension, Format::kRGBA, orientation, timestamp);
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromRgbRawBuffer(const uint8_t* input,
                                                                    Dimension dimension,
                                                                    Orientation orientation,
                                                                    absl::Time timestamp) {
  return CreatePacked(input, dimension, Format::kRGB, orientation, timestamp);
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromGrayRawBuffer(const uint8_t* input,
                                                                     Dimension dimension,
                                                                     Orientation orientation,
                                                                     absl::Time timestamp) {
  return CreatePacked(input, dimension, Format::kGRAY, orientation, timestamp);
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromYuvRawBuffer(
    const uint8_t* y_plane, const uint8_t* u_plane, const uint8_t* v_plane, Format format,
    Dimension dimension, int row_stride_y, int row_stride_uv, int pixel_stride_uv,
    Orientation orientation, absl::Time timestamp) {
  // Y is always read one byte per pixel. U and V share one stride, which GetYuvDataFromFrameBuffer
  // requires when it gets three planes.
  const FrameBuffer::Stride y_stride = {row_stride_y, 1};
  const FrameBuffer::Stride uv_stride = {row_stride_uv, pixel_stride_uv};
  std::vector<FrameBuffer::Plane> planes;
  // Planes go in stored order, V before U for kNV21 and kYV12. This matches the u_first rule
  // GetYuvDataFromFrameBuffer uses to tell them apart. Pointers and strides are not checked here.
  if (format == Format::kNV21 || format == Format::kYV12) {
    planes = {{y_plane, y_stride}, {v_plane, uv_stride}, {u_plane, uv_stride}};
  } else if (format == Format::kNV12 || format == Format::kYV21) {
    planes = {{y_plane, y_stride}, {u_plane, uv_stride}, {v_plane, uv_stride}};
  } else {
    return util::InvalidArgumentError(
        absl::StrFormat("Input format '%i' is not supported.", static_cast<int>(format)));
  }
  return FrameBuffer::Create(std::move(planes), dimension, format, orientation, timestamp);
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromRawBuffer(const uint8_t* buffer,
                                                                 Dimension dimension,
                                                                 Format format,
                                                                 Orientation orientation,
                                                                 absl::Time timestamp) {
  switch (format) {
    case Format::kNV12:
    case Format::kNV21: {
      if (util::Status status = CheckPositive(dimension); !status.ok()) return status;
      // One plane with row stride equal to the width. GetYuvDataFromFrameBuffer then finds the
      // interleaved chroma width * height bytes in.
      return FrameBuffer::Create({{buffer, {dimension.width, 1}}}, dimension, format,
                                 orientation, timestamp);
    }
    case Format::kYV12:
    case Format::kYV21: {
      util::StatusOr<Dimension> uv = GetUvPlaneDimension(dimension, format);
      if (!uv.ok()) return uv.status();
      // Y, then the first chroma plane, then the second, all packed. For 5 x 3 the chroma planes
      // start at bytes 15 and 21, each 3 x 2 bytes; kYV12 puts V first.
      const uint8_t* first = buffer + static_cast<int64_t>(dimension.width) * dimension.height;
      const uint8_t* second = first + static_cast<int64_t>(uv->width) * uv->height;
      const bool v_first = format == Format::kYV12;
      return CreateFromYuvRawBuffer(buffer, v_first ? second : first, v_first ? first : second,
                                    format, dimension, dimension.width, uv->width, 1,
                                    orientation, timestamp);
    }
    case Format::kRGBA:
    case Format::kRGB:
    case Format::kGRAY:
      return CreatePacked(buffer, dimension, format, orientation, timestamp);
    default:
      // Formats outside the enum are an internal error, not a bad argument.
      return util::InternalError(
          absl::StrFormat("Format %i is not supported.", static_cast<int>(format)));
  }
}

util::Status ValidateBufferPlaneMetadata(const FrameBuffer& buffer) {
  if (buffer.plane_count() < 1) {
    return util::InvalidArgumentError("Plane count must be at least 1.");
  }
  // Every plane needs a pointer and strides of at least 1; the plane count is bounded only from
  // below.
  for (int i = 0; i < buffer.plane_count(); ++i) {
    const FrameBuffer::Plane plane = buffer.plane(i);
    if (plane.buffer == nullptr || plane.stride.row_stride_bytes < 1 ||
        plane.stride.pixel_stride_bytes < 1) {
      return util::InvalidArgumentError("Invalid stride information.");
    }
  }
  return util::OkStatus();
}

util::Status ValidateBufferFormat(const FrameBuffer& buffer) {
  const Dimension dimension = buffer.dimension();
  switch (buffer.format()) {
    case Format::kGRAY:
    case Format::kRGB:
    case Format::kRGBA: {
      if (buffer.plane_count() != 1) {
        return util::InvalidArgumentError(
            "Plane count must be 1 for grayscale and RGB[a] buffers.");
      }
      const int pixel_bytes = PixelBytes(buffer.format());
      const FrameBuffer::Stride stride = buffer.plane(0).stride;
      // The pixel stride must equal the format's bytes per pixel, and rows must cover width *
      // bytes, compared in 64 bits.
      if (stride.pixel_stride_bytes != pixel_bytes ||
          stride.row_stride_bytes < static_cast<int64_t>(dimension.width) * pixel_bytes) {
        return util::InvalidArgumentError("Invalid stride information.");
      }
      break;
    }
    case Format::kNV12:
    case Format::kNV21:
    case Format::kYV12:
    case Format::kYV21:
      // YUV strides are left to GetYuvDataFromFrameBuffer; only the shared checks below apply.
      break;
    default:
      return util::InternalError(absl::StrFormat("Unsupported buffer format: %i.",
                                                 static_cast<int>(buffer.format())));
  }
  // Runs after the format checks, so a packed buffer with two planes reports its plane count even
  // when its size is also bad.
  if (util::Status status = CheckPositive(dimension); !status.ok()) return status;
  return ValidateBufferPlaneMetadata(buffer);
}

util::Status ValidateBufferFormats(const FrameBuffer& buffer1, const FrameBuffer& buffer2) {
  // Stops at the first failure, so an error in buffer1 hides any error in buffer2.
  if (util::Status status = ValidateBufferFormat(buffer1); !status.ok()) return status;
  return ValidateBufferFormat(buffer2);
}

bool AreBufferFormatsCompatible(const FrameBuffer& buffer1, const FrameBuffer& buffer2) {
  const Format a = buffer1.format(), b = buffer2.format();
  // RGBA and RGB pair either way, any YUV format pairs with any other, and kGRAY pairs only with
  // kGRAY.
  switch (a) {
    case Format::kRGBA:
    case Format::kRGB:
      return b == Format::kRGBA || b == Format::kRGB;
    case Format::kNV12:
    case Format::kNV21:
    case Format::kYV12:
    case Format::kYV21:
      return IsYuvFormat(b);
    default:
      return a == b;
  }
}

util::Status ValidateResizeBufferInputs(const FrameBuffer& buffer,
                                        const FrameBuffer& output_buffer) {
  const Format in = buffer.format(), out = output_buffer.format();
  bool valid;
  // Stricter than AreBufferFormatsCompatible: only kRGBA may change format, and only to kRGB.
  // Every other input, YUV included, must keep its exact format.
  switch (in) {
    case Format::kRGBA:
      valid = out == Format::kRGBA || out == Format::kRGB;
      break;
    case Format::kGRAY:
    case Format::kRGB:
    case Format::kNV12:
    case Format::kNV21:
    case Format::kYV12:
    case Format::kYV21:
      valid = in == out;
      break;
    default:
      return util::InternalError(
          absl::StrFormat("Unsupported buffer format: %i.", static_cast<int>(in)));
  }
  if (!valid) return IncompatibleFormats();
  return ValidateBufferFormats(buffer, output_buffer);
}

util::Status ValidateRotateBufferInputs(const FrameBuffer& buffer,
                                        const FrameBuffer& output_buffer, int angle_deg) {
  if (!AreBufferFormatsCompatible(buffer, output_buffer)) return IncompatibleFormats();
  // Accepts only 90, 180 and 270.
  if (angle_deg <= 0 || angle_deg >= 360 || angle_deg % 90 != 0) {
    return util::InvalidArgumentError(
        "Rotation angle must be between 0 and 360, in multiples of 90 degrees.");
  }
  const Dimension in = buffer.dimension();
  // A quarter turn exchanges the sides: a 640 x 480 input needs a 480 x 640 output at 90 or 270
  // degrees.
  const Dimension expected = angle_deg == 180 ? in : in.Swapped();
  if (output_buffer.dimension() != expected) {
    return util::InvalidArgumentError("Output buffer has invalid dimensions for rotation.");
  }
  return ValidateBufferFormats(buffer, output_buffer);
}

util::Status ValidateCropBufferInputs(const FrameBuffer& buffer,
                                      const FrameBuffer& output_buffer, int x0, int y0, int x1,
                                      int y1) {
  if (!AreBufferFormatsCompatible(buffer, output_buffer)) return IncompatibleFormats();
  const Dimension in = buffer.dimension();
  // Corners are inclusive: on a 5-wide image x1 is at most 4, and x0 == x1 selects one column. The
  // output size is not compared with the crop here.
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= in.width || y1 >= in.height) {
    return util::InvalidArgumentError("Invalid crop coordinates.");
  }
  return ValidateBufferFormats(buffer, output_buffer);
}

util::Status ValidateFlipBufferInputs(const FrameBuffer& buffer,
                                      const FrameBuffer& output_buffer) {
  if (!AreBufferFormatsCompatible(buffer, output_buffer)) return IncompatibleFormats();
  if (buffer.dimension() != output_buffer.dimension()) {
    return util::InvalidArgumentError("Input and output buffers must have the same dimensions.");
  }
  return ValidateBufferFormats(buffer, output_buffer);
}

util::Status ValidateConvertFormats(Format from_format, Format to_format) {
  // Only a change of format is accepted. kGRAY converts to nothing, and kRGB to anything but
  // kRGBA. kRGBA and the YUV formats convert to any other format.
  if (from_format == to_format) return util::InvalidArgumentError("Formats must be different.");
  switch (from_format) {
    case Format::kGRAY:
      return util::InvalidArgumentError("Grayscale format does not convert to other formats.");
    case Format::kRGB:
      if (to_format == Format::kRGBA) {
        return util::InvalidArgumentError("RGB format does not convert to RGBA");
      }
      return util::OkStatus();
    case Format::kRGBA:
    case Format::kNV12:
    case Format::kNV21:
    case Format::kYV12:
    case Format::kYV21:
      return util::OkStatus();
    default:
      return util::InternalError(
          absl::StrFormat("Unsupported buffer format: %i.", static_cast<int>(from_format)));
  }
}

OrientParams GetOrientParams(Orientation from_orientation, Orientation to_orientation) {
  // With C a quarter turn clockwise and H a left-right mirror, an
  // orientation shows upright through H^mirrored * C^turns (C applied
  // first). Going from one stored form to the other is to^-1 * from. Without
  // a change of mirroring that is C^(from.turns - to.turns): a
  // counter-clockwise turn by to.turns - from.turns quarters. With one it is
  // H * C^(from.turns + to.turns), since H * C = C^-1 * H; and H equals the
  // top-bottom mirror V after a half turn, so it is also
  // V * C^(from.turns + to.turns + 2).
  const OrientationTransform from = TransformOf(from_orientation);
  const OrientationTransform to = TransformOf(to_orientation);
  if (from.mirrored == to.mirrored) {
    // Same mirroring leaves only a rotation. From kRightTop {false, 1} to kTopLeft {false, 0}
    // gives (0 - 1 + 4) % 4 = 3, a 270-degree counter-clockwise turn.
    return {((to.turns - from.turns + 4) % 4) * 90, absl::nullopt};
  }
  // from.turns + to.turns is at most 6, so 8 minus it stays positive before the modulo.
  const int horizontal_turns = (8 - from.turns - to.turns) % 4;  // counter-clockwise
  if (horizontal_turns == 0) return {0, OrientParams::FlipType::kHorizontal};
  // From kLeftTop {true, 1} to kTopLeft {false, 0}: 7 % 4 = 3, which is not 0. The result is a
  // 90-degree counter-clockwise turn, then a vertical flip; together they transpose the image.
  return {((horizontal_turns + 2) % 4) * 90, OrientParams::FlipType::kVertical};
}

bool RequireDimensionSwap(Orientation from_orientation, Orientation to_orientation) {
  const int angle = GetOrientParams(from_orientation, to_orientation).rotation_angle_deg;
  // A 90 or 270 degree result exchanges the output's width and height; 180 degrees and flips keep
  // them.
  return angle == 90 || angle == 270;
}

BoundingBox OrientBoundingBox(const BoundingBox& from_box, Orientation from_orientation,
                              Orientation to_orientation, Dimension from_dimension) {
  const OrientParams params = GetOrientParams(from_orientation, to_orientation);
  const int64_t x = from_box.origin_x(), y = from_box.origin_y();
  const int64_t w = from_box.width(), h = from_box.height();
  int64_t width = from_dimension.width, height = from_dimension.height;
  // A counter-clockwise turn takes the pixel (px, py) of a width x height
  // image to (py, width - 1 - px) for 90 degrees, (width - 1 - px,
  // height - 1 - py) for 180 and (height - 1 - py, px) for 270.
  int64_t to_x = x, to_y = y, to_w = w, to_h = h;
  // The rotation uses the source size, then width and height are exchanged so the flip below works
  // in the rotated image. For a 100 x 50 image and a 20 x 10 box at (10, 5) turned 90 degrees,
  // to_x = 5 and to_y = 100 - 10 - 20 = 70. The box becomes 10 x 20 in a 50 x 100 image.
  switch (params.rotation_angle_deg) {
    case 90:
      to_x = y, to_y = width - x - w, to_w = h, to_h = w;
      std::swap(width, height);
      break;
    case 180:
      to_x = width - x - w, to_y = height - y - h;
      break;
    case 270:
      to_x = height - y - h, to_y = x, to_w = h, to_h = w;
      std::swap(width, height);
      break;
    default:
      break;
  }
  // Flips come after the rotation, matching the order GetOrientParams assumes.
  if (params.flip == OrientParams::FlipType::kHorizontal) to_x = width - to_x - to_w;
  if (params.flip == OrientParams::FlipType::kVertical) to_y = height - to_y - to_h;
  BoundingBox to_box;
  // Coordinates are worked out in 64 bits and narrowed to 32 bits only here.
  to_box.set_origin_x(static_cast<int32_t>(to_x));
  to_box.set_origin_y(static_cast<int32_t>(to_y));
  to_box.set_width(static_cast<int32_t>(to_w));
  to_box.set_height(static_cast<int32_t>(to_h));
  return to_box;
}

}  // namespace vision
}  // namespace task
}  // namespace tflite
