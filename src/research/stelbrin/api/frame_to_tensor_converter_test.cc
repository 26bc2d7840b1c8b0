/*
 * Tests the vImage converter: the rectangle ResizeToTensor builds, per-pixel values with and
 * without rotation, the two border modes, reuse of working memory, and refusal of inputs it cannot
 * write. GradientFrame gives each pixel a position-dependent colour and pads its rows. Tensor
 * wraps a float vector prefilled with 7 in a TfLiteTensor, so any write shows. ExpectPixel checks
 * the p → −1 + 2p/255 mapping that kScale and kOffset produce. RecordingConverter intercepts the
 * rectangle that ResizeToTensor passes down.
 */
#include "research/stelbrin/api/frame_to_tensor_converter.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace research {
namespace stelbrin {
namespace api {
namespace utils {
namespace {

using ::testing::Each;
using ::testing::FloatEq;
using ::testing::FloatNear;

// Together these map samples 0…255 onto −1…1.
constexpr float kScale = 2.0f / 255;
constexpr float kOffset = -1.0f;

// An RGB frame whose pixel (x, y) is (x / 3, y / 2, (x + 2 y) mod 256),
// with spare bytes after each row.
struct GradientFrame {
  // Rows are 5 bytes longer than 3 × width, so the results are correct only if the converter
  // honours the stride rather than assuming packed rows.
  GradientFrame(int width, int height, int rotation = 0)
      : stride(3 * width + 5), bytes(static_cast<size_t>(stride) * height, 0) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &bytes[y * stride + 3 * x];
        // For example, pixel (7, 4) has the colour (2, 2, 15).
        p[0] = static_cast<uint8_t>(x / 3);
        p[1] = static_cast<uint8_t>(y / 2);
        p[2] = static_cast<uint8_t>((x + 2 * y) % 256);
      }
    }
    frame = {bytes.data(), height, width, stride, rotation, std::nullopt};
  }
  const uint8_t* at(int x, int y) const { return &bytes[y * stride + 3 * x]; }

  int stride;
  std::vector<uint8_t> bytes;
  CpuRGBFrame frame;
};

// A float32 or uint8 tensor of the given shape over its own memory.
class Tensor {
 public:
  // The fill value 7 lies outside −1…1, so any value the converter writes differs from it. Storage
  // is always floats; `type` only sets the tensor's declared type and byte count.
  Tensor(std::vector<int> shape, TfLiteType type = kTfLiteFloat32, float fill = 7.0f) {
    size_t count = 1;
    for (int d : shape) count *= d;
    values_.assign(count, fill);
    dims_ = TfLiteIntArrayCreate(static_cast<int>(shape.size()));
    for (size_t i = 0; i < shape.size(); ++i) dims_->data[i] = shape[i];
    tensor_.type = type;
    tensor_.dims = dims_;
    tensor_.data.f = values_.data();
    // For uint8 the byte count is one per element, matching the declared type rather than the
    // float storage.
    tensor_.bytes = count * (type == kTfLiteFloat32 ? sizeof(float) : 1);
  }
  ~Tensor() { TfLiteIntArrayFree(dims_); }
  TfLiteTensor* get() { return &tensor_; }
  // Channel c of output pixel (u, v) of a [1, H, W, 3] tensor.
  float at(int u, int v, int c) const { return values_[(v * dims_->data[2] + u) * 3 + c]; }
  const std::vector<float>& values() const { return values_; }

 private:
  std::vector<float> values_;
  TfLiteIntArray* dims_;
  TfLiteTensor tensor_{};
};

void ExpectPixel(const Tensor& tensor, int u, int v, const uint8_t* rgb) {
  for (int c = 0; c < 3; ++c) {
    // The tolerance of 1e-6 allows for float rounding in the mapping.
    ASSERT_THAT(tensor.at(u, v, c), FloatNear(-1 + rgb[c] * 2.0 / 255, 1e-6))
        << "output (" << u << ", " << v << ") channel " << c;
  }
}

// Records the rectangle that ResizeToTensor builds.
class RecordingConverter : public VImagePlanarFrameToTensorConverter {
 public:
  // ResizeToTensor calls this method virtually, so the override sees the rectangle it built, then
  // forwards to the real conversion.
  bool ExtractRotatedRectToTensor(const CpuRGBFrame& frame, float scale, float offset,
                                  const RotatedRect& rect, BorderMode border_mode,
                                  TfLiteTensor* tensor) override {
    rect_ = rect;
    border_mode_ = border_mode;
    return VImagePlanarFrameToTensorConverter::ExtractRotatedRectToTensor(
        frame, scale, offset, rect, border_mode, tensor);
  }
  RotatedRect rect_;
  // Starts at kZero, so the later check for kReplicate proves the value was actually recorded.
  BorderMode border_mode_ = BorderMode::kZero;
};

TEST(FrameToTensorConverterTest, ResizeToTensorTurnsTheFrameUpright) {
  const GradientFrame frame(640, 480, 90);
  RecordingConverter converter;
  // An upright portrait output: 640 rows of 480 pixels.
  Tensor tensor({1, 640, 480, 3});
  ASSERT_TRUE(converter.ResizeToTensor(frame.frame, kScale, kOffset, tensor.get()));
  EXPECT_EQ(converter.rect_.center_x, 320);
  EXPECT_EQ(converter.rect_.center_y, 240);
  EXPECT_THAT(converter.rect_.width, FloatNear(480, 1e-3f));
  EXPECT_THAT(converter.rect_.height, FloatNear(640, 1e-3f));
  EXPECT_THAT(converter.rect_.rotation, FloatEq(static_cast<float>(-M_PI / 2)));
  EXPECT_EQ(converter.border_mode_, BorderMode::kReplicate);

  // The stored image turned a quarter clockwise: output (u, v) shows frame
  // pixel (v, 479 - u); the top row is the left column read upwards, the
  // left column the bottom row read left to right.
  for (int v = 0; v < 640; ++v) {
    // For example, output (0, 639), the bottom-left of the output, shows frame pixel (639, 479),
    // the frame's bottom-right corner.
    for (int u = 0; u < 480; ++u) ExpectPixel(tensor, u, v, frame.at(v, 479 - u));
  }
}

TEST(FrameToTensorConverterTest, ResizeToTensorWithoutRotationCopiesAndMapsValues) {
  GradientFrame frame(16, 8);
  // Puts 255 at the top-left, so the top of the range, which maps to exactly 1, is checked.
  frame.bytes[0] = 255;  // red of the top-left pixel
  Tensor tensor({1, 8, 16, 3});
  std::unique_ptr<FrameToTensorConverter> converter = MakeFrameToTensorConverter();
  ASSERT_TRUE(converter->ResizeToTensor(frame.frame, kScale, kOffset, tensor.get()));
  EXPECT_EQ(tensor.at(0, 0, 0), 1.0f);   // 255
  EXPECT_EQ(tensor.at(0, 0, 1), -1.0f);  // 0
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 16; ++u) ExpectPixel(tensor, u, v, frame.at(u, v));
  }

  // Rotation 180 with odd sizes: the centre is the integer half.
  const GradientFrame odd(15, 7, 180);
  RecordingConverter recording;
  Tensor turned({1, 7, 15, 3});
  ASSERT_TRUE(recording.ResizeToTensor(odd.frame, kScale, kOffset, turned.get()));
  EXPECT_EQ(recording.rect_.center_x, 7);
  EXPECT_EQ(recording.rect_.center_y, 3);
}

TEST(FrameToTensorConverterTest, OutsideTheFrameRepeatsTheEdgeOrReadsZero) {
  const GradientFrame frame(40, 30);
  std::unique_ptr<FrameToTensorConverter> converter = MakeFrameToTensorConverter();
  // A 20 x 20 rectangle centred on the top-left corner, one output pixel per
  // frame pixel: the output's top-left quadrant lies outside the frame.
  const RotatedRect rect{0, 0, 20, 20, 0};
  // Outside the frame kZero reads 0, which maps to −1.
  Tensor zero({1, 20, 20, 3});
  ASSERT_TRUE(converter->ExtractRotatedRectToTensor(frame.frame, kScale, kOffset, rect,
                                                    BorderMode::kZero, zero.get()));
  Tensor replicate({1, 20, 20, 3});
  ASSERT_TRUE(converter->ExtractRotatedRectToTensor(frame.frame, kScale, kOffset, rect,
                                                    BorderMode::kReplicate, replicate.get()));
  for (int v = 0; v < 20; ++v) {
    for (int u = 0; u < 20; ++u) {
      // The rectangle's centre (0, 0) sits at the output centre (10, 10), so output (u, v) shows
      // frame (u − 10, v − 10).
      const int x = u - 10, y = v - 10;
      if (x >= 0 && y >= 0) {
        ExpectPixel(zero, u, v, frame.at(x, y));
        ExpectPixel(replicate, u, v, frame.at(x, y));
      } else {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(zero.at(u, v, c), -1.0f);
        // Replicate clamps negative coordinates to 0, reading the nearest edge pixel.
        ExpectPixel(replicate, u, v, frame.at(std::max(x, 0), std::max(y, 0)));
      }
    }
  }
}

TEST(FrameToTensorConverterTest, ReusesItsMemoryWhileSizesStay) {
  VImagePlanarFrameToTensorConverter converter;
  const GradientFrame frame(64, 48);
  Tensor tensor({1, 24, 32, 3});
  // Rotation 0.3 rad with a 40 × 30 rectangle into a 32 × 24 output scales by 0.8 along both axes.
  const RotatedRect rect{32, 24, 40, 30, 0.3f};
  ASSERT_TRUE(converter.ExtractRotatedRectToTensor(frame.frame, kScale, kOffset, rect,
                                                   BorderMode::kReplicate, tensor.get()));
  std::vector<const void*> first;
  for (const auto* planes :
       {&converter.source_planes(), &converter.warped_planes(), &converter.float_planes()}) {
    for (const VImageBuffer& plane : *planes) first.push_back(plane.buffer.data);
  }
  const TESSELOx_strings::NewedMemBlock* temp = converter.temp_buffer();
  ASSERT_NE(temp, nullptr);

  const std::vector<float> before = tensor.values();
  ASSERT_TRUE(converter.ExtractRotatedRectToTensor(frame.frame, kScale, kOffset, rect,
                                                   BorderMode::kReplicate, tensor.get()));
  // The same inputs must give bit-identical output.
  EXPECT_EQ(tensor.values(), before);
  std::vector<const void*> second;
  for (const auto* planes :
       {&converter.source_planes(), &converter.warped_planes(), &converter.float_planes()}) {
    for (const VImageBuffer& plane : *planes) second.push_back(plane.buffer.data);
  }
  // No plane was reallocated while the frame and output sizes stayed the same.
  EXPECT_EQ(second, first);
  EXPECT_EQ(converter.temp_buffer(), temp);

  // A new frame size reallocates the source planes only.
  const GradientFrame larger(80, 48);
  // A width of 80 changes only the frame size. first[3] is the first warped plane, recorded after
  // the three source planes, so it must keep its pointer.
  ASSERT_TRUE(converter.ExtractRotatedRectToTensor(larger.frame, kScale, kOffset, rect,
                                                   BorderMode::kReplicate, tensor.get()));
  EXPECT_EQ(converter.warped_planes()[0].buffer.data, first[3]);
  // Compared as unsigned, because the buffer's width is a vImagePixelCount.
  EXPECT_EQ(converter.source_planes()[0].buffer.width, 80u);
}

TEST(FrameToTensorConverterTest, RefusesWhatItCannotWriteSafely) {
  const GradientFrame frame(16, 8);
  std::unique_ptr<FrameToTensorConverter> converter = MakeFrameToTensorConverter();
  const RotatedRect rect{8, 4, 16, 8, 0};
  struct Case {
    const char* name;
    std::vector<int> shape;
    TfLiteType type;
  };
  for (const Case& c : std::vector<Case>{{"uint8", {1, 8, 16, 3}, kTfLiteUInt8},
                                         {"four channels", {1, 8, 16, 4}, kTfLiteFloat32},
                                         {"rank 3", {8, 16, 3}, kTfLiteFloat32},
                                         {"batch 2", {2, 8, 16, 3}, kTfLiteFloat32},
                                         {"empty", {1, 0, 16, 3}, kTfLiteFloat32}}) {
    SCOPED_TRACE(c.name);
    Tensor tensor(c.shape, c.type);
    // Every case fails the tensor checks before any write, through both entry points, so the
    // values stay 7.
    EXPECT_FALSE(converter->ResizeToTensor(frame.frame, kScale, kOffset, tensor.get()));
    EXPECT_FALSE(converter->ExtractRotatedRectToTensor(frame.frame, kScale, kOffset, rect,
                                                       BorderMode::kZero, tensor.get()));
    EXPECT_THAT(tensor.values(), Each(7.0f));
  }

  Tensor tensor({1, 8, 16, 3});
  // A zero width, a zero height, a NaN width and an infinite height; each fails the rectangle
  // check before any write.
  for (const RotatedRect& bad : {RotatedRect{8, 4, 0, 8, 0}, RotatedRect{8, 4, 16, 0, 0},
                                 RotatedRect{8, 4, NAN, 8, 0}, RotatedRect{8, 4, 16, INFINITY, 0}}) {
    EXPECT_FALSE(converter->ExtractRotatedRectToTensor(frame.frame, kScale, kOffset, bad,
                                                       BorderMode::kZero, tensor.get()));
  }
  std::vector<float> four(8 * 16 * 4, 7.0f);
  // Three channels is the only accepted count; four is refused without touching the array.
  EXPECT_FALSE(converter->ExtractRotatedRectToFloatArray(frame.frame, kScale, kOffset, rect,
                                                         BorderMode::kZero, four.data(), 8, 16, 4));
  EXPECT_THAT(four, Each(7.0f));
  EXPECT_THAT(tensor.values(), Each(7.0f));

  // A stride shorter than the row is refused by the pixel operations.
  CpuRGBFrame short_rows = frame.frame;
  short_rows.stride = 3 * 16 - 1;
  // Nothing checks the stride before the split, so this false comes from the RGB-to-planar split
  // on a 47-byte stride for 48 bytes of pixels.
  EXPECT_FALSE(converter->ResizeToTensor(short_rows, kScale, kOffset, tensor.get()));
}

}  // namespace
}  // namespace utils
}  // namespace api
}  // namespace stelbrin
}  // namespace research
