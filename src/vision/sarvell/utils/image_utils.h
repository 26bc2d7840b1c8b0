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
//
// The second half gives packed byte blocks and the gray, RGB and YUV image
// buffers the frame-buffer operations (on the vImage backend): each wraps
// its input as a frame buffer without copying, creates a new owning
// destination of the size the operation makes, wraps that too, and runs one
// operation. The YUV operations other than the conversions run on the YUV
// buffer's own pipelines instead. Image buffers are read through their
// descriptors' strides. A destination size that is not positive, or whose
// rows would not fit a 32-bit stride, is refused as GetBufferByteSize
// refuses it ("Invalid input dimension: {w, h}.", "Input dimension {w, h} is
// too large."); functions that report through a bool then return an empty
// (0 x 0) buffer. Otherwise a function that reports through `ok` (which may
// be null) returns its destination whether or not the operation succeeded;
// after a failure its pixels are unspecified.
#ifndef VISION_SARVELL_UTILS_IMAGE_UTILS_H_
#define VISION_SARVELL_UTILS_IMAGE_UTILS_H_

#include <cstdint>
#include <memory>
#include <utility>

#include "absl/time/time.h"
#include "image/buffers/gray_buffer.h"
#include "image/buffers/rgb_buffer.h"
#include "image/buffers/yuv_buffer.h"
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

// Packed byte blocks, laid out as CreateFromRawBuffer lays them out.

// `pixels` (width x height in `format`) converted into `*output_bytes` in
// `target_format`. Equal formats succeed at once, with the output bytes left
// as they are. Fails as GetBufferByteSize, CreateFromRawBuffer and the
// conversion fail; the output bytes are replaced only once the input has
// been wrapped.
util::Status ConvertBuffer(const uint8_t* pixels, tflite::task::vision::FrameBuffer::Format format,
                           int width, int height,
                           tflite::task::vision::FrameBuffer::Format target_format,
                           std::unique_ptr<uint8_t[]>* output_bytes);

// `frame_buffer` converted into `*output_bytes` in `target_format`, at its
// size. A frame buffer already in `target_format` gives CANCELLED with no
// message, and the output bytes are left as they are.
util::Status ConvertBuffer(const tflite::task::vision::FrameBuffer& frame_buffer,
                           tflite::task::vision::FrameBuffer::Format target_format,
                           std::unique_ptr<uint8_t[]>* output_bytes);

// `pixels` (width x height in `format`) scaled into `*output_bytes` at
// target_width x target_height in the same format.
util::Status ResizeBuffer(const uint8_t* pixels, tflite::task::vision::FrameBuffer::Format format,
                          int width, int height, int target_width, int target_height,
                          std::unique_ptr<uint8_t[]>* output_bytes);

// RGB and RGBA buffers; `*ok` says whether the operation succeeded.

// A 3-channel copy of a 4-channel buffer (alpha dropped). A 3-channel input
// fails (the formats are equal).
ombrel_vision::image::RgbBuffer ConvertRgbaToRgbBuffer(const ombrel_vision::image::RgbBuffer& rgba,
                                                       bool* ok);
// `box` of `rgb` (in its pixels) scaled to width x height, with the source's
// channel count. Fails for a box that is not inside the image.
ombrel_vision::image::RgbBuffer CropResizeRgbBuffer(const ombrel_vision::image::RgbBuffer& rgb,
                                                    const BoundingBox& box, int width,
                                                    int height, bool* ok);
// The whole of `rgb` scaled to width x height, with its channel count.
ombrel_vision::image::RgbBuffer ResizeRgbBuffer(const ombrel_vision::image::RgbBuffer& rgb,
                                                int width, int height, bool* ok);
// `rgb` turned counter-clockwise by `rotation` (height x width for
// ROTATION_90 and ROTATION_270). ROTATION_0 fails: the backend turns by 90,
// 180 and 270 degrees only.
ombrel_vision::image::RgbBuffer RotateRgbBuffer(const ombrel_vision::image::RgbBuffer& rgb,
                                                Rotation rotation, bool* ok);
ombrel_vision::image::RgbBuffer FlipRgbBufferHorizontally(
    const ombrel_vision::image::RgbBuffer& rgb, bool* ok);

// Conversions between RGB and NV21.

// An RGB or RGBA buffer as a new NV21 buffer of its size.
util::StatusOr<ombrel_vision::image::YuvBuffer> ConvertRgbBufferToNv21Buffer(
    const ombrel_vision::image::RgbBuffer& rgb);
// A YUV buffer as a new RGB (RGBA with `alpha`, alpha 255) buffer, with
// BT.601 video-range colour arithmetic. At full size the frame-buffer
// conversion reads the buffer as NV21 (chroma V, U pairs): another chroma
// layout fails with INVALID_ARGUMENT "The YUV buffer's chroma is not in V, U
// pairs.". With `half` the result is ((w + 1) / 2) x ((h + 1) / 2), each pixel
// the top-left Y sample of its 2 x 2 block with the block's chroma, converted
// with the same arithmetic as at full size (so it equals the full-size
// result at those pixels); any chroma layout is read, and a buffer without
// pixels or chroma fails with INTERNAL "Failed to convert YUV buffer.".
util::StatusOr<ombrel_vision::image::RgbBuffer> ConvertYuvBufferToRgbBuffer(
    const ombrel_vision::image::YuvBuffer& yuv, bool alpha, bool half);

// Gray buffers; the frame-buffer operation's failure is returned.

util::StatusOr<ombrel_vision::image::GrayBuffer> ResizeGrayBuffer(
    const ombrel_vision::image::GrayBuffer& gray, int width, int height);
util::StatusOr<ombrel_vision::image::GrayBuffer> CropResizeGrayBuffer(
    const ombrel_vision::image::GrayBuffer& gray, const BoundingBox& box, int width, int height);
// Counter-clockwise by `rotation`; ROTATION_0 fails as for RGB buffers.
util::StatusOr<ombrel_vision::image::GrayBuffer> RotateGrayBuffer(
    const ombrel_vision::image::GrayBuffer& gray, Rotation rotation);
util::StatusOr<ombrel_vision::image::GrayBuffer> FlipGrayBufferHorizontally(
    const ombrel_vision::image::GrayBuffer& gray);
util::StatusOr<ombrel_vision::image::GrayBuffer> FlipGrayBufferVertically(
    const ombrel_vision::image::GrayBuffer& gray);

// YUV buffers, on their own pipelines; each result is a new NV21 buffer and
// the caller's buffer is left as it is.

// `box` of `yuv` scaled to width x height. False, without resizing, when the
// crop is refused (an odd origin, a corner outside the image).
ombrel_vision::image::YuvBuffer CropResizeYuvBuffer(const ombrel_vision::image::YuvBuffer& yuv,
                                                    const BoundingBox& box, int width,
                                                    int height, bool* ok);
ombrel_vision::image::YuvBuffer FlipYuvBufferHorizontally(
    const ombrel_vision::image::YuvBuffer& yuv, bool* ok);
ombrel_vision::image::YuvBuffer FlipYuvBufferVertically(const ombrel_vision::image::YuvBuffer& yuv,
                                                        bool* ok);
// A failed resize gives INTERNAL "Failed to resize YUV buffer.".
util::StatusOr<ombrel_vision::image::YuvBuffer> ResizeYuvBuffer(
    const ombrel_vision::image::YuvBuffer& yuv, int width, int height);
// Counter-clockwise by `rotation`; ROTATION_0 copies. A failed rotation
// gives INTERNAL "Failed to rotate YUV buffer.".
util::StatusOr<ombrel_vision::image::YuvBuffer> RotateYuvBuffer(
    const ombrel_vision::image::YuvBuffer& yuv, Rotation rotation);

}  // namespace sarvell

#endif  // VISION_SARVELL_UTILS_IMAGE_UTILS_H_
