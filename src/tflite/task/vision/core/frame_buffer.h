// FrameBuffer: an image in memory that someone else owns, described by its
// planes, size, pixel format, EXIF orientation and capture time. It is the
// image type of the vision tasks: camera frames and decoded pictures are
// wrapped as frame buffers without copying, and the frame-buffer utilities
// crop, scale, turn and convert them into buffers the caller allocates.
//
// A frame buffer never owns or frees its pixels: whoever made it keeps the
// memory alive and unchanged for as long as the frame buffer is used.
#ifndef TFLITE_TASK_VISION_CORE_FRAME_BUFFER_H_
#define TFLITE_TASK_VISION_CORE_FRAME_BUFFER_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "absl/time/time.h"
#include "util/task/statusor.h"

namespace tflite {
namespace task {
namespace vision {

class FrameBuffer {
 public:
  // Pixel formats. kRGBA and kRGB interleave 8-bit channels in that order;
  // the four YUV formats are 4:2:0 (one chroma sample per 2 x 2 pixels):
  // kNV12 interleaves U, V and kNV21 V, U after the Y plane; kYV12 has a V
  // plane then a U plane, kYV21 a U plane then a V plane. kGRAY is 8-bit
  // luminance.
  enum class Format { kRGBA = 0, kRGB = 1, kNV12 = 2, kNV21 = 3, kYV12 = 4, kYV21 = 5, kGRAY = 6 };

  // EXIF orientations: where the stored image's row 0 and column 0 lie in
  // the scene. kTopLeft (1) is upright; kTopRight (2) is mirrored left to
  // right; kBottomRight (3) is turned half way; kBottomLeft (4) is mirrored
  // top to bottom; kLeftTop (5) is transposed; kRightTop (6) shows upright
  // after a quarter turn clockwise; kRightBottom (7) is transposed across
  // the other diagonal; kLeftBottom (8) shows upright after a quarter turn
  // counter-clockwise.
  enum class Orientation {
    kTopLeft = 1,
    kTopRight = 2,
    kBottomRight = 3,
    kBottomLeft = 4,
    kLeftTop = 5,
    kRightTop = 6,
    kRightBottom = 7,
    kLeftBottom = 8,
  };

  // Distances in bytes between the starts of two rows and of two pixels of
  // one plane.
  struct Stride {
    int row_stride_bytes;
    int pixel_stride_bytes;

    friend bool operator==(const Stride& a, const Stride& b) {
      return a.row_stride_bytes == b.row_stride_bytes &&
             a.pixel_stride_bytes == b.pixel_stride_bytes;
    }
    friend bool operator!=(const Stride& a, const Stride& b) { return !(a == b); }
  };

  // One plane: its first byte and its strides.
  struct Plane {
    const uint8_t* buffer;
    Stride stride;
  };

  // Size in pixels.
  struct Dimension {
    int width;
    int height;

    // Exchanges width and height.
    void Swap() { std::swap(width, height); }
    Dimension Swapped() const { return {height, width}; }

    friend bool operator==(const Dimension& a, const Dimension& b) {
      return a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const Dimension& a, const Dimension& b) { return !(a == b); }
  };

  // The three planes of a YUV frame buffer, however it stores them. The U
  // and V planes share their strides; a pixel stride of 2 means interleaved
  // chroma.
  struct YuvData {
    const uint8_t* y_buffer;
    const uint8_t* u_buffer;
    const uint8_t* v_buffer;
    int y_row_stride;
    int uv_row_stride;
    int uv_pixel_stride;
  };

  // The planes of a YUV frame buffer. A YUV frame buffer has three planes
  // (Y, then U and V, or V and U for kNV21 and kYV12); kNV12 and kNV21 may
  // also have two (Y, then the interleaved chroma) or one (the Y plane, with
  // the interleaved chroma after its last row, rows at least as long as the
  // Y rows and at least 2 * ((width + 1) / 2) bytes). Fails with
  // INVALID_ARGUMENT for other formats, plane counts or sizes.
  static util::StatusOr<YuvData> GetYuvDataFromFrameBuffer(const FrameBuffer& source);

  // A frame buffer over `planes`. Nothing is checked here: the operations
  // that read a frame buffer check what they rely on.
  static std::unique_ptr<FrameBuffer> Create(std::vector<Plane> planes, Dimension dimension,
                                             Format format, Orientation orientation,
                                             absl::Time timestamp);

  FrameBuffer(std::vector<Plane> planes, Dimension dimension, Format format,
              Orientation orientation, absl::Time timestamp)
      : planes_(std::move(planes)),
        dimension_(dimension),
        format_(format),
        orientation_(orientation),
        timestamp_(timestamp) {}

  int plane_count() const { return static_cast<int>(planes_.size()); }
  // The plane at `index`, or an empty plane (null buffer, zero strides) when
  // there is none.
  Plane plane(int index) const {
    if (index < 0 || index >= plane_count()) return {nullptr, {0, 0}};
    return planes_[index];
  }
  Dimension dimension() const { return dimension_; }
  Format format() const { return format_; }
  Orientation orientation() const { return orientation_; }
  absl::Time timestamp() const { return timestamp_; }

 private:
  std::vector<Plane> planes_;
  Dimension dimension_;
  Format format_;
  Orientation orientation_;
  absl::Time timestamp_;
};

}  // namespace vision
}  // namespace task
}  // namespace tflite

#endif  // TFLITE_TASK_VISION_CORE_FRAME_BUFFER_H_
