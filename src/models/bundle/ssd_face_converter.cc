#include "models/bundle/ssd_face_converter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tflite/schema/schema_generated.h"
#include "tflite/testing/model_builder.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/face_detector/anchor_geometry.h"

namespace models {
namespace {

using tflite::ActivationFunctionType;
using tflite::BuiltinOperator;
using tflite::BuiltinOptions;
using tflite::Padding;
using tflite::TensorType;

// Batch normalisation's epsilon as the trained graph stores it (float 0.001).
constexpr double kBatchNormEpsilon = 0.0010000000474974513;
// The client's box coder: centre offsets in tenths, sizes in fifths of a
// log, of the anchor's size.
constexpr double kCentreScale = 10.0;
constexpr double kSizeScale = 5.0;
// The keypoints' size factor exp(t / 5) of a box size code t is computed as
// this power (a power of two) of exp(t / (5 * power)).
constexpr int kSizeFactorPower = 16;
// The trained graph's anchors are given for a 512 x 512 input.
constexpr double kAnchorFrame = 512.0;

// Depthwise layers 1 to 13 of the backbone: stride, pointwise channels.
constexpr struct {
  int stride;
  int channels;
} kBackbone[13] = {{1, 64},  {2, 128},  {1, 128}, {2, 256}, {1, 256},
                   {2, 512}, {1, 512},  {1, 512}, {1, 512}, {1, 512},
                   {1, 512}, {2, 1024}, {1, 1024}};

// The extra feature layers kept, Prediction/Conv2d_k for k = 0 to 3: kernel
// and stride, output channels.
constexpr struct {
  int kernel;
  int channels;
} kExtraLayers[4] = {{1, 256}, {3, 512}, {1, 128}, {3, 256}};

// The heads kept: the trained graph's anchors per cell, the stride, and for
// every built-in anchor the trained anchor it takes over (the built-in
// layers put their interpolated square anchor last, the trained ones
// second).
struct Head {
  int anchors;
  int stride;
  int trained_anchor[6];
};
constexpr Head kHeads[4] = {{3, 16, {0, 1, 2}},
                            {6, 32, {0, 2, 3, 4, 5, 1}},
                            {6, 64, {0, 2, 3, 4, 5, 1}},
                            {6, 128, {0, 2, 3, 4, 5, 1}}};
// Rows of the anchor table before each head (32x32x3, 16x16x6, 8x8x6 cells
// before heads 1, 2, 3 at the 512 x 512 frame), and its total row count.
constexpr int kHeadFirstAnchor[4] = {0, 3072, 4608, 4992};
constexpr int kAnchorRows = 5118;

util::StatusOr<const WeightTensor*> GetWeight(const WeightMap& weights,
                                              const std::string& name,
                                              const std::vector<int>& shape) {
  const auto it = weights.find(name);
  if (it == weights.end()) {
    return util::InvalidArgumentError(
        absl::StrCat("SSD weights: \"", name, "\" is missing."));
  }
  if (it->second.shape != shape) {
    return util::InvalidArgumentError(
        absl::StrCat("SSD weights: \"", name, "\" has shape [",
                     absl::StrJoin(it->second.shape, ","), "], expected [",
                     absl::StrJoin(shape, ","), "]."));
  }
  return &it->second;
}

// A feature map of the network being written, with its 8-bit
// quantisation in an 8-bit network.
struct Feature {
  int tensor = 0;
  std::string name;
  int height = 0;
  int width = 0;
  int channels = 0;
  // int8 with `quantization` in the 8-bit network, else float32.
  bool quantized = false;
  TensorQuantization quantization;
  // What the values stored fall short of the float network's by.
  double real_offset = 0;
};

// The 8-bit input: pixel values as they are, (v - 128) / 127.5, half a
// step below the float network's v / 127.5 - 1. The first layer's bias
// makes up the difference, but for the taps on its padding, where zeros
// stand for v = 128 rather than 127.5.
constexpr TensorQuantization kPixelQuantization{1 / 127.5f, 128};
constexpr double kPixelOffset = 0.5 / 127.5;

// Writes a float32 or an 8-bit network of convolutions. Stride-1 layers
// pad the SAME way. A stride-2 layer pads only at the bottom and right, as
// the network was trained: its 512 x 512 input left every stride-2 layer an
// even input, for which SAME padding adds nothing at the top and left. SAME
// padding of an odd input would add a row and column there and move every
// cell of the later layers up and left against its anchor, by half the
// stride of that layer's input (32 pixels at the third head for a 480-row
// image).
//
// The 8-bit network takes and gives uint8 tensors, as the SSD client reads
// them, and convolves in int8 between a QUANTIZE after its input and one
// before each output; its elementwise products and sums take float32
// values (DEQUANTIZE).
class NetworkWriter {
 public:
  // A float32 network when `ranges` is null.
  NetworkWriter(const ActivationRanges* ranges, bool output_every_layer)
      : ranges_(ranges),
        output_every_layer_(output_every_layer),
        conv_code_(builder_.AddOperatorCode(BuiltinOperator::CONV_2D)),
        depthwise_code_(
            builder_.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D)),
        pad_code_(builder_.AddOperatorCode(BuiltinOperator::PAD)),
        mul_code_(builder_.AddOperatorCode(BuiltinOperator::MUL)),
        add_code_(builder_.AddOperatorCode(BuiltinOperator::ADD)),
        quantize_code_(ranges != nullptr
                           ? builder_.AddOperatorCode(BuiltinOperator::QUANTIZE)
                           : -1),
        dequantize_code_(
            ranges != nullptr
                ? builder_.AddOperatorCode(BuiltinOperator::DEQUANTIZE)
                : -1),
        // Two rows and columns: a 3 x 3 window over ceil(n / 2) cells of
        // stride 2 reaches two past the last pixel when n is odd.
        bottom_right_padding_(builder_.AddConstTensor(
            TensorType::INT32, {4, 2},
            std::vector<int32_t>{0, 0, 0, 2, 0, 2, 0, 0}, "bottom_right")) {}

  Feature Input(int height, int width, int channels) {
    Feature input;
    input.height = height;
    input.width = width;
    input.channels = channels;
    if (!quantized()) {
      input.name = "input";
      input.tensor = AddActivation(height, width, channels, input.name, nullptr);
      builder_.SetInputs({input.tensor});
      return input;
    }
    const int pixels = AddActivation(height, width, channels, "input",
                                     &kPixelQuantization, TensorType::UINT8);
    builder_.SetInputs({pixels});
    input.quantized = true;
    input.quantization = {kPixelQuantization.scale, 0};
    input.real_offset = kPixelOffset;
    input.name = "input/int8";
    input.tensor = AddActivation(height, width, channels, input.name,
                                 &input.quantization);
    AddQuantize(pixels, input.tensor);
    return input;
  }

  // `weights` in [out, kernel, kernel, in] order.
  util::StatusOr<Feature> Conv(const Feature& in,
                               const std::vector<float>& weights,
                               const std::vector<float>& bias, int kernel,
                               int stride, bool relu6,
                               const std::string& name) {
    const int channels = static_cast<int>(bias.size());
    ASSIGN_OR_RETURN(const Feature out,
                     Output(in, stride, channels, relu6, name));
    ASSIGN_OR_RETURN(
        const Filter filter,
        AddFilter(in, {channels, kernel, kernel, in.channels}, weights, bias,
                  /*channel_dimension=*/0, name));
    const int source = Source(in, stride, name);
    auto& fbb = builder_.fbb();
    builder_.AddOperator(
        conv_code_, {source, filter.weights, filter.bias}, {out.tensor},
        BuiltinOptions::Conv2DOptions,
        tflite::CreateConv2DOptions(fbb, PaddingOf(stride), stride, stride,
                                    Activation(relu6))
            .Union());
    return out;
  }

  // `weights` in [1, kernel, kernel, channels] order; ReLU6 fused.
  util::StatusOr<Feature> Depthwise(const Feature& in,
                                    const std::vector<float>& weights,
                                    const std::vector<float>& bias, int kernel,
                                    int stride, const std::string& name) {
    ASSIGN_OR_RETURN(const Feature out,
                     Output(in, stride, in.channels, /*relu6=*/true, name));
    ASSIGN_OR_RETURN(
        const Filter filter,
        AddFilter(in, {1, kernel, kernel, in.channels}, weights, bias,
                  /*channel_dimension=*/3, name));
    const int source = Source(in, stride, name);
    auto& fbb = builder_.fbb();
    builder_.AddOperator(
        depthwise_code_, {source, filter.weights, filter.bias}, {out.tensor},
        BuiltinOptions::DepthwiseConv2DOptions,
        tflite::CreateDepthwiseConv2DOptions(fbb, PaddingOf(stride), stride,
                                             stride, 1, Activation(true))
            .Union());
    return out;
  }

  // a * b (MUL) or a + b (ADD), elementwise, in float32 (also in the 8-bit
  // network, whose features are dequantised for it); `b` is a feature of
  // a's shape or a constant broadcast over a's channels.
  Feature Elementwise(BuiltinOperator op, const Feature& a, int b,
                      const std::string& name) {
    const Feature out = Like(a, name);
    auto& fbb = builder_.fbb();
    const bool product = op == BuiltinOperator::MUL;
    builder_.AddOperator(
        product ? mul_code_ : add_code_, {a.tensor, b}, {out.tensor},
        product ? BuiltinOptions::MulOptions : BuiltinOptions::AddOptions,
        product ? tflite::CreateMulOptions(fbb).Union()
                : tflite::CreateAddOptions(fbb).Union());
    return out;
  }
  int Constant(const std::vector<float>& values, const std::string& name) {
    return builder_.AddConstTensor(TensorType::FLOAT32,
                                   {static_cast<int>(values.size())}, values,
                                   name);
  }

  // A feature of the 8-bit network in float32 (DEQUANTIZE); in the float
  // network the feature itself.
  Feature Dequantized(const Feature& in) {
    if (!quantized()) return in;
    const Feature out = Like(in, in.name + "/float");
    builder_.AddOperator(
        dequantize_code_, {in.tensor}, {out.tensor},
        BuiltinOptions::DequantizeOptions,
        tflite::CreateDequantizeOptions(builder_.fbb()).Union());
    return out;
  }

  // The model with `outputs`, or with every layer's output (the heads'
  // among them) when asked for. The 8-bit network gives its outputs as
  // uint8: an int8 one with its zero point moved by 128, a float32 one
  // quantised over its measured range, after all others, since only the
  // runtime's own kernels take that conversion.
  util::StatusOr<std::string> Finish(const std::vector<Feature>& outputs) {
    std::vector<int> tensors;
    if (output_every_layer_) {
      tensors = every_layer_;
      for (const Feature& output : outputs) {
        if (std::find(tensors.begin(), tensors.end(), output.tensor) ==
            tensors.end()) {
          tensors.push_back(output.tensor);
        }
      }
    } else {
      for (const Feature& output : outputs) tensors.push_back(output.tensor);
    }
    for (const bool from_float : {false, true}) {
      for (size_t k = 0; quantized() && !output_every_layer_ &&
                         k < outputs.size();
           ++k) {
        const Feature& output = outputs[k];
        if (output.quantized == from_float) continue;
        const std::string& name = output.name;
        TensorQuantization quantization = output.quantization;
        if (from_float) {
          ASSIGN_OR_RETURN(quantization,
                           RangeQuantization(name, /*relu6=*/false));
        }
        const TensorQuantization unsigned_output{
            quantization.scale, quantization.zero_point + 128};
        tensors[k] = AddActivation(output.height, output.width,
                                   output.channels, name + "/uint8",
                                   &unsigned_output, TensorType::UINT8);
        AddQuantize(output.tensor, tensors[k]);
      }
    }
    builder_.SetOutputs(tensors);
    return builder_.Build();
  }

 private:
  struct Filter {
    int weights;
    int bias;
  };

  bool quantized() const { return ranges_ != nullptr; }

  static Padding PaddingOf(int stride) {
    return stride == 2 ? Padding::VALID : Padding::SAME;
  }

  static ActivationFunctionType Activation(bool relu6) {
    return relu6 ? ActivationFunctionType::RELU6 : ActivationFunctionType::NONE;
  }

  // What a layer of `stride` reads: `in` itself, or for stride 2 `in` with
  // its bottom and right padding (zeros, which keep its quantisation).
  int Source(const Feature& in, int stride, const std::string& name) {
    if (stride != 2) return in.tensor;
    const int padded = AddActivation(in.height + 2, in.width + 2, in.channels,
                                     name + "/padded",
                                     quantized() ? &in.quantization : nullptr);
    builder_.AddOperator(pad_code_, {in.tensor, bottom_right_padding_},
                         {padded}, BuiltinOptions::PadOptions,
                         tflite::CreatePadOptions(builder_.fbb()).Union());
    return padded;
  }

  void AddQuantize(int from, int to) {
    builder_.AddOperator(quantize_code_, {from}, {to},
                         BuiltinOptions::QuantizeOptions,
                         tflite::CreateQuantizeOptions(builder_.fbb()).Union());
  }

  // An activation tensor: float32, or 8-bit with `quantization`.
  int AddActivation(int height, int width, int channels,
                    const std::string& name,
                    const TensorQuantization* quantization,
                    TensorType type = TensorType::INT8) {
    if (quantization == nullptr) {
      return builder_.AddTensor(TensorType::FLOAT32,
                                {1, height, width, channels}, name);
    }
    const tflite::testing::QuantizationSpec spec{
        {quantization->scale}, {quantization->zero_point}, 0};
    return builder_.AddTensor(type, {1, height, width, channels}, name, 0,
                              &spec);
  }

  // The 8-bit quantisation of the activation `name` over its measured
  // range, within ReLU6's [0, 6] where it has one.
  util::StatusOr<TensorQuantization> RangeQuantization(const std::string& name,
                                                       bool relu6) const {
    const auto it = ranges_->find(name);
    if (it == ranges_->end()) {
      return util::InvalidArgumentError(
          absl::StrCat("No activation range for \"", name, "\"."));
    }
    ValueRange range = it->second;
    if (relu6) {
      range.min = std::clamp(range.min, 0.0, 6.0);
      range.max = std::clamp(range.max, 0.0, 6.0);
    }
    ASSIGN_OR_RETURN(const TensorQuantization quantization,
                     QuantizeActivationRange(range),
                     _ << " (\"" << name << "\")");
    return quantization;
  }

  // The output of layer `name` over `in`: SAME padding gives ceil(input /
  // stride) rows and columns; in an 8-bit network int8 over the layer's
  // measured range.
  util::StatusOr<Feature> Output(const Feature& in, int stride, int channels,
                                 bool relu6, const std::string& name) {
    Feature out;
    out.height = (in.height + stride - 1) / stride;
    out.width = (in.width + stride - 1) / stride;
    out.channels = channels;
    out.name = name;
    if (quantized()) {
      ASSIGN_OR_RETURN(out.quantization, RangeQuantization(name, relu6));
      out.quantized = true;
    }
    out.tensor = AddActivation(out.height, out.width, channels, name,
                               quantized() ? &out.quantization : nullptr);
    if (output_every_layer_) every_layer_.push_back(out.tensor);
    return out;
  }

  // A float32 feature of `in`'s shape.
  Feature Like(const Feature& in, const std::string& name) {
    Feature out = in;
    out.name = name;
    out.tensor =
        AddActivation(in.height, in.width, in.channels, name, nullptr);
    out.quantization = TensorQuantization();
    out.quantized = false;
    out.real_offset = 0;
    return out;
  }

  // The filter and bias of a layer over `in`; `shape` is the filter's,
  // with the output channels along `channel_dimension`.
  util::StatusOr<Filter> AddFilter(const Feature& in,
                                   const std::vector<int>& shape,
                                   const std::vector<float>& weights,
                                   std::vector<float> bias,
                                   int channel_dimension,
                                   const std::string& name) {
    if (!quantized()) {
      return Filter{builder_.AddConstTensor(TensorType::FLOAT32, shape, weights,
                                            name + "/weights"),
                    builder_.AddConstTensor(TensorType::FLOAT32,
                                            {static_cast<int>(bias.size())},
                                            bias, name + "/bias")};
    }
    const int channels = shape[channel_dimension];
    int inner = 1;
    for (size_t d = channel_dimension + 1; d < shape.size(); ++d) {
      inner *= shape[d];
    }
    // The input's offset, carried by every weight, moves into the bias.
    if (in.real_offset != 0) {
      for (size_t i = 0; i < weights.size(); ++i) {
        bias[(i / inner) % channels] +=
            static_cast<float>(in.real_offset * weights[i]);
      }
    }
    ASSIGN_OR_RETURN(const QuantizedConvolution q,
                     QuantizeConvolution(weights, bias, channels, inner,
                                         in.quantization.scale),
                     _ << " (\"" << name << "\")");
    const tflite::testing::QuantizationSpec weight_spec{
        q.weight_scales, std::vector<int64_t>(q.weight_scales.size(), 0),
        channel_dimension};
    const tflite::testing::QuantizationSpec bias_spec{
        q.bias_scales, std::vector<int64_t>(q.bias_scales.size(), 0), 0};
    return Filter{
        builder_.AddTensor(TensorType::INT8, shape, name + "/weights",
                           builder_.AddBuffer(q.weights), &weight_spec),
        builder_.AddTensor(TensorType::INT32, {channels}, name + "/bias",
                           builder_.AddBuffer(q.bias), &bias_spec)};
  }

  const ActivationRanges* ranges_;
  const bool output_every_layer_;
  tflite::testing::ModelBuilder builder_;
  int conv_code_;
  int depthwise_code_;
  int pad_code_;
  int mul_code_;
  int add_code_;
  int quantize_code_;
  int dequantize_code_;
  int bottom_right_padding_;
  // The layer outputs, in network order, when every layer is an output.
  std::vector<int> every_layer_;
};

std::vector<float> ToFloat(const std::vector<double>& values) {
  return std::vector<float>(values.begin(), values.end());
}

// A trained [kernel, kernel, in, out] filter in [out, kernel, kernel, in]
// order; a gray model's first layer sums it over the colour channels.
std::vector<float> ConvFilter(const WeightTensor& filter, bool sum_inputs) {
  const int kernel = filter.shape[0];
  const int in = filter.shape[2];
  const int out = filter.shape[3];
  const int kept_in = sum_inputs ? 1 : in;
  std::vector<double> result(
      static_cast<size_t>(out) * kernel * kernel * kept_in, 0.0);
  for (int o = 0; o < out; ++o) {
    for (int y = 0; y < kernel; ++y) {
      for (int x = 0; x < kernel; ++x) {
        for (int i = 0; i < in; ++i) {
          const size_t from =
              ((static_cast<size_t>(y) * kernel + x) * in + i) * out + o;
          const size_t to =
              ((static_cast<size_t>(o) * kernel + y) * kernel + x) * kept_in +
              (sum_inputs ? 0 : i);
          result[to] += filter.values[from];
        }
      }
    }
  }
  return ToFloat(result);
}

// A convolution whose batch normalisation the trained graph folded already.
util::StatusOr<Feature> FoldedConv(NetworkWriter& writer, const Feature& in,
                                   const WeightMap& weights,
                                   const std::string& name, int kernel,
                                   int stride, int channels, bool sum_inputs) {
  const int in_channels = sum_inputs ? 3 : in.channels;
  ASSIGN_OR_RETURN(const WeightTensor* filter,
                   GetWeight(weights, name + "/weights",
                             {kernel, kernel, in_channels, channels}));
  ASSIGN_OR_RETURN(
      const WeightTensor* bias,
      GetWeight(weights, name + "/convolution_bn_offset", {channels}));
  return writer.Conv(in, ConvFilter(*filter, sum_inputs), bias->values, kernel,
                     stride, /*relu6=*/true, name);
}

// A depthwise convolution followed by batch normalisation, folded into its
// weights and bias.
util::StatusOr<Feature> DepthwiseWithBatchNorm(NetworkWriter& writer,
                                               const Feature& in,
                                               const WeightMap& weights,
                                               const std::string& name,
                                               int stride) {
  const int channels = in.channels;
  ASSIGN_OR_RETURN(
      const WeightTensor* filter,
      GetWeight(weights, name + "/depthwise_weights", {3, 3, channels, 1}));
  const std::vector<int> vector_shape = {channels};
  ASSIGN_OR_RETURN(const WeightTensor* gamma,
                   GetWeight(weights, name + "/BatchNorm/gamma", vector_shape));
  ASSIGN_OR_RETURN(const WeightTensor* beta,
                   GetWeight(weights, name + "/BatchNorm/beta", vector_shape));
  ASSIGN_OR_RETURN(
      const WeightTensor* mean,
      GetWeight(weights, name + "/BatchNorm/moving_mean", vector_shape));
  ASSIGN_OR_RETURN(
      const WeightTensor* variance,
      GetWeight(weights, name + "/BatchNorm/moving_variance", vector_shape));
  std::vector<double> scale(static_cast<size_t>(channels));
  std::vector<double> bias(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) {
    const double denominator = double{variance->values[c]} + kBatchNormEpsilon;
    if (!(denominator > 0)) {
      return util::InvalidArgumentError(absl::StrCat(
          "SSD weights: \"", name, "/BatchNorm/moving_variance\" channel ", c,
          " leaves no positive variance."));
    }
    scale[c] = gamma->values[c] / std::sqrt(denominator);
    bias[c] = beta->values[c] - mean->values[c] * scale[c];
  }
  std::vector<double> folded(filter->values.size());
  for (size_t i = 0; i < folded.size(); ++i) {
    folded[i] = filter->values[i] * scale[i % channels];
  }
  return writer.Depthwise(in, ToFloat(folded), ToFloat(bias), 3, stride, name);
}

// Width and height of one anchor, in input pixels.
struct Size2 {
  double width;
  double height;
};

// The trained graph's anchor sizes of each kept head, from its anchor table
// (rows ymin, xmin, ymax, xmax over the 512 x 512 frame); every cell of a
// head has the same sizes, so the first cell's are taken.
util::StatusOr<std::vector<std::vector<Size2>>> TrainedAnchorSizes(
    const WeightMap& weights) {
  ASSIGN_OR_RETURN(const WeightTensor* table,
                   GetWeight(weights, "Output/extra_dim", {1, kAnchorRows, 4}));
  std::vector<std::vector<Size2>> sizes;
  for (int h = 0; h < 4; ++h) {
    std::vector<Size2> head;
    for (int a = 0; a < kHeads[h].anchors; ++a) {
      const float* row = &table->values[4 * (kHeadFirstAnchor[h] + a)];
      const Size2 size{(double{row[3]} - row[1]) * kAnchorFrame,
                       (double{row[2]} - row[0]) * kAnchorFrame};
      if (!(size.width > 0 && size.height > 0)) {
        return util::InvalidArgumentError(
            absl::StrCat("SSD weights: anchor ", a, " of head ", h,
                         " in \"Output/extra_dim\" has no positive size."));
      }
      head.push_back(size);
    }
    sizes.push_back(std::move(head));
  }
  return sizes;
}

// The two outputs of head `h` over `in`: box codes re-encoded into the
// built-in anchors' frame with keypoints, and face logits.
util::Status WriteHead(NetworkWriter& writer, const Feature& in,
                       const WeightMap& weights, int h,
                       const std::vector<Size2>& trained_sizes,
                       const std::vector<Size2>& builtin_sizes,
                       std::vector<Feature>* outputs) {
  const Head& head = kHeads[h];
  const int channels = in.channels;
  const std::string prefix = absl::StrCat("Prediction/BoxPredictor_", h);
  ASSIGN_OR_RETURN(const WeightTensor* box_weights,
                   GetWeight(weights, prefix + "/BoxEncodingPredictor/weights",
                             {1, 1, channels, 4 * head.anchors}));
  ASSIGN_OR_RETURN(const WeightTensor* box_bias,
                   GetWeight(weights, prefix + "/BoxEncodingPredictor/biases",
                             {4 * head.anchors}));
  ASSIGN_OR_RETURN(const WeightTensor* class_weights,
                   GetWeight(weights, prefix + "/ClassPredictor/weights",
                             {1, 1, channels, 3 * head.anchors}));
  ASSIGN_OR_RETURN(const WeightTensor* class_bias,
                   GetWeight(weights, prefix + "/ClassPredictor/biases",
                             {3 * head.anchors}));

  // Row `r` of a trained 1x1 filter ([1, 1, C, n]) and its bias, in double.
  struct Row {
    std::vector<double> weights;
    double bias;
  };
  const auto trained_row = [channels](const WeightTensor& filter,
                                      const WeightTensor& bias, int r) {
    const int n = filter.shape[3];
    Row row{std::vector<double>(static_cast<size_t>(channels)), bias.values[r]};
    for (int c = 0; c < channels; ++c)
      row.weights[c] = filter.values[c * n + r];
    return row;
  };
  // a * p + b * q + constant, row-wise.
  const auto combine = [](double a, const Row& p, double b, const Row& q,
                          double constant) {
    Row row{std::vector<double>(p.weights.size()), 0.0};
    for (size_t c = 0; c < p.weights.size(); ++c) {
      row.weights[c] = a * p.weights[c] + b * q.weights[c];
    }
    row.bias = a * p.bias + b * q.bias + constant;
    return row;
  };

  // Per channel of the locations: the linear part (box codes, keypoint
  // centre codes), the size factor's input and its coefficient.
  std::vector<Row> box_rows;
  std::vector<Row> factor_rows;
  std::vector<float> factor_coefficients;
  std::vector<Row> score_rows;
  const double half_stride = head.stride / 2.0;
  const double root_half = std::sqrt(0.5);
  for (int j = 0; j < head.anchors; ++j) {
    const int o = head.trained_anchor[j];
    const Size2& trained = trained_sizes[o];
    const Size2& builtin = builtin_sizes[j];
    const double ry = trained.height / builtin.height;
    const double rx = trained.width / builtin.width;
    const Row ty = trained_row(*box_weights, *box_bias, 4 * o);
    const Row tx = trained_row(*box_weights, *box_bias, 4 * o + 1);
    const Row th = trained_row(*box_weights, *box_bias, 4 * o + 2);
    const Row tw = trained_row(*box_weights, *box_bias, 4 * o + 3);
    // The trained anchors sit half a stride further right and down than the
    // built-in ones, and their sizes differ by (rx, ry).
    const double dy = kCentreScale * half_stride / builtin.height;
    const double dx = kCentreScale * half_stride / builtin.width;
    box_rows.push_back(combine(ry, ty, 0, th, dy));
    box_rows.push_back(combine(rx, tx, 0, tw, dx));
    box_rows.push_back(combine(1, th, 0, th, kSizeScale * std::log(ry)));
    box_rows.push_back(combine(1, tw, 0, tw, kSizeScale * std::log(rx)));
    const Row none = combine(0, th, 0, th, 0);
    for (int c = 0; c < 4; ++c) {
      factor_rows.push_back(none);
      factor_coefficients.push_back(0);
    }
    // A keypoint at (u, v) of the box: its centre offset plus v box heights
    // h_o * exp(th / 5) (u widths). The size factor's input is (1 + y) /
    // sqrt(2), y = t / 80 of the size code t.
    const double slope = root_half / (kSizeFactorPower * kSizeScale);
    for (const BoxFraction& k : kSyntheticKeypoints) {
      box_rows.push_back(combine(ry, ty, 0, th, dy));
      factor_rows.push_back(combine(slope, th, 0, th, root_half));
      factor_coefficients.push_back(
          static_cast<float>(kCentreScale * k.v * ry));
      box_rows.push_back(combine(rx, tx, 0, tw, dx));
      factor_rows.push_back(combine(slope, tw, 0, tw, root_half));
      factor_coefficients.push_back(
          static_cast<float>(kCentreScale * k.u * rx));
    }
    // The face logit alone: the client takes its logistic as the score.
    score_rows.push_back(trained_row(*class_weights, *class_bias, 3 * o + 1));
  }

  const auto write = [&](const std::vector<Row>& rows,
                         const std::string& name) {
    std::vector<float> filter;
    std::vector<float> bias;
    for (const Row& row : rows) {
      for (double w : row.weights) filter.push_back(static_cast<float>(w));
      bias.push_back(static_cast<float>(row.bias));
    }
    return writer.Conv(in, filter, bias, 1, 1, /*relu6=*/false, name);
  };
  ASSIGN_OR_RETURN(const Feature linear,
                   write(box_rows, prefix + "/linear_locations"));
  // exp(t / 5) = exp(y)^16 with y = t / 80, and exp(y) taken as
  // 1 + y + y^2 / 2 = ((1 + y) / sqrt(2))^2 + 1 / 2, which is positive for
  // every y: however small a box is against its anchor, its keypoints keep
  // their sides. In float32 also in the 8-bit network: eight 8-bit
  // squarings would multiply the error of the factor's input by 32.
  constexpr BuiltinOperator kMul = BuiltinOperator::MUL;
  constexpr BuiltinOperator kAdd = BuiltinOperator::ADD;
  ASSIGN_OR_RETURN(Feature factor,
                   write(factor_rows, prefix + "/size_factor_input"));
  factor = writer.Dequantized(factor);
  factor = writer.Elementwise(kMul, factor, factor.tensor,
                              prefix + "/size_factor_square");
  factor = writer.Elementwise(
      kAdd, factor, writer.Constant({0.5f}, prefix + "/one_half"),
      prefix + "/size_factor_step");
  for (int power = 2; power <= kSizeFactorPower; power *= 2) {
    factor = writer.Elementwise(kMul, factor, factor.tensor,
                                absl::StrCat(prefix, "/size_factor_", power));
  }
  const Feature offsets = writer.Elementwise(
      kMul, factor,
      writer.Constant(factor_coefficients, prefix + "/fractions"),
      prefix + "/keypoint_offsets");
  outputs->push_back(writer.Elementwise(kAdd, writer.Dequantized(linear),
                                        offsets.tensor,
                                        prefix + "/locations"));
  ASSIGN_OR_RETURN(const Feature scores,
                   write(score_rows, prefix + "/scores"));
  outputs->push_back(scores);
  return util::OkStatus();
}

}  // namespace

util::StatusOr<std::string> ConvertSsdFaceDetector(
    const WeightMap& weights, const SsdFaceModelOptions& options) {
  if (options.input_height <= 0 || options.input_width <= 0) {
    return util::InvalidArgumentError("SSD model input size must be positive.");
  }
  ASSIGN_OR_RETURN(const auto trained_sizes, TrainedAnchorSizes(weights));
  ASSIGN_OR_RETURN(
      const std::vector<human_sensing::AnchorSize> builtin,
      human_sensing::GetAnchorSizes(human_sensing::BuiltinAnchorLayers()));
  if (builtin.size() != 21) {
    return util::InternalError(
        "The built-in anchor layers are not 3, 6, 6, 6.");
  }

  const ActivationRanges* ranges = nullptr;
  if (options.activation_ranges != nullptr) {
    const auto it = options.activation_ranges->find(options.gray ? kGrayNetwork
                                                                 : kRgbNetwork);
    if (it == options.activation_ranges->end()) {
      return util::InvalidArgumentError(
          absl::StrCat("No activation ranges for the ",
                       options.gray ? kGrayNetwork : kRgbNetwork, " network."));
    }
    ranges = &it->second;
  }
  NetworkWriter writer(ranges, options.output_every_layer);
  Feature x = writer.Input(options.input_height, options.input_width,
                           options.gray ? 1 : 3);
  ASSIGN_OR_RETURN(
      x, FoldedConv(writer, x, weights, "MobilenetV1/Conv2d_0_pointwise", 3, 2,
                    32, options.gray));
  std::vector<Feature> head_inputs;
  for (int i = 1; i <= 13; ++i) {
    const std::string layer = absl::StrCat("MobilenetV1/Conv2d_", i);
    ASSIGN_OR_RETURN(
        x, DepthwiseWithBatchNorm(writer, x, weights, layer + "_depthwise",
                                  kBackbone[i - 1].stride));
    ASSIGN_OR_RETURN(x, FoldedConv(writer, x, weights, layer + "_pointwise", 1,
                                   1, kBackbone[i - 1].channels, false));
    if (i == 11 || i == 13) head_inputs.push_back(x);
  }
  for (int k = 0; k < 4; ++k) {
    const int kernel = kExtraLayers[k].kernel;
    ASSIGN_OR_RETURN(
        x,
        FoldedConv(writer, x, weights,
                   absl::StrCat("Prediction/Conv2d_", k, "_pointwise"), kernel,
                   kernel == 3 ? 2 : 1, kExtraLayers[k].channels, false));
    if (k % 2 == 1) head_inputs.push_back(x);
  }

  std::vector<Feature> outputs;
  size_t first_builtin = 0;
  for (int h = 0; h < 4; ++h) {
    std::vector<Size2> builtin_sizes;
    for (int j = 0; j < kHeads[h].anchors; ++j) {
      const human_sensing::AnchorSize& size = builtin[first_builtin + j];
      builtin_sizes.push_back({size.width, size.height});
    }
    first_builtin += static_cast<size_t>(kHeads[h].anchors);
    RETURN_IF_ERROR(WriteHead(writer, head_inputs[h], weights, h,
                              trained_sizes[h], builtin_sizes, &outputs));
  }
  return writer.Finish(outputs);
}

}  // namespace models
