/*
 * Tests MakeCorvadeFaceDetector from end to end with synthetic bright-cell models, which report a
 * face on a white 16-pixel square of the 64×64 grid. The tests cover keypoint placement, rotated
 * frames, refused frames, the choice among recommended input sizes, tracking ids and refused
 * models. The last test drives CorvadeFaceDetector alone with a pipeline that records each resize,
 * to check when the pipeline is resized.
 */
#include "research/stelbrin/api/corvade_face.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/api/testing/selfie_models.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::SizeIs;
using testing::Ids;

using Frame = testing::RgbFrame;

class CorvadeFaceDetectorTest : public ::testing::Test {
 protected:
  // Builds a model of the given recommended sizes plus one contour set, which the detector reports
  // as keypoints 0 and 1, and stores its bytes in model_.
  std::unique_ptr<FaceDetector> Make(CorvadeFaceOptions options,
                                     std::vector<std::pair<int, int>> sizes = {{64, 64}}) {
    fb::FaceDetectorMetadataT metadata = testing::BrightCellMetadata(sizes);
    metadata.contour_sets.push_back(testing::MakeContourSet(16, 0, 2));
    model_ = testing::BuildBrightCellModel(metadata);
    return MakeCorvadeFaceDetector(options, model_);
  }
  std::string model_;
};

TEST_F(CorvadeFaceDetectorTest, FindsTheWhiteCellsWithSixKeypoints) {
  // No tracking, at most five faces.
  std::unique_ptr<FaceDetector> detector = Make({false, 5});
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(detector->GetNDimensions(), 2);
  ASSERT_THAT(detector->GetContoursSets(), SizeIs(1));
  EXPECT_THAT(detector->GetContoursSets()[0].landmark_indices, ElementsAre(0, 1));

  Frame frame(64, 64);
  // The square spans x 32 to 48 and y 16 to 32, so the bound is 0.5 to 0.75 by 0.25 to 0.5. The
  // keypoints are offsets from its centre (40, 24).
  frame.White(32, 16, 16);  // cell (2, 1)
  LandmarksDetectionResult result;
  ASSERT_TRUE(detector->Detect(frame.frame, &result));
  ASSERT_THAT(result.faces, SizeIs(1));
  ASSERT_THAT(result.landmarks, SizeIs(6));
  const LandmarksDetectionResult::Face& face = result.faces[0];
  // Untracked faces get id -1.
  EXPECT_EQ(face.id, -1);
  EXPECT_NEAR(face.bound.xmin, 0.5, 1e-5);
  EXPECT_NEAR(face.bound.ymin, 0.25, 1e-5);
  EXPECT_NEAR(face.bound.xmax, 0.75, 1e-5);
  EXPECT_NEAR(face.bound.ymax, 0.5, 1e-5);
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(result.landmarks[k].x, (40 + testing::kKeypointOffsets[k][0]) / 64, 1e-5);
    EXPECT_NEAR(result.landmarks[k].y, (24 + testing::kKeypointOffsets[k][1]) / 64, 1e-5);
    // The detector is two-dimensional, so depth stays zero.
    EXPECT_EQ(result.landmarks[k].z, 0);
  }
  EXPECT_EQ(detector->GetContoursSets().size(), 1u);

  // No face: true and nothing.
  Frame empty(64, 64);
  // An empty frame still succeeds, and it clears the earlier faces and landmarks.
  ASSERT_TRUE(detector->Detect(empty.frame, &result));
  EXPECT_THAT(result.faces, SizeIs(0));
  EXPECT_THAT(result.landmarks, SizeIs(0));
}

TEST_F(CorvadeFaceDetectorTest, RotatedFramesAreTurnedUpright) {
  std::unique_ptr<FaceDetector> detector = Make({false, 5});
  ASSERT_NE(detector, nullptr);
  // The stored frame turned a quarter clockwise is upright; results stay in
  // the stored orientation. -90 and 270 are the same turn.
  for (int rotation : {90, -90, 270, 180}) {
    SCOPED_TRACE(rotation);
    Frame frame(64, 64, rotation);
    frame.White(0, 48, 16);  // the bottom-left cell
    LandmarksDetectionResult result;
    ASSERT_TRUE(detector->Detect(frame.frame, &result));
    ASSERT_THAT(result.faces, SizeIs(1));
    EXPECT_NEAR(result.faces[0].bound.xmin, 0, 1e-5);
    EXPECT_NEAR(result.faces[0].bound.ymax, 1, 1e-5);
  }
  // The keypoints turn with the frame: upright "right" is stored "up" at 90.
  Frame frame(64, 64, 90);
  frame.White(0, 48, 16);
  LandmarksDetectionResult result;
  ASSERT_TRUE(detector->Detect(frame.frame, &result));
  // The square's stored centre is (8, 56); the keypoint offset, turned with the frame, lands 4 up
  // and 2 left of it.
  EXPECT_NEAR(result.landmarks[1].y, (56 - 4) / 64.0, 1e-5);
  EXPECT_NEAR(result.landmarks[1].x, (8 - 2) / 64.0, 1e-5);
}

TEST_F(CorvadeFaceDetectorTest, RefusedFramesLeaveTheResult) {
  std::unique_ptr<FaceDetector> detector = Make({false, 5});
  ASSERT_NE(detector, nullptr);
  LandmarksDetectionResult result;
  // Two faces are placed in the result beforehand, so the test can see that a refused frame leaves
  // it untouched.
  result.faces.resize(2);
  for (auto [width, height, rotation] :
       std::vector<std::tuple<int, int, int>>{{64, 64, 45}, {0, 64, 0}, {64, -1, 0}}) {
    // The buffer gets at least one pixel, and then the invalid width or height is written over it.
    Frame frame(std::max(width, 1), std::max(height, 1), rotation);
    frame.frame.width = width;
    frame.frame.height = height;
    EXPECT_FALSE(detector->Detect(frame.frame, &result));
    EXPECT_THAT(result.faces, SizeIs(2));
  }
}

TEST_F(CorvadeFaceDetectorTest, ChoosesTheRecommendedSizeAndMapsBack) {
  // At 256 x 192 a 40-pixel square of a 640 x 480 frame fills one 16-pixel
  // cell; at 128 x 128 it would fill none.
  std::unique_ptr<FaceDetector> detector = Make({false, 5}, {{128, 128}, {256, 192}});
  ASSERT_NE(detector, nullptr);
  Frame frame(640, 480);
  frame.White(80, 40, 40);
  LandmarksDetectionResult result;
  ASSERT_TRUE(detector->Detect(frame.frame, &result));
  ASSERT_THAT(result.faces, SizeIs(1));
  EXPECT_NEAR(result.faces[0].bound.xmin, 80 / 640.0, 1e-5);
  EXPECT_NEAR(result.faces[0].bound.ymax, 80 / 480.0, 1e-5);
}

TEST_F(CorvadeFaceDetectorTest, TrackingIds) {
  Frame frame(64, 64);
  frame.White(0, 0, 16);
  frame.White(48, 48, 16);
  LandmarksDetectionResult result;

  std::unique_ptr<FaceDetector> untracked = Make({false, 5});
  ASSERT_TRUE(untracked->Detect(frame.frame, &result));
  EXPECT_THAT(Ids(result), ElementsAre(-1, -1));

  std::unique_ptr<FaceDetector> tracked = Make({true, 5});
  frame.frame.timestamp = absl::Milliseconds(0);
  ASSERT_TRUE(tracked->Detect(frame.frame, &result));
  // Ids run from 0 and stay the same on the next frame, 33 ms later. After StartNewSequence, ids
  // begin again at 0.
  EXPECT_THAT(Ids(result), ElementsAre(0, 1));  // the later anchor first
  frame.frame.timestamp = absl::Milliseconds(33);
  ASSERT_TRUE(tracked->Detect(frame.frame, &result));
  EXPECT_THAT(Ids(result), ElementsAre(0, 1));
  tracked->StartNewSequence();
  Frame one(64, 64);
  one.White(0, 0, 16);
  ASSERT_TRUE(tracked->Detect(one.frame, &result));
  EXPECT_THAT(Ids(result), ElementsAre(0));

  // The relative-velocity filter type tracks as well.
  std::unique_ptr<FaceDetector> filtered = Make({false, 5, LandmarksFilterType::kRelativeVelocity});
  ASSERT_TRUE(filtered->Detect(frame.frame, &result));
  EXPECT_THAT(Ids(result), ElementsAre(0, 1));
}

TEST_F(CorvadeFaceDetectorTest, RefusesModelsItCannotRun) {
  const CorvadeFaceOptions options{false, 5};
  const std::string uint8_input =
      testing::BuildBrightCellModel(testing::BrightCellMetadata({{64, 64}}),
                                    tflite::TensorType::UINT8);
  // Refused in turn: a uint8 input, no sizes, zero sizes, a contour set naming keypoint 6 of
  // keypoints 0 to 5, bytes that are not a model, and empty bytes.
  EXPECT_EQ(MakeCorvadeFaceDetector(options, uint8_input), nullptr);
  const std::string no_sizes = testing::BuildBrightCellModel(testing::BrightCellMetadata({}));
  EXPECT_EQ(MakeCorvadeFaceDetector(options, no_sizes), nullptr);
  const std::string zero_sizes =
      testing::BuildBrightCellModel(testing::BrightCellMetadata({{0, 64}, {64, 0}}));
  EXPECT_EQ(MakeCorvadeFaceDetector(options, zero_sizes), nullptr);
  fb::FaceDetectorMetadataT far_set = testing::BrightCellMetadata({{64, 64}});
  far_set.contour_sets.push_back(testing::MakeContourSet(0, 0, 0, {6}));  // keypoints 0 to 5
  EXPECT_EQ(MakeCorvadeFaceDetector(options, testing::BuildBrightCellModel(far_set)), nullptr);
  EXPECT_EQ(MakeCorvadeFaceDetector(options, std::string("TFL3 not a model")), nullptr);
  EXPECT_EQ(MakeCorvadeFaceDetector(options, std::string()), nullptr);
}

// A pipeline that records how it is sized.
class RecordingPipeline : public internal::CorvadeFacePipeline {
 public:
  // Records every resize and refuses any width of 13.
  explicit RecordingPipeline(std::vector<std::tuple<int, int, int>>* sizes) : sizes_(sizes) {}
  bool Run(std::optional<absl::Duration>, LandmarksDetectionResult*) override { return true; }
  bool ResizeInput(int width, int height, int rotation) override {
    sizes_->emplace_back(width, height, rotation);
    return width != 13;
  }
  void StartNewSequence() override {}

 private:
  std::vector<std::tuple<int, int, int>>* sizes_;
};

TEST(CorvadeFaceDetectorClassTest, SizesOncePerGeometryAndRetriesARefusedOne) {
  std::vector<std::tuple<int, int, int>> sizes;
  internal::CorvadeFaceDetector detector(std::make_unique<RecordingPipeline>(&sizes),
                                         std::make_unique<CpuRGBFrame>(), {});
  LandmarksDetectionResult result;
  const uint8_t pixel[3] = {};
  auto detect = [&](int width, int height, int rotation) {
    // The fields are data, height, width, row stride, rotation and no timestamp; the recording
    // pipeline never reads pixels, so one pixel is enough.
    return detector.Detect({pixel, height, width, 3 * width, rotation, std::nullopt}, &result);
  };
  EXPECT_TRUE(detect(64, 48, 0));
  EXPECT_TRUE(detect(64, 48, 0));
  EXPECT_TRUE(detect(64, 48, 90));  // rotation alone sizes again
  EXPECT_FALSE(detect(13, 48, 90));
  // The refused geometry is forgotten, so the identical frame resizes again. The unchanged frame
  // in the second call and the rotation-only change in the third show one resize per new geometry.
  EXPECT_FALSE(detect(13, 48, 90));  // the refused geometry is tried again
  EXPECT_THAT(sizes, ElementsAre(std::make_tuple(64, 48, 0), std::make_tuple(64, 48, 90),
                                 std::make_tuple(13, 48, 90), std::make_tuple(13, 48, 90)));
}

}  // namespace
}  // namespace api
}  // namespace stelbrin
}  // namespace research
