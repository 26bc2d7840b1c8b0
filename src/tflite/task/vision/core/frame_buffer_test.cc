/*
 * Tests that GetYuvDataFromFrameBuffer finds the Y, U and V pointers and strides of each accepted
 * layout and returns INVALID_ARGUMENT for each kind of bad input. It also checks that a frame
 * buffer made by Create hands back exactly what it was given. The YUV cases point their planes
 * into one zeroed byte array and compare only addresses and strides, since the lookup never reads
 * pixels.
 */
#include "tflite/task/vision/core/frame_buffer.h"

#include <cstdint>
#include <vector>

#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tflite {
namespace task {
namespace vision {
namespace {

using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;

class YuvDataTest : public ::testing::Test {
 protected:
  // Defaults to 5 x 3. Y then takes 15 bytes, interleaved chroma rows need 6 bytes, and separate
  // chroma planes hold 3 x 2 samples.
  FrameBuffer Make(std::vector<FrameBuffer::Plane> planes, Format format, int width = 5,
                   int height = 3) {
    return FrameBuffer(std::move(planes), {width, height}, format, Orientation::kTopLeft,
                       absl::UnixEpoch());
  }
  const uint8_t* at(int offset) const { return bytes_ + offset; }

  uint8_t bytes_[64] = {};
};

TEST_F(YuvDataTest, FindsThePlanesOfEveryLayout) {
  struct Case {
    const char* name;
    FrameBuffer buffer;
    FrameBuffer::YuvData expected;
  };
  // Expected values are {y, u, v, y row stride, uv row stride, uv pixel stride}. In the first
  // case, Y stride 5 and height 3 put the chroma at byte 15 with rows of max(5, 6) = 6 bytes;
  // kNV21 stores V first, so V is at 15 and U at 16. In the three-plane kNV21 case, plane 1 is V
  // (byte 21) and plane 2 is U (byte 20).
  const Case kCases[] = {
      // One plane: the chroma follows the Y rows; its rows hold 3 pairs.
      {"NV21 in one plane", Make({{at(0), {5, 1}}}, Format::kNV21),
       {at(0), at(16), at(15), 5, 6, 2}},
      {"NV12 in one padded plane", Make({{at(0), {8, 1}}}, Format::kNV12),
       {at(0), at(24), at(25), 8, 8, 2}},
      {"NV12 in two planes", Make({{at(0), {5, 1}}, {at(20), {6, 2}}}, Format::kNV12),
       {at(0), at(20), at(21), 5, 6, 2}},
      {"NV21 in three planes", Make({{at(0), {5, 1}}, {at(21), {6, 2}}, {at(20), {6, 2}}},
                                    Format::kNV21),
       {at(0), at(20), at(21), 5, 6, 2}},
      {"YV12", Make({{at(0), {5, 1}}, {at(15), {3, 1}}, {at(21), {3, 1}}}, Format::kYV12),
       {at(0), at(21), at(15), 5, 3, 1}},
      {"YV21", Make({{at(0), {5, 1}}, {at(15), {3, 1}}, {at(21), {3, 1}}}, Format::kYV21),
       {at(0), at(15), at(21), 5, 3, 1}},
  };
  for (const Case& c : kCases) {
    // Names the failing case in the assertion output, since all cases share one loop.
    SCOPED_TRACE(c.name);
    util::StatusOr<FrameBuffer::YuvData> data = FrameBuffer::GetYuvDataFromFrameBuffer(c.buffer);
    ASSERT_TRUE(data.ok()) << data.status();
    EXPECT_EQ(data->y_buffer, c.expected.y_buffer);
    EXPECT_EQ(data->u_buffer, c.expected.u_buffer);
    EXPECT_EQ(data->v_buffer, c.expected.v_buffer);
    EXPECT_EQ(data->y_row_stride, c.expected.y_row_stride);
    EXPECT_EQ(data->uv_row_stride, c.expected.uv_row_stride);
    EXPECT_EQ(data->uv_pixel_stride, c.expected.uv_pixel_stride);
  }
}

TEST_F(YuvDataTest, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    FrameBuffer buffer;
  };
  // Each case breaks exactly one check. For example, short Y rows have stride 4 for width 5, and
  // short chroma rows have stride 5 where interleaved rows need 6. A kYV12 buffer cannot keep its
  // chroma inside one plane.
  const Case kCases[] = {
      {"not YUV", Make({{at(0), {5, 1}}}, Format::kGRAY)},
      {"no width", Make({{at(0), {5, 1}}}, Format::kNV21, 0, 3)},
      {"negative height", Make({{at(0), {5, 1}}}, Format::kNV21, 5, -3)},
      {"no planes", Make({}, Format::kNV21)},
      {"short Y rows", Make({{at(0), {4, 1}}}, Format::kNV21)},
      {"Y pixel stride 2", Make({{at(0), {10, 2}}}, Format::kNV21)},
      {"YV12 in one plane", Make({{at(0), {5, 1}}}, Format::kYV12)},
      {"short chroma rows", Make({{at(0), {5, 1}}, {at(20), {5, 2}}}, Format::kNV12)},
      {"chroma strides apart", Make({{at(0), {5, 1}}, {at(15), {3, 1}}, {at(21), {4, 1}}},
                                    Format::kYV12)},
      {"missing chroma plane", Make({{at(0), {5, 1}}, {at(15), {3, 1}}, {nullptr, {3, 1}}},
                                    Format::kYV21)},
      {"four planes", Make({{at(0), {5, 1}}, {at(15), {3, 1}}, {at(21), {3, 1}}, {at(27), {3, 1}}},
                           Format::kYV21)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrameBuffer::GetYuvDataFromFrameBuffer(c.buffer).status().code(),
              absl::StatusCode::kInvalidArgument);
  }
}

TEST(FrameBufferTest, KeepsWhatItWasMadeWithAndNeverOwnsThePixels) {
  // Create stores the pointer as given, so the plane's buffer must equal this array's address.
  const uint8_t pixels[12] = {};
  const absl::Time time = absl::FromUnixMicros(42);
  std::unique_ptr<FrameBuffer> buffer = FrameBuffer::Create(
      {{pixels, {12, 4}}}, {3, 1}, Format::kRGBA, Orientation::kLeftBottom, time);
  ASSERT_EQ(buffer->plane_count(), 1);
  EXPECT_EQ(buffer->plane(0).buffer, pixels);
  EXPECT_EQ(buffer->plane(0).stride, (FrameBuffer::Stride{12, 4}));
  // Indexes past either end give an empty plane rather than failing.
  EXPECT_EQ(buffer->plane(1).buffer, nullptr);
  EXPECT_EQ(buffer->plane(-1).buffer, nullptr);
  EXPECT_EQ(buffer->dimension(), (FrameBuffer::Dimension{3, 1}));
  EXPECT_EQ(buffer->format(), Format::kRGBA);
  EXPECT_EQ(buffer->orientation(), Orientation::kLeftBottom);
  EXPECT_EQ(buffer->timestamp(), time);
  EXPECT_EQ(buffer->dimension().Swapped(), (FrameBuffer::Dimension{1, 3}));
}

}  // namespace
}  // namespace vision
}  // namespace task
}  // namespace tflite
