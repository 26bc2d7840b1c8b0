/*
 * Tests the model check and the CPU runner in a program with no delegate factory registered. It
 * covers the refusal of broken bytes, runs and resizes with the default options, failures that
 * print nothing when the runtime can't build or allocate, and the fallback rules when a delegate
 * option finds no factory. It also covers the two tensor shape helpers. Models are built in memory
 * with ModelBuilder, mostly a two-node graph computing y = 2x + 1.
 */
#include "research/stelbrin/api/tflite_interpreter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "research/stelbrin/api/tflite_flatbuffer_utils.h"
#include "tflite/testing/model_builder.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

using tflite::testing::ModelBuilder;

// x [1, n] -> y = x * 2 + 1 (two nodes).
std::string AffineModel(int n = 4) {
  // n sets the second dimension; the default 4 matches the four-value inputs most tests feed.
  ModelBuilder b;
  const int x = b.AddTensor(tflite::TensorType::FLOAT32, {1, n}, "x");
  const int two = b.AddConstTensor(tflite::TensorType::FLOAT32, {1},
                                   std::vector<float>{2});
  const int one = b.AddConstTensor(tflite::TensorType::FLOAT32, {1},
                                   std::vector<float>{1});
  const int t = b.AddTensor(tflite::TensorType::FLOAT32, {1, n});
  const int y = b.AddTensor(tflite::TensorType::FLOAT32, {1, n}, "y");
  b.AddOperator(b.AddOperatorCode(tflite::BuiltinOperator::MUL), {x, two}, {t});
  b.AddOperator(b.AddOperatorCode(tflite::BuiltinOperator::ADD), {t, one}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

// A view over the string, which must outlive any runner built from it.
absl::Span<const char> Bytes(const std::string& s) {
  return absl::Span<const char>(s.data(), s.size());
}

std::vector<float> RunAffine(TFLiteInterpreter* runner,
                             const std::vector<float>& input) {
  TfLiteTensor* x = runner->GetInputs().at(0);
  // Copies input.size() floats and reads back as many, so the caller must match that count to the
  // current shape.
  std::copy(input.begin(), input.end(), x->data.f);
  EXPECT_TRUE(runner->Run());
  const TfLiteTensor* y = runner->GetOutputs().at(0);
  return std::vector<float>(y->data.f, y->data.f + input.size());
}

TEST(VerifyAndGetModelTest, RefusesAnythingButAWholeModel) {
  const std::string model = AffineModel();
  util::StatusOr<const tflite::Model*> verified = VerifyAndGetModel(Bytes(model));
  ASSERT_TRUE(verified.ok()) << verified.status();
  // The returned pointer is into the caller's bytes, the same as GetModel gives for them.
  EXPECT_EQ(*verified, tflite::GetModel(model.data()));

  struct Case {
    std::string bytes;
    std::string message;
  };
  std::string wrong_identifier = model;
  // Bytes 4 to 7 hold the flatbuffer file identifier; changing the last byte gives "TFL2".
  ASSERT_EQ(wrong_identifier.substr(4, 4), "TFL3");
  wrong_identifier[7] = '2';
  // Empty input gets its own message. A wrong identifier, half a buffer and a six-byte prefix all
  // fail inside the verifier.
  const Case cases[] = {
      {"", "Model data is empty."},
      {wrong_identifier, "Model verification failed."},
      {model.substr(0, model.size() / 2), "Model verification failed."},
      {model.substr(0, 6), "Model verification failed."},
  };
  for (const Case& c : cases) {
    const util::StatusOr<const tflite::Model*> result =
        VerifyAndGetModel(Bytes(c.bytes));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.status().code(), absl::StatusCode::kInternal);
    EXPECT_NE(result.status().message().find(c.message), std::string::npos)
        << result.status();
    // RET_CHECK puts its own prefix ahead of the message, so the prefix is checked separately.
    EXPECT_NE(result.status().message().find("RET_CHECK failure ("),
              std::string::npos);
    // Both factory forms refuse the same bytes and return null, not a status.
    EXPECT_EQ(RealTFLiteInterpreter::Make(Bytes(c.bytes), std::nullopt),
              nullptr);
    EXPECT_EQ(RealTFLiteInterpreter::MakeWithoutAllocation(Bytes(c.bytes),
                                                           std::nullopt),
              nullptr);
  }
}

TEST(TFLiteInterpreterTest, RunsWithTheDefaultOptionsOnTheCpu) {
  const std::string model = AffineModel();
  std::unique_ptr<TFLiteInterpreter> runner =
      RealTFLiteInterpreter::Make(Bytes(model), std::nullopt);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->GetFlatBuffer(), tflite::GetModel(model.data()));
  // No XNNPACK factory is registered in this program, so the default options fall back to builtin
  // kernels and no pool exists.
  EXPECT_EQ(runner->GetDelegateThreadPool(), nullptr);
  EXPECT_EQ(RunAffine(runner.get(), {0, 1, 2, -3}),
            (std::vector<float>{1, 3, 5, -5}));
  // 10 * 2 + 1 = 21.
  EXPECT_EQ(RunAffine(runner.get(), {10, 0, 0, 0})[0], 21);

  // Resized to two rows of six.
  ASSERT_TRUE(runner->ResizeInputs({{2, 6}}));
  // Tensor pointers are fetched again after the resize.
  EXPECT_TRUE(CheckTensorSize(*runner->GetInputs()[0], {2, 6}));
  // The output follows the input: 2 * 6 = 12 elements.
  EXPECT_EQ(GetNumberOfElements(*runner->GetOutputs()[0]), 12);
  EXPECT_EQ(RunAffine(runner.get(), std::vector<float>(12, 1)),
            std::vector<float>(12, 3));
  // One shape too few: nothing changes.
  EXPECT_FALSE(runner->ResizeInputs({}));
  // Still 2 x 6, because the count check refuses before touching anything.
  EXPECT_TRUE(CheckTensorSize(*runner->GetInputs()[0], {2, 6}));
  // The verified model form.
  std::unique_ptr<TFLiteInterpreter> from_model = RealTFLiteInterpreter::Make(
      tflite::GetModel(model.data()), TfLiteInferenceOptions());
  ASSERT_NE(from_model, nullptr);
  // 1 * 2 + 1 = 3 in the last element.
  EXPECT_EQ(RunAffine(from_model.get(), {1, 1, 1, 1})[3], 3);
}

// The runtime's reasons stay with the runner: its caller reports the
// failure, and nothing is printed.
TEST(TFLiteInterpreterTest, WhatTheRuntimeCannotDoFailsWithoutPrinting) {
  // The resolver doesn't know this custom operator, so building the interpreter fails.
  ModelBuilder b;
  const int x = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4});
  const int y = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4});
  b.AddOperator(b.AddCustomOperatorCode("NoSuchOperator"), {x}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  const std::string model = b.Build();
  ASSERT_TRUE(VerifyAndGetModel(Bytes(model)).ok());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RealTFLiteInterpreter::Make(Bytes(model), std::nullopt), nullptr);
  EXPECT_EQ(RealTFLiteInterpreter::MakeWithoutAllocation(Bytes(model),
                                                         std::nullopt),
            nullptr);
  // Tensors too large to place.
  const std::string affine = AffineModel();
  std::unique_ptr<TFLiteInterpreter> runner =
      RealTFLiteInterpreter::Make(Bytes(affine), std::nullopt);
  ASSERT_NE(runner, nullptr);
  // 2^30 x 2^30 floats are far more than can be placed, so ResizeInputs returns false.
  EXPECT_FALSE(runner->ResizeInputs({{1 << 30, 1 << 30}}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(TFLiteInterpreterTest, OptionsThatForbidTheCpuNeedAFactory) {
  const std::string model = AffineModel();
  // Accelerator options without fallback, in a program with no factory registered.
  const InferenceOptions moltrix =
      MoltrixInferenceOptions{/*spare_flag=*/false, /*allow_cpu_fallback=*/false};
  // Make fails at Init because no factory exists.
  EXPECT_EQ(RealTFLiteInterpreter::Make(Bytes(model), moltrix), nullptr);
  std::unique_ptr<TFLiteInterpreter> unallocated =
      RealTFLiteInterpreter::MakeWithoutAllocation(Bytes(model), moltrix);
  // Without allocation no delegate step runs, so construction succeeds and the failure moves to
  // ResizeInputs.
  ASSERT_NE(unallocated, nullptr);
  EXPECT_FALSE(unallocated->ResizeInputs({{1, 4}}));

  const InferenceOptions xnnpack_only =
      XnnpackInferenceOptions{2, false, /*allow_cpu_fallback=*/false};
  // XNNPACK without fallback likewise fails for lack of a factory.
  EXPECT_EQ(RealTFLiteInterpreter::Make(Bytes(model), xnnpack_only), nullptr);
  // With the CPU allowed, the missing factories are no obstacle.
  const InferenceOptions moltrix_or_cpu = MoltrixInferenceOptions{false, true};
  std::unique_ptr<TFLiteInterpreter> runner =
      RealTFLiteInterpreter::MakeWithoutAllocation(Bytes(model), moltrix_or_cpu);
  ASSERT_NE(runner, nullptr);
  // Resizing runs Init, where a missing factory is allowed; the last value below is 4 * 2 + 1 = 9.
  ASSERT_TRUE(runner->ResizeInputs({{1, 4}}));
  EXPECT_EQ(RunAffine(runner.get(), {1, 2, 3, 4})[3], 9);
}

// A tensor of the given shape, without data.
struct ShapedTensor {
  // Owns the dims array and points the zeroed tensor at it, so the helpers can be tested without
  // an interpreter.
  explicit ShapedTensor(const std::vector<int>& shape)
      : dims(TfLiteIntArrayCreate(static_cast<int>(shape.size())),
             TfLiteIntArrayFree) {
    std::copy(shape.begin(), shape.end(), dims->data);
    tensor.dims = dims.get();
  }
  std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)> dims;
  TfLiteTensor tensor = {};
};

TEST(TensorHelpersTest, CheckTensorSizeAndElementCount) {
  const ShapedTensor shaped({1, 192, 192, 3});
  const TfLiteTensor& tensor = shaped.tensor;
  // -1 matches any size, but the rank must still agree, as the three-entry case shows.
  EXPECT_TRUE(CheckTensorSize(tensor, {1, -1, -1, 3}));
  EXPECT_TRUE(CheckTensorSize(tensor, {1, 192, 192, 3}));
  EXPECT_FALSE(CheckTensorSize(tensor, {1, -1, 3}));
  EXPECT_FALSE(CheckTensorSize(tensor, {1, 192, 192, 4}));
  EXPECT_EQ(GetNumberOfElements(tensor), 192 * 192 * 3);
  // Rank 0: a non-null empty dims array counts as one element and matches an empty spec.
  const ShapedTensor rank_zero({});
  const TfLiteTensor& scalar = rank_zero.tensor;
  EXPECT_EQ(GetNumberOfElements(scalar), 1);
  EXPECT_TRUE(CheckTensorSize(scalar, {}));
}

}  // namespace
}  // namespace api
}  // namespace stelbrin
}  // namespace research
