// The converted SSD face models against a plain computation of the trained
// network, and the faces the SSD client finds with them in a real photo.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "models/bundle/model_bundle.h"
#include "models/bundle/ssd_face_converter.h"
#include "models/bundle/testing/test_photo.h"
#include "models/bundle/weights_manifest.h"
#include "tflite/allocation.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"
#include "vision/face/util/landmarks.h"
#include "vision/human_sensing/face_detector/anchor_geometry.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/fssd_tracker.h"
#include "vision/human_sensing/tsn/model_config.h"
#include "vision/human_sensing/tsn/revisor.h"
#include "vision/human_sensing/tsn/spatial_graph.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"
#include "vision/human_sensing/tsn/tracker_context.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"
#include "vision/sarvell/engines/face_detector_model_resolver.h"
#include "vision/sarvell/utils/file_helpers.h"

namespace models {
namespace {

using ::testing::HasSubstr;
using testing::Photo;

// ---------------------------------------------------------------------------
// The trained network computed with plain loops in double precision, batch
// normalisation applied as it was trained (not folded).

struct Map {
  int height = 0;
  int width = 0;
  int channels = 0;
  std::vector<double> values;  // [height][width][channels]
  double& at(int y, int x, int c) {
    return values[(static_cast<size_t>(y) * width + x) * channels + c];
  }
  double at(int y, int x, int c) const {
    return values[(static_cast<size_t>(y) * width + x) * channels + c];
  }
};

Map NewMap(int height, int width, int channels) {
  Map map{height, width, channels, {}};
  map.values.assign(static_cast<size_t>(height) * width * channels, 0.0);
  return map;
}

// The padding along one axis as the network was trained: SAME padding of
// the even sizes its 512 x 512 input gave every layer, that is ceil(in /
// stride) outputs and half the kernel before the first one at stride 1,
// nothing before it at stride 2, whatever the parity of `in`.
void TrainedPadding(int in, int kernel, int stride, int* out, int* before) {
  *out = (in + stride - 1) / stride;
  *before = stride == 1 ? kernel / 2 : 0;
}

const WeightTensor& W(const WeightMap& weights, const std::string& name) {
  const auto it = weights.find(name);
  if (it == weights.end()) {
    ADD_FAILURE() << "missing " << name;
    static const WeightTensor empty;
    return empty;
  }
  return it->second;
}

double Relu6(double v) { return std::min(std::max(v, 0.0), 6.0); }

// Filter [k, k, in, out]; no activation.
Map Conv(const Map& in, const WeightTensor& filter, const WeightTensor& bias,
         int stride) {
  const int k = filter.shape[0];
  const int out_channels = filter.shape[3];
  int oh, ow, top, left;
  TrainedPadding(in.height, k, stride, &oh, &top);
  TrainedPadding(in.width, k, stride, &ow, &left);
  Map out = NewMap(oh, ow, out_channels);
  std::vector<double> sum(static_cast<size_t>(out_channels));
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      for (int o = 0; o < out_channels; ++o) sum[o] = bias.values[o];
      for (int ky = 0; ky < k; ++ky) {
        const int iy = y * stride + ky - top;
        if (iy < 0 || iy >= in.height) continue;
        for (int kx = 0; kx < k; ++kx) {
          const int ix = x * stride + kx - left;
          if (ix < 0 || ix >= in.width) continue;
          for (int i = 0; i < in.channels; ++i) {
            const double v = in.at(iy, ix, i);
            const float* w =
                &filter
                     .values[((static_cast<size_t>(ky) * k + kx) * in.channels +
                              i) *
                             out_channels];
            for (int o = 0; o < out_channels; ++o) sum[o] += v * w[o];
          }
        }
      }
      for (int o = 0; o < out_channels; ++o) out.at(y, x, o) = sum[o];
    }
  }
  return out;
}

// Filter [3, 3, C, 1].
Map Depthwise(const Map& in, const WeightTensor& filter, int stride) {
  int oh, ow, top, left;
  TrainedPadding(in.height, 3, stride, &oh, &top);
  TrainedPadding(in.width, 3, stride, &ow, &left);
  Map out = NewMap(oh, ow, in.channels);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      for (int ky = 0; ky < 3; ++ky) {
        const int iy = y * stride + ky - top;
        if (iy < 0 || iy >= in.height) continue;
        for (int kx = 0; kx < 3; ++kx) {
          const int ix = x * stride + kx - left;
          if (ix < 0 || ix >= in.width) continue;
          for (int c = 0; c < in.channels; ++c) {
            out.at(y, x, c) +=
                in.at(iy, ix, c) *
                filter.values[(static_cast<size_t>(ky) * 3 + kx) * in.channels +
                              c];
          }
        }
      }
    }
  }
  return out;
}

void ApplyRelu6(Map* map) {
  for (double& v : map->values) v = Relu6(v);
}

// The trained network's head outputs for one input: box codes [h, w, 4A]
// and class logits [h, w, 3A] of heads 0 to 3.
struct TrainedHeads {
  Map boxes[4];
  Map classes[4];
};

TrainedHeads RunTrainedNetwork(const WeightMap& weights, const Map& input) {
  const std::string net = "MobilenetV1/";
  Map x = Conv(input, W(weights, net + "Conv2d_0_pointwise/weights"),
               W(weights, net + "Conv2d_0_pointwise/convolution_bn_offset"), 2);
  ApplyRelu6(&x);
  const int depthwise_strides[14] = {0, 1, 2, 1, 2, 1, 2, 1, 1, 1, 1, 1, 2, 1};
  std::vector<Map> features;
  for (int i = 1; i <= 13; ++i) {
    const std::string dw = net + "Conv2d_" + std::to_string(i) + "_depthwise/";
    x = Depthwise(x, W(weights, dw + "depthwise_weights"),
                  depthwise_strides[i]);
    const WeightTensor& gamma = W(weights, dw + "BatchNorm/gamma");
    const WeightTensor& beta = W(weights, dw + "BatchNorm/beta");
    const WeightTensor& mean = W(weights, dw + "BatchNorm/moving_mean");
    const WeightTensor& variance = W(weights, dw + "BatchNorm/moving_variance");
    for (size_t n = 0; n < x.values.size(); ++n) {
      const size_t c = n % static_cast<size_t>(x.channels);
      const double normalised =
          (x.values[n] - mean.values[c]) /
          std::sqrt(double{variance.values[c]} + double{0.001f});
      x.values[n] = Relu6(normalised * gamma.values[c] + beta.values[c]);
    }
    const std::string pw = net + "Conv2d_" + std::to_string(i) + "_pointwise/";
    x = Conv(x, W(weights, pw + "weights"),
             W(weights, pw + "convolution_bn_offset"), 1);
    ApplyRelu6(&x);
    if (i == 11 || i == 13) features.push_back(x);
  }
  for (int k = 0; k < 4; ++k) {
    const std::string p =
        "Prediction/Conv2d_" + std::to_string(k) + "_pointwise/";
    x = Conv(x, W(weights, p + "weights"),
             W(weights, p + "convolution_bn_offset"), k % 2 == 1 ? 2 : 1);
    ApplyRelu6(&x);
    if (k % 2 == 1) features.push_back(x);
  }
  TrainedHeads heads;
  for (int h = 0; h < 4; ++h) {
    const std::string p = "Prediction/BoxPredictor_" + std::to_string(h) + "/";
    heads.boxes[h] =
        Conv(features[h], W(weights, p + "BoxEncodingPredictor/weights"),
             W(weights, p + "BoxEncodingPredictor/biases"), 1);
    heads.classes[h] =
        Conv(features[h], W(weights, p + "ClassPredictor/weights"),
             W(weights, p + "ClassPredictor/biases"), 1);
  }
  return heads;
}

// The factor exp(t / 5) of a box size code t as the kit's model computes it
// for the keypoints: (1 + y + y^2 / 2)^16 with y = t / 80.
double SizeFactor(double t) {
  const double y = t / 80;
  return std::pow(1 + y + y * y / 2, 16);
}

// What the kit's model must output for the trained heads: for built-in
// anchor j of a cell, the trained anchor o it stands for, with the box code
// moved from o's frame (centre half a stride further, size h_o x w_o) into
// j's, six keypoints at fixed box fractions (of the box size with
// SizeFactor) and the face logit.
struct ExpectedOutputs {
  std::vector<std::vector<double>> locations;  // per layer, [h][w][16A]
  std::vector<std::vector<double>> scores;     // per layer, [h][w][A]
};

ExpectedOutputs ExpectedKitOutputs(const WeightMap& weights,
                                   const TrainedHeads& heads) {
  // Built-in anchor j takes over trained anchor kTrained[j] (heads 1 to 3;
  // head 0 keeps the order).
  const int kTrained[6] = {0, 2, 3, 4, 5, 1};
  const int kFirstRow[4] = {0, 3072, 4608, 4992};
  const int kStride[4] = {16, 32, 64, 128};
  const WeightTensor& table = W(weights, "Output/extra_dim");
  const std::vector<human_sensing::AnchorSize> builtin =
      *human_sensing::GetAnchorSizes(human_sensing::BuiltinAnchorLayers());
  ExpectedOutputs expected;
  size_t first_builtin = 0;
  for (int h = 0; h < 4; ++h) {
    const Map& box = heads.boxes[h];
    const Map& cls = heads.classes[h];
    const int anchors = box.channels / 4;
    std::vector<double> locations, scores;
    for (int y = 0; y < box.height; ++y) {
      for (int x = 0; x < box.width; ++x) {
        for (int j = 0; j < anchors; ++j) {
          const int o = h == 0 ? j : kTrained[j];
          const float* row = &table.values[4 * (kFirstRow[h] + o)];
          const double trained_h = (double{row[2]} - row[0]) * 512;
          const double trained_w = (double{row[3]} - row[1]) * 512;
          const double kit_w = builtin[first_builtin + j].width;
          const double kit_h = builtin[first_builtin + j].height;
          const double ty = box.at(y, x, 4 * o), tx = box.at(y, x, 4 * o + 1);
          const double th = box.at(y, x, 4 * o + 2),
                       tw = box.at(y, x, 4 * o + 3);
          // Box centre and size in pixels relative to the built-in anchor's
          // centre, which lies half a stride up and left of the trained one.
          const double half = kStride[h] / 2.0;
          const double cy = half + ty / 10 * trained_h;
          const double cx = half + tx / 10 * trained_w;
          const double keypoint_h = trained_h * SizeFactor(th);
          const double keypoint_w = trained_w * SizeFactor(tw);
          locations.push_back(10 * cy / kit_h);
          locations.push_back(10 * cx / kit_w);
          locations.push_back(5 *
                              std::log(trained_h * std::exp(th / 5) / kit_h));
          locations.push_back(5 *
                              std::log(trained_w * std::exp(tw / 5) / kit_w));
          for (const BoxFraction& k : kSyntheticKeypoints) {
            locations.push_back(10 * (cy + k.v * keypoint_h) / kit_h);
            locations.push_back(10 * (cx + k.u * keypoint_w) / kit_w);
          }
          scores.push_back(cls.at(y, x, 3 * o + 1));
        }
      }
    }
    expected.locations.push_back(std::move(locations));
    expected.scores.push_back(std::move(scores));
    first_builtin += static_cast<size_t>(anchors);
  }
  return expected;
}

// The network input the client makes of 8-bit pixels.
float Normalised(uint8_t v) { return static_cast<float>(v / 127.5 - 1.0); }

class SsdFaceModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto weights = ReadWeightsManifest(testing::SsdWeightsManifestPath());
    ASSERT_TRUE(weights.ok()) << weights.status();
    weights_ = new WeightMap(std::move(*weights));
  }
  static void TearDownTestSuite() {
    delete weights_;
    weights_ = nullptr;
    for (std::string& model : float_models_) model.clear();
  }

  // The float network as the converter writes it, converted once.
  static const std::string& FloatModel(bool gray) {
    std::string& kept = float_models_[gray ? 1 : 0];
    if (kept.empty()) {
      SsdFaceModelOptions options;
      options.gray = gray;
      auto model = ConvertSsdFaceDetector(*weights_, options);
      EXPECT_TRUE(model.ok()) << model.status();
      if (model.ok()) kept = std::move(*model);
    }
    return kept;
  }

  static const WeightMap* weights_;
  // The RGB and the gray float network, once converted.
  static std::string float_models_[2];
};
const WeightMap* SsdFaceModelTest::weights_ = nullptr;
std::string SsdFaceModelTest::float_models_[2];

TEST_F(SsdFaceModelTest, FloatModelsMatchThePlainNetworkOnThePhoto) {
  const Photo rgb = testing::LoadTestPhoto();
  ASSERT_EQ(rgb.width, 512);
  ASSERT_EQ(rgb.height, 360);
  const Photo gray = testing::ToGray(rgb);
  const tflite::ops::builtin::BuiltinOpResolver resolver;
  for (const bool is_gray : {false, true}) {
    const Photo& photo = is_gray ? gray : rgb;
    // The trained network sees a gray photo as R = G = B.
    Map input = NewMap(photo.height, photo.width, 3);
    for (size_t p = 0; p < photo.pixels.size() / photo.channels; ++p) {
      for (int c = 0; c < 3; ++c) {
        input.values[3 * p + c] =
            Normalised(photo.pixels[p * photo.channels + (is_gray ? 0 : c)]);
      }
    }
    const ExpectedOutputs expected =
        ExpectedKitOutputs(*weights_, RunTrainedNetwork(*weights_, input));

    tflite::testing::LoadedModel loaded(FloatModel(is_gray), resolver);
    tflite::Interpreter* interpreter = loaded.interpreter();
    ASSERT_NE(interpreter, nullptr);
    ASSERT_EQ(interpreter->ResizeInputTensor(
                  interpreter->inputs()[0],
                  {1, photo.height, photo.width, photo.channels}),
              kTfLiteOk);
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
    float* in = interpreter->typed_input_tensor<float>(0);
    for (size_t i = 0; i < photo.pixels.size(); ++i) {
      in[i] = Normalised(photo.pixels[i]);
    }
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
    ASSERT_EQ(interpreter->outputs().size(), 8u);
    for (int layer = 0; layer < 4; ++layer) {
      for (int kind = 0; kind < 2; ++kind) {
        const std::vector<double>& want =
            kind == 0 ? expected.locations[layer] : expected.scores[layer];
        const TfLiteTensor* out = interpreter->output_tensor(2 * layer + kind);
        ASSERT_EQ(out->bytes, want.size() * sizeof(float))
            << "layer " << layer << " output " << kind;
        double worst = 0;
        for (size_t i = 0; i < want.size(); ++i) {
          worst = std::max(worst, std::fabs(out->data.f[i] - want[i]));
        }
        EXPECT_LE(worst, 1e-4) << "layer " << layer << " output " << kind;
      }
    }
  }
}

// The model bytes of the bundle file `name`.
std::string BundleFile(const char* name) {
  auto bytes = sarvell::ReadFileToString(testing::ModelBundlePath(name),
                                         tflite::kMaxModelFileBytes);
  EXPECT_TRUE(bytes.ok()) << bytes.status();
  return bytes.ok() ? *bytes : std::string();
}

// The build writes the 8-bit networks from the trained weights and the
// committed range table alone, under the fast and the accurate names.
TEST_F(SsdFaceModelTest, BundleHoldsTheEightBitModelsOfTheRangeTable) {
  auto text = sarvell::ReadFileToString(testing::SsdActivationRangesPath(),
                                        kMaxActivationRangesBytes);
  ASSERT_TRUE(text.ok()) << text.status();
  auto ranges = ParseActivationRanges(*text);
  ASSERT_TRUE(ranges.ok()) << ranges.status();
  SsdFaceModelOptions options;
  options.activation_ranges = &*ranges;
  auto rgb = ConvertSsdFaceDetector(*weights_, options);
  ASSERT_TRUE(rgb.ok()) << rgb.status();
  options.gray = true;
  auto gray = ConvertSsdFaceDetector(*weights_, options);
  ASSERT_TRUE(gray.ok()) << gray.status();
  EXPECT_EQ(BundleFile(sarvell::kFastRGBDetectorModel), *rgb);
  EXPECT_EQ(BundleFile(sarvell::kAccurateRGBDetectorModel), *rgb);
  EXPECT_EQ(BundleFile(sarvell::kFastGrayDetectorModel), *gray);
  EXPECT_EQ(BundleFile(sarvell::kAccurateGrayDetectorModel), *gray);

  // A table without one of the layers names it.
  ActivationRangeTable partial = *ranges;
  partial[kGrayNetwork].erase("MobilenetV1/Conv2d_7_depthwise");
  options.activation_ranges = &partial;
  const auto refused = ConvertSsdFaceDetector(*weights_, options);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(std::string(refused.status().message()),
              HasSubstr("MobilenetV1/Conv2d_7_depthwise"));
}

// The operators: convolutions, paddings and the keypoints' products and
// sums, and in the 8-bit network a QUANTIZE after the input and before each
// output and a DEQUANTIZE before the keypoints' float arithmetic: uint8
// pixels in (v - 128) / 127.5, int8 convolutions with weights per output
// channel and int32 biases, uint8 outputs with one scale each, as the client
// reads them. Grids of the built-in anchor layers.
TEST_F(SsdFaceModelTest, ModelsOperatorsAndGridsAreTheBuiltInOnes) {
  const tflite::ops::builtin::BuiltinOpResolver resolver;
  for (const bool quantized : {false, true}) {
    SCOPED_TRACE(quantized ? "8-bit" : "float");
    tflite::testing::LoadedModel loaded(
        quantized ? BundleFile(sarvell::kFastGrayDetectorModel)
                  : FloatModel(/*gray=*/true),
        resolver);
    tflite::Interpreter* interpreter = loaded.interpreter();
    ASSERT_NE(interpreter, nullptr);
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
    const TfLiteTensor* input = interpreter->input_tensor(0);
    EXPECT_EQ(input->type, quantized ? kTfLiteUInt8 : kTfLiteFloat32);
    EXPECT_THAT(std::vector<int>(input->dims->data, input->dims->data + 4),
                ::testing::ElementsAre(1, 320, 320, 1));
    if (quantized) {
      EXPECT_FLOAT_EQ(input->params.scale, 1 / 127.5f);
      EXPECT_EQ(input->params.zero_point, 128);
    }
    int convolutions = 0, depthwise = 0, pads = 0, products = 0, sums = 0,
        quantizes = 0, dequantizes = 0;
    for (int node : interpreter->execution_plan()) {
      const auto* entry = interpreter->node_and_registration(node);
      ASSERT_NE(entry, nullptr);
      const int op = entry->second.builtin_code;
      convolutions += op == kTfLiteBuiltinConv2d;
      depthwise += op == kTfLiteBuiltinDepthwiseConv2d;
      pads += op == kTfLiteBuiltinPad;
      products += op == kTfLiteBuiltinMul;
      sums += op == kTfLiteBuiltinAdd;
      quantizes += op == kTfLiteBuiltinQuantize;
      dequantizes += op == kTfLiteBuiltinDequantize;
      if (quantized &&
          (op == kTfLiteBuiltinConv2d || op == kTfLiteBuiltinDepthwiseConv2d)) {
        const TfLiteNode& conv = entry->first;
        const TfLiteTensor* filter = interpreter->tensor(conv.inputs->data[1]);
        const TfLiteTensor* bias = interpreter->tensor(conv.inputs->data[2]);
        EXPECT_EQ(interpreter->tensor(conv.inputs->data[0])->type, kTfLiteInt8);
        EXPECT_EQ(filter->type, kTfLiteInt8);
        EXPECT_EQ(bias->type, kTfLiteInt32);
        const auto* params = static_cast<const TfLiteAffineQuantization*>(
            filter->quantization.params);
        ASSERT_NE(params, nullptr);
        const int channel_dimension = op == kTfLiteBuiltinConv2d ? 0 : 3;
        EXPECT_EQ(params->quantized_dimension, channel_dimension);
        const int channels = filter->dims->data[channel_dimension];
        EXPECT_EQ(params->scale->size, channels);
        // Each channel's bias and largest sum of products (inputs differ
        // from their zero point by at most 255) stay below 2^29, as the
        // runtime's exact 8-bit kernels need to take the layer.
        std::vector<int64_t> largest(channels, 0);
        for (size_t i = 0; i < filter->bytes; ++i) {
          const size_t c = channel_dimension == 0
                               ? i / (filter->bytes / channels)
                               : i % channels;
          largest[c] += 255 * std::abs(int{filter->data.int8[i]});
        }
        for (int c = 0; c < channels; ++c) {
          EXPECT_LT(largest[c] + std::abs(int64_t{bias->data.i32[c]}),
                    int64_t{1} << 29)
              << "channel " << c;
        }
      }
    }
    // 14 of the backbone, 4 extra layers, 3 in each head (linear locations,
    // the keypoints' size factor, scores).
    EXPECT_EQ(convolutions, 30);
    EXPECT_EQ(depthwise, 13);
    // One before each stride-2 layer: the first convolution, depthwise 2,
    // 4, 6 and 12, and the two strided extra layers.
    EXPECT_EQ(pads, 7);
    // Per head, the size factor's square, four squarings and the keypoint
    // fractions; its one half and the sum of both parts of the locations.
    EXPECT_EQ(products, 24);
    EXPECT_EQ(sums, 8);
    // The input and the eight outputs; per head, the linear locations and
    // the size factor's input.
    EXPECT_EQ(quantizes, quantized ? 9 : 0);
    EXPECT_EQ(dequantizes, quantized ? 8 : 0);
    EXPECT_EQ(interpreter->execution_plan().size(), quantized ? 99u : 82u);
    // 320 x 320: grids of ceil(320 / stride) cells, 3, 6, 6, 6 anchors.
    const int cells[4] = {20, 10, 5, 3};
    const int anchors[4] = {3, 6, 6, 6};
    ASSERT_EQ(interpreter->outputs().size(), 8u);
    for (int layer = 0; layer < 4; ++layer) {
      for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(absl::StrCat("layer ", layer, " output ", kind));
        const TfLiteTensor* out = interpreter->output_tensor(2 * layer + kind);
        EXPECT_THAT(
            std::vector<int>(out->dims->data, out->dims->data + 4),
            ::testing::ElementsAre(1, cells[layer], cells[layer],
                                   anchors[layer] * (kind == 0 ? 16 : 1)));
        EXPECT_EQ(out->type, quantized ? kTfLiteUInt8 : kTfLiteFloat32);
        if (quantized) {
          EXPECT_GT(out->params.scale, 0.0f);
        }
      }
    }
  }
}

TEST_F(SsdFaceModelTest, MissingOrMisshapenWeightsAreNamed) {
  struct Case {
    const char* weight;
    bool remove;  // else its shape loses its last dimension
  } cases[] = {
      {"MobilenetV1/Conv2d_0_pointwise/weights", true},
      {"MobilenetV1/Conv2d_7_depthwise/BatchNorm/moving_variance", false},
      {"Prediction/Conv2d_3_pointwise/convolution_bn_offset", true},
      {"Prediction/BoxPredictor_2/ClassPredictor/weights", false},
      {"Output/extra_dim", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    WeightMap weights = *weights_;
    if (c.remove) {
      weights.erase(c.weight);
    } else {
      weights[c.weight].shape.pop_back();
    }
    const auto model = ConvertSsdFaceDetector(weights, SsdFaceModelOptions());
    ASSERT_FALSE(model.ok());
    EXPECT_TRUE(util::IsInvalidArgument(model.status()));
    EXPECT_THAT(std::string(model.status().message()), HasSubstr(c.weight));
  }
  // A batch normalisation without a positive variance cannot be folded.
  WeightMap weights = *weights_;
  weights["MobilenetV1/Conv2d_3_depthwise/BatchNorm/moving_variance"]
      .values[5] = -1.0f;
  const auto model = ConvertSsdFaceDetector(weights, SsdFaceModelOptions());
  ASSERT_FALSE(model.ok());
  EXPECT_THAT(
      std::string(model.status().message()),
      HasSubstr("Conv2d_3_depthwise/BatchNorm/moving_variance\" channel 5"));
}

// The keypoint fractions on boxes of several shapes: the client's pose fit
// reads a level face (all angles within 1 degree).
TEST(SyntheticKeypointsTest, PoseFitReadsLevelForAnyUprightBox) {
  namespace face_util = ombrel_vision_face_util;
  const int types[6] = {0, 1, 9, 45, 240, 241};
  const struct {
    float x1, y1, x2, y2;
  } boxes[] = {{181.1f, 72.9f, 264.4f, 174.6f},
               {0, 0, 100, 100},
               {50, 20, 130, 150},
               {10, 300, 410, 700}};
  for (const auto& box : boxes) {
    face_util::Landmarks landmarks;
    const float width = box.x2 - box.x1, height = box.y2 - box.y1;
    for (int k = 0; k < 6; ++k) {
      landmarks[types[k]] = {
          static_cast<float>((box.x1 + box.x2) / 2 +
                             kSyntheticKeypoints[k].u * width),
          static_cast<float>((box.y1 + box.y2) / 2 +
                             kSyntheticKeypoints[k].v * height),
          0.0f};
    }
    double pan, tilt, roll;
    ASSERT_TRUE(face_util::ComputeFacePose(landmarks, &pan, &tilt, &roll));
    const double degrees = 180 / M_PI;
    EXPECT_LT(std::fabs(pan * degrees), 1.0) << box.x1 << "," << box.y1;
    EXPECT_LT(std::fabs(tilt * degrees), 1.0) << box.x1 << "," << box.y1;
    EXPECT_LT(std::fabs(roll * degrees), 1.0) << box.x1 << "," << box.y1;
  }
}

// The trained network's own faces for `photo`: every anchor of heads 0 to
// 3 (the later heads find no face at these sizes) decoded with the trained
// anchors (centres (index + 1/2) x stride, sizes from "Output/extra_dim"),
// the trained box coder (centres in tenths, sizes in fifths of a log of
// the anchor's size) and the logistic of the face logit; scores above 0.5,
// greedy suppression at an overlap of 0.5, most confident first.
std::vector<testing::FoundFace> TrainedFaces(const WeightMap& weights,
                                             const Photo& photo) {
  Map input = NewMap(photo.height, photo.width, 3);
  for (size_t p = 0; p < photo.pixels.size() / photo.channels; ++p) {
    for (int c = 0; c < 3; ++c) {
      input.values[3 * p + c] = Normalised(
          photo.pixels[p * photo.channels + (photo.channels == 1 ? 0 : c)]);
    }
  }
  const TrainedHeads heads = RunTrainedNetwork(weights, input);
  const int kFirstRow[4] = {0, 3072, 4608, 4992};
  const int kStride[4] = {16, 32, 64, 128};
  const WeightTensor& table = W(weights, "Output/extra_dim");
  std::vector<testing::FoundFace> candidates;
  for (int h = 0; h < 4; ++h) {
    const Map& box = heads.boxes[h];
    for (int y = 0; y < box.height; ++y) {
      for (int x = 0; x < box.width; ++x) {
        for (int o = 0; o < box.channels / 4; ++o) {
          const double logit = heads.classes[h].at(y, x, 3 * o + 1);
          const double score = 1 / (1 + std::exp(-logit));
          if (!(score > 0.5)) continue;
          const float* row = &table.values[4 * (kFirstRow[h] + o)];
          const double anchor_h = (double{row[2]} - row[0]) * 512;
          const double anchor_w = (double{row[3]} - row[1]) * 512;
          const double cy =
              (y + 0.5) * kStride[h] + box.at(y, x, 4 * o) / 10 * anchor_h;
          const double cx =
              (x + 0.5) * kStride[h] + box.at(y, x, 4 * o + 1) / 10 * anchor_w;
          const double height = anchor_h * std::exp(box.at(y, x, 4 * o + 2) / 5);
          const double width = anchor_w * std::exp(box.at(y, x, 4 * o + 3) / 5);
          candidates.push_back({score,
                                {cx - width / 2, cy - height / 2,
                                 cx + width / 2, cy + height / 2}});
        }
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const testing::FoundFace& a, const testing::FoundFace& b) {
                     return a.score > b.score;
                   });
  const auto area = [](const double* b) {
    return std::max(b[2] - b[0], 0.0) * std::max(b[3] - b[1], 0.0);
  };
  std::vector<testing::FoundFace> kept;
  for (const testing::FoundFace& c : candidates) {
    bool overlaps = false;
    for (const testing::FoundFace& k : kept) {
      const double overlap[4] = {std::max(c.box[0], k.box[0]),
                                 std::max(c.box[1], k.box[1]),
                                 std::min(c.box[2], k.box[2]),
                                 std::min(c.box[3], k.box[3])};
      const double inter = area(overlap);
      overlaps |= inter / (area(c.box) + area(k.box) - inter) >= 0.5;
    }
    if (!overlaps) kept.push_back(c);
  }
  return kept;
}

// A client of `model` with one pyramid level on the photo sizes used here
// (at most 200 pixels between the eyes).
std::unique_ptr<human_sensing::regular_tflite::FaceDetectorTfliteClient>
OneLevelClient(const std::string& model, float roll_tolerance = 45,
               bool xnnpack = false) {
  human_sensing::FaceDetectorClientOptions options;
  options.set_model_bytes(model);
  options.set_max_eye_distance(200);
  if (xnnpack) {
    options.mutable_compute_settings()->mutable_tflite_settings()->set_delegate(
        acceleration::XNNPACK);
  }
  options.set_roll_tolerance(roll_tolerance);
  auto client = human_sensing::regular_tflite::FaceDetectorTfliteClient::
      CreateFromOptions(options);
  EXPECT_TRUE(client.ok()) << client.status();
  return client.ok() ? std::move(*client) : nullptr;
}

// The test photo and a half-size copy (whose layers see other parities),
// each in colour and in gray.
std::vector<Photo> PhotosInColourAndGray() {
  const Photo rgb = testing::LoadTestPhoto();
  if (rgb.pixels.empty()) return {};
  const Photo half = testing::Resized(rgb, rgb.width / 2, rgb.height / 2);
  return {rgb, testing::ToGray(rgb), half, testing::ToGray(half)};
}

std::string PhotoName(const Photo& photo) {
  return absl::StrCat(photo.width, "x", photo.height,
                      photo.channels == 1 ? " gray" : " rgb");
}

// One pass of the SSD client (faces of at most 200 pixels between the eyes
// keep it to one level on these sizes) finds the faces of the trained
// network's own decoding, boxes within a pixel: in colour and gray, on the
// non-square photo and on a half-size copy (whose layers see other
// parities), through the runtime's kernels and through XNNPACK.
TEST_F(SsdFaceModelTest, ClientFindsTheTrainedNetworksOwnFaces) {
  const std::vector<Photo> photos = PhotosInColourAndGray();
  ASSERT_EQ(photos.size(), 4u);
  for (const Photo& photo : photos) {
    SCOPED_TRACE(PhotoName(photo));
    const bool gray = photo.channels == 1;
    const std::vector<testing::FoundFace> expected =
        TrainedFaces(*weights_, photo);
    ASSERT_FALSE(expected.empty());
    for (const bool xnnpack : {false, true}) {
      SCOPED_TRACE(xnnpack ? "XNNPACK delegate" : "builtin kernels");
      auto client = OneLevelClient(FloatModel(gray), 45, xnnpack);
      ASSERT_NE(client, nullptr);
      human_sensing::Faces faces;
      ASSERT_TRUE(
          client->Detect(photo.pixels.data(), photo.width, photo.height, &faces)
              .ok());
      ASSERT_EQ(faces.face_size(), static_cast<int>(expected.size()));
      for (int f = 0; f < faces.face_size(); ++f) {
        const human_sensing::Face& face = faces.face(f);
        EXPECT_NEAR(face.confidence(), expected[f].score, 1e-3);
        const auto& box = face.bounding_box();
        const double got[4] = {box.x1(), box.y1(), box.x2(), box.y2()};
        for (int i = 0; i < 4; ++i) {
          EXPECT_NEAR(got[i], expected[f].box[i], 1.0) << f << " " << i;
        }
        // Keypoints sit at their box fractions, within a quarter pixel;
        // the pose fit from them reads a level face.
        ASSERT_EQ(face.landmark_size(), 6);
        const double width = got[2] - got[0], height = got[3] - got[1];
        for (int k = 0; k < 6; ++k) {
          EXPECT_NEAR(face.landmark(k).x(),
                      (got[0] + got[2]) / 2 + kSyntheticKeypoints[k].u * width,
                      0.25)
              << k;
          EXPECT_NEAR(face.landmark(k).y(),
                      (got[1] + got[3]) / 2 + kSyntheticKeypoints[k].v * height,
                      0.25)
              << k;
        }
        EXPECT_LT(std::fabs(face.pan()), 1.0f);
        EXPECT_LT(std::fabs(face.tilt()), 1.0f);
        EXPECT_LT(std::fabs(face.roll()), 1.0f);
      }
    }
  }
}

// Faces far smaller than the anchors that find them (the photo at a fifth
// of its size down to a tenth, a face of 8 to 17 pixels): their keypoints
// stay at their box fractions, on their own sides, and the pose fit reads a
// level face, not one turned by 180 degrees.
TEST(SsdFaceClientTest, KeypointsOfFacesSmallAgainstTheirAnchorsKeepTheirSides) {
  const Photo photo = testing::LoadTestPhoto();
  ASSERT_FALSE(photo.pixels.empty());
  int faces_seen = 0;
  for (const int divisor : {5, 6, 7, 8, 10}) {
    const Photo small =
        testing::Resized(photo, photo.width / divisor, photo.height / divisor);
    ASSERT_FALSE(small.pixels.empty());
    SCOPED_TRACE(absl::StrCat(small.width, "x", small.height));
    human_sensing::FaceDetectorClientOptions options;
    options.set_model_file(
        testing::ModelBundlePath(sarvell::kFastRGBDetectorModel));
    auto client = human_sensing::regular_tflite::FaceDetectorTfliteClient::
        CreateFromOptions(options);
    ASSERT_TRUE(client.ok()) << client.status();
    human_sensing::Faces faces;
    ASSERT_TRUE((*client)
                    ->Detect(small.pixels.data(), small.width, small.height,
                             &faces)
                    .ok());
    for (const human_sensing::Face& face : faces.face()) {
      ++faces_seen;
      const auto& box = face.bounding_box();
      const double width = box.x2() - box.x1(), height = box.y2() - box.y1();
      ASSERT_EQ(face.landmark_size(), 6);
      for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(face.landmark(k).x(),
                    (box.x1() + box.x2()) / 2 + kSyntheticKeypoints[k].u * width,
                    0.05 * width)
            << k;
        EXPECT_NEAR(face.landmark(k).y(),
                    (box.y1() + box.y2()) / 2 + kSyntheticKeypoints[k].v * height,
                    0.05 * height)
            << k;
      }
      // The 8-bit network's keypoints are a step of its location output
      // (half a pixel here) off their fractions: a few degrees.
      EXPECT_LT(std::fabs(face.pan()), 5.0f);
      EXPECT_LT(std::fabs(face.tilt()), 5.0f);
      EXPECT_LT(std::fabs(face.roll()), 5.0f);
    }
  }
  EXPECT_GE(faces_seen, 3);
}

// The default passes on the photo as the testing helpers restate them, on
// the float network: the full-size pass gives the trained network's own
// face; in colour the half-size pass scores higher and its box wins, in gray
// the full-size one.
TEST_F(SsdFaceModelTest, TheReferenceOfTheDefaultPassesPicksTheRightLevel) {
  const Photo rgb = testing::LoadTestPhoto();
  ASSERT_FALSE(rgb.pixels.empty());
  const std::string float_bundle = testing::FloatModelBundleDir();
  ASSERT_FALSE(float_bundle.empty());
  for (const bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "gray" : "rgb");
    const Photo photo = gray ? testing::ToGray(rgb) : rgb;
    const testing::FoundFace own = TrainedFaces(*weights_, photo).at(0);
    const testing::FoundFace full =
        testing::BestFaceAtFullSize(photo, float_bundle);
    const testing::FoundFace best =
        testing::BestFaceOverTwoLevels(photo, float_bundle);
    EXPECT_NEAR(full.score, own.score, 1e-3);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(full.box[i], own.box[i], 1.0) << i;
    if (gray) {
      EXPECT_EQ(best.score, full.score);
    } else {
      EXPECT_GT(best.score, full.score);
    }
  }
}

// The bundle's 8-bit network finds the float network's face on the photo
// and on a half-size copy, in colour and gray, through the runtime's
// kernels and through XNNPACK: the same one face, its score within 0.005
// and its edges within 2.5 pixels (the location output's step, 0.18 code
// units, is 2 pixels at the anchors of these faces).
TEST_F(SsdFaceModelTest, EightBitNetworkFindsTheFloatNetworksFace) {
  const std::vector<Photo> photos = PhotosInColourAndGray();
  ASSERT_EQ(photos.size(), 4u);
  for (const Photo& photo : photos) {
    SCOPED_TRACE(PhotoName(photo));
    const bool gray = photo.channels == 1;
    human_sensing::Faces faces[2];  // float, 8-bit
    for (const bool xnnpack : {false, true}) {
      SCOPED_TRACE(xnnpack ? "XNNPACK delegate" : "builtin kernels");
      for (const bool quantized : {false, true}) {
        auto client = OneLevelClient(
            quantized ? BundleFile(gray ? sarvell::kFastGrayDetectorModel
                                        : sarvell::kFastRGBDetectorModel)
                      : FloatModel(gray),
            45, xnnpack);
        ASSERT_NE(client, nullptr);
        faces[quantized].Clear();
        ASSERT_TRUE(client
                        ->Detect(photo.pixels.data(), photo.width, photo.height,
                                 &faces[quantized])
                        .ok());
      }
      ASSERT_EQ(faces[0].face_size(), 1);
      ASSERT_EQ(faces[1].face_size(), 1);
      const human_sensing::Face& want = faces[0].face(0);
      const human_sensing::Face& got = faces[1].face(0);
      EXPECT_NEAR(got.confidence(), want.confidence(), 0.005);
      EXPECT_NEAR(got.bounding_box().x1(), want.bounding_box().x1(), 2.5);
      EXPECT_NEAR(got.bounding_box().y1(), want.bounding_box().y1(), 2.5);
      EXPECT_NEAR(got.bounding_box().x2(), want.bounding_box().x2(), 2.5);
      EXPECT_NEAR(got.bounding_box().y2(), want.bounding_box().y2(), 2.5);
    }
  }
}

// The photo turned by 90 degrees: the client's turned pass sees the upright
// face and maps its box back into the turned photo (x' = 360 - y, y' = x).
TEST_F(SsdFaceModelTest, FindsTheFaceInATurnedCopy) {
  const Photo upright = testing::LoadTestPhoto();
  const Photo turned = testing::TurnClockwise(upright);
  ASSERT_EQ(turned.width, 360);
  const testing::FoundFace expected = testing::TurnClockwise(
      TrainedFaces(*weights_, upright).at(0), upright.height);
  auto client = OneLevelClient(FloatModel(/*gray=*/false), 90);
  ASSERT_NE(client, nullptr);
  human_sensing::Faces faces;
  ASSERT_TRUE(
      client->Detect(turned.pixels.data(), turned.width, turned.height, &faces)
          .ok());
  ASSERT_GE(faces.face_size(), 1);
  const human_sensing::Face& face = faces.face(0);  // the most confident
  EXPECT_NEAR(face.confidence(), expected.score, 1e-3);
  const auto& box = face.bounding_box();
  EXPECT_NEAR(box.x1(), expected.box[0], 1.0);
  EXPECT_NEAR(box.y1(), expected.box[1], 1.0);
  EXPECT_NEAR(box.x2(), expected.box[2], 1.0);
  EXPECT_NEAR(box.y2(), expected.box[3], 1.0);
  for (int i = 1; i < faces.face_size(); ++i) {
    EXPECT_LT(faces.face(i).confidence(), face.confidence());
  }
}

// A texture without faces (smooth colour waves with fine stripes) gives
// none, in colour and in gray, with the default two pyramid levels.
TEST(SsdFaceClientTest, FindsNothingInATexture) {
  const Photo texture = testing::Texture(512, 360);
  for (const bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "gray" : "rgb");
    const Photo photo = gray ? testing::ToGray(texture) : texture;
    human_sensing::FaceDetectorClientOptions options;
    options.set_model_file(
        testing::ModelBundlePath(gray ? sarvell::kFastGrayDetectorModel
                                      : sarvell::kFastRGBDetectorModel));
    auto client = human_sensing::regular_tflite::FaceDetectorTfliteClient::
        CreateFromOptions(options);
    ASSERT_TRUE(client.ok()) << client.status();
    human_sensing::Faces faces;
    ASSERT_TRUE(
        (*client)
            ->Detect(photo.pixels.data(), photo.width, photo.height, &faces)
            .ok());
    EXPECT_EQ(faces.face_size(), 0);
  }
}

TEST(TrackerConfigTest, BundleHoldsDefaultTrackersOnTheGrayModels) {
  const struct {
    const char* file;
    const char* model;
  } cases[] = {
      {sarvell::kFastTrackerModelFile, "fssd_25_8bit_gray_v1.tflite"},
      {sarvell::kAccurateTrackerModelFile, "fssd_100_8bit_gray_v1.tflite"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = BundleFile(c.file);
    human_sensing::tsn::TrackerProto tracker;
    ASSERT_TRUE(tracker.ParseFromString(bytes));
    EXPECT_FLOAT_EQ(tracker.quality(), 0.5f);
    EXPECT_FLOAT_EQ(tracker.smoothness(), 0.1f);
    EXPECT_FLOAT_EQ(tracker.max_image_side(), 720.0f);
    EXPECT_TRUE(tracker.has_gabor_flow());
    ASSERT_TRUE(tracker.detector().has_fssd_options());
    human_sensing::FaceDetectorClientOptions options;
    ASSERT_TRUE(options.ParseFromString(tracker.detector().fssd_options()));
    EXPECT_EQ(options.model_file(), c.model);

    // The tracker builds from it around the bundle's gray model.
    human_sensing::FaceDetectorClientOptions client_options;
    client_options.set_model_bytes(BundleFile(c.model));
    auto client =
        human_sensing::regular_tflite::FaceDetectorTfliteClient::CreateFromOptions(client_options);
    ASSERT_TRUE(client.ok()) << client.status();
    const auto made = human_sensing::tsn::FssdTracker::Create(bytes, client->get());
    EXPECT_TRUE(made.ok()) << made.status();
  }

  // The fast file holds the tracker's built-in configuration.
  human_sensing::tsn::TrackerProto built_in;
  ASSERT_TRUE(human_sensing::tsn::GetModelConfig(human_sensing::tsn::kBuiltInTrackerModel,
                                                  &built_in)
                  .ok());
  EXPECT_EQ(BundleFile(sarvell::kFastTrackerModelFile), built_in.SerializeAsString());
}

// An underexposed frame: the test photo's face at eye distance `scale` x 50
// pixels, its contrast a third (40 + v / 3), on a 320 x 240 mid-gray frame.
Photo DimFrame(double scale) {
  const Photo photo = testing::ToGray(testing::LoadTestPhoto());
  const Photo small = testing::Resized(photo, static_cast<int>(photo.width * scale),
                                       static_cast<int>(photo.height * scale));
  Photo frame{320, 240, 1, std::vector<uint8_t>(320 * 240, 128)};
  for (int y = 0; y < small.height; ++y) {
    for (int x = 0; x < small.width; ++x) {
      frame.pixels[(y + 40) * frame.width + x + 80] =
          static_cast<uint8_t>(40 + small.pixels[y * small.width + x] / 3);
    }
  }
  return frame;
}

// A track is revised by detecting its face again in a patch cut around it:
// with the bundle's tracker configuration, the face the detector has just
// found in a frame is found there again, at its place and size.
TEST(TrackerConfigTest, RevisorFindsTheFaceTheDetectorFoundInTheSameFrame) {
  human_sensing::FaceDetectorClientOptions client_options;
  client_options.set_model_bytes(BundleFile(sarvell::kFastGrayDetectorModel));
  auto client =
      human_sensing::regular_tflite::FaceDetectorTfliteClient::CreateFromOptions(client_options);
  ASSERT_TRUE(client.ok()) << client.status();
  const std::string bytes = BundleFile(sarvell::kFastTrackerModelFile);
  auto tracker = human_sensing::tsn::FssdTracker::Create(bytes, client->get());
  ASSERT_TRUE(tracker.ok()) << tracker.status();
  human_sensing::tsn::TrackerProto config;
  ASSERT_TRUE(config.ParseFromString(bytes));
  auto revisor = human_sensing::tsn::DetRevisor::Create(config.revisor(), (*tracker)->detector());
  ASSERT_TRUE(revisor.ok()) << revisor.status();

  for (const double scale : {0.3, 0.25}) {
    SCOPED_TRACE(scale);
    const Photo frame = DimFrame(scale);
    std::unique_ptr<human_sensing::tsn::ByteImage> image(human_sensing::tsn::ByteImage::CreateImage(
        frame.pixels.data(), frame.width, frame.height, frame.width));
    ASSERT_NE(image, nullptr);
    // The engine's face sizes for a frame 320 wide.
    (*tracker)->SetMinEyeDistance(6);
    (*tracker)->SetMaxEyeDistance(320);
    human_sensing::Faces faces;
    (*tracker)->detector()->Detect(*image, nullptr, nullptr, &faces, nullptr);
    ASSERT_EQ(faces.face_size(), 1);
    human_sensing::tsn::SpatialGraph found;
    found.InitFromFace(faces.face(0));

    std::vector<human_sensing::tsn::SpatialGraph> revised;
    std::vector<float> confidences;
    human_sensing::tsn::TrackerContext context;
    (*revisor)->BatchProcess(*image, {&found}, &revised, &confidences, &context);
    ASSERT_EQ(confidences.size(), 1u);
    EXPECT_GT(confidences[0], 0.5f);
    if (!(confidences[0] > 0)) continue;
    const float eye = found.ReferenceDistance();
    EXPECT_NEAR(revised[0].ReferenceDistance() / eye, 1.0, 0.2);
    const auto a = found.Center(), b = revised[0].Center();
    EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 0.3f * eye);
  }
}

}  // namespace
}  // namespace models
