// The SSD-backed detector end to end on a float model of builtin
// convolutions: per anchor layer, one 1 x 1 convolution with the layer's
// stride gives the box codes (a constant code: a face of the reference shape
// turned by a chosen pose) and one gives the scores, which for anchor 0 of
// layer 0 rise with the input pixel under the cell. A single bright pixel
// therefore plants one face at the cell it falls into.
#include "vision/human_sensing/tsn/fssd_detector.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "file/base/testing/temporary_directory.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/model_builder.h"
#include "vision/human_sensing/tsn/pose_matrix.h"

namespace human_sensing {
namespace tsn {
namespace fssd_detector_test {
namespace {

using regular_tflite::FaceDetectorTfliteClient;
using ::testing::HasSubstr;
using tflite::testing::ModelBuilder;

constexpr int kStrides[] = {16, 32, 64, 128};
constexpr int kAnchors[] = {3, 6, 6, 6};
// Pixels per unit of the reference shape (half an eye distance).
constexpr float kPixelsPerUnit = 6;
// The six keypoints of the SSD model and their reference positions.
constexpr Face_Landmark::Type kTypes[] = {
    Face_Landmark::LEFT_EYE,     Face_Landmark::RIGHT_EYE,        Face_Landmark::NOSE_TIP,
    Face_Landmark::MOUTH_CENTER, Face_Landmark::LEFT_EAR_TRAGION, Face_Landmark::RIGHT_EAR_TRAGION};
const Vector3D<float> kShape[] = {{-1.0f, -0.9704f, -0.1984f}, {1.0f, -0.9704f, -0.1984f},
                                  {0.0f, 0.1801f, -1.2607f},   {0.0f, 1.2112f, -0.5823f},
                                  {-2.2349f, 0.0892f, 2.2298f}, {2.2336f, 0.0892f, 2.2298f}};

struct Pose {
  float tilt, pan, roll;
};

// The shape turned by `pose` and scaled to pixels.
Vector3D<float> Turned(const Pose& pose, int k) {
  const Vector3D<float> q =
      PoseMatrix(pose.tilt, pose.pan, pose.roll, kRollTiltPan).Apply(kShape[k]);
  return {q.x * kPixelsPerUnit, q.y * kPixelsPerUnit, q.z * kPixelsPerUnit};
}

std::string ConvModel(const Pose& pose) {
  ModelBuilder b;
  const int x = b.AddTensor(tflite::TensorType::FLOAT32, {1, 320, 320, 1}, "x");
  const int conv = b.AddOperatorCode(tflite::BuiltinOperator::CONV_2D);
  // The code of a face centred on its 32-pixel anchor: box as the anchor,
  // keypoints (y, x) at the turned shape.
  std::vector<float> code(16, 0.0f);
  for (int k = 0; k < 6; ++k) {
    code[4 + 2 * k] = Turned(pose, k).y / 32 * 10;
    code[4 + 2 * k + 1] = Turned(pose, k).x / 32 * 10;
  }
  std::vector<int> outputs;
  for (int layer = 0; layer < 4; ++layer) {
    const int stride = kStrides[layer];
    const int cells = (320 + stride - 1) / stride;
    const int code_channels = kAnchors[layer] * 16;
    std::vector<float> code_bias;
    for (int a = 0; a < kAnchors[layer]; ++a) code_bias.insert(code_bias.end(), code.begin(), code.end());
    std::vector<float> score_weights(kAnchors[layer], 0.0f), score_bias(kAnchors[layer], -30.0f);
    if (layer == 0) {
      score_weights[0] = 20;  // pixel 255 (input 1.0) gives 10, pixel 0 gives -30
      score_bias[0] = -10;
    }
    const struct {
      int channels;
      std::vector<float> weights, bias;
    } heads[2] = {{code_channels, std::vector<float>(code_channels, 0.0f), code_bias},
                  {kAnchors[layer], score_weights, score_bias}};
    for (const auto& head : heads) {
      const int weights = b.AddConstTensor(tflite::TensorType::FLOAT32,
                                           {head.channels, 1, 1, 1}, head.weights);
      const int bias =
          b.AddConstTensor(tflite::TensorType::FLOAT32, {head.channels}, head.bias);
      const int out =
          b.AddTensor(tflite::TensorType::FLOAT32, {1, cells, cells, head.channels});
      b.AddOperator(conv, {x, weights, bias}, {out}, tflite::BuiltinOptions::Conv2DOptions,
                    tflite::CreateConv2DOptions(b.fbb(), tflite::Padding::SAME, stride, stride)
                        .Union());
      outputs.push_back(out);
    }
  }
  b.SetInputs({x});
  b.SetOutputs(outputs);
  return b.Build();
}

DetectorProto Config(const FaceDetectorClientOptions& options) {
  DetectorProto config;
  for (int k = 0; k < 6; ++k) {
    Face_Landmark* landmark = config.add_ref_landmark();
    landmark->set_type(kTypes[k]);
    landmark->set_x(kShape[k].x);
    landmark->set_y(kShape[k].y);
    landmark->set_z(kShape[k].z);
  }
  config.set_fssd_options(options.SerializeAsString());
  return config;
}

std::unique_ptr<Detector> MakeByName(const DetectorProto& config) {
  auto detector = CreateDetectorByName("FssdDetector", config, "");
  EXPECT_TRUE(detector.ok()) << detector.status();
  return detector.ok() ? *std::move(detector) : nullptr;
}

FssdDetector& AsFssd(Detector& detector) { return dynamic_cast<FssdDetector&>(detector); }

// A dark 200 x 150 image with one bright pixel at (48, 64), where the first
// layer's grid samples it (column 3, row 4).
class FssdDetectorTest : public ::testing::Test {
 protected:
  FssdDetectorTest() : pixels_(200 * 150, 0), image_(200, 150, pixels_.data()) {
    pixels_[64 * 200 + 48] = 255;
  }
  void TearDown() override { absl::SetFlag(&FLAGS_fssd_models_path, ""); }

  std::vector<uint8_t> pixels_;
  ByteImage image_;
};

TEST_F(FssdDetectorTest, FindsThePlantedFaceInARegionPartlyOutsideTheImage) {
  const Pose pose{10, 20, 15};
  FaceDetectorClientOptions options;
  options.set_model_bytes(ConvModel(pose));
  auto detector = MakeByName(Config(options));
  ASSERT_NE(detector, nullptr);
  ASSERT_NE(AsFssd(*detector).client(), nullptr);

  // Reaching left of and below the image; the bright pixel falls on column 6,
  // row 6 of the first layer's grid over the region.
  Face_BoundingBox region;
  region.set_x1(-48);
  region.set_y1(-32);
  region.set_x2(152);
  region.set_y2(168);
  Faces faces;
  Face* earlier = faces.add_face();
  earlier->mutable_bounding_box()->set_x1(1);
  *earlier->add_landmark() = Face_Landmark();
  DetectorContext context;
  detector->Detect(image_, &region, nullptr, &faces, &context);
  ASSERT_EQ(faces.face_size(), 2);
  // Faces already in the record are left as they were.
  EXPECT_EQ(faces.face(0).bounding_box().x1(), 1);
  EXPECT_EQ(faces.face(0).landmark(0).x(), 0);

  const Face& face = faces.face(1);
  EXPECT_GT(face.confidence(), 0.99f);
  EXPECT_FLOAT_EQ(face.bounding_box().x1(), 48 - 16);
  EXPECT_FLOAT_EQ(face.bounding_box().y1(), 64 - 16);
  EXPECT_FLOAT_EQ(face.bounding_box().x2(), 48 + 16);
  EXPECT_FLOAT_EQ(face.bounding_box().y2(), 64 + 16);
  EXPECT_NEAR(face.tilt(), pose.tilt, 0.01);
  EXPECT_NEAR(face.pan(), pose.pan, 0.01);
  EXPECT_NEAR(face.roll(), pose.roll, 0.01);
  ASSERT_EQ(face.landmark_size(), 6);
  for (int k = 0; k < 6; ++k) {
    const Vector3D<float> want = Turned(pose, k);
    EXPECT_EQ(face.landmark(k).type(), kTypes[k]);
    EXPECT_NEAR(face.landmark(k).x(), 48 + want.x, 1e-3) << k;
    EXPECT_NEAR(face.landmark(k).y(), 64 + want.y, 1e-3) << k;
    // The depth of the turned reference shape at the face's scale.
    EXPECT_NEAR(face.landmark(k).z(), want.z, 1e-3) << k;
  }

  // A region covering the whole image gives what no region gives; a crop
  // without a context works alike.
  Faces whole, none, no_context;
  region.set_x1(0);
  region.set_y1(0);
  region.set_x2(200);
  region.set_y2(150);
  detector->Detect(image_, &region, nullptr, &whole, &context);
  detector->Detect(image_, nullptr, nullptr, &none, &context);
  ASSERT_EQ(whole.face_size(), 1);
  EXPECT_EQ(whole.SerializeAsString(), none.SerializeAsString());
  region.set_x1(-48);
  region.set_y1(-32);
  region.set_x2(152);
  region.set_y2(168);
  detector->Detect(image_, &region, nullptr, &no_context, nullptr);
  ASSERT_EQ(no_context.face_size(), 1);
  EXPECT_EQ(no_context.face(0).SerializeAsString(), faces.face(1).SerializeAsString());

  // A failed detection (an empty image) adds nothing.
  ByteImage empty;
  detector->Detect(empty, nullptr, nullptr, &faces, nullptr);
  EXPECT_EQ(faces.face_size(), 2);
}

TEST_F(FssdDetectorTest, ModelPathsEyeDistancesAndCreationErrors) {
  const std::string model = ConvModel(Pose{0, 0, 0});
  const file_testing::TemporaryDirectory temporary("fssd_detector_test");
  const std::string& root = temporary.path();
  const std::string dir = root + "/models";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // One layer with the three anchors of the model's first.
  AnchorLayers anchors;
  AnchorLayer* layer = anchors.add_anchor_layer();
  for (int a = 0; a < kAnchors[0]; ++a) {
    layer->add_base_size(32);
    layer->add_aspect_ratio(1);
  }
  layer->set_stride_y(16);
  layer->set_stride_x(16);
  for (const std::string& place : {dir, root}) {
    std::ofstream(place + "/m.tflite", std::ios::binary) << model;
    std::ofstream(place + "/anchors.pb", std::ios::binary) << anchors.SerializeAsString();
  }

  FaceDetectorClientOptions options;
  options.set_model_file("m.tflite");
  for (const std::string& path : {dir, dir + "/"}) {
    absl::SetFlag(&FLAGS_fssd_models_path, path);
    auto detector = MakeByName(Config(options));
    ASSERT_NE(detector, nullptr) << path;
    EXPECT_EQ(AsFssd(*detector).options().model_file(), dir + "/m.tflite");
  }

  // Configuration files name files inside the models directory: a name
  // that is absolute or leads out of it is refused, although the file it
  // names is there to be read.
  absl::SetFlag(&FLAGS_fssd_models_path, dir);
  const struct {
    const char* model;
    const char* anchors;
    bool inside;
  } names[] = {
      {"m.tflite", "anchors.pb", true},
      {"../m.tflite", "", false},
      {"sub/../../m.tflite", "", false},
      {"m.tflite", "../anchors.pb", false},
  };
  for (const auto& n : names) {
    options.set_model_file(n.model);
    options.set_anchors_file(n.anchors);
    auto detector = CreateDetectorByName("FssdDetector", Config(options), "");
    EXPECT_EQ(detector.ok(), n.inside) << n.model << " " << n.anchors;
    if (n.inside) continue;
    EXPECT_EQ(detector.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(std::string(detector.status().message()),
                HasSubstr("' leaves the models directory '" + dir + "'."));
  }
  options.set_anchors_file("");
  for (const std::string& absolute : {root + "/m.tflite", dir + "/m.tflite"}) {
    options.set_model_file(absolute);
    EXPECT_FALSE(CreateDetectorByName("FssdDetector", Config(options), "").ok()) << absolute;
  }

  // Without the flag a relative name stays relative: here it names nothing,
  // and the client's error is the detector's.
  absl::SetFlag(&FLAGS_fssd_models_path, "");
  options.set_model_file("m.tflite");
  auto missing = CreateDetectorByName("FssdDetector", Config(options), "");
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(std::string(missing.status().message()),
              HasSubstr("Failed to create TfLite client: "));
  FssdDetector unusable(Config(options), "");
  EXPECT_EQ(unusable.options().model_file(), "m.tflite");
  EXPECT_EQ(unusable.client(), nullptr);
  Faces faces;
  unusable.Detect(image_, nullptr, nullptr, &faces, nullptr);
  EXPECT_EQ(faces.face_size(), 0);

  // Eye distances: truncated from the configuration, rounded by the
  // setters, a negative maximum meaning no limit.
  absl::SetFlag(&FLAGS_fssd_models_path, dir);
  DetectorProto config = Config(options);
  config.set_min_eye_distance(10.7f);
  config.set_max_eye_distance(-1);
  auto detector = MakeByName(config);
  ASSERT_NE(detector, nullptr);
  FssdDetector& fssd = AsFssd(*detector);
  EXPECT_EQ(fssd.options().min_eye_distance(), 10u);
  EXPECT_EQ(fssd.options().max_eye_distance(), 4294967295u);
  EXPECT_EQ(fssd.client()->options().min_eye_distance(), 10u);
  detector->SetMinEyeDistance(10.7f);
  detector->SetMaxEyeDistance(80.5f);  // ties to even
  detector->SetMaxDetections(3.6f);
  EXPECT_EQ(fssd.client()->options().min_eye_distance(), 11u);
  EXPECT_EQ(fssd.client()->options().max_eye_distance(), 80u);
  EXPECT_EQ(fssd.client()->options().max_detections(), 4u);
  detector->SetMaxEyeDistance(0.3f);  // refused
  EXPECT_EQ(fssd.client()->options().max_eye_distance(), 80u);
  detector->SetMaxEyeDistance(-5);
  EXPECT_EQ(fssd.client()->options().max_eye_distance(), 4294967295u);
  detector->SetMinEyeDistance(-5);
  EXPECT_EQ(fssd.client()->options().min_eye_distance(), 0u);
  EXPECT_EQ(detector->ConvertConfidence(0.3f, 1, 4), 0.3f);

  struct Refused {
    const char* name;
    DetectorProto config;
    const char* message;
  };
  DetectorProto unparsable = config;
  unparsable.set_fssd_options("\xff\xff");
  DetectorProto tiny = config;
  tiny.set_max_eye_distance(0.5f);
  DetectorProto uneven = config;
  uneven.mutable_sensitivity_calibration()->add_key(1);
  FaceDetectorClientOptions corrupt_model;
  corrupt_model.set_model_bytes("not a model");
  FaceDetectorClientOptions bad_threshold;
  bad_threshold.set_score_threshold(1.5f);
  for (const Refused& r : {Refused{"unparsable options", unparsable, "fssd_options"},
                           Refused{"sub-pixel maximum", tiny, "max_eye_distance"},
                           Refused{"uneven calibration", uneven, "key_size"},
                           Refused{"corrupt model", Config(corrupt_model),
                                   "Failed to create TfLite client: "},
                           Refused{"threshold", Config(bad_threshold), "score_threshold"}}) {
    auto refused = CreateDetectorByName("FssdDetector", r.config, "");
    ASSERT_FALSE(refused.ok()) << r.name;
    EXPECT_THAT(std::string(refused.status().message()), HasSubstr(r.message)) << r.name;
  }
}

TEST_F(FssdDetectorTest, AttachedClientTakesTheSettingsAndOutlivesTheDetector) {
  FaceDetectorClientOptions client_options;
  client_options.set_model_bytes(ConvModel(Pose{0, 0, 0}));
  auto client = FaceDetectorTfliteClient::CreateFromOptions(client_options);
  ASSERT_TRUE(client.ok()) << client.status();

  // The tracker's configuration names no model: the detector has no client
  // until one is attached.
  FaceDetectorClientOptions options;
  options.set_max_detections(7);
  options.set_iou_threshold(0.3f);
  options.set_roll_tolerance(30);
  DetectorProto config = Config(options);
  config.set_min_eye_distance(12);
  config.mutable_sensitivity_calibration()->add_key(0);
  config.mutable_sensitivity_calibration()->add_value(2);
  auto detector = MakeByName(config);
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(AsFssd(*detector).client(), nullptr);
  Faces faces;
  detector->Detect(image_, nullptr, nullptr, &faces, nullptr);
  EXPECT_EQ(faces.face_size(), 0);

  AsFssd(*detector).AttachClient(client->get());
  const FaceDetectorClientOptions& settings = (*client)->options();
  EXPECT_EQ(settings.max_detections(), 7u);
  EXPECT_EQ(settings.iou_threshold(), 0.3f);
  EXPECT_EQ(settings.min_eye_distance(), 12u);
  EXPECT_EQ(settings.roll_tolerance(), 30.0f);
  // The calibrated threshold: 1 / (1 + e^-2).
  EXPECT_NEAR(settings.score_threshold(), 0.880797, 1e-6);
  detector->Detect(image_, nullptr, nullptr, &faces, nullptr);
  EXPECT_EQ(faces.face_size(), 1);

  detector.reset();
  Faces again;
  ASSERT_TRUE((*client)->Detect(pixels_.data(), 200, 150, &again).ok());
  EXPECT_EQ(again.face_size(), 1);
}

TEST(FssdDetectorRegistrationTest, RegisteredUnderItsNameFromItsHeader) {
  const auto& entry =
      util_registration::internal::GetRegistry<DetectorRegisterer::FactoryType>().Lookup(
          "FssdDetector");
  EXPECT_EQ(entry.filename, "vision/human_sensing/tsn/fssd_detector.h");
}

}  // namespace
}  // namespace fssd_detector_test
}  // namespace tsn
}  // namespace human_sensing
