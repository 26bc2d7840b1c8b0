// The interpreters of one model share what the kernels work out from its
// weights, and give what interpreters of a model of their own give, bit for
// bit; the cache serves only the model's own bytes, and a node only the
// quantisation its entry was worked out for.

#include "tflite/weights_cache.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/internal/int8_conv.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tflite/testing/conv_stack.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using optimized::Int8Isa;
using Outputs = std::vector<std::vector<uint8_t>>;

struct Size {
  int height;
  int width;
};

std::unique_ptr<FlatBufferModel> ModelOf(const std::string& bytes) {
  return FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
}

std::unique_ptr<Interpreter> InterpreterOf(const FlatBufferModel& model) {
  static const ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  InterpreterBuilder(model, resolver)(&interpreter);
  return interpreter;
}

// Runs `interpreter` resized to `size` on an input pattern of that size and
// returns its outputs; empty on failure.
Outputs RunAt(Interpreter& interpreter, Size size) {
  const int input = interpreter.inputs()[0];
  if (interpreter.ResizeInputTensor(input, {1, size.height, size.width, 3}) !=
          kTfLiteOk ||
      interpreter.AllocateTensors() != kTfLiteOk) {
    return {};
  }
  TfLiteTensor* in = interpreter.tensor(input);
  for (size_t i = 0; i < in->bytes; ++i) {
    in->data.uint8[i] = static_cast<uint8_t>(i * 37 + i / 5);
  }
  if (interpreter.Invoke() != kTfLiteOk) return {};
  Outputs outputs;
  for (const int index : interpreter.outputs()) {
    const TfLiteTensor* out = interpreter.tensor(index);
    outputs.emplace_back(out->data.uint8, out->data.uint8 + out->bytes);
  }
  return outputs;
}

// The instruction sets of the int8 kernels that run here, and none (the
// optimised kernels without them).
std::vector<Int8Isa> IsasToTry() {
  std::vector<Int8Isa> isas = {Int8Isa::kNone};
  for (const Int8Isa isa : {Int8Isa::kAvx2, Int8Isa::kAvx512Vnni}) {
    if (optimized::Int8IsaRunsHere(isa)) isas.push_back(isa);
  }
  return isas;
}

class IsaCap {
 public:
  explicit IsaCap(Int8Isa cap) : previous_(optimized::SetInt8IsaCap(cap)) {}
  ~IsaCap() { optimized::SetInt8IsaCap(previous_); }

 private:
  Int8Isa previous_;
};

TEST(WeightsCacheTest, InterpretersOfOneModelShareItAndMatchFreshOnes) {
  const testing::ConvStack stack = testing::BuildConvStack(48, 64, 8, 7);
  ASSERT_FALSE(stack.int8_model.empty());
  const Size sizes[] = {{48, 64}, {40, 56}, {48, 64}};
  for (const Int8Isa isa : IsasToTry()) {
    SCOPED_TRACE(static_cast<int>(isa));
    IsaCap cap(isa);
    // Each size alone, on an interpreter of a model of its own.
    std::vector<Outputs> fresh;
    for (const Size& size : sizes) {
      const std::unique_ptr<FlatBufferModel> own = ModelOf(stack.int8_model);
      ASSERT_NE(own, nullptr);
      fresh.push_back(RunAt(*InterpreterOf(*own), size));
      ASSERT_FALSE(fresh.back().empty());
    }
    // One model: an interpreter resized from size to size, and a second one.
    const std::unique_ptr<FlatBufferModel> model = ModelOf(stack.int8_model);
    ASSERT_NE(model, nullptr);
    const std::unique_ptr<Interpreter> first = InterpreterOf(*model);
    EXPECT_EQ(RunAt(*first, sizes[0]), fresh[0]);
    const size_t entries = model->weights_cache()->size();
    EXPECT_GT(entries, 0u);
    EXPECT_EQ(RunAt(*first, sizes[1]), fresh[1]);
    const std::unique_ptr<Interpreter> second = InterpreterOf(*model);
    EXPECT_EQ(RunAt(*second, sizes[1]), fresh[1]);
    EXPECT_EQ(RunAt(*second, sizes[2]), fresh[2]);
    EXPECT_EQ(RunAt(*first, sizes[2]), fresh[2]);
    // Nothing was worked out again for the new sizes and interpreter.
    EXPECT_EQ(model->weights_cache()->size(), entries);
  }
}

TEST(WeightsCacheTest, InterpretersOnTwoThreadsShareItSafely) {
  const testing::ConvStack stack = testing::BuildConvStack(40, 32, 8, 11);
  ASSERT_FALSE(stack.int8_model.empty());
  const Size sizes[] = {{40, 32}, {24, 48}};
  Outputs fresh[2];
  for (int t = 0; t < 2; ++t) {
    const std::unique_ptr<FlatBufferModel> own = ModelOf(stack.int8_model);
    ASSERT_NE(own, nullptr);
    fresh[t] = RunAt(*InterpreterOf(*own), sizes[t]);
    ASSERT_FALSE(fresh[t].empty());
  }
  // Both threads prepare and run their first nodes at about the same time,
  // each making entries the other may need.
  const std::unique_ptr<FlatBufferModel> model = ModelOf(stack.int8_model);
  ASSERT_NE(model, nullptr);
  Outputs shared[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      const std::unique_ptr<Interpreter> interpreter = InterpreterOf(*model);
      if (interpreter != nullptr) shared[t] = RunAt(*interpreter, sizes[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared[0], fresh[0]);
  EXPECT_EQ(shared[1], fresh[1]);
}

TEST(WeightsCacheTest, ServesOnlyTheModelsOwnBytes) {
  std::vector<int8_t> model_bytes(64, 1);
  TfLiteWeightsCache cache(model_bytes.data(), model_bytes.size());
  const int8_t* base = model_bytes.data();
  EXPECT_TRUE(cache.Covers(base, 64));
  EXPECT_TRUE(cache.Covers(base + 60, 4));
  EXPECT_TRUE(cache.Covers(base + 64, 0));
  EXPECT_FALSE(cache.Covers(base + 60, 5));
  EXPECT_FALSE(cache.Covers(base + 65, 0));
  EXPECT_FALSE(cache.Covers(base - 1, 2));
  EXPECT_FALSE(cache.Covers(nullptr, 0));

  // A tensor of the model's bytes, and one of the same shape over other
  // weights outside them: each gets the sum of its own weights.
  std::vector<int8_t> other_bytes(16, 3);
  TfLiteIntArray* dims = TfLiteIntArrayCreate(1);
  dims->data[0] = 16;
  TfLiteTensor own = {};
  own.type = kTfLiteInt8;
  own.dims = dims;
  own.bytes = 16;
  own.data.int8 = model_bytes.data() + 16;
  TfLiteTensor other = own;
  other.data.int8 = other_bytes.data();
  static constexpr WeightsKind<int> kSum = {"sum"};
  int made = 0;
  const auto sum_of = [&](const TfLiteTensor& tensor) {
    return SharedWeights(&cache, kSum, tensor, {}, [&] {
      ++made;
      int sum = 0;
      for (size_t i = 0; i < tensor.bytes; ++i) sum += tensor.data.int8[i];
      return std::make_shared<const int>(sum);
    });
  };
  EXPECT_EQ(*sum_of(own), 16);
  EXPECT_EQ(*sum_of(own), 16);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(*sum_of(other), 48);
  EXPECT_EQ(*sum_of(other), 48);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(cache.size(), 1u);
  TfLiteIntArrayFree(dims);
}

// Two int8 CONV_2D nodes on one filter buffer without bias, each with its
// own filter scales and output scale: `node` (0, 1 or 2 for both) of them.
std::string SharedFilterModel(int node) {
  testing::ModelBuilder b;
  const testing::QuantizationSpec input_q{{0.5f}, {-3}, 0};
  const std::vector<int8_t> weights = {1,  -2, 3,  4,   -5, 6,  7,  -8,
                                       9,  10, -11, 12, 13, -14, 15, 16,
                                       -17, 18};
  const int buffer = b.AddBuffer(weights);
  const int input = b.AddTensor(TensorType::INT8, {1, 3, 3, 1}, "in", 0,
                                &input_q);
  const int code = b.AddOperatorCode(BuiltinOperator::CONV_2D);
  std::vector<int> outputs;
  const float filter_scales[2][2] = {{0.25f, 0.125f}, {0.5f, 0.0625f}};
  const float output_scales[2] = {0.75f, 0.3f};
  for (int n = 0; n < 2; ++n) {
    if (node != 2 && node != n) continue;
    const testing::QuantizationSpec filter_q{
        {filter_scales[n][0], filter_scales[n][1]}, {0, 0}, 0};
    const testing::QuantizationSpec output_q{{output_scales[n]}, {5}, 0};
    const int filter = b.AddTensor(TensorType::INT8, {2, 3, 3, 1}, "filter",
                                   buffer, &filter_q);
    const int output = b.AddTensor(TensorType::INT8, {1, 1, 1, 2}, "out", 0,
                                   &output_q);
    b.AddOperator(code, {input, filter}, {output},
                  BuiltinOptions::Conv2DOptions,
                  CreateConv2DOptions(b.fbb(), Padding::VALID, 1, 1).Union());
    outputs.push_back(output);
  }
  b.SetInputs({input});
  b.SetOutputs(outputs);
  return b.Build();
}

// The outputs of the model's nodes on one input.
std::vector<int8_t> RunSharedFilterModel(const std::string& bytes) {
  const std::unique_ptr<FlatBufferModel> model = ModelOf(bytes);
  if (model == nullptr) return {};
  const std::unique_ptr<Interpreter> interpreter = InterpreterOf(*model);
  if (interpreter == nullptr || interpreter->AllocateTensors() != kTfLiteOk) {
    return {};
  }
  const int8_t input[9] = {4, -7, 12, 0, 9, -1, 30, -20, 6};
  std::memcpy(interpreter->input_tensor(0)->data.int8, input, sizeof(input));
  if (interpreter->Invoke() != kTfLiteOk) return {};
  std::vector<int8_t> values;
  for (size_t o = 0; o < interpreter->outputs().size(); ++o) {
    const TfLiteTensor* out = interpreter->output_tensor(o);
    values.insert(values.end(), out->data.int8, out->data.int8 + out->bytes);
  }
  return values;
}

TEST(WeightsCacheTest, NodesOnOneFilterKeepTheirOwnQuantization) {
  for (const Int8Isa isa : IsasToTry()) {
    SCOPED_TRACE(static_cast<int>(isa));
    IsaCap cap(isa);
    std::vector<int8_t> alone = RunSharedFilterModel(SharedFilterModel(0));
    const std::vector<int8_t> second = RunSharedFilterModel(SharedFilterModel(1));
    ASSERT_EQ(alone.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_NE(alone, second);
    alone.insert(alone.end(), second.begin(), second.end());
    EXPECT_EQ(RunSharedFilterModel(SharedFilterModel(2)), alone);
  }
}

}  // namespace
}  // namespace tflite
