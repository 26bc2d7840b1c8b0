// The XNNPACK delegate against the runtime's reference kernels: which nodes
// it claims, and that the delegated graph computes the same within float
// rounding, also after a resize; the plugin made by name from settings.

#include "tflite/delegates/xnnpack/xnnpack_delegate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/acceleration/configuration/delegate_registry.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/conv_test_util.h"
#include "tflite/kernels/internal/int8_conv.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/conv_stack.h"
#include "tflite/testing/detector_network.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"
#include "tflite/testing/quantization_reference.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using testing::LoadedModel;
using testing::ModelBuilder;
using testing::QuantizationSpec;

using DelegatePtr = std::unique_ptr<TfLiteDelegate, void (*)(TfLiteDelegate*)>;

DelegatePtr MakeDelegate(int num_threads = 1) {
  TfLiteXNNPackDelegateOptions options = TfLiteXNNPackDelegateOptionsDefault();
  options.num_threads = num_threads;
  return DelegatePtr(TfLiteXNNPackDelegateCreate(&options),
                     TfLiteXNNPackDelegateDelete);
}

std::vector<float> RandomValues(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
  std::vector<float> values(count);
  for (float& value : values) value = uniform(random);
  return values;
}

// Pseudo-random inputs: floats in [-2, 2], or int8 values over the type.
void FillInputs(Interpreter* interpreter, uint32_t seed) {
  for (size_t i = 0; i < interpreter->inputs().size(); ++i) {
    TfLiteTensor* input = interpreter->input_tensor(i);
    if (input->type == kTfLiteInt8) {
      std::mt19937 random(seed + i);
      std::uniform_int_distribution<int> value(-128, 127);
      for (size_t j = 0; j < input->bytes; ++j) {
        input->data.int8[j] = static_cast<int8_t>(value(random));
      }
      continue;
    }
    const auto values = RandomValues(input->bytes / sizeof(float), seed + i);
    std::copy(values.begin(), values.end(), input->data.f);
  }
}

std::vector<float> Output(const Interpreter& interpreter) {
  const TfLiteTensor* y = interpreter.output_tensor(0);
  return std::vector<float>(y->data.f, y->data.f + y->bytes / sizeof(float));
}

// The model's output on the CPU kernels and with the delegate, for the same
// pseudo-random inputs; the delegated interpreter stays for inspection.
struct Comparison {
  std::vector<float> cpu;
  std::vector<float> delegated;
  std::unique_ptr<LoadedModel> model;
};

// The bytes of output 0 on the CPU kernels and with the delegate, for the
// same input bytes.
struct ByteComparison {
  std::string cpu;
  std::string delegated;
  std::unique_ptr<LoadedModel> model;
};

std::string OutputBytes(const Interpreter& interpreter) {
  const TfLiteTensor* y = interpreter.output_tensor(0);
  return std::string(y->data.raw, y->bytes);
}

template <typename T>
std::vector<T> FromBytes(const std::string& bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

template <typename T>
std::string ToBytes(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()),
                     values.size() * sizeof(T));
}

// The tests run the runtime without its vector int8 kernels, so that the
// delegate takes the int8 convolutions on every processor; the tests of
// the kernels themselves and of the delegate leaving convolutions to them
// lift the cap.
class XnnpackDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_cap_ = optimized::SetInt8IsaCap(optimized::Int8Isa::kNone);
  }
  void TearDown() override { optimized::SetInt8IsaCap(previous_cap_); }

  // Runs `bytes` (inputs resized to `input_shape` when given) both ways,
  // with pseudo-random float inputs.
  void Compare(const std::string& bytes, Comparison* result,
               const std::vector<int>& input_shape = {}) {
    std::string cpu, delegated;
    ASSERT_NO_FATAL_FAILURE(RunBothWays(
        bytes, [](Interpreter* interpreter) { FillInputs(interpreter, 7); },
        input_shape, &cpu, &delegated, &result->model));
    result->cpu = FromBytes<float>(cpu);
    result->delegated = FromBytes<float>(delegated);
  }

  // Runs `bytes` both ways with `input` as the bytes of input 0.
  void CompareBytes(const std::string& bytes, const std::string& input,
                    ByteComparison* result) {
    ASSERT_NO_FATAL_FAILURE(RunBothWays(
        bytes,
        [&](Interpreter* interpreter) {
          TfLiteTensor* x = interpreter->input_tensor(0);
          ASSERT_EQ(x->bytes, input.size());
          std::memcpy(x->data.raw, input.data(), input.size());
        },
        {}, &result->cpu, &result->delegated, &result->model));
  }

  // The bytes of output 0 of `bytes` run on the CPU kernels and with the
  // delegate, after `fill` has written the inputs.
  void RunBothWays(const std::string& bytes,
                   const std::function<void(Interpreter*)>& fill,
                   const std::vector<int>& input_shape, std::string* cpu_output,
                   std::string* delegated_output,
                   std::unique_ptr<LoadedModel>* model) {
    LoadedModel cpu(bytes, resolver_);
    ASSERT_NE(cpu.interpreter(), nullptr) << cpu.reporter().Text();
    *model = std::make_unique<LoadedModel>(bytes, resolver_);
    Interpreter* delegated = (*model)->interpreter();
    ASSERT_EQ(delegated->ModifyGraphWithDelegate(delegate_.get()), kTfLiteOk)
        << (*model)->reporter().Text();
    for (Interpreter* interpreter : {cpu.interpreter(), delegated}) {
      if (!input_shape.empty()) {
        ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0],
                                                 input_shape),
                  kTfLiteOk);
      }
      ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk)
          << (*model)->reporter().Text();
      ASSERT_NO_FATAL_FAILURE(fill(interpreter));
      ASSERT_EQ(interpreter->Invoke(), kTfLiteOk)
          << (*model)->reporter().Text();
    }
    *cpu_output = OutputBytes(*cpu.interpreter());
    *delegated_output = OutputBytes(*delegated);
  }

  static void ExpectNear(const std::vector<float>& actual,
                         const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_NEAR(actual[i], expected[i], 1e-5f + 1e-5f * std::fabs(expected[i]))
          << "at " << i;
    }
  }

  // Partitions of the execution plan, and how many run on the delegate.
  static std::pair<int, int> Partitions(const Interpreter& interpreter) {
    const std::vector<int>& plan = interpreter.execution_plan();
    int partitions = 0, delegated = 0;
    const TfLiteDelegate* previous = reinterpret_cast<TfLiteDelegate*>(1);
    for (const int node_index : plan) {
      const TfLiteDelegate* d =
          interpreter.node_and_registration(node_index)->first.delegate;
      if (d != previous) ++partitions;
      if (d != nullptr && d != previous) ++delegated;
      previous = d;
    }
    return {partitions, delegated};
  }

  const ops::builtin::BuiltinOpResolver resolver_;
  DelegatePtr delegate_ = MakeDelegate();
  optimized::Int8Isa previous_cap_ = optimized::Int8Isa::kNone;
};

// ---- Single operators ----

using Options =
    std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;
// Writes the inputs that follow x; adds those that are graph inputs to
// `graph_inputs`.
using Operands =
    std::function<std::vector<int>(ModelBuilder&, std::vector<int>* graph_inputs)>;

// A graph of one operator: a float input x, the operands, an output y.
struct OpSpec {
  const char* name;
  BuiltinOperator op;
  std::vector<int> in_shape;
  std::vector<int> out_shape;
  Operands operands = nullptr;
  BuiltinOptions options_type = BuiltinOptions::NONE;
  Options options = nullptr;
};

std::string OpModel(const OpSpec& spec) {
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, spec.in_shape, "x");
  std::vector<int> graph_inputs = {x};
  std::vector<int> inputs = {x};
  if (spec.operands) {
    for (const int operand : spec.operands(b, &graph_inputs)) {
      inputs.push_back(operand);
    }
  }
  const int y = b.AddTensor(TensorType::FLOAT32, spec.out_shape, "y");
  b.AddOperator(b.AddOperatorCode(spec.op), inputs, {y}, spec.options_type,
                spec.options ? spec.options(b.fbb()) : 0);
  b.SetInputs(graph_inputs);
  b.SetOutputs({y});
  return b.Build();
}

// Pseudo-random float constants of the given shapes, in order.
Operands Constants(std::vector<std::vector<int>> shapes) {
  return [shapes](ModelBuilder& b, std::vector<int>*) {
    std::vector<int> indices;
    uint32_t seed = 11;
    for (const auto& shape : shapes) {
      size_t count = 1;
      for (const int d : shape) count *= d;
      indices.push_back(b.AddConstTensor(TensorType::FLOAT32, shape,
                                         RandomValues(count, seed++)));
    }
    return indices;
  };
}

Operands IntConstant(std::vector<int> shape, std::vector<int32_t> values) {
  return [shape, values](ModelBuilder& b, std::vector<int>*) {
    return std::vector<int>{b.AddConstTensor(TensorType::INT32, shape, values)};
  };
}

Operands GraphInput(std::vector<int> shape) {
  return [shape](ModelBuilder& b, std::vector<int>* graph_inputs) {
    const int index = b.AddTensor(TensorType::FLOAT32, shape, "z");
    graph_inputs->push_back(index);
    return std::vector<int>{index};
  };
}

// A weights input given at run time, then a constant bias.
Operands RuntimeWeights(std::vector<int> shape, int bias) {
  return [shape, bias](ModelBuilder& b, std::vector<int>* graph_inputs) {
    std::vector<int> indices = GraphInput(shape)(b, graph_inputs);
    indices.push_back(Constants({{bias}})(b, graph_inputs)[0]);
    return indices;
  };
}

Options Conv2D(Padding padding, int stride, int dilation,
               ActivationFunctionType activation) {
  return [=](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateConv2DOptions(fbb, padding, stride, stride, activation,
                               dilation, dilation)
        .Union();
  };
}

Options Depthwise(Padding padding, int stride, int multiplier,
                  ActivationFunctionType activation) {
  return [=](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateDepthwiseConv2DOptions(fbb, padding, stride, stride,
                                        multiplier, activation)
        .Union();
  };
}

Options Pool(Padding padding, int stride, int filter,
             ActivationFunctionType activation) {
  return [=](flatbuffers::FlatBufferBuilder& fbb) {
    return CreatePool2DOptions(fbb, padding, stride, stride, filter, filter,
                               activation)
        .Union();
  };
}

Options FullyConnected(bool keep_num_dims) {
  return [=](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateFullyConnectedOptions(fbb, ActivationFunctionType::RELU,
                                       FullyConnectedOptionsWeightsFormat::DEFAULT,
                                       keep_num_dims)
        .Union();
  };
}

Options Resize(bool align_corners, bool half_pixel_centers) {
  return [=](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateResizeBilinearOptions(fbb, align_corners, half_pixel_centers)
        .Union();
  };
}

Options Softmax(float beta) {
  return [=](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateSoftmaxOptions(fbb, beta).Union();
  };
}

using Activation = ActivationFunctionType;

TEST_F(XnnpackDelegateTest, SupportedOperatorsRunDelegatedWithCpuResults) {
  const OpSpec cases[] = {
      {"ADD broadcast, RELU6", BuiltinOperator::ADD, {2, 3, 4}, {2, 3, 4},
       Constants({{1, 4}}), BuiltinOptions::AddOptions,
       [](flatbuffers::FlatBufferBuilder& fbb) {
         return CreateAddOptions(fbb, Activation::RELU6).Union();
       }},
      {"SUB broadcast both ways, RELU", BuiltinOperator::SUB, {2, 1, 4},
       {2, 3, 4}, GraphInput({3, 1}), BuiltinOptions::SubOptions,
       [](flatbuffers::FlatBufferBuilder& fbb) {
         return CreateSubOptions(fbb, Activation::RELU).Union();
       }},
      {"MUL of two inputs, RELU_N1_TO_1", BuiltinOperator::MUL, {1, 5, 3},
       {1, 5, 3}, GraphInput({1, 5, 3}), BuiltinOptions::MulOptions,
       [](flatbuffers::FlatBufferBuilder& fbb) {
         return CreateMulOptions(fbb, Activation::RELU_N1_TO_1).Union();
       }},
      {"MUL by a scalar constant", BuiltinOperator::MUL, {2, 3}, {2, 3},
       Constants({{}}), BuiltinOptions::MulOptions,
       [](flatbuffers::FlatBufferBuilder& fbb) {
         return CreateMulOptions(fbb).Union();
       }},
      {"CONV_2D SAME, stride 2, bias, RELU", BuiltinOperator::CONV_2D,
       {1, 9, 7, 3}, {1, 5, 4, 5}, Constants({{5, 3, 3, 3}, {5}}),
       BuiltinOptions::Conv2DOptions, Conv2D(Padding::SAME, 2, 1, Activation::RELU)},
      {"CONV_2D VALID, dilation 2, no bias", BuiltinOperator::CONV_2D,
       {2, 8, 8, 3}, {2, 4, 4, 4}, Constants({{4, 3, 3, 3}}),
       BuiltinOptions::Conv2DOptions,
       Conv2D(Padding::VALID, 1, 2, Activation::NONE)},
      {"DEPTHWISE_CONV_2D SAME, multiplier 2, RELU6",
       BuiltinOperator::DEPTHWISE_CONV_2D, {1, 7, 6, 3}, {1, 7, 6, 6},
       Constants({{1, 3, 3, 6}, {6}}), BuiltinOptions::DepthwiseConv2DOptions,
       Depthwise(Padding::SAME, 1, 2, Activation::RELU6)},
      {"DEPTHWISE_CONV_2D VALID, stride 2, no bias",
       BuiltinOperator::DEPTHWISE_CONV_2D, {2, 9, 9, 4}, {2, 4, 4, 4},
       Constants({{1, 3, 3, 4}}), BuiltinOptions::DepthwiseConv2DOptions,
       Depthwise(Padding::VALID, 2, 1, Activation::NONE)},
      {"FULLY_CONNECTED flattening a rank-3 input, RELU",
       BuiltinOperator::FULLY_CONNECTED, {2, 3, 4}, {6, 5},
       Constants({{5, 4}, {5}}), BuiltinOptions::FullyConnectedOptions,
       FullyConnected(false)},
      {"FULLY_CONNECTED keeping dimensions, no bias",
       BuiltinOperator::FULLY_CONNECTED, {2, 3, 8}, {2, 3, 2},
       Constants({{2, 8}}), BuiltinOptions::FullyConnectedOptions,
       FullyConnected(true)},
      {"MAX_POOL_2D SAME 3x3, stride 2", BuiltinOperator::MAX_POOL_2D,
       {1, 7, 8, 3}, {1, 4, 4, 3}, nullptr, BuiltinOptions::Pool2DOptions,
       Pool(Padding::SAME, 2, 3, Activation::RELU6)},
      {"AVERAGE_POOL_2D SAME 3x3, stride 2", BuiltinOperator::AVERAGE_POOL_2D,
       {1, 7, 8, 3}, {1, 4, 4, 3}, nullptr, BuiltinOptions::Pool2DOptions,
       Pool(Padding::SAME, 2, 3, Activation::NONE)},
      {"AVERAGE_POOL_2D VALID 2x2", BuiltinOperator::AVERAGE_POOL_2D,
       {2, 6, 4, 5}, {2, 3, 2, 5}, nullptr, BuiltinOptions::Pool2DOptions,
       Pool(Padding::VALID, 2, 2, Activation::NONE)},
      {"AVERAGE_POOL_2D over the whole input", BuiltinOperator::AVERAGE_POOL_2D,
       {1, 4, 4, 3}, {1, 1, 1, 3}, nullptr, BuiltinOptions::Pool2DOptions,
       Pool(Padding::VALID, 1, 4, Activation::NONE)},
      {"RELU", BuiltinOperator::RELU, {3, 7}, {3, 7}},
      {"RELU6", BuiltinOperator::RELU6, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"LOGISTIC", BuiltinOperator::LOGISTIC, {4, 9}, {4, 9}},
      {"SOFTMAX", BuiltinOperator::SOFTMAX, {3, 10}, {3, 10}, nullptr,
       BuiltinOptions::SoftmaxOptions, Softmax(1.0f)},
      {"PAD", BuiltinOperator::PAD, {1, 3, 2, 2}, {1, 4, 5, 3},
       IntConstant({4, 2}, {0, 0, 1, 0, 2, 1, 0, 1})},
      {"PRELU with one slope per channel", BuiltinOperator::PRELU,
       {1, 3, 3, 4}, {1, 3, 3, 4}, Constants({{1, 1, 4}})},
      {"RESIZE_BILINEAR with half-pixel centres",
       BuiltinOperator::RESIZE_BILINEAR, {1, 3, 4, 2}, {1, 7, 5, 2},
       IntConstant({2}, {7, 5}), BuiltinOptions::ResizeBilinearOptions,
       Resize(false, true)},
      {"RESIZE_BILINEAR with aligned corners",
       BuiltinOperator::RESIZE_BILINEAR, {1, 3, 4, 2}, {1, 6, 9, 2},
       IntConstant({2}, {6, 9}), BuiltinOptions::ResizeBilinearOptions,
       Resize(true, false)},
      {"RESIZE_BILINEAR, legacy", BuiltinOperator::RESIZE_BILINEAR,
       {2, 4, 4, 1}, {2, 6, 3, 1}, IntConstant({2}, {6, 3}),
       BuiltinOptions::ResizeBilinearOptions, Resize(false, false)},
      {"RESHAPE", BuiltinOperator::RESHAPE, {2, 3, 4}, {4, 6},
       IntConstant({2}, {4, -1})},
  };
  for (const OpSpec& c : cases) {
    SCOPED_TRACE(c.name);
    Comparison result;
    ASSERT_NO_FATAL_FAILURE(Compare(OpModel(c), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 1));
    ExpectNear(result.delegated, result.cpu);
  }
}

TEST_F(XnnpackDelegateTest, UnsupportedNodesStayOnTheCpu) {
  const OpSpec cases[] = {
      {"CONCATENATION", BuiltinOperator::CONCATENATION, {2, 3}, {2, 4},
       GraphInput({2, 1}), BuiltinOptions::ConcatenationOptions,
       [](flatbuffers::FlatBufferBuilder& fbb) {
         return CreateConcatenationOptions(fbb, 1).Union();
       }},
      {"ADD of rank 5", BuiltinOperator::ADD, {1, 2, 1, 2, 3},
       {1, 2, 1, 2, 3}, Constants({{3}}), BuiltinOptions::AddOptions,
       [](flatbuffers::FlatBufferBuilder& fbb) {
         return CreateAddOptions(fbb).Union();
       }},
      {"CONV_2D with a filter given at run time", BuiltinOperator::CONV_2D,
       {1, 4, 4, 3}, {1, 4, 4, 2}, RuntimeWeights({2, 1, 1, 3}, 2),
       BuiltinOptions::Conv2DOptions,
       Conv2D(Padding::SAME, 1, 1, Activation::NONE)},
      {"SOFTMAX with beta 2", BuiltinOperator::SOFTMAX, {3, 10}, {3, 10},
       nullptr, BuiltinOptions::SoftmaxOptions, Softmax(2.0f)},
      {"TANH", BuiltinOperator::TANH, {2, 5}, {2, 5}},
      {"MAX_POOL_2D 1x1, stride 2", BuiltinOperator::MAX_POOL_2D,
       {1, 4, 4, 2}, {1, 2, 2, 2}, nullptr, BuiltinOptions::Pool2DOptions,
       Pool(Padding::VALID, 2, 1, Activation::NONE)},
      {"MAX_POOL_2D window larger than the input", BuiltinOperator::MAX_POOL_2D,
       {1, 4, 4, 2}, {1, 4, 4, 2}, nullptr, BuiltinOptions::Pool2DOptions,
       Pool(Padding::SAME, 1, 5, Activation::NONE)},
      // 46341 x 46341 cells do not fit an int.
      {"AVERAGE_POOL_2D window of 2^31 cells", BuiltinOperator::AVERAGE_POOL_2D,
       {1, 3, 3, 1}, {1, 3, 3, 1}, nullptr, BuiltinOptions::Pool2DOptions,
       Pool(Padding::SAME, 1, 46341, Activation::NONE)},
  };
  for (const OpSpec& c : cases) {
    SCOPED_TRACE(c.name);
    Comparison result;
    ASSERT_NO_FATAL_FAILURE(Compare(OpModel(c), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 0));
    EXPECT_EQ(result.delegated, result.cpu);
  }
}

// A NaN or infinite weight of a convolution: XNNPACK multiplies the zeros of
// its padding by every weight (0 x NaN and 0 x inf are NaN), where the CPU
// depthwise kernel leaves the padding out. Such nodes stay on the CPU
// kernels; the depthwise result agrees with a float64 computation over the
// cells inside the input.
TEST_F(XnnpackDelegateTest, NonFiniteWeightsRunOnTheCpuKernels) {
  constexpr int kSize = 4;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> filter = {kNaN, 0.5f, -1.0f, 2.0f, 1.0f, 0.25f, -0.5f, 1.5f, kInf};
  const Operands operands = [&](ModelBuilder& b, std::vector<int>*) {
    return std::vector<int>{b.AddConstTensor(TensorType::FLOAT32, {1, 3, 3, 1}, filter),
                            b.AddConstTensor(TensorType::FLOAT32, {1}, std::vector<float>{0.5f})};
  };
  const OpSpec depthwise{"DEPTHWISE_CONV_2D", BuiltinOperator::DEPTHWISE_CONV_2D,
                         {1, kSize, kSize, 1}, {1, kSize, kSize, 1}, operands,
                         BuiltinOptions::DepthwiseConv2DOptions,
                         Depthwise(Padding::SAME, 1, 1, Activation::NONE)};
  OpSpec conv = depthwise;
  conv.name = "CONV_2D";
  conv.op = BuiltinOperator::CONV_2D;
  conv.options_type = BuiltinOptions::Conv2DOptions;
  conv.options = Conv2D(Padding::SAME, 1, 1, Activation::NONE);
  const OpSpec* const specs[] = {&depthwise, &conv};
  for (const OpSpec* spec : specs) {
    SCOPED_TRACE(spec->name);
    Comparison result;
    ASSERT_NO_FATAL_FAILURE(Compare(OpModel(*spec), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 0));
    ASSERT_EQ(result.delegated.size(), result.cpu.size());
    EXPECT_EQ(std::memcmp(result.delegated.data(), result.cpu.data(),
                          result.cpu.size() * sizeof(float)),
              0);
  }

  Comparison result;
  ASSERT_NO_FATAL_FAILURE(Compare(OpModel(depthwise), &result));
  const std::vector<float> in = RandomValues(kSize * kSize, 7);  // what Compare fills in
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double expected = 0.5;
      for (int ky = 0; ky < 3; ++ky) {
        for (int kx = 0; kx < 3; ++kx) {
          const int iy = y + ky - 1, ix = x + kx - 1;
          if (iy < 0 || ix < 0 || iy >= kSize || ix >= kSize) continue;
          expected += static_cast<double>(in[iy * kSize + ix]) * filter[ky * 3 + kx];
        }
      }
      const float value = result.delegated[y * kSize + x];
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(value)) << y << ", " << x;
        continue;
      }
      // Without an activation the kernels still keep to the float range.
      expected = std::clamp(expected, double{std::numeric_limits<float>::lowest()},
                            double{std::numeric_limits<float>::max()});
      EXPECT_NEAR(value, expected, 1e-5 * (1 + std::fabs(expected))) << y << ", " << x;
    }
  }
}

// With no activation, and with RELU, results stay within the float range
// as on the CPU kernels: an overflow gives the largest float, not infinity.
TEST_F(XnnpackDelegateTest, ActivationsKeepResultsWithinTheFloatRange) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct RangeCase {
    OpSpec spec;
    std::vector<float> operand;
    std::vector<float> x;
    std::vector<float> expected;
  };
  const auto operand = [](std::vector<int> shape, const std::vector<float>* values) {
    return [shape, values](ModelBuilder& b, std::vector<int>*) {
      return std::vector<int>{b.AddConstTensor(TensorType::FLOAT32, shape, *values)};
    };
  };
  RangeCase cases[] = {
      {{"ADD", BuiltinOperator::ADD, {3}, {3}, nullptr, BuiltinOptions::AddOptions,
        [](flatbuffers::FlatBufferBuilder& fbb) { return CreateAddOptions(fbb).Union(); }},
       {3e38f, -3e38f, 0.5f}, {3e38f, -3e38f, 1.5f}, {kMax, -kMax, 2.0f}},
      {{"MUL, RELU", BuiltinOperator::MUL, {3}, {3}, nullptr, BuiltinOptions::MulOptions,
        [](flatbuffers::FlatBufferBuilder& fbb) {
          return CreateMulOptions(fbb, Activation::RELU).Union();
        }},
       {2.0f, 2.0f, 0.5f}, {3e38f, -3e38f, 2.0f}, {kMax, 0.0f, 1.0f}},
      // Two filters of one tap on two channels: 3e38 + 3e38 and its negation.
      {{"CONV_2D", BuiltinOperator::CONV_2D, {1, 1, 1, 2}, {1, 1, 1, 2}, nullptr,
        BuiltinOptions::Conv2DOptions, Conv2D(Padding::VALID, 1, 1, Activation::NONE)},
       {1.0f, 1.0f, -1.0f, -1.0f}, {3e38f, 3e38f}, {kMax, -kMax}},
      {{"RELU", BuiltinOperator::RELU, {3}, {3}}, {}, {kInf, -1.0f, 2.0f}, {kMax, 0.0f, 2.0f}},
  };
  cases[0].spec.operands = operand({3}, &cases[0].operand);
  cases[1].spec.operands = operand({3}, &cases[1].operand);
  cases[2].spec.operands = operand({2, 1, 1, 2}, &cases[2].operand);
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.spec.name);
    const std::string bytes = OpModel(c.spec);
    LoadedModel cpu(bytes, resolver_);
    LoadedModel delegated(bytes, resolver_);
    ASSERT_EQ(delegated.interpreter()->ModifyGraphWithDelegate(delegate_.get()), kTfLiteOk);
    EXPECT_EQ(Partitions(*delegated.interpreter()), std::make_pair(1, 1));
    for (LoadedModel* model : {&cpu, &delegated}) {
      Interpreter* interpreter = model->interpreter();
      ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << model->reporter().Text();
      std::copy(c.x.begin(), c.x.end(), interpreter->input_tensor(0)->data.f);
      ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model->reporter().Text();
      EXPECT_EQ(Output(*interpreter), c.expected);
    }
  }
}

// A PAD of the height and width that only a convolution reads becomes that
// convolution's padding; one whose output the graph gives out too stays a
// node of its own. Both give the CPU's results, with padding on every side.
TEST_F(XnnpackDelegateTest, PaddedConvolutionsGiveTheCpuResults) {
  for (const bool depthwise : {false, true}) {
    for (const bool padding_is_output : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (depthwise ? "DEPTHWISE_CONV_2D" : "CONV_2D")
                                        << (padding_is_output ? ", padding given out" : ""));
      const int out_channels = depthwise ? 3 : 4;
      ModelBuilder b;
      const int x = b.AddTensor(TensorType::FLOAT32, {1, 7, 6, 3}, "x");
      const int paddings = b.AddConstTensor(TensorType::INT32, {4, 2},
                                            std::vector<int32_t>{0, 0, 1, 2, 2, 1, 0, 0});
      const int padded = b.AddTensor(TensorType::FLOAT32, {1, 10, 9, 3}, "padded");
      const int y = b.AddTensor(TensorType::FLOAT32, {1, 4, 4, out_channels}, "y");
      b.AddOperator(b.AddOperatorCode(BuiltinOperator::PAD), {x, paddings}, {padded});
      std::vector<int> conv_inputs = Constants(
          {{depthwise ? 1 : out_channels, 3, 3, depthwise ? out_channels : 3},
           {out_channels}})(b, nullptr);
      conv_inputs.insert(conv_inputs.begin(), padded);
      auto& fbb = b.fbb();
      if (depthwise) {
        b.AddOperator(b.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D), conv_inputs,
                      {y}, BuiltinOptions::DepthwiseConv2DOptions,
                      Depthwise(Padding::VALID, 2, 1, Activation::RELU6)(fbb));
      } else {
        b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONV_2D), conv_inputs, {y},
                      BuiltinOptions::Conv2DOptions,
                      Conv2D(Padding::VALID, 2, 1, Activation::RELU6)(fbb));
      }
      b.SetInputs({x});
      b.SetOutputs(padding_is_output ? std::vector<int>{y, padded} : std::vector<int>{y});
      Comparison result;
      ASSERT_NO_FATAL_FAILURE(Compare(b.Build(), &result));
      EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 1));
      ExpectNear(result.delegated, result.cpu);
    }
  }
}

// Every window geometry of the windowed operators: SAME and VALID, square
// kernels and strides, inputs of a few sizes, among them windows whose last
// one ends before the input does (kernel 3, stride 4) and windows that
// overhang the input on both sides.
TEST_F(XnnpackDelegateTest, WindowedOperatorsMatchTheCpuForEveryWindowShape) {
  struct Operator {
    const char* name;
    BuiltinOperator op;
  };
  const Operator operators[] = {{"CONV_2D", BuiltinOperator::CONV_2D},
                                {"DEPTHWISE_CONV_2D", BuiltinOperator::DEPTHWISE_CONV_2D},
                                {"AVERAGE_POOL_2D", BuiltinOperator::AVERAGE_POOL_2D},
                                {"MAX_POOL_2D", BuiltinOperator::MAX_POOL_2D}};
  constexpr int kChannels = 2;
  int compared = 0;
  for (const Operator& op : operators) {
    for (const Padding padding : {Padding::SAME, Padding::VALID}) {
      for (const int kernel : {1, 2, 3, 5}) {
        for (const int stride : {1, 2, 3, 4}) {
          for (const int size : {4, 5, 7, 8}) {
            const int height = size, width = size + 1;
            // Output size of each axis, worked out from the padding rule:
            // SAME covers the input with ceil(n / stride) windows, VALID
            // only windows that fit.
            const auto out_size = [&](int n) {
              return padding == Padding::SAME ? (n + stride - 1) / stride
                                              : n >= kernel ? (n - kernel) / stride + 1 : 0;
            };
            if (out_size(height) == 0 || out_size(width) == 0) continue;
            const bool pool = op.op == BuiltinOperator::AVERAGE_POOL_2D ||
                              op.op == BuiltinOperator::MAX_POOL_2D;
            OpSpec spec{op.name, op.op, {1, height, width, kChannels},
                        {1, out_size(height), out_size(width), kChannels}};
            if (op.op == BuiltinOperator::CONV_2D) {
              spec.operands = Constants({{kChannels, kernel, kernel, kChannels}, {kChannels}});
              spec.options_type = BuiltinOptions::Conv2DOptions;
              spec.options = Conv2D(padding, stride, 1, Activation::NONE);
            } else if (op.op == BuiltinOperator::DEPTHWISE_CONV_2D) {
              spec.operands = Constants({{1, kernel, kernel, kChannels}, {kChannels}});
              spec.options_type = BuiltinOptions::DepthwiseConv2DOptions;
              spec.options = Depthwise(padding, stride, 1, Activation::NONE);
            } else {
              spec.options_type = BuiltinOptions::Pool2DOptions;
              spec.options = Pool(padding, stride, kernel, Activation::NONE);
            }
            SCOPED_TRACE(::testing::Message()
                         << op.name << (padding == Padding::SAME ? " SAME" : " VALID")
                         << " kernel " << kernel << " stride " << stride << " input "
                         << height << "x" << width);
            Comparison result;
            ASSERT_NO_FATAL_FAILURE(Compare(OpModel(spec), &result));
            // XNNPACK takes every window but the 1x1 pooling one and pooling
            // windows larger than the input.
            const bool delegated = !(pool && (kernel == 1 || kernel > height));
            EXPECT_EQ(Partitions(*result.model->interpreter()),
                      std::make_pair(1, delegated ? 1 : 0));
            ExpectNear(result.delegated, result.cpu);
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 400);
}

// A node whose output nothing reads, and which is no graph output, runs in
// the partition like the others.
TEST_F(XnnpackDelegateTest, NodeWithAnUnreadOutputRunsDelegated) {
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {2, 5}, "x");
  const int unread = b.AddTensor(TensorType::FLOAT32, {2, 5}, "unread");
  const int y = b.AddTensor(TensorType::FLOAT32, {2, 5}, "y");
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::LOGISTIC), {x}, {unread});
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::RELU), {x}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  Comparison result;
  ASSERT_NO_FATAL_FAILURE(Compare(b.Build(), &result));
  EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 1));
  ExpectNear(result.delegated, result.cpu);
}

// x -> ADD -> a -> MUL -> b -> TANH -> c -> ADD -> d -> MUL -> y, each of
// 1 x 16 x 16 x 4 floats (4096 bytes, a multiple of the arena's alignment).
// TANH stays on the CPU, so that a and d are the values of the two
// partitions, which keep them to themselves.
TEST_F(XnnpackDelegateTest, PartitionValuesTakeNoArenaRoom) {
  ModelBuilder b;
  const std::vector<int> shape = {1, 16, 16, 4};
  constexpr size_t kBytes = 16 * 16 * 4 * sizeof(float);
  const int x = b.AddTensor(TensorType::FLOAT32, shape, "x");
  const int a = b.AddTensor(TensorType::FLOAT32, shape, "a");
  const int t = b.AddTensor(TensorType::FLOAT32, shape, "b");
  const int c = b.AddTensor(TensorType::FLOAT32, shape, "c");
  const int d = b.AddTensor(TensorType::FLOAT32, shape, "d");
  const int y = b.AddTensor(TensorType::FLOAT32, shape, "y");
  const auto constant = [&](float value) {
    return b.AddConstTensor(TensorType::FLOAT32, {4},
                            std::vector<float>(4, value));
  };
  const int add = b.AddOperatorCode(BuiltinOperator::ADD);
  const int mul = b.AddOperatorCode(BuiltinOperator::MUL);
  b.AddOperator(add, {x, constant(0.5f)}, {a});
  b.AddOperator(mul, {a, constant(0.25f)}, {t});
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::TANH), {t}, {c});
  b.AddOperator(add, {c, constant(1.0f)}, {d});
  b.AddOperator(mul, {d, constant(3.0f)}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  const std::string bytes = b.Build();
  Comparison result;
  ASSERT_NO_FATAL_FAILURE(Compare(bytes, &result));
  ExpectNear(result.delegated, result.cpu);

  // On the CPU (steps 0 to 4) at most three of x, a, b, c, d, y live at
  // once: x throughout, a node's input and its output. Delegated, the plan
  // is the first partition (x to b), TANH (b to c) and the second (c to y):
  // again three at once, x and two of b, c, y. Were a and d placed, they
  // would live throughout, giving five at once.
  Interpreter* delegated = result.model->interpreter();
  EXPECT_EQ(Partitions(*delegated), std::make_pair(3, 2));
  EXPECT_EQ(delegated->primary_subgraph().arena_bytes(), 3 * kBytes);
  EXPECT_EQ(delegated->tensor(a)->data.raw, nullptr);
  EXPECT_EQ(delegated->tensor(d)->data.raw, nullptr);
  for (const int placed : {x, t, c, y}) {
    EXPECT_NE(delegated->tensor(placed)->data.raw, nullptr) << placed;
  }
  LoadedModel cpu(bytes, resolver_);
  ASSERT_EQ(cpu.interpreter()->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(cpu.interpreter()->primary_subgraph().arena_bytes(), 3 * kBytes);
}

// ---- int8 operators ----

// An int8 convolution of one node on pseudo-random values: inputs and
// weights over the whole type (or only at its extremes), biases, and one
// weight scale per output channel (or one for all).
struct Int8ConvCase {
  const char* name;
  bool depthwise;
  int height;
  int width;
  int in_channels;
  // A multiple of in_channels for depthwise.
  int out_channels;
  int kernel;
  int stride;
  Padding padding;
  Activation activation;
  // The input padded by a PAD, two rows and columns at the bottom and right,
  // and read with VALID padding, as the kit's converted networks do.
  bool pad_node = false;
  // The rescaling factor of channel 0 (input scale times weight scale over
  // output scale); channel c has 1 + c / 2 times it. 0: one that spreads
  // the outputs over some sixty steps.
  double rescale = 0.0;
  // Inputs at their zero point or 255 steps below it, weights of +-127.
  bool extreme = false;
  bool per_channel = true;
};

// The node's values and quantisation, from which the test makes its model.
struct Int8Conv {
  Int8ConvCase spec;
  float in_scale = 0.05f;
  int in_zero_point = -3;
  float out_scale = 0.04f;
  int out_zero_point = 0;
  std::vector<int8_t> input;
  std::vector<int8_t> weights;
  std::vector<float> weight_scales;
  // Empty: no bias.
  std::vector<int32_t> bias;
};

int FilterTaps(const Int8ConvCase& c) {
  return c.kernel * c.kernel * (c.depthwise ? 1 : c.in_channels);
}

Int8Conv MakeInt8Conv(const Int8ConvCase& c, uint32_t seed) {
  Int8Conv conv;
  conv.spec = c;
  // RELU6 clamps at the zero point and at 6 / 0.04 = 150 steps above it,
  // beyond the int8 range from -100.
  conv.out_zero_point = c.activation == Activation::RELU6 ? -100 : 5;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-128, 127);
  std::bernoulli_distribution coin(0.5);
  if (c.extreme) conv.in_zero_point = 127;
  for (int i = 0; i < c.height * c.width * c.in_channels; ++i) {
    conv.input.push_back(static_cast<int8_t>(
        c.extreme ? (coin(random) ? -128 : 127) : value(random)));
  }
  const int weights = FilterTaps(c) * c.out_channels;
  for (int i = 0; i < weights; ++i) {
    conv.weights.push_back(static_cast<int8_t>(
        c.extreme ? (coin(random) ? -127 : 127)
                  : std::clamp(value(random), -127, 127)));
  }
  // A sum of n products of values spread as the type's (by about 74 each)
  // spreads by about sqrt(n) * 74^2.
  const double rescale =
      c.rescale > 0 ? c.rescale : 60.0 / (std::sqrt(FilterTaps(c)) * 74 * 74);
  std::uniform_int_distribution<int> bias(-3000, 3000);
  for (int k = 0; k < c.out_channels; ++k) {
    const double channel_rescale = rescale * (c.per_channel ? 1 + k / 2.0 : 1);
    conv.weight_scales.push_back(static_cast<float>(
        channel_rescale * conv.out_scale / conv.in_scale));
    conv.bias.push_back(bias(random));
  }
  return conv;
}

QuantizationSpec PerTensor(float scale, int zero_point) {
  return {{scale}, {zero_point}, 0};
}

std::string Int8ConvModel(const Int8Conv& conv) {
  const Int8ConvCase& c = conv.spec;
  ModelBuilder b;
  auto& fbb = b.fbb();
  const QuantizationSpec in_q = PerTensor(conv.in_scale, conv.in_zero_point);
  const QuantizationSpec out_q = PerTensor(conv.out_scale, conv.out_zero_point);
  const int x = b.AddTensor(TensorType::INT8,
                            {1, c.height, c.width, c.in_channels}, "x", 0, &in_q);
  int input = x;
  if (c.pad_node) {
    input = b.AddTensor(TensorType::INT8, {}, "padded", 0, &in_q);
    const int paddings = b.AddConstTensor(
        TensorType::INT32, {4, 2}, std::vector<int32_t>{0, 0, 0, 2, 0, 2, 0, 0});
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::PAD), {x, paddings}, {input});
  }
  QuantizationSpec filter_q;
  filter_q.scales = c.per_channel ? conv.weight_scales
                                  : std::vector<float>{conv.weight_scales[0]};
  filter_q.zero_points.assign(filter_q.scales.size(), 0);
  filter_q.quantized_dimension = c.depthwise ? 3 : 0;
  const std::vector<int> filter_shape =
      c.depthwise ? std::vector<int>{1, c.kernel, c.kernel, c.out_channels}
                  : std::vector<int>{c.out_channels, c.kernel, c.kernel, c.in_channels};
  std::vector<int> inputs = {
      input, b.AddTensor(TensorType::INT8, filter_shape, "filter",
                         b.AddBuffer(conv.weights), &filter_q)};
  if (!conv.bias.empty()) {
    QuantizationSpec bias_q;
    for (const float scale : conv.weight_scales) {
      bias_q.scales.push_back(conv.in_scale * scale);
      bias_q.zero_points.push_back(0);
    }
    inputs.push_back(b.AddTensor(TensorType::INT32, {c.out_channels}, "bias",
                                 b.AddBuffer(conv.bias), &bias_q));
  }
  const int y = b.AddTensor(TensorType::INT8, {}, "y", 0, &out_q);
  const Padding padding = c.pad_node ? Padding::VALID : c.padding;
  if (c.depthwise) {
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D, 3), inputs,
                  {y}, BuiltinOptions::DepthwiseConv2DOptions,
                  Depthwise(padding, c.stride, c.out_channels / c.in_channels,
                            c.activation)(fbb));
  } else {
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONV_2D, 3), inputs, {y},
                  BuiltinOptions::Conv2DOptions,
                  Conv2D(padding, c.stride, 1, c.activation)(fbb));
  }
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

// The exact sums of the convolution's outputs (NHWC) and their height and
// width: the bias plus (input - zero point) * weight over the filter taps on
// the input, windows placed as SAME or VALID padding place them; taps on a
// PAD's zero points add nothing.
std::vector<int64_t> ReferenceSums(const Int8Conv& conv, int* out_height,
                                   int* out_width) {
  const Int8ConvCase& c = conv.spec;
  const auto axis = [&](int in, int* out, int* before) {
    *before = 0;
    if (c.pad_node) {
      *out = (in + 2 - c.kernel) / c.stride + 1;
    } else if (c.padding == Padding::SAME) {
      *out = (in + c.stride - 1) / c.stride;
      *before = std::max((*out - 1) * c.stride + c.kernel - in, 0) / 2;
    } else {
      *out = (in - c.kernel) / c.stride + 1;
    }
  };
  int top = 0, left = 0;
  axis(c.height, out_height, &top);
  axis(c.width, out_width, &left);
  const int multiplier = c.out_channels / c.in_channels;
  std::vector<int64_t> sums;
  for (int oy = 0; oy < *out_height; ++oy) {
    for (int ox = 0; ox < *out_width; ++ox) {
      for (int oc = 0; oc < c.out_channels; ++oc) {
        int64_t sum = conv.bias.empty() ? 0 : conv.bias[oc];
        for (int ky = 0; ky < c.kernel; ++ky) {
          for (int kx = 0; kx < c.kernel; ++kx) {
            const int y = oy * c.stride - top + ky;
            const int x = ox * c.stride - left + kx;
            if (y < 0 || y >= c.height || x < 0 || x >= c.width) continue;
            const int8_t* pixel = &conv.input[(y * c.width + x) * c.in_channels];
            if (c.depthwise) {
              const int w = conv.weights[(ky * c.kernel + kx) * c.out_channels + oc];
              sum += (pixel[oc / multiplier] - conv.in_zero_point) * w;
              continue;
            }
            for (int ic = 0; ic < c.in_channels; ++ic) {
              const int w = conv.weights[((oc * c.kernel + ky) * c.kernel + kx) *
                                             c.in_channels + ic];
              sum += (pixel[ic] - conv.in_zero_point) * w;
            }
          }
        }
        sums.push_back(sum);
      }
    }
  }
  return sums;
}

// The int8 steps a fused activation leaves: its real range quantised, within
// the type.
std::pair<int, int> ReferenceClamp(Activation activation, float scale,
                                   int zero_point) {
  if (activation != Activation::RELU6) return {-128, 127};
  return {std::max(-128, zero_point),
          std::min(127, zero_point + static_cast<int>(std::round(6.0 / scale)))};
}

// XNNPACK rounds an int8 convolution's exact value once, to the nearest step
// (ties to even), in float arithmetic, whose error stays far below kSlack
// steps for the values the type holds. The runtime's kernels round twice
// (the 31-bit multiplier's product, then its right shift of n bits), moving
// the rounding point by up to 2^-(n + 1) steps toward zero. The two give the
// same step where the exact value lies farther than that from a rounding
// point, and steps next to each other there.
constexpr double kSlack = 1e-4;

TEST_F(XnnpackDelegateTest, Int8ConvolutionsGiveTheRuntimesStepsToOne) {
  const auto none = Activation::NONE;
  const auto relu6 = Activation::RELU6;
  const auto same = Padding::SAME;
  const auto valid = Padding::VALID;
  const Int8ConvCase cases[] = {
      {"CONV_2D 3x3 SAME, odd input, RELU6", false, 7, 5, 3, 6, 3, 1, same, relu6},
      {"CONV_2D 3x3 SAME, stride 2, no activation", false, 9, 7, 4, 5, 3, 2, same, none},
      {"CONV_2D 3x3 after a PAD, stride 2, RELU6", false, 9, 6, 3, 4, 3, 2, valid, relu6,
       true},
      {"CONV_2D 1x1, RELU6", false, 5, 6, 24, 8, 1, 1, same, relu6},
      {"CONV_2D 1x1, stride 2, one weight scale", false, 7, 7, 8, 5, 1, 2, valid, none,
       false, 0.0, false, false},
      {"CONV_2D 1x1, rescaling factors 0.3 to 0.9", false, 11, 13, 1, 5, 1, 1, same, none,
       false, 0.3},
      {"CONV_2D 3x3 VALID, sums beyond 2^24", false, 6, 5, 64, 3, 3, 1, valid, none,
       false, 1e-4, true},
      {"DEPTHWISE_CONV_2D 3x3 SAME, odd input, RELU6", true, 7, 9, 5, 5, 3, 1, same, relu6},
      {"DEPTHWISE_CONV_2D 3x3 SAME, stride 2", true, 8, 7, 6, 6, 3, 2, same, none},
      {"DEPTHWISE_CONV_2D 3x3 after a PAD, stride 2, RELU6", true, 7, 10, 4, 4, 3, 2,
       valid, relu6, true},
      {"DEPTHWISE_CONV_2D, multiplier 2", true, 5, 5, 3, 6, 3, 1, same, relu6},
      {"DEPTHWISE_CONV_2D, rescaling factors 0.1 to 0.3", true, 6, 7, 3, 3, 3, 1, same,
       none, false, 0.1},
  };
  uint32_t seed = 20;
  int64_t compared = 0, differing = 0;
  for (const Int8ConvCase& c : cases) {
    SCOPED_TRACE(c.name);
    Int8Conv conv = MakeInt8Conv(c, seed++);
    ByteComparison result;
    ASSERT_NO_FATAL_FAILURE(
        CompareBytes(Int8ConvModel(conv), ToBytes(conv.input), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 1));
    int height = 0, width = 0;
    const std::vector<int64_t> sums = ReferenceSums(conv, &height, &width);
    const TfLiteTensor* y = result.model->interpreter()->output_tensor(0);
    ASSERT_EQ(y->dims->size, 4);
    EXPECT_EQ(y->dims->data[1], height);
    EXPECT_EQ(y->dims->data[2], width);
    const std::vector<int8_t> cpu = FromBytes<int8_t>(result.cpu);
    const std::vector<int8_t> delegated = FromBytes<int8_t>(result.delegated);
    ASSERT_EQ(cpu.size(), sums.size());
    ASSERT_EQ(delegated.size(), sums.size());
    const auto [low, high] =
        ReferenceClamp(c.activation, conv.out_scale, conv.out_zero_point);
    for (size_t i = 0; i < sums.size(); ++i) {
      const int channel = static_cast<int>(i % c.out_channels);
      const double scale = conv.weight_scales[c.per_channel ? channel : 0];
      const double factor = double{conv.in_scale} * scale / conv.out_scale;
      const testing::ReferenceMultiplier multiplier =
          testing::ReferenceQuantizeMultiplier(factor);
      const int64_t runtime = std::clamp<int64_t>(
          testing::ReferenceRescale(sums[i], multiplier) + conv.out_zero_point, low,
          high);
      const long double exact = static_cast<long double>(sums[i]) * factor;
      const int64_t nearest = std::clamp<int64_t>(
          std::llrint(exact) + conv.out_zero_point, low, high);
      const long double from_tie = std::fabs(exact - std::floor(exact) - 0.5L);
      const int shift = std::max(-multiplier.shift, 0);
      const double window = (shift > 0 ? std::ldexp(1.0, -(shift + 1)) : 0.0) + kSlack;
      SCOPED_TRACE(::testing::Message() << "output " << i << ", sum " << sums[i]
                                        << ", exact value " << exact);
      ASSERT_EQ(cpu[i], runtime);
      EXPECT_LE(std::abs(delegated[i] - cpu[i]), 1);
      if (from_tie > kSlack) {
        EXPECT_EQ(delegated[i], nearest);
      }
      if (from_tie > window) {
        EXPECT_EQ(delegated[i], cpu[i]);
      }
      differing += delegated[i] != cpu[i];
    }
    compared += static_cast<int64_t>(sums.size());
  }
  RecordProperty("outputs", static_cast<int>(compared));
  RecordProperty("outputs_one_step_from_the_runtime", static_cast<int>(differing));
}

// Nodes XNNPACK cannot compute as the runtime does stay on the runtime's
// kernels, which give their results bit for bit.
TEST_F(XnnpackDelegateTest, Int8NodesXnnpackCannotTakeStayOnTheCpu) {
  const Int8ConvCase base = {"", false, 5, 6, 4, 3, 3, 1, Padding::SAME,
                             Activation::RELU6};
  struct Change {
    const char* name;
    std::function<void(Int8Conv*)> apply;
  };
  const Change changes[] = {
      {"a rescaling factor of 256",
       [](Int8Conv* conv) {
         conv->weight_scales[1] = 256 * conv->out_scale / conv->in_scale;
       }},
      {"sums that may leave 32 bits",
       [](Int8Conv* conv) { conv->bias[2] = std::numeric_limits<int32_t>::max() - 9; }},
      {"RELU6 leaving one step", [](Int8Conv* conv) { conv->out_scale = 100.0f; }},
      {"a subnormal weight scale",
       [](Int8Conv* conv) {
         conv->weight_scales[0] = 1e-40f;
         conv->bias.clear();
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Int8Conv conv = MakeInt8Conv(base, 5);
    change.apply(&conv);
    ByteComparison result;
    ASSERT_NO_FATAL_FAILURE(
        CompareBytes(Int8ConvModel(conv), ToBytes(conv.input), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 0));
    EXPECT_EQ(result.delegated, result.cpu);
  }

  // QUANTIZE rounds halves away from zero after a division; XNNPACK's
  // conversion multiplies by the reciprocal and rounds halves to even.
  ModelBuilder b;
  const QuantizationSpec q = PerTensor(0.25f, 3);
  const int x = b.AddTensor(TensorType::FLOAT32, {2, 8}, "x");
  const int y = b.AddTensor(TensorType::INT8, {2, 8}, "y", 0, &q);
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::QUANTIZE), {x}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  const std::vector<float> halves = {-1.125f, -0.875f, -0.625f, -0.375f, -0.125f,
                                     0.125f,  0.375f,  0.625f,  0.875f,  1.125f,
                                     1.375f,  40.0f,   -40.0f,  0.0f,    2.0f, 3.0f};
  ByteComparison result;
  ASSERT_NO_FATAL_FAILURE(CompareBytes(b.Build(), ToBytes(halves), &result));
  EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 0));
  EXPECT_EQ(result.delegated, result.cpu);

  // uint8 to int8 at another scale, or at one scale but another zero point
  // than the one 128 lower.
  std::vector<uint8_t> bytes(16);
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i * 17);
  for (const QuantizationSpec& to : {PerTensor(0.5f, 3), PerTensor(0.25f, 0)}) {
    ModelBuilder requantize;
    const QuantizationSpec from = PerTensor(0.25f, 131);
    const int u = requantize.AddTensor(TensorType::UINT8, {2, 8}, "u", 0, &from);
    const int s = requantize.AddTensor(TensorType::INT8, {2, 8}, "s", 0, &to);
    requantize.AddOperator(requantize.AddOperatorCode(BuiltinOperator::QUANTIZE), {u},
                           {s});
    requantize.SetInputs({u});
    requantize.SetOutputs({s});
    ASSERT_NO_FATAL_FAILURE(CompareBytes(requantize.Build(), ToBytes(bytes), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 0));
    EXPECT_EQ(result.delegated, result.cpu);
  }

  // uint8 graphs run on the CPU as a whole.
  const testing::DetectorNetwork network = testing::BuildDetectorNetwork(16, 12, 5);
  ASSERT_NO_FATAL_FAILURE(CompareBytes(
      network.uint8_model, ToBytes(network.uint8_input), &result));
  EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 0));
  EXPECT_EQ(result.delegated, result.cpu);
}

// Every int8 value padded, reshaped and dequantised: the PAD, which no
// convolution takes over, stays with the runtime's kernel, which copies
// faster than XNNPACK's; XNNPACK moves the values, and its DEQUANTIZE gives
// the float of scale * (q - zero point), bit for bit.
TEST_F(XnnpackDelegateTest, Int8PadReshapeAndDequantizeGiveTheCpuBits) {
  for (const auto& [scale, zero_point] :
       {std::pair<float, int>{0.0372f, -5}, {1.0f / 3, 127}, {2.5e-6f, -128}}) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale << ", zero point "
                                      << zero_point);
    ModelBuilder b;
    const QuantizationSpec q = PerTensor(scale, zero_point);
    const int x = b.AddTensor(TensorType::INT8, {1, 4, 32, 2}, "x", 0, &q);
    const int padded = b.AddTensor(TensorType::INT8, {}, "padded", 0, &q);
    const int flat = b.AddTensor(TensorType::INT8, {}, "flat", 0, &q);
    const int y = b.AddTensor(TensorType::FLOAT32, {}, "y");
    const int paddings = b.AddConstTensor(
        TensorType::INT32, {4, 2}, std::vector<int32_t>{0, 0, 1, 0, 0, 1, 0, 0});
    const int shape =
        b.AddConstTensor(TensorType::INT32, {2}, std::vector<int32_t>{5, -1});
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::PAD), {x, paddings}, {padded});
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::RESHAPE), {padded, shape}, {flat});
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::DEQUANTIZE), {flat}, {y});
    b.SetInputs({x});
    b.SetOutputs({y});
    std::vector<int8_t> input(256);
    for (int i = 0; i < 256; ++i) input[i] = static_cast<int8_t>(i - 128);
    ByteComparison result;
    ASSERT_NO_FATAL_FAILURE(CompareBytes(b.Build(), ToBytes(input), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(2, 1));
    EXPECT_EQ(result.delegated, result.cpu);
    // A padded row above, a padded column to the right of each row.
    const std::vector<float> values = FromBytes<float>(result.delegated);
    ASSERT_EQ(values.size(), 5u * 33 * 2);
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 33; ++column) {
        for (int channel = 0; channel < 2; ++channel) {
          const bool pad = row == 0 || column == 32;
          const int q = pad ? zero_point : input[((row - 1) * 32 + column) * 2 + channel];
          EXPECT_EQ(values[(row * 33 + column) * 2 + channel],
                    scale * static_cast<float>(q - zero_point))
              << row << ", " << column << ", " << channel;
        }
      }
    }
  }
}

// QUANTIZE from uint8 to int8 and back at one scale, the zero point moved by
// 128 with the type, around a PAD (which stays with the runtime): the
// delegate flips the top bit of every value, which gives the runtime's
// values and the padding's zero point.
TEST_F(XnnpackDelegateTest, QuantizeBetweenUint8AndInt8FlipsTheTopBit) {
  ModelBuilder b;
  const QuantizationSpec unsigned_q = PerTensor(0.125f, 140);
  const QuantizationSpec signed_q = PerTensor(0.125f, 12);
  const int x = b.AddTensor(TensorType::UINT8, {1, 8, 32, 1}, "x", 0, &unsigned_q);
  const int s = b.AddTensor(TensorType::INT8, {}, "s", 0, &signed_q);
  const int padded = b.AddTensor(TensorType::INT8, {}, "padded", 0, &signed_q);
  const int y = b.AddTensor(TensorType::UINT8, {}, "y", 0, &unsigned_q);
  const int paddings = b.AddConstTensor(TensorType::INT32, {4, 2},
                                        std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 0});
  const int quantize = b.AddOperatorCode(BuiltinOperator::QUANTIZE);
  b.AddOperator(quantize, {x}, {s});
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::PAD), {s, paddings}, {padded});
  b.AddOperator(quantize, {padded}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  std::vector<uint8_t> input(256);
  for (int i = 0; i < 256; ++i) input[i] = static_cast<uint8_t>(i);
  ByteComparison result;
  ASSERT_NO_FATAL_FAILURE(CompareBytes(b.Build(), ToBytes(input), &result));
  EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(3, 2));
  EXPECT_EQ(result.delegated, result.cpu);
  std::vector<uint8_t> expected = input;
  expected.resize(256 + 32, 140);
  EXPECT_EQ(FromBytes<uint8_t>(result.delegated), expected);
}

// The int8 stack of the face network's shape runs as one partition of the
// delegate, every PAD taken over by its convolution, its QUANTIZE nodes
// between uint8 and int8 with them. The one-step
// differences of each layer pass on through the next, so that its outputs
// differ from the CPU kernels' by about as much as either differs from the
// float model the stack was quantised from: the delegated stack stays as
// near the float one as the CPU kernels do.
TEST_F(XnnpackDelegateTest, Int8ConvStackStaysAsNearTheFloatStack) {
  const testing::ConvStack stack = testing::BuildConvStack(45, 61, 8, 3);
  ASSERT_FALSE(stack.float_model.empty());
  LoadedModel float_model(stack.float_model, resolver_);
  LoadedModel cpu(stack.int8_model, resolver_);
  LoadedModel delegated(stack.int8_model, resolver_);
  ASSERT_NE(float_model.interpreter(), nullptr) << float_model.reporter().Text();
  ASSERT_NE(cpu.interpreter(), nullptr) << cpu.reporter().Text();
  ASSERT_EQ(delegated.interpreter()->ModifyGraphWithDelegate(delegate_.get()), kTfLiteOk)
      << delegated.reporter().Text();
  EXPECT_EQ(Partitions(*delegated.interpreter()), std::make_pair(1, 1));
  const std::pair<LoadedModel*, const void*> runs[] = {
      {&float_model, stack.float_input.data()},
      {&cpu, stack.uint8_input.data()},
      {&delegated, stack.uint8_input.data()}};
  for (const auto& [model, input] : runs) {
    Interpreter* interpreter = model->interpreter();
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << model->reporter().Text();
    TfLiteTensor* x = interpreter->input_tensor(0);
    std::memcpy(x->data.raw, input, x->bytes);
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model->reporter().Text();
  }
  // Distances in steps of each head's quantisation.
  double cpu_from_float = 0, delegated_from_float = 0;
  int64_t outputs = 0, differing = 0;
  int largest = 0;
  for (size_t o = 0; o < cpu.interpreter()->outputs().size(); ++o) {
    const TfLiteTensor* real = float_model.interpreter()->output_tensor(o);
    const TfLiteTensor* expected = cpu.interpreter()->output_tensor(o);
    const TfLiteTensor* actual = delegated.interpreter()->output_tensor(o);
    ASSERT_EQ(actual->bytes, expected->bytes);
    ASSERT_EQ(real->bytes, expected->bytes * sizeof(float));
    for (size_t i = 0; i < expected->bytes; ++i) {
      const double step =
          real->data.f[i] / expected->params.scale + expected->params.zero_point;
      cpu_from_float += std::fabs(expected->data.uint8[i] - step);
      delegated_from_float += std::fabs(actual->data.uint8[i] - step);
      const int difference = std::abs(actual->data.uint8[i] - expected->data.uint8[i]);
      largest = std::max(largest, difference);
      differing += difference != 0;
      ++outputs;
    }
  }
  RecordProperty("outputs", static_cast<int>(outputs));
  RecordProperty("outputs_differing", static_cast<int>(differing));
  RecordProperty("largest_difference", largest);
  EXPECT_LE(delegated_from_float, 1.1 * cpu_from_float);
}

// Where the runtime has its AVX-512 VNNI kernels, int8 convolutions that
// they take, and the PADs before them, stay with the runtime: the int8
// stack gives the reference kernels' results bit for bit, the delegate
// taking only the QUANTIZE and RESHAPE nodes between. A depthwise
// multiplier of 2, which the vector kernels leave, goes to XNNPACK.
TEST_F(XnnpackDelegateTest, Int8ConvolutionsStayWithTheRuntimesVnniKernels) {
  if (!optimized::Int8IsaRunsHere(optimized::Int8Isa::kAvx512Vnni)) {
    GTEST_SKIP() << "no AVX-512 VNNI here";
  }
  optimized::SetInt8IsaCap(optimized::Int8Isa::kAvx512Vnni);
  const testing::ConvStack stack = testing::BuildConvStack(45, 61, 8, 3);
  ASSERT_FALSE(stack.float_model.empty());
  LoadedModel reference(stack.int8_model, testing::ReferenceResolver());
  LoadedModel delegated(stack.int8_model, resolver_);
  ASSERT_NE(reference.interpreter(), nullptr) << reference.reporter().Text();
  ASSERT_EQ(delegated.interpreter()->ModifyGraphWithDelegate(delegate_.get()), kTfLiteOk)
      << delegated.reporter().Text();
  const Interpreter& graph = *delegated.interpreter();
  int runtime_nodes = 0;
  for (const int index : graph.execution_plan()) {
    const auto* entry = graph.node_and_registration(index);
    const int32_t code = entry->second.builtin_code;
    if (code == kTfLiteBuiltinConv2d || code == kTfLiteBuiltinDepthwiseConv2d ||
        code == kTfLiteBuiltinPad) {
      EXPECT_EQ(entry->first.delegate, nullptr) << "node " << index;
      ++runtime_nodes;
    }
  }
  EXPECT_EQ(runtime_nodes, 26 + 13 + 7);
  EXPECT_GT(Partitions(graph).second, 0);
  for (LoadedModel* model : {&reference, &delegated}) {
    Interpreter* interpreter = model->interpreter();
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << model->reporter().Text();
    TfLiteTensor* x = interpreter->input_tensor(0);
    std::memcpy(x->data.raw, stack.uint8_input.data(), x->bytes);
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model->reporter().Text();
  }
  for (size_t o = 0; o < reference.interpreter()->outputs().size(); ++o) {
    const TfLiteTensor* expected = reference.interpreter()->output_tensor(o);
    const TfLiteTensor* actual = delegated.interpreter()->output_tensor(o);
    ASSERT_EQ(actual->bytes, expected->bytes);
    EXPECT_EQ(std::memcmp(actual->data.raw, expected->data.raw, actual->bytes), 0)
        << "output " << o;
  }

  Int8Conv multiplier_two = MakeInt8Conv(
      {"", true, 5, 5, 3, 6, 3, 1, Padding::SAME, Activation::RELU6}, 9);
  ByteComparison result;
  ASSERT_NO_FATAL_FAILURE(CompareBytes(Int8ConvModel(multiplier_two),
                                       ToBytes(multiplier_two.input), &result));
  EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 1));
}

// ---- The detector-shaped network ----

TEST_F(XnnpackDelegateTest, DetectorNetworkGivesTheCpuResults) {
  const testing::DetectorNetwork network =
      testing::BuildDetectorNetwork(32, 24, 5);
  ASSERT_FALSE(network.float_model.empty());
  Comparison result;
  ASSERT_NO_FATAL_FAILURE(Compare(network.float_model, &result));
  // Convolutions, depthwise convolutions and the head reshapes run on
  // XNNPACK, the concatenation of the heads on the CPU, the LOGISTIC on
  // XNNPACK again.
  EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(3, 2));
  ExpectNear(result.delegated, result.cpu);

  // Another input size: the delegate is applied again on the new shapes.
  Comparison resized;
  ASSERT_NO_FATAL_FAILURE(
      Compare(network.float_model, &resized, {1, 16, 40, 3}));
  ASSERT_EQ(resized.cpu.size() * 32 * 24, result.cpu.size() * 16 * 40);
  ExpectNear(resized.delegated, resized.cpu);
}

TEST_F(XnnpackDelegateTest, RuntimesAreBuiltWhenPartitionsArePrepared) {
  const testing::DetectorNetwork network =
      testing::BuildDetectorNetwork(32, 24, 5);
  LoadedModel model(network.float_model, resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr) << model.reporter().Text();
  const int64_t before = TfLiteXNNPackDelegateRuntimesBuilt();
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(delegate_.get()), kTfLiteOk);
  EXPECT_EQ(TfLiteXNNPackDelegateRuntimesBuilt(), before);
  // One runtime for each of the two delegated partitions, none per run.
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(TfLiteXNNPackDelegateRuntimesBuilt(), before + 2);
  FillInputs(interpreter, 3);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_EQ(TfLiteXNNPackDelegateRuntimesBuilt(), before + 2);
  ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0], {1, 16, 40, 3}),
            kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(TfLiteXNNPackDelegateRuntimesBuilt(), before + 4);
}

// A pointwise convolution, a depthwise one and a 3x3 one of 16 channels,
// SAME, on inputs of 8 channels: float32, or int8 with pseudo-random weights
// and one weight scale per output channel.
std::string ThreeConvolutionsModel(TensorType type = TensorType::FLOAT32) {
  const std::vector<std::vector<int>> shapes = {{16, 1, 1, 8}, {16}, {1, 3, 3, 16},
                                                {16}, {16, 3, 3, 16}, {16}};
  ModelBuilder b;
  const bool int8 = type == TensorType::INT8;
  const QuantizationSpec q = PerTensor(0.05f, -3);
  const QuantizationSpec* activation = int8 ? &q : nullptr;
  const int x = b.AddTensor(type, {1, 6, 5, 8}, "x", 0, activation);
  const int pointwise = b.AddTensor(type, {1, 6, 5, 16}, "pointwise", 0, activation);
  const int depthwise = b.AddTensor(type, {1, 6, 5, 16}, "depthwise", 0, activation);
  const int y = b.AddTensor(type, {1, 6, 5, 16}, "y", 0, activation);
  std::vector<int> weights;
  if (int8) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> value(-127, 127);
    for (size_t i = 0; i < shapes.size(); i += 2) {
      const std::vector<int>& shape = shapes[i];
      const int channels = i == 2 ? shape[3] : shape[0];
      const int count = shape[0] * shape[1] * shape[2] * shape[3];
      std::vector<int8_t> filter(count);
      for (int8_t& w : filter) w = static_cast<int8_t>(value(random));
      QuantizationSpec filter_q, bias_q;
      filter_q.quantized_dimension = i == 2 ? 3 : 0;
      std::vector<int32_t> bias;
      for (int c = 0; c < channels; ++c) {
        filter_q.scales.push_back(0.002f * (1 + c % 3) / (shape[1] * shape[3]));
        filter_q.zero_points.push_back(0);
        bias_q.scales.push_back(q.scales[0] * filter_q.scales.back());
        bias_q.zero_points.push_back(0);
        bias.push_back(value(random) * 20);
      }
      weights.push_back(b.AddTensor(TensorType::INT8, shape, "", b.AddBuffer(filter),
                                    &filter_q));
      weights.push_back(b.AddTensor(TensorType::INT32, {channels}, "", b.AddBuffer(bias),
                                    &bias_q));
    }
  } else {
    weights = Constants(shapes)(b, nullptr);
  }
  const int conv = b.AddOperatorCode(BuiltinOperator::CONV_2D, int8 ? 3 : 1);
  auto& fbb = b.fbb();
  b.AddOperator(conv, {x, weights[0], weights[1]}, {pointwise}, BuiltinOptions::Conv2DOptions,
                Conv2D(Padding::SAME, 1, 1, Activation::RELU6)(fbb));
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D, int8 ? 3 : 1),
                {pointwise, weights[2], weights[3]}, {depthwise},
                BuiltinOptions::DepthwiseConv2DOptions,
                Depthwise(Padding::SAME, 1, 1, Activation::RELU6)(fbb));
  b.AddOperator(conv, {depthwise, weights[4], weights[5]}, {y}, BuiltinOptions::Conv2DOptions,
                Conv2D(Padding::SAME, 1, 1, Activation::NONE)(fbb));
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

// An interpreter of `model` with the delegate, allocated for `shape`.
std::unique_ptr<Interpreter> DelegatedInterpreter(const FlatBufferModel& model,
                                                  const OpResolver& resolver,
                                                  TfLiteDelegate* delegate,
                                                  const std::vector<int>& shape) {
  std::unique_ptr<Interpreter> interpreter;
  if (InterpreterBuilder(model, resolver)(&interpreter) != kTfLiteOk ||
      interpreter->ModifyGraphWithDelegate(delegate) != kTfLiteOk ||
      interpreter->ResizeInputTensor(interpreter->inputs()[0], shape) != kTfLiteOk ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    return nullptr;
  }
  return interpreter;
}

const std::vector<int> kSmallShape = {1, 6, 5, 8};
const std::vector<int> kLargeShape = {1, 9, 12, 8};

// The interpreters of one model, one per input size, pack the weights of the
// pointwise and the 3x3 convolution once. The depthwise convolution's table
// of input addresses (9 per output pixel) outweighs its 144 weights, so each
// size packs its own. Runs that alternate between the sizes set the shared
// operators up again each time, and give exactly what interpreters of
// delegates of their own give, each at its one size. The same holds for
// int8 weights, at sizes where the 3x3 convolution's 2304 bytes of them
// outweigh its table (up to 32 output pixels); its interpreters hold
// quantisation parameters of their own.
TEST_F(XnnpackDelegateTest, InterpretersOfOneModelShareThePackedWeights) {
  struct Case {
    TensorType type;
    std::vector<int> small;
    std::vector<int> large;
  };
  for (const Case& c : {Case{TensorType::FLOAT32, kSmallShape, kLargeShape},
                        Case{TensorType::INT8, kSmallShape, {1, 4, 7, 8}}}) {
    SCOPED_TRACE(EnumNameTensorType(c.type));
    LoadedModel loaded(ThreeConvolutionsModel(c.type), resolver_);
    ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
    const FlatBufferModel& model = *loaded.model();
    const DelegatePtr others[2] = {MakeDelegate(), MakeDelegate()};
    std::unique_ptr<Interpreter> alone[2] = {
        DelegatedInterpreter(model, resolver_, others[0].get(), c.small),
        DelegatedInterpreter(model, resolver_, others[1].get(), c.large)};

    int64_t packed = TfLiteXNNPackDelegateWeightsPacked();
    std::unique_ptr<Interpreter> shared[2];
    shared[0] = DelegatedInterpreter(model, resolver_, delegate_.get(), c.small);
    ASSERT_NE(shared[0], nullptr);
    EXPECT_EQ(TfLiteXNNPackDelegateWeightsPacked() - packed, 3);
    packed = TfLiteXNNPackDelegateWeightsPacked();
    shared[1] = DelegatedInterpreter(model, resolver_, delegate_.get(), c.large);
    ASSERT_NE(shared[1], nullptr);
    EXPECT_EQ(TfLiteXNNPackDelegateWeightsPacked() - packed, 1);
    EXPECT_EQ(Partitions(*shared[1]), std::make_pair(1, 1));

    for (int run = 0; run < 4; ++run) {
      SCOPED_TRACE(run);
      const int size = run % 2;
      ASSERT_NE(alone[size], nullptr);
      for (Interpreter* interpreter : {alone[size].get(), shared[size].get()}) {
        FillInputs(interpreter, run);
        ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
      }
      EXPECT_EQ(OutputBytes(*shared[size]), OutputBytes(*alone[size]));
    }

    // Once no interpreter holds them, shared weights are released: a new
    // interpreter packs all three again.
    shared[0].reset();
    shared[1].reset();
    packed = TfLiteXNNPackDelegateWeightsPacked();
    ASSERT_NE(DelegatedInterpreter(model, resolver_, delegate_.get(), c.large), nullptr);
    EXPECT_EQ(TfLiteXNNPackDelegateWeightsPacked() - packed, 3);
  }
}

// Interpreters on two threads use the shared operators in turn: each run
// gives the result its interpreter gave alone.
TEST_F(XnnpackDelegateTest, InterpretersOnTwoThreadsShareOperatorsSafely) {
  LoadedModel loaded(ThreeConvolutionsModel(), resolver_);
  ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
  std::unique_ptr<Interpreter> interpreters[2] = {
      DelegatedInterpreter(*loaded.model(), resolver_, delegate_.get(), {1, 24, 20, 8}),
      DelegatedInterpreter(*loaded.model(), resolver_, delegate_.get(), {1, 30, 36, 8})};
  std::vector<float> alone[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(interpreters[i], nullptr);
    FillInputs(interpreters[i].get(), 5);
    ASSERT_EQ(interpreters[i]->Invoke(), kTfLiteOk);
    alone[i] = Output(*interpreters[i]);
  }
  std::atomic<int> differing{0};
  const auto run = [&](int i) {
    for (int n = 0; n < 200; ++n) {
      const bool ok = interpreters[i]->Invoke() == kTfLiteOk;
      const std::vector<float> result = Output(*interpreters[i]);
      if (!ok || std::memcmp(result.data(), alone[i].data(), result.size() * sizeof(float)) != 0) {
        ++differing;
      }
    }
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  EXPECT_EQ(differing.load(), 0);
}

TEST_F(XnnpackDelegateTest, ThreadPoolGivesTheSameResults) {
  delegate_ = MakeDelegate(3);
  ASSERT_NE(delegate_, nullptr);
  EXPECT_NE(TfLiteXNNPackDelegateGetThreadPool(delegate_.get()), nullptr);
  EXPECT_EQ(TfLiteXNNPackDelegateGetThreadPool(MakeDelegate(1).get()), nullptr);
  EXPECT_EQ(MakeDelegate(-1), nullptr);
  Comparison result;
  ASSERT_NO_FATAL_FAILURE(
      Compare(testing::BuildDetectorNetwork(64, 64, 3).float_model, &result));
  ExpectNear(result.delegated, result.cpu);
}

// ---- The plugin ----

TEST_F(XnnpackDelegateTest, PluginIsCreatedByNameFromSettings) {
  flatbuffers::FlatBufferBuilder fbb;
  const auto xnnpack = CreateXNNPackSettings(fbb, /*num_threads=*/2);
  fbb.Finish(CreateTFLiteSettings(fbb, Delegate::XNNPACK, 0, 0, 0, xnnpack));
  const auto* settings =
      flatbuffers::GetRoot<TFLiteSettings>(fbb.GetBufferPointer());
  auto plugin =
      delegates::DelegatePluginRegistry::CreateByName("XNNPackPlugin", *settings);
  ASSERT_NE(plugin, nullptr);
  delegates::TfLiteDelegatePtr delegate = plugin->Create();
  ASSERT_NE(delegate, nullptr);
  EXPECT_NE(TfLiteXNNPackDelegateGetThreadPool(delegate.get()), nullptr);
  EXPECT_EQ(plugin->GetDelegateErrno(delegate.get()), 0);

  LoadedModel model(testing::BuildDetectorNetwork(16, 16, 5).float_model,
                    resolver_);
  ASSERT_NE(model.interpreter(), nullptr);
  ASSERT_EQ(model.interpreter()->ModifyGraphWithDelegate(delegate.get()),
            kTfLiteOk);
  EXPECT_EQ(Partitions(*model.interpreter()), std::make_pair(3, 2));
}

}  // namespace
}  // namespace tflite

