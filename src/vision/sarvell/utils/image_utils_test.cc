/*
 * Tests the image utilities by building small inputs by hand and checking results value by value
 * against geometry or colour arithmetic worked out independently. Metadata builds the
 * ImageMetadata inputs. Pattern, PatternAt and FillPattern give every byte a position-dependent
 * value, so a misplaced pixel shows up. SourceOf and ExpectMoved check turns and mirrors by
 * mapping each result pixel back to the source pixel it must come from, and StudioY, StudioU,
 * StudioV and Clamp give the expected colour-conversion values. No state is shared: each test
 * builds its own buffers and reads image buffers through At.
 */
#include "vision/sarvell/utils/image_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"

namespace sarvell {
namespace image_utils_test {
namespace {

using ::ombrel_vision::image::GrayBuffer;
using ::ombrel_vision::image::ImageDescriptor;
using ::ombrel_vision::image::RgbBuffer;
using ::ombrel_vision::image::YuvBuffer;
using ::testing::Each;
using ::testing::ElementsAre;
using ::tflite::task::vision::FrameBuffer;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;

// Sets only size, colour space, rotation and flip. Rotation and flip are set even when they equal
// the defaults. The timestamp is left unset; the creation functions take their timestamp as an
// argument instead.
ImageMetadata Metadata(ColorSpace color_space, int width, int height,
                       Rotation rotation = ROTATION_0, bool flip = false) {
  ImageMetadata metadata;
  metadata.set_width(width);
  metadata.set_height(height);
  metadata.set_color_space(color_space);
  metadata.set_rotation(rotation);
  metadata.set_horizontal_flip(flip);
  return metadata;
}

// The frame buffer must point at the caller's bytes, not a copy. Its stride is derived from the
// width: 640 pixels of 4 bytes give rows of 2560 bytes, with a pixel stride of 4.
TEST(ImageUtilsTest, WrapsTheCallersPixels) {
  std::vector<uint8_t> pixels(640 * 480 * 4);
  const absl::Time time = absl::FromUnixMillis(1234);
  util::StatusOr<std::unique_ptr<FrameBuffer>> buffer = CreateFromImageMetadata(
      pixels.data(), Metadata(RGBA, 640, 480, ROTATION_90, true), time);
  ASSERT_TRUE(buffer.ok()) << buffer.status();
  const FrameBuffer& b = **buffer;
  EXPECT_EQ(b.format(), Format::kRGBA);
  EXPECT_EQ(b.dimension(), (FrameBuffer::Dimension{640, 480}));
  // ROTATION_90 with a flip is EXIF orientation 7, the value kRightBottom has in the frame-buffer
  // enum.
  EXPECT_EQ(b.orientation(), Orientation::kRightBottom);
  EXPECT_EQ(b.timestamp(), time);
  ASSERT_EQ(b.plane_count(), 1);
  EXPECT_EQ(b.plane(0).buffer, pixels.data());
  EXPECT_EQ(b.plane(0).stride, (FrameBuffer::Stride{2560, 4}));

  // GRAY16 has no frame-buffer format, so it fails in the format lookup. The message shows the
  // colour space as its numeric enum value.
  const util::Status gray16 =
      CreateFromImageMetadata(pixels.data(), Metadata(GRAY16, 4, 4), time).status();
  EXPECT_EQ(gray16.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(gray16.message(), "Input colorspace '4' is not supported by FrameBuffer.");
  // A zero width passes the format check, because YV12 has a format. It is then refused by the
  // size check, whose message gives the dimension as {width, height}.
  EXPECT_EQ(CreateFromImageMetadata(pixels.data(), Metadata(YV12, 0, 4), time).status().message(),
            "Invalid input dimension: {0, 4}.");
}

// Each colour space goes through both mappings. The status-free mapping returns 7 for GRAY16,
// while FormatFromImageMetadata fails for it. The round trip back to a colour space is therefore
// checked only for the seven spaces that have a format.
TEST(ImageUtilsTest, MapsColourSpacesAndFormats) {
  struct Case {
    ColorSpace color_space;
    int format;
  };
  const Case kCases[] = {{RGBA, 0}, {NV21, 3}, {RGB, 1}, {GRAY, 6}, {GRAY16, 7},
                         {NV12, 2}, {YV12, 4}, {YV21, 5}};
  for (const Case& c : kCases) {
    EXPECT_EQ(static_cast<int>(GetFrameBufferFormatFromColorSpace(c.color_space)), c.format);
    util::StatusOr<Format> format = FormatFromImageMetadata(Metadata(c.color_space, 1, 1));
    EXPECT_EQ(format.ok(), c.color_space != GRAY16);
    if (!format.ok()) continue;
    EXPECT_EQ(static_cast<int>(*format), c.format);
    EXPECT_EQ(*GetColorSpaceFromFrameBufferFormat(*format), c.color_space);
  }
  // An out-of-range colour space value also falls to 7 instead of failing.
  EXPECT_EQ(static_cast<int>(GetFrameBufferFormatFromColorSpace(static_cast<ColorSpace>(12))), 7);
  // The reverse mapping refuses 7, the value the status-free mapping hands out for unsupported
  // spaces, so such a result cannot be turned back into a colour space.
  const util::Status unknown =
      GetColorSpaceFromFrameBufferFormat(static_cast<Format>(7)).status();
  EXPECT_EQ(unknown.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(unknown.message(),
            "Unknown format is not supported. Input format '7' is not supported by ColorSpace.");
}

// The eight rotation-and-flip pairs map to the eight orientations 1 to 8, and
// GetImageMetadataFromFrameBuffer inverts that mapping exactly. Orientations outside that range
// leave rotation and flip unset.
TEST(ImageUtilsTest, OrientationsGoBackToTheirRotationAndFlip) {
  struct Case {
    Rotation rotation;
    bool flip;
    int orientation;
  };
  const Case kCases[] = {{ROTATION_0, false, 1},   {ROTATION_0, true, 2},
                         {ROTATION_90, false, 8},  {ROTATION_90, true, 7},
                         {ROTATION_180, false, 3}, {ROTATION_180, true, 4},
                         {ROTATION_270, false, 6}, {ROTATION_270, true, 5}};
  // Four bytes are enough for a 2 x 2 gray plane with a row stride of 2 and a pixel stride of 1.
  const uint8_t pixels[4] = {};
  for (const Case& c : kCases) {
    EXPECT_EQ(static_cast<int>(GetOrientationFromRotationAndHorizontalFlip(c.rotation, c.flip)),
              c.orientation);
    const FrameBuffer buffer({{pixels, {2, 1}}}, {2, 2}, Format::kGRAY,
                             static_cast<Orientation>(c.orientation), absl::FromUnixMicros(5));
    util::StatusOr<ImageMetadata> metadata = GetImageMetadataFromFrameBuffer(&buffer);
    ASSERT_TRUE(metadata.ok());
    EXPECT_EQ(metadata->rotation(), c.rotation);
    EXPECT_EQ(metadata->horizontal_flip(), c.flip);
    EXPECT_EQ(metadata->color_space(), GRAY);
    EXPECT_EQ(metadata->width(), 2);
    EXPECT_EQ(metadata->timestamp_us(), 5);
  }
  // 0 and 9 lie just outside the EXIF range. Colour space and timestamp are still filled in for
  // them.
  for (int orientation : {0, 9}) {
    const FrameBuffer buffer({{pixels, {2, 1}}}, {2, 2}, Format::kNV21,
                             static_cast<Orientation>(orientation),
                             absl::UnixEpoch() - absl::Nanoseconds(1500));
    util::StatusOr<ImageMetadata> metadata = GetImageMetadataFromFrameBuffer(&buffer);
    ASSERT_TRUE(metadata.ok());
    EXPECT_FALSE(metadata->has_rotation());
    EXPECT_FALSE(metadata->has_horizontal_flip());
    EXPECT_EQ(metadata->color_space(), NV21);
    // 1.5 microseconds before the epoch, rounded down.
    EXPECT_EQ(metadata->timestamp_us(), -2);
  }
}

// The chroma plane addresses decide the YUV format. With pixel stride 2 the planes must be exactly
// one byte apart, and the lower address holds the first byte of each pair.
TEST(ImageUtilsTest, InfersYuvLayoutsFromThePlanes) {
  const uint8_t planes[8] = {};
  const uint8_t* p = planes;
  struct Case {
    const uint8_t* u;
    const uint8_t* v;
    int pixel_stride;
    int format;  // -1: refused
  };
  // With pixel stride 1 only the order of the planes matters, not the gap between them. Equal
  // addresses count as U not after V and give kYV21 (5). Pixel stride 3 is refused whatever the
  // addresses.
  const Case kCases[] = {{p + 1, p, 2, 3},     {p, p + 1, 2, 2}, {p + 2, p, 2, -1},
                         {p + 4, p, 1, 4},     {p, p + 4, 1, 5}, {p, p, 1, 5},
                         {p + 1, p, 3, -1}};
  for (const Case& c : kCases) {
    util::StatusOr<Format> format = GetYUVImageFormat(c.u, c.v, c.pixel_stride);
    if (c.format < 0) {
      EXPECT_EQ(format.status().message(), "Unsupported YUV memory layout for FrameBuffer");
    } else {
      ASSERT_TRUE(format.ok());
      EXPECT_EQ(static_cast<int>(*format), c.format);
    }
  }

  // A 4 x 2 NV21 image with V at p + 4 and U at p + 5. The second plane of the frame buffer starts
  // at the V byte, the lower of the two, since NV21 puts V first.
  util::StatusOr<std::unique_ptr<FrameBuffer>> nv21 =
      CreateFromYuvData(p, p + 5, p + 4, 4, 2, 4, 4, 2, Orientation::kBottomRight, absl::Now());
  ASSERT_TRUE(nv21.ok());
  EXPECT_EQ((*nv21)->format(), Format::kNV21);
  EXPECT_EQ((*nv21)->plane(1).buffer, p + 4);

  // Size, format and orientation come from the metadata here. ROTATION_180 without a flip is
  // orientation 3, kBottomRight.
  util::StatusOr<std::unique_ptr<FrameBuffer>> from_metadata =
      CreateFromYuvData(p, p + 4, p + 6, 4, 2, 1, Metadata(YV21, 4, 2, ROTATION_180), absl::Now());
  ASSERT_TRUE(from_metadata.ok());
  EXPECT_EQ((*from_metadata)->format(), Format::kYV21);
  EXPECT_EQ((*from_metadata)->orientation(), Orientation::kBottomRight);
  // RGB has a frame-buffer format but is not YUV, so it gets the YUV-specific message. GRAY16
  // fails in the general format lookup and carries that lookup's message.
  EXPECT_EQ(CreateFromYuvData(p, p, p, 4, 2, 1, Metadata(RGB, 4, 2), absl::Now()).status().message(),
            "The metadata color_space is not in the supported YUV formats.");
  EXPECT_EQ(
      CreateFromYuvData(p, p, p, 4, 2, 1, Metadata(GRAY16, 4, 2), absl::Now()).status().message(),
      "Input colorspace '4' is not supported by FrameBuffer.");
}

// Bytes that vary with position. i * 13 mod 251 repeats every 251 bytes, and the i / 999 term
// shifts the sequence every 999 bytes, so large blocks have no short period. Example: byte 1000 is
// (13000 + 1) % 251 = 200.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = (i * 13 + i / 999) % 251;
  return bytes;
}

// A one-byte sentinel shows whether the output bytes are replaced: a path that needs no work must
// keep the same pointer. ConvertInputImageToRGB on RGB input resets the output to null instead.
TEST(PreprocessInputImageTest, LeavesWhatNeedsNothingAlone) {
  const std::vector<uint8_t> rgb = Pattern(4 * 3 * 3);
  auto sentinel = std::make_unique<uint8_t[]>(1);
  const uint8_t* previous = sentinel.get();
  ColorSpace color_space = RGBA;
  // Upright RGB needs no work, yet the colour space is still reported as RGB, so the caller knows
  // to read the input directly.
  ASSERT_TRUE(PreprocessInputImage(rgb.data(), Metadata(RGB, 4, 3), &sentinel, &color_space).ok());
  EXPECT_EQ(color_space, RGB);
  EXPECT_EQ(sentinel.get(), previous);
  // The bytes need not really be NV21: an upright NV21 input needs nothing, so nothing is read or
  // converted.
  ASSERT_TRUE(PreprocessInputImageToGrayscale(rgb.data(), Metadata(NV21, 4, 2), &sentinel).ok());
  EXPECT_EQ(sentinel.get(), previous);
  ASSERT_TRUE(ConvertInputImageToRGB(rgb.data(), Metadata(RGB, 4, 3), &sentinel).ok());
  EXPECT_EQ(sentinel, nullptr);
}

TEST(PreprocessInputImageTest, TurnsNv21UprightAsGray) {
  // ROTATION_90 is orientation 8: upright after a quarter turn
  // counter-clockwise, so upright (x, y) is stored at column 639 - y of row x.
  const std::vector<uint8_t> nv21 = Pattern(640 * 480 * 3 / 2);
  std::unique_ptr<uint8_t[]> output;
  ColorSpace color_space = RGB;
  ASSERT_TRUE(
      PreprocessInputImage(nv21.data(), Metadata(NV21, 640, 480, ROTATION_90), &output, &color_space)
          .ok());
  EXPECT_EQ(color_space, GRAY);
  // The output is 480 wide and 640 high. Gray values come from the first 640 * 480 bytes of the
  // NV21 block, its Y plane. Example: upright (2, 10) is raw byte 2 * 640 + 629.
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      ASSERT_EQ(output[y * 480 + x], nv21[x * 640 + (639 - y)]) << x << "," << y;
    }
  }
}

TEST(PreprocessInputImageTest, TurnsRgbaUprightAsRgb) {
  // ROTATION_180 with a flip is orientation 4: mirrored top to bottom.
  const std::vector<uint8_t> rgba = Pattern(5 * 3 * 4);
  std::unique_ptr<uint8_t[]> output;
  ColorSpace color_space = GRAY;
  ASSERT_TRUE(PreprocessInputImage(rgba.data(), Metadata(RGBA, 5, 3, ROTATION_180, true), &output,
                                   &color_space)
                  .ok());
  EXPECT_EQ(color_space, RGB);
  // Orientation 4 mirrors rows only: output row y is raw row 2 - y, copied left to right. Each
  // output pixel takes 3 bytes, against 4 per input pixel.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(output[(y * 5 + x) * 3 + c], rgba[((2 - y) * 5 + x) * 4 + c]);
      }
    }
  }
  // Upright RGBA only loses its alpha.
  ASSERT_TRUE(PreprocessInputImage(rgba.data(), Metadata(RGBA, 5, 3), &output, &color_space).ok());
  // Output pixels 0 and 1 are input bytes 0 to 2 and 4 to 6; input byte 3 is alpha.
  EXPECT_THAT(std::vector<uint8_t>(output.get(), output.get() + 6),
              ElementsAre(rgba[0], rgba[1], rgba[2], rgba[4], rgba[5], rgba[6]));

  // PreprocessInputImage takes only NV21, GRAY, RGBA and RGB, so NV12 fails even though it has a
  // frame-buffer format.
  const util::Status nv12 =
      PreprocessInputImage(rgba.data(), Metadata(NV12, 4, 2), &output, &color_space);
  EXPECT_EQ(nv12.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(nv12.message(), "Failed on unsupported format.");
  // Alone, the gray path takes NV12.
  ASSERT_TRUE(PreprocessInputImageToGrayscale(rgba.data(), Metadata(NV12, 4, 2), &output).ok());
  // An NV12 block begins with its Y plane, so the 8 gray bytes of the 4 x 2 image equal the first
  // 8 input bytes.
  EXPECT_THAT(std::vector<uint8_t>(output.get(), output.get() + 8),
              ElementsAre(rgba[0], rgba[1], rgba[2], rgba[3], rgba[4], rgba[5], rgba[6], rgba[7]));
}

TEST(PreprocessInputImageTest, CropsScalesAndTurnsABoxToRgb) {
  // In the box (100, 50, 200, 100) the left half is one colour and the right
  // half another; scaled to 64 x 32 each fills 32 columns exactly.
  std::vector<uint8_t> rgba(640 * 480 * 4, 0);
  for (int y = 50; y < 150; ++y) {
    for (int x = 100; x < 300; ++x) {
      const uint8_t colour[4] = {static_cast<uint8_t>(x < 200 ? 10 : 200), 20, 30, 40};
      std::copy(colour, colour + 4, &rgba[(y * 640 + x) * 4]);
    }
  }
  // The raw image is zero outside the box, so a sample taken from outside it would show a red
  // channel of 0 instead of 10 or 200.
  BoundingBox box;
  box.set_origin_x(100);
  box.set_origin_y(50);
  box.set_width(200);
  box.set_height(100);
  std::unique_ptr<uint8_t[]> output;
  // ROTATION_270 is orientation 6: upright after a quarter turn clockwise,
  // which puts the left half on top.
  ASSERT_TRUE(PreprocessInputImageToRGB(rgba.data(), Metadata(RGBA, 640, 480, ROTATION_270), box,
                                        64, 32, &output)
                  .ok());
  // The result is upright: the 64 x 32 request is turned into 32 wide by 64 high. Rows 0 to 31
  // hold the box's left half and rows 32 to 63 its right half.
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* pixel = &output[(y * 32 + x) * 3];
      ASSERT_THAT(std::vector<uint8_t>(pixel, pixel + 3),
                  ElementsAre(y < 32 ? 10 : 200, 20, 30))
          << x << "," << y;
    }
  }
  // Both gray colour spaces are refused as inputs for RGB output.
  for (ColorSpace gray : {GRAY, GRAY16}) {
    const util::Status status =
        PreprocessInputImageToRGB(rgba.data(), Metadata(gray, 640, 480), box, 64, 32, &output);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), "Input format not supported.");
  }
}

// ROTATION_90 is not applied. The 4 x 2 RGBA image comes out as 4 x 2 RGB in stored order, output
// pixel i being input pixel i without its alpha.
TEST(ConvertInputImageToRgbTest, KeepsTheInputsOrientation) {
  const std::vector<uint8_t> rgba = Pattern(4 * 2 * 4);
  std::unique_ptr<uint8_t[]> output;
  ASSERT_TRUE(ConvertInputImageToRGB(rgba.data(), Metadata(RGBA, 4, 2, ROTATION_90), &output).ok());
  for (int i = 0; i < 8; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(output[i * 3 + c], rgba[i * 4 + c]);
  }
  // GRAY input is refused instead of having its single channel spread over three.
  EXPECT_EQ(ConvertInputImageToRGB(rgba.data(), Metadata(GRAY, 4, 2), &output).message(),
            "Grayscale format does not convert to other formats.");
}

TEST(ReverseTransformTest, MapsUprightCoordinatesBackToTheRawImage) {
  // The upright image is 100 x 50; worked by hand from: with a flip
  // x <- 100 - x (for a box, 100 - (x + w)); then ROTATION_90 (x, y) ->
  // (50 - y, x), ROTATION_180 -> (100 - x, 50 - y), ROTATION_270 ->
  // (y, 100 - x); boxes take the smaller corner and swap their size for
  // quarter turns.
  struct Case {
    Rotation rotation;
    bool flip;
    float x, y;
    float box[4];
  };
  const Case kCases[] = {
      {ROTATION_0, false, 10, 20, {10, 20, 30, 40}},
      {ROTATION_0, true, 90, 20, {60, 20, 30, 40}},
      {ROTATION_90, false, 30, 10, {-10, 10, 40, 30}},
      {ROTATION_90, true, 30, 90, {-10, 60, 40, 30}},
      {ROTATION_180, false, 90, 30, {60, -10, 30, 40}},
      {ROTATION_180, true, 10, 30, {10, -10, 30, 40}},
      {ROTATION_270, false, 20, 90, {20, 60, 40, 30}},
      {ROTATION_270, true, 20, 10, {20, 10, 40, 30}},
  };
  BoundingBoxF box;
  box.set_origin_x(10);
  box.set_origin_y(20);
  box.set_width(30);
  box.set_height(40);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " " << c.flip);
    // Example, ROTATION_90 without a flip: point (10, 20) maps to (50 - 20, 10) = (30, 10).
    const std::pair<float, float> point =
        ReverseTransformPointCoordinates(c.rotation, c.flip, 10, 20, 100, 50);
    EXPECT_EQ(point.first, c.x);
    EXPECT_EQ(point.second, c.y);
    // For ROTATION_90 the box corners (10, 20) and (40, 60) map to (30, 10) and (-10, 40). The
    // smaller corner (-10, 10) becomes the origin and 30 x 40 becomes 40 x 30. Origins may
    // therefore be negative, and boxes are not clipped.
    const BoundingBoxF raw = ReverseTransformBoundingBoxCoordinate(c.rotation, c.flip, box, 100, 50);
    EXPECT_EQ(raw.origin_x(), c.box[0]);
    EXPECT_EQ(raw.origin_y(), c.box[1]);
    EXPECT_EQ(raw.width(), c.box[2]);
    EXPECT_EQ(raw.height(), c.box[3]);

    // The same as moving the box from upright into the raw image's
    // orientation.
    tflite::task::vision::BoundingBox pixels;
    pixels.set_origin_x(10);
    pixels.set_origin_y(20);
    pixels.set_width(30);
    pixels.set_height(40);
    // The dimension passed is that of the upright (kTopLeft) image, {100, 50}, matching the width
    // and height the reverse transform takes.
    const tflite::task::vision::BoundingBox moved = tflite::task::vision::OrientBoundingBox(
        pixels, Orientation::kTopLeft,
        GetOrientationFromRotationAndHorizontalFlip(c.rotation, c.flip), {100, 50});
    EXPECT_EQ(moved.origin_x(), c.box[0]);
    EXPECT_EQ(moved.origin_y(), c.box[1]);
    EXPECT_EQ(moved.width(), c.box[2]);
    EXPECT_EQ(moved.height(), c.box[3]);
  }
}

// Frame-buffer operations on byte blocks and image buffers.

uint8_t PatternAt(int x, int y, int c = 0) { return (x * 7 + y * 13 + c * 31) % 251; }

// Fills every pixel of an image buffer's plane with PatternAt.
void FillPattern(ImageDescriptor plane) {
  // A plane with a third dimension is interleaved colour or chroma, and that dimension's extent is
  // its channel count. Gray and Y planes have two dimensions and count as one channel. Example:
  // PatternAt(1, 1, 1) = 7 + 13 + 31 = 51.
  const int channels = plane.dimensions() > 2 ? plane.dim(2).extent() : 1;
  for (int y = 0; y < plane.dim(1).extent(); ++y) {
    for (int x = 0; x < plane.dim(0).extent(); ++x) {
      for (int c = 0; c < channels; ++c) {
        if (plane.dimensions() > 2) {
          plane(x, y, c) = PatternAt(x, y, c);
        } else {
          plane(x, y) = PatternAt(x, y);
        }
      }
    }
  }
}

// Reads by coordinates through the plane's accessor, so the descriptor's strides are applied and
// padded rows and interleaved channels need no byte offsets.
uint8_t At(const ImageDescriptor& plane, int x, int y, int c = 0) {
  return plane.dimensions() > 2 ? plane(x, y, c) : plane(x, y);
}

BoundingBox Box(int x, int y, int width, int height) {
  BoundingBox box;
  box.set_origin_x(x);
  box.set_origin_y(y);
  box.set_width(width);
  box.set_height(height);
  return box;
}

// Where a pixel of the result of an operation on a w x h image comes from,
// worked out from the operation's geometry: counter-clockwise quarter turns
// put the source's top-right corner at the top-left for 90 degrees and its
// bottom-left corner there for 270.
enum class Geometry { kRotate90, kRotate180, kRotate270, kFlipHorizontally, kFlipVertically };

// Example for kRotate90 on a 5 x 3 source: the result is 3 x 5. Its pixel (0, 0) comes from (4,
// 0), the source's top-right corner, and pixel (2, 4) from (0, 2), the bottom-left corner.
std::pair<int, int> SourceOf(Geometry geometry, int w, int h, int x, int y) {
  switch (geometry) {
    case Geometry::kRotate90: return {w - 1 - y, x};
    case Geometry::kRotate180: return {w - 1 - x, h - 1 - y};
    case Geometry::kRotate270: return {y, h - 1 - x};
    case Geometry::kFlipHorizontally: return {w - 1 - x, y};
    case Geometry::kFlipVertically: return {x, h - 1 - y};
  }
  // Reached by none of the five listed values; it keeps every path returning a pair.
  return {x, y};
}

// Whether `result` is `source` (w x h) moved by `geometry`, channel by
// channel.
void ExpectMoved(const ImageDescriptor& source, const ImageDescriptor& result, Geometry geometry) {
  // w and h are the source's size, while the loops run over the result, whose size a quarter turn
  // swaps. Channels are counted on the result. An ASSERT failure returns from this helper only,
  // stopping the rest of its checks.
  const int w = source.dim(0).extent(), h = source.dim(1).extent();
  const int channels = result.dimensions() > 2 ? result.dim(2).extent() : 1;
  for (int y = 0; y < result.dim(1).extent(); ++y) {
    for (int x = 0; x < result.dim(0).extent(); ++x) {
      const std::pair<int, int> from = SourceOf(geometry, w, h, x, y);
      for (int c = 0; c < channels; ++c) {
        ASSERT_EQ(At(result, x, y, c), At(source, from.first, from.second, c))
            << x << "," << y << "," << c;
      }
    }
  }
}

// Byte blocks go in with a size and a format, and the output is read as a packed block without row
// padding.
TEST(ByteBlockTest, ConvertsAndResizesPackedBlocks) {
  // 2 x 1 RGBA to RGB drops alpha.
  const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  std::unique_ptr<uint8_t[]> output;
  ASSERT_TRUE(ConvertBuffer(rgba.data(), Format::kRGBA, 2, 1, Format::kRGB, &output).ok());
  EXPECT_THAT(std::vector<uint8_t>(output.get(), output.get() + 6), ElementsAre(1, 2, 3, 5, 6, 7));

  // Equal formats do nothing and succeed; a frame buffer already in the
  // target format is cancelled. Either way the output bytes stay.
  const uint8_t* previous = output.get();
  ASSERT_TRUE(ConvertBuffer(rgba.data(), Format::kRGB, 2, 1, Format::kRGB, &output).ok());
  // The frame wraps the same RGBA bytes: row stride 8 is two 4-byte pixels.
  const FrameBuffer frame({{rgba.data(), {8, 4}}}, {2, 1}, Format::kRGBA, Orientation::kRightTop,
                          absl::Now());
  const util::Status cancelled = ConvertBuffer(frame, Format::kRGBA, &output);
  EXPECT_EQ(cancelled.code(), absl::StatusCode::kCancelled);
  EXPECT_EQ(cancelled.message(), "");
  EXPECT_EQ(output.get(), previous);
  // The output still holds the earlier RGB result, whose byte 3 is the second pixel's red, 5.
  EXPECT_EQ(output[3], 5);

  // Orientation kRightTop is not applied: the converted pixels come out in stored order.
  ASSERT_TRUE(ConvertBuffer(frame, Format::kRGB, &output).ok());
  EXPECT_THAT(std::vector<uint8_t>(output.get(), output.get() + 6), ElementsAre(1, 2, 3, 5, 6, 7));

  // A flat 4 x 2 gray block scaled to 3 x 3 stays flat.
  const std::vector<uint8_t> gray(8, 77);
  // The 3 x 3 target is narrower and taller than the 4 x 2 source, so both scaling directions run.
  // On a flat image any interpolation must give 77.
  ASSERT_TRUE(ResizeBuffer(gray.data(), Format::kGRAY, 4, 2, 3, 3, &output).ok());
  EXPECT_THAT(std::vector<uint8_t>(output.get(), output.get() + 9), Each(77));

  // A refused input size keeps the output bytes.
  previous = output.get();
  EXPECT_EQ(ResizeBuffer(gray.data(), Format::kGRAY, 0, 2, 3, 3, &output).message(),
            "Invalid input dimension: {0, 2}.");
  EXPECT_EQ(ConvertBuffer(gray.data(), Format::kRGBA, 2, -1, Format::kRGB, &output).message(),
            "Invalid input dimension: {2, -1}.");
  // The target size is checked too. The requested output {3, 0} is reported with the same "input
  // dimension" wording.
  EXPECT_EQ(ResizeBuffer(gray.data(), Format::kGRAY, 4, 2, 3, 0, &output).message(),
            "Invalid input dimension: {3, 0}.");
  EXPECT_EQ(output.get(), previous);
}

// Turns 5 x 3 images by each quarter turn and mirrors them, with and without alpha, comparing
// every channel with SourceOf.
TEST(RgbBufferOpsTest, TurnsAndMirrorsByHand) {
  struct Case {
    Rotation rotation;
    Geometry geometry;
  };
  const Case kCases[] = {{ROTATION_90, Geometry::kRotate90},
                         {ROTATION_180, Geometry::kRotate180},
                         {ROTATION_270, Geometry::kRotate270}};
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    RgbBuffer source(5, 3, alpha);
    FillPattern(source.buffer());
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.rotation);
      bool ok = false;
      const RgbBuffer turned = RotateRgbBuffer(source, c.rotation, &ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(turned.channels(), source.channels());
      EXPECT_EQ(turned.width(), c.rotation == ROTATION_180 ? 5 : 3);
      EXPECT_EQ(turned.height(), c.rotation == ROTATION_180 ? 3 : 5);
      ExpectMoved(source.buffer(), turned.buffer(), c.geometry);
    }
    // ok starts true so that the failure for ROTATION_0 shows as a change. The returned
    // destination still has the source's size.
    bool ok = true;
    const RgbBuffer unturned = RotateRgbBuffer(source, ROTATION_0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(unturned.width(), 5);

    const RgbBuffer mirrored = FlipRgbBufferHorizontally(source, &ok);
    ASSERT_TRUE(ok);
    ExpectMoved(source.buffer(), mirrored.buffer(), Geometry::kFlipHorizontally);
  }
}

TEST(RgbBufferOpsTest, ConvertsCropsAndResizes) {
  RgbBuffer rgba(4, 3, true);
  FillPattern(rgba.buffer());
  bool ok = false;
  const RgbBuffer rgb = ConvertRgbaToRgbBuffer(rgba, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(rgb.channels(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(At(rgb.buffer(), x, y, c), PatternAt(x, y, c));
  // An RGB input has nothing to convert.
  ConvertRgbaToRgbBuffer(rgb, &ok);
  EXPECT_FALSE(ok);

  // A crop at its own size is the box's pixels, for 3 and 4 channels.
  const RgbBuffer* const kSources[] = {&rgba, &rgb};
  for (const RgbBuffer* source : kSources) {
    // A 2 x 2 box at (1, 1) scaled to 2 x 2 is a plain copy, so the expected values are PatternAt
    // shifted by the origin. Example: crop (0, 0) is source (1, 1).
    const RgbBuffer crop = CropResizeRgbBuffer(*source, Box(1, 1, 2, 2), 2, 2, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(crop.channels(), source->channels());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        for (int c = 0; c < crop.channels(); ++c)
          EXPECT_EQ(At(crop.buffer(), x, y, c), PatternAt(x + 1, y + 1, c));
    // A box past the edge fails; the destination still has the size asked.
    const RgbBuffer outside = CropResizeRgbBuffer(*source, Box(3, 0, 2, 2), 6, 5, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(outside.width(), 6);
    EXPECT_EQ(outside.height(), 5);
  }

  // 100 x 50 RGBA to 50 x 25: the whole image, still 4 channels.
  RgbBuffer flat(100, 50, true);
  ImageDescriptor pixels = flat.buffer();
  // Every byte, alpha included, is 90, so the halved image must be 90 throughout, whatever filter
  // the backend uses.
  pixels.for_each_value([](unsigned char& value) { value = 90; });
  const RgbBuffer small = ResizeRgbBuffer(flat, 50, 25, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(small.width(), 50);
  EXPECT_EQ(small.height(), 25);
  EXPECT_EQ(small.channels(), 4);
  const uint8_t* data = small.buffer().data();
  // Reading 50 * 25 * 4 bytes from data() relies on the new destination's rows being packed
  // without padding.
  EXPECT_THAT(std::vector<uint8_t>(data, data + 50 * 25 * 4), Each(90));
}

TEST(RgbBufferOpsTest, RefusesSizesBeforeAllocating) {
  RgbBuffer rgba(2, 2, true);
  // Rows of 4 * 2^30 bytes overflow a 32-bit stride; negative sizes would
  // make a negative allocation.
  const std::pair<int, int> kSizes[] = {{1 << 30, 1}, {-3, 4}, {0, 0}};
  for (const auto& size : kSizes) {
    bool ok = true;
    // A refused size gives ok false and a 0 x 0 buffer, unlike a crop past the edge, which fails
    // after the destination is allocated at the requested size.
    const RgbBuffer refused = ResizeRgbBuffer(rgba, size.first, size.second, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(refused.width(), 0);
    EXPECT_EQ(refused.height(), 0);
  }
  // A box whose far corner leaves the int range.
  bool ok = true;
  // The far corner would be INT32_MAX + 2.
  CropResizeRgbBuffer(rgba, Box(INT32_MAX, 0, 2, 1), 2, 2, &ok);
  EXPECT_FALSE(ok);
}

// Studio-range BT.601, as libyuv converts between RGB and YUV.
int StudioY(int r, int g, int b) {
  // Y spans 16 to 235 in this range. Example: white gives 16 + 219.859 * 255 / 256, about 235.
  return static_cast<int>(std::lround(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256));
}
int StudioU(int r, int g, int b) {
  // U and V of any gray (r = g = b) come out as 128, since each row of chroma coefficients sums to
  // zero.
  return static_cast<int>(std::lround(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256));
}
int StudioV(int r, int g, int b) {
  return static_cast<int>(std::lround(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256));
}
// Clamps before rounding, so an expected value always fits a byte.
int Clamp(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0))); }

// An NV21 buffer of odd width keeps its chroma rows width + 1 bytes apart;
// the frame-buffer conversions in both directions read and write them so.
TEST(Nv21ConversionTest, OddWidthsUseTheirChromaRows) {
  // Width 5 gives (5 + 1) / 2 = 3 chroma columns, each a V, U pair, so chroma rows are 6 bytes
  // while Y rows are 5.
  const int w = 5, h = 4;
  // One colour per 2 x 2 block (the last column a block of its own), each
  // block different.
  auto colour = [](int x, int y, int c) {
    const int bx = x / 2, by = y / 2;
    const int rgb[3] = {40 + 60 * bx, 200 - 50 * by, 90 + 30 * (bx + by)};
    return rgb[c];
  };
  RgbBuffer rgb(w, h, false);
  ImageDescriptor pixels = rgb.buffer();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) pixels(x, y, c) = colour(x, y, c);

  util::StatusOr<YuvBuffer> yuv = ConvertRgbBufferToNv21Buffer(rgb);
  ASSERT_TRUE(yuv.ok()) << yuv.status();
  // The chroma stride of 6 confirms the rounded-up width. The checks below index from the Y
  // plane's start, so they also require the chroma to follow the Y plane with no gap.
  ASSERT_EQ(yuv->uv_buffer().dim(1).stride(), 6);
  const uint8_t* block = yuv->y_buffer().data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      EXPECT_NEAR(block[y * w + x], StudioY(colour(x, y, 0), colour(x, y, 1), colour(x, y, 2)), 1);
    }
  }
  // V, U pairs in rows of 6 bytes after the Y plane.
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 3; ++bx) {
      const int r = colour(2 * bx, 2 * by, 0), g = colour(2 * bx, 2 * by, 1),
                b = colour(2 * bx, 2 * by, 2);
      const uint8_t* pair = block + w * h + by * 6 + bx * 2;
      // Each 2 x 2 block has one colour, so however the converter subsamples, the chroma equals
      // that of the block's top-left pixel, up to rounding.
      EXPECT_NEAR(pair[0], StudioV(r, g, b), 2) << bx << "," << by;
      EXPECT_NEAR(pair[1], StudioU(r, g, b), 2) << bx << "," << by;
    }
  }

  // Back, from NV21 bytes set by hand.
  YuvBuffer nv21(w, h, YuvBuffer::kNV21);
  uint8_t* bytes = nv21.y_buffer().data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bytes[y * w + x] = 60 + 20 * x + 10 * y;
  auto v_of = [](int bx, int by) { return 100 + 30 * bx + 20 * by; };
  auto u_of = [](int bx, int by) { return 150 - 25 * bx - 15 * by; };
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 3; ++bx) {
      // The NV21 buffer's own storage is one packed block, so chroma can be written at offsets
      // past the Y plane.
      bytes[w * h + by * 6 + bx * 2] = v_of(bx, by);
      bytes[w * h + by * 6 + bx * 2 + 1] = u_of(bx, by);
    }
  }
  for (bool alpha : {false, true}) {
    util::StatusOr<RgbBuffer> back = ConvertYuvBufferToRgbBuffer(nv21, alpha, false);
    ASSERT_TRUE(back.ok()) << back.status();
    ASSERT_EQ(back->width(), w);
    ASSERT_EQ(back->height(), h);
    ASSERT_EQ(back->channels(), alpha ? 4 : 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Example at (0, 0): Y 60, V 100, U 150 give v = -28 and u = 22. R = 51.216 - 44.688
        // rounds to 7, G = 51.216 - 8.602 + 22.764 rounds to 65, and B = 51.216 + 44.396 rounds to
        // 96.
        const double luma = 1.164 * (bytes[y * w + x] - 16);
        const int v = v_of(x / 2, y / 2) - 128, u = u_of(x / 2, y / 2) - 128;
        EXPECT_NEAR(At(back->buffer(), x, y, 0), Clamp(luma + 1.596 * v), 3) << x << "," << y;
        EXPECT_NEAR(At(back->buffer(), x, y, 1), Clamp(luma - 0.391 * u - 0.813 * v), 3);
        EXPECT_NEAR(At(back->buffer(), x, y, 2), Clamp(luma + 2.018 * u), 3);
        if (alpha) {
          EXPECT_EQ(At(back->buffer(), x, y, 3), 255);
        }
      }
    }
  }
}

// At half size each output pixel is the top-left Y sample of its 2 x 2 block
// with the block's chroma (BT.601 video range, as at full size), written into
// a destination of half the size, rounded up.
TEST(Nv21ConversionTest, HalfSizeHalves) {
  // 5 x 3 gives a 3 x 2 result, (5 + 1) / 2 by (3 + 1) / 2. Its chroma is 3 pairs per row over 2
  // rows, 12 bytes.
  const int w = 5, h = 3;
  YuvBuffer nv21(w, h, YuvBuffer::kNV21);
  uint8_t* bytes = nv21.y_buffer().data();
  for (int i = 0; i < w * h; ++i) bytes[i] = 40 + 11 * i;
  for (int i = 0; i < 12; ++i) bytes[w * h + i] = 70 + 9 * i;
  util::StatusOr<RgbBuffer> half = ConvertYuvBufferToRgbBuffer(nv21, true, true);
  ASSERT_TRUE(half.ok()) << half.status();
  ASSERT_EQ(half->width(), 3);
  ASSERT_EQ(half->height(), 2);
  ASSERT_EQ(half->channels(), 4);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Half-size pixel (x, y) reads Y at (2x, 2y). For (2, 1) that is byte 2 * 5 + 4 = 14, the
      // last byte of the 5 x 3 Y plane.
      const double luma = 1.164 * (bytes[2 * y * w + 2 * x] - 16);
      const int v = bytes[w * h + y * 6 + x * 2] - 128, u = bytes[w * h + y * 6 + x * 2 + 1] - 128;
      EXPECT_NEAR(At(half->buffer(), x, y, 0), Clamp(luma + 1.596 * v), 3) << x << "," << y;
      EXPECT_NEAR(At(half->buffer(), x, y, 1), Clamp(luma - 0.391 * u - 0.813 * v), 3);
      EXPECT_NEAR(At(half->buffer(), x, y, 2), Clamp(luma + 2.018 * u), 3);
      EXPECT_EQ(At(half->buffer(), x, y, 3), 255);
    }
  }
}

// Half and full size share their colour arithmetic: each half-size pixel
// matches the full-size pixel it samples (every second pixel of every second
// row), also when the half-size source has planar chroma or U, V pairs.
TEST(Nv21ConversionTest, HalfSizeAgreesWithFullSize) {
  std::mt19937 rng(7);
  // 33 x 17 exercises odd sizes, where the last chroma block covers a single column and row.
  for (auto [w, h] : {std::pair{64, 48}, std::pair{33, 17}}) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    YuvBuffer nv21(w, h, YuvBuffer::kNV21);
    uint8_t* frame = nv21.y_buffer().data();
    // Random bytes over the Y plane and the V, U pairs, seeded so any failure repeats.
    for (int i = 0; i < w * h + 2 * cw * ch; ++i) frame[i] = static_cast<uint8_t>(rng());
    const uint8_t* pairs = frame + w * h;  // V, U
    // The same frame with planar chroma, and with U, V pairs.
    YuvBuffer yv12(w, h, YuvBuffer::kYV12);
    std::vector<uint8_t> uv_frame(frame, frame + w * h + 2 * cw * ch);
    std::copy(frame, frame + w * h, yv12.y_buffer().data());
    // Pair i holds V then U. The planar copy writes every V and then every U (YV12, U after V),
    // and the pair copy swaps each pair.
    for (int i = 0; i < cw * ch; ++i) {
      yv12.y_buffer().data()[w * h + i] = pairs[2 * i];
      yv12.y_buffer().data()[w * h + cw * ch + i] = pairs[2 * i + 1];
      uv_frame[w * h + 2 * i] = pairs[2 * i + 1];
      uv_frame[w * h + 2 * i + 1] = pairs[2 * i];
    }
    uint8_t* u = uv_frame.data() + w * h;
    // External bytes with row strides w and 2 * cw and chroma pixel stride 2, U one byte before V:
    // U, V pairs.
    YuvBuffer uv_pairs(uv_frame.data(), u, u + 1, w, h, w, 2 * cw, 2);
    for (bool alpha : {false, true}) {
      util::StatusOr<RgbBuffer> full = ConvertYuvBufferToRgbBuffer(nv21, alpha, false);
      ASSERT_TRUE(full.ok()) << full.status();
      for (const YuvBuffer* source : {&nv21, &yv12, &uv_pairs}) {
        util::StatusOr<RgbBuffer> half = ConvertYuvBufferToRgbBuffer(*source, alpha, true);
        ASSERT_TRUE(half.ok()) << half.status();
        ASSERT_EQ(half->width(), cw);
        ASSERT_EQ(half->height(), ch);
        int largest = 0;
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x)
            for (int c = 0; c < half->channels(); ++c)
              largest = std::max(largest, std::abs(At(half->buffer(), x, y, c) -
                                                   At(full->buffer(), 2 * x, 2 * y, c)));
        // A difference of up to 2 per channel allows for rounding between the two paths.
        EXPECT_LE(largest, 2) << w << "x" << h << " alpha " << alpha;
      }
    }
  }
}

TEST(Nv21ConversionTest, HalfSizeNeedsChroma) {
  std::vector<uint8_t> bytes(4 * 2, 128);
  const YuvBuffer no_chroma(bytes.data(), 4, 2, static_cast<YuvBuffer::Format>(0));
  // The half-size path refuses this buffer with INTERNAL, while the full-size path refuses a
  // chroma-less buffer with INVALID_ARGUMENT.
  const util::Status refused = ConvertYuvBufferToRgbBuffer(no_chroma, false, true).status();
  EXPECT_EQ(refused.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(refused.message(), "Failed to convert YUV buffer.");
}

TEST(Nv21ConversionTest, FullSizeNeedsVuPairs) {
  // Planar chroma and U, V pairs are not NV21; a buffer without chroma
  // neither.
  std::vector<uint8_t> bytes(4 * 2 + 4, 128);
  // The second buffer has U at byte 8 and V at byte 9 with pixel stride 2: U, V pairs.
  const YuvBuffer kBuffers[] = {
      YuvBuffer(bytes.data(), 4, 2, YuvBuffer::kYV12),
      YuvBuffer(bytes.data(), bytes.data() + 8, bytes.data() + 9, 4, 2, 4, 4, 2),
      YuvBuffer(bytes.data(), 4, 2, static_cast<YuvBuffer::Format>(0))};
  for (const YuvBuffer& yuv : kBuffers) {
    const util::Status refused = ConvertYuvBufferToRgbBuffer(yuv, false, false).status();
    EXPECT_EQ(refused.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(refused.message(), "The YUV buffer's chroma is not in V, U pairs.");
  }
}

TEST(GrayBufferOpsTest, TurnsMirrorsCropsAndResizes) {
  // A camera frame turned by 270 degrees counter-clockwise.
  GrayBuffer frame(640, 480);
  FillPattern(frame.buffer());
  // A 640 x 480 frame becomes 480 x 640. Result (0, 0) comes from source (0, 479), the bottom-left
  // corner.
  util::StatusOr<GrayBuffer> turned = RotateGrayBuffer(frame, ROTATION_270);
  ASSERT_TRUE(turned.ok()) << turned.status();
  EXPECT_EQ(turned->width(), 480);
  EXPECT_EQ(turned->height(), 640);
  ExpectMoved(frame.buffer(), turned->buffer(), Geometry::kRotate270);

  GrayBuffer gray(5, 3);
  FillPattern(gray.buffer());
  struct Case {
    util::StatusOr<GrayBuffer> result;
    Geometry geometry;
  };
  // Each result is computed once, when the array is built; the loop only checks them.
  Case cases[] = {{RotateGrayBuffer(gray, ROTATION_90), Geometry::kRotate90},
                  {RotateGrayBuffer(gray, ROTATION_180), Geometry::kRotate180},
                  {FlipGrayBufferHorizontally(gray), Geometry::kFlipHorizontally},
                  {FlipGrayBufferVertically(gray), Geometry::kFlipVertically}};
  for (Case& c : cases) {
    ASSERT_TRUE(c.result.ok()) << c.result.status();
    ExpectMoved(gray.buffer(), c.result->buffer(), c.geometry);
  }
  // Unlike RotateYuvBuffer, which copies for ROTATION_0, the gray rotation fails.
  const util::Status unturned = RotateGrayBuffer(gray, ROTATION_0).status();
  EXPECT_EQ(unturned.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(unturned.message(),
            "Rotation angle must be between 0 and 360, in multiples of 90 degrees.");

  // Box (2, 1) of 3 x 2 ends exactly at the image's last column, 4, and is copied at its own size.
  util::StatusOr<GrayBuffer> crop = CropResizeGrayBuffer(gray, Box(2, 1, 3, 2), 3, 2);
  ASSERT_TRUE(crop.ok()) << crop.status();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(crop->buffer(), x, y), PatternAt(x + 2, y + 1));
  // Box (4, 0) of width 2 would reach column 5, one past the edge.
  EXPECT_FALSE(CropResizeGrayBuffer(gray, Box(4, 0, 2, 1), 3, 2).ok());
  // A box near INT32_MAX gets a crop-specific message, not a size message.
  EXPECT_EQ(CropResizeGrayBuffer(gray, Box(0, INT32_MAX, 1, 2), 3, 2).status().message(),
            "Invalid crop coordinates.");

  GrayBuffer flat(4, 4);
  ImageDescriptor pixels = flat.buffer();
  pixels.fill(33);
  // The flat 4 x 4 image is scaled to 7 x 2, wider and shorter, and must stay 33.
  util::StatusOr<GrayBuffer> resized = ResizeGrayBuffer(flat, 7, 2);
  ASSERT_TRUE(resized.ok()) << resized.status();
  EXPECT_EQ(resized->width(), 7);
  EXPECT_THAT(std::vector<uint8_t>(resized->buffer().data(), resized->buffer().data() + 14),
              Each(33));
  // A negative target width gets the "input dimension" wording, as for byte blocks.
  EXPECT_EQ(ResizeGrayBuffer(flat, -2, 3).status().message(), "Invalid input dimension: {-2, 3}.");
}

// The Y and chroma planes are filled separately, so each plane's crop is checked against its own
// pattern.
TEST(YuvBufferOpsTest, CropResizesOnAViewOfTheCallersBuffer) {
  YuvBuffer yuv(6, 4, YuvBuffer::kNV21);
  FillPattern(yuv.y_buffer());
  FillPattern(yuv.uv_buffer());
  const uint8_t* const start = yuv.y_buffer().data();
  bool ok = false;
  // Box (2, 2) of 4 x 2 at its own size. Y copies rows 2 and 3 from column 2, and chroma, at half
  // resolution, copies chroma row 1 from pair column 1. Example: crop chroma (0, 0, c) is source
  // chroma (1, 1, c).
  const YuvBuffer crop = CropResizeYuvBuffer(yuv, Box(2, 2, 4, 2), 4, 2, &ok);
  ASSERT_TRUE(ok);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(crop.y_buffer(), x, y), PatternAt(x + 2, y + 2));
  for (int x = 0; x < 2; ++x)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(At(crop.uv_buffer(), x, 0, c), PatternAt(x + 1, 1, c));
  // The caller's buffer keeps its 6 x 4 size after the crop.
  EXPECT_EQ(yuv.width(), 6);
  EXPECT_EQ(yuv.height(), 4);

  // An odd origin refuses the crop, and nothing is resized.
  const YuvBuffer odd = CropResizeYuvBuffer(yuv, Box(1, 0, 2, 2), 3, 3, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(odd.width(), 3);
  // The caller's Y plane is still at the same address.
  EXPECT_EQ(yuv.y_buffer().data(), start);
  // A negative target width fails as well.
  CropResizeYuvBuffer(yuv, Box(0, 0, 2, 2), -1, 3, &ok);
  EXPECT_FALSE(ok);
}

TEST(YuvBufferOpsTest, TurnsMirrorsAndResizes) {
  YuvBuffer yuv(6, 4, YuvBuffer::kNV21);
  FillPattern(yuv.y_buffer());
  FillPattern(yuv.uv_buffer());
  const uint8_t* const start = yuv.y_buffer().data();
  bool ok = false;
  const YuvBuffer mirrored = FlipYuvBufferHorizontally(yuv, &ok);
  ASSERT_TRUE(ok);
  ExpectMoved(yuv.y_buffer(), mirrored.y_buffer(), Geometry::kFlipHorizontally);
  // The chroma plane of 3 x 2 pairs mirrors pair by pair: ExpectMoved keeps channel c in place, so
  // V and U stay in order within each pair.
  ExpectMoved(yuv.uv_buffer(), mirrored.uv_buffer(), Geometry::kFlipHorizontally);
  const YuvBuffer flipped = FlipYuvBufferVertically(yuv, &ok);
  ASSERT_TRUE(ok);
  ExpectMoved(yuv.y_buffer(), flipped.y_buffer(), Geometry::kFlipVertically);
  ExpectMoved(yuv.uv_buffer(), flipped.uv_buffer(), Geometry::kFlipVertically);

  // The 6 x 4 image turned a quarter becomes 4 x 6, and its 3 x 2 chroma plane becomes 2 x 3 under
  // the same rule.
  util::StatusOr<YuvBuffer> turned = RotateYuvBuffer(yuv, ROTATION_90);
  ASSERT_TRUE(turned.ok()) << turned.status();
  EXPECT_EQ(turned->width(), 4);
  EXPECT_EQ(turned->height(), 6);
  ExpectMoved(yuv.y_buffer(), turned->y_buffer(), Geometry::kRotate90);
  ExpectMoved(yuv.uv_buffer(), turned->uv_buffer(), Geometry::kRotate90);
  // ROTATION_0 copies.
  util::StatusOr<YuvBuffer> copy = RotateYuvBuffer(yuv, ROTATION_0);
  ASSERT_TRUE(copy.ok()) << copy.status();
  // The copy is a fresh buffer: its address differs while all 24 Y bytes and 12 chroma bytes
  // match.
  EXPECT_NE(copy->y_buffer().data(), yuv.y_buffer().data());
  const uint8_t* const copied = copy->y_buffer().data();
  EXPECT_EQ(std::vector<uint8_t>(copied, copied + 6 * 4 + 12),
            std::vector<uint8_t>(start, start + 6 * 4 + 12));

  YuvBuffer flat(4, 4, YuvBuffer::kNV21);
  // 16 + 8 bytes from the Y start cover the Y plane and the 2 x 2 chroma pairs, which follow Y
  // directly.
  std::fill(flat.y_buffer().data(), flat.y_buffer().data() + 16 + 8, 120);
  // The 3 x 5 target has odd sizes: its chroma becomes 2 x 3 pairs, 12 bytes, after 15 Y bytes.
  util::StatusOr<YuvBuffer> resized = ResizeYuvBuffer(flat, 3, 5);
  ASSERT_TRUE(resized.ok()) << resized.status();
  EXPECT_EQ(resized->width(), 3);
  EXPECT_EQ(resized->height(), 5);
  const uint8_t* const scaled = resized->y_buffer().data();
  EXPECT_THAT(std::vector<uint8_t>(scaled, scaled + 15 + 12), Each(120));

  // The pipelines refuse an empty source and one without chroma.
  const util::Status resize_failed =
      ResizeYuvBuffer(YuvBuffer(flat.y_buffer().data(), 0, 4, YuvBuffer::kNV21), 2, 2).status();
  EXPECT_EQ(resize_failed.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(resize_failed.message(), "Failed to resize YUV buffer.");
  YuvBuffer no_chroma(flat.y_buffer().data(), 4, 4, static_cast<YuvBuffer::Format>(0));
  EXPECT_EQ(RotateYuvBuffer(no_chroma, ROTATION_180).status().message(),
            "Failed to rotate YUV buffer.");
  // The flip reports the chroma-less input's failure through ok, not through a status.
  FlipYuvBufferVertically(no_chroma, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ResizeYuvBuffer(flat, -3, 4).status().code(), absl::StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace image_utils_test
}  // namespace sarvell
