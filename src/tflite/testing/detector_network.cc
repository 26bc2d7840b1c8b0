/*
 * Builds a small detector-shaped network from one seed in two forms: a float32 model and a uint8
 * model quantised from it. Layers produces the operator list with pseudo-random weights. Calibrate
 * emits a float copy that exposes every intermediate tensor, runs it once on the input through
 * FloatOutputRanges, and keeps each tensor's min and max. Emit then writes the final float model
 * and, from those ranges, the uint8 one. All three share the fixed network tensor ids 0 to
 * kTensors - 1, where 0 is the input and kTensors - 1 is the output.
 */
#include "tflite/testing/detector_network.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace testing {
namespace {

// One operator of the network, on network tensor ids.
struct Layer {
  enum Kind { kConv, kDepthwise, kReshape, kConcat, kLogistic };
  Kind kind = kConv;
  // Network tensor ids this layer reads; the concat layer has two, every other layer has one.
  std::vector<int> inputs;
  // Each layer writes its own tensor id, and Emit uses that id to index both the quantisation
  // specs and the calibrated ranges.
  int output = 0;
  // Convolutions.
  int kernel = 1;
  int stride = 1;
  // For depthwise layers in_channels equals out_channels, and the weights carry no input
  // dimension.
  int in_channels = 0;
  int out_channels = 0;
  ActivationFunctionType activation = ActivationFunctionType::NONE;
  std::vector<float> weights;  // OHWI, or [1, h, w, channels] for depthwise
  std::vector<float> bias;
};

// A layer without weights; it is used as is for reshape, concat and logistic, and as the starting
// point of every convolution layer.
Layer Plain(Layer::Kind kind, std::vector<int> inputs, int output) {
  Layer layer;
  layer.kind = kind;
  layer.inputs = std::move(inputs);
  layer.output = output;
  return layer;
}

// Tensor 0 is the input, 1 to 10 are the layer outputs in layer order, and 11 is the logistic
// output; Layers must keep to these ids.
constexpr int kInput = 0;
constexpr int kTensors = 12;
constexpr int kOutput = kTensors - 1;
// Byte q stands for (q - 128) * 2/255, so 0 maps to about -1.004 and 255 to about 0.996.
constexpr float kInputScale = 2.0f / 255;
constexpr int kInputZeroPoint = 128;

// One generator draws every weight and bias in layer order. The same seed therefore gives the same
// network, while inserting or reordering a layer changes the values of every later one.
std::vector<Layer> Layers(unsigned seed) {
  std::mt19937 rng(seed);
  const auto conv = [&](Layer::Kind kind, int input, int output, int kernel,
                        int stride, int in_channels, int out_channels,
                        ActivationFunctionType activation) {
    Layer layer = Plain(kind, {input}, output);
    layer.kernel = kernel;
    layer.stride = stride;
    layer.in_channels = in_channels;
    layer.out_channels = out_channels;
    layer.activation = activation;
    // Depthwise filters see one input channel each, so their fan-in is only kernel * kernel.
    const int fan_in =
        kernel * kernel * (kind == Layer::kDepthwise ? 1 : in_channels);
    // The score heads get larger weights, so that the scores spread.
    const double gain = activation == ActivationFunctionType::NONE ? 3.0 : 1.5;
    // Example: the first 3x3 convolution over 3 channels has fan_in 27, so bound is 1.5/sqrt(27),
    // about 0.29. The 3x3 head over 24 channels has fan_in 216, so bound is 3/sqrt(216), about
    // 0.20.
    const double bound = gain / std::sqrt(static_cast<double>(fan_in));
    std::uniform_real_distribution<double> weight(-bound, bound);
    std::uniform_real_distribution<double> bias(-0.2, 0.2);
    // Matches the filter shape Emit writes: k*k*in*out for convolutions (OHWI) and k*k*out for
    // depthwise ([1, k, k, out]).
    const int count = kernel * kernel * out_channels *
                      (kind == Layer::kDepthwise ? 1 : in_channels);
    for (int i = 0; i < count; ++i) {
      layer.weights.push_back(static_cast<float>(weight(rng)));
    }
    for (int i = 0; i < out_channels; ++i) {
      layer.bias.push_back(static_cast<float>(bias(rng)));
    }
    return layer;
  };
  const auto relu6 = ActivationFunctionType::RELU6;
  const auto none = ActivationFunctionType::NONE;
  // Each layer's input must be an earlier layer's output, because Emit assigns quantisation in
  // this order and reads the input's scale for the bias. The stride-2 layers writing tensors 1 and
  // 4 leave tensor 3 at half and tensor 5 at quarter resolution. Each head gives 2 values per
  // position, so a 64x64 input yields 2*32*32 + 2*16*16 = 2560 anchors.
  return {
      conv(Layer::kConv, kInput, 1, 3, 2, 3, 8, relu6),
      conv(Layer::kDepthwise, 1, 2, 3, 1, 8, 8, relu6),
      conv(Layer::kConv, 2, 3, 1, 1, 8, 16, relu6),
      conv(Layer::kDepthwise, 3, 4, 3, 2, 16, 16, relu6),
      conv(Layer::kConv, 4, 5, 1, 1, 16, 24, relu6),
      conv(Layer::kConv, 3, 6, 1, 1, 16, 2, none),
      conv(Layer::kConv, 5, 7, 3, 1, 24, 2, none),
      Plain(Layer::kReshape, {6}, 8),
      Plain(Layer::kReshape, {7}, 9),
      Plain(Layer::kConcat, {8, 9}, 10),
      Plain(Layer::kLogistic, {10}, kOutput),
  };
}

// Real range [low, high] of each network tensor.
struct Range {
  float low = 0.0f;
  float high = 0.0f;
};

// Per-tensor parameters: one scale, one zero point, quantized dimension 0.
QuantizationSpec Quantization(float scale, int zero_point) {
  return {{scale}, {zero_point}, 0};
}

// uint8 quantisation over [low, high] widened to hold 0.
QuantizationSpec Uint8Over(float low, float high) {
  // Widening keeps real 0 exactly representable as the zero point. Example: [-1, 3] gives scale
  // 4/255 (about 0.0157) and zero point lround(63.75) = 64.
  low = std::min(low, 0.0f);
  high = std::max(high, 0.0f);
  // A range that collapses to a point, such as all-zero values, gets a tiny width, so the scale is
  // never zero and the division below is defined.
  if (high - low < 1e-6f) high = low + 1e-6f;
  const float scale = (high - low) / 255;
  const long zero_point = std::lround(-low / scale);
  // With low <= 0 <= high, -low/scale lies in [0, 255], so the clamp only absorbs rounding.
  return Quantization(scale,
                      static_cast<int>(std::clamp(zero_point, 0L, 255L)));
}

// Rounds to the nearest step and saturates. With scale 4/255 and zero point 64, 1.0 becomes
// lround(63.75) + 64 = 128, while 5.0 gives 319 + 64 and clamps to 255.
uint8_t QuantizeUint8(float value, const QuantizationSpec& q) {
  const long v = std::lround(value / q.scales[0]) + q.zero_points[0];
  return static_cast<uint8_t>(std::clamp(v, 0L, 255L));
}

// Writes the network as a model: float32 when `ranges` is empty, else
// uint8 quantised with them. With `all_outputs` every tensor after the input
// is a graph output (for calibration); else only the last one.
std::string Emit(const std::vector<Layer>& layers,
                 const std::vector<int>& input_shape,
                 const std::vector<Range>& ranges, bool all_outputs) {
  // An empty ranges vector requests the float model.
  const bool quantized = !ranges.empty();
  ModelBuilder builder;
  auto& fbb = builder.fbb();
  // One spec per network tensor. They are filled only in quantised mode; in float mode they stay
  // default and are not attached.
  std::vector<QuantizationSpec> quantization(kTensors);
  if (quantized) {
    // The input keeps the fixed quantisation that uint8_input was made with rather than a
    // calibrated range, so ranges[0] is never read.
    quantization[kInput] = Quantization(kInputScale, kInputZeroPoint);
    for (const Layer& layer : layers) {
      const Range r = ranges[layer.output];
      switch (layer.kind) {
        case Layer::kReshape:
          // A reshape copies its input's parameters so the bytes pass through unchanged; this
          // needs the input's spec to be set earlier in the loop.
          quantization[layer.output] = quantization[layer.inputs[0]];
          break;
        case Layer::kLogistic:
          // Fixed steps of 1/256 from 0 cover the logistic's [0, 1) output and match the
          // output_scale and output_zero_point that BuildDetectorNetwork reports.
          quantization[layer.output] = Quantization(1.0f / 256, 0);
          break;
        default:
          quantization[layer.output] = Uint8Over(r.low, r.high);
      }
    }
  }
  const TensorType type = quantized ? TensorType::UINT8 : TensorType::FLOAT32;
  std::vector<int> tensors(kTensors);
  // Only the input gets a shape. Every other activation tensor is declared with an empty shape on
  // buffer 0, so its size is set when the interpreter prepares the operators.
  for (int t = 0; t < kTensors; ++t) {
    tensors[t] = builder.AddTensor(
        type, t == kInput ? input_shape : std::vector<int>{},
        "t" + std::to_string(t), 0, quantized ? &quantization[t] : nullptr);
  }
  const int conv_code = builder.AddOperatorCode(BuiltinOperator::CONV_2D, 3);
  const int depthwise_code =
      builder.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D, 2);
  const int reshape_code = builder.AddOperatorCode(BuiltinOperator::RESHAPE);
  const int concat_code =
      builder.AddOperatorCode(BuiltinOperator::CONCATENATION);
  const int logistic_code = builder.AddOperatorCode(BuiltinOperator::LOGISTIC);
  for (const Layer& layer : layers) {
    std::vector<int> inputs;
    for (const int t : layer.inputs) inputs.push_back(tensors[t]);
    const int output = tensors[layer.output];
    switch (layer.kind) {
      case Layer::kConv:
      case Layer::kDepthwise: {
        const bool depthwise = layer.kind == Layer::kDepthwise;
        const std::vector<int> filter_shape =
            depthwise ? std::vector<int>{1, layer.kernel, layer.kernel,
                                         layer.out_channels}
                      : std::vector<int>{layer.out_channels, layer.kernel,
                                         layer.kernel, layer.in_channels};
        if (quantized) {
          // Each layer's weights are quantised over their own min and max, widened by Uint8Over to
          // hold 0.
          const auto [low, high] =
              std::minmax_element(layer.weights.begin(), layer.weights.end());
          const QuantizationSpec wq = Uint8Over(*low, *high);
          std::vector<uint8_t> weights;
          for (const float w : layer.weights) {
            weights.push_back(QuantizeUint8(w, wq));
          }
          // Bias scale is input scale times weight scale, with zero point 0, so the int32 bias
          // adds straight to the integer accumulator. For example, input scale 2/255 and weight
          // scale 0.002 give a step of about 1.57e-5.
          const float bias_scale =
              quantization[layer.inputs[0]].scales[0] * wq.scales[0];
          std::vector<int32_t> bias;
          for (const float b : layer.bias) {
            bias.push_back(static_cast<int32_t>(std::lround(b / bias_scale)));
          }
          const QuantizationSpec bq = Quantization(bias_scale, 0);
          // Filter and bias follow the activation input, giving the operand order input, filter,
          // bias.
          inputs.push_back(builder.AddTensor(TensorType::UINT8, filter_shape,
                                             "", builder.AddBuffer(weights),
                                             &wq));
          inputs.push_back(builder.AddTensor(TensorType::INT32,
                                             {layer.out_channels}, "",
                                             builder.AddBuffer(bias), &bq));
        } else {
          // Float mode writes the same values as constant float32 tensors on new buffers.
          inputs.push_back(builder.AddConstTensor(TensorType::FLOAT32,
                                                  filter_shape, layer.weights));
          inputs.push_back(builder.AddConstTensor(
              TensorType::FLOAT32, {layer.out_channels}, layer.bias));
        }
        if (depthwise) {
          // SAME padding, the layer's stride in both directions, and depth multiplier 1.
          builder.AddOperator(
              depthwise_code, inputs, {output},
              BuiltinOptions::DepthwiseConv2DOptions,
              CreateDepthwiseConv2DOptions(fbb, Padding::SAME, layer.stride,
                                           layer.stride, 1, layer.activation)
                  .Union());
        } else {
          builder.AddOperator(
              conv_code, inputs, {output}, BuiltinOptions::Conv2DOptions,
              CreateConv2DOptions(fbb, Padding::SAME, layer.stride,
                                  layer.stride, layer.activation)
                  .Union());
        }
        break;
      }
      case Layer::kReshape:
        // Flattens a head's [1, h, w, 2] map to [1, h*w*2, 1]; the -1 takes the anchor count.
        builder.AddOperator(
            reshape_code, inputs, {output}, BuiltinOptions::ReshapeOptions,
            CreateReshapeOptions(fbb,
                                 fbb.CreateVector(std::vector<int>{1, -1, 1}))
                .Union());
        break;
      case Layer::kConcat:
        // Axis 1 joins the two heads' anchors, with tensor 8 first.
        builder.AddOperator(concat_code, inputs, {output},
                            BuiltinOptions::ConcatenationOptions,
                            CreateConcatenationOptions(fbb, 1).Union());
        break;
      case Layer::kLogistic:
        builder.AddOperator(logistic_code, inputs, {output});
        break;
    }
  }
  builder.SetInputs({tensors[kInput]});
  // The first graph output is always the final tensor. With all_outputs, tensors 1 to 10 follow in
  // id order, which is the order Calibrate decodes.
  std::vector<int> outputs = {tensors[kOutput]};
  if (all_outputs) {
    for (int t = kInput + 1; t < kOutput; ++t) outputs.push_back(tensors[t]);
  }
  builder.SetOutputs(outputs);
  return builder.Build();
}

// The range of every tensor when the float model runs on `input`; empty
// when the run fails.
std::vector<Range> Calibrate(const std::vector<Layer>& layers,
                             const std::vector<int>& input_shape,
                             const std::vector<float>& input) {
  // The float model with every intermediate tensor as an output, run once on the input.
  const std::vector<std::pair<float, float>> outputs =
      FloatOutputRanges(Emit(layers, input_shape, {}, true), input);
  // Any load, allocation or run failure comes back as empty and is passed on.
  if (outputs.empty()) return {};
  std::vector<Range> ranges(kTensors);
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Output i is network tensor kOutput first, then 1, 2, ...
    const int network_tensor = i == 0 ? kOutput : static_cast<int>(i);
    ranges[network_tensor] = {outputs[i].first, outputs[i].second};
  }
  return ranges;
}

}  // namespace

// The input bytes come from a generator seeded like the one inside Layers but separate from it, so
// input and weights do not consume each other's draws.
DetectorNetwork BuildDetectorNetwork(int height, int width, unsigned seed) {
  DetectorNetwork network;
  network.input_shape = {1, height, width, 3};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  // Element count in 64 bits, so the product of height, width and 3 cannot overflow int.
  const int64_t count = int64_t{height} * width * 3;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t q = static_cast<uint8_t>(byte(rng));
    network.uint8_input.push_back(q);
    // Each float is the value its byte stands for under the input quantisation, so both models see
    // the same real input.
    network.float_input.push_back(kInputScale * (q - kInputZeroPoint));
  }
  const std::vector<Layer> layers = Layers(seed);
  const std::vector<Range> ranges =
      Calibrate(layers, network.input_shape, network.float_input);
  // When calibration fails, the inputs are still filled, but both models stay empty and
  // output_scale stays 0.
  if (ranges.empty()) return network;
  network.float_model = Emit(layers, network.input_shape, {}, false);
  // The float model is emitted again without the extra outputs. The uint8 one reuses the same
  // layers and weights with the calibrated ranges.
  network.uint8_model = Emit(layers, network.input_shape, ranges, false);
  network.output_scale = 1.0f / 256;
  network.output_zero_point = 0;
  return network;
}

}  // namespace testing
}  // namespace tflite
