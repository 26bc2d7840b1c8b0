/*
 * Tests FrameBufferUtils through a recording wrapper around the vImage backend, so each test can
 * check both the pixels produced and the sequence of backend calls the planner chose. Every call
 * is logged with its formats, sizes, output orientation, destination address and one integer
 * argument. Buffer builds packed frames over owned byte vectors filled with a fixed pattern, and
 * the fixture wires the recorder into a FrameBufferUtils and clears the log between sub-cases.
 * GetPlanes, PreprocessFrameBuffer and Create are exercised without the fixture.
 */
#include "vision/sarvell/utils/frame_buffer_utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "vision/sarvell/utils/vimage_frame_buffer_utils.h"

namespace sarvell {
namespace frame_buffer_utils_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::tflite::task::vision::ConvertOperation;
using ::tflite::task::vision::CreateFromRawBuffer;
using ::tflite::task::vision::CropResizeOperation;
using ::tflite::task::vision::FrameBuffer;
using ::tflite::task::vision::FrameBufferOperation;
using ::tflite::task::vision::GetBufferByteSize;
using ::tflite::task::vision::OrientOperation;
using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;

// One backend call as the utilities made it.
struct Call {
  std::string name;
  Format in_format;
  Dimension in_size;
  Format out_format;
  Dimension out_size;
  Orientation out_orientation;
  // Address of the destination's first plane; comparing it with the output's bytes or with other
  // calls tells scratch arrays apart from the final output.
  const uint8_t* out_pixels;
  // Zero for calls that pass no such value.
  int argument;  // the angle of a rotation, x0 of a crop
};

// The vImage backend, with a record of every call.
class RecordingBackend : public tflite::task::vision::FrameBufferUtilsInterface {
 public:
  // calls_ is not owned and must outlive the backend; the fixture only takes its address during
  // construction, and Record writes to it later, while tests run.
  explicit RecordingBackend(std::vector<Call>* calls) : calls_(calls) {}

  util::Status Crop(const FrameBuffer& buffer, int x0, int y0, int x1, int y1,
                    FrameBuffer* output) override {
    // Logged before forwarding, so a call that fails still shows up; only x0 of the four crop
    // corners is kept.
    Record("Crop", buffer, *output, x0);
    return backend_.Crop(buffer, x0, y0, x1, y1, output);
  }
  util::Status Resize(const FrameBuffer& buffer, FrameBuffer* output) override {
    Record("Resize", buffer, *output);
    return backend_.Resize(buffer, output);
  }
  util::Status ResizeNearestNeighbor(const FrameBuffer& buffer, FrameBuffer* output) override {
    Record("ResizeNearestNeighbor", buffer, *output);
    return backend_.ResizeNearestNeighbor(buffer, output);
  }
  util::Status Rotate(const FrameBuffer& buffer, int angle, FrameBuffer* output) override {
    Record("Rotate", buffer, *output, angle);
    return backend_.Rotate(buffer, angle, output);
  }
  util::Status FlipHorizontally(const FrameBuffer& buffer, FrameBuffer* output) override {
    Record("FlipHorizontally", buffer, *output);
    return backend_.FlipHorizontally(buffer, output);
  }
  util::Status FlipVertically(const FrameBuffer& buffer, FrameBuffer* output) override {
    Record("FlipVertically", buffer, *output);
    return backend_.FlipVertically(buffer, output);
  }
  util::Status Convert(const FrameBuffer& buffer, FrameBuffer* output) override {
    Record("Convert", buffer, *output);
    return backend_.Convert(buffer, output);
  }

 private:
  // Reads out.plane(0), so every output passed in must have at least one plane.
  void Record(const char* name, const FrameBuffer& in, const FrameBuffer& out, int argument = 0) {
    calls_->push_back({name, in.format(), in.dimension(), out.format(), out.dimension(),
                       out.orientation(), out.plane(0).buffer, argument});
  }

  std::vector<Call>* calls_;
  // Each operation is forwarded to the real vImage backend, so pixel checks test actual results,
  // not the recorder.
  VImageFrameBufferUtils backend_;
};

// Reduces the log to names for matching with ElementsAre.
std::vector<std::string> Names(const std::vector<Call>& calls) {
  std::vector<std::string> names;
  for (const Call& call : calls) names.push_back(call.name);
  return names;
}

// A packed frame buffer over bytes it keeps alive, filled with a pattern.
struct Buffer {
  // GetBufferByteSize is dereferenced unchecked, so tests only use sizes and formats it accepts.
  Buffer(Format format, Dimension size, Orientation orientation = Orientation::kTopLeft)
      : bytes(*GetBufferByteSize(size, format)) {
    // Neighbouring bytes differ (0, 7, 14, ...), so a pixel taken from the wrong place changes the
    // comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i * 7 + i / 640) % 251;
    // frame points into bytes, so writes made through the frame are visible in bytes, which the
    // tests compare directly.
    frame = *CreateFromRawBuffer(bytes.data(), size, format, orientation);
  }
  std::vector<uint8_t> bytes;
  std::unique_ptr<FrameBuffer> frame;
};

class FrameBufferUtilsTest : public ::testing::Test {
 protected:
  // calls_ is declared after utils_ and so constructed after it; only its address is used here.
  FrameBufferUtils utils_{std::make_unique<RecordingBackend>(&calls_)};
  std::vector<Call> calls_;
};

// Orientation 6 with RGBA input and RGB output: conversion comes first, so the rotation moves
// 3-byte pixels instead of 4-byte ones.
TEST_F(FrameBufferUtilsTest, RgbaIsConvertedBeforeItIsTurnedUpright) {
  // Orientation 6 shows upright after a quarter turn clockwise.
  const Buffer input(Format::kRGBA, {640, 480}, Orientation::kRightTop);
  Buffer output(Format::kRGB, {480, 640});
  ASSERT_TRUE(utils_.Preprocess(*input.frame, absl::nullopt, output.frame.get(), false).ok());

  ASSERT_THAT(Names(calls_), ElementsAre("Convert", "Rotate"));
  EXPECT_EQ(calls_[0].in_format, Format::kRGBA);
  EXPECT_EQ(calls_[0].out_format, Format::kRGB);
  EXPECT_EQ(calls_[0].out_size, (Dimension{640, 480}));
  EXPECT_EQ(calls_[0].out_orientation, Orientation::kRightTop);
  // The conversion lands in a temporary at the input's stored size and orientation, not in the
  // output.
  EXPECT_NE(calls_[0].out_pixels, output.bytes.data());
  // 270 counter-clockwise quarter turns equals the single clockwise quarter turn named above.
  EXPECT_EQ(calls_[1].argument, 270);
  EXPECT_EQ(calls_[1].out_pixels, output.bytes.data());

  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      // Upright (x, y) is stored at column y of row 479 - x.
      const uint8_t* stored = &input.bytes[((479 - x) * 640 + y) * 4];
      // Only the first three bytes of each RGBA pixel are compared, since the alpha byte is
      // dropped.
      const uint8_t* upright = &output.bytes[(y * 480 + x) * 3];
      ASSERT_EQ(std::vector<uint8_t>(upright, upright + 3),
                std::vector<uint8_t>(stored, stored + 3))
          << x << "," << y;
    }
  }
}

// For NV21 the rotation runs first, in NV21 at the upright 480 x 640 size; the conversion to gray
// then writes straight into the output.
TEST_F(FrameBufferUtilsTest, Nv21IsTurnedUprightBeforeItBecomesGray) {
  const Buffer input(Format::kNV21, {640, 480}, Orientation::kRightTop);
  Buffer output(Format::kGRAY, {480, 640});
  ASSERT_TRUE(utils_.Preprocess(*input.frame, absl::nullopt, output.frame.get(), false).ok());

  ASSERT_THAT(Names(calls_), ElementsAre("Rotate", "Convert"));
  EXPECT_EQ(calls_[0].out_format, Format::kNV21);
  EXPECT_EQ(calls_[0].out_size, (Dimension{480, 640}));
  EXPECT_EQ(calls_[0].out_orientation, Orientation::kTopLeft);
  EXPECT_EQ(calls_[1].out_pixels, output.bytes.data());
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      // Gray output equals the Y plane, which fills the first 640 * 480 bytes of the NV21 input,
      // so one input byte per pixel is compared.
      ASSERT_EQ(output.bytes[y * 480 + x], input.bytes[(479 - x) * 640 + y]) << x << "," << y;
    }
  }
}

// Preprocess plans the fewest backend calls: a copy when nothing differs, otherwise one
// crop-resize when only size or box differ.
TEST_F(FrameBufferUtilsTest, PlansOnlyWhatTheOutputNeeds) {
  const Buffer input(Format::kGRAY, {200, 100});
  // Alike: one copy.
  Buffer same(Format::kGRAY, {200, 100});
  ASSERT_TRUE(utils_.Preprocess(*input.frame, absl::nullopt, same.frame.get(), false).ok());
  EXPECT_THAT(Names(calls_), ElementsAre("Resize"));
  EXPECT_EQ(same.bytes, input.bytes);

  // A box: one crop of it, whatever the uniform-resizing flag.
  for (bool uniform : {false, true}) {
    calls_.clear();
    BoundingBox box;
    box.set_origin_x(10);
    box.set_origin_y(20);
    box.set_width(64);
    box.set_height(32);
    Buffer square(Format::kGRAY, {128, 128});
    ASSERT_TRUE(utils_.Preprocess(*input.frame, box, square.frame.get(), uniform).ok());
    ASSERT_THAT(Names(calls_), ElementsAre("Crop"));
    // The recorded x0 is the box's origin_x, showing the crop covers the box and not the whole
    // image.
    EXPECT_EQ(calls_[0].argument, 10);
  }

  // Another size: the whole image scaled.
  calls_.clear();
  Buffer smaller(Format::kGRAY, {100, 50});
  ASSERT_TRUE(utils_.Preprocess(*input.frame, absl::nullopt, smaller.frame.get(), false).ok());
  EXPECT_THAT(Names(calls_), ElementsAre("Crop"));
}

// Execute stores intermediate results in two scratch arrays used alternately, and the last step
// writes into the output.
TEST_F(FrameBufferUtilsTest, ChainsAlternateBetweenTwoScratchArrays) {
  const Buffer input(Format::kGRAY, {64, 64});
  auto scale = [](int from, int to) {
    return FrameBufferOperation(CropResizeOperation(0, 0, {from, from}, {to, to}));
  };
  // Step 2 needs fewer bytes than step 0 held: scratch A is reused.
  Buffer output(Format::kGRAY, {20, 20});
  const FrameBufferOperation shrinking[] = {scale(64, 50), scale(50, 40), scale(40, 30),
                                            scale(30, 20)};
  ASSERT_TRUE(utils_.Execute(*input.frame, shrinking, output.frame.get()).ok());
  ASSERT_EQ(calls_.size(), 4u);
  EXPECT_NE(calls_[0].out_pixels, calls_[1].out_pixels);
  EXPECT_EQ(calls_[2].out_pixels, calls_[0].out_pixels);
  EXPECT_EQ(calls_[3].out_pixels, output.bytes.data());

  // Step 2 needs more: scratch A grows.
  calls_.clear();
  // Growing chain: A holds 100 bytes, B holds 400, and step 2 needs 900, so A is replaced by a
  // larger array at a new address.
  Buffer small(Format::kGRAY, {8, 8});
  const FrameBufferOperation growing[] = {scale(64, 10), scale(10, 20), scale(20, 30),
                                          scale(30, 8)};
  ASSERT_TRUE(utils_.Execute(*input.frame, growing, small.frame.get()).ok());
  ASSERT_EQ(calls_.size(), 4u);
  EXPECT_NE(calls_[2].out_pixels, calls_[0].out_pixels);
  EXPECT_NE(calls_[2].out_pixels, calls_[1].out_pixels);

  // The last result must be what the output describes.
  calls_.clear();
  // The chain ends at 100 x 100 but the output describes 100 x 99.
  Buffer wrong(Format::kGRAY, {100, 99});
  const std::vector<uint8_t> before = wrong.bytes;
  const FrameBufferOperation to_square[] = {scale(64, 100), scale(100, 100)};
  const util::Status status = utils_.Execute(*input.frame, to_square, wrong.frame.get());
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "The output metadata does not match pipeline result metadata.");
  // Only the first step reaches the backend; the mismatch is found before the last step writes, so
  // the output bytes stay unchanged.
  EXPECT_THAT(Names(calls_), ElementsAre("Crop"));
  EXPECT_EQ(wrong.bytes, before);

  // A step into a format without a layout.
  calls_.clear();
  // The first step converts into a format that GetPlanes gives no layout for, so no temporary can
  // be built and no backend call is made.
  const FrameBufferOperation nowhere[] = {FrameBufferOperation(ConvertOperation(static_cast<Format>(7))),
                                          scale(64, 20)};
  EXPECT_EQ(utils_.Execute(*input.frame, nowhere, output.frame.get()).message(),
            "Failed to construct temporary buffer.");
  EXPECT_TRUE(calls_.empty());
  // An empty operation list succeeds without touching the output.
  EXPECT_TRUE(
      utils_.Execute(*input.frame, absl::Span<const FrameBufferOperation>(), output.frame.get())
          .ok());
}

// A 6 x 4 image with distinct values 10y + x is stored in each orientation, and Orient must always
// recover the upright image in the output.
TEST_F(FrameBufferUtilsTest, OrientsWithAFlipARotationOrBoth) {
  // Upright 6 x 4 image U stored in orientation `from`; every case makes U.
  auto upright = [](int x, int y) { return static_cast<uint8_t>(10 * y + x); };
  struct Case {
    Orientation from;
    std::vector<std::string> calls;
    // Where upright (x, y) is stored.
    std::function<std::pair<int, int>(int, int)> stored;
  };
  const Case kCases[] = {
      {Orientation::kTopLeft, {"Resize"}, [](int x, int y) { return std::pair{x, y}; }},
      {Orientation::kTopRight, {"FlipHorizontally"},
       [](int x, int y) { return std::pair{5 - x, y}; }},
      {Orientation::kBottomLeft, {"FlipVertically"},
       [](int x, int y) { return std::pair{x, 3 - y}; }},
      // Row 0 at the left, column 0 at the bottom.
      {Orientation::kLeftBottom, {"Rotate"}, [](int x, int y) { return std::pair{3 - y, x}; }},
      // Row 0 at the right, column 0 at the bottom.
      {Orientation::kRightBottom, {"Rotate", "FlipVertically"},
       [](int x, int y) { return std::pair{3 - y, 5 - x}; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.from));
    calls_.clear();
    // Orientations numbered 5 and above are stored with width and height swapped, here as 4 x 6.
    const bool transposed = static_cast<int>(c.from) >= 5;
    const Dimension stored_size = transposed ? Dimension{4, 6} : Dimension{6, 4};
    Buffer input(Format::kGRAY, stored_size, c.from);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        auto [sx, sy] = c.stored(x, y);
        input.bytes[sy * stored_size.width + sx] = upright(x, y);
      }
    }
    Buffer output(Format::kGRAY, {6, 4});
    ASSERT_TRUE(utils_.Orient(*input.frame, output.frame.get()).ok());
    EXPECT_EQ(Names(calls_), c.calls);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) EXPECT_EQ(output.bytes[y * 6 + x], upright(x, y));
    }
    // The two-step case rotates by 270 into a temporary already shaped 6 x 4, then flips it
    // vertically into the output.
    if (c.calls.size() == 2) {
      // Turned by 270 degrees into a temporary of the output's size.
      EXPECT_EQ(calls_[0].argument, 270);
      EXPECT_EQ(calls_[0].out_size, (Dimension{6, 4}));
      EXPECT_NE(calls_[0].out_pixels, output.bytes.data());
    } else if (c.calls[0] == "Rotate") {
      EXPECT_EQ(calls_[0].argument, 90);
    }
  }
}

TEST_F(FrameBufferUtilsTest, RotatesByQuarterTurns) {
  const Buffer input(Format::kGRAY, {6, 4});
  Buffer output(Format::kGRAY, {4, 6});
  // The RotationDegree k270 reaches the backend as the integer angle 270.
  ASSERT_TRUE(
      utils_.Rotate(*input.frame, FrameBufferUtils::RotationDegree::k270, output.frame.get()).ok());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].argument, 270);
}

// GetPlanes only computes addresses, so a made-up base pointer is enough; it is never
// dereferenced.
TEST(FrameBufferUtilsPlanesTest, LaysOutPackedImages) {
  const uint8_t* data = reinterpret_cast<const uint8_t*>(0x1000);
  struct Case {
    Format format;
    Dimension size;
    std::vector<std::pair<int, FrameBuffer::Stride>> planes;  // offset, stride
  };
  // Cases are offsets from data and (row, pixel) strides. NV21 5 x 3: Y is 15 bytes with row
  // stride 5; chroma starts at 15 with row stride 6 = 2 * cw and pixel stride 2, where cw = (5 +
  // 1) / 2 = 3.
  const Case kCases[] = {
      {Format::kRGBA, {5, 3}, {{0, {20, 4}}}},
      {Format::kRGB, {5, 3}, {{0, {15, 3}}}},
      {Format::kGRAY, {5, 3}, {{0, {5, 1}}}},
      {Format::kNV21, {5, 3}, {{0, {5, 1}}, {15, {6, 2}}}},
      // The third plane (cw * (h + 1)) / 2 bytes after the second.
      {Format::kYV12, {5, 3}, {{0, {5, 1}}, {15, {3, 1}}, {21, {3, 1}}}},
      {Format::kYV21, {4, 4}, {{0, {4, 1}}, {16, {2, 1}}, {21, {2, 1}}}},
      {static_cast<Format>(7), {4, 4}, {}},
      {Format::kGRAY, {0, 4}, {}},
      {Format::kRGBA, {600000000, 1}, {}},
  };
  for (const Case& c : kCases) {
    const std::vector<FrameBuffer::Plane> planes =
        FrameBufferUtils::GetPlanes(data, c.size, c.format);
    ASSERT_EQ(planes.size(), c.planes.size()) << static_cast<int>(c.format);
    for (size_t i = 0; i < planes.size(); ++i) {
      EXPECT_EQ(planes[i].buffer, data + c.planes[i].first);
      EXPECT_EQ(planes[i].stride, c.planes[i].second);
    }
  }
}

// With square set, a 300 x 200 RGB target gets a 300 x 300 x 3 array; the frame still describes
// 300 x 200.
TEST(PreprocessFrameBufferTest, FillsASquareArrayWhenAsked) {
  const Buffer input(Format::kRGB, {300, 200});
  const uint8_t pixel = 0;
  // The target supplies only size, format and orientation; its one plane is a single dummy byte
  // with zero strides and is never read.
  const FrameBuffer target({{&pixel, {0, 0}}}, {300, 200}, Format::kRGB, Orientation::kTopLeft,
                           absl::UnixEpoch());
  std::unique_ptr<uint8_t[]> bytes;
  util::StatusOr<std::unique_ptr<FrameBuffer>> output =
      PreprocessFrameBuffer(*input.frame, target, absl::nullopt, &bytes, true);
  ASSERT_TRUE(output.ok()) << output.status();
  EXPECT_EQ((*output)->dimension(), (Dimension{300, 200}));
  EXPECT_EQ((*output)->plane(0).buffer, bytes.get());
  EXPECT_EQ((*output)->timestamp(), input.frame->timestamp());
  // Input and target have the same size, format and orientation, so the first 300 * 200 * 3 bytes
  // are an exact copy.
  EXPECT_TRUE(std::equal(input.bytes.begin(), input.bytes.end(), bytes.get()));
  // 300 x 300 x 3 bytes, the rows past 200 zero.
  EXPECT_TRUE(std::all_of(bytes.get() + 300 * 200 * 3, bytes.get() + 300 * 300 * 3,
                          [](uint8_t b) { return b == 0; }));
}

// A zero-width target fails before allocation, so the caller's array is never set.
TEST(PreprocessFrameBufferTest, RefusesTargetsItCannotAllocate) {
  const Buffer input(Format::kRGB, {4, 4});
  const FrameBuffer empty({}, {0, 4}, Format::kRGB, Orientation::kTopLeft, absl::UnixEpoch());
  std::unique_ptr<uint8_t[]> bytes;
  EXPECT_EQ(PreprocessFrameBuffer(*input.frame, empty, absl::nullopt, &bytes).status().message(),
            "Invalid input dimension: {0, 4}.");
  EXPECT_EQ(bytes, nullptr);
}

// The cast value is expected to be neither kLibyuv nor kVImage; EXPECT_DEATH matches the message
// as a regular expression, so the period is escaped.
TEST(FrameBufferUtilsDeathTest, RefusesUnknownEngines) {
  EXPECT_DEATH(FrameBufferUtils::Create(static_cast<FrameBufferUtils::ProcessEngine>(1)),
               "Unexpected ProcessEngine: 1\\.");
}

}  // namespace
}  // namespace frame_buffer_utils_test
}  // namespace sarvell
