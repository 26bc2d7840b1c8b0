// A small detector-shaped network end to end: the uint8 model stays within
// one output step of the float model, and the optimised and reference
// kernels give it the same bits.

#include "tflite/testing/detector_network.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "tflite/kernels/conv_test_util.h"
#include "tflite/testing/loaded_model.h"

namespace tflite {
namespace detector_network_test {
namespace {

// Runs `model` on `input` (raw bytes) and returns the output tensor's bytes.
std::vector<uint8_t> RunModel(const std::string& model, const void* input,
                              size_t size, const OpResolver& resolver,
                              std::vector<int>* shape) {
  // The interpreter is null when the model does not load; the reporter's text explains why, and an
  // empty result is returned.
  testing::LoadedModel loaded(model, resolver);
  Interpreter* interpreter = loaded.interpreter();
  EXPECT_NE(interpreter, nullptr) << loaded.reporter().Text();
  if (interpreter == nullptr) return {};
  EXPECT_EQ(interpreter->AllocateTensors(), kTfLiteOk)
      << loaded.reporter().Text();
  TfLiteTensor* in = interpreter->input_tensor(0);
  // A size mismatch fails the test, but the copy still takes the smaller size so it never writes
  // past the tensor or reads past the input.
  EXPECT_EQ(in->bytes, size);
  std::memcpy(in->data.raw, input, std::min(size, in->bytes));
  EXPECT_EQ(interpreter->Invoke(), kTfLiteOk) << loaded.reporter().Text();
  const TfLiteTensor* out = interpreter->output_tensor(0);
  // The output shape is handed back so the caller can compare the shapes of the three runs.
  shape->assign(out->dims->data, out->dims->data + out->dims->size);
  return std::vector<uint8_t>(out->data.raw, out->data.raw + out->bytes);
}

TEST(DetectorNetworkTest, Uint8StaysWithinOneStepOfFloat) {
  // The float and the uint8 runs both use the optimised resolver; the third run swaps in the
  // reference kernels on the same uint8 model.
  const ops::builtin::BuiltinOpResolver optimized;
  const struct { int height, width; } sizes[] = {{16, 16}, {30, 22}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.height) + "x" +
                 std::to_string(size.width));
    const testing::DetectorNetwork network =
        testing::BuildDetectorNetwork(size.height, size.width, 5);
    ASSERT_FALSE(network.float_model.empty());
    std::vector<int> float_shape;
    const std::vector<uint8_t> float_bytes = RunModel(
        network.float_model, network.float_input.data(),
        network.float_input.size() * sizeof(float), optimized, &float_shape);
    std::vector<int> uint8_shape;
    const std::vector<uint8_t> quantized =
        RunModel(network.uint8_model, network.uint8_input.data(),
                 network.uint8_input.size(), optimized, &uint8_shape);
    std::vector<int> reference_shape;
    const std::vector<uint8_t> reference =
        RunModel(network.uint8_model, network.uint8_input.data(),
                 network.uint8_input.size(), testing::ReferenceResolver(),
                 &reference_shape);

    // Two anchors per position of the 2x and the 4x reduced maps.
    const int h2 = (size.height + 1) / 2, w2 = (size.width + 1) / 2;
    // 16x16 gives 2*8*8 + 2*4*4 = 160 anchors; 30x22 gives 2*15*11 + 2*8*6 = 426.
    const int anchors = 2 * h2 * w2 + 2 * ((h2 + 1) / 2) * ((w2 + 1) / 2);
    EXPECT_EQ(float_shape, (std::vector<int>{1, anchors, 1}));
    EXPECT_EQ(uint8_shape, float_shape);
    // The optimised and the reference kernels must agree byte for byte, not just within a
    // tolerance.
    EXPECT_EQ(reference, quantized);
    ASSERT_EQ(float_bytes.size(), anchors * sizeof(float));
    ASSERT_EQ(quantized.size(), static_cast<size_t>(anchors));
    std::vector<float> scores(anchors);
    std::memcpy(scores.data(), float_bytes.data(), float_bytes.size());
    double worst = 0;
    for (int i = 0; i < anchors; ++i) {
      // Each uint8 score is dequantised, and the largest gap from the float score may be at most
      // one output step (the output scale).
      const double dequantized =
          network.output_scale * (quantized[i] - network.output_zero_point);
      worst = std::max(worst, std::fabs(dequantized - scores[i]));
    }
    EXPECT_LE(worst, network.output_scale);
  }
}

}  // namespace
}  // namespace detector_network_test
}  // namespace tflite
