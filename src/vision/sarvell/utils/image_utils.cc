#include "vision/sarvell/utils/image_utils.h"

#include <cstdint>
#include <utility>

#include "absl/strings/str_format.h"
#include "absl/strings/substitute.h"
#include "absl/time/clock.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "util/task/status_macros.h"
#include "vision/sarvell/utils/frame_buffer_utils.h"

namespace sarvell {
namespace {

using ::tflite::task::vision::FrameBuffer;
using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;

// Indexed by colour space; GRAY16 has no format.
constexpr Format kFormats[8] = {Format::kRGBA, Format::kNV21, Format::kRGB,
                                Format::kGRAY, static_cast<Format>(7), Format::kNV12,
                                Format::kYV12, Format::kYV21};
// Indexed by format.
constexpr ColorSpace kColorSpaces[7] = {RGBA, RGB, NV12, NV21, YV12, YV21, GRAY};

bool IsUpright(const ImageMetadata& metadata) {
  return metadata.rotation() == ROTATION_0 && !metadata.horizontal_flip();
}

bool TurnsQuarter(const ImageMetadata& metadata) {
  return metadata.rotation() == ROTATION_90 || metadata.rotation() == ROTATION_270;
}

// The input at a given size, in the metadata's format and orientation.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromImageMetadata(
    const uint8_t* pixels, const ImageMetadata& metadata, int width, int height) {
  ASSIGN_OR_RETURN(const Format format, FormatFromImageMetadata(metadata));
  return tflite::task::vision::CreateFromRawBuffer(
      pixels, {width, height}, format, OrientationFromImageMetadata(metadata), absl::Now());
}

// An upright frame buffer of the metadata's size, turned for quarter turns.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateRotatedRawBuffer(
    const uint8_t* pixels, const ImageMetadata& metadata, Format format) {
  Dimension size = {metadata.width(), metadata.height()};
  if (TurnsQuarter(metadata)) size.Swap();
  return tflite::task::vision::CreateFromRawBuffer(pixels, size, format, Orientation::kTopLeft,
                                                   absl::Now());
}

// A new zero-filled array for a packed image of `size` in `format`.
util::StatusOr<std::unique_ptr<uint8_t[]>> AllocateImage(Dimension size, Format format) {
  ASSIGN_OR_RETURN(const int64_t bytes, tflite::task::vision::GetBufferByteSize(size, format));
  return AllocateZeroed(bytes);
}

std::unique_ptr<FrameBufferUtils> MakeUtils() {
  return FrameBufferUtils::Create(FrameBufferUtils::ProcessEngine::kVImage);
}

}  // namespace

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromImageMetadata(
    const uint8_t* pixels, const ImageMetadata& metadata, absl::Time timestamp) {
  ASSIGN_OR_RETURN(const Format format, FormatFromImageMetadata(metadata));
  return tflite::task::vision::CreateFromRawBuffer(pixels, {metadata.width(), metadata.height()},
                                                   format, OrientationFromImageMetadata(metadata),
                                                   timestamp);
}

util::StatusOr<Format> FormatFromImageMetadata(const ImageMetadata& metadata) {
  const int color_space = metadata.color_space();
  if (color_space < 0 || color_space >= 8 || ((0xEF >> color_space) & 1) == 0) {
    return util::InvalidArgumentError(absl::Substitute(
        "Input colorspace '$0' is not supported by FrameBuffer.", color_space));
  }
  return kFormats[color_space];
}

Orientation OrientationFromImageMetadata(const ImageMetadata& metadata) {
  return GetOrientationFromRotationAndHorizontalFlip(metadata.rotation(),
                                                     metadata.horizontal_flip());
}

Orientation GetOrientationFromRotationAndHorizontalFlip(Rotation rotation,
                                                        bool horizontal_flip) {
  const int flip = horizontal_flip ? 1 : 0;
  switch (rotation) {
    case ROTATION_90: return static_cast<Orientation>(8 - flip);
    case ROTATION_180: return static_cast<Orientation>(3 + flip);
    case ROTATION_270: return static_cast<Orientation>(6 - flip);
    default: return static_cast<Orientation>(1 + flip);
  }
}

Format GetFrameBufferFormatFromColorSpace(ColorSpace color_space) {
  const int value = color_space;
  if (value < 0 || value >= 8) return static_cast<Format>(7);
  return kFormats[value];
}

util::StatusOr<ColorSpace> GetColorSpaceFromFrameBufferFormat(Format format) {
  const int value = static_cast<int>(format);
  if (value < 0 || value > 6) {
    return util::InternalError(absl::Substitute(
        "Unknown format is not supported. Input format '$0' is not supported by ColorSpace.",
        value));
  }
  return kColorSpaces[value];
}

util::StatusOr<ImageMetadata> GetImageMetadataFromFrameBuffer(const FrameBuffer* frame_buffer) {
  ASSIGN_OR_RETURN(const ColorSpace color_space,
                   GetColorSpaceFromFrameBufferFormat(frame_buffer->format()));
  ImageMetadata metadata;
  metadata.set_width(frame_buffer->dimension().width);
  metadata.set_height(frame_buffer->dimension().height);
  metadata.set_color_space(color_space);
  metadata.set_timestamp_us(absl::ToUnixMicros(frame_buffer->timestamp()));
  // Rotation and flip of orientations 1 to 8.
  static constexpr Rotation kRotations[8] = {ROTATION_0,   ROTATION_0,   ROTATION_180,
                                             ROTATION_180, ROTATION_270, ROTATION_270,
                                             ROTATION_90,  ROTATION_90};
  static constexpr bool kFlips[8] = {false, true, false, true, true, false, true, false};
  const int orientation = static_cast<int>(frame_buffer->orientation());
  if (orientation >= 1 && orientation <= 8) {
    metadata.set_rotation(kRotations[orientation - 1]);
    metadata.set_horizontal_flip(kFlips[orientation - 1]);
  }
  return metadata;
}

util::StatusOr<Format> GetYUVImageFormat(const uint8_t* u, const uint8_t* v,
                                         int pixel_stride_uv) {
  const uintptr_t u_address = reinterpret_cast<uintptr_t>(u);
  const uintptr_t v_address = reinterpret_cast<uintptr_t>(v);
  if (pixel_stride_uv == 2 && (u_address == v_address + 1 || v_address == u_address + 1)) {
    return u_address > v_address ? Format::kNV21 : Format::kNV12;
  }
  if (pixel_stride_uv == 1) return u_address > v_address ? Format::kYV12 : Format::kYV21;
  return util::InvalidArgumentError("Unsupported YUV memory layout for FrameBuffer");
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromYuvData(
    const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
    int row_stride_y, int row_stride_uv, int pixel_stride_uv, Orientation orientation,
    absl::Time timestamp) {
  ASSIGN_OR_RETURN(const Format format, GetYUVImageFormat(u, v, pixel_stride_uv));
  return tflite::task::vision::CreateFromYuvRawBuffer(y, u, v, format, {width, height},
                                                      row_stride_y, row_stride_uv,
                                                      pixel_stride_uv, orientation, timestamp);
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromYuvData(
    const uint8_t* y, const uint8_t* u, const uint8_t* v, int row_stride_y, int row_stride_uv,
    int pixel_stride_uv, const ImageMetadata& metadata, absl::Time timestamp) {
  ASSIGN_OR_RETURN(const Format format, FormatFromImageMetadata(metadata));
  if (!tflite::task::vision::IsYuvFormat(format)) {
    return util::InvalidArgumentError(
        "The metadata color_space is not in the supported YUV formats.");
  }
  return tflite::task::vision::CreateFromYuvRawBuffer(
      y, u, v, format, {metadata.width(), metadata.height()}, row_stride_y, row_stride_uv,
      pixel_stride_uv, OrientationFromImageMetadata(metadata), timestamp);
}

util::Status PreprocessInputImageToRGB(const uint8_t* pixels, const ImageMetadata& metadata,
                                       const BoundingBox& box, int width, int height,
                                       std::unique_ptr<uint8_t[]>* output_bytes) {
  if (metadata.color_space() == GRAY || metadata.color_space() == GRAY16) {
    return util::InvalidArgumentError("Input format not supported.");
  }
  const std::unique_ptr<FrameBufferUtils> utils = MakeUtils();
  ASSIGN_OR_RETURN(const Format format, FormatFromImageMetadata(metadata));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> input,
                   CreateFromImageMetadata(pixels, metadata, metadata.width(), metadata.height()));
  ASSIGN_OR_RETURN(std::unique_ptr<uint8_t[]> crop_bytes, AllocateImage({width, height}, format));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> crop,
                   CreateFromImageMetadata(crop_bytes.get(), metadata, width, height));
  const int64_t x1 = static_cast<int64_t>(box.origin_x()) + box.width() - 1;
  const int64_t y1 = static_cast<int64_t>(box.origin_y()) + box.height() - 1;
  if (x1 < INT32_MIN || x1 > INT32_MAX || y1 < INT32_MIN || y1 > INT32_MAX) {
    return util::InvalidArgumentError("Invalid crop coordinates.");
  }
  RETURN_IF_ERROR(utils->Crop(*input, box.origin_x(), box.origin_y(), static_cast<int>(x1),
                              static_cast<int>(y1), crop.get()));

  std::unique_ptr<uint8_t[]> rgb_bytes;
  std::unique_ptr<FrameBuffer> converted;
  const FrameBuffer* rgb = crop.get();
  if (format == Format::kRGB) {
    rgb_bytes = std::move(crop_bytes);
  } else {
    ASSIGN_OR_RETURN(rgb_bytes, AllocateImage({width, height}, Format::kRGB));
    ASSIGN_OR_RETURN(converted, tflite::task::vision::CreateFromRgbRawBuffer(
                                    rgb_bytes.get(), {width, height},
                                    OrientationFromImageMetadata(metadata), absl::Now()));
    RETURN_IF_ERROR(utils->Convert(*crop, converted.get()));
    rgb = converted.get();
  }
  if (IsUpright(metadata)) {
    *output_bytes = std::move(rgb_bytes);
    return util::OkStatus();
  }
  Dimension upright_size = {width, height};
  if (TurnsQuarter(metadata)) upright_size.Swap();
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(upright_size, Format::kRGB));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> upright,
                   tflite::task::vision::CreateFromRawBuffer(output_bytes->get(), upright_size,
                                                             Format::kRGB, Orientation::kTopLeft,
                                                             absl::Now()));
  return utils->Orient(*rgb, upright.get());
}

util::Status PreprocessInputImage(const uint8_t* pixels, const ImageMetadata& metadata,
                                  std::unique_ptr<uint8_t[]>* output_bytes,
                                  ColorSpace* output_color_space) {
  const Dimension size = {metadata.width(), metadata.height()};
  std::unique_ptr<FrameBuffer> input;
  std::unique_ptr<uint8_t[]> rgb_bytes;
  std::unique_ptr<FrameBuffer> converted;
  const FrameBuffer* image = nullptr;
  const std::unique_ptr<FrameBufferUtils> utils = MakeUtils();
  switch (metadata.color_space()) {
    case NV21:
    case GRAY:
      *output_color_space = GRAY;
      return PreprocessInputImageToGrayscale(pixels, metadata, output_bytes);
    case RGB: {
      if (IsUpright(metadata)) {
        *output_color_space = RGB;
        return util::OkStatus();
      }
      ASSIGN_OR_RETURN(input, CreateFromImageMetadata(pixels, metadata, size.width, size.height));
      *output_color_space = RGB;
      image = input.get();
      break;
    }
    case RGBA: {
      ASSIGN_OR_RETURN(input, CreateFromImageMetadata(pixels, metadata, size.width, size.height));
      ASSIGN_OR_RETURN(rgb_bytes, AllocateImage(size, Format::kRGB));
      ASSIGN_OR_RETURN(converted, tflite::task::vision::CreateFromRgbRawBuffer(
                                      rgb_bytes.get(), size,
                                      OrientationFromImageMetadata(metadata), absl::Now()));
      RETURN_IF_ERROR(utils->Convert(*input, converted.get()));
      *output_color_space = RGB;
      if (IsUpright(metadata)) {
        *output_bytes = std::move(rgb_bytes);
        return util::OkStatus();
      }
      image = converted.get();
      break;
    }
    default:
      return util::InternalError("Failed on unsupported format.");
  }
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(size, Format::kRGB));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> upright,
                   CreateRotatedRawBuffer(output_bytes->get(), metadata, Format::kRGB));
  return utils->Orient(*image, upright.get());
}

util::Status PreprocessInputImageToGrayscale(const uint8_t* pixels,
                                             const ImageMetadata& metadata,
                                             std::unique_ptr<uint8_t[]>* output_bytes) {
  const ColorSpace color_space = metadata.color_space();
  if ((color_space == NV21 || color_space == GRAY) && IsUpright(metadata)) {
    return util::OkStatus();
  }
  const Dimension size = {metadata.width(), metadata.height()};
  const std::unique_ptr<FrameBufferUtils> utils = MakeUtils();
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> input,
                   CreateFromImageMetadata(pixels, metadata, size.width, size.height));
  std::unique_ptr<uint8_t[]> gray_bytes;
  std::unique_ptr<FrameBuffer> converted;
  const FrameBuffer* image = input.get();
  if (color_space != GRAY) {
    ASSIGN_OR_RETURN(gray_bytes, AllocateImage(size, Format::kGRAY));
    ASSIGN_OR_RETURN(converted, tflite::task::vision::CreateFromGrayRawBuffer(
                                    gray_bytes.get(), size,
                                    OrientationFromImageMetadata(metadata), absl::Now()));
    RETURN_IF_ERROR(utils->Convert(*input, converted.get()));
    image = converted.get();
  }
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(size, Format::kGRAY));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> upright,
                   CreateRotatedRawBuffer(output_bytes->get(), metadata, Format::kGRAY));
  return utils->Orient(*image, upright.get());
}

util::Status ConvertInputImageToRGB(const uint8_t* pixels, const ImageMetadata& metadata,
                                    std::unique_ptr<uint8_t[]>* output_bytes) {
  if (metadata.color_space() == RGB) {
    output_bytes->reset();
    return util::OkStatus();
  }
  const Dimension size = {metadata.width(), metadata.height()};
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> input,
                   CreateFromImageMetadata(pixels, metadata, size.width, size.height));
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(size, Format::kRGB));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> rgb,
                   tflite::task::vision::CreateFromRgbRawBuffer(
                       output_bytes->get(), size, OrientationFromImageMetadata(metadata),
                       absl::Now()));
  return MakeUtils()->Convert(*input, rgb.get());
}

std::pair<float, float> ReverseTransformPointCoordinates(Rotation rotation, bool horizontal_flip,
                                                         float x, float y, int width,
                                                         int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (horizontal_flip) x = w - x;
  switch (rotation) {
    case ROTATION_90: return {h - y, x};
    case ROTATION_180: return {w - x, h - y};
    case ROTATION_270: return {y, w - x};
    default: return {x, y};
  }
}

BoundingBoxF ReverseTransformBoundingBoxCoordinate(Rotation rotation, bool horizontal_flip,
                                                   const BoundingBoxF& box, int width,
                                                   int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  BoundingBoxF result = box;
  if (horizontal_flip) result.set_origin_x(w - (box.origin_x() + box.width()));
  if (rotation == ROTATION_0) return result;
  const float x = result.origin_x(), y = result.origin_y();
  const float bw = result.width(), bh = result.height();
  switch (rotation) {
    case ROTATION_90:
      result.set_origin_x(h - bh - y);
      result.set_origin_y(x);
      result.set_width(bh);
      result.set_height(bw);
      break;
    case ROTATION_180:
      result.set_origin_x(w - bw - x);
      result.set_origin_y(h - bh - y);
      result.set_width(bw);
      result.set_height(bh);
      break;
    default:
      result.set_origin_x(y);
      result.set_origin_y(w - bw - x);
      result.set_width(bh);
      result.set_height(bw);
      break;
  }
  return result;
}

}  // namespace sarvell
