#include "research/stelbrin/api/landmarks_pipeline.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A scene of faces on a 100 x 100 frame, each an axis-aligned box in pixels.
struct Face {
  float x0, y0, x1, y1;
  bool present = true;
};

struct Scene {
  explicit Scene(std::vector<Face> faces = {}) : faces(std::move(faces)) {}
  std::vector<Face> faces;
  std::optional<absl::Duration> timestamp;
  int detections = 0;     // face detector runs
  int runner_calls = 0;
  int filter_calls = 0;
  int fail_on_call = -1;  // the runner call that fails
};

utils::RectAndBound RegionOf(const Face& face, std::optional<absl::Duration> timestamp) {
  return {{(face.x0 + face.x1) / 2, (face.y0 + face.y1) / 2, face.x1 - face.x0, face.y1 - face.y0, 0},
          {face.x0 / 100, face.y0 / 100, face.x1 / 100, face.y1 / 100},
          timestamp};
}

// The face detector: every face of the scene.
class SceneDetector : public LandmarksROISource {
 public:
  explicit SceneDetector(Scene* scene) : scene_(scene) {}
  bool GetROIs(std::vector<utils::RectAndBound>* rois) const override {
    ++scene_->detections;
    for (const Face& face : scene_->faces) rois->push_back(RegionOf(face, scene_->timestamp));
    return true;
  }

 private:
  Scene* scene_;
};

// The landmarks model: the four corners of the face whose centre lies
// nearest the region's centre (present when that face is).
class SceneRunner : public LandmarksRunner {
 public:
  explicit SceneRunner(Scene* scene) : scene_(scene) {}
  bool Run(utils::RotatedRect roi, std::vector<Landmark>* landmarks, bool* present) override {
    if (++scene_->runner_calls == scene_->fail_on_call) return false;
    const Face* nearest = nullptr;
    float best = INFINITY;
    for (const Face& face : scene_->faces) {
      const float d = std::hypot((face.x0 + face.x1) / 2 - roi.center_x,
                                 (face.y0 + face.y1) / 2 - roi.center_y);
      if (d < best) best = d, nearest = &face;
    }
    *present = nearest != nullptr && nearest->present;
    if (nearest == nullptr) return true;
    const Face& f = *nearest;
    *landmarks = {{f.x0 / 100, f.y0 / 100, 0}, {f.x1 / 100, f.y0 / 100, 0},
                  {f.x1 / 100, f.y1 / 100, 0}, {f.x0 / 100, f.y1 / 100, 0}};
    return true;
  }
  bool GetBound(const std::vector<Landmark>& landmarks, Bound* bound,
                utils::RotatedRect* roi) const override {
    CalculateBoundingBox(landmarks, bound);
    return CalculateContoursRegionOfInterest(landmarks, 100, 100, 0, 1, roi);
  }
  int32_t landmark_count() const override { return 4; }
  int32_t bound_landmark_count() const override { return 2; }

 private:
  Scene* scene_;
};

class CountingFilter : public LandmarksFilter {
 public:
  explicit CountingFilter(Scene* scene) : scene_(scene) {}
  bool Apply(const Bound&, std::optional<absl::Duration>, absl::Span<Landmark>) override {
    ++scene_->filter_calls;
    return true;
  }

 private:
  Scene* scene_;
};

class CountingFilterFactory : public LandmarksFilterFactory {
 public:
  explicit CountingFilterFactory(Scene* scene) : scene_(scene) {}
  std::unique_ptr<LandmarksFilter> MakeFilter() const override {
    return std::make_unique<CountingFilter>(scene_);
  }
  std::unique_ptr<LandmarksFilter> MakeRelativeVelocityFilter(int32_t, float) const override {
    return MakeFilter();
  }

 private:
  Scene* scene_;
};

std::unique_ptr<LandmarksPipeline> MakePipeline(Scene* scene, int max_faces,
                                                FaceDetectionStrategy strategy =
                                                    FaceDetectionStrategy::kDetectOnDemand,
                                                int refinement_steps = 0) {
  return LandmarksPipeline::Make(max_faces, strategy, refinement_steps,
                                 std::make_unique<SceneRunner>(scene),
                                 std::make_unique<SceneDetector>(scene),
                                 std::make_unique<CountingFilterFactory>(scene));
}

std::vector<int> Ids(LandmarksPipeline& pipeline, Scene& scene,
                     std::optional<absl::Duration> timestamp = std::nullopt) {
  scene.timestamp = timestamp;
  std::vector<LandmarksPipeline::Result> results;
  EXPECT_TRUE(pipeline.Run(timestamp, &results));
  std::vector<int> ids;
  for (const auto& result : results) ids.push_back(result.id);
  return ids;
}

const Face kLeft{10, 10, 30, 30};
const Face kRight{60, 60, 80, 80};

TEST(LandmarksPipelineTest, DetectsFirstAndTracksWithIdsFromOne) {
  Scene scene({kLeft, kRight});
  auto pipeline = MakePipeline(&scene, 5);
  std::vector<LandmarksPipeline::Result> results;
  ASSERT_TRUE(pipeline->Run(std::nullopt, &results));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].id, 1);
  EXPECT_EQ(results[1].id, 2);
  EXPECT_EQ(results[0].landmarks.size(), 4u);
  EXPECT_NEAR(results[0].bound.xmin, 0.08f, 1e-6f);  // the corners' box grown by 1.2
  EXPECT_NEAR(results[0].rect.center_x, 20, 1e-4f);
  EXPECT_EQ(scene.detections, 1);
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1, 2));
  EXPECT_EQ(scene.detections, 1);

  pipeline->Reset();
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1, 2));
  EXPECT_EQ(scene.detections, 2);

  EXPECT_EQ(MakePipeline(&scene, 5, static_cast<FaceDetectionStrategy>(3)), nullptr);
  EXPECT_EQ(MakePipeline(&scene, 5, static_cast<FaceDetectionStrategy>(-1)), nullptr);
}

TEST(LandmarksPipelineTest, DetectsOnTheSixthFrameWhileBelowTheMaximum) {
  Scene scene({kLeft});
  auto pipeline = MakePipeline(&scene, 5);
  std::vector<int> detected_on;
  for (int frame = 1; frame <= 13; ++frame) {
    const int before = scene.detections;
    Ids(*pipeline, scene, absl::Milliseconds(33 * frame));
    if (scene.detections > before) detected_on.push_back(frame);
  }
  EXPECT_THAT(detected_on, ElementsAre(1, 7, 13));

  // At the maximum, tracking alone carries the face.
  Scene full({kLeft});
  auto one = MakePipeline(&full, 1);
  for (int frame = 1; frame <= 13; ++frame) Ids(*one, full);
  EXPECT_EQ(full.detections, 1);
}

TEST(LandmarksPipelineTest, TimeGapsForceDetectionUnlessIgnored) {
  for (auto [strategy, expected] :
       std::vector<std::pair<FaceDetectionStrategy, int>>{
           {FaceDetectionStrategy::kDetectOnDemand, 4},
           {FaceDetectionStrategy::kDetectOnDemandIgnoringTimeGaps, 1},
           {FaceDetectionStrategy::kDetectEveryFrame, 4}}) {
    Scene scene({kLeft});
    auto pipeline = MakePipeline(&scene, 1, strategy);
    for (int frame = 0; frame < 4; ++frame) Ids(*pipeline, scene, absl::Milliseconds(150 * frame));
    EXPECT_EQ(scene.detections, expected);
  }
  // Without a timestamp the rule is skipped for that frame and the next.
  Scene scene({kLeft});
  auto pipeline = MakePipeline(&scene, 1);
  Ids(*pipeline, scene, absl::Milliseconds(0));
  Ids(*pipeline, scene, std::nullopt);
  Ids(*pipeline, scene, absl::Milliseconds(300));
  EXPECT_EQ(scene.detections, 1);
}

TEST(LandmarksPipelineTest, LostAndDuplicateFacesAreDroppedAndForceDetection) {
  Scene scene({kLeft, kRight});
  auto pipeline = MakePipeline(&scene, 2);
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1, 2));
  scene.faces[1].present = false;
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1));
  EXPECT_EQ(scene.detections, 1);
  // The next frame runs the detector; the lost face is still absent.
  scene.faces.pop_back();
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1));
  EXPECT_EQ(scene.detections, 2);

  // Two tracked regions converging on one face: the later is dropped.
  Scene converging({kLeft, kRight});
  auto two = MakePipeline(&converging, 2);
  EXPECT_THAT(Ids(*two, converging), ElementsAre(1, 2));
  converging.faces = {kLeft, {11, 11, 31, 31}, {65, 65, 85, 85, false}};
  EXPECT_THAT(Ids(*two, converging), ElementsAre(1));
}

TEST(LandmarksPipelineTest, RefinementStepsRepeatTheRunnerAndFilterOnce) {
  Scene scene({kLeft});
  auto pipeline = MakePipeline(&scene, 1, FaceDetectionStrategy::kDetectOnDemand, 2);
  Ids(*pipeline, scene);
  EXPECT_EQ(scene.runner_calls, 3);
  EXPECT_EQ(scene.filter_calls, 1);

  // No pass at all: the detection's region comes back without landmarks.
  Scene bare({kLeft});
  auto none = MakePipeline(&bare, 1, FaceDetectionStrategy::kDetectOnDemand, -1);
  std::vector<LandmarksPipeline::Result> results;
  ASSERT_TRUE(none->Run(std::nullopt, &results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_THAT(results[0].landmarks, IsEmpty());
  EXPECT_EQ(results[0].bound.xmin, 0.1f);
  EXPECT_EQ(bare.runner_calls, 0);
}

TEST(LandmarksPipelineTest, AFailedFrameKeepsTheTrackedFaces) {
  Scene scene({kLeft, kRight});
  auto pipeline = MakePipeline(&scene, 2);
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1, 2));
  // The second face of the next frame fails, after the first was worked out.
  scene.fail_on_call = scene.runner_calls + 2;
  std::vector<LandmarksPipeline::Result> results;
  EXPECT_FALSE(pipeline->Run(std::nullopt, &results));
  // Both faces are still tracked, with their filters and predictors: no
  // detection is needed and the ids stay.
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1, 2));
  EXPECT_EQ(scene.detections, 1);
  EXPECT_THAT(Ids(*pipeline, scene), ElementsAre(1, 2));
}

// Tracked faces with bounds (normalised) and the detections of a frame.
std::vector<FaceROI> Tracked(const std::vector<Bound>& bounds) {
  std::vector<FaceROI> rois;
  int id = 1;
  for (const Bound& bound : bounds) {
    FaceROI roi;
    roi.region.bound = bound;
    roi.region.rect = {(bound.xmin + bound.xmax) * 50, (bound.ymin + bound.ymax) * 50,
                       (bound.xmax - bound.xmin) * 100, (bound.ymax - bound.ymin) * 100, 0};
    roi.id = id++;
    roi.filter = std::make_unique<CountingFilter>(nullptr);
    roi.predictor = utils::MakeBoundTranslationPredictor();
    roi.predictor->AddLandmarksDetectorBound(roi.region);
    rois.push_back(std::move(roi));
  }
  return rois;
}

std::vector<int> Update(std::vector<FaceROI>* rois, const std::vector<Bound>& detections,
                        int max_faces = 5) {
  Scene scene;
  CountingFilterFactory factory(&scene);
  std::vector<utils::RectAndBound> regions;
  for (const Bound& bound : detections) regions.push_back({{}, bound, std::nullopt});
  int32_t next_id = 10;
  UpdateROIFromFaceDetector(max_faces, factory, regions, rois, &next_id);
  std::vector<int> ids;
  for (const FaceROI& roi : *rois) {
    EXPECT_NE(roi.filter, nullptr);
    EXPECT_NE(roi.predictor, nullptr);
    ids.push_back(roi.id);
  }
  return ids;
}

TEST(UpdateROIFromFaceDetectorTest, MatchesKeepIdsAndNewDetectionsGetNewOnes) {
  const Bound a{0.1f, 0.1f, 0.3f, 0.3f}, b{0.6f, 0.6f, 0.8f, 0.8f}, far{0.0f, 0.8f, 0.1f, 0.9f};
  std::vector<FaceROI> rois = Tracked({a, b});
  // A matches; b has no overlapping detection and is carried over; the far
  // detection starts track 11.
  EXPECT_THAT(Update(&rois, {far, {0.11f, 0.1f, 0.31f, 0.3f}}), ElementsAre(1, 11, 2));

  // Two faces whose best detection is the same: the greater IoU takes it,
  // the other is dropped.
  rois = Tracked({a, {0.12f, 0.1f, 0.32f, 0.3f}});
  EXPECT_THAT(Update(&rois, {{0.115f, 0.1f, 0.315f, 0.3f}}), ElementsAre(2));

  // A second detection that also overlaps the face makes the match
  // ambiguous: the face is dropped and its best detection gets a new id.
  rois = Tracked({a});
  EXPECT_THAT(Update(&rois, {a, {0.2f, 0.1f, 0.4f, 0.3f}}), ElementsAre(11, 12));

  // The maximum holds across all three steps.
  rois = Tracked({a, b});
  EXPECT_THAT(Update(&rois, {a, far}, 2), ElementsAre(1, 11));

  EXPECT_FLOAT_EQ(CalculateIntersectionOverSecondBound(a, {0.2f, 0.2f, 0.4f, 0.4f}), 0.25f);
  EXPECT_EQ(CalculateIntersectionOverSecondBound(a, {0.2f, 0.2f, 0.2f, 0.4f}), 0);
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
