/*
 * Wraps a FrameBufferUtilsInterface backend (libyuv or vImage) and builds composite operations on
 * top of it. Single operations are forwarded to the backend. Orient splits a rotation plus a flip
 * into two backend calls through a scratch image, and Execute runs a list of crop-resize, convert
 * and orient operations through two alternating scratch buffers into a caller-supplied output.
 * Preprocess turns an output frame and an optional crop box into such a list, ordering conversion
 * and orientation by input format. GetSize, GetOrientation and GetFormat predict each step's
 * result so scratch buffers can be sized, while GetPlanes lays all planes out over one contiguous
 * block.
 */
#include "vision/sarvell/utils/frame_buffer_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "tflite/task/vision/utils/libyuv_frame_buffer_utils.h"
#include "util/task/status_macros.h"
#include "vision/sarvell/utils/vimage_frame_buffer_utils.h"

namespace sarvell {
namespace {

using ::tflite::task::vision::ConvertOperation;
using ::tflite::task::vision::CropResizeOperation;
using ::tflite::task::vision::FrameBuffer;
using ::tflite::task::vision::FrameBufferUtilsInterface;
using ::tflite::task::vision::OrientOperation;
using ::tflite::task::vision::OrientParams;
using ::tflite::task::vision::UniformCropResizeOperation;
using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;

// The two known engines each get their backend. Any other value prints the engine number and ends
// the process.
std::unique_ptr<FrameBufferUtilsInterface> MakeBackend(
    FrameBufferUtils::ProcessEngine engine) {
  switch (engine) {
    case FrameBufferUtils::ProcessEngine::kLibyuv:
      return std::make_unique<tflite::task::vision::LibyuvFrameBufferUtils>();
    case FrameBufferUtils::ProcessEngine::kVImage:
      return std::make_unique<VImageFrameBufferUtils>();
  }
  std::fprintf(stderr, "Unexpected ProcessEngine: %d.\n", static_cast<int>(engine));
  std::abort();
}

// The crop of a crop-resize operation, as the inclusive corners the backend
// takes; corners outside the int range are refused as the backend refuses
// corners outside the image.
template <typename Operation>
util::Status CropFor(FrameBufferUtils& utils, const FrameBuffer& buffer,
                     const Operation& operation, FrameBuffer* output) {
  // The corner is computed in 64 bits because origin + size - 1 can exceed int. For example, an
  // origin of 2147483000 with width 1000 gives 2147483999, which is refused instead of wrapping.
  const int64_t x1 =
      static_cast<int64_t>(operation.crop_origin_x) + operation.crop_dimension.width - 1;
  const int64_t y1 =
      static_cast<int64_t>(operation.crop_origin_y) + operation.crop_dimension.height - 1;
  if (x1 < INT32_MIN || x1 > INT32_MAX || y1 < INT32_MIN || y1 > INT32_MAX) {
    return util::InvalidArgumentError("Invalid crop coordinates.");
  }
  // Plain and uniform crop-resize are handled the same way here. The output already has the
  // operation's output size (from GetSize), so the backend receives both the crop rectangle and
  // the target size.
  return utils.Crop(buffer, operation.crop_origin_x, operation.crop_origin_y,
                    static_cast<int>(x1), static_cast<int>(y1), output);
}

}  // namespace

util::StatusOr<std::unique_ptr<uint8_t[]>> AllocateZeroed(int64_t size) {
  // Negative sizes are refused, and zero yields an empty array. The trailing () zero-fills every
  // byte, and nothrow turns a failed allocation into RESOURCE_EXHAUSTED instead of an exception.
  if (size < 0) return util::InvalidArgumentError("Negative allocation size.");
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
  if (bytes == nullptr) {
    return util::ResourceExhaustedError(absl::StrFormat("Failed to allocate %d bytes.", size));
  }
  return bytes;
}

std::unique_ptr<FrameBufferUtils> FrameBufferUtils::Create(ProcessEngine engine) {
  return std::make_unique<FrameBufferUtils>(engine);
}

// An unknown engine ends the process inside MakeBackend, so a constructed object always has a
// backend from the switch.
FrameBufferUtils::FrameBufferUtils(ProcessEngine engine) : utils_(MakeBackend(engine)) {}

FrameBufferUtils::FrameBufferUtils(std::unique_ptr<FrameBufferUtilsInterface> backend)
    : utils_(std::move(backend)) {}

util::Status FrameBufferUtils::Crop(const FrameBuffer& buffer, int x0, int y0, int x1, int y1,
                                    FrameBuffer* output_buffer) {
  return utils_->Crop(buffer, x0, y0, x1, y1, output_buffer);
}

util::Status FrameBufferUtils::Resize(const FrameBuffer& buffer, FrameBuffer* output_buffer) {
  return utils_->Resize(buffer, output_buffer);
}

util::Status FrameBufferUtils::Rotate(const FrameBuffer& buffer, RotationDegree rotation,
                                      FrameBuffer* output_buffer) {
  // The enum value is scaled by 90 to give degrees, so a value of 3 is passed as 270.
  return utils_->Rotate(buffer, static_cast<int>(rotation) * 90, output_buffer);
}

util::Status FrameBufferUtils::FlipHorizontally(const FrameBuffer& buffer,
                                                FrameBuffer* output_buffer) {
  return utils_->FlipHorizontally(buffer, output_buffer);
}

util::Status FrameBufferUtils::FlipVertically(const FrameBuffer& buffer,
                                              FrameBuffer* output_buffer) {
  return utils_->FlipVertically(buffer, output_buffer);
}

util::Status FrameBufferUtils::Convert(const FrameBuffer& buffer, FrameBuffer* output_buffer) {
  return utils_->Convert(buffer, output_buffer);
}

util::Status FrameBufferUtils::Orient(const FrameBuffer& buffer, FrameBuffer* output_buffer) {
  // The rotation angle and optional flip that take the input's orientation to the output's.
  const OrientParams params =
      tflite::task::vision::GetOrientParams(buffer.orientation(), output_buffer->orientation());
  const bool horizontal = params.flip == OrientParams::FlipType::kHorizontal;
  // With no turn, this is either a plain copy through Resize at equal size or a single flip.
  if (params.rotation_angle_deg == 0) {
    if (!params.flip.has_value()) return utils_->Resize(buffer, output_buffer);
    return horizontal ? utils_->FlipHorizontally(buffer, output_buffer)
                      : utils_->FlipVertically(buffer, output_buffer);
  }
  if (!params.flip.has_value()) {
    return utils_->Rotate(buffer, params.rotation_angle_deg, output_buffer);
  }
  // The turned image, in the input's format (so that its planes are laid
  // out as its format says), then flipped into the output.
  const Dimension size = output_buffer->dimension();
  ASSIGN_OR_RETURN(const int64_t bytes,
                   tflite::task::vision::GetBufferByteSize(size, buffer.format()));
  // The scratch block lives until return, so it outlives both backend calls that use it.
  ASSIGN_OR_RETURN(const std::unique_ptr<uint8_t[]> block, AllocateZeroed(bytes));
  FrameBuffer turned(GetPlanes(block.get(), size, buffer.format()), size, buffer.format(),
                     buffer.orientation(), absl::Now());
  RETURN_IF_ERROR(utils_->Rotate(buffer, params.rotation_angle_deg, &turned));
  return horizontal ? utils_->FlipHorizontally(turned, output_buffer)
                    : utils_->FlipVertically(turned, output_buffer);
}

util::Status FrameBufferUtils::Execute(const FrameBuffer& buffer,
                                       const FrameBufferOperation& operation,
                                       FrameBuffer* output_buffer) {
  // Each case index must match the variant alternative that its absl::get names. Indices beyond 3
  // are UNIMPLEMENTED.
  switch (operation.index()) {
    case 0:
      return CropFor(*this, buffer, absl::get<CropResizeOperation>(operation), output_buffer);
    case 1:
      return Convert(buffer, output_buffer);
    case 2:
      return Orient(buffer, output_buffer);
    case 3:
      return CropFor(*this, buffer, absl::get<UniformCropResizeOperation>(operation),
                     output_buffer);
    default:
      return util::UnimplementedError(
          absl::StrFormat("FrameBufferOperation %i is not supported.",
                          static_cast<int>(operation.index())));
  }
}

util::Status FrameBufferUtils::Execute(const FrameBuffer& buffer,
                                       absl::Span<const FrameBufferOperation> operations,
                                       FrameBuffer* output_buffer) {
  // Steps write by turns into two scratch arrays, each kept at the largest
  // size it was asked for, and the last step into the output.
  std::unique_ptr<uint8_t[]> scratch[2];
  int64_t capacity[2] = {0, 0};
  std::unique_ptr<FrameBuffer> step_output[2];
  const FrameBuffer* input = &buffer;
  for (size_t i = 0; i < operations.size(); ++i) {
    const FrameBufferOperation& operation = operations[i];
    // The predicted metadata of this step's result, computed from the previous step's result or
    // from the input.
    const Dimension size = GetSize(*input, operation);
    const FrameBuffer::Orientation orientation = GetOrientation(*input, operation);
    const Format format = GetFormat(*input, operation);
    if (i + 1 == operations.size()) {
      // The last step writes straight into the caller's buffer, which must have exactly the
      // predicted format, orientation and size. The steps before it have already run into scratch.
      if (output_buffer->format() != format || output_buffer->orientation() != orientation ||
          output_buffer->dimension() != size) {
        return util::InvalidArgumentError(
            "The output metadata does not match pipeline result metadata.");
      }
      return Execute(*input, operation, output_buffer);
    }
    // Step i writes into slot i % 2 and reads from the slot written by step i - 1, so no step
    // reads its own target. For example, steps 0, 1 and 2 write to slots 0, 1 and 0.
    const int k = i % 2;
    ASSIGN_OR_RETURN(const int64_t bytes, tflite::task::vision::GetBufferByteSize(size, format));
    // A slot is reallocated only when a step needs more bytes than it holds, and smaller steps
    // reuse it.
    if (capacity[k] < bytes) {
      ASSIGN_OR_RETURN(scratch[k], AllocateZeroed(bytes));
      capacity[k] = bytes;
    }
    std::vector<FrameBuffer::Plane> planes = GetPlanes(scratch[k].get(), size, format);
    // An empty plane list means the format is one GetPlanes does not lay out, or the size check
    // failed.
    if (planes.empty()) return util::InternalError("Failed to construct temporary buffer.");
    // Replacing step_output[k] drops the frame of step i - 2, which no later step reads.
    step_output[k] = FrameBuffer::Create(std::move(planes), size, format, orientation,
                                         buffer.timestamp());
    RETURN_IF_ERROR(Execute(*input, operation, step_output[k].get()));
    input = step_output[k].get();
  }
  // Reached only for an empty list, in which case the output is left untouched.
  return util::OkStatus();
}

util::Status FrameBufferUtils::Preprocess(const FrameBuffer& buffer,
                                          absl::optional<BoundingBox> box,
                                          FrameBuffer* output_buffer, bool uniform_resizing) {
  // The output's size before orientation.
  Dimension size = output_buffer->dimension();
  // When the orientation change swaps width and height, crop-resize must target the swapped size
  // so the later orient step yields the output's size. For example, a 320 x 240 output under a 90
  // degree change resizes to 240 x 320.
  if (tflite::task::vision::RequireDimensionSwap(buffer.orientation(),
                                                 output_buffer->orientation())) {
    size.Swap();
  }
  std::vector<FrameBufferOperation> operations;
  // Without a box, the crop is the whole input starting at (0, 0).
  const int x = box.has_value() ? box->origin_x() : 0;
  const int y = box.has_value() ? box->origin_y() : 0;
  const Dimension crop =
      box.has_value() ? Dimension{box->width(), box->height()} : buffer.dimension();
  // Uniform resizing always adds a step. Otherwise crop-resize is added only for a box or for a
  // change of size.
  if (uniform_resizing) {
    operations.emplace_back(UniformCropResizeOperation(x, y, crop, size));
  } else if (box.has_value() || buffer.dimension() != size) {
    operations.emplace_back(CropResizeOperation(x, y, crop, size));
  }
  const bool convert = buffer.format() != output_buffer->format();
  const bool orient = buffer.orientation() != output_buffer->orientation();
  // Colour first shrinks RGBA; orientation first keeps YUV and gray small.
  if (buffer.format() == Format::kRGBA || buffer.format() == Format::kRGB) {
    if (convert) operations.emplace_back(ConvertOperation(output_buffer->format()));
    if (orient) operations.emplace_back(OrientOperation(output_buffer->orientation()));
  } else {
    if (orient) operations.emplace_back(OrientOperation(output_buffer->orientation()));
    if (convert) operations.emplace_back(ConvertOperation(output_buffer->format()));
  }
  // With nothing to change, Resize copies the input into the equally sized output.
  if (operations.empty()) return utils_->Resize(buffer, output_buffer);
  return Execute(buffer, operations, output_buffer);
}

FrameBuffer::Dimension FrameBufferUtils::GetSize(const FrameBuffer& buffer,
                                                 const FrameBufferOperation& operation) {
  // Crop-resize steps take their size from the operation, and a convert step keeps the input's
  // size.
  if (const auto* crop = absl::get_if<CropResizeOperation>(&operation)) {
    return crop->output_dimension;
  }
  if (const auto* crop = absl::get_if<UniformCropResizeOperation>(&operation)) {
    return crop->output_dimension;
  }
  if (const auto* orient = absl::get_if<OrientOperation>(&operation)) {
    const int angle = tflite::task::vision::GetOrientParams(buffer.orientation(),
                                                           orient->to_orientation)
                          .rotation_angle_deg;
    // Quarter turns swap width and height, while 0 and 180 degrees keep them.
    if (angle == 90 || angle == 270) return buffer.dimension().Swapped();
  }
  return buffer.dimension();
}

FrameBuffer::Orientation FrameBufferUtils::GetOrientation(const FrameBuffer& buffer,
                                                          const FrameBufferOperation& operation) {
  if (const auto* orient = absl::get_if<OrientOperation>(&operation)) {
    return orient->to_orientation;
  }
  return buffer.orientation();
}

FrameBuffer::Format FrameBufferUtils::GetFormat(const FrameBuffer& buffer,
                                                const FrameBufferOperation& operation) {
  if (const auto* convert = absl::get_if<ConvertOperation>(&operation)) {
    return convert->to_format;
  }
  return buffer.format();
}

std::vector<FrameBuffer::Plane> FrameBufferUtils::GetPlanes(const uint8_t* data,
                                                            Dimension dimension,
                                                            Format format) {
  // The size check also keeps every stride below within 32 bits.
  if (!tflite::task::vision::GetBufferByteSize(dimension, format).ok()) return {};
  const int w = dimension.width;
  const int64_t area = static_cast<int64_t>(w) * dimension.height;
  // Chroma width rounds up, so 5 pixels give 3 samples. It is computed in 64 bits so that w + 1
  // cannot overflow.
  const int cw = static_cast<int>((static_cast<int64_t>(w) + 1) / 2);
  switch (format) {
    case Format::kRGBA:
      return {{data, {4 * w, 4}}};
    case Format::kRGB:
      return {{data, {3 * w, 3}}};
    case Format::kGRAY:
      return {{data, {w, 1}}};
    case Format::kNV12:
    case Format::kNV21:
      // Full-size luma comes first, and the interleaved chroma plane starts right after it, with
      // row stride 2 * cw and pixel stride 2.
      return {{data, {w, 1}}, {data + area, {2 * cw, 2}}};
    case Format::kYV12:
    case Format::kYV21: {
      // The second chroma plane starts this many bytes after the first. For example, width 5 and
      // height 5 give cw 3 and second = (3 * 6) / 2 = 9.
      const int64_t second = (static_cast<int64_t>(cw) * (dimension.height + 1)) / 2;
      return {{data, {w, 1}}, {data + area, {cw, 1}}, {data + area + second, {cw, 1}}};
    }
    default:
      return {};
  }
}

util::StatusOr<std::unique_ptr<FrameBuffer>> PreprocessFrameBuffer(
    const FrameBuffer& input, const FrameBuffer& target, absl::optional<BoundingBox> box,
    std::unique_ptr<uint8_t[]>* output_bytes, bool square) {
  const Dimension size = target.dimension();
  // With square set, the allocation holds a side x side frame using the larger of the target's
  // width and height, while the frame keeps the target size. For example, 320 x 240 allocates as
  // for 320 x 320.
  const int side = std::max(size.width, size.height);
  ASSIGN_OR_RETURN(const int64_t bytes,
                   tflite::task::vision::GetBufferByteSize(square ? Dimension{side, side} : size,
                                                           target.format()));
  // The caller owns the bytes through output_bytes. The returned frame is built over them, so they
  // must outlive it.
  ASSIGN_OR_RETURN(*output_bytes, AllocateZeroed(bytes));
  ASSIGN_OR_RETURN(std::unique_ptr<FrameBuffer> output,
                   tflite::task::vision::CreateFromRawBuffer(output_bytes->get(), size,
                                                             target.format(),
                                                             target.orientation(),
                                                             input.timestamp()));
  // Each call creates a fresh vImage-backed helper and uses non-uniform resizing.
  RETURN_IF_ERROR(FrameBufferUtils::Create(FrameBufferUtils::ProcessEngine::kVImage)
                      ->Preprocess(input, box, output.get(), false));
  return output;
}

}  // namespace sarvell
