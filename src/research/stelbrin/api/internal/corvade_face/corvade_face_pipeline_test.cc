#include "research/stelbrin/api/internal/corvade_face/corvade_face_pipeline.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/api/internal/corvade_face/corvade_face_utils.h"
#include "research/stelbrin/api/landmarks_utils.h"
#include "research/stelbrin/api/testing/metadata_models.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::SizeIs;

constexpr float kPi = 3.14159265f;

using FaceDocument = testing::MetadataDocument<fb::FaceDetectorMetadata>;

std::unique_ptr<fb::SizeT> Size(int width, int height) {
  auto size = std::make_unique<fb::SizeT>();
  size->width = width;
  size->height = height;
  return size;
}

// A V1 layout of stride 32 with four anchors per cell and six keypoints.
fb::FaceDetectorMetadataT Table(std::vector<std::pair<int, int>> sizes, bool keep_aspect = false) {
  fb::FaceDetectorMetadataT table;
  table.num_keypoints = 6;
  table.iou_threshold = 0.99f;  // nearly identical boxes only are blended
  table.score_threshold = 0.5f;
  table.input_spec = std::make_unique<fb::CorvadeFaceInputSpecT>();
  table.input_spec->keep_aspect_ratio = keep_aspect;
  for (auto [w, h] : sizes) table.input_spec->recommended_input_sizes.push_back(Size(w, h));
  table.output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
  table.output_spec->spec_v1 = std::make_unique<fb::CorvadeFaceOutputSpecV1T>();
  table.output_spec->spec_v1->strides = {32};
  table.output_spec->spec_v1->anchors_per_location = {4};
  return table;
}

// The model: outputs sized for the input, with planted records.
struct FakeModel {
  int resizes = 0;
  bool refuse_resize = false;
  int extra_floats = 0;  // makes the box output the wrong size
  int width = 0, height = 0;
  std::vector<float> boxes, scores;
  std::vector<utils::RotatedRect> rects;  // one per run
};

class FakeRunner : public CorvadeFaceInferenceRunner {
 public:
  explicit FakeRunner(FakeModel* model) : model_(model) {}
  bool ResizeInputTensor(int width, int height) override {
    ++model_->resizes;
    if (model_->refuse_resize) return false;
    model_->width = width;
    model_->height = height;
    const int anchors = ((width + 31) / 32) * ((height + 31) / 32) * 4;
    model_->boxes.assign(anchors * 16 + model_->extra_floats, 0.0f);
    model_->scores.assign(anchors, -10.0f);
    return true;
  }
  int32_t GetBoxesSize() const override { return static_cast<int32_t>(model_->boxes.size()); }
  int32_t GetScoresSize() const override { return static_cast<int32_t>(model_->scores.size()); }
  bool Run(const utils::RotatedRect& rect, absl::Span<const float>* boxes,
           absl::Span<const float>* scores) override {
    model_->rects.push_back(rect);
    *boxes = model_->boxes;
    *scores = model_->scores;
    return true;
  }

 private:
  FakeModel* model_;
};

// Plants a face of side 20 pixels at anchor `anchor` (centre (16, 16) for
// anchors 0 to 3 of a 64 x 64 input), shifted by `dx`, whose keypoints 0 and
// 1 lie 5 pixels left and right of its centre, `eye_dx` further right.
void Plant(FakeModel* model, int anchor, float dx, float eye_dx = 0) {
  float* r = &model->boxes[anchor * 16];
  const std::vector<float> record = {dx, 0, 20, 20, dx - 5 + eye_dx, -3, dx + 5 + eye_dx, -3,
                                     dx, 0,  dx, 4, dx - 6, 0,  dx + 6, 0};
  std::copy(record.begin(), record.end(), r);
  model->scores[anchor] = 10;
}

struct Pipeline {
  Pipeline(const fb::FaceDetectorMetadataT& table, CorvadeFaceOptions options)
      : metadata(table, "FDMD") {
    pipeline = CorvadeFacePipeline::Make(
        options, std::make_unique<FakeRunner>(&model), metadata.get(),
        MakeFilterFactory(options.filter_type, LandmarksFilterType::kUnspecified, 2));
  }
  FakeModel model;
  FaceDocument metadata;
  std::unique_ptr<CorvadeFacePipeline> pipeline;
};

TEST(CorvadeFaceUtilsTest, ChoosesTheInputSizeFrameContentCoversMost) {
  const FaceDocument both(Table({{128, 128}, {256, 192}}), "FDMD");
  EXPECT_EQ(GetBestInputTensorWidthAndHeight(640, 480, both.get().input_spec()),
            std::make_pair(256, 192));
  // Equal scores: the first listed; sides that are not positive or too
  // large never win.
  const FaceDocument ties(
      Table({{0, 0}, {-400, -400}, {128, 96}, {256, 192}, {192, 256}, {4096, 3072}}), "FDMD");
  EXPECT_EQ(GetBestInputTensorWidthAndHeight(480, 640, ties.get().input_spec()),
            std::make_pair(192, 256));
  EXPECT_EQ(GetBestInputTensorWidthAndHeight(640, 480, ties.get().input_spec()),
            std::make_pair(256, 192));
  EXPECT_TRUE(HasUsableInputSize(ties.get().input_spec()));
  EXPECT_FALSE(HasUsableInputSize(FaceDocument(Table({{0, 5}}), "FDMD").get().input_spec()));
  EXPECT_FALSE(HasUsableInputSize(FaceDocument(Table({{64, 4096}}), "FDMD").get().input_spec()));
  EXPECT_FALSE(HasUsableInputSize(FaceDocument(Table({}), "FDMD").get().input_spec()));
  EXPECT_FALSE(HasUsableInputSize(nullptr));
  EXPECT_DEATH(GetBestInputTensorWidthAndHeight(640, 480, nullptr),
               "Corvade face input spec doesn't specify recommended sizes");

  // Letterboxing: 480 x 640 into a square input is 640 x 640; the centre
  // and the angle stay; sides round to whole pixels.
  utils::RotatedRect fitted = CalculateFitInsideRect({320, 240, 480, 640, 1}, 128, 128);
  EXPECT_EQ(fitted.width, 640);
  EXPECT_EQ(fitted.height, 640);
  EXPECT_EQ(fitted.center_x, 320);
  EXPECT_EQ(fitted.rotation, 1);
  fitted = CalculateFitInsideRect({0, 0, 100.3f, 10, 0}, 256, 192);
  EXPECT_EQ(fitted.width, 100);
  EXPECT_EQ(fitted.height, 75);
}

TEST(CorvadeFacePipelineTest, ResizeInputPlacesTheUprightRectangle) {
  Pipeline p(Table({{128, 96}, {96, 128}}), {});
  LandmarksDetectionResult result;
  ASSERT_TRUE(p.pipeline->ResizeInput(640, 480, 90));
  EXPECT_EQ(p.model.resizes, 1);
  EXPECT_EQ(p.model.width, 96);  // upright 480 x 640
  ASSERT_TRUE(p.pipeline->Run(std::nullopt, &result));
  const utils::RotatedRect& rect = p.model.rects.back();
  EXPECT_EQ(rect.center_x, 320);
  EXPECT_EQ(rect.center_y, 240);
  EXPECT_EQ(rect.width, 480);
  EXPECT_EQ(rect.height, 640);
  EXPECT_FLOAT_EQ(rect.rotation, -kPi / 2);

  // -90 sizes like 270; 180 keeps the axes and the size of rotation 0.
  ASSERT_TRUE(p.pipeline->ResizeInput(640, 480, -90));
  EXPECT_EQ(p.model.resizes, 1);
  ASSERT_TRUE(p.pipeline->ResizeInput(640, 480, 180));
  ASSERT_TRUE(p.pipeline->ResizeInput(640, 480, 0));
  EXPECT_EQ(p.model.resizes, 2);
  EXPECT_EQ(p.model.width, 128);
  ASSERT_TRUE(p.pipeline->ResizeInput(640, 480, 180));
  EXPECT_EQ(p.model.resizes, 2);
  ASSERT_TRUE(p.pipeline->Run(std::nullopt, &result));
  EXPECT_FLOAT_EQ(p.model.rects.back().rotation, -kPi);

  // Keeping the aspect: the upright 480 x 640 frame into 128 x 128.
  Pipeline square(Table({{128, 128}}, true), {});
  ASSERT_TRUE(square.pipeline->ResizeInput(640, 480, 90));
  ASSERT_TRUE(square.pipeline->Run(std::nullopt, &result));
  EXPECT_EQ(square.model.rects.back().width, 640);
  EXPECT_EQ(square.model.rects.back().height, 640);
}

TEST(CorvadeFacePipelineTest, AFailedResizeLeavesItUnsized) {
  LandmarksDetectionResult result;
  Pipeline p(Table({{64, 64}}), {});
  EXPECT_FALSE(p.pipeline->Run(std::nullopt, &result));  // never sized
  p.model.refuse_resize = true;
  EXPECT_FALSE(p.pipeline->ResizeInput(64, 64, 0));
  EXPECT_FALSE(p.pipeline->Run(std::nullopt, &result));
  // The same size is tried again, not taken as configured.
  p.model.refuse_resize = false;
  ASSERT_TRUE(p.pipeline->ResizeInput(64, 64, 0));
  EXPECT_EQ(p.model.resizes, 2);
  EXPECT_TRUE(p.pipeline->Run(std::nullopt, &result));

  // Outputs of another size than the layout promises.
  Pipeline wrong(Table({{64, 64}}), {});
  wrong.model.extra_floats = 16;
  EXPECT_FALSE(wrong.pipeline->ResizeInput(64, 64, 0));
  EXPECT_FALSE(wrong.pipeline->Run(std::nullopt, &result));

  // A layout without a decoder.
  fb::FaceDetectorMetadataT table = Table({{64, 64}});
  table.output_spec->spec_v1.reset();
  Pipeline none(table, {});
  EXPECT_FALSE(none.pipeline->ResizeInput(64, 64, 0));
  EXPECT_FALSE(none.pipeline->Run(std::nullopt, &result));
}

TEST(CorvadeFacePipelineTest, RunDecodesSuppressesAndMapsBack) {
  CorvadeFaceOptions options;
  options.max_faces = 5;
  Pipeline p(Table({{64, 64}}), options);
  ASSERT_TRUE(p.pipeline->ResizeInput(128, 64, 0));  // stretched into 64 x 64
  Plant(&p.model, 0, 0);
  Plant(&p.model, 15, 0);  // the last cell, centred at (48, 48)
  LandmarksDetectionResult result;
  ASSERT_TRUE(p.pipeline->Run(std::nullopt, &result));
  ASSERT_THAT(result.faces, SizeIs(2));
  ASSERT_THAT(result.landmarks, SizeIs(12));
  const auto& face = result.faces[1];  // equal scores: the higher index first
  EXPECT_EQ(face.id, -1);
  EXPECT_NEAR(face.bound.xmin, 6 / 64.0, 1e-6);
  EXPECT_NEAR(face.bound.xmax, 26 / 64.0, 1e-6);
  EXPECT_NEAR(face.bound.ymin, 6 / 64.0, 1e-6);
  EXPECT_NEAR(result.landmarks[face.landmarks_begin].x, 11 / 64.0, 1e-6);
  EXPECT_NEAR(result.landmarks[face.landmarks_begin].y, 13 / 64.0, 1e-6);
  EXPECT_NEAR(result.faces[0].bound.xmin, 38 / 64.0, 1e-6);

  // A quarter turn: the upright input's top-left corner is the frame's
  // bottom-left.
  ASSERT_TRUE(p.pipeline->ResizeInput(64, 64, 90));
  ASSERT_TRUE(p.pipeline->Run(std::nullopt, &result));
  EXPECT_NEAR(result.faces[1].bound.xmin, 6 / 64.0, 1e-6);
  EXPECT_NEAR(result.faces[1].bound.ymax, 58 / 64.0, 1e-6);
}

TEST(CorvadeFacePipelineTest, TracksAndSmoothsOnlyFacesWithIds) {
  CorvadeFaceOptions options;
  options.track_faces = true;
  options.max_faces = 5;
  Pipeline p(Table({{64, 64}}), options);
  ASSERT_TRUE(p.pipeline->ResizeInput(64, 64, 0));
  auto ids = [&](absl::Duration timestamp) {
    LandmarksDetectionResult result;
    EXPECT_TRUE(p.pipeline->Run(timestamp, &result));
    std::vector<int> out;
    for (const auto& face : result.faces) out.push_back(face.id);
    return out;
  };
  Plant(&p.model, 0, 0);
  EXPECT_THAT(ids(absl::Milliseconds(0)), ElementsAre(0));
  // Two more faces on the same track lose it: they stay without id, frame
  // after frame, and are not filtered.
  Plant(&p.model, 1, 1);
  Plant(&p.model, 2, 2);
  // (Equal scores: the higher anchor comes first.)
  EXPECT_THAT(ids(absl::Milliseconds(33)), ElementsAre(-1, -1, 0));
  EXPECT_THAT(ids(absl::Milliseconds(66)), ElementsAre(-1, -1, 0));

  p.pipeline->StartNewSequence();
  EXPECT_THAT(ids(absl::Milliseconds(99)), ElementsAre(0, 1, 2));
}

TEST(CorvadeFacePipelineTest, TrackedKeypointsAreSmoothed) {
  CorvadeFaceOptions options;
  options.filter_type = LandmarksFilterType::kRelativeVelocity;  // also tracks
  options.max_faces = 1;
  Pipeline p(Table({{64, 64}}), options);
  ASSERT_TRUE(p.pipeline->ResizeInput(64, 64, 0));
  Plant(&p.model, 0, 0);
  LandmarksDetectionResult result;
  ASSERT_TRUE(p.pipeline->Run(absl::Milliseconds(0), &result));
  EXPECT_EQ(result.faces[0].id, 0);
  EXPECT_NEAR(result.landmarks[1].x, 21 / 64.0, 1e-6);  // the first frame passes
  // Keypoint 1 jumps 2 pixels: smoothing keeps it short of the new place.
  Plant(&p.model, 0, 0, 2);
  ASSERT_TRUE(p.pipeline->Run(absl::Milliseconds(33), &result));
  EXPECT_GT(result.landmarks[1].x, 21 / 64.0);
  EXPECT_LT(result.landmarks[1].x, 23 / 64.0 - 1e-4);
  // Without a timestamp nothing is smoothed.
  ASSERT_TRUE(p.pipeline->Run(std::nullopt, &result));
  EXPECT_NEAR(result.landmarks[1].x, 23 / 64.0, 1e-6);
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
