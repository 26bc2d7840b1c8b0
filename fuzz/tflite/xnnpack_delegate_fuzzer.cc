// Graphs built from the fuzzer's bytes out of the operators the XNNPACK
// delegate takes (and a few it leaves to the CPU, to split the graph into
// partitions), run on the CPU kernels and with the delegate. A graph the CPU
// kernels refuse is skipped. Otherwise the delegate must apply, allocate and
// run, and its outputs must agree with the CPU's; nodes the delegate does
// not claim run on the CPU and trivially agree.
//
// Float graphs have one to four operators. Every output element must equal
// the CPU's within 1e-5 relative to the magnitude it is computed from (at
// least 1), which a bound model of the graph computes on the CPU.
//
// int8 graphs have one convolution or depthwise convolution (a weight scale
// per output channel or one for all), which rounds, among operators that
// move int8 values without rounding or are 1-Lipschitz in steps: a QUANTIZE
// from uint8 input, PAD, RESHAPE and MAX_POOL_2D before and after it, and a
// QUANTIZE to uint8 or a DEQUANTIZE at the end. The runtime runs them on its
// vector int8 kernels (AVX2 or AVX-512 VNNI, whichever the bytes choose of
// those this processor has), whose outputs must equal those of its reference
// kernels bit for bit; the delegate, which rounds a convolution's exact
// value once where the runtime rounds twice, must give every output within
// one step of the runtime's. The delegate leaves the convolutions that the
// AVX-512 VNNI kernels take to them, so the AVX2 choice is the one that
// sends them to XNNPACK on such a processor. The seeds in
// fuzz/seeds/xnnpack_delegate_fuzzer are int8 graphs that reach both vector
// kernels and the delegate's int8 convolutions, PADs, QUANTIZEs and
// DEQUANTIZEs (picked from a fuzzing run's corpus for their coverage).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/internal/int8_conv.h"
#include "tflite/kernels/padding.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tflite/testing/model_builder.h"
#include "tflite/testing/model_exerciser.h"

namespace tflite {
namespace {

using optimized::Int8Isa;
using testing::ModelBuilder;
using testing::QuantizationSpec;
using Shape = std::vector<int>;

// No tensor of a generated graph has more elements.
constexpr int64_t kMaxElements = 1 << 14;

int64_t Elements(const Shape& shape) {
  int64_t count = 1;
  for (const int d : shape) count *= d;
  return count;
}

// The window of a convolution or pooling node as the bytes choose it:
// kernel, strides, dilations (1 when `most_dilation` is 1, and then not
// read) and padding, in that order.
struct Window {
  int kh, kw, sh, sw, dh = 1, dw = 1;
  Padding padding;

  Window(FuzzedDataProvider& data, int most_kernel, int most_stride, int most_dilation) {
    kh = data.ConsumeIntegralInRange(1, most_kernel);
    kw = data.ConsumeIntegralInRange(1, most_kernel);
    sh = data.ConsumeIntegralInRange(1, most_stride);
    sw = data.ConsumeIntegralInRange(1, most_stride);
    if (most_dilation > 1) {
      dh = data.ConsumeIntegralInRange(1, most_dilation);
      dw = data.ConsumeIntegralInRange(1, most_dilation);
    }
    padding = data.ConsumeBool() ? Padding::SAME : Padding::VALID;
  }

  // The output of a rank-4 `shape` with `channels` channels.
  Shape Out(const Shape& shape, int channels) const {
    const TfLitePadding kind = padding == Padding::SAME ? kTfLitePaddingSame : kTfLitePaddingValid;
    return {shape[0], static_cast<int>(ComputeOutSize(kind, shape[1], kh, sh, dh)),
            static_cast<int>(ComputeOutSize(kind, shape[2], kw, sw, dw)), channels};
  }

  // The filter of a convolution (depthwise or not) over this window.
  Shape Filter(bool depthwise, int in_channels, int out_channels) const {
    return depthwise ? Shape{1, kh, kw, out_channels} : Shape{out_channels, kh, kw, in_channels};
  }

  // The builtin options of a node over this window.
  flatbuffers::Offset<void> ConvOptions(flatbuffers::FlatBufferBuilder& fbb,
                                        ActivationFunctionType activation) const {
    return CreateConv2DOptions(fbb, padding, sw, sh, activation, dw, dh).Union();
  }
  flatbuffers::Offset<void> DepthwiseOptions(flatbuffers::FlatBufferBuilder& fbb,
                                             int depth_multiplier,
                                             ActivationFunctionType activation) const {
    return CreateDepthwiseConv2DOptions(fbb, padding, sw, sh, depth_multiplier, activation, dw,
                                        dh)
        .Union();
  }
  flatbuffers::Offset<void> PoolOptions(flatbuffers::FlatBufferBuilder& fbb,
                                        ActivationFunctionType activation) const {
    return CreatePool2DOptions(fbb, padding, sw, sh, kw, kh, activation).Union();
  }
};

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
        const Window window(data_, 5, 4, 3);
        const ActivationFunctionType activation = Activation();
        const int in_channels = shape[3];
        const int multiplier = data_.ConsumeIntegralInRange(1, 3);
        const int out_channels =
            kind == kConv ? data_.ConsumeIntegralInRange(1, 4) : in_channels * multiplier;
        *out = window.Out(shape, out_channels);
        const int filter = Constant(window.Filter(kind == kDepthwise, in_channels, out_channels));
        std::vector<int> inputs = {x, filter};
        if (data_.ConsumeBool()) inputs.push_back(Constant({out_channels}));
        if (kind == kConv) {
          return Op(BuiltinOperator::CONV_2D, inputs, *out, BuiltinOptions::Conv2DOptions,
                    [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                      return window.ConvOptions(fbb, Fused(activation, bound));
                    });
        }
        const int depth_multiplier = data_.ConsumeBool() ? multiplier : 0;
        return Op(BuiltinOperator::DEPTHWISE_CONV_2D, inputs, *out,
                  BuiltinOptions::DepthwiseConv2DOptions,
                  [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                    return window.DepthwiseOptions(fbb, depth_multiplier, Fused(activation, bound));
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
        const Window window(data_, 5, 4, 1);
        const ActivationFunctionType activation = Activation();
        *out = window.Out(shape, shape[3]);
        return Op(kind == kMaxPool ? BuiltinOperator::MAX_POOL_2D
                                   : BuiltinOperator::AVERAGE_POOL_2D,
                  {x}, *out, BuiltinOptions::Pool2DOptions,
                  [=](flatbuffers::FlatBufferBuilder& fbb, bool bound) {
                    return window.PoolOptions(fbb, Fused(activation, bound));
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

// Writes an int8 graph (see the top of the file) from the fuzzer's bytes.
class Int8GraphWriter {
 public:
  explicit Int8GraphWriter(FuzzedDataProvider* data) : data_(*data) {}

  // False when the bytes describe no graph worth running.
  bool Write() {
    Value x;
    x.shape = {data_.ConsumeIntegralInRange(1, 2), data_.ConsumeIntegralInRange(1, 12),
               data_.ConsumeIntegralInRange(1, 12), data_.ConsumeIntegralInRange(1, 40)};
    x.quantization = {{Scale()}, {data_.ConsumeIntegralInRange(-128, 127)}, 0};
    if (data_.ConsumeBool()) {
      // uint8 values at the same scale, the zero point 128 higher.
      QuantizationSpec uint8 = x.quantization;
      uint8.zero_points[0] += 128;
      const int input = b_.AddTensor(TensorType::UINT8, x.shape, "", 0, &uint8);
      inputs_.push_back(input);
      x.tensor = Tensor(x);
      b_.AddOperator(b_.AddOperatorCode(BuiltinOperator::QUANTIZE), {input}, {x.tensor});
    } else {
      x.tensor = Tensor(x);
      inputs_.push_back(x.tensor);
    }
    const int before = data_.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < before; ++i) {
      if (!Unrounded(/*rank4=*/true, &x)) return false;
    }
    const Value convolution_input = x;
    if (!Convolution(&x)) return false;
    const int after = data_.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < after; ++i) {
      if (!Unrounded(/*rank4=*/false, &x)) return false;
    }
    Output(x);
    // Sometimes what the convolution reads is an output too.
    if (data_.ConsumeBool()) Output(convolution_input);
    b_.SetInputs(inputs_);
    b_.SetOutputs(outputs_);
    return true;
  }

  std::string Build() { return b_.Build(); }

  // What one step of each output is: 1 for int8 and uint8 ones, the scale
  // for a DEQUANTIZE's float32.
  const std::vector<float>& output_steps() const { return output_steps_; }

 private:
  struct Value {
    int tensor = -1;
    Shape shape;
    QuantizationSpec quantization;
  };

  int Tensor(const Value& v) {
    return b_.AddTensor(TensorType::INT8, v.shape, "", 0, &v.quantization);
  }

  // A normal scale in [2^-12, 2).
  float Scale() {
    return std::ldexp(1.0f + data_.ConsumeIntegral<uint8_t>() / 256.0f,
                      data_.ConsumeIntegralInRange(-12, 0));
  }

  // The fused activations that clamp.
  ActivationFunctionType Activation() {
    static const ActivationFunctionType kActivations[] = {
        ActivationFunctionType::NONE, ActivationFunctionType::RELU,
        ActivationFunctionType::RELU_N1_TO_1, ActivationFunctionType::RELU6};
    return data_.PickValueInArray(kActivations);
  }

  // `x` through `op` into a new tensor of `shape` with x's quantisation.
  void Follow(BuiltinOperator op, std::vector<int> inputs, const Shape& shape, Value* x,
              BuiltinOptions options_type = BuiltinOptions::NONE,
              flatbuffers::Offset<void> options = 0) {
    x->shape = shape;
    const int out = Tensor(*x);
    inputs.insert(inputs.begin(), x->tensor);
    b_.AddOperator(b_.AddOperatorCode(op), inputs, {out}, options_type, options);
    x->tensor = out;
  }

  // A PAD, RESHAPE or MAX_POOL_2D of `x` (keeping rank 4 with `rank4`),
  // which leaves the values' quantisation as it is.
  bool Unrounded(bool rank4, Value* x) {
    const Shape& shape = x->shape;
    int kind = data_.ConsumeIntegralInRange(0, 2);
    if (kind == 2 && shape.size() != 4) kind = 1;
    Shape out = shape;
    switch (kind) {
      case 0: {
        std::vector<int32_t> paddings;
        for (size_t d = 0; d < shape.size(); ++d) {
          const int most = d == 0 ? 1 : 3;
          paddings.push_back(data_.ConsumeIntegralInRange(0, most));
          paddings.push_back(data_.ConsumeIntegralInRange(0, most));
          out[d] += paddings[2 * d] + paddings[2 * d + 1];
        }
        if (Elements(out) > kMaxElements) return false;
        const int constant = b_.AddConstTensor(
            TensorType::INT32, {static_cast<int>(shape.size()), 2}, paddings);
        Follow(BuiltinOperator::PAD, {constant}, out, x);
        return true;
      }
      case 1: {
        const int64_t elements = Elements(shape);
        if (shape.size() != 4) {
          out = {static_cast<int>(elements)};
        } else {
          switch (data_.ConsumeIntegralInRange(0, rank4 ? 2 : 3)) {
            case 0: out = {shape[0], shape[2], shape[1], shape[3]}; break;
            case 1: out = {1, shape[0] * shape[1], shape[2], shape[3]}; break;
            case 2: out = {shape[0], shape[1] * shape[2], 1, shape[3]}; break;
            default: out = {static_cast<int>(elements / shape[3]), shape[3]}; break;
          }
        }
        const std::vector<int32_t> new_shape(out.begin(), out.end());
        const int constant = b_.AddConstTensor(
            TensorType::INT32, {static_cast<int>(new_shape.size())}, new_shape);
        Follow(BuiltinOperator::RESHAPE, {constant}, out, x);
        return true;
      }
      default: {
        const Window window(data_, 3, 3, 1);
        const ActivationFunctionType activation = Activation();
        out = window.Out(shape, shape[3]);
        if (Elements(out) == 0) return false;
        Follow(BuiltinOperator::MAX_POOL_2D, {}, out, x, BuiltinOptions::Pool2DOptions,
               window.PoolOptions(b_.fbb(), activation));
        return true;
      }
    }
  }

  // A CONV_2D or DEPTHWISE_CONV_2D of the rank-4 `x`, weights and biases
  // from a generator the bytes seed, at rescaling factors the bytes choose.
  bool Convolution(Value* x) {
    const Shape shape = x->shape;
    const bool depthwise = data_.ConsumeBool();
    const Window window(data_, 5, 4, 3);
    const ActivationFunctionType activation = Activation();
    const int in_channels = shape[3];
    static const int kMultipliers[] = {1, 1, 2, 3};
    const int multiplier = depthwise ? data_.PickValueInArray(kMultipliers) : 1;
    const int out_channels =
        depthwise ? in_channels * multiplier : data_.ConsumeIntegralInRange(1, 40);
    const Shape out = window.Out(shape, out_channels);
    if (Elements(out) == 0 || Elements(out) > kMaxElements) return false;
    const Shape filter_shape = window.Filter(depthwise, in_channels, out_channels);
    std::mt19937 random(data_.ConsumeIntegral<uint32_t>());
    // Weights over the whole range, small, or at the extremes.
    const int weight_kind = data_.ConsumeIntegralInRange(0, 2);
    std::vector<int8_t> weights(Elements(filter_shape));
    for (int8_t& w : weights) {
      const int r = static_cast<int>(random() % 255) - 127;
      w = static_cast<int8_t>(weight_kind == 0 ? r : weight_kind == 1 ? r % 4 : r < 0 ? -127 : 127);
    }
    // Rescaling factors (input scale * weight scale / output scale) of
    // 2^-16 to 4, apart by up to 4 times between channels.
    const float in_scale = x->quantization.scales[0];
    const float out_scale = Scale();
    const double factor = std::ldexp(1.0 + data_.ConsumeIntegral<uint8_t>() / 256.0,
                                     data_.ConsumeIntegralInRange(-16, 1));
    const bool per_channel = data_.ConsumeBool();
    QuantizationSpec filter_q;
    filter_q.quantized_dimension = depthwise ? 3 : 0;
    QuantizationSpec bias_q;
    for (int c = 0; c < (per_channel ? out_channels : 1); ++c) {
      const double spread = per_channel ? 1.0 + (random() % 300) / 100.0 : 1.0;
      const float scale = static_cast<float>(factor * spread * out_scale / in_scale);
      filter_q.scales.push_back(scale);
      filter_q.zero_points.push_back(0);
    }
    for (int c = 0; c < out_channels; ++c) {
      bias_q.scales.push_back(in_scale * filter_q.scales[per_channel ? c : 0]);
      bias_q.zero_points.push_back(0);
    }
    std::vector<int> inputs = {
        b_.AddTensor(TensorType::INT8, filter_shape, "", b_.AddBuffer(weights), &filter_q)};
    if (data_.ConsumeBool()) {
      const int bits = data_.ConsumeIntegralInRange(0, 20);
      std::vector<int32_t> bias(out_channels);
      for (int32_t& v : bias) {
        v = static_cast<int32_t>(random() % (2u << bits)) - (1 << bits);
      }
      inputs.push_back(
          b_.AddTensor(TensorType::INT32, {out_channels}, "", b_.AddBuffer(bias), &bias_q));
    }
    x->quantization = {{out_scale}, {data_.ConsumeIntegralInRange(-128, 127)}, 0};
    if (depthwise) {
      const int depth_multiplier = data_.ConsumeBool() ? multiplier : 0;
      Follow(BuiltinOperator::DEPTHWISE_CONV_2D, inputs, out, x,
             BuiltinOptions::DepthwiseConv2DOptions,
             window.DepthwiseOptions(b_.fbb(), depth_multiplier, activation));
    } else {
      Follow(BuiltinOperator::CONV_2D, inputs, out, x, BuiltinOptions::Conv2DOptions,
             window.ConvOptions(b_.fbb(), activation));
    }
    return true;
  }

  // `x` as an output: as it is, as uint8 or dequantised.
  void Output(const Value& x) {
    const float scale = x.quantization.scales[0];
    switch (data_.ConsumeIntegralInRange(0, 2)) {
      case 0:
        outputs_.push_back(x.tensor);
        output_steps_.push_back(1.0f);
        return;
      case 1: {
        QuantizationSpec uint8 = x.quantization;
        uint8.zero_points[0] += 128;
        const int out = b_.AddTensor(TensorType::UINT8, x.shape, "", 0, &uint8);
        b_.AddOperator(b_.AddOperatorCode(BuiltinOperator::QUANTIZE), {x.tensor}, {out});
        outputs_.push_back(out);
        output_steps_.push_back(1.0f);
        return;
      }
      default: {
        const int out = b_.AddTensor(TensorType::FLOAT32, x.shape);
        b_.AddOperator(b_.AddOperatorCode(BuiltinOperator::DEQUANTIZE), {x.tensor}, {out});
        outputs_.push_back(out);
        output_steps_.push_back(scale);
        return;
      }
    }
  }

  FuzzedDataProvider& data_;
  ModelBuilder b_;
  std::vector<int> inputs_;
  std::vector<int> outputs_;
  std::vector<float> output_steps_;
};

struct Run {
  std::unique_ptr<FlatBufferModel> model;
  std::unique_ptr<Interpreter> interpreter;
};

// Caps the runtime's vector int8 kernels at `isa` while it lives.
class ScopedInt8Isa {
 public:
  explicit ScopedInt8Isa(Int8Isa isa) : previous_(optimized::SetInt8IsaCap(isa)) {}
  ~ScopedInt8Isa() { optimized::SetInt8IsaCap(previous_); }
  ScopedInt8Isa(const ScopedInt8Isa&) = delete;
  ScopedInt8Isa& operator=(const ScopedInt8Isa&) = delete;

 private:
  Int8Isa previous_;
};

// An interpreter of `bytes` with its tensors allocated and its inputs
// filled from `seed` (float inputs with their absolute values for a bound
// model, 8-bit ones with any bytes), optionally delegated, run, with the
// vector int8 kernels capped at `isa`; false when a step fails.
bool Prepare(const std::string& bytes, TfLiteDelegate* delegate, uint32_t seed, bool bound,
             Int8Isa isa, Run* run, const char** failed) {
  static testing::SilentErrorReporter reporter;
  static const ops::builtin::BuiltinOpResolver resolver;
  const ScopedInt8Isa cap(isa);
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
    if (input->type != kTfLiteFloat32) {
      for (size_t k = 0; k < input->bytes; ++k) input->data.raw[k] = static_cast<char>(random());
      continue;
    }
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

// The runtime's vector int8 kernels uncapped.
constexpr Int8Isa kFastestInt8Isa = Int8Isa::kAvx512Vnni;

void FuzzFloatGraph(FuzzedDataProvider* provider, uint32_t seed, TfLiteDelegate* delegate) {
  GraphWriter writer(provider);
  if (!writer.Write()) return;
  const std::string bytes = writer.BuildGraph();

  Run cpu, delegated, bound;
  const char* failed = nullptr;
  if (!Prepare(bytes, nullptr, seed, false, kFastestInt8Isa, &cpu, &failed)) return;
  if (!Prepare(bytes, delegate, seed, false, kFastestInt8Isa, &delegated, &failed)) {
    std::fprintf(stderr, "the CPU kernels run the graph; the delegated graph fails at %s\n",
                 failed);
    Finding("a graph the CPU kernels run fails with the delegate");
  }
  if (!Prepare(writer.BuildBound(), nullptr, seed, true, kFastestInt8Isa, &bound, &failed)) {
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
}

// Element k of an int8, uint8 or float32 output as a number.
double Element(const TfLiteTensor& t, size_t k) {
  switch (t.type) {
    case kTfLiteInt8: return t.data.int8[k];
    case kTfLiteUInt8: return t.data.uint8[k];
    default: return t.data.f[k];
  }
}

void FuzzInt8Graph(FuzzedDataProvider* provider, uint32_t seed, TfLiteDelegate* delegate) {
  // The vector kernels of the bytes' choice among those that run here.
  std::vector<Int8Isa> isas;
  for (const Int8Isa isa : {Int8Isa::kAvx2, Int8Isa::kAvx512Vnni}) {
    if (optimized::Int8IsaRunsHere(isa)) isas.push_back(isa);
  }
  const Int8Isa isa =
      isas.empty() ? Int8Isa::kNone
                   : isas[provider->ConsumeIntegralInRange<size_t>(0, isas.size() - 1)];
  Int8GraphWriter writer(provider);
  if (!writer.Write()) return;
  const std::string bytes = writer.Build();

  Run reference, cpu, delegated;
  const char* failed = nullptr;
  if (!Prepare(bytes, nullptr, seed, false, Int8Isa::kNone, &reference, &failed)) return;
  if (!Prepare(bytes, nullptr, seed, false, isa, &cpu, &failed)) {
    std::fprintf(stderr, "the reference kernels run the graph; the vector kernels fail at %s\n",
                 failed);
    Finding("a graph the reference kernels run fails on the vector int8 kernels");
  }
  if (!Prepare(bytes, delegate, seed, false, isa, &delegated, &failed)) {
    std::fprintf(stderr, "the CPU kernels run the graph; the delegated graph fails at %s\n",
                 failed);
    Finding("an int8 graph the CPU kernels run fails with the delegate");
  }
  for (size_t i = 0; i < cpu.interpreter->outputs().size(); ++i) {
    const TfLiteTensor& expected = *reference.interpreter->output_tensor(i);
    const TfLiteTensor& fast = *cpu.interpreter->output_tensor(i);
    const TfLiteTensor& actual = *delegated.interpreter->output_tensor(i);
    if (!TfLiteIntArrayEqual(expected.dims, fast.dims) ||
        !TfLiteIntArrayEqual(expected.dims, actual.dims)) {
      Finding("output shapes differ");
    }
    if (std::memcmp(expected.data.raw, fast.data.raw, expected.bytes) != 0) {
      Finding("the vector int8 kernels differ from the reference kernels");
    }
    // One step, and the float32 rounding of a dequantised one (far below
    // 1e-4 steps).
    const double most = writer.output_steps()[i] * (1 + 1e-4);
    const size_t elements = expected.bytes / (expected.type == kTfLiteFloat32 ? 4 : 1);
    for (size_t k = 0; k < elements; ++k) {
      const double e = Element(fast, k), a = Element(actual, k);
      if (!(std::fabs(a - e) <= most)) {
        std::fprintf(stderr, "output %zu element %zu: CPU %.9g, delegate %.9g, step %.9g\n", i,
                     k, e, a, writer.output_steps()[i]);
        Finding("int8 results differ by more than one step");
      }
    }
  }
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
  if (provider.ConsumeBool()) {
    FuzzInt8Graph(&provider, seed, delegate);
  } else {
    FuzzFloatGraph(&provider, seed, delegate);
  }
  return 0;
}
