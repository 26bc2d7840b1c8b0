// The engine's raw input as frame buffers, and back.
//
// The engine receives pixels as one packed block described by an
// ImageMetadata (size, colour space, rotation, horizontal flip). These
// functions wrap such blocks (and YUV planes given apart) as frame buffers
// without copying, describe frame buffers as metadata, prepare upright RGB
// or gray copies of a raw block, and map points and boxes found in an
// upright image back into the raw block's coordinates.
//
// The packed layouts are those of tflite::task::vision::CreateFromRawBuffer:
// rows back to back; for the YUV formats the Y plane, then the chroma.
// Output pixels go into a uniquely owned array that the caller passes in: a
// function that fills it replaces the previous array (freeing it) with a new
// zero-filled one of the size needed.
#ifndef VISION_SARVELL_UTILS_IMAGE_UTILS_H_
#define VISION_SARVELL_UTILS_IMAGE_UTILS_H_

#include <cstdint>
#include <memory>
#include <utility>

#include "absl/time/time.h"
#include "tflite/task/vision/core/frame_buffer.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/sarvell/utils/bounding_box.pb.h"
#include "vision/sarvell/utils/image_metadata.pb.h"

namespace sarvell {

// A frame buffer over `pixels` with the metadata's size, format and
// orientation and the given timestamp (the metadata's own timestamp_us is
// not read). Fails as FormatFromImageMetadata and CreateFromRawBuffer fail.
util::StatusOr<std::unique_ptr<tflite::task::vision::FrameBuffer>> CreateFromImageMetadata(
    const uint8_t* pixels, const ImageMetadata& metadata, absl::Time timestamp);

// The frame-buffer format of the metadata's colour space: RGBA, NV21, RGB,
// GRAY, NV12, YV12 and YV21 have one. Other colour spaces fail with
// INVALID_ARGUMENT "Input colorspace '<value>' is not supported by
// FrameBuffer.".
util::StatusOr<tflite::task::vision::FrameBuffer::Format> FormatFromImageMetadata(
    const ImageMetadata& metadata);

// The EXIF orientation of a rotation and horizontal flip: ROTATION_0 gives
// 1 (2 flipped), ROTATION_90 8 (7), ROTATION_180 3 (4), ROTATION_270 6 (5).
tflite::task::vision::FrameBuffer::Orientation OrientationFromImageMetadata(
    const ImageMetadata& metadata);
tflite::task::vision::FrameBuffer::Orientation GetOrientationFromRotationAndHorizontalFlip(
    Rotation rotation, bool horizontal_flip);

// The format of a colour space, without a status: format value 7, which no
// operation accepts, for colour spaces that have none.
tflite::task::vision::FrameBuffer::Format GetFrameBufferFormatFromColorSpace(
    ColorSpace color_space);

// The colour space of a format. A value outside 0 to 6 fails with INTERNAL
// "Unknown format is not supported. Input format '<value>' is not supported
// by ColorSpace.".
util::StatusOr<ColorSpace> GetColorSpaceFromFrameBufferFormat(
    tflite::task::vision::FrameBuffer::Format format);

// Metadata describing `frame_buffer`: size, colour space, timestamp_us (Unix
// microseconds, rounded down) and, for orientations 1 to 8, rotation and
// horizontal flip. Fails as GetColorSpaceFromFrameBufferFormat fails.
util::StatusOr<ImageMetadata> GetImageMetadataFromFrameBuffer(
    const tflite::task::vision::FrameBuffer* frame_buffer);

// The YUV format that chroma planes at `u` and `v` with this pixel stride
// form: pixel stride 2 with the planes one byte apart is kNV21 (U after V)
// or kNV12; pixel stride 1 is kYV12 (U after V) or kYV21. Anything else
// fails with INVALID_ARGUMENT "Unsupported YUV memory layout for
// FrameBuffer".
util::StatusOr<tflite::task::vision::FrameBuffer::Format> GetYUVImageFormat(
    const uint8_t* u, const uint8_t* v, int pixel_stride_uv);

// A YUV frame buffer over three planes given apart, its format inferred by
// GetYUVImageFormat.
util::StatusOr<std::unique_ptr<tflite::task::vision::FrameBuffer>> CreateFromYuvData(
    const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
    int row_stride_y, int row_stride_uv, int pixel_stride_uv,
    tflite::task::vision::FrameBuffer::Orientation orientation, absl::Time timestamp);

// The same with size, format and orientation from metadata; the colour space
// must be NV12, NV21, YV12 or YV21, else INVALID_ARGUMENT "The metadata
// color_space is not in the supported YUV formats.". The pointers are not
// compared with the format.
util::StatusOr<std::unique_ptr<tflite::task::vision::FrameBuffer>> CreateFromYuvData(
    const uint8_t* y, const uint8_t* u, const uint8_t* v, int row_stride_y, int row_stride_uv,
    int pixel_stride_uv, const ImageMetadata& metadata, absl::Time timestamp);

// The `box` of the raw image (in its own pixels) scaled to width x height,
// in RGB and upright (height x width for ROTATION_90 and ROTATION_270).
// GRAY and GRAY16 input fail with INVALID_ARGUMENT "Input format not
// supported.".
util::Status PreprocessInputImageToRGB(const uint8_t* pixels, const ImageMetadata& metadata,
                                       const BoundingBox& box, int width, int height,
                                       std::unique_ptr<uint8_t[]>* output_bytes);

// The raw image upright at its own size: gray for NV21 and GRAY input, RGB
// for RGBA and RGB input; `*output_color_space` says which. An upright RGB
// input (and an upright NV21 or GRAY input) needs nothing: the output bytes
// are left as they are and the caller reads the input itself. Other colour
// spaces fail with INTERNAL "Failed on unsupported format.".
util::Status PreprocessInputImage(const uint8_t* pixels, const ImageMetadata& metadata,
                                  std::unique_ptr<uint8_t[]>* output_bytes,
                                  ColorSpace* output_color_space);

// The raw image upright and gray at its own size. An upright NV21 or GRAY
// input needs nothing: its first width x height bytes are the gray image,
// and the output bytes are left as they are.
util::Status PreprocessInputImageToGrayscale(const uint8_t* pixels,
                                             const ImageMetadata& metadata,
                                             std::unique_ptr<uint8_t[]>* output_bytes);

// The raw image in RGB, in its own orientation. For RGB input the output
// bytes are emptied and the caller reads the input itself.
util::Status ConvertInputImageToRGB(const uint8_t* pixels, const ImageMetadata& metadata,
                                    std::unique_ptr<uint8_t[]>* output_bytes);

// Where the point (x, y) of the upright image of width x height lies in the
// raw image of that rotation and flip.
std::pair<float, float> ReverseTransformPointCoordinates(Rotation rotation, bool horizontal_flip,
                                                         float x, float y, int width,
                                                         int height);

// Where `box` of the upright image of width x height lies in the raw image
// of that rotation and flip.
BoundingBoxF ReverseTransformBoundingBoxCoordinate(Rotation rotation, bool horizontal_flip,
                                                   const BoundingBoxF& box, int width,
                                                   int height);

}  // namespace sarvell

#endif  // VISION_SARVELL_UTILS_IMAGE_UTILS_H_
