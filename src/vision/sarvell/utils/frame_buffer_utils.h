// Image operations on frame buffers, and the preparation of model input.
//
// FrameBufferUtils plans and chains crop-resizes, conversions and changes of
// orientation; a backend chosen at creation does the pixel work (the vImage
// backend for every caller in the kit). PreprocessFrameBuffer is the
// engine's entry point: it allocates packed pixels for a described output
// (size, format, orientation) and fills them from any input frame.
#ifndef VISION_SARVELL_UTILS_FRAME_BUFFER_UTILS_H_
#define VISION_SARVELL_UTILS_FRAME_BUFFER_UTILS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/types/optional.h"
#include "absl/types/span.h"
#include "tflite/task/vision/core/frame_buffer.h"
#include "tflite/task/vision/utils/frame_buffer_utils.h"
#include "tflite/task/vision/utils/frame_buffer_utils_interface.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/sarvell/utils/bounding_box.pb.h"

namespace sarvell {

// A uniquely owned zero-filled array of `size` bytes, or RESOURCE_EXHAUSTED
// when it cannot be allocated.
util::StatusOr<std::unique_ptr<uint8_t[]>> AllocateZeroed(int64_t size);

class FrameBufferUtils {
 public:
  using FrameBuffer = tflite::task::vision::FrameBuffer;
  using FrameBufferOperation = tflite::task::vision::FrameBufferOperation;
  using ProcessEngine = tflite::task::vision::FrameBufferUtils::ProcessEngine;
  using RotationDegree = tflite::task::vision::FrameBufferUtils::RotationDegree;

  // Utilities on the libyuv backend (kLibyuv) or the vImage backend
  // (kVImage). Any other value is a programming error: the text
  // "Unexpected ProcessEngine: <value>." goes to standard error and the
  // process aborts.
  static std::unique_ptr<FrameBufferUtils> Create(ProcessEngine engine);
  explicit FrameBufferUtils(ProcessEngine engine);
  // Utilities on a backend of the caller's choosing.
  explicit FrameBufferUtils(
      std::unique_ptr<tflite::task::vision::FrameBufferUtilsInterface> backend);

  // The backend's operations, with the backend's checks and failures.
  util::Status Crop(const FrameBuffer& buffer, int x0, int y0, int x1, int y1,
                    FrameBuffer* output_buffer);
  util::Status Resize(const FrameBuffer& buffer, FrameBuffer* output_buffer);
  // Counter-clockwise by `rotation` quarter turns.
  util::Status Rotate(const FrameBuffer& buffer, RotationDegree rotation,
                      FrameBuffer* output_buffer);
  util::Status FlipHorizontally(const FrameBuffer& buffer, FrameBuffer* output_buffer);
  util::Status FlipVertically(const FrameBuffer& buffer, FrameBuffer* output_buffer);
  util::Status Convert(const FrameBuffer& buffer, FrameBuffer* output_buffer);

  // `buffer` stored in `output_buffer`'s orientation: a copy (through the
  // backend's Resize), a flip, a rotation, or a rotation into a temporary
  // buffer followed by a flip.
  util::Status Orient(const FrameBuffer& buffer, FrameBuffer* output_buffer);

  // Runs one operation from `buffer` into `output_buffer`.
  util::Status Execute(const FrameBuffer& buffer, const FrameBufferOperation& operation,
                       FrameBuffer* output_buffer);

  // Runs `operations` as a chain from `buffer` into `output_buffer`, the
  // steps between them in at most two scratch arrays. The chain's result
  // must match `output_buffer`'s size, format and orientation, else
  // INVALID_ARGUMENT "The output metadata does not match pipeline result
  // metadata." (after the earlier steps ran). An empty list does nothing.
  util::Status Execute(const FrameBuffer& buffer, absl::Span<const FrameBufferOperation> operations,
                       FrameBuffer* output_buffer);

  // Takes `buffer` to `output_buffer`'s size, format and orientation: an
  // optional crop-resize (of `box`, in `buffer`'s own pixels, or of the whole
  // buffer when the size changes), then conversion and orientation, in the
  // order that keeps YUV and gray data small (orientation first) or RGB
  // data compact (conversion first).
  util::Status Preprocess(const FrameBuffer& buffer, absl::optional<BoundingBox> box,
                          FrameBuffer* output_buffer, bool uniform_resizing);

  // The size, orientation and format that `operation` makes of `buffer`.
  FrameBuffer::Dimension GetSize(const FrameBuffer& buffer, const FrameBufferOperation& operation);
  FrameBuffer::Orientation GetOrientation(const FrameBuffer& buffer,
                                          const FrameBufferOperation& operation);
  FrameBuffer::Format GetFormat(const FrameBuffer& buffer, const FrameBufferOperation& operation);

  // The planes of a packed image of `dimension` in `format` at `data`:
  // kRGBA, kRGB and kGRAY one plane; kNV12 and kNV21 the Y plane and the
  // interleaved chroma after it; kYV12 and kYV21 the Y plane and two chroma
  // planes, the second (cw * (h + 1)) / 2 bytes after the first, cw =
  // (w + 1) / 2. Empty for other formats and for sizes GetBufferByteSize
  // refuses.
  static std::vector<FrameBuffer::Plane> GetPlanes(const uint8_t* data,
                                                   FrameBuffer::Dimension dimension,
                                                   FrameBuffer::Format format);

 private:
  std::unique_ptr<tflite::task::vision::FrameBufferUtilsInterface> utils_;
};

// Fills `*output_bytes` with `input` at `target`'s size, format and
// orientation (only those of `target` are read), cropped to `box` when one
// is given, and returns a frame buffer over those bytes with `input`'s
// timestamp. The bytes are packed as CreateFromRawBuffer lays them out; with
// `square` the array holds a square of the larger side (the frame buffer
// still describes target's size; the bytes beyond stay zero). The previous
// array is freed when the new one replaces it; after a failure the output
// bytes may hold a new, partly written array.
util::StatusOr<std::unique_ptr<tflite::task::vision::FrameBuffer>> PreprocessFrameBuffer(
    const tflite::task::vision::FrameBuffer& input,
    const tflite::task::vision::FrameBuffer& target, absl::optional<BoundingBox> box,
    std::unique_ptr<uint8_t[]>* output_bytes, bool square = false);

}  // namespace sarvell

#endif  // VISION_SARVELL_UTILS_FRAME_BUFFER_UTILS_H_
