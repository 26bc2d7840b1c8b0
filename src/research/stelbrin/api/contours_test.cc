#include "research/stelbrin/api/contours.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/api/metadata_utils.h"
#include "research/stelbrin/api/testing/metadata_models.h"
#include "research/stelbrin/api/testing/selfie_models.h"
#include "research/stelbrin/api/tflite_flatbuffer_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::Ids;

// A black 64 x 64 frame.
struct BlackFrame : testing::RgbFrame {
  BlackFrame() : RgbFrame(64, 64) {}
};

// A face detector that reports fixed square regions and counts its runs.
class FixedRegions : public ObjectDetector<CpuRGBFrame> {
 public:
  FixedRegions(std::vector<std::vector<float>> squares, int* runs)
      : squares_(std::move(squares)), runs_(runs) {}
  bool Detect(const CpuRGBFrame& frame, std::vector<utils::RectAndBound>* rois) override {
    ++*runs_;
    for (const std::vector<float>& s : squares_) {  // x0, y0, side in pixels
      rois->push_back({{s[0] + s[2] / 2, s[1] + s[2] / 2, s[2], s[2], 0},
                       {s[0] / 64, s[1] / 64, (s[0] + s[2]) / 64, (s[1] + s[2]) / 64},
                       frame.timestamp});
    }
    return true;
  }

 private:
  std::vector<std::vector<float>> squares_;
  int* runs_;
};

class ContoursDetectorTest : public ::testing::Test {
 protected:
  ContoursDetectorTest()
      : face_model_(testing::BuildBrightCellModel(testing::BrightCellMetadata({{64, 64}}))) {
    fb::ContoursMetadataT metadata = testing::ContourMetadata();
    metadata.contour_sets.push_back(testing::MakeContourSet(1, 1, 5));
    contour_model_ = testing::BuildContourModel(metadata, 32);
  }

  std::unique_ptr<FaceDetector> WithRegions(std::vector<std::vector<float>> squares,
                                            LandmarksOptions options) {
    return MakeContoursDetector(contour_model_,
                                std::make_unique<FixedRegions>(std::move(squares), &runs_),
                                options);
  }

  std::string face_model_;
  std::string contour_model_;
  int runs_ = 0;
};

TEST_F(ContoursDetectorTest, FindsTheFaceAndPlacesItsLandmarks) {
  LandmarksOptions options;
  options.max_faces = 5;
  options.output_tracking_ids = true;
  std::unique_ptr<FaceDetector> detector = MakeContoursDetector(contour_model_, face_model_, options);
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(detector->GetNDimensions(), 3);
  ASSERT_THAT(detector->GetContoursSets(), SizeIs(1));
  EXPECT_THAT(detector->GetContoursSets()[0].landmark_indices, ElementsAre(1, 2, 3, 4));

  // The white cell (1, 1): the face detector's region is the cell, the crop
  // twice its size; the contour model's corners land on the cell's corners
  // and its landmark 0 on the centre of the white square.
  BlackFrame frame;
  frame.White(16, 16, 16);
  LandmarksDetectionResult result;
  ASSERT_TRUE(detector->Detect(frame.frame, &result));
  ASSERT_THAT(result.faces, SizeIs(1));
  EXPECT_EQ(result.faces[0].id, 1);
  ASSERT_THAT(result.landmarks, SizeIs(5));
  EXPECT_NEAR(result.landmarks[0].x, 24 / 64.0, 1e-4);
  EXPECT_NEAR(result.landmarks[0].y, 24 / 64.0, 1e-4);
  EXPECT_NEAR(result.landmarks[1].x, 16 / 64.0, 1e-4);
  EXPECT_NEAR(result.landmarks[3].y, 32 / 64.0, 1e-4);
  // Depth in units of the frame width: 1 crop pixel is half a frame pixel.
  EXPECT_NEAR(result.landmarks[1].z, 0.5 / 64, 1e-5);
  EXPECT_NEAR(result.faces[0].bound.xmin, (16 - 1.6) / 64, 1e-4);
  EXPECT_NEAR(result.faces[0].bound.xmax, (32 + 1.6) / 64, 1e-4);

  // Tracked on the next frame with the same id; -1 when ids are not output.
  ASSERT_TRUE(detector->Detect(frame.frame, &result));
  EXPECT_THAT(Ids(result), ElementsAre(1));
  options.output_tracking_ids = false;
  std::unique_ptr<FaceDetector> anonymous = MakeContoursDetector(contour_model_, face_model_, options);
  ASSERT_TRUE(anonymous->Detect(frame.frame, &result));
  EXPECT_THAT(Ids(result), ElementsAre(-1));

  // No face: true and nothing.
  BlackFrame empty;
  ASSERT_TRUE(anonymous->Detect(empty.frame, &result));
  EXPECT_THAT(result.faces, IsEmpty());
  EXPECT_THAT(result.landmarks, IsEmpty());
}

TEST_F(ContoursDetectorTest, FaceDetectorRunsOnDemand) {
  BlackFrame frame;
  frame.White(16, 16, 16);
  LandmarksOptions options;
  options.max_faces = 5;
  std::unique_ptr<FaceDetector> detector = WithRegions({{16, 16, 16}}, options);
  ASSERT_NE(detector, nullptr);
  std::vector<int> detected_on;
  for (int i = 1; i <= 7; ++i) {
    const int before = runs_;
    LandmarksDetectionResult result;
    frame.frame.timestamp = absl::Milliseconds(33 * i);
    ASSERT_TRUE(detector->Detect(frame.frame, &result));
    ASSERT_THAT(result.faces, SizeIs(1));
    if (runs_ > before) detected_on.push_back(i);
  }
  EXPECT_THAT(detected_on, ElementsAre(1, 7));

  // Frames 150 ms apart: every frame, unless time gaps are ignored.
  for (auto [strategy, expected] : std::vector<std::pair<FaceDetectionStrategy, int>>{
           {FaceDetectionStrategy::kDetectOnDemand, 4},
           {FaceDetectionStrategy::kDetectOnDemandIgnoringTimeGaps, 1}}) {
    runs_ = 0;
    options.detection_strategy = strategy;
    std::unique_ptr<FaceDetector> gaps = WithRegions({{16, 16, 16}}, options);
    for (int i = 0; i < 4; ++i) {
      LandmarksDetectionResult result;
      frame.frame.timestamp = absl::Milliseconds(150 * i);
      ASSERT_TRUE(gaps->Detect(frame.frame, &result));
    }
    EXPECT_EQ(runs_, expected);
  }

  // After a new sequence the detector runs again and ids start from 1.
  options.output_tracking_ids = true;
  options.detection_strategy = FaceDetectionStrategy::kDetectOnDemand;
  std::unique_ptr<FaceDetector> restarted = WithRegions({{16, 16, 16}}, options);
  LandmarksDetectionResult result;
  ASSERT_TRUE(restarted->Detect(frame.frame, &result));
  restarted->StartNewSequence();
  runs_ = 0;
  ASSERT_TRUE(restarted->Detect(frame.frame, &result));
  EXPECT_EQ(runs_, 1);
  EXPECT_THAT(Ids(result), ElementsAre(1));
}

TEST_F(ContoursDetectorTest, LostAndConvergingFacesAreDropped) {
  LandmarksOptions options;
  options.max_faces = 5;
  std::unique_ptr<FaceDetector> detector = WithRegions({{16, 16, 16}}, options);
  BlackFrame frame;
  frame.White(16, 16, 16);
  LandmarksDetectionResult result;
  ASSERT_TRUE(detector->Detect(frame.frame, &result));
  ASSERT_THAT(result.faces, SizeIs(1));
  // The face leaves: the crop is black, the face flag -0.3, the face is
  // dropped; the next frame runs the detector.
  BlackFrame black;
  ASSERT_TRUE(detector->Detect(black.frame, &result));
  EXPECT_THAT(result.faces, IsEmpty());
  EXPECT_EQ(runs_, 1);
  ASSERT_TRUE(detector->Detect(frame.frame, &result));
  EXPECT_EQ(runs_, 2);

  // Two regions on one face: their landmarks give the same box, and the
  // later is dropped.
  runs_ = 0;
  std::unique_ptr<FaceDetector> two = WithRegions({{16, 16, 16}, {17, 16, 16}}, options);
  ASSERT_TRUE(two->Detect(frame.frame, &result));
  EXPECT_THAT(result.faces, SizeIs(1));
}

TEST_F(ContoursDetectorTest, RefusesWhatItCannotRun) {
  LandmarksOptions options;
  options.max_faces = 5;
  options.detection_strategy = static_cast<FaceDetectionStrategy>(3);
  EXPECT_EQ(MakeContoursDetector(contour_model_, face_model_, options), nullptr);
  options.detection_strategy = FaceDetectionStrategy::kDetectOnDemand;

  struct Case {
    const char* name;
    std::string contour_model;
    std::string face_model;
  };
  fb::ContoursMetadataT far_set = testing::ContourMetadata();
  far_set.contour_sets.push_back(testing::MakeContourSet(0, 0, 0, {5}));
  fb::ContoursMetadataT far_rotation = testing::ContourMetadata();
  far_rotation.rotation_landmark_end = 5;
  fb::ContoursMetadataT too_many = testing::ContourMetadata();
  too_many.num_landmarks = 6;  // the output holds five
  fb::ContoursMetadataT wrong_spec = testing::ContourMetadata();
  wrong_spec.output_spec = std::make_unique<fb::LandmarksOutputSpecT>();
  wrong_spec.output_spec->landmarks_specs.push_back(std::make_unique<fb::LandmarksSpecT>());
  wrong_spec.output_spec->landmarks_specs[0]->landmark_indices = {0, 1, 2, 3, 400};
  const std::vector<Case> cases = {
      {"not a model", "junk", face_model_},
      {"uint8 input",
       testing::BuildContourModel(testing::ContourMetadata(), 32, tflite::TensorType::UINT8),
       face_model_},
      {"face-detector metadata", face_model_, face_model_},
      {"no face model", contour_model_, "junk"},
      {"contour set past the landmarks", testing::BuildContourModel(far_set, 32), face_model_},
      {"rotation landmark past the landmarks", testing::BuildContourModel(far_rotation, 32),
       face_model_},
      {"output of another size", testing::BuildContourModel(too_many, 32), face_model_},
      {"landmark index past the landmarks", testing::BuildContourModel(wrong_spec, 32),
       face_model_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeContoursDetector(c.contour_model, c.face_model, options), nullptr);
  }

  // Without contour sets: made, and none reported.
  std::unique_ptr<FaceDetector> bare = MakeContoursDetector(
      testing::BuildContourModel(testing::ContourMetadata(), 32), face_model_, options);
  ASSERT_NE(bare, nullptr);
  EXPECT_THAT(bare->GetContoursSets(), IsEmpty());
}

// A refinement model: the contour model re-placing the main landmark
// `target` from a crop around the main landmarks 1 to 4.
std::string RefinementModel(std::vector<int> targets, std::vector<int> roi, bool flip) {
  fb::ContoursMetadataT metadata = testing::ContourMetadata();
  metadata.rotation_landmark_start = 0;  // positions in the gathered list
  metadata.rotation_landmark_end = 1;
  auto spec = std::make_unique<fb::RefinementSpecT>();
  spec->landmark_indices = std::move(targets);
  spec->roi_landmark_indices = std::move(roi);
  spec->flip_horizontally = flip;
  metadata.refinement_specs.push_back(std::move(spec));
  return testing::BuildContourModel(metadata, 32);
}

TEST_F(ContoursDetectorTest, RefinementModelsRePlaceLandmarks) {
  LandmarksOptions options;
  options.max_faces = 5;
  BlackFrame frame;
  frame.White(16, 16, 16);
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    const std::string refinement = RefinementModel({0}, {1, 2, 3, 4}, flip);
    const std::vector<absl::Span<const char>> models = {refinement};
    std::unique_ptr<FaceDetector> detector = MakeContoursDetectorWithRefinement(
        contour_model_, face_model_, models, options);
    ASSERT_NE(detector, nullptr);
    LandmarksDetectionResult result;
    ASSERT_TRUE(detector->Detect(frame.frame, &result));
    ASSERT_THAT(result.landmarks, SizeIs(5));
    // The refinement crop is the same as the main one, so the re-placed
    // landmark is the same centre, also through a mirrored crop.
    EXPECT_NEAR(result.landmarks[0].x, 24 / 64.0, 1e-4);
    EXPECT_NEAR(result.landmarks[0].y, 24 / 64.0, 1e-4);
  }

  // Indices outside the main landmarks are refused when the runner is made.
  for (const auto& [targets, roi] : std::vector<std::pair<std::vector<int>, std::vector<int>>>{
           {{0}, {1, 2, 3, 99}}, {{7}, {1, 2, 3, 4}}, {{0}, {1}}}) {
    const std::string refinement = RefinementModel(targets, roi, false);
    const std::vector<absl::Span<const char>> models = {refinement};
    EXPECT_EQ(MakeContoursDetectorWithRefinement(contour_model_, face_model_, models, options),
              nullptr);
  }
}

// A white 16 x 16 square centred at (24, 32), left of the region 32 x 32
// around (32, 32), which the contour model cuts as a 64 x 64 crop of one
// frame pixel each.
struct SquareLeftOfTheRegion {
  SquareLeftOfTheRegion()
      : model_bytes(testing::BuildContourModel(testing::ContourMetadata(), 16)),
        model(*VerifyAndGetModel(model_bytes)),
        metadata(**VerifyAndLoadMetadata<fb::ContoursMetadata>(*model, "COMD")) {
    frame.White(16, 24, 16);
  }
  BlackFrame frame;
  const std::string model_bytes;
  const tflite::Model* model;
  const fb::ContoursMetadata& metadata;
  const utils::RotatedRect roi{32, 32, 32, 32, 0};
};

TEST_F(ContoursDetectorTest, FlipRunnerReturnsUnmirroredLandmarks) {
  // The flipped runner sees the square on the right, and maps it back to
  // the left.
  SquareLeftOfTheRegion square;
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    std::unique_ptr<internal::LandmarksRunner> runner = internal::MakeRunnerFromFb(
        square.model, square.metadata, flip, std::nullopt, &square.frame.frame);
    ASSERT_NE(runner, nullptr);
    std::vector<Landmark> landmarks;
    bool present = false;
    ASSERT_TRUE(runner->Run(square.roi, &landmarks, &present));
    EXPECT_NEAR(landmarks[0].x, 24 / 64.0, 1e-4);
    EXPECT_NEAR(landmarks[0].y, 32 / 64.0, 1e-4);
  }
}

TEST_F(ContoursDetectorTest, CpuRunnerFromSpecsKeepsTheCropAndTheRotationLandmarks) {
  SquareLeftOfTheRegion square;
  const fb::ContoursMetadata& metadata = square.metadata;
  internal::LandmarksOutputSpec output_spec;
  ASSERT_TRUE(internal::ReadLandmarksOutputSpecFromMetadata(metadata, 2, &output_spec));
  std::unique_ptr<internal::LandmarksRunner> runner = internal::MakeCPULandmarksRunner(
      RealTFLiteInterpreter::Make(square.model, std::nullopt), metadata.num_landmarks(),
      internal::ReadLandmarksInputSpecFromMetadata(metadata), output_spec, 1, 2,
      &square.frame.frame);
  ASSERT_NE(runner, nullptr);
  std::vector<Landmark> landmarks;
  bool present = false;
  ASSERT_TRUE(runner->Run(square.roi, &landmarks, &present));
  ASSERT_THAT(landmarks, SizeIs(5));
  // The square's centre (24, 32) and the crop corners (16, 16), (48, 16),
  // unmirrored. A sixteenth of the crop is white: the face flag 2 / 16 - 0.3
  // says no face, and the landmarks come all the same.
  EXPECT_FALSE(present);
  EXPECT_NEAR(landmarks[0].x, 24 / 64.0, 1e-4);
  EXPECT_NEAR(landmarks[0].y, 32 / 64.0, 1e-4);
  EXPECT_NEAR(landmarks[1].x, 16 / 64.0, 1e-4);
  EXPECT_NEAR(landmarks[2].x, 48 / 64.0, 1e-4);
  EXPECT_NEAR(landmarks[2].y, 16 / 64.0, 1e-4);
  // Landmark 1 to landmark 2 points along +x: the next region is upright.
  Bound bound;
  utils::RotatedRect next;
  ASSERT_TRUE(runner->GetBound(landmarks, &bound, &next));
  EXPECT_NEAR(next.rotation, 0, 1e-6);
  EXPECT_NEAR(next.center_x, 32, 1e-3);
  EXPECT_NEAR(next.width, 32, 1e-3);

  // No interpreter, or an interpreter whose outputs do not match, makes none.
  EXPECT_EQ(
      internal::MakeCPULandmarksRunner(nullptr, 5, {}, output_spec, 1, 2, &square.frame.frame),
      nullptr);
  output_spec.landmarks_specs[0].landmark_indices.push_back(5);
  std::unique_ptr<TFLiteInterpreter> interpreter =
      RealTFLiteInterpreter::Make(square.model, std::nullopt);
  EXPECT_EQ(internal::MakeCPULandmarksRunner(std::move(interpreter), 5, {}, output_spec, 1, 2,
                                             &square.frame.frame),
            nullptr);
}

}  // namespace
}  // namespace api
}  // namespace stelbrin
}  // namespace research
