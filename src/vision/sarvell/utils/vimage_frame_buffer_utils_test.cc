/*
 * Checks VImageFrameBufferUtils against small packed buffers built by hand. Each test fills an
 * input through Buffer, runs one operation into a second Buffer and compares bytes pixel by pixel
 * or as whole vectors. The cases are a crop with exact halving, quarter-turn rotations, both
 * flips, and conversions to gray, RGB and NV12. The refusals are mismatched formats, the
 * unimplemented nearest-neighbour resize, a vImage failure on an oversized row, and the process
 * stop on a two-plane RGBA input. Outputs start filled with 0xEE, so an untouched output proves
 * that a refused call wrote nothing.
 */
#include "vision/sarvell/utils/vimage_frame_buffer_utils.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"

namespace sarvell {
namespace vimage_frame_buffer_utils_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::tflite::task::vision::CreateFromRawBuffer;
using ::tflite::task::vision::FrameBuffer;
using ::tflite::task::vision::GetBufferByteSize;
using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;

// A packed frame buffer over bytes it keeps alive.
struct Buffer {
  // The bytes are sized for the format and filled before the frame is built over bytes.data(), so
  // the frame reads whatever the test later writes into bytes.
  Buffer(Format format, Dimension size, uint8_t fill = 0xEE)
      : bytes(*GetBufferByteSize(size, format), fill),
        frame(*CreateFromRawBuffer(bytes.data(), size, format)) {}
  uint8_t& at(int x, int y, int c = 0) {
    // Address from the plane's strides: for a 100-wide RGBA buffer the row stride is 400 and the
    // pixel stride 4, so at(10, 20, 1) is byte 20 * 400 + 40 + 1 = 8041.
    const int pixel = frame->plane(0).stride.pixel_stride_bytes;
    return bytes[y * frame->plane(0).stride.row_stride_bytes + x * pixel + c];
  }
  // Declared before frame so that it is constructed first; the frame's initializer already needs
  // bytes.data().
  std::vector<uint8_t> bytes;
  std::unique_ptr<FrameBuffer> frame;
};

TEST(VImageFrameBufferUtilsTest, CropScalesAWindowOfThePlane) {
  // Inside the window (10, 20) to (59, 69) the image is made of uniform 2 x 2
  // blocks, so halving it gives each block's value; outside it is 255.
  Buffer rgba(Format::kRGBA, {100, 80}, 255);
  for (int y = 20; y < 70; ++y) {
    for (int x = 10; x < 60; ++x) {
      // The largest value is 24 + 7 * 24 + 13 * 3 = 231, so the modulo never wraps and no window
      // value can be the border's 255.
      for (int c = 0; c < 4; ++c) rgba.at(x, y, c) = ((x - 10) / 2 + 7 * ((y - 20) / 2) + 13 * c) % 251;
    }
  }
  Buffer out(Format::kRGBA, {25, 25});
  VImageFrameBufferUtils utils;
  // The inclusive window 10..59 by 20..69 is 50 x 50, which scales to 25 x 25 by exactly 2, so
  // each output pixel averages one uniform block.
  ASSERT_TRUE(utils.Crop(*rgba.frame, 10, 20, 59, 69, out.frame.get()).ok());
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 25; ++x) {
      for (int c = 0; c < 4; ++c) ASSERT_EQ(out.at(x, y, c), (x + 7 * y + 13 * c) % 251);
    }
  }

  // YUV goes to the libyuv backend: a crop at its own size is a copy.
  Buffer nv21(Format::kNV21, {8, 6});
  // Only the 48 luma bytes of the 8 x 6 image get a ramp; the interleaved chroma keeps 0xEE.
  for (int i = 0; i < 48; ++i) nv21.bytes[i] = i;
  Buffer nv21_out(Format::kNV21, {4, 4});
  // With a 4 x 4 window into a 4 x 4 output, luma row 2 starts at byte 16, so columns 2 to 5 give
  // 18 to 21; only the first 16 bytes, the output's luma plane, are checked.
  ASSERT_TRUE(utils.Crop(*nv21.frame, 2, 2, 5, 5, nv21_out.frame.get()).ok());
  EXPECT_THAT(std::vector<uint8_t>(nv21_out.bytes.begin(), nv21_out.bytes.begin() + 16),
              ElementsAre(18, 19, 20, 21, 26, 27, 28, 29, 34, 35, 36, 37, 42, 43, 44, 45));
}

TEST(VImageFrameBufferUtilsTest, RotatesGrayByQuarterTurnsCounterClockwise) {
  Buffer gray(Format::kGRAY, {640, 480});
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) gray.at(x, y) = (x * 7 + y * 3) % 253;
  }
  VImageFrameBufferUtils utils;
  for (int angle : {90, 270}) {
    Buffer turned(Format::kGRAY, {480, 640});
    // A quarter turn swaps width and height, so the 640 x 480 input needs a 480 x 640 output.
    ASSERT_TRUE(utils.Rotate(*gray.frame, angle, turned.frame.get()).ok());
    for (int y = 0; y < 640; ++y) {
      for (int x = 0; x < 480; ++x) {
        // 90: the right column becomes the top row; 270: the left column
        // becomes the top row, read bottom up.
        const uint8_t expected = angle == 90 ? gray.at(639 - y, x) : gray.at(y, 479 - x);
        ASSERT_EQ(turned.at(x, y), expected) << angle << " at " << x << "," << y;
      }
    }
  }
  Buffer same(Format::kGRAY, {640, 480});
  // The angle check comes from the common argument checks, so 360 is refused before any vImage
  // call.
  EXPECT_EQ(utils.Rotate(*gray.frame, 360, same.frame.get()).message(),
            "Rotation angle must be between 0 and 360, in multiples of 90 degrees.");
}

TEST(VImageFrameBufferUtilsTest, FlipsGrayAndRgba) {
  Buffer gray(Format::kGRAY, {3, 2});
  gray.bytes = {1, 2, 3, 4, 5, 6};
  Buffer out(Format::kGRAY, {3, 2});
  VImageFrameBufferUtils utils;
  ASSERT_TRUE(utils.FlipHorizontally(*gray.frame, out.frame.get()).ok());
  // Each row is reversed on its own.
  EXPECT_THAT(out.bytes, ElementsAre(3, 2, 1, 6, 5, 4));
  ASSERT_TRUE(utils.FlipVertically(*gray.frame, out.frame.get()).ok());
  // The rows trade places, and bytes within a row keep their order.
  EXPECT_THAT(out.bytes, ElementsAre(4, 5, 6, 1, 2, 3));

  Buffer rgba(Format::kRGBA, {2, 1});
  rgba.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  Buffer rgba_out(Format::kRGBA, {2, 1});
  ASSERT_TRUE(utils.FlipHorizontally(*rgba.frame, rgba_out.frame.get()).ok());
  // Pixels move as 4-byte units, so the channels stay in order inside each pixel.
  EXPECT_THAT(rgba_out.bytes, ElementsAre(5, 6, 7, 8, 1, 2, 3, 4));
}

TEST(VImageFrameBufferUtilsTest, ConvertsRgbaHereAndTheRestOnLibyuv) {
  Buffer rgba(Format::kRGBA, {4, 1});
  // The fourth pixel is white with alpha 0. Gray ignores alpha and RGB drops it, so that zero
  // never appears in either output.
  rgba.bytes = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
  VImageFrameBufferUtils utils;
  Buffer gray(Format::kGRAY, {4, 1});
  ASSERT_TRUE(utils.Convert(*rgba.frame, gray.frame.get()).ok());
  // (1224, 2404, 466) / 4096 of red, green, blue and white: 76.2, 149.7,
  // 29.0 and 254.9, truncated.
  EXPECT_THAT(gray.bytes, ElementsAre(76, 149, 29, 254));
  Buffer rgb(Format::kRGB, {4, 1});
  ASSERT_TRUE(utils.Convert(*rgba.frame, rgb.frame.get()).ok());
  EXPECT_THAT(rgb.bytes, ElementsAre(255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255));

  Buffer rgba2(Format::kRGBA, {2, 2}, 200);
  Buffer nv12(Format::kNV12, {2, 2});
  // Only the first luma byte is checked, and only for having been written; the conversion itself
  // runs on the libyuv backend.
  ASSERT_TRUE(utils.Convert(*rgba2.frame, nv12.frame.get()).ok());
  EXPECT_NE(nv12.bytes[0], 0xEE);
  EXPECT_EQ(utils.Convert(*gray.frame, rgb.frame.get()).message(),
            "Grayscale format does not convert to other formats.");
  Buffer wrong_size(Format::kGRAY, {2, 2});
  // A 4 x 1 input into a 2 x 2 output passes the argument checks but fails in vImage, giving
  // UNKNOWN and leaving every output byte at 0xEE.
  const util::Status status = utils.Convert(*rgba.frame, wrong_size.frame.get());
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(), "vImage convert operation failed.");
  EXPECT_THAT(wrong_size.bytes, Each(0xEE));
}

TEST(VImageFrameBufferUtilsTest, RefusesWhatTheVImagePathsCannotDo) {
  VImageFrameBufferUtils utils;
  Buffer rgba(Format::kRGBA, {4, 2});
  Buffer rgb(Format::kRGB, {4, 2});
  Buffer rgb_turned(Format::kRGB, {2, 4});
  const std::string kFormats = "Input and output buffer formats must match.";
  EXPECT_EQ(utils.Crop(*rgba.frame, 0, 0, 1, 1, rgb.frame.get()).message(), kFormats);
  EXPECT_EQ(utils.Resize(*rgba.frame, rgb.frame.get()).message(), kFormats);
  EXPECT_EQ(utils.Rotate(*rgba.frame, 90, rgb_turned.frame.get()).message(), kFormats);
  EXPECT_EQ(utils.FlipHorizontally(*rgba.frame, rgb.frame.get()).message(), kFormats);
  EXPECT_EQ(utils.FlipVertically(*rgba.frame, rgb.frame.get()).message(), kFormats);
  // No refused call touched its output.
  EXPECT_THAT(rgb.bytes, Each(0xEE));
  EXPECT_THAT(rgb_turned.bytes, Each(0xEE));

  // Passing the input as its own output is harmless here, because the call returns before any
  // pixel is read.
  const util::Status unimplemented = utils.ResizeNearestNeighbor(*rgba.frame, rgba.frame.get());
  EXPECT_EQ(unimplemented.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(unimplemented.message(),
            "ResizeNearestNeighbor is not implemented for the vImage backend.");

  // A row too wide for the vImage functions: they refuse it before reading.
  const uint8_t pixel = 0;
  // One byte backs a plane whose row stride and width are 600000000; the vImage check rejects the
  // row before anything past that byte is touched.
  const FrameBuffer wide({{&pixel, {600000000, 1}}}, {600000000, 1}, Format::kGRAY,
                         FrameBuffer::Orientation::kTopLeft, absl::UnixEpoch());
  Buffer gray(Format::kGRAY, {2, 2});
  const util::Status failed = utils.Resize(wide, gray.frame.get());
  EXPECT_EQ(failed.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(failed.message(), "vImage resize operation failed.");
}

TEST(VImageFrameBufferUtilsDeathTest, ConvertNeedsOnePlane) {
  const uint8_t pixels[8] = {};
  // Two planes over the same eight bytes make the plane count 2 for a 1 x 1 RGBA frame, which
  // Convert treats as fatal.
  const FrameBuffer two_planes({{pixels, {4, 4}}, {pixels, {4, 4}}}, {1, 1}, Format::kRGBA,
                               FrameBuffer::Orientation::kTopLeft, absl::UnixEpoch());
  Buffer gray(Format::kGRAY, {1, 1});
  VImageFrameBufferUtils utils;
  // The status is never reached, since the process stops inside Convert.
  EXPECT_DEATH(utils.Convert(two_planes, gray.frame.get()).IgnoreError(), "Plane count must be 1.");
}

}  // namespace
}  // namespace vimage_frame_buffer_utils_test
}  // namespace sarvell
