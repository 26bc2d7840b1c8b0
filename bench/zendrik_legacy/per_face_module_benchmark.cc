// What a face costs the legacy modules when their model graphs are large.
//
// BM_LandmarkerFace: the landmarker bridge with the test suite's landmark
// module and three attribute modules (read from their text form, as from the
// model files), each model graph holding N more nodes (the landmark module's
// two pose models and each attribute module's patch reference: 5 N in all,
// 19,900 the most that the read's 100,000 graph nodes take), one face per
// iteration;
// with twins (the second argument 1) every one of them a second node of one
// of the face's keypoints.
// Before the models were prepared once, each face copied, centred, scaled and
// sorted every attribute module's reference and sorted the pose models.
//
// BM_PatchTransformFace: the patch transform alone with a reference of N
// more nodes, beyond what one read may build; with twins, every one of them
// is a second node of one of the face's six keypoints, so that the fits run
// over N points: work of the face itself, which no preparation saves.
#include <cstdint>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "vision/human_sensing/face_detector/face_sdk_landmarker.h"
#include "vision/human_sensing/face_detector/testing/legacy_test_modules.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"

namespace {

namespace testing = human_sensing::testing;

constexpr int kWidth = 128;
constexpr int kHeight = 96;

std::vector<uint8_t> grayPicture() {
  std::vector<uint8_t> gray(kWidth * kHeight);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 7 % 251);
  return gray;
}

// The detector's six keypoints of a face with the eyes 20 pixels apart.
void addFace(human_sensing::Faces* facesA) {
  human_sensing::Face* face = facesA->add_face();
  const struct {
    human_sensing::Face::Landmark::Type type;
    float x, y;
  } keypoints[] = {{human_sensing::Face::Landmark::LEFT_EYE, 50, 40},
                   {human_sensing::Face::Landmark::RIGHT_EYE, 70, 40},
                   {human_sensing::Face::Landmark::NOSE_TIP, 60, 50},
                   {human_sensing::Face::Landmark::MOUTH_CENTER, 60, 60},
                   {human_sensing::Face::Landmark::LEFT_EAR_TRAGION, 38, 50},
                   {human_sensing::Face::Landmark::RIGHT_EAR_TRAGION, 82, 50}};
  for (const auto& keypoint : keypoints) {
    human_sensing::Face::Landmark* landmark = face->add_landmark();
    landmark->set_type(keypoint.type);
    landmark->set_x(keypoint.x);
    landmark->set_y(keypoint.y);
  }
}

void BM_LandmarkerFace(benchmark::State& stateA) {
  const testing::ExtraNodes extra = {static_cast<int>(stateA.range(0)),
                                     static_cast<int>(stateA.range(1))};
  human_sensing::FaceSdkLandmarkerOptions options;
  options.set_landmarker_module_bytes(testing::LandmarkModuleRecord(false, extra));
  options.set_joy_module_bytes(
      testing::AttributeModuleRecord(testing::kJoy.factor, testing::kJoy.offset, false, extra));
  options.set_left_eye_closed_module_bytes(testing::AttributeModuleRecord(
      testing::kLeftEyeClosed.factor, testing::kLeftEyeClosed.offset, false, extra));
  options.set_right_eye_closed_module_bytes(testing::AttributeModuleRecord(
      testing::kRightEyeClosed.factor, testing::kRightEyeClosed.offset, false, extra));
  auto created = human_sensing::FaceSdkLandmarker::CreateFromOptions(options);
  if (!created.ok()) {
    stateA.SkipWithError(std::string(created.status().message()).c_str());
    return;
  }
  const std::vector<uint8_t> gray = grayPicture();
  // The first face prepares the models; the loop times the faces after it.
  auto oneFace = [&] {
    human_sensing::Faces faces;
    addFace(&faces);
    const bool done = (*created)->Process(gray.data(), kWidth, kHeight, &faces).ok();
    benchmark::DoNotOptimize(faces);
    return done;
  };
  if (!oneFace()) {
    stateA.SkipWithError("the landmarker failed");
    return;
  }
  for (auto _ : stateA) oneFace();
  stateA.SetItemsProcessed(stateA.iterations());
}
BENCHMARK(BM_LandmarkerFace)
    ->Args({0, 0})
    ->Args({2000, 0})
    ->Args({19900, 0})
    ->Args({19900, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PatchTransformFace(benchmark::State& stateA) {
  vlf_init();
  const int32 extra = static_cast<int32>(stateA.range(0));
  const bool twins = stateA.range(1) != 0;
  egp_SpatialGraph reference = egp_testGraph({{0, -5, -3, 0},
                                              {1, 5, -3, 0},
                                              {9, 0, 2, 3},
                                              {45, 0, 7, 0},
                                              {240, -11, 2, -8},
                                              {241, 11, 2, -8}});
  const int32 keypoints[] = {0, 1, 9, 45, 240, 241};
  for (int32 k = 0; k < extra; ++k) {
    egp_SpatialNode& node = reference.addNode();
    node.id(twins ? keypoints[k % 6] : 1000 + k);
    node.position(ets_Float3DVec(static_cast<float>(k % 13 - 6), static_cast<float>(k % 11 - 5),
                                 static_cast<float>(k % 7 - 3)));
  }
  vlf_PatchImageTrafo trafo;
  trafo.refGraphE = reference;
  trafo.refDistanceE = vde_RefDistance(0, 1, 4);
  trafo.widthE = 8;
  trafo.heightE = 8;
  const std::vector<uint8_t> gray = grayPicture();
  eim_ByteImage image(kWidth, kHeight, false);
  std::copy(gray.begin(), gray.end(), image.pixels());
  const egp_SpatialGraph face = egp_testGraph({{0, 50, 40, 0},
                                               {1, 70, 40, 0},
                                               {9, 60, 50, 0},
                                               {45, 60, 60, 0},
                                               {240, 38, 50, 0},
                                               {241, 82, 50, 0}});
  eim_ByteImage patch;
  trafo.process(image, face, patch);  // prepares the reference
  for (auto _ : stateA) {
    trafo.process(image, face, patch);
    benchmark::DoNotOptimize(patch.pixels());
  }
  stateA.SetItemsProcessed(stateA.iterations());
}
BENCHMARK(BM_PatchTransformFace)
    ->Args({0, 0})
    ->Args({990000, 0})
    ->Args({990000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
