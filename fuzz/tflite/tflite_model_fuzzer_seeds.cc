// Writes the int8 convolution seeds of tflite_model_fuzzer:
//   tflite_model_fuzzer_seeds <fssd_25_8bit_v1.tflite> <seed dir>
// one-node int8 CONV_2D and DEPTHWISE_CONV_2D models with a weight scale
// per output channel (odd sizes, channels past the last whole vector,
// strides, dilations, a PAD before the window as the kit's networks place
// it, a depth multiplier the vector kernels leave to the others), and the
// first layers of the default bundle's 8-bit network (given as the first
// argument, from the build's models/) on a small input. Every seed must run
// as the fuzzer runs it, or the program fails.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tflite/testing/model_builder.h"
#include "tflite/testing/model_exerciser.h"

namespace tflite {
namespace {

using testing::ModelBuilder;
using testing::QuantizationSpec;
using Shape = std::vector<int>;

// One int8 node reading a graph input of `in_channels` channels.
struct ConvSeed {
  const char* name;
  bool depthwise;
  int height;
  int width;
  int in_channels;
  // A multiple of in_channels for depthwise.
  int out_channels;
  int kernel_height;
  int kernel_width;
  int stride_h;
  int stride_w;
  int dilation_h;
  int dilation_w;
  Padding padding;
  ActivationFunctionType activation;
  // A PAD of two rows and columns at the bottom and right before the node,
  // which then reads with VALID padding.
  bool pad_node;
};

QuantizationSpec PerTensor(float scale, int zero_point) {
  return {{scale}, {zero_point}, 0};
}

std::string ConvModel(const ConvSeed& c, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> weight(-127, 127);
  std::uniform_int_distribution<int> bias(-2000, 2000);
  const int taps =
      c.kernel_height * c.kernel_width * (c.depthwise ? 1 : c.in_channels);
  // A sum of `taps` products spreads by about sqrt(taps) * 74^2: rescaled
  // over some sixty output steps, with channels apart by up to 3 times.
  const float in_scale = 0.05f;
  const float out_scale = 0.04f;
  QuantizationSpec filter_q;
  filter_q.quantized_dimension = c.depthwise ? 3 : 0;
  QuantizationSpec bias_q;
  std::vector<int32_t> biases;
  for (int k = 0; k < c.out_channels; ++k) {
    const double factor = 60.0 / (std::sqrt(taps) * 74 * 74) *
                          (1 + 2.0 * k / c.out_channels);
    const float scale = static_cast<float>(factor * out_scale / in_scale);
    filter_q.scales.push_back(scale);
    filter_q.zero_points.push_back(0);
    bias_q.scales.push_back(in_scale * scale);
    bias_q.zero_points.push_back(0);
    biases.push_back(bias(random));
  }
  std::vector<int8_t> weights(static_cast<size_t>(taps) * c.out_channels);
  for (int8_t& w : weights) w = static_cast<int8_t>(weight(random));

  ModelBuilder b;
  const QuantizationSpec in_q = PerTensor(in_scale, -3);
  const QuantizationSpec out_q = PerTensor(out_scale, 5);
  const int x = b.AddTensor(TensorType::INT8,
                            {1, c.height, c.width, c.in_channels}, "x", 0, &in_q);
  int input = x;
  if (c.pad_node) {
    input = b.AddTensor(TensorType::INT8,
                        {1, c.height + 2, c.width + 2, c.in_channels},
                        "padded", 0, &in_q);
    const int paddings = b.AddConstTensor(
        TensorType::INT32, {4, 2}, std::vector<int32_t>{0, 0, 0, 2, 0, 2, 0, 0});
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::PAD), {x, paddings},
                  {input}, BuiltinOptions::PadOptions,
                  CreatePadOptions(b.fbb()).Union());
  }
  const Shape filter_shape =
      c.depthwise ? Shape{1, c.kernel_height, c.kernel_width, c.out_channels}
                  : Shape{c.out_channels, c.kernel_height, c.kernel_width,
                          c.in_channels};
  const int filter = b.AddTensor(TensorType::INT8, filter_shape, "filter",
                                 b.AddBuffer(weights), &filter_q);
  const int bias_tensor = b.AddTensor(TensorType::INT32, {c.out_channels},
                                      "bias", b.AddBuffer(biases), &bias_q);
  // The kernels give the output its shape.
  const int y = b.AddTensor(TensorType::INT8, {}, "y", 0, &out_q);
  const Padding padding = c.pad_node ? Padding::VALID : c.padding;
  if (c.depthwise) {
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::DEPTHWISE_CONV_2D, 3),
                  {input, filter, bias_tensor}, {y},
                  BuiltinOptions::DepthwiseConv2DOptions,
                  CreateDepthwiseConv2DOptions(
                      b.fbb(), padding, c.stride_w, c.stride_h,
                      c.out_channels / c.in_channels, c.activation,
                      c.dilation_w, c.dilation_h)
                      .Union());
  } else {
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONV_2D, 3),
                  {input, filter, bias_tensor}, {y},
                  BuiltinOptions::Conv2DOptions,
                  CreateConv2DOptions(b.fbb(), padding, c.stride_w, c.stride_h,
                                      c.activation, c.dilation_w, c.dilation_h)
                      .Union());
  }
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

// The options of the operators the first layers of the network hold; false
// for another kind.
bool CopyOptions(const Operator& op, flatbuffers::FlatBufferBuilder& fbb,
                 flatbuffers::Offset<void>* options) {
  switch (op.builtin_options_type()) {
    case BuiltinOptions::NONE:
      *options = 0;
      return true;
    case BuiltinOptions::QuantizeOptions:
      *options = CreateQuantizeOptions(fbb).Union();
      return true;
    case BuiltinOptions::PadOptions:
      *options = CreatePadOptions(fbb).Union();
      return true;
    case BuiltinOptions::Conv2DOptions: {
      const Conv2DOptions& o = *op.builtin_options_as_Conv2DOptions();
      *options = CreateConv2DOptions(fbb, o.padding(), o.stride_w(),
                                     o.stride_h(), o.fused_activation_function(),
                                     o.dilation_w_factor(), o.dilation_h_factor())
                     .Union();
      return true;
    }
    case BuiltinOptions::DepthwiseConv2DOptions: {
      const DepthwiseConv2DOptions& o =
          *op.builtin_options_as_DepthwiseConv2DOptions();
      *options = CreateDepthwiseConv2DOptions(
                     fbb, o.padding(), o.stride_w(), o.stride_h(),
                     o.depth_multiplier(), o.fused_activation_function(),
                     o.dilation_w_factor(), o.dilation_h_factor())
                     .Union();
      return true;
    }
    default:
      return false;
  }
}

// The first `count` operators of the model's main graph, which reads its
// first input and gives the last operator's output; a tensor's shape is
// `shapes`' where it holds one. Empty when an operator has options this
// does not copy.
std::string FirstLayers(const Model& model, int count,
                        const std::map<int, Shape>& shapes) {
  const SubGraph& graph = *model.subgraphs()->Get(0);
  ModelBuilder b;
  std::map<int, int> written;
  const auto tensor = [&](int index) {
    const auto found = written.find(index);
    if (found != written.end()) return found->second;
    const Tensor& t = *graph.tensors()->Get(index);
    const auto known = shapes.find(index);
    const Shape shape = known != shapes.end()
                            ? known->second
                            : Shape(t.shape()->begin(), t.shape()->end());
    int buffer = 0;
    const flatbuffers::Vector<uint8_t>* data =
        model.buffers()->Get(t.buffer())->data();
    if (data != nullptr && data->size() > 0) {
      buffer = b.AddBuffer(data->data(), data->size());
    }
    QuantizationSpec q;
    const QuantizationParameters* p = t.quantization();
    if (p != nullptr && p->scale() != nullptr) {
      q.scales.assign(p->scale()->begin(), p->scale()->end());
      q.zero_points.assign(p->zero_point()->begin(), p->zero_point()->end());
      q.quantized_dimension = p->quantized_dimension();
    }
    const int added = b.AddTensor(t.type(), shape, t.name()->str(), buffer,
                                  q.scales.empty() ? nullptr : &q);
    written[index] = added;
    return added;
  };
  const int input = tensor(graph.inputs()->Get(0));
  int output = input;
  for (int i = 0; i < count; ++i) {
    const Operator& op = *graph.operators()->Get(i);
    const OperatorCode& code = *model.operator_codes()->Get(op.opcode_index());
    flatbuffers::Offset<void> options;
    if (!CopyOptions(op, b.fbb(), &options)) return "";
    std::vector<int> inputs, outputs;
    for (const int t : *op.inputs()) inputs.push_back(tensor(t));
    for (const int t : *op.outputs()) outputs.push_back(tensor(t));
    b.AddOperator(b.AddOperatorCode(code.builtin_code(), code.version()),
                  inputs, outputs, op.builtin_options_type(), options);
    output = outputs.back();
  }
  b.SetInputs({input});
  b.SetOutputs({output});
  return b.Build();
}

// The first `count` layers of the network in `file` on a `height` x
// `width` input, every tensor declared with the shape it takes there.
std::string SmallNetwork(const std::string& file, int count, int height,
                         int width) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  auto loaded = FlatBufferModel::VerifyAndBuildFromBuffer(bytes.data(),
                                                          bytes.size());
  if (loaded == nullptr) return "";
  const Model& model = *loaded->GetModel();
  const SubGraph& graph = *model.subgraphs()->Get(0);
  const int input = graph.inputs()->Get(0);
  const Tensor& input_tensor = *graph.tensors()->Get(input);
  std::map<int, Shape> shapes = {
      {input, {1, height, width, input_tensor.shape()->Get(3)}}};
  const std::string resized = FirstLayers(model, count, shapes);
  // The runtime works out the other shapes.
  auto cut = FlatBufferModel::BuildFromBuffer(resized.data(), resized.size());
  const ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  if (cut == nullptr ||
      InterpreterBuilder(*cut, resolver)(&interpreter) != kTfLiteOk ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    return "";
  }
  // The cut model's tensors in the order FirstLayers wrote them.
  std::vector<int> order = {input};
  for (int i = 0; i < count; ++i) {
    const Operator& op = *graph.operators()->Get(i);
    for (const auto* list : {op.inputs(), op.outputs()}) {
      for (const int t : *list) {
        if (std::find(order.begin(), order.end(), t) == order.end()) {
          order.push_back(t);
        }
      }
    }
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const TfLiteTensor& t = *interpreter->tensor(static_cast<int>(i));
    if (t.allocation_type == kTfLiteMmapRo) continue;
    shapes[order[i]] = Shape(t.dims->data, t.dims->data + t.dims->size);
  }
  return FirstLayers(model, count, shapes);
}

bool WriteSeed(const std::string& dir, const std::string& name,
               const std::string& model) {
  testing::SilentErrorReporter reporter;
  const ops::builtin::BuiltinOpResolver resolver;
  if (model.empty() ||
      testing::ExerciseModel(model.data(), model.size(), resolver,
                             &reporter) != testing::ExerciseOutcome::kRan) {
    std::fprintf(stderr, "seed %s does not run\n", name.c_str());
    return false;
  }
  std::ofstream(dir + "/" + name, std::ios::binary) << model;
  return true;
}

}  // namespace
}  // namespace tflite

int main(int argc, char** argv) {
  using namespace tflite;
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: %s <fssd_25_8bit_v1.tflite> <seed directory>\n",
                 argv[0]);
    return 2;
  }
  const std::string dir = argv[2];
  constexpr auto kSame = Padding::SAME;
  constexpr auto kValid = Padding::VALID;
  constexpr auto kNone = ActivationFunctionType::NONE;
  constexpr auto kRelu6 = ActivationFunctionType::RELU6;
  const ConvSeed seeds[] = {
      {"conv-3x3-same-odd-input-17-channels", false, 7, 5, 3, 17, 3, 3, 1, 1,
       1, 1, kSame, kRelu6, false},
      {"conv-3x3-valid-stride-2-dilation-2", false, 11, 9, 5, 19, 3, 3, 2, 2,
       2, 2, kValid, kNone, false},
      {"conv-1x1-33-to-35-channels", false, 5, 7, 33, 35, 1, 1, 1, 1, 1, 1,
       kSame, kRelu6, false},
      {"conv-5x3-stride-2x1-dilation-1x2", false, 9, 8, 7, 9, 5, 3, 2, 1, 1,
       2, kSame, kNone, false},
      {"conv-3x3-after-pad-stride-2", false, 9, 10, 4, 24, 3, 3, 2, 2, 1, 1,
       kValid, kRelu6, true},
      {"depthwise-3x3-same-odd-input-19-channels", true, 7, 9, 19, 19, 3, 3,
       1, 1, 1, 1, kSame, kRelu6, false},
      {"depthwise-3x3-stride-2-dilation-2-37-channels", true, 10, 11, 37, 37,
       3, 3, 2, 2, 2, 2, kSame, kNone, false},
      {"depthwise-3x3-after-pad-stride-2", true, 9, 7, 17, 17, 3, 3, 2, 2, 1,
       1, kValid, kRelu6, true},
      {"depthwise-multiplier-2", true, 6, 5, 5, 10, 3, 3, 1, 1, 1, 1, kSame,
       kRelu6, false},
  };
  bool ok = true;
  uint32_t seed = 1;
  for (const ConvSeed& c : seeds) {
    ok &= WriteSeed(dir, std::string("int8-") + c.name, ConvModel(c, seed++));
  }
  // The bundle network's first eight layers: QUANTIZE from uint8, PAD,
  // 3x3 stride-2 CONV_2D, 3x3 DEPTHWISE_CONV_2D, 1x1 CONV_2D, PAD, 3x3
  // stride-2 DEPTHWISE_CONV_2D, 1x1 CONV_2D to 128 channels.
  ok &= WriteSeed(dir, "int8-fssd_25_8bit_v1-first-layers-33x33",
                  SmallNetwork(argv[1], 8, 33, 33));
  return ok ? 0 : 1;
}
