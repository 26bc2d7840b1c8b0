/*
 * Generates a pseudo-random convolution network and writes it both as a float32 model and as its
 * int8 quantised counterpart. Layers builds the network as plain data: one Layer per convolution,
 * each reading one numbered network tensor and writing the next, plus the list of head tensors.
 * Calibrate writes a float model that exposes every tensor as an output, runs it on the input and
 * maps the per-output ranges back to tensor indices. Emit turns the same Network into a model
 * through ModelBuilder. BuildConvStack runs these in that order, because the int8 model needs the
 * ranges Calibrate returns.
 */
#include "tflite/testing/conv_stack.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace testing {
// A namespace of its own: the folder's sources are built as one.
namespace conv_stack {
namespace {

// One input step: an int8 value q stands for q * 2/255, so -128 to 127 covers about -1.004 to
// 0.996.
constexpr float kInputScale = 2.0f / 255;

// A convolution of the stack, between network tensors (0 is the input).
struct Layer {
  bool depthwise = false;
  // Network tensor indices; Layers sets output to the next free index, so layer i always writes
  // tensor i + 1.
  int input = 0;
  int output = 0;
  int kernel = 1;
  int stride = 1;
  int in_channels = 0;
  int out_channels = 0;
  bool relu6 = true;
  // [out, kernel, kernel, in], or [1, kernel, kernel, channels] for
  // depthwise.
  std::vector<float> weights;
  std::vector<float> bias;
};

struct Network {
  std::vector<Layer> layers;
  // The count of network tensors so far; it starts at 1 for the input, and each added layer claims
  // the next index.
  int tensors = 1;
  // The network tensors of the head outputs, in order.
  std::vector<int> heads;
};

Network Layers(int channel_divisor, unsigned seed) {
  std::mt19937 rng(seed);
  Network network;
  const auto add = [&](bool depthwise, int input, int in_channels,
                       int out_channels, int kernel, int stride, bool relu6) {
    Layer layer;
    layer.depthwise = depthwise;
    layer.input = input;
    layer.output = network.tensors++;
    layer.kernel = kernel;
    layer.stride = stride;
    layer.in_channels = in_channels;
    layer.out_channels = out_channels;
    layer.relu6 = relu6;
    // Inputs per output value: a depthwise filter sees one channel, so its 3x3 fan-in is 9, while
    // the stem's 3x3 over 3 channels gives 27 and a bound of sqrt(6)/sqrt(27), about 0.47.
    const int fan_in = kernel * kernel * (depthwise ? 1 : in_channels);
    // ReLU layers keep their activations' spread (He's uniform bound); the
    // heads give outputs of about unit size.
    const double bound = (relu6 ? std::sqrt(6.0) : 1.0) / std::sqrt(fan_in);
    std::uniform_real_distribution<double> weight(-bound, bound);
    // Biases lean positive, in [-0.1, 0.2). One is drawn per output channel after all the layer's
    // weights, so this draw order fixes every value for a given seed.
    std::uniform_real_distribution<double> bias(-0.1, 0.2);
    // Depthwise layers have in_channels equal to out_channels, so k*k*out weights fill the [1, k,
    // k, channels] filter.
    const int count =
        kernel * kernel * out_channels * (depthwise ? 1 : in_channels);
    for (int i = 0; i < count; ++i) {
      layer.weights.push_back(static_cast<float>(weight(rng)));
    }
    for (int i = 0; i < out_channels; ++i) {
      layer.bias.push_back(static_cast<float>(bias(rng)));
    }
    network.layers.push_back(std::move(layer));
    // The new tensor's index, which callers chain as the next layer's input.
    return network.tensors - 1;
  };
  const auto width = [&](int channels) {
    // Never below 1, so a large divisor still leaves one channel; with divisor 4 the stem's 32
    // becomes 8.
    return std::max(1, channels / channel_divisor);
  };
  int channels = width(32);
  // The stem reads the 3-channel input tensor 0 at stride 2.
  int t = add(false, 0, 3, channels, 3, 2, true);
  const int pointwise[13] = {64,  128, 128, 256, 256,  512, 512,
                             512, 512, 512, 512, 1024, 1024};
  int features[4] = {0, 0, 0, 0};
  // Each block adds a depthwise layer that keeps the channel count, then a 1x1 layer that changes
  // it to the table's width.
  for (int block = 1; block <= 13; ++block) {
    const bool strided =
        block == 2 || block == 4 || block == 6 || block == 12;
    t = add(true, t, channels, channels, 3, strided ? 2 : 1, true);
    const int out = width(pointwise[block - 1]);
    t = add(false, t, channels, out, 1, 1, true);
    channels = out;
    // The first feature map is block 11's pointwise output, with width(512) channels; the second
    // is block 13's.
    if (block == 11) features[0] = t;
  }
  features[1] = t;
  const int extra[4] = {256, 512, 128, 256};
  for (int i = 0; i < 4; ++i) {
    const int out = width(extra[i]);
    // Even extras are 1x1 at stride 1 and odd ones 3x3 at stride 2; the second and fourth outputs
    // become the last two feature maps.
    t = add(false, t, channels, out, i % 2 == 0 ? 1 : 3, i % 2 == 0 ? 1 : 2,
            true);
    channels = out;
    if (i == 1) features[2] = t;
  }
  features[3] = t;
  // Each feature map gets two linear 1x1 heads, pushed onto heads in this order: one of 16
  // channels per anchor, then one of a single channel per anchor.
  const int anchors[4] = {3, 6, 6, 6};
  for (int f = 0; f < 4; ++f) {
    // Layer i writes tensor i + 1, so the layer that produced features[f] sits at index
    // features[f] - 1.
    const int in_channels = network.layers[features[f] - 1].out_channels;
    network.heads.push_back(
        add(false, features[f], in_channels, 16 * anchors[f], 1, 1, false));
    network.heads.push_back(
        add(false, features[f], in_channels, anchors[f], 1, 1, false));
  }
  return network;
}

struct Range {
  float low = 0.0f;
  float high = 0.0f;
};

QuantizationSpec PerTensor(float scale, int zero_point) {
  return {{scale}, {zero_point}, 0};
}

// Asymmetric int8 quantisation over [low, high] widened to hold 0.
QuantizationSpec Int8Over(const Range& range) {
  // Zero must be representable, so the range always includes it: [0.5, 3] becomes [0, 3], giving
  // scale 3/255 and zero point -128; [-1, 3] gives scale 4/255 and -low/scale = 63.75, which
  // rounds to 64 for a zero point of -64.
  const float low = std::min(range.low, 0.0f);
  float high = std::max(range.high, 0.0f);
  // A range of all zeros would give a scale of 0 and a division by zero below; this width floor
  // keeps the scale positive.
  if (high - low < 1e-6f) high = low + 1e-6f;
  const float scale = (high - low) / 255;
  const long zero_point = -128 + std::lround(-low / scale);
  return PerTensor(scale, static_cast<int>(std::clamp(zero_point, -128L, 127L)));
}

// The weights of `layer` quantised symmetrically per output channel, with
// their scales in `spec`.
std::vector<int8_t> QuantizeWeights(const Layer& layer,
                                    QuantizationSpec* spec) {
  const int channels = layer.out_channels;
  // Weights per output channel, e.g. 3*3*8 = 72 for a 3x3 convolution over 8 input channels.
  const size_t taps = layer.weights.size() / channels;
  // Channel c of weight i: the first dimension, or the last for depthwise.
  const auto channel = [&](size_t i) {
    // Conv weights are laid out [out, k, k, in], so each run of taps values is one channel;
    // depthwise weights are [1, k, k, channels], so the channel cycles with the index.
    return static_cast<int>(layer.depthwise ? i % channels : i / taps);
  };
  std::vector<float> largest(channels, 0.0f);
  for (size_t i = 0; i < layer.weights.size(); ++i) {
    largest[channel(i)] =
        std::max(largest[channel(i)], std::fabs(layer.weights[i]));
  }
  spec->scales.clear();
  for (const float value : largest) {
    // The symmetric scale maps the channel's largest magnitude to 127; an all-zero channel gets 1
    // so the division below stays defined.
    spec->scales.push_back(value > 0.0f ? value / 127 : 1.0f);
  }
  spec->zero_points.assign(channels, 0);
  // The filter dimension the per-channel scales follow, matching the layout that channel()
  // assumes.
  spec->quantized_dimension = layer.depthwise ? 3 : 0;
  std::vector<int8_t> weights;
  for (size_t i = 0; i < layer.weights.size(); ++i) {
    // With a largest magnitude of 0.5 the scale is 0.5/127, so -0.25 becomes -63.5, which lround
    // takes to -64; the clamp keeps the range symmetric, so -128 is never used.
    const long q = std::lround(layer.weights[i] / spec->scales[channel(i)]);
    weights.push_back(static_cast<int8_t>(std::clamp(q, -127L, 127L)));
  }
  return weights;
}

// Writes the network as a model: float32 when `ranges` is empty, else int8
// quantised with them, between uint8 input and outputs. With `all_outputs`
// every network tensor after the input is a graph output too (for
// calibration), after the heads.
std::string Emit(const Network& network, const std::vector<int>& input_shape,
                 const std::vector<Range>& ranges, bool all_outputs) {
  const bool quantized = !ranges.empty();
  ModelBuilder builder;
  auto& fbb = builder.fbb();
  // One spec per network tensor, left at its default in a float model.
  std::vector<QuantizationSpec> quantization(network.tensors);
  if (quantized) {
    // The int8 input uses the input scale with zero point 0, which matches the uint8 pixels' zero
    // point of 128 after the QUANTIZE.
    quantization[0] = PerTensor(kInputScale, 0);
    for (int t = 1; t < network.tensors; ++t) {
      // ranges needs an entry for every network tensor; Int8Over widens each one to include zero.
      quantization[t] = Int8Over(ranges[t]);
    }
  }
  const TensorType type = quantized ? TensorType::INT8 : TensorType::FLOAT32;
  std::vector<int> tensors(network.tensors);
  for (int t = 0; t < network.tensors; ++t) {
    // Only the input gets a shape; the other network tensors are named t1, t2 and so on after
    // their index.
    tensors[t] = builder.AddTensor(
        type, t == 0 ? input_shape : std::vector<int>{},
        "t" + std::to_string(t), 0, quantized ? &quantization[t] : nullptr);
  }
  const int conv_code = builder.AddOperatorCode(BuiltinOperator::CONV_2D, 3);
  const int depthwise_code =
      builder.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D, 3);
  const int pad_code = builder.AddOperatorCode(BuiltinOperator::PAD, 2);
  // The paddings are (before, after) pairs for N, H, W and C: two rows after H and two columns
  // after W, and none elsewhere.
  const int bottom_right = builder.AddConstTensor(
      TensorType::INT32, {4, 2}, std::vector<int32_t>{0, 0, 0, 2, 0, 2, 0, 0});
  // uint8 outside, int8 inside: the same values, the zero point moved by 128.
  const int quantize_code =
      quantized ? builder.AddOperatorCode(BuiltinOperator::QUANTIZE) : -1;
  const auto add_quantize = [&](int from, int to) {
    builder.AddOperator(quantize_code, {from}, {to},
                        BuiltinOptions::QuantizeOptions,
                        CreateQuantizeOptions(fbb).Union());
  };
  if (quantized) {
    // A uint8 value u stands for (u - 128) * scale, the same number as the int8 value u - 128 with
    // zero point 0.
    const QuantizationSpec pixels = PerTensor(kInputScale, 128);
    const int input =
        builder.AddTensor(TensorType::UINT8, input_shape, "pixels", 0, &pixels);
    add_quantize(input, tensors[0]);
    builder.SetInputs({input});
  } else {
    builder.SetInputs({tensors[0]});
  }
  for (const Layer& layer : network.layers) {
    int input = tensors[layer.input];
    const QuantizationSpec& in_q = quantization[layer.input];
    // Stride-2 layers read an explicitly padded copy of their input with VALID padding, while
    // every other layer uses SAME; the padded tensor keeps the input's quantisation.
    if (layer.stride == 2) {
      const int padded = builder.AddTensor(type, {}, "", 0,
                                           quantized ? &in_q : nullptr);
      builder.AddOperator(pad_code, {input, bottom_right}, {padded},
                          BuiltinOptions::PadOptions,
                          CreatePadOptions(fbb).Union());
      input = padded;
    }
    std::vector<int> inputs = {input};
    const std::vector<int> filter_shape =
        layer.depthwise
            ? std::vector<int>{1, layer.kernel, layer.kernel,
                               layer.out_channels}
            : std::vector<int>{layer.out_channels, layer.kernel, layer.kernel,
                               layer.in_channels};
    if (quantized) {
      QuantizationSpec wq;
      const std::vector<int8_t> weights = QuantizeWeights(layer, &wq);
      QuantizationSpec bq;
      std::vector<int32_t> bias;
      for (int c = 0; c < layer.out_channels; ++c) {
        // The bias scale must be the input scale times the weight scale, with zero point 0, so the
        // bias adds straight to the int32 accumulator. Scales of 0.0078 and 0.004 give 3.12e-5,
        // and a bias of 0.1 then becomes 3205.
        const double scale = double{in_q.scales[0]} * wq.scales[c];
        bq.scales.push_back(static_cast<float>(scale));
        bq.zero_points.push_back(0);
        bias.push_back(static_cast<int32_t>(std::lround(layer.bias[c] / scale)));
      }
      inputs.push_back(builder.AddTensor(TensorType::INT8, filter_shape, "",
                                         builder.AddBuffer(weights), &wq));
      inputs.push_back(builder.AddTensor(TensorType::INT32,
                                         {layer.out_channels}, "",
                                         builder.AddBuffer(bias), &bq));
    } else {
      inputs.push_back(builder.AddConstTensor(TensorType::FLOAT32,
                                              filter_shape, layer.weights));
      inputs.push_back(builder.AddConstTensor(
          TensorType::FLOAT32, {layer.out_channels}, layer.bias));
    }
    const Padding padding = layer.stride == 2 ? Padding::VALID : Padding::SAME;
    const ActivationFunctionType activation =
        layer.relu6 ? ActivationFunctionType::RELU6
                    : ActivationFunctionType::NONE;
    if (layer.depthwise) {
      // Depth multiplier 1, since depthwise layers keep the channel count.
      builder.AddOperator(
          depthwise_code, inputs, {tensors[layer.output]},
          BuiltinOptions::DepthwiseConv2DOptions,
          CreateDepthwiseConv2DOptions(fbb, padding, layer.stride,
                                       layer.stride, 1, activation)
              .Union());
    } else {
      builder.AddOperator(
          conv_code, inputs, {tensors[layer.output]},
          BuiltinOptions::Conv2DOptions,
          CreateConv2DOptions(fbb, padding, layer.stride, layer.stride,
                              activation)
              .Union());
    }
  }
  std::vector<int> outputs;
  if (quantized) {
    for (const int head : network.heads) {
      const QuantizationSpec& q = quantization[head];
      // The uint8 outputs carry the same values as the int8 heads: the same scale with the zero
      // point moved up by 128, so -128 becomes 0.
      const QuantizationSpec unsigned_q =
          PerTensor(q.scales[0], static_cast<int>(q.zero_points[0]) + 128);
      outputs.push_back(builder.AddTensor(TensorType::UINT8, {}, "", 0,
                                          &unsigned_q));
      add_quantize(tensors[head], outputs.back());
    }
  } else {
    for (const int head : network.heads) outputs.push_back(tensors[head]);
  }
  // Extra outputs follow the heads in tensor order, skipping heads so that no tensor appears
  // twice. Calibrate rebuilds exactly this order, so the two must change together.
  if (all_outputs) {
    for (int t = 1; t < network.tensors; ++t) {
      if (std::find(network.heads.begin(), network.heads.end(), t) ==
          network.heads.end()) {
        outputs.push_back(tensors[t]);
      }
    }
  }
  builder.SetOutputs(outputs);
  return builder.Build();
}

// The range of every network tensor when the float model runs on `input`;
// empty when the run fails.
std::vector<Range> Calibrate(const Network& network,
                             const std::vector<int>& input_shape,
                             const std::vector<float>& input) {
  // Each output's pair is taken as that tensor's low and high over the run.
  const std::vector<std::pair<float, float>> outputs =
      FloatOutputRanges(Emit(network, input_shape, {}, true), input);
  if (outputs.empty()) return {};
  // Outputs name the heads first, then the other tensors in order.
  std::vector<int> order = network.heads;
  for (int t = 1; t < network.tensors; ++t) {
    if (std::find(order.begin(), order.end(), t) == order.end()) {
      order.push_back(t);
    }
  }
  // Entry 0, the input, stays {0, 0}; Emit never reads it, because the input uses the fixed input
  // scale.
  std::vector<Range> ranges(network.tensors);
  // Tensors beyond the returned outputs keep {0, 0}, which Int8Over widens to its minimum width.
  for (size_t i = 0; i < order.size() && i < outputs.size(); ++i) {
    ranges[order[i]] = {outputs[i].first, outputs[i].second};
  }
  return ranges;
}

}  // namespace
}  // namespace conv_stack

ConvStack BuildConvStack(int height, int width, int channel_divisor,
                         unsigned seed) {
  ConvStack stack;
  stack.input_shape = {1, height, width, 3};
  std::mt19937 rng(seed);
  // One int8 draw per value gives both inputs: the uint8 value q + 128 and the float q * 2/255
  // stand for the same number.
  std::uniform_int_distribution<int> value(-128, 127);
  // 64-bit, so that a large height times width cannot overflow int.
  const int64_t count = int64_t{height} * width * 3;
  for (int64_t i = 0; i < count; ++i) {
    const auto q = static_cast<int8_t>(value(rng));
    stack.uint8_input.push_back(static_cast<uint8_t>(q + 128));
    stack.float_input.push_back(conv_stack::kInputScale * q);
  }
  // The same seed feeds the weights' own generator, so one seed fixes both the input and the
  // model.
  const conv_stack::Network network = conv_stack::Layers(channel_divisor, seed);
  const std::vector<conv_stack::Range> ranges =
      conv_stack::Calibrate(network, stack.input_shape, stack.float_input);
  // When calibration fails, both model strings stay empty.
  if (ranges.empty()) return stack;
  // Emitted without the calibration outputs, so both models give only the eight heads.
  stack.float_model = conv_stack::Emit(network, stack.input_shape, {}, false);
  stack.int8_model = conv_stack::Emit(network, stack.input_shape, ranges, false);
  return stack;
}

}  // namespace testing
}  // namespace tflite
