// The XNNPACK delegate against the runtime's reference kernels: which nodes
// it claims, and that the delegated graph computes the same within float
// rounding, also after a resize; the plugin made by name from settings.

#include "tflite/delegates/xnnpack/xnnpack_delegate.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/acceleration/configuration/delegate_registry.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/detector_model.h"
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

using ModelWriter = std::function<void(ModelBuilder&)>;

std::string SingleOpModel(const ModelWriter& write) {
  ModelBuilder b;
  write(b);
  return b.Build();
}

int Conv(ModelBuilder& b, int input, int out_channels, int kernel, int stride,
         int dilation, Padding padding, ActivationFunctionType activation,
         bool with_bias, const std::vector<int>& out_shape,
         bool constant_filter = true) {
  const int in_channels = 3;
  const int count = out_channels * kernel * kernel * in_channels;
  const std::vector<int> filter_shape = {out_channels, kernel, kernel,
                                         in_channels};
  const int filter =
      constant_filter
          ? b.AddConstTensor(TensorType::FLOAT32, filter_shape,
                             RandomValues(count, 3))
          : b.AddTensor(TensorType::FLOAT32, filter_shape, "filter");
  std::vector<int> inputs = {input, filter};
  if (with_bias) {
    inputs.push_back(b.AddConstTensor(TensorType::FLOAT32, {out_channels},
                                      RandomValues(out_channels, 4)));
  }
  const int output = b.AddTensor(TensorType::FLOAT32, out_shape, "y");
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONV_2D), inputs, {output},
                BuiltinOptions::Conv2DOptions,
                CreateConv2DOptions(b.fbb(), padding, stride, stride,
                                    activation, dilation, dilation)
                    .Union());
  return constant_filter ? output : filter;
}

TEST_F(XnnpackDelegateTest, SupportedOperatorsRunDelegatedWithCpuResults) {
  struct Case {
    const char* name;
    ModelWriter write;
  };
  const Case cases[] = {
      {"ADD broadcast, RELU6",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {2, 3, 4}, "x");
         const int c = b.AddConstTensor(TensorType::FLOAT32, {1, 4},
                                        RandomValues(4, 1));
         const int y = b.AddTensor(TensorType::FLOAT32, {2, 3, 4}, "y");
         b.AddOperator(b.AddOperatorCode(BuiltinOperator::ADD), {x, c}, {y},
                       BuiltinOptions::AddOptions,
                       CreateAddOptions(b.fbb(), ActivationFunctionType::RELU6)
                           .Union());
         b.SetInputs({x});
         b.SetOutputs({y});
       }},
      {"MUL of two inputs, RELU_N1_TO_1",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {1, 5, 3}, "x");
         const int z = b.AddTensor(TensorType::FLOAT32, {1, 5, 3}, "z");
         const int y = b.AddTensor(TensorType::FLOAT32, {1, 5, 3}, "y");
         b.AddOperator(
             b.AddOperatorCode(BuiltinOperator::MUL), {x, z}, {y},
             BuiltinOptions::MulOptions,
             CreateMulOptions(b.fbb(), ActivationFunctionType::RELU_N1_TO_1)
                 .Union());
         b.SetInputs({x, z});
         b.SetOutputs({y});
       }},
      {"MUL by a scalar constant",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {2, 3}, "x");
         const int c =
             b.AddConstTensor(TensorType::FLOAT32, {}, std::vector<float>{-3});
         const int y = b.AddTensor(TensorType::FLOAT32, {2, 3}, "y");
         b.AddOperator(b.AddOperatorCode(BuiltinOperator::MUL), {c, x}, {y},
                       BuiltinOptions::MulOptions,
                       CreateMulOptions(b.fbb()).Union());
         b.SetInputs({x});
         b.SetOutputs({y});
       }},
      {"CONV_2D SAME, stride 2, bias, RELU",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {1, 9, 7, 3}, "x");
         const int y = Conv(b, x, 5, 3, 2, 1, Padding::SAME,
                            ActivationFunctionType::RELU, true, {1, 5, 4, 5});
         b.SetInputs({x});
         b.SetOutputs({y});
       }},
      {"CONV_2D VALID, dilation 2, no bias",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {2, 8, 8, 3}, "x");
         const int y = Conv(b, x, 4, 3, 1, 2, Padding::VALID,
                            ActivationFunctionType::NONE, false, {2, 4, 4, 4});
         b.SetInputs({x});
         b.SetOutputs({y});
       }},
      {"RESHAPE",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {2, 3, 4}, "x");
         const int shape = b.AddConstTensor(TensorType::INT32, {2},
                                            std::vector<int32_t>{4, -1});
         const int y = b.AddTensor(TensorType::FLOAT32, {4, 6}, "y");
         b.AddOperator(b.AddOperatorCode(BuiltinOperator::RESHAPE),
                       {x, shape}, {y});
         b.SetInputs({x});
         b.SetOutputs({y});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Comparison result;
    ASSERT_NO_FATAL_FAILURE(Compare(SingleOpModel(c.write), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 1));
    ExpectNear(result.delegated, result.cpu);
  }
}

TEST_F(XnnpackDelegateTest, UnsupportedNodesStayOnTheCpu) {
  struct Case {
    const char* name;
    ModelWriter write;
  };
  const Case cases[] = {
      {"CONCATENATION",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {2, 3}, "x");
         const int z = b.AddTensor(TensorType::FLOAT32, {2, 1}, "z");
         const int y = b.AddTensor(TensorType::FLOAT32, {2, 4}, "y");
         b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONCATENATION),
                       {x, z}, {y}, BuiltinOptions::ConcatenationOptions,
                       CreateConcatenationOptions(b.fbb(), 1).Union());
         b.SetInputs({x, z});
         b.SetOutputs({y});
       }},
      {"ADD of rank 5",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {1, 2, 1, 2, 3}, "x");
         const int c = b.AddConstTensor(TensorType::FLOAT32, {3},
                                        RandomValues(3, 1));
         const int y = b.AddTensor(TensorType::FLOAT32, {1, 2, 1, 2, 3}, "y");
         b.AddOperator(b.AddOperatorCode(BuiltinOperator::ADD), {x, c}, {y},
                       BuiltinOptions::AddOptions,
                       CreateAddOptions(b.fbb()).Union());
         b.SetInputs({x});
         b.SetOutputs({y});
       }},
      {"CONV_2D with a filter given at run time",
       [](ModelBuilder& b) {
         const int x = b.AddTensor(TensorType::FLOAT32, {1, 4, 4, 3}, "x");
         const int filter =
             Conv(b, x, 2, 1, 1, 1, Padding::SAME, ActivationFunctionType::NONE,
                  false, {1, 4, 4, 2}, /*constant_filter=*/false);
         b.SetInputs({x, filter});
         b.SetOutputs({2});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Comparison result;
    ASSERT_NO_FATAL_FAILURE(Compare(SingleOpModel(c.write), &result));
    EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(1, 0));
    EXPECT_EQ(result.delegated, result.cpu);
  }
}

// ---- The detector-shaped network ----

TEST_F(XnnpackDelegateTest, DetectorNetworkGivesTheCpuResults) {
  testing::DetectorModelOptions options;
  options.height = 32;
  options.width = 24;
  const std::string bytes = testing::BuildDetectorModel(options);
  Comparison result;
  ASSERT_NO_FATAL_FAILURE(Compare(bytes, &result));
  // Convolutions, the residual ADD and the head reshapes run on XNNPACK; the
  // concatenation of the two heads stays on the CPU.
  EXPECT_EQ(Partitions(*result.model->interpreter()), std::make_pair(2, 1));
  ASSERT_EQ(result.cpu.size(), 5u * 2 * (8 * 6 + 4 * 3));
  ExpectNear(result.delegated, result.cpu);

  // Another input size: the delegate is applied again on the new shapes.
  Comparison resized;
  ASSERT_NO_FATAL_FAILURE(Compare(bytes, &resized, {1, 16, 40, 3}));
  ASSERT_EQ(resized.cpu.size(), 5u * 2 * (4 * 10 + 2 * 5));
  ExpectNear(resized.delegated, resized.cpu);
}

TEST_F(XnnpackDelegateTest, ThreadPoolGivesTheSameResults) {
  delegate_ = MakeDelegate(3);
  ASSERT_NE(delegate_, nullptr);
  EXPECT_NE(TfLiteXNNPackDelegateGetThreadPool(delegate_.get()), nullptr);
  EXPECT_EQ(TfLiteXNNPackDelegateGetThreadPool(MakeDelegate(1).get()), nullptr);
  EXPECT_EQ(MakeDelegate(-1), nullptr);
  Comparison result;
  ASSERT_NO_FATAL_FAILURE(
      Compare(testing::BuildDetectorModel({}), &result));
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

  LoadedModel model(testing::BuildDetectorModel({}), resolver_);
  ASSERT_NE(model.interpreter(), nullptr);
  ASSERT_EQ(model.interpreter()->ModifyGraphWithDelegate(delegate.get()),
            kTfLiteOk);
  EXPECT_EQ(Partitions(*model.interpreter()), std::make_pair(2, 1));
}

}  // namespace
}  // namespace tflite
