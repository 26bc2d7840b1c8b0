// The SSD client end to end on models whose only operator, a test-only
// custom operator in the client's resolver, writes chosen outputs ("planted"
// faces) sized to the anchor grid of the current input, and records what
// each run received.
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/mutable_op_resolver.h"
#include "tflite/testing/model_builder.h"
#include "vision/face/util/landmarks.h"

namespace human_sensing {
namespace regular_tflite {
namespace {

using tflite::testing::ModelBuilder;

// ---- The planting operator ----

struct PlantedFace {
  // A planted face overrides one anchor of one layer after every output has been filled with idle
  // values, and only the entries its vectors list: a shorter `scores` or `code` leaves the rest of
  // that anchor idle.
  int run = -1;  // the run (0, 1, ...) that carries it; -1 every run
  int layer = 0, row = 0, column = 0, anchor = 0;
  std::vector<float> scores;  // per anchor, background first if any
  std::vector<float> code;    // code_size values
};

// Operator settings and run records, shared with PlantPrepare and PlantInvoke through the global
// `plant`. The defaults are four layers with 3, 6, 6 and 6 anchors and a 16-value code: four box
// values, then six (y, x) keypoint pairs, as UprightFaceCode writes them.
struct Plant {
  std::vector<int> strides = {16, 32, 64, 128};
  std::vector<int> anchors = {3, 6, 6, 6};
  int code_size = 16;
  int scores_per_anchor = 1;
  float idle_score = -8;     // logit of every anchor not planted
  // These scales and zero points serve both Put and PlantModel's output quantisation, so a uint8
  // output reads back the value that was planted, to within one scale step.
  float location_scale = 0.05f;
  int location_zero = 128;
  float score_scale = 0.1f;
  int score_zero = 128;
  int short_layer = -1;      // one row short of its grid,
  int short_width = -1;      // for this input width only (-1: every width)
  int failing_width = -1;    // preparing for this input width fails,
  int failures_left = -1;    // this many times more (-1: always)
  int only_width = -1;       // preparing for any other input width fails
  bool failing_runs = false;
  std::vector<PlantedFace> faces;
  // What the runs saw.
  int prepares = 0;
  std::vector<std::pair<int, int>> sizes;  // width, height per run
  std::vector<std::vector<float>> inputs;  // input values per run
};

// The registration below has no init, so the operator keeps no per-node state and reads everything
// here. The fixture points this at its own Plant in SetUp, and PlantModel reads the quantisation
// through it too, so it must be set before a model is built.
Plant* plant = nullptr;

// Division rounded up for positive `b`, which gives the grid size at a stride: CeilDiv(240, 16) =
// 15, CeilDiv(300, 128) = 3.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// Rounds value / scale to the nearest integer, adds the zero point and clamps to 0..255. With
// scale 0.1 and zero 128, the idle logit -8 becomes 48 and a score of 3.0 becomes 158.
uint8_t Quantize(float value, float scale, int zero) {
  return static_cast<uint8_t>(
      std::clamp(static_cast<int>(std::lround(value / scale)) + zero, 0, 255));
}

// Runs whenever an interpreter is fitted to an input size. It counts the call, applies the failure
// settings, then sizes each layer's two outputs to that size's anchor grid. The input is NHWC, so
// dims 1 and 2 are height and width.
TfLiteStatus PlantPrepare(TfLiteContext* context, TfLiteNode* node) {
  ++plant->prepares;
  const TfLiteTensor& input = context->tensors[node->inputs->data[0]];
  const int height = input.dims->data[1], width = input.dims->data[2];
  // With failures_left at -1 the width fails on every prepare and is never counted down. A
  // positive count fails that many more times, and 0 lets the width through.
  if (width == plant->failing_width && plant->failures_left != 0) {
    if (plant->failures_left > 0) --plant->failures_left;
    return kTfLiteError;
  }
  if (plant->only_width != -1 && width != plant->only_width) return kTfLiteError;
  // With short_width at -1 the short layer is short at every width, including the 160 x 160 trial
  // at load.
  const bool short_grid = plant->short_width == -1 || width == plant->short_width;
  for (size_t i = 0; i < plant->strides.size(); ++i) {
    // At a 320-row input, stride 32 gives 10 rows, or 9 for the short layer: the 1 x 9 x 10 x 96
    // of the mismatch message.
    const int rows = CeilDiv(height, plant->strides[i]) -
                     (static_cast<int>(i) == plant->short_layer && short_grid ? 1 : 0);
    const int columns = CeilDiv(width, plant->strides[i]);
    // Location depth is anchors times code size, and score depth is anchors times scores per
    // anchor. For layer 0 by default these are 48 and 3.
    const int depths[2] = {plant->anchors[i] * plant->code_size,
                           plant->anchors[i] * plant->scores_per_anchor};
    // Output 2i holds a layer's locations and 2i + 1 its scores, the order in which PlantModel
    // declares them.
    for (int k = 0; k < 2; ++k) {
      // ResizeTensor takes ownership of `dims`, so the array is not freed here.
      TfLiteIntArray* dims = TfLiteIntArrayCreate(4);
      dims->data[0] = 1;
      dims->data[1] = rows;
      dims->data[2] = columns;
      dims->data[3] = depths[k];
      TF_LITE_ENSURE_STATUS(context->ResizeTensor(
          context, &context->tensors[node->outputs->data[2 * i + k]], dims));
    }
  }
  return kTfLiteOk;
}

// Writes `value` at `index` of an output, quantised when it is uint8.
void Put(TfLiteTensor& tensor, size_t index, float value, float scale, int zero) {
  // Any type other than uint8 is written as float32, which matches the only two output types
  // PlantModel builds.
  if (tensor.type == kTfLiteUInt8) {
    tensor.data.uint8[index] = Quantize(value, scale, zero);
  } else {
    tensor.data.f[index] = value;
  }
}

// A failing run returns before anything is recorded, so `inputs` stays empty for it. Otherwise it
// records the input, fills every output with zero codes and idle scores, then writes the faces
// planted for this run.
TfLiteStatus PlantInvoke(TfLiteContext* context, TfLiteNode* node) {
  if (plant->failing_runs) return kTfLiteError;
  const TfLiteTensor& input = context->tensors[node->inputs->data[0]];
  // Runs are numbered by how many have been recorded, across every Detect of a client. Clearing
  // `sizes` therefore also restarts the numbering that PlantedFace::run matches against.
  const int run = static_cast<int>(plant->sizes.size());
  plant->sizes.push_back({input.dims->data[2], input.dims->data[1]});
  std::vector<float> seen;
  if (input.type == kTfLiteUInt8) {
    // For uint8, `bytes` is the element count. For float32 it is divided by sizeof(float).
    seen.assign(input.data.uint8, input.data.uint8 + input.bytes);
  } else {
    seen.assign(input.data.f, input.data.f + input.bytes / sizeof(float));
  }
  plant->inputs.push_back(std::move(seen));
  for (size_t i = 0; i < plant->strides.size(); ++i) {
    TfLiteTensor& locations = context->tensors[node->outputs->data[2 * i]];
    TfLiteTensor& scores = context->tensors[node->outputs->data[2 * i + 1]];
    // Dimension 0 is always 1 here, so the product of the other three is the element count.
    const size_t location_count = locations.dims->data[1] *
                                  locations.dims->data[2] *
                                  locations.dims->data[3];
    const size_t score_count =
        scores.dims->data[1] * scores.dims->data[2] * scores.dims->data[3];
    for (size_t v = 0; v < location_count; ++v) {
      Put(locations, v, 0, plant->location_scale, plant->location_zero);
    }
    for (size_t v = 0; v < score_count; ++v) {
      Put(scores, v, plant->idle_score, plant->score_scale, plant->score_zero);
    }
    // The column count comes from this run's own output grid, so an anchor's index follows the
    // current pass size.
    const int columns = locations.dims->data[2];
    for (const PlantedFace& face : plant->faces) {
      if (face.layer != static_cast<int>(i) || (face.run != -1 && face.run != run)) {
        continue;
      }
      // In the turned 240 x 320 pass, layer 0 has CeilDiv(240, 16) = 15 columns. Row 10, column
      // 14, anchor 0 is then anchor (10 * 15 + 14) * 3 + 0 = 492: its score sits at 492 and its
      // code at 492 * 16.
      const size_t anchor = (static_cast<size_t>(face.row) * columns + face.column) *
                                plant->anchors[i] +
                            face.anchor;
      // With a background class, s = 0 is the background score and s = 1 the face's.
      for (size_t s = 0; s < face.scores.size(); ++s) {
        Put(scores, anchor * plant->scores_per_anchor + s, face.scores[s],
            plant->score_scale, plant->score_zero);
      }
      for (size_t c = 0; c < face.code.size(); ++c) {
        Put(locations, anchor * plant->code_size + c, face.code[c],
            plant->location_scale, plant->location_zero);
      }
    }
  }
  return kTfLiteOk;
}

// Static, so the pointer handed to the resolver stays valid for the whole process.
const TfLiteRegistration* RegisterPlant() {
  static const TfLiteRegistration registration = {
      nullptr, nullptr, PlantPrepare, PlantInvoke, kTfLiteBuiltinCustom,
      "PlantOutputs", 1, nullptr};
  return &registration;
}

// The resolver holds only the custom operator, not the builtins. The models here use no other
// operator, and an empty resolver is what makes them fail to load in
// ModelsThatDoNotLoadAreRefusedInOneLine.
std::unique_ptr<tflite::OpResolver> PlantResolver() {
  auto resolver = std::make_unique<tflite::MutableOpResolver>();
  resolver->AddCustom("PlantOutputs", RegisterPlant());
  return resolver;
}

// The planting network's tensors: by default the detector's kind, with
// departures from it for the checks at load.
struct PlantNetwork {
  // Channels of the model's input.
  int depth = 3;
  // When set, every tensor is uint8, quantised; otherwise every tensor is float32.
  bool quantized = false;
  int layers = 4;  // output pairs
  int inputs = 1;
  int input_rank = 4;
  // The outputs' type when unset.
  std::optional<tflite::TensorType> input_type;
  bool input_scaled = true;  // a quantised input with its scale
  // Output 1 is the first layer's scores.
  int output_rank = 4;       // of output 1
};

// x [1, 320, 320, depth] -> PlantOutputs -> (locations, scores) per layer.
std::string PlantModel(const PlantNetwork& network) {
  ModelBuilder b;
  // The input's quantisation, used only when that input is uint8.
  tflite::testing::QuantizationSpec input_quantization{{1.0f / 128}, {128}, 0};
  const tflite::TensorType type =
      network.quantized ? tflite::TensorType::UINT8 : tflite::TensorType::FLOAT32;
  std::vector<int> shape = {1, 320, 320, network.depth};
  // Resizing cuts trailing dimensions or pads with 1: rank 3 gives {1, 320, 320}, dropping the
  // channels.
  shape.resize(static_cast<size_t>(network.input_rank), 1);
  const tflite::TensorType input_type = network.input_type.value_or(type);
  // An int8 input, or a uint8 one with input_scaled off, is declared without quantisation, which
  // the load checks then refuse.
  const int x = b.AddTensor(input_type, shape, "x", 0,
                            input_type == tflite::TensorType::UINT8 && network.input_scaled
                                ? &input_quantization
                                : nullptr);
  std::vector<int> inputs = {x};
  // Extra inputs are declared on the model but never wired to the operator.
  for (int i = 1; i < network.inputs; ++i) {
    inputs.push_back(b.AddTensor(type, shape, "", 0,
                                 network.quantized ? &input_quantization : nullptr));
  }
  // Output quantisation is read from the plant as it stands now, so tests change the plant's
  // scales before Create, not after.
  tflite::testing::QuantizationSpec locations{{plant->location_scale},
                                              {plant->location_zero}, 0};
  tflite::testing::QuantizationSpec scores{{plant->score_scale},
                                           {plant->score_zero}, 0};
  std::vector<int> outputs;
  for (int i = 0; i < network.layers; ++i) {
    // Declared 1 x 1 x 1 x 1: the real shapes come from PlantPrepare at each input size.
    outputs.push_back(b.AddTensor(type, {1, 1, 1, 1}, "", 0,
                                  network.quantized ? &locations : nullptr));
    // Only layer 0's scores take output_rank dimensions; every other output stays 4-D.
    const std::vector<int> scores_shape(
        static_cast<size_t>(i == 0 ? network.output_rank : 4), 1);
    outputs.push_back(b.AddTensor(type, scores_shape, "", 0,
                                  network.quantized ? &scores : nullptr));
  }
  // The one operator reads only `x` and writes every output.
  b.AddOperator(b.AddCustomOperatorCode("PlantOutputs"), {x}, outputs);
  b.SetInputs(inputs);
  b.SetOutputs(outputs);
  return b.Build();
}

std::string PlantModel(int depth, bool quantized, int layers = 4) {
  PlantNetwork network;
  network.depth = depth;
  network.quantized = quantized;
  network.layers = layers;
  return PlantModel(network);
}

// The code of a face centred on its anchor, the anchor's own size, whose six
// default keypoints are the reference shape at `pixels_per_unit`.
std::vector<float> UprightFaceCode(float anchor_size, float pixels_per_unit) {
  // The four box values stay 0: a box at the anchor's centre and of its size. Keypoint values are
  // the reference point times pixels_per_unit, divided by the anchor size and times 10, which
  // inverts the decoding that QuantizedOutputsAreDequantized expects: anchor centre plus code / 10
  // times the anchor size.
  std::vector<float> code(16, 0.0f);
  const int types[] = {0, 1, 9, 45, 240, 241};
  for (int k = 0; k < 6; ++k) {
    for (int p = 0; p < ombrel_vision_face_util::kRefFaceShape.num_points; ++p) {
      const auto& point = ombrel_vision_face_util::kRefFaceShape.points[p];
      // A type that no reference point has leaves its pair at 0, and when several points share a
      // type the last one wins.
      if (point.type != types[k]) continue;
      code[4 + 2 * k] = point.position.y * pixels_per_unit / anchor_size * 10;
      code[4 + 2 * k + 1] = point.position.x * pixels_per_unit / anchor_size * 10;
    }
  }
  return code;
}

class TfliteClientTest : public testing::Test {
 protected:
  void SetUp() override { plant = &plant_; }
  void TearDown() override { plant = nullptr; }

  util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>> Create(
      FaceDetectorClientOptions options, int depth, bool quantized,
      int layers = 4) {
    // Each Create builds a new model from the plant's current settings, replacing model_.
    model_ = PlantModel(depth, quantized, layers);
    options.set_model_bytes(model_);
    return FaceDetectorTfliteClient::CreateFromOptions(options, PlantResolver());
  }
  // For pixels of `channels` bytes.
  util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>> Create(
      FaceDetectorClientOptions options, const PlantNetwork& network, int channels) {
    model_ = PlantModel(network);
    options.set_model_bytes(model_);
    return FaceDetectorTfliteClient::CreateFromOptions(options, channels, PlantResolver());
  }

  Plant plant_;
  std::string model_;
};

// ---- Passes ----

TEST_F(TfliteClientTest, PyramidLevelsFollowTheFaceSizes) {
  // By default a 640 x 480 image gets two passes, at full and at half size. Raising
  // min_eye_distance to 20 leaves only the half-size pass.
  auto client = Create(FaceDetectorClientOptions(), 3, false);
  ASSERT_TRUE(client.ok()) << client.status();
  std::vector<uint8_t> image(640 * 480 * 3, 100);
  Faces faces;
  ASSERT_TRUE((*client)->Detect(image.data(), 640, 480, &faces).ok());
  EXPECT_EQ(plant_.sizes, (std::vector<std::pair<int, int>>{{640, 480}, {320, 240}}));
  EXPECT_EQ(faces.face_size(), 0);

  FaceDetectorClientOptions larger;
  larger.set_min_eye_distance(20);
  auto only_half = Create(larger, 3, false);
  ASSERT_TRUE(only_half.ok());
  plant_.sizes.clear();
  ASSERT_TRUE((*only_half)->Detect(image.data(), 640, 480, &faces).ok());
  EXPECT_EQ(plant_.sizes, (std::vector<std::pair<int, int>>{{320, 240}}));
}

TEST_F(TfliteClientTest, APassHoldsAtMostAMegapixel) {
  // Faces of one pixel between the eyes would want the whole image; the
  // first pass is bounded to 2^20 pixels instead, sides in proportion.
  struct Case {
    int width, height;
    std::vector<std::pair<int, int>> sizes;
  };
  // 4096 x 1024 is 2^22 pixels, so the scale is sqrt(2^20 / 2^22) = 0.5 and the sides stay whole.
  const Case cases[] = {
      // sqrt(2^20 / (1920 x 1280)) = 0.65320: 1254.14 x 836.09, then a
      // quarter of that.
      {1920, 1280, {{1254, 836}, {314, 209}}},
      {4096, 1024, {{2048, 512}, {1024, 256}}},
  };
  FaceDetectorClientOptions options;
  options.set_min_eye_distance(1);
  auto client = Create(options, 1, true);
  ASSERT_TRUE(client.ok()) << client.status();
  for (const Case& c : cases) {
    plant_.sizes.clear();
    std::vector<uint8_t> image(static_cast<size_t>(c.width) * c.height, 9);
    Faces faces;
    ASSERT_TRUE((*client)->Detect(image.data(), c.width, c.height, &faces).ok());
    EXPECT_EQ(plant_.sizes, c.sizes) << c.width;
  }
}

TEST_F(TfliteClientTest, RollToleranceAddsTurnedPasses) {
  struct Case {
    float tolerance;
    std::vector<std::pair<int, int>> sizes;
  };
  // Up to 45 degrees, one upright pass. From 46, two 90-degree passes, one each way, on the turned
  // 240 x 320 image. By 136, a fourth pass, turned halfway, at the upright size.
  const Case cases[] = {
      {45, {{320, 240}}},
      {46, {{320, 240}, {240, 320}, {240, 320}}},
      {136, {{320, 240}, {240, 320}, {240, 320}, {320, 240}}},
  };
  std::vector<uint8_t> image(320 * 240, 7);
  for (const Case& c : cases) {
    FaceDetectorClientOptions options;
    options.set_roll_tolerance(c.tolerance);
    auto client = Create(options, 1, true);
    ASSERT_TRUE(client.ok()) << client.status();
    plant_.sizes.clear();
    Faces faces;
    ASSERT_TRUE((*client)->Detect(image.data(), 320, 240, &faces).ok());
    EXPECT_EQ(plant_.sizes, c.sizes) << c.tolerance;
  }
}

TEST_F(TfliteClientTest, EachPassSizeIsPreparedOnce) {
  struct Case {
    float roll_tolerance;
    int width, height;
    std::vector<std::pair<int, int>> sizes;  // of one detection
  };
  const Case cases[] = {
      {45, 640, 480, {{640, 480}, {320, 240}}},
      {136, 320, 240, {{320, 240}, {240, 320}, {240, 320}, {320, 240}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roll_tolerance);
    FaceDetectorClientOptions options;
    options.set_roll_tolerance(c.roll_tolerance);
    plant_.prepares = 0;
    plant_.sizes.clear();
    // The counters are reset before Create so that its trial prepare is counted.
    auto client = Create(options, 3, false);
    ASSERT_TRUE(client.ok()) << client.status();
    // The trial at load prepares once; nothing is prepared for the model's
    // own input size.
    EXPECT_EQ(plant_.prepares, 1);
    std::vector<uint8_t> image(c.width * c.height * 3, 100);
    std::vector<std::pair<int, int>> sizes;
    // The client is reused three times, so the run records pile up in pass order.
    for (int i = 0; i < 3; ++i) {
      Faces faces;
      ASSERT_TRUE((*client)->Detect(image.data(), c.width, c.height, &faces).ok());
      sizes.insert(sizes.end(), c.sizes.begin(), c.sizes.end());
      // Two sizes, prepared by the first detection only.
      EXPECT_EQ(plant_.prepares, 3);
    }
    EXPECT_EQ(plant_.sizes, sizes);
  }
}

TEST_F(TfliteClientTest, FloatInputOfEveryByteValue) {
  FaceDetectorClientOptions options;
  options.set_max_eye_distance(1);  // one pass at full size
  auto client = Create(options, 1, false);
  ASSERT_TRUE(client.ok()) << client.status();
  // All 256 values and a few more, so that the row is no whole number of
  // the conversion's blocks.
  std::vector<uint8_t> image(263);
  // 37 is odd, so i * 37 taken mod 256 meets each byte value once over i = 0..255, and the seven
  // more values make a width of 263.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37);
  Faces faces;
  ASSERT_TRUE((*client)->Detect(image.data(), 263, 1, &faces).ok());
  ASSERT_EQ(plant_.inputs.size(), 1u);
  ASSERT_EQ(plant_.inputs[0].size(), image.size());
  for (size_t i = 0; i < image.size(); ++i) {
    // Each expected value is computed in double and cast to float, and is compared exactly, value
    // by value.
    const float expected = static_cast<float>(image[i] / 127.5 - 1.0);
    ASSERT_EQ(plant_.inputs[0][i], expected) << "value " << int{image[i]};
  }
}

TEST_F(TfliteClientTest, InputValuesAndTurnedPixels) {
  // A 4 x 2 gray image: rows {0, 1, 2, 3} and {4, 5, 6, 255}.
  FaceDetectorClientOptions options;
  options.set_roll_tolerance(136);
  options.set_max_eye_distance(1);  // keeps the pyramid at one level
  auto client = Create(options, 1, false);
  ASSERT_TRUE(client.ok()) << client.status();
  const std::vector<uint8_t> image = {0, 1, 2, 3, 4, 5, 6, 255};
  Faces faces;
  ASSERT_TRUE((*client)->Detect(image.data(), 4, 2, &faces).ok());
  // Roll tolerance 136 gives four passes: upright, the two turns by 90 and the half turn.
  ASSERT_EQ(plant_.inputs.size(), 4u);
  const auto normalised = [](std::vector<int> values) {
    std::vector<float> out;
    for (int v : values) out.push_back(static_cast<float>(v / 127.5 - 1.0));
    return out;
  };
  EXPECT_EQ(plant_.inputs[0], normalised({0, 1, 2, 3, 4, 5, 6, 255}));
  // Turned by 90: (x, y) -> (y, w - 1 - x): the rightmost column on top.
  EXPECT_EQ(plant_.inputs[1], normalised({3, 255, 2, 6, 1, 5, 0, 4}));
  // Turned the other way, each row is one image column, left to right, read from the bottom row
  // up.
  EXPECT_EQ(plant_.inputs[2], normalised({4, 0, 5, 1, 6, 2, 255, 3}));
  // The half turn reverses the pixel order.
  EXPECT_EQ(plant_.inputs[3], normalised({255, 6, 5, 4, 3, 2, 1, 0}));
  // 0 and 255 map exactly to -1 and 1.
  EXPECT_EQ(plant_.inputs[0].front(), -1.0f);
  EXPECT_EQ(plant_.inputs[0].back(), 1.0f);
}

TEST_F(TfliteClientTest, AFaceOfTheTurnedPassComesBackInImageCoordinates) {
  // Run 1 is the 90-degree pass over 240 x 320; anchor 0 of layer 0 (32 x 32)
  // at row 10, column 14 sits near its right edge: x 224, y 160.
  PlantedFace face;
  face.run = 1;
  face.row = 10;
  face.column = 14;
  face.scores = {3.0f};
  // Sized for layer 0's 32-pixel anchor, with 8 pixels per unit of the reference shape.
  face.code = UprightFaceCode(32, 8);
  plant_.faces.push_back(face);
  FaceDetectorClientOptions options;
  options.set_roll_tolerance(46);
  auto client = Create(options, 3, false);
  ASSERT_TRUE(client.ok()) << client.status();
  std::vector<uint8_t> image(320 * 240 * 3, 50);
  Faces faces;
  ASSERT_TRUE((*client)->Detect(image.data(), 320, 240, &faces).ok());
  ASSERT_EQ(faces.face_size(), 1);
  const Face::BoundingBox& box = faces.face(0).bounding_box();
  // (H - y2, x1, H - y1, x2) with H = 320: x 144..176, y 208..240 (the
  // bottom of the 240-row image).
  EXPECT_FLOAT_EQ(box.x1(), 144);
  EXPECT_FLOAT_EQ(box.y1(), 208);
  EXPECT_FLOAT_EQ(box.x2(), 176);
  EXPECT_FLOAT_EQ(box.y2(), 240);
  // Confidence is the logistic of the planted score 3.
  EXPECT_NEAR(faces.face(0).confidence(), 1 / (1 + std::exp(-3.0)), 1e-6);
  EXPECT_NEAR(std::fabs(faces.face(0).roll()), 90, 0.1);
  EXPECT_NEAR(faces.face(0).face_scale(), 16, 0.01);
}

// ---- Decoding ----

TEST_F(TfliteClientTest, QuantizedOutputsAreDequantized) {
  // Scale and zero point that differ from the defaults, so the test depends on the client using
  // each output's own quantisation. With score scale 0.25 and zero 50, the score 2.0 is stored as
  // 58.
  plant_.location_scale = 0.5f;
  plant_.location_zero = 100;
  plant_.score_scale = 0.25f;
  plant_.score_zero = 50;
  PlantedFace face;
  face.layer = 1;  // stride 32; anchor 1: 112 with ratio 2
  face.row = 3;
  face.column = 4;
  face.anchor = 1;
  face.scores = {2.0f};
  face.code = UprightFaceCode(80, 10);
  // On the 0.5 grid, each value survives quantisation at scale 0.5 exactly, so the expected
  // keypoints below can use `face.code` itself.
  for (float& v : face.code) v = std::round(v * 2) / 2;  // on the 0.5 grid
  face.code[0] = 1.0f;   // ty
  face.code[1] = -2.0f;  // tx
  face.code[2] = 0.5f;   // th
  face.code[3] = -1.5f;  // tw
  plant_.faces.push_back(face);
  auto client = Create(FaceDetectorClientOptions(), 3, true);
  ASSERT_TRUE(client.ok()) << client.status();
  std::vector<uint8_t> image(320 * 320 * 3);
  // Byte 5 is 35, as checked below.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  Faces faces;
  ASSERT_TRUE((*client)->Detect(image.data(), 320, 320, &faces).ok());
  // The quantised input gets the bytes as they are.
  ASSERT_EQ(plant_.inputs.size(), 1u);
  EXPECT_EQ(plant_.inputs[0][5], 35.0f);
  ASSERT_EQ(faces.face_size(), 1);
  // Anchor at (4 * 32, 3 * 32) = (128, 96), width 112 sqrt 2, height 112 / sqrt 2.
  const double aw = 112 * std::sqrt(2.0), ah = 112 / std::sqrt(2.0);
  const double cx = 128 + -2.0 / 10 * aw, cy = 96 + 1.0 / 10 * ah;
  const double w = aw * std::exp(-1.5 / 5), h = ah * std::exp(0.5 / 5);
  const Face::BoundingBox& box = faces.face(0).bounding_box();
  EXPECT_NEAR(box.x1(), cx - w / 2, 1e-3);
  EXPECT_NEAR(box.y1(), cy - h / 2, 1e-3);
  EXPECT_NEAR(box.x2(), cx + w / 2, 1e-3);
  EXPECT_NEAR(box.y2(), cy + h / 2, 1e-3);
  EXPECT_NEAR(faces.face(0).confidence(), 1 / (1 + std::exp(-2.0)), 1e-6);
  ASSERT_EQ(faces.face(0).landmark_size(), 6);
  EXPECT_NEAR(faces.face(0).landmark(0).x(), 128 + face.code[5] / 10 * aw, 1e-3);
  EXPECT_NEAR(faces.face(0).landmark(0).y(), 96 + face.code[4] / 10 * ah, 1e-3);
  EXPECT_EQ(faces.face(0).landmark(5).type(), Face::Landmark::RIGHT_EAR_TRAGION);
}

TEST_F(TfliteClientTest, ABackgroundClassChangesNothing) {
  std::vector<Faces> results;
  for (const bool background : {false, true}) {
    // The plant is reset for each variant, so the second run sees only its own face and score
    // layout.
    Plant fresh;
    plant_ = fresh;
    plant_.scores_per_anchor = background ? 2 : 1;
    PlantedFace face;
    face.row = 5;
    face.column = 6;
    // The background score 9 lies above the face's 1.5, yet both variants must give the same
    // faces, with the face's confidence and attribute from the second score.
    face.scores = background ? std::vector<float>{9.0f, 1.5f}
                             : std::vector<float>{1.5f};
    face.code = UprightFaceCode(32, 6);
    plant_.faces.push_back(face);
    FaceDetectorClientOptions options;
    // A class name turns the face's score into a free-form attribute that carries its logistic.
    options.add_class_name("face");
    auto client = Create(options, 3, false);
    ASSERT_TRUE(client.ok()) << client.status();
    std::vector<uint8_t> image(320 * 320 * 3, 9);
    Faces faces;
    ASSERT_TRUE((*client)->Detect(image.data(), 320, 320, &faces).ok());
    results.push_back(faces);
  }
  ASSERT_EQ(results[0].face_size(), 1);
  EXPECT_EQ(results[0].SerializeAsString(), results[1].SerializeAsString());
  ASSERT_EQ(results[0].face(0).attribute_size(), 1);
  EXPECT_EQ(results[0].face(0).attribute(0).name(), "face");
  EXPECT_EQ(results[0].face(0).attribute(0).type(), Face::Attribute::FREE_FORM);
  EXPECT_NEAR(results[0].face(0).attribute(0).value(), 1 / (1 + std::exp(-1.5)), 1e-6);
}

TEST_F(TfliteClientTest, OutputsThatMissTheirGridAtOneSizeAreRefusedThere) {
  // Layer 1 is a row short at 320 pixels wide only: the trial at load
  // passes, the pass of that size fails in words.
  plant_.short_layer = 1;
  // At the 160 x 160 trial the short layer does not show, so only a 320-wide pass meets it, and it
  // is refused before that pass runs.
  plant_.short_width = 320;
  auto client = Create(FaceDetectorClientOptions(), 3, false);
  ASSERT_TRUE(client.ok()) << client.status();
  std::vector<uint8_t> image(320 * 320 * 3, 9);
  Faces faces;
  const util::Status status = (*client)->Detect(image.data(), 320, 320, &faces);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  // Output 2 is layer 1's locations: 6 anchors of 16 values, 96 deep.
  EXPECT_EQ(status.message(),
            "The model from the options' bytes does not fit the detector: on a 320 x 320 "
            "input its output 2 is 1 x 9 x 10 x 96, the anchors of layer 1 need 1 x 10 x 10 "
            "x 96 (locations).");
  EXPECT_EQ(faces.face_size(), 0);
  EXPECT_TRUE(plant_.inputs.empty()) << "never run";
}

// ---- Inputs and sizes ----

TEST_F(TfliteClientTest, StridedPixels) {
  FaceDetectorClientOptions options;
  options.set_max_eye_distance(1);
  auto client = Create(options, 3, false);
  ASSERT_TRUE(client.ok()) << client.status();
  // 2 x 2 RGBA pixels, rows 12 bytes apart.
  std::vector<uint8_t> pixels(24, 0);
  for (int i = 0; i < 24; ++i) pixels[i] = static_cast<uint8_t>(i);
  Faces faces;
  ASSERT_TRUE((*client)->Detect(pixels.data(), 2, 2, 4, 12, &faces).ok());
  std::vector<float> expected;
  for (int v : {0, 1, 2, 4, 5, 6, 12, 13, 14, 16, 17, 18}) {
    expected.push_back(static_cast<float>(v / 127.5 - 1.0));
  }
  EXPECT_EQ(plant_.inputs.back(), expected);
  // Rows 7 bytes apart are shorter than two 4-byte pixels.
  EXPECT_EQ((*client)->Detect(pixels.data(), 2, 2, 4, 7, &faces).code(),
            absl::StatusCode::kInvalidArgument);
  // Two bytes per pixel cannot fill the model's three channels; this fails as INTERNAL, not
  // INVALID_ARGUMENT.
  EXPECT_EQ((*client)->Detect(pixels.data(), 2, 2, 2, 12, &faces).code(),
            absl::StatusCode::kInternal);  // fewer bytes than the input depth
  EXPECT_EQ((*client)->Detect(pixels.data(), 0, 2, 4, 12, &faces).code(),
            absl::StatusCode::kInvalidArgument);
  // Null pixels are refused by the shorter Detect overload.
  EXPECT_EQ((*client)->Detect(nullptr, 2, 2, &faces).code(),
            absl::StatusCode::kInvalidArgument);
}

TEST_F(TfliteClientTest, ASizeWhoseAllocationFailedIsFittedAgain) {
  plant_.failing_width = 200;
  FaceDetectorClientOptions options;
  options.set_max_eye_distance(1);
  auto client = Create(options, 1, true);
  ASSERT_TRUE(client.ok()) << client.status();
  // The 200 x 100 buffer also serves the 100 x 100 detection, which reads only its first 10000
  // bytes.
  std::vector<uint8_t> image(200 * 100, 3);
  Faces faces;
  // A first, successful size, so the failure below comes while moving away from an allocated size.
  ASSERT_TRUE((*client)->Detect(image.data(), 100, 100, &faces).ok());
  const int prepares = plant_.prepares;
  const util::Status failed = (*client)->Detect(image.data(), 200, 100, &faces);
  EXPECT_EQ(failed.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(failed.message(),
            "The model from the options' bytes does not run on a 200 x 100 input: Node "
            "number 0 (PlantOutputs) failed to prepare.");
  const int after_first = plant_.prepares;
  EXPECT_GT(after_first, prepares);
  // Asked again, the size is fitted again (and fails again), never run on
  // tensors of another size.
  EXPECT_FALSE((*client)->Detect(image.data(), 200, 100, &faces).ok());
  EXPECT_GT(plant_.prepares, after_first);
  // Once the width prepares again, the same size runs, at that size.
  plant_.failing_width = -1;
  plant_.sizes.clear();
  ASSERT_TRUE((*client)->Detect(image.data(), 200, 100, &faces).ok());
  EXPECT_EQ(plant_.sizes, (std::vector<std::pair<int, int>>{{200, 100}}));
}

TEST_F(TfliteClientTest, AnInterpreterRebuiltOnTheCpuIsFittedToThePass) {
  // The delegate's interpreter cannot be fitted to the first pass (400 x
  // 300); the CPU interpreter built in its place runs that pass, not one of
  // the model's own 320 x 320.
  plant_.failing_width = 400;
  plant_.failures_left = 1;
  FaceDetectorClientOptions options;
  options.set_max_eye_distance(1);  // one pass at full size
  acceleration::TFLiteSettings* settings =
      options.mutable_compute_settings()->mutable_tflite_settings();
  settings->set_delegate(acceleration::XNNPACK);
  settings->mutable_fallback_settings()
      ->set_allow_automatic_fallback_on_compilation_error(true);
  auto client = Create(options, 1, true);
  ASSERT_TRUE(client.ok()) << client.status();
  std::vector<uint8_t> image(400 * 300);
  // Values mod 251 vary along each row and between rows, so any shift in the fed input would show.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251);
  Faces faces;
  ASSERT_TRUE((*client)->Detect(image.data(), 400, 300, &faces).ok());
  // The one allowed failure was used, so a fitting at 400 wide did fail.
  EXPECT_EQ(plant_.failures_left, 0);
  ASSERT_EQ(plant_.sizes, (std::vector<std::pair<int, int>>{{400, 300}}));
  // The model is uint8, so the input must equal the pixel bytes as they are.
  EXPECT_EQ(plant_.inputs[0], std::vector<float>(image.begin(), image.end()));
}

TEST_F(TfliteClientTest, ModelsThatDoNotLoadAreRefusedInOneLine) {
  FaceDetectorClientOptions none;
  auto client = FaceDetectorTfliteClient::CreateFromOptions(none, PlantResolver());
  ASSERT_FALSE(client.ok());
  // With neither bytes nor a file, the status carries the failed precondition's text.
  EXPECT_NE(client.status().message().find("!options_.model_file().empty()"),
            std::string::npos)
      << client.status();
  // The runtime's reasons are in the status, each once, after the model's
  // source; nothing is printed.
  FaceDetectorClientOptions missing;
  missing.set_model_file("/nonexistent/model.tflite");
  FaceDetectorClientOptions garbage;
  garbage.set_model_bytes("not a model");
  FaceDetectorClientOptions unresolved;
  unresolved.set_model_bytes(PlantModel(3, false));
  // A delegate build and the CPU build after it fail alike.
  FaceDetectorClientOptions unresolved_twice = unresolved;
  acceleration::TFLiteSettings* settings =
      unresolved_twice.mutable_compute_settings()->mutable_tflite_settings();
  settings->set_delegate(acceleration::XNNPACK);
  settings->mutable_fallback_settings()->set_allow_automatic_fallback_on_compilation_error(
      true);
  const struct {
    const char* name;
    const FaceDetectorClientOptions* options;
    std::string message;
  } cases[] = {
      {"no such file", &missing,
       "The model from /nonexistent/model.tflite does not load: cannot read "
       "/nonexistent/model.tflite: no such file."},
      {"no model", &garbage,
       "The model from the options' bytes does not load: Model provided has model "
       "identifier 'a mo', should be 'TFL3'."},
      {"an operator of no kernel", &unresolved,
       "The model from the options' bytes does not load: Didn't find custom op for name "
       "'PlantOutputs' version 1. The model uses operators that are not registered."},
      {"an operator of no kernel, with a delegate", &unresolved_twice,
       "The model from the options' bytes does not load: Didn't find custom op for name "
       "'PlantOutputs' version 1. The model uses operators that are not registered."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The runtime's messages must reach the status only, and nothing may be printed to stderr.
    testing::internal::CaptureStderr();
    // An empty resolver, so even a valid PlantModel has no kernel for its operator. The missing
    // file and the garbage bytes fail before operators are resolved.
    client = FaceDetectorTfliteClient::CreateFromOptions(
        *c.options, std::make_unique<tflite::MutableOpResolver>());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(client.ok());
    if (client.ok()) continue;
    EXPECT_EQ(client.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(std::string(client.status().message()), c.message);
  }
}

// Networks that a client cannot feed or read: each is refused when it
// loads, in one line that names it and the mismatch.
TEST_F(TfliteClientTest, NetworksThatDoNotFitAreRefusedAtLoad) {
  // Builds a PlantNetwork changed by `change`, for the table below.
  const auto network = [](auto change) {
    PlantNetwork n;
    change(n);
    return n;
  };
  const struct {
    const char* name;
    PlantNetwork network;
    int channels;  // fed
    // Set when the case alters the operator rather than the network.
    void (*plant_change)(Plant&);
    std::string mismatch;  // after "The model from the options' bytes "
  } cases[] = {
      {"RGB network for gray pixels", PlantNetwork(), 1, nullptr,
       "does not fit the detector: its input has 3 channels, the detector feeds 1."},
      {"gray network for RGB pixels",
       network([](PlantNetwork& n) { n.depth = 1, n.quantized = true; }), 3, nullptr,
       "does not fit the detector: its input has 1 channel, the detector feeds 3."},
      {"two channels", network([](PlantNetwork& n) { n.depth = 2; }), 0, nullptr,
       "does not fit the detector: its input has 2 channels, the detector feeds 1 (gray) "
       "or 3 (RGB)."},
      {"another input size only", PlantNetwork(), 3,
       [](Plant& p) { p.only_width = 320; },
       "does not run on a 160 x 160 input: Node number 0 (PlantOutputs) failed to "
       "prepare."},
      {"a grid of another stride", PlantNetwork(), 3,
       [](Plant& p) { p.strides = {8, 32, 64, 128}; },
       "does not fit the detector: on a 160 x 160 input its output 0 is 1 x 20 x 20 x 48, "
       "the anchors of layer 0 need 1 x 10 x 10 x 48 (locations)."},
      {"fewer keypoints", PlantNetwork(), 3, [](Plant& p) { p.code_size = 12; },
       "does not fit the detector: on a 160 x 160 input its output 0 is 1 x 10 x 10 x 36, "
       "the anchors of layer 0 need 1 x 10 x 10 x 48 (locations)."},
      {"three anchors in the last layer", PlantNetwork(), 3,
       [](Plant& p) { p.anchors = {3, 6, 6, 3}; },
       "does not fit the detector: on a 160 x 160 input its output 6 is 1 x 2 x 2 x 48, "
       "the anchors of layer 3 need 1 x 2 x 2 x 96 (locations)."},
      {"int8 input",
       network([](PlantNetwork& n) {
         n.quantized = true, n.input_type = tflite::TensorType::INT8;
       }),
       3, nullptr, "does not fit the detector: its input is int8, the detector feeds uint8 or "
                   "float32."},
      {"uint8 input, float32 outputs",
       network([](PlantNetwork& n) { n.input_type = tflite::TensorType::UINT8; }), 3,
       nullptr,
       "does not fit the detector: its output 0 is float32 and its input uint8, the "
       "detector reads outputs of its input's type."},
      {"uint8 input without a scale",
       network([](PlantNetwork& n) { n.quantized = true, n.input_scaled = false; }), 3,
       nullptr,
       "does not fit the detector: its uint8 input has not one positive scale and a zero "
       "point within 0 to 255."},
      {"three output pairs", network([](PlantNetwork& n) { n.layers = 3; }), 3, nullptr,
       "does not fit the detector: it has 6 outputs, the detector reads a pair (locations "
       "and scores) for each of the 4 anchor layers."},
      {"two inputs", network([](PlantNetwork& n) { n.inputs = 2; }), 3, nullptr,
       "does not fit the detector: it has 2 inputs, the detector feeds one image."},
      {"an input of three dimensions", network([](PlantNetwork& n) { n.input_rank = 3; }), 3,
       nullptr,
       "does not fit the detector: its input has 3 dimensions, the detector feeds 4 (1 x "
       "height x width x channels)."},
      {"an output of two dimensions", network([](PlantNetwork& n) { n.output_rank = 2; }), 3,
       nullptr,
       "does not fit the detector: its output 1 has 2 dimensions, the detector reads 4 (1 x "
       "rows x columns x values)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The plant is reset for each case, so no operator setting carries over into the next model.
    plant_ = Plant();
    if (c.plant_change != nullptr) c.plant_change(plant_);
    // The trial at load runs at 160 x 160. Stride 16 then gives a 10 x 10 grid, stride 8 gives 20
    // x 20, and stride 128 gives 2 x 2, so 3 anchors give 48 values where 6 anchors need 96.
    const auto client = Create(FaceDetectorClientOptions(), c.network, c.channels);
    EXPECT_FALSE(client.ok());
    if (client.ok()) continue;
    EXPECT_EQ(client.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(client.status().message(),
              absl::StrCat("The model from the options' bytes ", c.mismatch));
    EXPECT_TRUE(plant_.inputs.empty()) << "never run";
  }
  // The same networks fit where they fit: fed their own channels, or as
  // many as they take.
  EXPECT_TRUE(Create(FaceDetectorClientOptions(), PlantNetwork(), 3).ok());
  // Channels 0 takes the model's own 3.
  EXPECT_TRUE(Create(FaceDetectorClientOptions(), PlantNetwork(), 0).ok());
  // Two scores per anchor in every layer is accepted as a background class.
  plant_.scores_per_anchor = 2;
  EXPECT_TRUE(Create(FaceDetectorClientOptions(), PlantNetwork(), 3).ok())
      << "a background score in every layer";
  // Four channels are refused from the channel count alone, before any model is looked at, since
  // these options name no model.
  EXPECT_EQ(FaceDetectorTfliteClient::CreateFromOptions(FaceDetectorClientOptions(), 4)
                .status()
                .message(),
            "The detector feeds pixels of 1 (gray) or 3 (RGB) channels, not 4.");
  // A field-22/23 size applies to the first interpreter.
  FaceDetectorClientOptions sized;
  // A model with its own input size set in the options still loads.
  sized.set_input_height(64);
  sized.set_input_width(96);
  EXPECT_TRUE(Create(sized, 1, true).ok());
}

TEST_F(TfliteClientTest, ARunThatFailsSaysWhichModelAndWhy) {
  FaceDetectorClientOptions options;
  options.set_max_eye_distance(1);  // one pass at full size
  auto client = Create(options, 1, true);
  ASSERT_TRUE(client.ok()) << client.status();
  // Set after Create, so the trial at load prepares normally and only the run fails.
  plant_.failing_runs = true;
  std::vector<uint8_t> image(64 * 48, 3);
  Faces faces;
  const util::Status status = (*client)->Detect(image.data(), 64, 48, &faces);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(),
            "The model from the options' bytes does not run on a 64 x 48 input: Node number 0 "
            "(PlantOutputs) failed to invoke.");
}

}  // namespace
}  // namespace regular_tflite
}  // namespace human_sensing
