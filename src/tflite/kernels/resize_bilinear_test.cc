// RESIZE_BILINEAR: sizes, corner alignments and element types against a
// direct double reference; refused parameters.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_runner.h"

namespace tflite {
namespace resize_bilinear_test {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Pointwise;
using testing::OpResult;
using testing::OpTensor;
using testing::Quantized;
using testing::RunOp;
using testing::Typed;

// kCorners sets neither flag: output index i samples the input at i * in / out.
enum class Centres { kCorners, kAlignCorners, kHalfPixel };

testing::OptionsWriter ResizeOptions(bool align_corners,
                                     bool half_pixel_centers) {
  return [=](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateResizeBilinearOptions(fbb, align_corners, half_pixel_centers)
        .Union();
  };
}

// The enum never sets both flags; the refused pair is built through the bool overload.
testing::OptionsWriter ResizeOptions(Centres centres) {
  return ResizeOptions(centres == Centres::kAlignCorners,
                       centres == Centres::kHalfPixel);
}

// A constant int32 tensor of shape {2}; the trailing true is the constant mark that variable_size
// clears below.
OpTensor Size(int height, int width) {
  return Typed(TensorType::INT32, {2}, {double(height), double(width)}, true);
}

// Where output index i samples an input of `in` elements, in input
// coordinates clamped to the input.
double SourcePosition(int i, int in, int out, Centres centres) {
  double position;
  switch (centres) {
    case Centres::kAlignCorners:
      // With a single output the position is 0, the same as the kernel's fallback to in / out at
      // index 0.
      position = out > 1 ? i * double(in - 1) / (out - 1) : 0;
      break;
    case Centres::kHalfPixel:
      position = (i + 0.5) * in / out - 0.5;
      break;
    default:
      position = i * double(in) / out;
  }
  // The same clamp to the edges as the kernel, but computed in double.
  return std::clamp(position, 0.0, double(in - 1));
}

// The reference weighs the four neighbours in one expanded product, not in the kernel's two
// stages, and indexes the input in row-major NHWC order.
std::vector<double> ResizeReference(const std::vector<int>& shape,
                                    const std::vector<double>& in,
                                    int out_height, int out_width,
                                    Centres centres) {
  const int batches = shape[0], height = shape[1], width = shape[2],
            depth = shape[3];
  const auto at = [&](int b, int y, int x, int c) {
    return in[((b * height + y) * width + x) * depth + c];
  };
  std::vector<double> out;
  for (int b = 0; b < batches; ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      const double y = SourcePosition(oy, height, out_height, centres);
      // y1 stays at y0 on the last row, like the kernel's high sample.
      const int y0 = int(std::floor(y)), y1 = std::min(y0 + 1, height - 1);
      for (int ox = 0; ox < out_width; ++ox) {
        const double x = SourcePosition(ox, width, out_width, centres);
        const int x0 = int(std::floor(x)), x1 = std::min(x0 + 1, width - 1);
        for (int c = 0; c < depth; ++c) {
          const double dy = y - y0, dx = x - x0;
          out.push_back(at(b, y0, x0, c) * (1 - dy) * (1 - dx) +
                        at(b, y0, x1, c) * (1 - dy) * dx +
                        at(b, y1, x0, c) * dy * (1 - dx) +
                        at(b, y1, x1, c) * dy * dx);
        }
      }
    }
  }
  return out;
}

struct ResizeCase {
  std::vector<int> shape;
  int out_height, out_width;
};
const ResizeCase kCases[] = {
    {{1, 2, 2, 1}, 4, 4},  // upscaling by 2
    {{1, 3, 4, 2}, 5, 7},  // uneven upscaling
    {{2, 4, 6, 1}, 2, 3},  // downscaling
    {{1, 1, 3, 1}, 3, 1},  // single row, single column
    {{1, 3, 3, 3}, 3, 3},  // same size
};
const Centres kCentres[] = {Centres::kCorners, Centres::kAlignCorners,
                            Centres::kHalfPixel};

// The case index is its offset from kCases, so c has to be an element of that array.
std::string Trace(const ResizeCase& c, Centres centres) {
  return "case " + std::to_string(&c - kCases) + " centres " +
         std::to_string(static_cast<int>(centres));
}

TEST(ResizeBilinearTest, FloatMatchesReference) {
  for (const ResizeCase& c : kCases) {
    for (const Centres centres : kCentres) {
      SCOPED_TRACE(Trace(c, centres));
      int count = 1;
      for (const int dim : c.shape) count *= dim;
      std::vector<double> in;
      // The values (i * 29 % 23) * 0.5 - 3 run from -3 to 8 in steps of 0.5, in an order that is
      // not monotone.
      for (int i = 0; i < count; ++i) in.push_back((i * 29 % 23) * 0.5 - 3);
      const OpResult result = RunOp(
          BuiltinOperator::RESIZE_BILINEAR,
          {Typed(TensorType::FLOAT32, c.shape, in),
           Size(c.out_height, c.out_width)},
          OpTensor(), BuiltinOptions::ResizeBilinearOptions,
          ResizeOptions(centres));
      ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
      EXPECT_EQ(result.shape, (std::vector<int>{c.shape[0], c.out_height,
                                                c.out_width, c.shape[3]}));
      // A tolerance of 1e-5 covers the kernel's float arithmetic against the double reference.
      EXPECT_THAT(result.values,
                  Pointwise(DoubleNear(1e-5),
                            ResizeReference(c.shape, in, c.out_height,
                                            c.out_width, centres)));
    }
  }
}

TEST(ResizeBilinearTest, QuantizedRoundsTheInterpolatedStoredValues) {
  for (const TensorType type : {TensorType::UINT8, TensorType::INT8}) {
    for (const ResizeCase& c : kCases) {
      for (const Centres centres : kCentres) {
        SCOPED_TRACE(std::string(EnumNameTensorType(type)) + " " +
                     Trace(c, centres));
        const int low = type == TensorType::UINT8 ? 0 : -128;
        int count = 1;
        for (const int dim : c.shape) count *= dim;
        std::vector<double> in;
        // The stored values cover the whole range of the type; the first 256 are all distinct,
        // since 89 and 256 share no factor.
        for (int i = 0; i < count; ++i) in.push_back(low + (i * 89) % 256);
        const OpResult result = RunOp(
            BuiltinOperator::RESIZE_BILINEAR,
            {Quantized(type, c.shape, in, 0.1f, 3),
             Size(c.out_height, c.out_width)},
            Quantized(type, {}, {}, 0.1f, 3),
            BuiltinOptions::ResizeBilinearOptions, ResizeOptions(centres));
        ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
        std::vector<double> expected = ResizeReference(
            c.shape, in, c.out_height, c.out_width, centres);
        // std::round on the double reference sends ties away from zero, like the kernel, and the
        // test then expects exact equality.
        for (double& v : expected) v = std::round(v);
        EXPECT_THAT(result.values, ElementsAreArray(expected));
      }
    }
  }
}

TEST(ResizeBilinearTest, HandWorkedHalfPixelCentres) {
  // 1x2 -> 1x4 with half-pixel centres samples at -0.25 (clamped to 0),
  // 0.25, 0.75 and 1.25 (clamped to 1).
  const OpResult result =
      RunOp(BuiltinOperator::RESIZE_BILINEAR,
            {Typed(TensorType::FLOAT32, {1, 1, 2, 1}, {10, 20}), Size(1, 4)},
            OpTensor(), BuiltinOptions::ResizeBilinearOptions,
            ResizeOptions(Centres::kHalfPixel));
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  // Position 0.25 gives 10 + 0.25 * 10 = 12.5, and 0.75 gives 17.5; the clamped ends repeat 10 and
  // 20.
  EXPECT_THAT(result.values, ElementsAre(10, 12.5, 17.5, 20));
}

TEST(ResizeBilinearTest, RefusesWhatItCannotCompute) {
  const OpTensor image = Typed(TensorType::FLOAT32, {1, 2, 2, 1}, {1, 2, 3, 4});
  OpTensor variable_size = Size(4, 4);
  // Without the constant mark the size is not known at Prepare time.
  variable_size.constant = false;
  struct ErrorCase {
    const char* name;
    std::vector<OpTensor> inputs;
    bool align_corners;
    bool half_pixel_centers;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"zero height", {image, Size(0, 4)}, false, false,
       "RESIZE_BILINEAR: the new size 0x4 must be positive."},
      {"three values",
       {image, Typed(TensorType::INT32, {3}, {1, 2, 3}, true)},
       false, false,
       "RESIZE_BILINEAR: the size must hold two values, height and width."},
      {"variable size", {image, variable_size}, false, false,
       "RESIZE_BILINEAR: the size must be a constant tensor of the model."},
      {"empty image",
       {Typed(TensorType::FLOAT32, {1, 0, 2, 1}, {}), Size(2, 2)},
       false, false,
       "RESIZE_BILINEAR: the input image (0x2) is empty."},
      {"rank 3", {Typed(TensorType::FLOAT32, {2, 2, 1}, {1, 2, 3, 4}),
                  Size(2, 2)},
       false, false,
       "RESIZE_BILINEAR: the input must have rank 4, not 3."},
      {"both alignments", {image, Size(4, 4)}, true, true,
       "RESIZE_BILINEAR: align_corners and half_pixel_centers exclude each "
       "other."},
  };
  // Each case must be refused with exactly its own message.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpResult result =
        RunOp(BuiltinOperator::RESIZE_BILINEAR, c.inputs, OpTensor(),
              BuiltinOptions::ResizeBilinearOptions,
              ResizeOptions(c.align_corners, c.half_pixel_centers));
    EXPECT_EQ(result.status, kTfLiteError);
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace resize_bilinear_test
}  // namespace tflite
