// Truncated and bit-flipped model files: the loader and the builder refuse
// what is malformed, and whatever they accept allocates and runs without a
// crash or a read out of bounds (this program also runs under
// AddressSanitizer and UndefinedBehaviorSanitizer).

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/model_builder.h"
#include "tflite/testing/model_exerciser.h"

namespace tflite {
namespace {

using testing::ExerciseModel;
using testing::ExerciseOutcome;
using testing::ModelBuilder;

// "Copy": the input's bytes into an output of the same shape and type.
TfLiteStatus CopyPrepare(TfLiteContext* context, TfLiteNode* node) {
  // Prepare checks one input, one output and matching types, then gives the output the input's
  // shape. ResizeTensor takes ownership of the copied dims array.
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE_EQ(context, input->type, output->type);
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

TfLiteStatus CopyInvoke(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // This stays in bounds because Prepare gave the output the same dims and type, so it has the
  // same byte count as the input.
  std::memcpy(output->data.raw, input->data.raw, input->bytes);
  return kTfLiteOk;
}

// A model that uses every part of the format the runtime reads: operator
// codes of both kinds, builtin and custom options, constants, per-tensor and
// per-channel quantisation, a variable, metadata and a second subgraph.
std::string SeedModel() {
  ModelBuilder b;
  // This tensor uses a single scale and zero point; per_channel carries two of each, one per
  // channel along dimension 0.
  const testing::QuantizationSpec per_tensor{{0.5f}, {2}, 0};
  const testing::QuantizationSpec per_channel{{0.5f, 0.25f}, {0, 1}, 0};
  // Buffer 0 is the empty buffer, so `x` has no data of its own and is filled as the graph input.
  const int x = b.AddTensor(TensorType::FLOAT32, {1, 3, 3, 1}, "x", 0,
                            &per_tensor);
  const int filter = b.AddConstTensor(
      TensorType::FLOAT32, {2, 2, 2, 1},
      std::vector<float>{1, 0, 0, 1, -1, 2, 0.5f, 0}, "filter");
  const int bias =
      b.AddConstTensor(TensorType::FLOAT32, {2}, std::vector<float>{1, -1});
  // With a 1x3x3x1 input, a 2x2 filter, VALID padding and stride 1, the output is 2x2 spatially.
  // The filter's first dimension gives 2 output channels, hence {1, 2, 2, 2}.
  const int conv = b.AddTensor(TensorType::FLOAT32, {1, 2, 2, 2}, "conv");
  const int offset =
      b.AddConstTensor(TensorType::FLOAT32, {2}, std::vector<float>{3, 4});
  const int sum = b.AddTensor(TensorType::FLOAT32, {1, 2, 2, 2});
  // 1*2*2*2 = 8 elements. The reshape's new shape {-1} leaves the size to be inferred, which also
  // gives 8.
  const int flat = b.AddTensor(TensorType::FLOAT32, {8});
  const int copy = b.AddTensor(TensorType::FLOAT32, {8});
  // Concatenating two 8-element tensors along axis 0 gives 16.
  const int joined = b.AddTensor(TensorType::FLOAT32, {16}, "joined");
  const int product = b.AddTensor(TensorType::FLOAT32, {16}, "product");
  // No operator uses `w` or `state`. They exist only so that per-channel quantisation, an extra
  // data buffer and a variable tensor appear in the file.
  b.AddTensor(TensorType::INT8, {2, 2}, "w",
              b.AddBuffer<int8_t>({1, -1, 2, -2}), &per_channel);
  b.AddTensor(TensorType::FLOAT32, {4}, "state", 0, nullptr, true);

  b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONV_2D, 2),
                {x, filter, bias}, {conv}, BuiltinOptions::Conv2DOptions,
                CreateConv2DOptions(b.fbb(), Padding::VALID, 1, 1,
                                    ActivationFunctionType::RELU)
                    .Union());
  // The index is kept so that the second subgraph reuses this same operator code.
  const int add = b.AddOperatorCode(BuiltinOperator::ADD);
  b.AddOperator(add, {conv, offset}, {sum}, BuiltinOptions::AddOptions,
                CreateAddOptions(b.fbb(), ActivationFunctionType::RELU6).Union());
  b.AddOperator(b.AddLegacyOperatorCode(22), {sum}, {flat},
                BuiltinOptions::ReshapeOptions,
                CreateReshapeOptions(b.fbb(), b.fbb().CreateVector<int>({-1}))
                    .Union());
  // The custom options {1, 2, 3, 4} are carried through but never read by CopyPrepare or
  // CopyInvoke. The op resolves to the fixture's "Copy" registration.
  b.AddOperator(b.AddCustomOperatorCode("Copy"), {flat}, {copy},
                BuiltinOptions::NONE, 0, {1, 2, 3, 4});
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONCATENATION),
                {flat, copy}, {joined}, BuiltinOptions::ConcatenationOptions,
                CreateConcatenationOptions(b.fbb(), 0).Union());
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::MUL), {joined, joined},
                {product}, BuiltinOptions::MulOptions,
                CreateMulOptions(b.fbb()).Union());
  b.SetInputs({x});
  b.SetOutputs({product});

  // No operator calls this second subgraph. It is built so the loader and the builder must read
  // more than one subgraph.
  b.AddSubgraph();
  const int u = b.AddTensor(TensorType::FLOAT32, {2});
  const int v = b.AddTensor(TensorType::FLOAT32, {2});
  b.AddOperator(add, {u, u}, {v}, BuiltinOptions::AddOptions,
                CreateAddOptions(b.fbb()).Union());
  b.SetInputs({u});
  b.SetOutputs({v});
  b.AddMetadata("meta", "0123456789", 10);
  return b.Build();
}

class ModelFuzzTest : public ::testing::Test {
 protected:
  ModelFuzzTest() {
    // Without this registration the builder could not resolve "Copy" and would refuse even the
    // unaltered seed.
    resolver_.AddCustom("Copy", &copy_);
  }
  ExerciseOutcome Exercise(const std::string& bytes) {
    return ExerciseModel(bytes.data(), bytes.size(), resolver_, &reporter_);
  }

  // Only prepare and invoke are set; init and free are null because the kernel keeps no state.
  const TfLiteRegistration copy_ = {nullptr, nullptr, CopyPrepare, CopyInvoke,
                                    0,       nullptr, 0,           nullptr};
  ops::builtin::BuiltinOpResolver resolver_;
  testing::SilentErrorReporter reporter_;
};

TEST_F(ModelFuzzTest, TheSeedRuns) {
  EXPECT_EQ(Exercise(SeedModel()), ExerciseOutcome::kRan);
}

// Every strict prefix, including the empty one, must stop at the loader, never at the builder. The
// flatbuffer verifier must therefore catch each cut, wherever it falls.
TEST_F(ModelFuzzTest, EveryTruncationIsRefused) {
  const std::string seed = SeedModel();
  for (size_t length = 0; length < seed.size(); ++length) {
    ASSERT_EQ(Exercise(seed.substr(0, length)),
              ExerciseOutcome::kRefusedByLoader)
        << "prefix of " << length << " bytes";
  }
}

TEST_F(ModelFuzzTest, BitFlipsNeverCrash) {
  const std::string seed = SeedModel();
  std::map<ExerciseOutcome, int> outcomes;
  for (size_t byte = 0; byte < seed.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      // Each of the 8 bits of every byte is flipped on its own copy of the seed. A model of N
      // bytes therefore runs 8*N times.
      std::string flipped = seed;
      flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
      ++outcomes[Exercise(flipped)];
    }
  }
  // Flips in offsets and sizes are refused; flips in values run.
  EXPECT_GT(outcomes[ExerciseOutcome::kRefusedByLoader], 0);
  EXPECT_GT(outcomes[ExerciseOutcome::kRefusedByBuilder], 0);
  EXPECT_GT(outcomes[ExerciseOutcome::kRan], 0);
}

}  // namespace
}  // namespace tflite
