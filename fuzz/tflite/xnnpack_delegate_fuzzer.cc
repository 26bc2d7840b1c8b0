// Float graphs of one to four operators, built from the fuzzer's bytes out of
// the operators the XNNPACK delegate takes (and a few it leaves to the CPU,
// to split the graph into partitions), run on the CPU kernels and with the
// delegate. A graph the CPU kernels refuse is skipped. Otherwise the delegate
// must apply, allocate and run, and every output element must equal the
// CPU's within 1e-5 relative to the magnitude it is computed from (at least
// 1), which a bound model of the graph computes on the CPU; nodes the
// delegate does not claim run on the CPU and trivially agree.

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

// Writes a graph from the fuzzer's bytes into two models with the same
// tensors: the graph itself, and its bound, which computes for every value a
// magnitude that bounds both the value and the rounding errors it can carry:
// constants and inputs as absolute values, SUB as ADD, no fused activation,
// RELU6 as RELU, PRELU as MUL by max(1, |slope|), and LOGISTIC, SOFTMAX and
// TANH (bounded by 1, of slope at most 1) as ADD of 1.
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
    int current = Tensor(shape);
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
    for (ModelBuilder* b : {&graph_, &bound_}) {
      b->SetInputs(inputs_);
      b->SetOutputs(outputs);
    }
    return true;
  }

  std::string BuildGraph() { return graph_.Build(); }
  std::string BuildBound() { return bound_.Build(); }

 private:
  enum Kind {
    kAdd, kSub, kMul, kConv, kDepthwise, kFullyConnected, kMaxPool, kAveragePool,
    kRelu, kRelu6, kLogistic, kSoftmax, kPad, kPrelu, kResize, kReshape, kTanh,
    kKinds
  };
  // Writes an operator's options into a builder; `bound` for the bound model.
  using Options =
      std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&, bool bound)>;

  int Tensor(const Shape& shape) {
    bound_.AddTensor(TensorType::FLOAT32, shape);
    return graph_.AddTensor(TensorType::FLOAT32, shape);
  }

  // Values on a grid of 1/32 in [-4, 4); in the bound model their absolute
  // values, at least `bound_floor`.
  int Constant(const Shape& shape, float bound_floor = 0.0f) {
    std::vector<float> values(Elements(shape));
    for (float& v : values) v = (static_cast<int>(data_.ConsumeIntegral<uint8_t>()) - 128) / 32.0f;
    const int index = graph_.AddConstTensor(TensorType::FLOAT32, shape, values);
    for (float& v : values) v = std::max(std::fabs(v), bound_floor);
    bound_.AddConstTensor(TensorType::FLOAT32, shape, values);
    return index;
  }

  // A scalar 1 in both models.
  int One() {
    bound_.AddConstTensor(TensorType::FLOAT32, {}, std::vector<float>{1.0f});
    return graph_.AddConstTensor(TensorType::FLOAT32, {}, std::vector<float>{1.0f});
  }

  template <typename T>
  int IntegerConstant(TensorType type, const Shape& shape, const std::vector<T>& values) {
    bound_.AddConstTensor(type, shape, values);
    return graph_.AddConstTensor(type, shape, values);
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

  // An operator writing a new tensor of `out_shape` in both models; returns
  // that tensor.
  int Op(BuiltinOperator op, const std::vector<int>& inputs, const Shape& out_shape,
         BuiltinOptions options_type = BuiltinOptions::NONE, const Options& options = nullptr) {
    const int out = Tensor(out_shape);
    graph_.AddOperator(graph_.AddOperatorCode(op), inputs, {out}, options_type,
                       options ? options(graph_.fbb(), false) : 0);
    bound_.AddOperator(bound_.AddOperatorCode(op), inputs, {out}, options_type,
                       options ? options(bound_.fbb(), true) : 0);
    return out;
  }
  // An operator of the graph whose bound is `bound_op` of `bound_inputs`,
  // with no fused activation.
  int Op(BuiltinOperator op, const std::vector<int>& inputs, BuiltinOptions options_type,
         flatbuffers::Offset<void> options, BuiltinOperator bound_op,
         const std::vector<int>& bound_inputs, const Shape& out_shape) {
    const int out = Tensor(out_shape);
    graph_.AddOperator(graph_.AddOperatorCode(op), inputs, {out}, options_type, options);
    BuiltinOptions bound_type = BuiltinOptions::NONE;
    flatbuffers::Offset<void> bound_options = 0;
    if (bound_op == BuiltinOperator::ADD) {
      bound_type = BuiltinOptions::AddOptions;
      bound_options = CreateAddOptions(bound_.fbb()).Union();
    } else if (bound_op == BuiltinOperator::MUL) {
      bound_type = BuiltinOptions::MulOptions;
      bound_options = CreateMulOptions(bound_.fbb()).Union();
    }
    bound_.AddOperator(bound_.AddOperatorCode(bound_op), bound_inputs, {out}, bound_type,
                       bound_options);
    return out;
  }
  // A unary operator without options, bounded by 1 and of slope at most 1.
  int Saturating(BuiltinOperator op, int x, const Shape& shape,
                 BuiltinOptions options_type = BuiltinOptions::NONE,
                 flatbuffers::Offset<void> options = 0) {
    const int one = One();
    return Op(op, {x}, options_type, options, BuiltinOperator::ADD, {x, one}, shape);
  }

  // A fused activation, none in the bound model.
  static ActivationFunctionType Fused(ActivationFunctionType activation, bool bound) {
    return bound ? ActivationFunctionType::NONE : activation;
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
    *out = shape;
    switch (kind) {
      case kAdd:
      case kSub:
      case kMul: {
        const Shape other = Broadcastable(shape);
        int operand;
        if (data_.ConsumeBool()) {
          operand = Tensor(other);
          inputs_.push_back(operand);
        } else {
          operand = Constant(other);
        }
        const ActivationFunctionType activation = Activation();
        std::vector<int> operands = {x, operand};
        if (data_.ConsumeBool()) std::swap(operands[0], operands[1]);
        if (kind == kMul) {
          return Op(BuiltinOperator::MUL, operands, shape, BuiltinOptions::MulOptions,
                    [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                      return CreateMulOptions(fbb, Fused(activation, bound)).Union();
                    });
        }
        const Options add = [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
          return CreateAddOptions(fbb, Fused(activation, bound)).Union();
        };
        if (kind == kAdd) {
          return Op(BuiltinOperator::ADD, operands, shape, BuiltinOptions::AddOptions, add);
        }
        return Op(BuiltinOperator::SUB, operands, BuiltinOptions::SubOptions,
                  CreateSubOptions(graph_.fbb(), activation).Union(), BuiltinOperator::ADD,
                  operands, shape);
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
                    [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                      return CreateConv2DOptions(fbb, padding, sw, sh, Fused(activation, bound),
                                                 dw, dh)
                          .Union();
                    });
        }
        const int depth_multiplier = data_.ConsumeBool() ? multiplier : 0;
        return Op(BuiltinOperator::DEPTHWISE_CONV_2D, inputs, *out,
                  BuiltinOptions::DepthwiseConv2DOptions,
                  [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                    return CreateDepthwiseConv2DOptions(fbb, padding, sw, sh, depth_multiplier,
                                                        Fused(activation, bound), dw, dh)
                        .Union();
                  });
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
        const ActivationFunctionType activation = Activation();
        return Op(BuiltinOperator::FULLY_CONNECTED, inputs, *out,
                  BuiltinOptions::FullyConnectedOptions,
                  [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                    return CreateFullyConnectedOptions(
                               fbb, Fused(activation, bound),
                               FullyConnectedOptionsWeightsFormat::DEFAULT, keep)
                        .Union();
                  });
      }
      case kMaxPool:
      case kAveragePool: {
        const int kh = data_.ConsumeIntegralInRange(1, 5), kw = data_.ConsumeIntegralInRange(1, 5);
        const int sh = data_.ConsumeIntegralInRange(1, 4), sw = data_.ConsumeIntegralInRange(1, 4);
        const Padding padding = PaddingKind();
        const ActivationFunctionType activation = Activation();
        const auto axis = [&](int in, int k, int s) {
          return static_cast<int>(ComputeOutSize(
              padding == Padding::SAME ? kTfLitePaddingSame : kTfLitePaddingValid, in, k, s));
        };
        *out = {shape[0], axis(shape[1], kh, sh), axis(shape[2], kw, sw), shape[3]};
        return Op(kind == kMaxPool ? BuiltinOperator::MAX_POOL_2D
                                   : BuiltinOperator::AVERAGE_POOL_2D,
                  {x}, *out, BuiltinOptions::Pool2DOptions,
                  [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                    return CreatePool2DOptions(fbb, padding, sw, sh, kw, kh,
                                               Fused(activation, bound))
                        .Union();
                  });
      }
      case kRelu:
        return Op(BuiltinOperator::RELU, {x}, shape);
      case kRelu6:
        return Op(BuiltinOperator::RELU6, {x}, BuiltinOptions::NONE, 0, BuiltinOperator::RELU,
                  {x}, shape);
      case kLogistic:
        return Saturating(BuiltinOperator::LOGISTIC, x, shape);
      case kTanh:
        return Saturating(BuiltinOperator::TANH, x, shape);
      case kSoftmax:
        return Saturating(
            BuiltinOperator::SOFTMAX, x, shape, BuiltinOptions::SoftmaxOptions,
            CreateSoftmaxOptions(graph_.fbb(), data_.ConsumeBool() ? 1.0f : 0.5f).Union());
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
        const int constant =
            data_.ConsumeBool()
                ? IntegerConstant(TensorType::INT32, paddings_shape, paddings)
                : IntegerConstant(TensorType::INT64, paddings_shape,
                                  std::vector<int64_t>(paddings.begin(), paddings.end()));
        return Op(BuiltinOperator::PAD, {x, constant}, *out);
      }
      case kPrelu: {
        static const int kSlopeRanks[] = {1, 2, 3};
        const int slope_rank = data_.PickValueInArray(kSlopeRanks);
        Shape slope(slope_rank, 1);
        slope.back() = shape[3];
        if (slope_rank == 3 && data_.ConsumeBool()) slope = {shape[1], shape[2], shape[3]};
        const int slopes = Constant(slope, 1.0f);
        return Op(BuiltinOperator::PRELU, {x, slopes}, BuiltinOptions::NONE, 0,
                  BuiltinOperator::MUL, {x, slopes}, shape);
      }
      case kResize: {
        const int height = data_.ConsumeIntegralInRange(1, 12);
        const int width = data_.ConsumeIntegralInRange(1, 12);
        const bool align_corners = data_.ConsumeBool();
        const bool half_pixel_centers = !align_corners && data_.ConsumeBool();
        *out = {shape[0], height, width, shape[3]};
        const int size =
            IntegerConstant(TensorType::INT32, {2}, std::vector<int32_t>{height, width});
        return Op(BuiltinOperator::RESIZE_BILINEAR, {x, size}, *out,
                  BuiltinOptions::ResizeBilinearOptions,
                  [=](flatbuffers::FlatBufferBuilder& fbb, bool) {
                    return CreateResizeBilinearOptions(fbb, align_corners, half_pixel_centers)
                        .Union();
                  });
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
        const int shape_tensor = IntegerConstant(
            TensorType::INT32, {static_cast<int>(new_shape.size())}, new_shape);
        return Op(BuiltinOperator::RESHAPE, {x, shape_tensor}, *out);
      }
      case kKinds:
        break;
    }
    return -1;
  }

  FuzzedDataProvider& data_;
  ModelBuilder graph_;
  ModelBuilder bound_;
  std::vector<int> inputs_;
};

struct Run {
  std::unique_ptr<FlatBufferModel> model;
  std::unique_ptr<Interpreter> interpreter;
};

// An interpreter of `bytes` with its tensors allocated and its inputs
// filled from `seed` (with their absolute values for a bound model),
// optionally delegated, run; false when a step fails.
bool Prepare(const std::string& bytes, TfLiteDelegate* delegate, uint32_t seed, bool bound,
             Run* run, const char** failed) {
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
      const float value = static_cast<int>(random() % 256 - 128) / 64.0f;
      input->data.f[k] = bound ? std::fabs(value) : value;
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
  const std::string bytes = writer.BuildGraph();

  Run cpu, delegated, bound;
  const char* failed = nullptr;
  if (!Prepare(bytes, nullptr, seed, false, &cpu, &failed)) return 0;
  if (!Prepare(bytes, delegate, seed, false, &delegated, &failed)) {
    std::fprintf(stderr, "the CPU kernels run the graph; the delegated graph fails at %s\n",
                 failed);
    Finding("a graph the CPU kernels run fails with the delegate");
  }
  if (!Prepare(writer.BuildBound(), nullptr, seed, true, &bound, &failed)) {
    Finding("the bound of a graph the CPU kernels run does not run");
  }
  for (size_t i = 0; i < cpu.interpreter->outputs().size(); ++i) {
    const TfLiteTensor* expected = cpu.interpreter->output_tensor(i);
    const TfLiteTensor* actual = delegated.interpreter->output_tensor(i);
    const TfLiteTensor* magnitude = bound.interpreter->output_tensor(i);
    if (!TfLiteIntArrayEqual(expected->dims, actual->dims) ||
        !TfLiteIntArrayEqual(expected->dims, magnitude->dims)) {
      Finding("output shapes differ");
    }
    for (size_t k = 0; k < expected->bytes / sizeof(float); ++k) {
      const float e = expected->data.f[k], a = actual->data.f[k];
      if (std::isnan(e) && std::isnan(a)) continue;
      // Relative to the magnitude of what the element is computed from.
      const float tolerance = 1e-5f * std::max(1.0f, magnitude->data.f[k]);
      if (!(std::fabs(a - e) <= tolerance)) {
        std::fprintf(stderr, "output %zu element %zu: CPU %.9g, delegate %.9g, bound %.9g\n", i,
                     k, e, a, magnitude->data.f[k]);
        Finding("results differ");
      }
    }
  }
  return 0;
}
