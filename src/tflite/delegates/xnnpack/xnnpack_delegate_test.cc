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
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/detector_network.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using testing::LoadedModel;
using testing::ModelBuilder;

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

void FillInputs(Interpreter* interpreter, uint32_t seed) {
  for (size_t i = 0; i < interpreter->inputs().size(); ++i) {
    TfLiteTensor* input = interpreter->input_tensor(i);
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

class XnnpackDelegateTest : public ::testing::Test {
 protected:
  // Runs `bytes` (inputs resized to `input_shape` when given) both ways.
  void Compare(const std::string& bytes, Comparison* result,
               const std::vector<int>& input_shape = {}) {
    LoadedModel cpu(bytes, resolver_);
    ASSERT_NE(cpu.interpreter(), nullptr) << cpu.reporter().Text();
    result->model = std::make_unique<LoadedModel>(bytes, resolver_);
    Interpreter* delegated = result->model->interpreter();
    ASSERT_EQ(delegated->ModifyGraphWithDelegate(delegate_.get()), kTfLiteOk)
        << result->model->reporter().Text();
    for (Interpreter* interpreter : {cpu.interpreter(), delegated}) {
      if (!input_shape.empty()) {
        ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0],
                                                 input_shape),
                  kTfLiteOk);
      }
      ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk)
          << result->model->reporter().Text();
      FillInputs(interpreter, 7);
      ASSERT_EQ(interpreter->Invoke(), kTfLiteOk)
          << result->model->reporter().Text();
    }
    result->cpu = Output(*cpu.interpreter());
    result->delegated = Output(*delegated);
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
// SAME, on inputs of 8 channels.
std::string ThreeConvolutionsModel() {
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {1, 6, 5, 8}, "x");
  const int pointwise = b.AddTensor(TensorType::FLOAT32, {1, 6, 5, 16}, "pointwise");
  const int depthwise = b.AddTensor(TensorType::FLOAT32, {1, 6, 5, 16}, "depthwise");
  const int y = b.AddTensor(TensorType::FLOAT32, {1, 6, 5, 16}, "y");
  const std::vector<int> weights =
      Constants({{16, 1, 1, 8}, {16}, {1, 3, 3, 16}, {16}, {16, 3, 3, 16}, {16}})(b, nullptr);
  const int conv = b.AddOperatorCode(BuiltinOperator::CONV_2D);
  auto& fbb = b.fbb();
  b.AddOperator(conv, {x, weights[0], weights[1]}, {pointwise}, BuiltinOptions::Conv2DOptions,
                Conv2D(Padding::SAME, 1, 1, Activation::RELU6)(fbb));
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D),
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
// delegates of their own give, each at its one size.
TEST_F(XnnpackDelegateTest, InterpretersOfOneModelShareThePackedWeights) {
  LoadedModel loaded(ThreeConvolutionsModel(), resolver_);
  ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
  const FlatBufferModel& model = *loaded.model();
  const DelegatePtr others[2] = {MakeDelegate(), MakeDelegate()};
  std::unique_ptr<Interpreter> alone[2] = {
      DelegatedInterpreter(model, resolver_, others[0].get(), kSmallShape),
      DelegatedInterpreter(model, resolver_, others[1].get(), kLargeShape)};

  int64_t packed = TfLiteXNNPackDelegateWeightsPacked();
  std::unique_ptr<Interpreter> shared[2];
  shared[0] = DelegatedInterpreter(model, resolver_, delegate_.get(), kSmallShape);
  ASSERT_NE(shared[0], nullptr);
  EXPECT_EQ(TfLiteXNNPackDelegateWeightsPacked() - packed, 3);
  packed = TfLiteXNNPackDelegateWeightsPacked();
  shared[1] = DelegatedInterpreter(model, resolver_, delegate_.get(), kLargeShape);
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
    const std::vector<float> expected = Output(*alone[size]);
    const std::vector<float> actual = Output(*shared[size]);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0);
  }

  // Once no interpreter holds them, shared weights are released: a new
  // interpreter packs all three again.
  shared[0].reset();
  shared[1].reset();
  packed = TfLiteXNNPackDelegateWeightsPacked();
  ASSERT_NE(DelegatedInterpreter(model, resolver_, delegate_.get(), kLargeShape), nullptr);
  EXPECT_EQ(TfLiteXNNPackDelegateWeightsPacked() - packed, 3);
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

