#include "vision/human_sensing/tsn/revisor.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tracker_context.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"
#include "vision/human_sensing/tsn/tsn_test_util.h"

namespace human_sensing {
namespace tsn {
namespace revisor_test {
namespace {

using ::testing::ElementsAre;

// What the fake stages do and saw.
struct StageScript {
  std::vector<std::string> kinds;
  std::vector<std::string> configs;
  int calls = 0;
  // Called with the stage number (0 for the first call of a batch) and the
  // candidates.
  std::function<void(int, std::vector<WayPoint>*)> refine;
  std::vector<int> patch_counts;
};

StageScript& Script() {
  static StageScript script;
  return script;
}

template <const char* kKind>
class FakeStage : public Tracer {
 public:
  FakeStage(absl::string_view config, absl::string_view model_name) {
    Script().kinds.push_back(kKind);
    Script().configs.emplace_back(config);
    EXPECT_EQ(model_name, "revisor_model");
  }
  void Refine(const std::vector<const ByteImage*>& images,
              const std::vector<std::vector<WayPoint>*>& waypoints, DetectorContext*) override {
    ASSERT_EQ(waypoints.size(), 1u);
    ASSERT_EQ(waypoints[0]->size(), images.size());
    for (const ByteImage* image : images) {
      EXPECT_EQ(image->Width(), 72);
      EXPECT_EQ(image->Height(), 72);
    }
    Script().patch_counts.push_back(static_cast<int>(images.size()));
    if (Script().refine) Script().refine(Script().calls, waypoints[0]);
    ++Script().calls;
  }
  void Scan(const ByteImage&, const ByteImage*, const std::vector<Face_BoundingBox>&,
            std::vector<WayPoint>*, DetectorContext*) override {}
  float ScanScale() const override { return 1; }
  void SetQuality(float) override {}
};

constexpr char kFirst[] = "first";
constexpr char kLater[] = "later";

// A 320 x 240 frame of mid gray.
struct Frame {
  Frame() { image.Resize(320, 240); std::fill(image.Data(), image.Data() + 320 * 240, 128); }
  ResizableByteImage image;
};

// The default face of eye distance 40 turned by `roll` degrees about its
// centre and placed at (150, 110).
SpatialGraph TrackGraph(float roll = 0) {
  SpatialGraph graph;
  EXPECT_TRUE(graph.InitFromProto(DefaultFaceGraph(40)).ok());
  graph.Rotate(PoseMatrix(0, 0, roll, kRollTiltPan), {0, 0, 0});
  graph.Move({150, 110, 0});
  return graph;
}

RevisorProto StagedConfig(int stages, int accept_stage, float settle_distance) {
  RevisorProto config;
  *config.mutable_ref_graph() = DefaultFaceGraph(20);
  config.mutable_detector()->set_accept_stage(accept_stage);
  config.set_settle_distance(settle_distance);
  for (int i = 0; i < stages; ++i) config.mutable_detector()->add_tracer()->set_param_7(i);
  return config;
}

class TsnRevisorTest : public ::testing::Test {
 protected:
  void SetUp() override { Script() = StageScript(); }
  const ScopedRegistration<TracerRegisterer> first_stage_{
      "HmsFirstStage", __FILE__, &TracerRegisterer::Create<FakeStage<kFirst>>};
  const ScopedRegistration<TracerRegisterer> later_stage_{
      "HmsTracer", __FILE__, &TracerRegisterer::Create<FakeStage<kLater>>};
  TrackerContext context_;
  Frame frame_;
};

TEST_F(TsnRevisorTest, StagesAreCreatedByNameWithTheirConfigurations) {
  RevisorProto config = StagedConfig(3, -1, 0);
  config.mutable_detector()->mutable_tracer(0)->mutable_hms_net()->set_input_width(8);
  ASSERT_TRUE(TsnRevisor::Create(config, "revisor_model").ok());
  EXPECT_THAT(Script().kinds, ElementsAre("first", "later", "later"));
  ASSERT_EQ(Script().configs.size(), 3u);
  TracerProto second;
  ASSERT_TRUE(second.ParseFromString(Script().configs[1]));
  EXPECT_EQ(second.param_7(), 1);

  // Without hms_net the first stage is a plain tracer too.
  Script() = StageScript();
  ASSERT_TRUE(TsnRevisor::Create(StagedConfig(2, -1, 0), "revisor_model").ok());
  EXPECT_THAT(Script().kinds, ElementsAre("later", "later"));
}

TEST_F(TsnRevisorTest, SettledAndAcceptedCandidatesAreReturned) {
  // Stage limit 2, settle distance 0.5. Candidate 0 moves 0.3 in two stages
  // and is settled; candidate 1 moves 3 pixels and is rejected by the third
  // stage, but has passed two stages. The third stage sees only candidate 1
  // active.
  auto revisor = TsnRevisor::Create(StagedConfig(3, 2, 0.5f), "revisor_model");
  ASSERT_TRUE(revisor.ok()) << revisor.status();
  std::vector<int> active_in_third;
  Script().refine = [&](int stage, std::vector<WayPoint>* candidates) {
    for (size_t j = 0; j < candidates->size(); ++j) {
      WayPoint& c = (*candidates)[j];
      if (stage == 0) {
        EXPECT_EQ(c.x, 36);
      }
      if (c.state != 0) continue;
      if (stage == 2) {
        active_in_third.push_back(static_cast<int>(j));
        c.state = -1;
        continue;
      }
      c.x += j == 0 ? 0.15f : 1.5f;
      c.stage = stage + 1;
      c.activity = c.stage + 3.0f;  // confidence 3 / 4
    }
  };
  const SpatialGraph a = TrackGraph(), b = TrackGraph(20);
  std::vector<SpatialGraph> revised;
  std::vector<float> confidences;
  (*revisor)->BatchProcess(frame_.image, {&a, &b}, &revised, &confidences, &context_);
  EXPECT_THAT(Script().patch_counts, ElementsAre(2, 2, 2));
  EXPECT_THAT(active_in_third, ElementsAre(1));
  EXPECT_EQ(context_.candidates[0].state, 1);
  ASSERT_THAT(confidences, ElementsAre(0.75f, 0.75f));

  // The candidate at the patch centre gives back the track's graph (the
  // model is a similarity image of it); candidate 1 moved 3 patch pixels to
  // the right, 6 image pixels along the face's turned x axis.
  ASSERT_EQ(revised[0].Size(), kNumLandmarks);
  for (int i = 0; i < kNumLandmarks; ++i) {
    EXPECT_NEAR(revised[0].nodes[i].x, a.nodes[i].x + 0.6f, 1e-3);
    EXPECT_NEAR(revised[0].nodes[i].y, a.nodes[i].y, 1e-3);
    const float c = std::cos(20 * 3.14159265f / 180), s = std::sin(20 * 3.14159265f / 180);
    EXPECT_NEAR(revised[1].nodes[i].x, b.nodes[i].x + 6 * c, 1e-3);
    EXPECT_NEAR(revised[1].nodes[i].y, b.nodes[i].y + 6 * s, 1e-3);
  }
}

TEST_F(TsnRevisorTest, WithoutStageLimitRejectionMeansNotFound) {
  auto revisor = TsnRevisor::Create(StagedConfig(1, -1, 0.5f), "revisor_model");
  ASSERT_TRUE(revisor.ok());
  Script().refine = [](int, std::vector<WayPoint>* candidates) {
    (*candidates)[0].state = -1;
    (*candidates)[0].stage = 5;
    (*candidates)[1].activity = 2;  // confidence 2 / 3
  };
  const SpatialGraph a = TrackGraph(), b = TrackGraph();
  std::vector<SpatialGraph> revised(2);
  revised[0].nodes.push_back({1, 2, 3});
  std::vector<float> confidences;
  (*revisor)->BatchProcess(frame_.image, {&a, &b}, &revised, &confidences, &context_);
  EXPECT_EQ(confidences[0], -1);
  EXPECT_EQ(revised[0].Size(), 1);  // left as it was
  EXPECT_FLOAT_EQ(confidences[1], 2.0f / 3);

  // No graphs: no stage runs.
  (*revisor)->BatchProcess(frame_.image, {}, &revised, &confidences, &context_);
  EXPECT_TRUE(revised.empty());
  EXPECT_THAT(Script().patch_counts, ElementsAre(2));
}

TEST_F(TsnRevisorTest, RefusesBadConfigurations) {
  RevisorProto config = StagedConfig(1, -1, 0);
  config.set_patch_width(0);
  EXPECT_TRUE(util::IsInvalidArgument(TsnRevisor::Create(config, "revisor_model").status()));
  config = StagedConfig(1, -1, 0);
  config.mutable_ref_graph()->mutable_node()->RemoveLast();
  EXPECT_TRUE(util::IsInvalidArgument(TsnRevisor::Create(config, "revisor_model").status()));
  EXPECT_TRUE(util::IsInvalidArgument(TsnRevisor::Create(StagedConfig(0, -1, 0), "").status()));
}

// A detector that returns the same faces, given in patch coordinates, for
// every patch, and records its minimum eye distance.
class FakeDetector : public Detector {
 public:
  FakeDetector() : Detector(SsdConfig(), "") {}
  void Detect(const ByteImage& image, const Face_BoundingBox* region,
              const std::vector<Face_BoundingBox>* regions, Faces* faces,
              DetectorContext*) const override {
    EXPECT_EQ(region, nullptr);
    EXPECT_EQ(regions, nullptr);
    EXPECT_EQ(image.Width(), 72);
    for (const Face& face : faces_) *faces->add_face() = face;
  }
  void SetMinEyeDistance(float distance) override { min_eye_distance = distance; }

  static DetectorProto SsdConfig() {
    DetectorProto config;
    config.set_fssd_options("");
    return config;
  }

  std::vector<Face> faces_;
  float min_eye_distance = 0;
};

// A face whose nodes are the default face of eye distance `eye` at the patch
// centre, moved by (dx, 0).
Face PatchFace(float eye, float confidence, float dx = 0) {
  SpatialGraph graph;
  EXPECT_TRUE(graph.InitFromProto(DefaultFaceGraph(eye)).ok());
  Face face;
  face.set_confidence(confidence);
  face.set_tilt(0);
  face.set_pan(0);
  face.set_roll(0);
  for (int i = 0; i < kNumLandmarks; ++i) {
    Face::Landmark* l = face.add_landmark();
    l->set_type(kLandmarkTypes[i]);
    l->set_x(graph.nodes[i].x + 36 + dx);
    l->set_y(graph.nodes[i].y + 36);
    l->set_z(graph.nodes[i].z);
  }
  return face;
}

RevisorProto DetConfig(float max_scale_change = -1) {
  RevisorProto config;
  *config.mutable_ref_graph() = DefaultFaceGraph(20);
  config.set_max_scale_change(max_scale_change);
  return config;
}

// Runs the revisor on one track; returns the confidence.
float ReviseOne(const DetRevisor& revisor, const SpatialGraph& track, SpatialGraph* revised) {
  TrackerContext context;
  Frame frame;
  std::vector<SpatialGraph> graphs;
  std::vector<float> confidences;
  revisor.BatchProcess(frame.image, {&track}, &graphs, &confidences, &context);
  EXPECT_EQ(confidences.size(), 1u);
  if (revised != nullptr && !graphs.empty()) *revised = graphs[0];
  return confidences.empty() ? -2 : confidences[0];
}

TEST(DetRevisorTest, FindsTheFaceAndMapsItBack) {
  FakeDetector detector;
  auto revisor = DetRevisor::Create(DetConfig(), &detector);
  ASSERT_TRUE(revisor.ok());
  // The track is a similarity image (scale 2, turned 25 degrees) of the
  // model; the detector returns the model at the patch centre.
  detector.faces_ = {PatchFace(20, 0.8f)};
  const SpatialGraph track = TrackGraph(25);
  SpatialGraph revised;
  EXPECT_FLOAT_EQ(ReviseOne(**revisor, track, &revised), 0.8f);
  ASSERT_EQ(revised.Size(), kNumLandmarks);
  for (int i = 0; i < kNumLandmarks; ++i) {
    EXPECT_NEAR(revised.nodes[i].x, track.nodes[i].x, 1e-3);
    EXPECT_NEAR(revised.nodes[i].y, track.nodes[i].y, 1e-3);
  }
  // The detector keeps the model's eye distance as its minimum.
  EXPECT_FLOAT_EQ(detector.min_eye_distance, 20);
}

TEST(DetRevisorTest, IgnoresImplausibleFaces) {
  EXPECT_FALSE(DetRevisor::IsFaceTooLarge(72, 72, 216));
  EXPECT_TRUE(DetRevisor::IsFaceTooLarge(72, 72, 216.01f));
  EXPECT_TRUE(DetRevisor::IsFaceTooLarge(640, 100, 301));

  FakeDetector detector;
  auto any_scale = DetRevisor::Create(DetConfig(), &detector);
  auto half = DetRevisor::Create(DetConfig(0.5f), &detector);
  ASSERT_TRUE(any_scale.ok() && half.ok());
  const SpatialGraph track = TrackGraph();
  struct Case {
    float eye;
    bool found_any_scale;
    bool found_half;
  };
  // Half: the eye distance must lie within [20 / 1.5, 20 x 1.5].
  for (const Case c : {Case{217, false, false}, Case{216, true, false}, Case{13, true, false},
                       Case{13.5f, true, true}, Case{29.9f, true, true}, Case{30.5f, true, false}}) {
    detector.faces_ = {PatchFace(c.eye, 0.9f)};
    EXPECT_EQ(ReviseOne(**any_scale, track, nullptr) > 0, c.found_any_scale) << c.eye;
    EXPECT_EQ(ReviseOne(**half, track, nullptr) > 0, c.found_half) << c.eye;
  }
  // A face without six landmarks is no answer.
  Face five = PatchFace(20, 0.9f);
  five.mutable_landmark()->RemoveLast();
  detector.faces_ = {five};
  EXPECT_EQ(ReviseOne(**any_scale, track, nullptr), -1);
}

TEST(DetRevisorTest, ReturnsTheMoreSimilarOfTwoFaces) {
  FakeDetector detector;
  auto revisor = DetRevisor::Create(DetConfig(), &detector);
  ASSERT_TRUE(revisor.ok());
  const SpatialGraph track = TrackGraph();
  SpatialGraph revised;
  detector.faces_ = {PatchFace(20, 0.9f, 6), PatchFace(20, 0.4f, 1)};
  EXPECT_FLOAT_EQ(ReviseOne(**revisor, track, &revised), 0.4f);
  EXPECT_NEAR(revised.nodes[0].x, track.nodes[0].x + 2, 1e-3);  // 1 patch pixel = 2 image pixels
  // Equal similarity: the earlier face.
  detector.faces_ = {PatchFace(20, 0.3f, 2), PatchFace(20, 0.7f, 2)};
  EXPECT_FLOAT_EQ(ReviseOne(**revisor, track, &revised), 0.3f);
  // None: not found.
  detector.faces_.clear();
  EXPECT_EQ(ReviseOne(**revisor, track, &revised), -1);
}

TEST(DetRevisorTest, RefusesBadConfigurations) {
  FakeDetector detector;
  EXPECT_TRUE(util::IsInvalidArgument(DetRevisor::Create(DetConfig(), nullptr).status()));
  RevisorProto config = DetConfig();
  config.clear_ref_graph();
  EXPECT_TRUE(util::IsInvalidArgument(DetRevisor::Create(config, &detector).status()));
  config = DetConfig();
  config.set_patch_height(5000);
  EXPECT_TRUE(util::IsInvalidArgument(DetRevisor::Create(config, &detector).status()));
}

}  // namespace
}  // namespace revisor_test
}  // namespace tsn
}  // namespace human_sensing
