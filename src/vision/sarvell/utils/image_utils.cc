/*
 * Bridges ImageMetadata records, raw pixel arrays and the ombrel_vision gray, RGB and YUV image
 * buffers to tflite FrameBuffer views, and runs crops, resizes, colour conversions, rotations and
 * flips through FrameBufferUtils objects made by MakeUtils. Metadata becomes a FrameBuffer format
 * through kFormats and an orientation from its rotation and flip, and
 * GetImageMetadataFromFrameBuffer inverts both. The preprocessing entry points wrap the caller's
 * pixels, convert and crop as needed, then orient into a newly allocated upright array handed back
 * through output_bytes; when no work is needed some return success without writing it. Buffer
 * operations first allocate a destination, refusing sizes the packed-format byte count refuses,
 * then wrap source and destination and run one Operation on them.
 */
#include "vision/sarvell/utils/image_utils.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "absl/strings/substitute.h"
#include "absl/time/clock.h"
#include "libyuv/convert_argb.h"
#include "libyuv/planar_functions.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "util/task/status_macros.h"
#include "vision/sarvell/utils/frame_buffer_utils.h"

namespace sarvell {
namespace {

using ::tflite::task::vision::FrameBuffer;
using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;
using ::ombrel_vision::image::GrayBuffer;
using ::ombrel_vision::image::ImageDescriptor;
using ::ombrel_vision::image::RgbBuffer;
using ::ombrel_vision::image::YuvBuffer;

// Indexed by colour space; GRAY16 has no format.
constexpr Format kFormats[8] = {Format::kRGBA, Format::kNV21, Format::kRGB,
                                Format::kGRAY, static_cast<Format>(7), Format::kNV12,
                                Format::kYV12, Format::kYV21};
// Indexed by format.
constexpr ColorSpace kColorSpaces[7] = {RGBA, RGB, NV12, NV21, YV12, YV21, GRAY};

// True only with no turn and no mirror, the one case where the preprocessing functions can skip
// orienting.
bool IsUpright(const ImageMetadata& metadata) {
  return metadata.rotation() == ROTATION_0 && !metadata.horizontal_flip();
}

// Only ROTATION_90 and ROTATION_270 exchange width and height; ROTATION_180 keeps them.
bool TurnsQuarter(Rotation rotation) {
  return rotation == ROTATION_90 || rotation == ROTATION_270;
}

bool TurnsQuarter(const ImageMetadata& metadata) { return TurnsQuarter(metadata.rotation()); }

// The input at a given size, in the metadata's format and orientation.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromImageMetadata(
    const uint8_t* pixels, const ImageMetadata& metadata, int width, int height) {
  // Unlike the public overload, the size comes from the caller so the same metadata can describe a
  // crop of another size, and the timestamp is always now.
  ASSIGN_OR_RETURN(const Format format, FormatFromImageMetadata(metadata));
  return tflite::task::vision::CreateFromRawBuffer(
      pixels, {width, height}, format, OrientationFromImageMetadata(metadata), absl::Now());
}

// An upright frame buffer of the metadata's size, turned for quarter turns.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateRotatedRawBuffer(
    const uint8_t* pixels, const ImageMetadata& metadata, Format format) {
  // Example: 640 × 480 metadata with ROTATION_270 gives a 480 × 640 buffer; its orientation is
  // top-left because the turned pixels are written upright.
  Dimension size = {metadata.width(), metadata.height()};
  if (TurnsQuarter(metadata)) size.Swap();
  return tflite::task::vision::CreateFromRawBuffer(pixels, size, format, Orientation::kTopLeft,
                                                   absl::Now());
}

// A new zero-filled array for a packed image of `size` in `format`.
util::StatusOr<std::unique_ptr<uint8_t[]>> AllocateImage(Dimension size, Format format) {
  // A size or format the byte count refuses fails here, before anything is allocated.
  ASSIGN_OR_RETURN(const int64_t bytes, tflite::task::vision::GetBufferByteSize(size, format));
  return AllocateZeroed(bytes);
}

// Each call makes a new utils object on the kVImage engine, so no state is shared between calls.
std::unique_ptr<FrameBufferUtils> MakeUtils() {
  return FrameBufferUtils::Create(FrameBufferUtils::ProcessEngine::kVImage);
}

// Frame buffers over image buffers' pixels (orientation upright, timestamp
// now), with the strides of their descriptors.

FrameBuffer::Plane PlaneOf(const ImageDescriptor& descriptor) {
  // The plane's stride pair is row stride then pixel stride: dim(1) steps between rows and dim(0)
  // between pixels.
  return {descriptor.data(), {descriptor.dim(1).stride(), descriptor.dim(0).stride()}};
}

Format FormatOf(const RgbBuffer& rgb) {
  // Four channels are taken as RGBA, any other count as RGB.
  return rgb.channels() == 4 ? Format::kRGBA : Format::kRGB;
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromGrayBuffer(const GrayBuffer& gray) {
  return FrameBuffer::Create({PlaneOf(gray.buffer())}, {gray.width(), gray.height()},
                             Format::kGRAY, Orientation::kTopLeft, absl::Now());
}

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromRgbBuffer(const RgbBuffer& rgb) {
  return FrameBuffer::Create({PlaneOf(rgb.buffer())}, {rgb.width(), rgb.height()}, FormatOf(rgb),
                             Orientation::kTopLeft, absl::Now());
}

// The Y plane and the interleaved chroma. The chroma rows are read from the
// descriptor: an NV21 buffer of odd width has rows of width + 1 bytes.
// Chroma that is not in V, U pairs would be read wrongly, and U, V pairs
// one byte past their end.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromNV21YuvBuffer(const YuvBuffer& yuv) {
  const ImageDescriptor& uv = yuv.uv_buffer();
  if (uv.dimensions() != 3 || uv.dim(0).stride() != 2 || uv.dim(2).stride() != 1) {
    return util::InvalidArgumentError("The YUV buffer's chroma is not in V, U pairs.");
  }
  return FrameBuffer::Create({PlaneOf(yuv.y_buffer()), PlaneOf(uv)},
                             {yuv.width(), yuv.height()}, Format::kNV21, Orientation::kTopLeft,
                             absl::Now());
}

// These overloads let Run pick the wrapper from the buffer type; a YuvBuffer is always wrapped as
// NV21.
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromImageBuffer(const GrayBuffer& gray) {
  return CreateFromGrayBuffer(gray);
}
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromImageBuffer(const RgbBuffer& rgb) {
  return CreateFromRgbBuffer(rgb);
}
util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromImageBuffer(const YuvBuffer& yuv) {
  return CreateFromNV21YuvBuffer(yuv);
}

// New owning destinations, their sizes refused as packed images of their
// format are refused.

util::StatusOr<GrayBuffer> NewGrayBuffer(Dimension size) {
  RETURN_IF_ERROR(tflite::task::vision::GetBufferByteSize(size, Format::kGRAY).status());
  return GrayBuffer(size.width, size.height);
}

util::StatusOr<RgbBuffer> NewRgbBuffer(Dimension size, bool alpha) {
  RETURN_IF_ERROR(
      tflite::task::vision::GetBufferByteSize(size, alpha ? Format::kRGBA : Format::kRGB)
          .status());
  return RgbBuffer(size.width, size.height, alpha);
}

util::StatusOr<YuvBuffer> NewNv21Buffer(Dimension size) {
  RETURN_IF_ERROR(tflite::task::vision::GetBufferByteSize(size, Format::kNV21).status());
  // The destination is always NV21, whatever the layout of the buffer it is filled from.
  return YuvBuffer(size.width, size.height, YuvBuffer::kNV21);
}

Dimension SizeOf(const GrayBuffer& gray) { return {gray.width(), gray.height()}; }
Dimension SizeOf(const RgbBuffer& rgb) { return {rgb.width(), rgb.height()}; }
Dimension SizeOf(const YuvBuffer& yuv) { return {yuv.width(), yuv.height()}; }

// The half-size conversion of a YUV buffer into `rgb` (its size, 3 or 4
// channels): each pixel takes the top-left Y sample of its 2 x 2 block and the
// block's own chroma sample, with the BT.601 video-range arithmetic of the
// full-size conversion. That conversion runs libyuv on 4:2:0 planes; here
// every pixel has a chroma sample of its own, so the same arithmetic runs in
// libyuv's 4:4:4 form, a row at a time. Any chroma layout is read. False when
// the buffer has no pixels, no two-channel chroma or too few samples.
bool ConvertHalfSize(const YuvBuffer& yuv, RgbBuffer* rgb) {
  const ImageDescriptor& y_plane = yuv.y_buffer();
  const ImageDescriptor& uv = yuv.uv_buffer();
  const int width = rgb->width(), height = rgb->height();
  // Sampled Y columns are 0, 2, …, 2·(width−1), so the Y plane needs at least 2·width−1 columns,
  // and likewise rows; width 321 needs 641 Y columns. The chroma needs exactly two channels and at
  // least width × height samples.
  if (y_plane.data() == nullptr || uv.data() == nullptr || uv.dimensions() != 3 ||
      y_plane.dimensions() != 2 || uv.dim(2).extent() != 2 || uv.dim(0).extent() < width ||
      uv.dim(1).extent() < height || y_plane.dim(0).extent() < 2 * width - 1 ||
      y_plane.dim(1).extent() < 2 * height - 1) {
    return false;
  }
  const int64_t y_stride = y_plane.dim(1).stride();
  // pixel is the step between chroma samples of one row, row the step between chroma rows, and
  // channel the signed step from a V byte to its U byte.
  const int64_t pixel = uv.dim(0).stride(), row = uv.dim(1).stride();
  const int64_t channel = uv.dim(2).stride();  // from V to U
  // Scratch rows reused for every output row: the subsampled luma, and U and V whenever they must
  // be gathered.
  std::vector<uint8_t> luma(width), u(width), v(width);
  const int out_stride = rgb->buffer().dim(1).stride();
  for (int y = 0; y < height; ++y) {
    // Output row y reads Y row 2y and chroma row y, taking the top-left Y sample of each 2 × 2
    // block.
    const uint8_t* y_row = y_plane.data() + 2 * y * y_stride;
    for (int x = 0; x < width; ++x) luma[x] = y_row[2 * x];
    const uint8_t* v_row = uv.data() + y * row;
    const uint8_t* u_row = v_row + channel;
    const uint8_t* u_plane = u.data();
    const uint8_t* v_plane = v.data();
    // A pixel step of 1 means the U and V rows are already contiguous runs, so they are read in
    // place without copying.
    if (pixel == 1) {
      u_plane = u_row;
      v_plane = v_row;
    } else if (pixel == 2 && channel == 1) {
      // Interleaved V, U pairs: the split writes the first byte of each pair to v and the second
      // to u.
      libyuv::SplitUVPlane(v_row, 0, v.data(), 0, u.data(), 0, width, 1);
    } else if (pixel == 2 && channel == -1) {
      // Interleaved U, V pairs: the split starts at u_row, one byte before v_row.
      libyuv::SplitUVPlane(u_row, 0, u.data(), 0, v.data(), 0, width, 1);
    } else {
      // Any other steps are gathered one sample at a time.
      for (int x = 0; x < width; ++x) {
        v[x] = v_row[x * pixel];
        u[x] = u_row[x * pixel];
      }
    }
    // y is widened to 64 bits so the row offset is multiplied without int overflow.
    uint8_t* out = rgb->buffer().data() + int64_t{y} * out_stride;
    // In libyuv's naming ABGR writes the bytes R, G, B, A and RAW writes R, G, B, so both outputs
    // hold RGB-ordered pixels.
    if (rgb->channels() == 4) {
      libyuv::I444ToABGR(luma.data(), 0, u_plane, 0, v_plane, 0, out, 0, width, 1);
    } else {
      libyuv::I444ToRAW(luma.data(), 0, u_plane, 0, v_plane, 0, out, 0, width, 1);
    }
  }
  return true;
}

// The size of `size` turned by `rotation`.
Dimension Turned(Dimension size, Rotation rotation) {
  return TurnsQuarter(rotation) ? size.Swapped() : size;
}

// One frame-buffer operation from a source into a destination.
using Operation = std::function<util::Status(FrameBufferUtils&, const FrameBuffer&, FrameBuffer*)>;

// Corners are computed when the operation runs, so an invalid box fails the operation and not its
// construction.
Operation CropOperation(const BoundingBox& box) {
  return [box](FrameBufferUtils& utils, const FrameBuffer& buffer,
                FrameBuffer* output) -> util::Status {
    ASSIGN_OR_RETURN(const CropCorners corners, GetCropCorners(box.origin_x(), box.origin_y(),
                                                               box.width(), box.height()));
    return utils.Crop(buffer, corners.x0, corners.y0, corners.x1, corners.y1, output);
  };
}

Operation RotateOperation(Rotation rotation) {
  return [rotation](FrameBufferUtils& utils, const FrameBuffer& buffer, FrameBuffer* output) {
    // The Rotation number is passed through the cast to the utils' degree type unchanged.
    return utils.Rotate(buffer, static_cast<FrameBufferUtils::RotationDegree>(rotation), output);
  };
}

// `operation` from `source` into `destination`, both wrapped as frame
// buffers.
template <typename Source, typename Destination>
util::Status Run(const Source& source, const Destination& destination,
                 const Operation& operation) {
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> input, CreateFromImageBuffer(source));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> output,
                   CreateFromImageBuffer(destination));
  // The utils object lives only for this one operation.
  return operation(*MakeUtils(), *input, output.get());
}

// `operation` from `source` into a new destination.
template <typename Source, typename Destination>
util::StatusOr<Destination> RunInto(const Source& source, util::StatusOr<Destination> destination,
                                    const Operation& operation) {
  // A refused destination size ends the run before the source is wrapped.
  RETURN_IF_ERROR(destination.status());
  RETURN_IF_ERROR(Run(source, *destination, operation));
  return destination;
}

void Report(bool succeeded, bool* ok) {
  // A null ok is allowed, and the outcome is then dropped.
  if (ok != nullptr) *ok = succeeded;
}

// `operation` from `source` into a new destination, reporting through `ok`:
// the destination whatever the operation's outcome, or `empty` when the
// destination's size is refused.
template <typename Source, typename Destination>
Destination RunReporting(const Source& source, util::StatusOr<Destination> destination,
                         Destination empty, const Operation& operation, bool* ok) {
  if (!destination.ok()) {
    Report(false, ok);
    return empty;
  }
  Report(Run(source, *destination, operation).ok(), ok);
  return *std::move(destination);
}

// A new NV21 buffer filled by one of `yuv`'s own operations, run on a view
// of its pixels so that a crop does not touch the caller's buffer.
template <typename Work>
YuvBuffer RunOnYuv(const YuvBuffer& yuv, Dimension size, Work work, bool* ok) {
  util::StatusOr<YuvBuffer> destination = NewNv21Buffer(size);
  if (!destination.ok()) {
    Report(false, ok);
    // A refused size gives an empty 0 × 0 NV21 buffer with ok set to false.
    return YuvBuffer(0, 0, YuvBuffer::kNV21);
  }
  YuvBuffer source = yuv;
  // The destination is returned even when the work fails; only ok tells the caller which happened.
  Report(work(source, &*destination), ok);
  return *std::move(destination);
}

}  // namespace

util::StatusOr<std::unique_ptr<FrameBuffer>> CreateFromImageMetadata(
    const uint8_t* pixels, const ImageMetadata& metadata, absl::Time timestamp) {
  ASSIGN_OR_RETURN(const Format format, FormatFromImageMetadata(metadata));
  // The size comes from the metadata and the caller chooses the timestamp.
  return tflite::task::vision::CreateFromRawBuffer(pixels, {metadata.width(), metadata.height()},
                                                   format, OrientationFromImageMetadata(metadata),
                                                   timestamp);
}

util::StatusOr<Format> FormatFromImageMetadata(const ImageMetadata& metadata) {
  const int color_space = metadata.color_space();
  // Bit n of 0xEF says whether colour space n has a format: for 4, (0xEF >> 4) & 1 is 0, so it is
  // refused; for 5 it is 1 and kFormats[5] is returned. The range test comes first so the shift
  // and the table index stay within 0 to 7.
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
  // Orientations are numbered 1 to 8, and a flip moves each rotation to a neighbouring number:
  // ROTATION_90 gives 8, or 7 when flipped. The tables in GetImageMetadataFromFrameBuffer map each
  // of the eight numbers back to the same rotation and flip.
  const int flip = horizontal_flip ? 1 : 0;
  switch (rotation) {
    case ROTATION_90: return static_cast<Orientation>(8 - flip);
    case ROTATION_180: return static_cast<Orientation>(3 + flip);
    case ROTATION_270: return static_cast<Orientation>(6 - flip);
    // ROTATION_0 and any undeclared rotation give 1, or 2 with a flip.
    default: return static_cast<Orientation>(1 + flip);
  }
}

Format GetFrameBufferFormatFromColorSpace(ColorSpace color_space) {
  const int value = color_space;
  // Out of range gives the same value kFormats holds for GRAY16, not an error.
  if (value < 0 || value >= 8) return static_cast<Format>(7);
  return kFormats[value];
}

util::StatusOr<ColorSpace> GetColorSpaceFromFrameBufferFormat(Format format) {
  const int value = static_cast<int>(format);
  // The format's number indexes kColorSpaces directly, so only 0 to 6 are accepted.
  if (value < 0 || value > 6) {
    return util::InternalError(absl::Substitute(
        "Unknown format is not supported. Input format '$0' is not supported by ColorSpace.",
        value));
  }
  return kColorSpaces[value];
}

util::StatusOr<ImageMetadata> GetImageMetadataFromFrameBuffer(const FrameBuffer* frame_buffer) {
  // frame_buffer is dereferenced without a check and must not be null; an unmappable format fails
  // before any field is set.
  ASSIGN_OR_RETURN(const ColorSpace color_space,
                   GetColorSpaceFromFrameBufferFormat(frame_buffer->format()));
  ImageMetadata metadata;
  metadata.set_width(frame_buffer->dimension().width);
  metadata.set_height(frame_buffer->dimension().height);
  metadata.set_color_space(color_space);
  // Stored as microseconds since the Unix epoch.
  metadata.set_timestamp_us(absl::ToUnixMicros(frame_buffer->timestamp()));
  // Rotation and flip of orientations 1 to 8.
  static constexpr Rotation kRotations[8] = {ROTATION_0,   ROTATION_0,   ROTATION_180,
                                             ROTATION_180, ROTATION_270, ROTATION_270,
                                             ROTATION_90,  ROTATION_90};
  static constexpr bool kFlips[8] = {false, true, false, true, true, false, true, false};
  const int orientation = static_cast<int>(frame_buffer->orientation());
  // Orientations outside 1 to 8 leave rotation and flip unset, so they read back as ROTATION_0 and
  // no flip.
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
  // Interleaved chroma is recognized by a pixel stride of 2 with U and V one byte apart: with v at
  // address 1000 and u at 1001, V comes first and the result is NV21; the reverse gives NV12.
  if (pixel_stride_uv == 2 && (u_address == v_address + 1 || v_address == u_address + 1)) {
    return u_address > v_address ? Format::kNV21 : Format::kNV12;
  }
  // Planar chroma: U after V gives YV12, otherwise YV21. A stride of 2 with non-adjacent planes,
  // or any other stride, is refused.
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
  // Metadata naming an RGB or gray space is refused, since the pointers describe YUV planes.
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
  // Gray inputs are refused before any work; GRAY16 would also fail the format lookup.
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
  ASSIGN_OR_RETURN(const CropCorners corners, GetCropCorners(box.origin_x(), box.origin_y(),
                                                             box.width(), box.height()));
  RETURN_IF_ERROR(
      utils->Crop(*input, corners.x0, corners.y0, corners.x1, corners.y1, crop.get()));

  std::unique_ptr<uint8_t[]> rgb_bytes;
  std::unique_ptr<FrameBuffer> converted;
  const FrameBuffer* rgb = crop.get();
  // An RGB crop is already the result; moving its array keeps the pixels at the same address, so
  // crop still views them through rgb.
  if (format == Format::kRGB) {
    rgb_bytes = std::move(crop_bytes);
  } else {
    // Any other format is converted into a new RGB array of the same size and orientation.
    ASSIGN_OR_RETURN(rgb_bytes, AllocateImage({width, height}, Format::kRGB));
    ASSIGN_OR_RETURN(converted, tflite::task::vision::CreateFromRgbRawBuffer(
                                    rgb_bytes.get(), {width, height},
                                    OrientationFromImageMetadata(metadata), absl::Now()));
    RETURN_IF_ERROR(utils->Convert(*crop, converted.get()));
    rgb = converted.get();
  }
  // Upright input needs no reorientation, so the RGB array itself is handed out.
  if (IsUpright(metadata)) {
    *output_bytes = std::move(rgb_bytes);
    return util::OkStatus();
  }
  Dimension upright_size = {width, height};
  // Quarter turns swap the upright size: a 640 × 480 crop with ROTATION_90 gives a 480 × 640
  // output.
  if (TurnsQuarter(metadata)) upright_size.Swap();
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(upright_size, Format::kRGB));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> upright,
                   tflite::task::vision::CreateFromRawBuffer(output_bytes->get(), upright_size,
                                                             Format::kRGB, Orientation::kTopLeft,
                                                             absl::Now()));
  // Orient reads pixels owned by rgb_bytes, which is released only when the function returns.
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
  // Gray results go through the grayscale path, and RGB and RGBA end as RGB. Any other colour
  // space is an internal error.
  switch (metadata.color_space()) {
    case NV21:
    // NV21 input is reported as GRAY output.
    case GRAY:
      *output_color_space = GRAY;
      return PreprocessInputImageToGrayscale(pixels, metadata, output_bytes);
    case RGB: {
      // Upright RGB needs no work: output_bytes is left untouched and the caller's pixels are the
      // result.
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
      // RGBA is first converted into a packed RGB array of the same size and orientation.
      ASSIGN_OR_RETURN(input, CreateFromImageMetadata(pixels, metadata, size.width, size.height));
      ASSIGN_OR_RETURN(rgb_bytes, AllocateImage(size, Format::kRGB));
      ASSIGN_OR_RETURN(converted, tflite::task::vision::CreateFromRgbRawBuffer(
                                      rgb_bytes.get(), size,
                                      OrientationFromImageMetadata(metadata), absl::Now()));
      RETURN_IF_ERROR(utils->Convert(*input, converted.get()));
      *output_color_space = RGB;
      // Upright converted bytes are the result as they stand.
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
  // Allocated at the unturned size: a quarter turn only swaps width and height, so the pixel count
  // matches the turned buffer built over it next.
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(size, Format::kRGB));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> upright,
                   CreateRotatedRawBuffer(output_bytes->get(), metadata, Format::kRGB));
  // image carries the source orientation and upright is top-left, so Orient applies the turn and
  // flip.
  return utils->Orient(*image, upright.get());
}

util::Status PreprocessInputImageToGrayscale(const uint8_t* pixels,
                                             const ImageMetadata& metadata,
                                             std::unique_ptr<uint8_t[]>* output_bytes) {
  const ColorSpace color_space = metadata.color_space();
  // Upright NV21 or GRAY needs no work, and output_bytes is left untouched.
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
  // Every colour space other than GRAY, including NV21 when it is turned, is converted to gray
  // first.
  if (color_space != GRAY) {
    ASSIGN_OR_RETURN(gray_bytes, AllocateImage(size, Format::kGRAY));
    ASSIGN_OR_RETURN(converted, tflite::task::vision::CreateFromGrayRawBuffer(
                                    gray_bytes.get(), size,
                                    OrientationFromImageMetadata(metadata), absl::Now()));
    RETURN_IF_ERROR(utils->Convert(*input, converted.get()));
    image = converted.get();
  }
  // The allocation uses the unturned size, as in PreprocessInputImage; a swap does not change the
  // pixel count.
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(size, Format::kGRAY));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> upright,
                   CreateRotatedRawBuffer(output_bytes->get(), metadata, Format::kGRAY));
  return utils->Orient(*image, upright.get());
}

util::Status ConvertInputImageToRGB(const uint8_t* pixels, const ImageMetadata& metadata,
                                    std::unique_ptr<uint8_t[]>* output_bytes) {
  // RGB input resets output_bytes to null, whatever it held, leaving the caller to use its own
  // pixels.
  if (metadata.color_space() == RGB) {
    output_bytes->reset();
    return util::OkStatus();
  }
  const Dimension size = {metadata.width(), metadata.height()};
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> input,
                   CreateFromImageMetadata(pixels, metadata, size.width, size.height));
  // The result keeps the metadata's orientation, so no turn or flip is applied.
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
  // The mirror is undone first, across the width, before the turn.
  if (horizontal_flip) x = w - x;
  switch (rotation) {
    // Example for ROTATION_90 with width 640 and height 480: (100, 50) maps to (430, 100).
    case ROTATION_90: return {h - y, x};
    case ROTATION_180: return {w - x, h - y};
    case ROTATION_270: return {y, w - x};
    // ROTATION_0 and any undeclared rotation return the point unchanged.
    default: return {x, y};
  }
}

BoundingBoxF ReverseTransformBoundingBoxCoordinate(Rotation rotation, bool horizontal_flip,
                                                   const BoundingBoxF& box, int width,
                                                   int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  BoundingBoxF result = box;
  // Mirroring moves the box's right edge to the left: origin 100 and width 50 in a width of 640
  // give origin 490.
  if (horizontal_flip) result.set_origin_x(w - (box.origin_x() + box.width()));
  if (rotation == ROTATION_0) return result;
  const float x = result.origin_x(), y = result.origin_y();
  const float bw = result.width(), bh = result.height();
  switch (rotation) {
    // Example with height 480: a box at (10, 20) of 30 × 40 becomes a box at (420, 10) of 40 × 30,
    // the span the point mapping gives its corners.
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
    // ROTATION_270 and any value not matched above take this case.
    default:
      result.set_origin_x(y);
      result.set_origin_y(w - bw - x);
      result.set_width(bh);
      result.set_height(bw);
      break;
  }
  return result;
}

util::Status ConvertBuffer(const uint8_t* pixels, Format format, int width, int height,
                           Format target_format, std::unique_ptr<uint8_t[]>* output_bytes) {
  // Same format: success with output_bytes untouched, so the caller keeps using pixels.
  if (format == target_format) return util::OkStatus();
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> input,
                   tflite::task::vision::CreateFromRawBuffer(pixels, {width, height}, format,
                                                             Orientation::kTopLeft, absl::Now()));
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage({width, height}, target_format));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> output,
                   tflite::task::vision::CreateFromRawBuffer(output_bytes->get(), {width, height},
                                                             target_format, Orientation::kTopLeft,
                                                             absl::Now()));
  return MakeUtils()->Convert(*input, output.get());
}

util::Status ConvertBuffer(const FrameBuffer& frame_buffer, Format target_format,
                           std::unique_ptr<uint8_t[]>* output_bytes) {
  // Same format is reported as a Cancelled status with an empty message rather than success, and
  // output_bytes is left untouched.
  if (frame_buffer.format() == target_format) return util::CancelledError("");
  const Dimension size = frame_buffer.dimension();
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(size, target_format));
  // The output keeps the source's orientation, so only the colour layout changes.
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> output,
                   tflite::task::vision::CreateFromRawBuffer(output_bytes->get(), size,
                                                             target_format,
                                                             frame_buffer.orientation(),
                                                             absl::Now()));
  return MakeUtils()->Convert(frame_buffer, output.get());
}

util::Status ResizeBuffer(const uint8_t* pixels, Format format, int width, int height,
                          int target_width, int target_height,
                          std::unique_ptr<uint8_t[]>* output_bytes) {
  const Dimension target = {target_width, target_height};
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> input,
                   tflite::task::vision::CreateFromRawBuffer(pixels, {width, height}, format,
                                                             Orientation::kTopLeft, absl::Now()));
  ASSIGN_OR_RETURN(*output_bytes, AllocateImage(target, format));
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> output,
                   tflite::task::vision::CreateFromRawBuffer(output_bytes->get(), target, format,
                                                             Orientation::kTopLeft, absl::Now()));
  // Both sides are top-left and share the format, so only the size changes.
  return MakeUtils()->Resize(*input, output.get());
}

RgbBuffer ConvertRgbaToRgbBuffer(const RgbBuffer& rgba, bool* ok) {
  // A pointer to the Convert member fits Operation because std::function calls it on its first
  // argument.
  return RunReporting(rgba, NewRgbBuffer(SizeOf(rgba), false), RgbBuffer(0, 0, false),
                      &FrameBufferUtils::Convert, ok);
}

RgbBuffer CropResizeRgbBuffer(const RgbBuffer& rgb, const BoundingBox& box, int width,
                              int height, bool* ok) {
  // The destination keeps the source's channel count.
  const bool alpha = rgb.channels() == 4;
  return RunReporting(rgb, NewRgbBuffer({width, height}, alpha), RgbBuffer(0, 0, alpha),
                      CropOperation(box), ok);
}

RgbBuffer ResizeRgbBuffer(const RgbBuffer& rgb, int width, int height, bool* ok) {
  // A box covering the whole image, so the crop-resize only rescales.
  BoundingBox whole;
  whole.set_origin_x(0);
  whole.set_origin_y(0);
  whole.set_width(rgb.width());
  whole.set_height(rgb.height());
  return CropResizeRgbBuffer(rgb, whole, width, height, ok);
}

RgbBuffer RotateRgbBuffer(const RgbBuffer& rgb, Rotation rotation, bool* ok) {
  const bool alpha = rgb.channels() == 4;
  // Quarter turns swap the destination size.
  return RunReporting(rgb, NewRgbBuffer(Turned(SizeOf(rgb), rotation), alpha),
                      RgbBuffer(0, 0, alpha), RotateOperation(rotation), ok);
}

RgbBuffer FlipRgbBufferHorizontally(const RgbBuffer& rgb, bool* ok) {
  const bool alpha = rgb.channels() == 4;
  return RunReporting(rgb, NewRgbBuffer(SizeOf(rgb), alpha), RgbBuffer(0, 0, alpha),
                      &FrameBufferUtils::FlipHorizontally, ok);
}

util::StatusOr<YuvBuffer> ConvertRgbBufferToNv21Buffer(const RgbBuffer& rgb) {
  return RunInto(rgb, NewNv21Buffer(SizeOf(rgb)), &FrameBufferUtils::Convert);
}

util::StatusOr<RgbBuffer> ConvertYuvBufferToRgbBuffer(const YuvBuffer& yuv, bool alpha,
                                                      bool half) {
  // Full size goes through FrameBufferUtils::Convert; half size is computed here.
  if (!half) return RunInto(yuv, NewRgbBuffer(SizeOf(yuv), alpha), &FrameBufferUtils::Convert);
  // Half size rounds up, computed in 64 bits so the + 1 cannot overflow int: 641 × 481 gives 321 ×
  // 241.
  const Dimension half_size = {static_cast<int>((int64_t{yuv.width()} + 1) / 2),
                               static_cast<int>((int64_t{yuv.height()} + 1) / 2)};
  ASSIGN_OR_RETURN(RgbBuffer rgb, NewRgbBuffer(half_size, alpha));
  if (!ConvertHalfSize(yuv, &rgb)) return util::InternalError("Failed to convert YUV buffer.");
  return rgb;
}

util::StatusOr<GrayBuffer> ResizeGrayBuffer(const GrayBuffer& gray, int width, int height) {
  return RunInto(gray, NewGrayBuffer({width, height}), &FrameBufferUtils::Resize);
}

util::StatusOr<GrayBuffer> CropResizeGrayBuffer(const GrayBuffer& gray, const BoundingBox& box,
                                                int width, int height) {
  return RunInto(gray, NewGrayBuffer({width, height}), CropOperation(box));
}

util::StatusOr<GrayBuffer> RotateGrayBuffer(const GrayBuffer& gray, Rotation rotation) {
  return RunInto(gray, NewGrayBuffer(Turned(SizeOf(gray), rotation)), RotateOperation(rotation));
}

util::StatusOr<GrayBuffer> FlipGrayBufferHorizontally(const GrayBuffer& gray) {
  return RunInto(gray, NewGrayBuffer(SizeOf(gray)), &FrameBufferUtils::FlipHorizontally);
}

util::StatusOr<GrayBuffer> FlipGrayBufferVertically(const GrayBuffer& gray) {
  return RunInto(gray, NewGrayBuffer(SizeOf(gray)), &FrameBufferUtils::FlipVertically);
}

YuvBuffer CropResizeYuvBuffer(const YuvBuffer& yuv, const BoundingBox& box, int width,
                              int height, bool* ok) {
  return RunOnYuv(
      yuv, {width, height},
      [&box](YuvBuffer& source, YuvBuffer* destination) {
        // A corner error, a failed crop or a failed resize each stop the chain and report false.
        const util::StatusOr<CropCorners> corners =
            GetCropCorners(box.origin_x(), box.origin_y(), box.width(), box.height());
        return corners.ok() &&
               source.Crop(corners->x0, corners->y0, corners->x1, corners->y1) &&
               source.Resize(destination);
      },
      ok);
}

YuvBuffer FlipYuvBufferHorizontally(const YuvBuffer& yuv, bool* ok) {
  return RunOnYuv(
      yuv, SizeOf(yuv),
      [](YuvBuffer& source, YuvBuffer* destination) {
        return source.FlipHorizontally(destination);
      },
      ok);
}

YuvBuffer FlipYuvBufferVertically(const YuvBuffer& yuv, bool* ok) {
  return RunOnYuv(
      yuv, SizeOf(yuv),
      [](YuvBuffer& source, YuvBuffer* destination) { return source.FlipVertically(destination); },
      ok);
}

util::StatusOr<YuvBuffer> ResizeYuvBuffer(const YuvBuffer& yuv, int width, int height) {
  // A refused size fails before the source is touched.
  ASSIGN_OR_RETURN(YuvBuffer resized, NewNv21Buffer({width, height}));
  YuvBuffer source = yuv;
  // A failed resize gives an internal error, and the destination is discarded.
  if (!source.Resize(&resized)) return util::InternalError("Failed to resize YUV buffer.");
  return resized;
}

util::StatusOr<YuvBuffer> RotateYuvBuffer(const YuvBuffer& yuv, Rotation rotation) {
  ASSIGN_OR_RETURN(YuvBuffer rotated, NewNv21Buffer(Turned(SizeOf(yuv), rotation)));
  // ROTATION_180 is included: the enum number times 90 gives the degrees, so ROTATION_90, numbered
  // 1, gives 90, while ROTATION_0 and undeclared values pass 0.
  const bool quarter_turns = rotation == ROTATION_90 || rotation == ROTATION_180 ||
                             rotation == ROTATION_270;
  YuvBuffer source = yuv;
  if (!source.Rotate(quarter_turns ? static_cast<int>(rotation) * 90 : 0, &rotated)) {
    return util::InternalError("Failed to rotate YUV buffer.");
  }
  return rotated;
}

}  // namespace sarvell
