#ifndef TFLITE_KERNELS_CONV_TEST_UTIL_H_
#define TFLITE_KERNELS_CONV_TEST_UTIL_H_

// Test support for the convolution-like operators: tensors with
// pseudo-random values in float32, uint8 (one scale per tensor) or int8 (one
// filter scale per output channel), the expected outputs worked out from
// sums that each test computes with its own straightforward loops, and a
// resolver with the reference kernels.
//
// Each test computes, for every output element, the sum of centred input
// times centred filter values over the operator's window: the real values
// for float32, q - zero_point for the 8-bit types (integers, exact in a
// double). From those sums this file works out the expected outputs
// independently of the kernels: the bias, the float clamp of the fused
// activation, or the 8-bit rescaling (with the fixed-point multiplier whose
// arithmetic quantization_util_test checks by hand).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/register.h"
#include "tflite/mutable_op_resolver.h"
#include "tflite/testing/op_runner.h"

namespace tflite {
namespace testing {

// int8 filters have one scale per output channel, or one for all.
enum class Arithmetic { kFloat32, kUint8, kInt8, kInt8PerTensor };

inline const char* ArithmeticName(Arithmetic a) {
  switch (a) {
    case Arithmetic::kFloat32:
      return "float32";
    case Arithmetic::kUint8:
      return "uint8";
    case Arithmetic::kInt8:
      return "int8";
    case Arithmetic::kInt8PerTensor:
      return "int8 per-tensor";
  }
  return "?";
}

constexpr Arithmetic kAllArithmetic[] = {Arithmetic::kFloat32,
                                         Arithmetic::kUint8, Arithmetic::kInt8,
                                         Arithmetic::kInt8PerTensor};

// The builtin resolver with the reference kernels of the operators that
// have optimised ones.
inline const OpResolver& ReferenceResolver() {
  static const MutableOpResolver* resolver = [] {
    auto* r = new ops::builtin::BuiltinOpResolver();
    r->AddBuiltin(BuiltinOperator::CONV_2D,
                  ops::builtin::Register_CONV_2D_REF(), 1, 8);
    r->AddBuiltin(BuiltinOperator::DEPTHWISE_CONV_2D,
                  ops::builtin::Register_DEPTHWISE_CONV_2D_REF(), 1, 7);
    r->AddBuiltin(BuiltinOperator::FULLY_CONNECTED,
                  ops::builtin::Register_FULLY_CONNECTED_REF(), 1, 12);
    return r;
  }();
  return *resolver;
}

// The kernels a case runs on: the default (optimised) and the reference.
struct KernelChoice {
  const char* name;
  const OpResolver* resolver;  // null: the builtin resolver
};
inline std::vector<KernelChoice> AllKernels() {
  return {{"optimized", nullptr}, {"reference", &ReferenceResolver()}};
}

// The input, filter (or weights), optional bias and output of an operator,
// with the centred values the test's sums use.
struct ConvTensors {
  Arithmetic arithmetic;
  OpTensor input;
  OpTensor filter;
  OpTensor bias;  // shape empty: no bias
  OpTensor output;
  std::vector<double> centred_input;
  std::vector<double> centred_filter;
  int channels = 0;
  int channel_dimension = 0;
  TfLiteFusedActivation activation = kTfLiteActNone;
};

// Windows along an axis, from the definitions of the paddings: SAME covers
// every input position with a window start, VALID only whole windows.
inline int OutSize(Padding padding, int in, int filter, int stride,
                   int dilation) {
  const int extent = (filter - 1) * dilation + 1;
  return padding == Padding::SAME
             ? (in + stride - 1) / stride
             : static_cast<int>(std::ceil((in - extent + 1) / double(stride)));
}

// Padding before the input: half the total that centres the windows.
inline int PadBefore(int in, int out, int filter, int stride, int dilation) {
  return std::max(0, (out - 1) * stride + (filter - 1) * dilation + 1 - in) / 2;
}

inline int64_t Count(const std::vector<int>& shape) {
  int64_t n = 1;
  for (const int d : shape) n *= d;
  return n;
}

inline TensorType TypeOf(Arithmetic a) {
  return a == Arithmetic::kFloat32 ? TensorType::FLOAT32
         : a == Arithmetic::kUint8 ? TensorType::UINT8
                                   : TensorType::INT8;
}

// The filter's channel of flat element i.
inline int ChannelOf(const std::vector<int>& shape, int dimension, int64_t i) {
  int64_t inner = 1;
  for (size_t d = dimension + 1; d < shape.size(); ++d) inner *= shape[d];
  return static_cast<int>((i / inner) % shape[dimension]);
}

// Tensors with pseudo-random values from `seed`. 8-bit inputs and filters
// spread over their whole type; uint8 zero points are off-centre, per-channel
// int8 filter scales differ between channels.
inline ConvTensors MakeConvTensors(Arithmetic arithmetic,
                                   const std::vector<int>& input_shape,
                                   const std::vector<int>& filter_shape,
                                   int channel_dimension, bool with_bias,
                                   TfLiteFusedActivation activation,
                                   unsigned seed) {
  std::mt19937 rng(seed);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  const auto integer = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  ConvTensors t;
  t.arithmetic = arithmetic;
  t.activation = activation;
  t.channels = filter_shape[channel_dimension];
  t.channel_dimension = channel_dimension;
  const TensorType type = TypeOf(arithmetic);
  t.input.type = t.filter.type = t.output.type = type;
  t.input.shape = input_shape;
  t.filter.shape = filter_shape;
  t.filter.constant = true;
  const int64_t in_count = Count(input_shape);
  const int64_t filter_count = Count(filter_shape);
  if (arithmetic == Arithmetic::kFloat32) {
    for (int64_t i = 0; i < in_count; ++i) {
      t.input.values.push_back(static_cast<float>(uniform(-1, 1)));
    }
    for (int64_t i = 0; i < filter_count; ++i) {
      t.filter.values.push_back(static_cast<float>(uniform(-1, 1)));
    }
    t.centred_input = t.input.values;
    t.centred_filter = t.filter.values;
    if (with_bias) {
      t.bias.type = TensorType::FLOAT32;
      t.bias.shape = {t.channels};
      t.bias.constant = true;
      for (int c = 0; c < t.channels; ++c) {
        t.bias.values.push_back(static_cast<float>(uniform(-2, 2)));
      }
    }
    return t;
  }
  const bool is_uint8 = arithmetic == Arithmetic::kUint8;
  const int lo = is_uint8 ? 0 : -128;
  const int hi = is_uint8 ? 255 : 127;
  const int in_zero_point = is_uint8 ? 117 : -9;
  t.input.scales = {0.03f};
  t.input.zero_points = {in_zero_point};
  for (int64_t i = 0; i < in_count; ++i) {
    const int q = integer(lo, hi);
    t.input.values.push_back(q);
    t.centred_input.push_back(q - in_zero_point);
  }
  std::vector<float> filter_scales;
  std::vector<int> filter_zero_points;
  if (is_uint8) {
    filter_scales = {0.011f};
    filter_zero_points = {140};
    t.filter.scales = filter_scales;
    t.filter.zero_points = {140};
  } else if (arithmetic == Arithmetic::kInt8PerTensor) {
    filter_scales = {0.006f};
    filter_zero_points = {0};
    t.filter.scales = filter_scales;
    t.filter.zero_points = {0};
  } else {
    for (int c = 0; c < t.channels; ++c) {
      filter_scales.push_back(0.004f * static_cast<float>(1 + c % 4));
      filter_zero_points.push_back(0);
    }
    t.filter.scales = filter_scales;
    t.filter.zero_points.assign(t.channels, 0);
    t.filter.quantized_dimension = channel_dimension;
  }
  for (int64_t i = 0; i < filter_count; ++i) {
    const int c = ChannelOf(filter_shape, channel_dimension, i);
    const int q = integer(lo, hi);
    t.filter.values.push_back(q);
    t.centred_filter.push_back(
        q - filter_zero_points[filter_zero_points.size() == 1
                                   ? 0
                                   : static_cast<size_t>(c)]);
  }
  if (with_bias) {
    t.bias.type = TensorType::INT32;
    t.bias.shape = {t.channels};
    t.bias.constant = true;
    for (int c = 0; c < t.channels; ++c) {
      const float filter_scale =
          filter_scales[filter_scales.size() == 1 ? 0 : c];
      t.bias.scales.push_back(t.input.scales[0] * filter_scale);
      t.bias.zero_points.push_back(0);
      t.bias.values.push_back(integer(-3000, 3000));
    }
    if (filter_scales.size() == 1) {
      t.bias.scales.resize(1);
      t.bias.zero_points.resize(1);
    } else {
      t.bias.quantized_dimension = 0;
    }
  }
  return t;
}

// The filter scale of channel c as the kernels read it.
inline double FilterScale(const ConvTensors& t, int c) {
  return t.filter.scales.size() == 1 ? t.filter.scales[0] : t.filter.scales[c];
}

// Gives an 8-bit output a scale and zero point that cover the real results
// of `sums` (plus bias), so that the outputs spread over the type.
inline void ChooseOutputQuantization(ConvTensors* t,
                                     const std::vector<double>& sums) {
  if (t->arithmetic == Arithmetic::kFloat32) return;
  double low = 0.0;
  double high = 0.0;
  for (size_t i = 0; i < sums.size(); ++i) {
    const int c = static_cast<int>(i % t->channels);
    const double bias = t->bias.shape.empty() ? 0.0 : t->bias.values[c];
    const double real =
        (sums[i] + bias) * t->input.scales[0] * FilterScale(*t, c);
    low = std::min(low, real);
    high = std::max(high, real);
  }
  const float scale = static_cast<float>((high - low) / 255.0 + 1e-6);
  const int lo = t->arithmetic == Arithmetic::kUint8 ? 0 : -128;
  t->output.scales = {scale};
  t->output.zero_points = {lo +
                           static_cast<int64_t>(std::lround(-low / scale))};
}

// The quantised clamp of `activation`, worked out from its real range.
inline void QuantizedClamp(const ConvTensors& t, int32_t* min, int32_t* max) {
  const bool is_uint8 = t.arithmetic == Arithmetic::kUint8;
  *min = is_uint8 ? 0 : -128;
  *max = is_uint8 ? 255 : 127;
  const double scale = t.output.scales[0];
  const int64_t zero_point = t.output.zero_points[0];
  const auto q = [&](double real) {
    return zero_point + static_cast<int64_t>(std::round(real / scale));
  };
  double real_min = -INFINITY;
  double real_max = INFINITY;
  if (t.activation == kTfLiteActRelu) real_min = 0;
  if (t.activation == kTfLiteActRelu6) real_min = 0, real_max = 6;
  if (t.activation == kTfLiteActReluN1To1) real_min = -1, real_max = 1;
  if (std::isfinite(real_min))
    *min = static_cast<int32_t>(std::max<int64_t>(*min, q(real_min)));
  if (std::isfinite(real_max))
    *max = static_cast<int32_t>(std::min<int64_t>(*max, q(real_max)));
}

// Checks `result` against the outputs that `sums` (one per output element,
// channels innermost) and `abs_sums` (the sums of absolute products, for
// the float tolerance) give.
inline void ExpectOutputs(const ConvTensors& t, const OpResult& result,
                          const std::vector<double>& sums,
                          const std::vector<double>& abs_sums) {
  ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
  ASSERT_EQ(result.values.size(), sums.size());
  const bool has_bias = !t.bias.shape.empty();
  if (t.arithmetic == Arithmetic::kFloat32) {
    double low = -INFINITY;
    double high = INFINITY;
    if (t.activation == kTfLiteActRelu) low = 0;
    if (t.activation == kTfLiteActRelu6) low = 0, high = 6;
    if (t.activation == kTfLiteActReluN1To1) low = -1, high = 1;
    for (size_t i = 0; i < sums.size(); ++i) {
      const int c = static_cast<int>(i % t.channels);
      const double bias = has_bias ? t.bias.values[c] : 0.0;
      const double expected = std::min(std::max(sums[i] + bias, low), high);
      const double tolerance = 1e-5 * (abs_sums[i] + std::fabs(bias)) + 1e-6;
      ASSERT_NEAR(result.values[i], expected, tolerance) << "element " << i;
    }
    return;
  }
  int32_t act_min = 0;
  int32_t act_max = 0;
  QuantizedClamp(t, &act_min, &act_max);
  const double output_scale = t.output.scales[0];
  const int64_t output_zero_point = t.output.zero_points[0];
  for (size_t i = 0; i < sums.size(); ++i) {
    const int c = static_cast<int>(i % t.channels);
    const int64_t accumulator =
        static_cast<int64_t>(sums[i]) +
        (has_bias ? static_cast<int64_t>(t.bias.values[c]) : 0);
    const double real_multiplier = static_cast<double>(t.input.scales[0]) *
                                   FilterScale(t, c) / output_scale;
    const int64_t scaled = MultiplyByQuantizedMultiplier(
        static_cast<int32_t>(accumulator), QuantizeMultiplier(real_multiplier));
    const int64_t expected = std::min<int64_t>(
        std::max<int64_t>(scaled + output_zero_point, act_min), act_max);
    ASSERT_EQ(result.values[i], expected) << "element " << i;
  }
}

// Gives an 8-bit output its quantisation from `sums` (as
// ChooseOutputQuantization), then checks on each of `kernels` that
// run(resolver) gives `shape` and the outputs of `sums` (as ExpectOutputs).
template <typename Run>
void ExpectOutputsOnKernels(ConvTensors* t, const std::vector<double>& sums,
                            const std::vector<double>& abs_sums,
                            const std::vector<int>& shape,
                            const std::vector<KernelChoice>& kernels,
                            const Run& run) {
  ChooseOutputQuantization(t, sums);
  for (const KernelChoice& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    const OpResult result = run(kernel.resolver);
    EXPECT_EQ(result.shape, shape);
    ExpectOutputs(*t, result, sums, abs_sums);
  }
}

// A float32 tensor.
inline OpTensor Float(std::vector<int> shape, std::vector<double> values,
                      bool constant = false) {
  return Typed(TensorType::FLOAT32, std::move(shape), std::move(values),
               constant);
}

// A node that an operator with options of type Options refuses, and a part
// of the message that it reports.
template <typename Options, typename Tensor = OpTensor>
struct RefusalCase {
  const char* name;
  std::vector<Tensor> inputs;
  Options options;
  const char* message;
};

// Checks that run(inputs, options) fails with its message for every case.
template <typename Options, typename Tensor, size_t N, typename Run>
void ExpectRefusals(const RefusalCase<Options, Tensor> (&cases)[N],
                    const Run& run) {
  for (const RefusalCase<Options, Tensor>& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.inputs, c.options);
    EXPECT_EQ(result.status, kTfLiteError);
    EXPECT_THAT(result.errors, ::testing::HasSubstr(c.message));
  }
}

// The inputs of the operator: input, filter and the bias when there is one.
inline std::vector<OpTensor> Inputs(const ConvTensors& t) {
  std::vector<OpTensor> inputs = {t.input, t.filter};
  if (!t.bias.shape.empty()) inputs.push_back(t.bias);
  return inputs;
}

inline ActivationFunctionType SchemaActivation(TfLiteFusedActivation a) {
  switch (a) {
    case kTfLiteActRelu:
      return ActivationFunctionType::RELU;
    case kTfLiteActReluN1To1:
      return ActivationFunctionType::RELU_N1_TO_1;
    case kTfLiteActRelu6:
      return ActivationFunctionType::RELU6;
    default:
      return ActivationFunctionType::NONE;
  }
}

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_KERNELS_CONV_TEST_UTIL_H_
