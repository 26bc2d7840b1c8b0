// Float graphs of one to four operators, built from the fuzzer's bytes out of
// the operators the XNNPACK delegate takes (and a few it leaves to the CPU,
// to split the graph into partitions), run on the CPU kernels and with the
// delegate. A graph the CPU kernels refuse is skipped. Otherwise the delegate
// must apply, allocate and run, and every output must equal the CPU's within
// 1e-5 of the output's largest magnitude; nodes the delegate does not claim
// run on the CPU and trivially agree.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/padding.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using testing::ModelBuilder;
using Shape = std::vector<int>;

// No tensor of a generated graph has more elements.
constexpr int64_t kMaxElements = 1 << 14;

class SilentReporter : public ErrorReporter {
 public:
  int Report(const char*, va_list) override { return 0; }
};

int64_t Elements(const Shape& shape) {
  int64_t count = 1;
  for (const int d : shape) count *= d;
  return count;
}

// Writes a graph into a ModelBuilder from the fuzzer's bytes.
class GraphWriter {
 public:
  explicit GraphWriter(FuzzedDataProvider* data) : data_(*data) {}

  // False when the bytes describe no graph worth running.
  bool Write() {
    Shape shape;
    const int rank = data_.ConsumeBool() ? 4 : data_.ConsumeIntegralInRange(0, 4);
    for (int d = 0; d < rank; ++d) {
      shape.push_back(data_.ConsumeIntegralInRange(1, d == 0 && rank == 4 ? 2 : 9));
    }
    int current = builder_.AddTensor(TensorType::FLOAT32, shape, "x");
    inputs_.push_back(current);
    const int count = data_.ConsumeIntegralInRange(1, 4);
    std::vector<int> results;
    for (int i = 0; i < count && data_.remaining_bytes() > 0; ++i) {
      Shape next;
      const int result = AddOperator(current, shape, &next);
      // A window that fits nowhere leaves an empty result, which the CPU
      // kernels refuse anyway.
      if (result < 0 || Elements(next) == 0 || Elements(next) > kMaxElements) return false;
      results.push_back(result);
      current = result;
      shape = next;
    }
    if (results.empty()) return false;
    // The last result is an output; an earlier one sometimes too, and
    // sometimes a result is read by nothing at all.
    std::vector<int> outputs = {results.back()};
    if (results.size() > 1 && data_.ConsumeBool()) outputs.push_back(results.front());
    builder_.SetInputs(inputs_);
    builder_.SetOutputs(outputs);
    return true;
  }

  std::string Build() { return builder_.Build(); }

 private:
  enum Kind {
    kAdd, kSub, kMul, kConv, kDepthwise, kFullyConnected, kMaxPool, kAveragePool,
    kRelu, kRelu6, kLogistic, kSoftmax, kPad, kPrelu, kResize, kReshape, kTanh,
    kKinds
  };

  // Values on a grid of 1/32 in [-4, 4).
  std::vector<float> Values(int64_t count) {
    std::vector<float> values(count);
    for (float& v : values) v = (static_cast<int>(data_.ConsumeIntegral<uint8_t>()) - 128) / 32.0f;
    return values;
  }

  int Constant(const Shape& shape) {
    return builder_.AddConstTensor(TensorType::FLOAT32, shape, Values(Elements(shape)));
  }

  ActivationFunctionType Activation() {
    static const ActivationFunctionType kActivations[] = {
        ActivationFunctionType::NONE, ActivationFunctionType::RELU,
        ActivationFunctionType::RELU_N1_TO_1, ActivationFunctionType::RELU6,
        ActivationFunctionType::TANH};
    return data_.PickValueInArray(kActivations);
  }

  Padding PaddingKind() { return data_.ConsumeBool() ? Padding::SAME : Padding::VALID; }

  // A shape that broadcasts to `shape`: some dimensions 1, maybe fewer.
  Shape Broadcastable(const Shape& shape) {
    Shape other(shape.begin() + data_.ConsumeIntegralInRange<size_t>(0, shape.size()),
                shape.end());
    for (int& d : other) {
      if (data_.ConsumeBool()) d = 1;
    }
    return other;
  }

  int Output(const Shape& shape) { return builder_.AddTensor(TensorType::FLOAT32, shape); }

  int Op(BuiltinOperator op, const std::vector<int>& inputs, const Shape& out_shape,
         BuiltinOptions options_type = BuiltinOptions::NONE,
         flatbuffers::Offset<void> options = 0) {
    const int out = Output(out_shape);
    builder_.AddOperator(builder_.AddOperatorCode(op), inputs, {out}, options_type, options);
    return out;
  }

  // Adds an operator reading `x` of `shape`; returns its output, or -1.
  int AddOperator(int x, const Shape& shape, Shape* out) {
    const bool rank4 = shape.size() == 4;
    Kind kind = static_cast<Kind>(data_.ConsumeIntegralInRange<int>(0, kKinds - 1));
    const bool needs_rank4 = kind == kConv || kind == kDepthwise || kind == kMaxPool ||
                             kind == kAveragePool || kind == kPrelu || kind == kResize;
    if (needs_rank4 && !rank4) kind = kRelu;
    if ((kind == kFullyConnected || kind == kSoftmax || kind == kPad) && shape.empty()) {
      kind = kLogistic;
    }
    auto& fbb = builder_.fbb();
    *out = shape;
    switch (kind) {
      case kAdd:
      case kSub:
      case kMul: {
        const Shape other = Broadcastable(shape);
        int operand;
        if (data_.ConsumeBool()) {
          operand = builder_.AddTensor(TensorType::FLOAT32, other, "z");
          inputs_.push_back(operand);
        } else {
          operand = Constant(other);
        }
        const ActivationFunctionType activation = Activation();
        std::vector<int> operands = {x, operand};
        if (data_.ConsumeBool()) std::swap(operands[0], operands[1]);
        if (kind == kAdd) {
          return Op(BuiltinOperator::ADD, operands, shape, BuiltinOptions::AddOptions,
                    CreateAddOptions(fbb, activation).Union());
        }
        if (kind == kSub) {
          return Op(BuiltinOperator::SUB, operands, shape, BuiltinOptions::SubOptions,
                    CreateSubOptions(fbb, activation).Union());
        }
        return Op(BuiltinOperator::MUL, operands, shape, BuiltinOptions::MulOptions,
                  CreateMulOptions(fbb, activation).Union());
      }
      case kConv:
      case kDepthwise: {
        const int kh = data_.ConsumeIntegralInRange(1, 5), kw = data_.ConsumeIntegralInRange(1, 5);
        const int sh = data_.ConsumeIntegralInRange(1, 4), sw = data_.ConsumeIntegralInRange(1, 4);
        const int dh = data_.ConsumeIntegralInRange(1, 3), dw = data_.ConsumeIntegralInRange(1, 3);
        const Padding padding = PaddingKind();
        const ActivationFunctionType activation = Activation();
        const int in_channels = shape[3];
        const int multiplier = data_.ConsumeIntegralInRange(1, 3);
        const int out_channels =
            kind == kConv ? data_.ConsumeIntegralInRange(1, 4) : in_channels * multiplier;
        const auto axis = [&](int in, int k, int s, int d) {
          return static_cast<int>(ComputeOutSize(
              padding == Padding::SAME ? kTfLitePaddingSame : kTfLitePaddingValid, in, k, s, d));
        };
        *out = {shape[0], axis(shape[1], kh, sh, dh), axis(shape[2], kw, sw, dw), out_channels};
        const int filter = Constant(kind == kConv ? Shape{out_channels, kh, kw, in_channels}
                                                  : Shape{1, kh, kw, out_channels});
        std::vector<int> inputs = {x, filter};
        if (data_.ConsumeBool()) inputs.push_back(Constant({out_channels}));
        if (kind == kConv) {
          return Op(BuiltinOperator::CONV_2D, inputs, *out, BuiltinOptions::Conv2DOptions,
                    CreateConv2DOptions(fbb, padding, sw, sh, activation, dw, dh).Union());
        }
        return Op(BuiltinOperator::DEPTHWISE_CONV_2D, inputs, *out,
                  BuiltinOptions::DepthwiseConv2DOptions,
                  CreateDepthwiseConv2DOptions(fbb, padding, sw, sh,
                                               data_.ConsumeBool() ? multiplier : 0,
                                               activation, dw, dh)
                      .Union());
      }
      case kFullyConnected: {
        const int units = data_.ConsumeIntegralInRange(1, 6);
        const int depth = shape.back();
        const bool keep = data_.ConsumeBool();
        if (keep) {
          out->back() = units;
        } else {
          *out = {static_cast<int>(Elements(shape) / depth), units};
        }
        std::vector<int> inputs = {x, Constant({units, depth})};
        if (data_.ConsumeBool()) inputs.push_back(Constant({units}));
        return Op(BuiltinOperator::FULLY_CONNECTED, inputs, *out,
                  BuiltinOptions::FullyConnectedOptions,
                  CreateFullyConnectedOptions(fbb, Activation(),
                                              FullyConnectedOptionsWeightsFormat::DEFAULT, keep)
                      .Union());
      }
      case kMaxPool:
      case kAveragePool: {
        const int kh = data_.ConsumeIntegralInRange(1, 5), kw = data_.ConsumeIntegralInRange(1, 5);
        const int sh = data_.ConsumeIntegralInRange(1, 4), sw = data_.ConsumeIntegralInRange(1, 4);
        const Padding padding = PaddingKind();
        const auto axis = [&](int in, int k, int s) {
          return static_cast<int>(ComputeOutSize(
              padding == Padding::SAME ? kTfLitePaddingSame : kTfLitePaddingValid, in, k, s));
        };
        *out = {shape[0], axis(shape[1], kh, sh), axis(shape[2], kw, sw), shape[3]};
        return Op(kind == kMaxPool ? BuiltinOperator::MAX_POOL_2D
                                   : BuiltinOperator::AVERAGE_POOL_2D,
                  {x}, *out, BuiltinOptions::Pool2DOptions,
                  CreatePool2DOptions(fbb, padding, sw, sh, kw, kh, Activation()).Union());
      }
      case kRelu:
        return Op(BuiltinOperator::RELU, {x}, shape);
      case kRelu6:
        return Op(BuiltinOperator::RELU6, {x}, shape);
      case kLogistic:
        return Op(BuiltinOperator::LOGISTIC, {x}, shape);
      case kTanh:
        return Op(BuiltinOperator::TANH, {x}, shape);
      case kSoftmax:
        return Op(BuiltinOperator::SOFTMAX, {x}, shape, BuiltinOptions::SoftmaxOptions,
                  CreateSoftmaxOptions(fbb, data_.ConsumeBool() ? 1.0f : 0.5f).Union());
      case kPad: {
        std::vector<int32_t> paddings;
        for (size_t d = 0; d < shape.size(); ++d) {
          const int before = data_.ConsumeIntegralInRange(0, 3);
          const int after = data_.ConsumeIntegralInRange(0, 3);
          paddings.push_back(before);
          paddings.push_back(after);
          (*out)[d] += before + after;
        }
        const Shape paddings_shape = {static_cast<int>(shape.size()), 2};
        int constant;
        if (data_.ConsumeBool()) {
          constant = builder_.AddConstTensor(TensorType::INT32, paddings_shape, paddings);
        } else {
          constant = builder_.AddConstTensor(
              TensorType::INT64, paddings_shape,
              std::vector<int64_t>(paddings.begin(), paddings.end()));
        }
        return Op(BuiltinOperator::PAD, {x, constant}, *out);
      }
      case kPrelu: {
        static const int kSlopeRanks[] = {1, 2, 3};
        const int slope_rank = data_.PickValueInArray(kSlopeRanks);
        Shape slope(slope_rank, 1);
        slope.back() = shape[3];
        if (slope_rank == 3 && data_.ConsumeBool()) slope = {shape[1], shape[2], shape[3]};
        return Op(BuiltinOperator::PRELU, {x, Constant(slope)}, shape);
      }
      case kResize: {
        const int height = data_.ConsumeIntegralInRange(1, 12);
        const int width = data_.ConsumeIntegralInRange(1, 12);
        const bool align_corners = data_.ConsumeBool();
        const bool half_pixel_centers = !align_corners && data_.ConsumeBool();
        *out = {shape[0], height, width, shape[3]};
        const int size = builder_.AddConstTensor(TensorType::INT32, {2},
                                                 std::vector<int32_t>{height, width});
        return Op(BuiltinOperator::RESIZE_BILINEAR, {x, size}, *out,
                  BuiltinOptions::ResizeBilinearOptions,
                  CreateResizeBilinearOptions(fbb, align_corners, half_pixel_centers).Union());
      }
      case kReshape: {
        const int64_t elements = Elements(shape);
        const int last = shape.empty() ? 1 : shape.back();
        switch (data_.ConsumeIntegralInRange(0, 2)) {
          case 0: *out = {static_cast<int>(elements)}; break;
          case 1: *out = {static_cast<int>(elements / last), last}; break;
          default: *out = {1, static_cast<int>(elements), 1}; break;
        }
        std::vector<int32_t> new_shape(out->begin(), out->end());
        if (data_.ConsumeBool()) new_shape[0] = -1;
        const int shape_tensor = builder_.AddConstTensor(
            TensorType::INT32, {static_cast<int>(new_shape.size())}, new_shape);
        return Op(BuiltinOperator::RESHAPE, {x, shape_tensor}, *out);
      }
      case kKinds:
        break;
    }
    return -1;
  }

  FuzzedDataProvider& data_;
  ModelBuilder builder_;
  std::vector<int> inputs_;
};

struct Run {
  std::unique_ptr<FlatBufferModel> model;
  std::unique_ptr<Interpreter> interpreter;
};

// An interpreter of `bytes` with its tensors allocated and its inputs
// filled from `seed`, optionally delegated; false when a step fails.
bool Prepare(const std::string& bytes, TfLiteDelegate* delegate, uint32_t seed, Run* run,
             const char** failed) {
  static SilentReporter reporter;
  static const ops::builtin::BuiltinOpResolver resolver;
  run->model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &reporter);
  *failed = "building";
  if (run->model == nullptr) return false;
  InterpreterOptions options;
  options.SetMaxArenaBytes(size_t{1} << 22);
  if (InterpreterBuilder(*run->model, resolver, &options)(&run->interpreter) != kTfLiteOk) {
    return false;
  }
  *failed = "delegation";
  if (delegate != nullptr && run->interpreter->ModifyGraphWithDelegate(delegate) != kTfLiteOk) {
    return false;
  }
  *failed = "allocation";
  if (run->interpreter->AllocateTensors() != kTfLiteOk) return false;
  std::mt19937 random(seed);
  for (size_t i = 0; i < run->interpreter->inputs().size(); ++i) {
    TfLiteTensor* input = run->interpreter->input_tensor(i);
    for (size_t k = 0; k < input->bytes / sizeof(float); ++k) {
      input->data.f[k] = static_cast<int>(random() % 256 - 128) / 64.0f;
    }
  }
  *failed = "running";
  return run->interpreter->Invoke() == kTfLiteOk;
}

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "XNNPACK delegate: %s\n", what);
  std::abort();
}

}  // namespace
}  // namespace tflite

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tflite;
  static TfLiteDelegate* const delegate = [] {
    TfLiteXNNPackDelegateOptions options = TfLiteXNNPackDelegateOptionsDefault();
    return TfLiteXNNPackDelegateCreate(&options);
  }();
  if (delegate == nullptr) Finding("the delegate cannot be created");
  FuzzedDataProvider provider(data, size);
  const uint32_t seed = provider.ConsumeIntegral<uint32_t>();
  GraphWriter writer(&provider);
  if (!writer.Write()) return 0;
  const std::string bytes = writer.Build();

  Run cpu, delegated;
  const char* failed = nullptr;
  if (!Prepare(bytes, nullptr, seed, &cpu, &failed)) return 0;
  if (!Prepare(bytes, delegate, seed, &delegated, &failed)) {
    std::fprintf(stderr, "the CPU kernels run the graph; the delegated graph fails at %s\n",
                 failed);
    Finding("a graph the CPU kernels run fails with the delegate");
  }
  for (size_t i = 0; i < cpu.interpreter->outputs().size(); ++i) {
    const TfLiteTensor* expected = cpu.interpreter->output_tensor(i);
    const TfLiteTensor* actual = delegated.interpreter->output_tensor(i);
    if (!TfLiteIntArrayEqual(expected->dims, actual->dims)) Finding("output shapes differ");
    const size_t count = expected->bytes / sizeof(float);
    float largest = 1.0f;
    for (size_t k = 0; k < count; ++k) largest = std::max(largest, std::fabs(expected->data.f[k]));
    for (size_t k = 0; k < count; ++k) {
      const float e = expected->data.f[k], a = actual->data.f[k];
      if (std::isnan(e) && std::isnan(a)) continue;
      if (!(std::fabs(a - e) <= 1e-5f * largest)) {
        std::fprintf(stderr, "output %zu element %zu: CPU %.9g, delegate %.9g\n", i, k, e, a);
        Finding("results differ");
      }
    }
  }
  return 0;
}
