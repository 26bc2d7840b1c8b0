#include "vision/sarvell/utils/image_utils.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"

namespace sarvell {
namespace {

using ::testing::ElementsAre;
using ::tflite::task::vision::FrameBuffer;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;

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

TEST(ImageUtilsTest, WrapsTheCallersPixels) {
  std::vector<uint8_t> pixels(640 * 480 * 4);
  const absl::Time time = absl::FromUnixMillis(1234);
  util::StatusOr<std::unique_ptr<FrameBuffer>> buffer = CreateFromImageMetadata(
      pixels.data(), Metadata(RGBA, 640, 480, ROTATION_90, true), time);
  ASSERT_TRUE(buffer.ok()) << buffer.status();
  const FrameBuffer& b = **buffer;
  EXPECT_EQ(b.format(), Format::kRGBA);
  EXPECT_EQ(b.dimension(), (FrameBuffer::Dimension{640, 480}));
  EXPECT_EQ(b.orientation(), Orientation::kRightBottom);
  EXPECT_EQ(b.timestamp(), time);
  ASSERT_EQ(b.plane_count(), 1);
  EXPECT_EQ(b.plane(0).buffer, pixels.data());
  EXPECT_EQ(b.plane(0).stride, (FrameBuffer::Stride{2560, 4}));

  const util::Status gray16 =
      CreateFromImageMetadata(pixels.data(), Metadata(GRAY16, 4, 4), time).status();
  EXPECT_EQ(gray16.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(gray16.message(), "Input colorspace '4' is not supported by FrameBuffer.");
  EXPECT_EQ(CreateFromImageMetadata(pixels.data(), Metadata(YV12, 0, 4), time).status().message(),
            "Invalid input dimension: {0, 4}.");
}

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
  EXPECT_EQ(static_cast<int>(GetFrameBufferFormatFromColorSpace(static_cast<ColorSpace>(12))), 7);
  const util::Status unknown =
      GetColorSpaceFromFrameBufferFormat(static_cast<Format>(7)).status();
  EXPECT_EQ(unknown.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(unknown.message(),
            "Unknown format is not supported. Input format '7' is not supported by ColorSpace.");
}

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

TEST(ImageUtilsTest, InfersYuvLayoutsFromThePlanes) {
  const uint8_t planes[8] = {};
  const uint8_t* p = planes;
  struct Case {
    const uint8_t* u;
    const uint8_t* v;
    int pixel_stride;
    int format;  // -1: refused
  };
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

  util::StatusOr<std::unique_ptr<FrameBuffer>> nv21 =
      CreateFromYuvData(p, p + 5, p + 4, 4, 2, 4, 4, 2, Orientation::kBottomRight, absl::Now());
  ASSERT_TRUE(nv21.ok());
  EXPECT_EQ((*nv21)->format(), Format::kNV21);
  EXPECT_EQ((*nv21)->plane(1).buffer, p + 4);

  util::StatusOr<std::unique_ptr<FrameBuffer>> from_metadata =
      CreateFromYuvData(p, p + 4, p + 6, 4, 2, 1, Metadata(YV21, 4, 2, ROTATION_180), absl::Now());
  ASSERT_TRUE(from_metadata.ok());
  EXPECT_EQ((*from_metadata)->format(), Format::kYV21);
  EXPECT_EQ((*from_metadata)->orientation(), Orientation::kBottomRight);
  EXPECT_EQ(CreateFromYuvData(p, p, p, 4, 2, 1, Metadata(RGB, 4, 2), absl::Now()).status().message(),
            "The metadata color_space is not in the supported YUV formats.");
  EXPECT_EQ(
      CreateFromYuvData(p, p, p, 4, 2, 1, Metadata(GRAY16, 4, 2), absl::Now()).status().message(),
      "Input colorspace '4' is not supported by FrameBuffer.");
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = (i * 13 + i / 999) % 251;
  return bytes;
}

TEST(PreprocessInputImageTest, LeavesWhatNeedsNothingAlone) {
  const std::vector<uint8_t> rgb = Pattern(4 * 3 * 3);
  auto sentinel = std::make_unique<uint8_t[]>(1);
  const uint8_t* previous = sentinel.get();
  ColorSpace color_space = RGBA;
  ASSERT_TRUE(PreprocessInputImage(rgb.data(), Metadata(RGB, 4, 3), &sentinel, &color_space).ok());
  EXPECT_EQ(color_space, RGB);
  EXPECT_EQ(sentinel.get(), previous);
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
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(output[(y * 5 + x) * 3 + c], rgba[((2 - y) * 5 + x) * 4 + c]);
      }
    }
  }
  // Upright RGBA only loses its alpha.
  ASSERT_TRUE(PreprocessInputImage(rgba.data(), Metadata(RGBA, 5, 3), &output, &color_space).ok());
  EXPECT_THAT(std::vector<uint8_t>(output.get(), output.get() + 6),
              ElementsAre(rgba[0], rgba[1], rgba[2], rgba[4], rgba[5], rgba[6]));

  const util::Status nv12 =
      PreprocessInputImage(rgba.data(), Metadata(NV12, 4, 2), &output, &color_space);
  EXPECT_EQ(nv12.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(nv12.message(), "Failed on unsupported format.");
  // Alone, the gray path takes NV12.
  ASSERT_TRUE(PreprocessInputImageToGrayscale(rgba.data(), Metadata(NV12, 4, 2), &output).ok());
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
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* pixel = &output[(y * 32 + x) * 3];
      ASSERT_THAT(std::vector<uint8_t>(pixel, pixel + 3),
                  ElementsAre(y < 32 ? 10 : 200, 20, 30))
          << x << "," << y;
    }
  }
  for (ColorSpace gray : {GRAY, GRAY16}) {
    const util::Status status =
        PreprocessInputImageToRGB(rgba.data(), Metadata(gray, 640, 480), box, 64, 32, &output);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), "Input format not supported.");
  }
}

TEST(ConvertInputImageToRgbTest, KeepsTheInputsOrientation) {
  const std::vector<uint8_t> rgba = Pattern(4 * 2 * 4);
  std::unique_ptr<uint8_t[]> output;
  ASSERT_TRUE(ConvertInputImageToRGB(rgba.data(), Metadata(RGBA, 4, 2, ROTATION_90), &output).ok());
  for (int i = 0; i < 8; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(output[i * 3 + c], rgba[i * 4 + c]);
  }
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
    const std::pair<float, float> point =
        ReverseTransformPointCoordinates(c.rotation, c.flip, 10, 20, 100, 50);
    EXPECT_EQ(point.first, c.x);
    EXPECT_EQ(point.second, c.y);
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
    const tflite::task::vision::BoundingBox moved = tflite::task::vision::OrientBoundingBox(
        pixels, Orientation::kTopLeft,
        GetOrientationFromRotationAndHorizontalFlip(c.rotation, c.flip), {100, 50});
    EXPECT_EQ(moved.origin_x(), c.box[0]);
    EXPECT_EQ(moved.origin_y(), c.box[1]);
    EXPECT_EQ(moved.width(), c.box[2]);
    EXPECT_EQ(moved.height(), c.box[3]);
  }
}

}  // namespace
}  // namespace sarvell
