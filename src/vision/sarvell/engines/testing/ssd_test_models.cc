/*
 * Builds tiny TFLite SSD-style face detector models whose box codes come only from convolution
 * biases, and writes them with tracker configs to a directory. BuildSsdTestModel runs an average
 * pool per stride layer, then two 1x1 convolutions per layer, one for box codes and one for
 * scores. All box weights are zero, so the codes never depend on the image. Only the anchor-0
 * score of the first layer reads the image, through its first channel. FaceCode supplies the bias
 * values for that anchor, and the fault option changes the input type, the input shape or the
 * layer count.
 */
#include "vision/sarvell/engines/testing/ssd_test_models.h"

#include <fstream>
#include <string>
#include <vector>

#include "file/base/path.h"
#include "tflite/schema/schema_generated.h"
#include "tflite/testing/model_builder.h"
#include "vision/face/util/landmarks.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"
#include "vision/sarvell/engines/face_detector_model_resolver.h"

namespace sarvell {
namespace engine_testing {
namespace {

using ::tflite::ActivationFunctionType;
using ::tflite::BuiltinOperator;
using ::tflite::BuiltinOptions;
using ::tflite::Padding;
using ::tflite::TensorType;

// Index k of kStrides and kAnchors together describes layer k.
constexpr int kStrides[] = {16, 32, 64, 128};
constexpr int kAnchors[] = {3, 6, 6, 6};
// Four box values are followed by six keypoints of two values each (4 + 12 = 16), matching the
// indices FaceCode writes.
constexpr int kCodeSize = 16;
// Size of the first anchor of the stride-16 layer (base size 32, ratio 1).
constexpr float kAnchorSize = 32.0f;
// Pixels per unit of the reference face shape: eyes 2 units apart.
constexpr float kPixelsPerUnit = 8.0f;

// The box code of the first anchor: centre (8 + shift_x, 8) from the
// anchor's centre (the cell's top-left corner), the anchor's size, and the
// reference face's keypoints around that centre.
std::vector<float> FaceCode(float shift_x) {
  std::vector<float> code(kCodeSize, 0.0f);
  const float cx = 8.0f + shift_x, cy = 8.0f;
  // Each value is the offset divided by the anchor size and multiplied by 10, with y before x. For
  // example, shift_x 0 gives cx 8, so code[1] = 8 / 32 * 10 = 2.5, and code[0] is also 2.5.
  code[0] = cy / kAnchorSize * 10;
  code[1] = cx / kAnchorSize * 10;
  // These are the keypoint types in output order. A type missing from the reference shape leaves
  // its pair at zero, and a repeated type keeps its last match.
  const int types[] = {0, 1, 9, 45, 240, 241};
  for (int k = 0; k < 6; ++k) {
    const ombrel_vision_face_util::FaceShape& shape = ombrel_vision_face_util::kRefFaceShape;
    for (int p = 0; p < shape.num_points; ++p) {
      if (shape.points[p].type != types[k]) continue;
      // With shift_x 0, a point at x = 1 unit gives (8 + 1 * 8) / 32 * 10 = 5.
      code[4 + 2 * k] = (cy + shape.points[p].position.y * kPixelsPerUnit) / kAnchorSize * 10;
      code[4 + 2 * k + 1] = (cx + shape.points[p].position.x * kPixelsPerUnit) / kAnchorSize * 10;
    }
  }
  return code;
}

}  // namespace

std::string BuildSsdTestModel(int depth, float shift_x, SsdTestModelFault fault) {
  tflite::testing::ModelBuilder b;
  flatbuffers::FlatBufferBuilder& fbb = b.fbb();
  const int pool_code = b.AddOperatorCode(BuiltinOperator::AVERAGE_POOL_2D);
  const int conv_code = b.AddOperatorCode(BuiltinOperator::CONV_2D);
  const std::vector<int> shape = {1, 320, 320, depth};
  const tflite::testing::QuantizationSpec int8_scale{{1.0f / 128}, {0}, 0};
  // With kInt8Input the model input is int8 with scale 1/128 and zero point 0. It is dequantized
  // to float32 below, so the rest of the graph stays float.
  const int image =
      fault == SsdTestModelFault::kInt8Input
          ? b.AddTensor(TensorType::INT8, shape, "image", 0, &int8_scale)
          : b.AddTensor(TensorType::FLOAT32, shape, "image");
  int input = image;
  // The reshape target is the constant 1x320x320xdepth shape, so the graph is built for exactly
  // that input size.
  if (fault == SsdTestModelFault::kFixedInputSize) {
    input = b.AddTensor(TensorType::FLOAT32, shape, "");
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::RESHAPE), {image}, {input},
                  BuiltinOptions::ReshapeOptions,
                  tflite::CreateReshapeOptions(fbb, fbb.CreateVector(shape)).Union());
  } else if (fault == SsdTestModelFault::kInt8Input) {
    input = b.AddTensor(TensorType::FLOAT32, shape, "");
    b.AddOperator(b.AddOperatorCode(BuiltinOperator::DEQUANTIZE), {image}, {input},
                  BuiltinOptions::DequantizeOptions,
                  tflite::CreateDequantizeOptions(fbb).Union());
  }
  // Adds a 1x1 convolution over depth channels with stride 1 and no activation, and returns the
  // index of its output tensor.
  const auto conv = [&](int in, int out_channels, const std::vector<float>& weights,
                        const std::vector<float>& bias) {
    const int filter =
        b.AddConstTensor(TensorType::FLOAT32, {out_channels, 1, 1, depth}, weights);
    const int bias_tensor = b.AddConstTensor(TensorType::FLOAT32, {out_channels}, bias);
    const int out = b.AddTensor(TensorType::FLOAT32, {1, 1, 1, out_channels}, "");
    b.AddOperator(conv_code, {in, filter, bias_tensor}, {out}, BuiltinOptions::Conv2DOptions,
                  tflite::CreateConv2DOptions(fbb, Padding::SAME, 1, 1,
                                              ActivationFunctionType::NONE)
                      .Union());
    return out;
  };
  std::vector<int> outputs;
  // kThreeLayers drops the stride-128 layer.
  const int layers = fault == SsdTestModelFault::kThreeLayers ? 3 : 4;
  for (int layer = 0; layer < layers; ++layer) {
    const int stride = kStrides[layer], anchors = kAnchors[layer];
    const int pooled = b.AddTensor(TensorType::FLOAT32, {1, 1, 1, depth}, "");
    b.AddOperator(pool_code, {input}, {pooled}, BuiltinOptions::Pool2DOptions,
                  tflite::CreatePool2DOptions(fbb, Padding::SAME, stride, stride, stride, stride,
                                              ActivationFunctionType::NONE)
                      .Union());
    std::vector<float> code_bias(anchors * kCodeSize, 0.0f);
    if (layer == 0) {
      const std::vector<float> code = FaceCode(shift_x);
      std::copy(code.begin(), code.end(), code_bias.begin());
    }
    // Each layer pushes its box output and then its score output, giving 8 outputs, or 6 with
    // kThreeLayers.
    outputs.push_back(conv(pooled, anchors * kCodeSize,
                           std::vector<float>(anchors * kCodeSize * depth, 0.0f), code_bias));
    std::vector<float> score_weights(anchors * depth, 0.0f);
    // The -30 bias gives every other anchor a strongly negative score logit.
    std::vector<float> score_bias(anchors, -30.0f);
    if (layer == 0) {
      // The anchor-0 logit is 20 times the pooled first channel minus 10. A value of 1 gives 10, 0
      // gives -10, and it turns positive above 0.5.
      score_weights[0] = 20.0f;  // the first (gray or red) channel of anchor 0
      score_bias[0] = -10.0f;
    }
    outputs.push_back(conv(pooled, anchors, score_weights, score_bias));
  }
  // Only the image tensor is declared as input, so the reshape or dequantize output stays
  // internal.
  b.SetInputs({image});
  b.SetOutputs(outputs);
  return b.Build();
}

human_sensing::tsn::TrackerProto TrackerTestConfig(const std::string& gray_model) {
  human_sensing::tsn::TrackerProto config =
      human_sensing::tsn::DefaultFssdTrackerConfig(gray_model);
  // The models find every face with its eyes 16 pixels apart, also in the
  // revisor's patches: there the face must have that size.
  *config.mutable_revisor()->mutable_ref_graph() = human_sensing::tsn::DefaultFaceGraph(16);
  return config;
}

bool WriteSsdTestModels(const std::string& directory) {
  // The RGB model is built with kRgbModelShiftX and the gray model with 0, so the two kinds report
  // different face centres.
  const std::string rgb = BuildSsdTestModel(3, kRgbModelShiftX);
  const std::string gray = BuildSsdTestModel(1, 0.0f);
  const std::string fast_tracker = TrackerTestConfig(kFastGrayDetectorModel).SerializeAsString();
  const std::string accurate_tracker =
      TrackerTestConfig(kAccurateGrayDetectorModel).SerializeAsString();
  // The fast and accurate names of each detector kind get the same bytes. Only the two tracker
  // configs differ, by the gray model name they reference.
  const std::pair<const char*, const std::string*> files[] = {
      {kFastRGBDetectorModel, &rgb},           {kAccurateRGBDetectorModel, &rgb},
      {kFastGrayDetectorModel, &gray},         {kAccurateGrayDetectorModel, &gray},
      {kFastTrackerModelFile, &fast_tracker},  {kAccurateTrackerModelFile, &accurate_tracker}};
  for (const auto& [name, bytes] : files) {
    // trunc replaces existing files. Closing before the check makes write or flush failures count.
    // The loop stops at the first failure, and files already written are left in place.
    std::ofstream out(file::JoinPath(directory, name), std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) return false;
  }
  return true;
}

}  // namespace engine_testing
}  // namespace sarvell
