#include "vision/human_sensing/tsn/tracker.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"
#include "vision/human_sensing/tsn/tsn_test_util.h"

namespace human_sensing {
namespace tsn {
namespace tracker_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// One call of the scripted detector.
struct DetectCall {
  bool has_region = false;
  Face_BoundingBox region;
  float min_eye_distance = 0;
  float sensitivity = 0;
  int width = 0;
};

struct DetectorScript {
  std::vector<DetectCall> calls;
  // Landmarks per face.
  int landmarks = kNumLandmarks;
  // Factor on the eye distances of the faces.
  float eye_scale = 1;
};

DetectorScript& Script() {
  static DetectorScript script;
  return script;
}

// A detector that "sees" bright squares: each 4-connected region of pixels
// above 200 is a frontal face centred on the region, with eye distance half
// the region's side and confidence pixel value / 255. Faces whose centre is
// outside the search region are not reported. Registered as the SSD-backed
// detector, so that the tracker builds it from an SSD configuration, and
// its revisor detects with it too.
class ScriptedDetector : public Detector {
 public:
  ScriptedDetector(const DetectorProto& config, absl::string_view model_name)
      : Detector(config, model_name) {}

  void Detect(const ByteImage& image, const Face_BoundingBox* region,
              const std::vector<Face_BoundingBox>*, Faces* faces,
              DetectorContext*) const override {
    DetectCall call;
    call.has_region = region != nullptr;
    if (region != nullptr) call.region = *region;
    call.min_eye_distance = min_eye_distance_;
    call.sensitivity = sensitivity_;
    call.width = image.Width();
    Script().calls.push_back(call);

    const int w = image.Width(), h = image.Height();
    std::vector<bool> seen(static_cast<size_t>(w) * h, false);
    for (int start = 0; start < w * h; ++start) {
      if (seen[start] || image.Data()[start] <= 200) continue;
      double sx = 0, sy = 0;
      int area = 0;
      const uint8_t value = image.Data()[start];
      std::vector<int> stack = {start};
      seen[start] = true;
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        sx += p % w;
        sy += p / w;
        ++area;
        for (const int q : {p - 1, p + 1, p - w, p + w}) {
          if (q < 0 || q >= w * h || seen[q] || image.Data()[q] <= 200) continue;
          if ((q == p - 1 && p % w == 0) || (q == p + 1 && q % w == 0)) continue;
          seen[q] = true;
          stack.push_back(q);
        }
      }
      if (area < 16) continue;
      const float cx = static_cast<float>(sx / area), cy = static_cast<float>(sy / area);
      if (region != nullptr && (cx < region->x1() || cx > region->x2() || cy < region->y1() ||
                                cy > region->y2())) {
        continue;
      }
      SpatialGraph graph;
      const float eye = std::sqrt(static_cast<float>(area)) / 2 * Script().eye_scale;
      EXPECT_TRUE(graph.InitFromProto(DefaultFaceGraph(eye)).ok());
      Face* face = faces->add_face();
      face->set_confidence(value / 255.0f);
      face->set_tilt(0);
      face->set_pan(0);
      face->set_roll(0);
      for (int i = 0; i < Script().landmarks; ++i) {
        Face::Landmark* landmark = face->add_landmark();
        landmark->set_type(kLandmarkTypes[i]);
        landmark->set_x(graph.nodes[i].x + cx);
        landmark->set_y(graph.nodes[i].y + cy);
        landmark->set_z(graph.nodes[i].z);
      }
    }
  }
  void SetSensitivity(float sensitivity) override { sensitivity_ = sensitivity; }
  void SetMinEyeDistance(float distance) override { min_eye_distance_ = distance; }
  float ConvertConfidence(float confidence, float, float) const override { return confidence; }

 private:
  float sensitivity_ = 0;
  float min_eye_distance_ = 0;
};

struct Square {
  float x, y;  // centre
  int side;
  uint8_t value;
};

// A black frame with white-ish squares.
class Frame {
 public:
  explicit Frame(std::initializer_list<Square> squares) {
    image_.Resize(kWidth, kHeight);
    std::fill(image_.Data(), image_.Data() + kWidth * kHeight, 0);
    for (const Square& s : squares) {
      const int x0 = static_cast<int>(std::lrint(s.x - s.side / 2.0f));
      const int y0 = static_cast<int>(std::lrint(s.y - s.side / 2.0f));
      for (int y = std::max(0, y0); y < std::min(kHeight, y0 + s.side); ++y) {
        for (int x = std::max(0, x0); x < std::min(kWidth, x0 + s.side); ++x) {
          image_.Data()[y * kWidth + x] = s.value;
        }
      }
    }
  }
  const ByteImage& image() const { return image_; }

 private:
  ResizableByteImage image_;
};

TrackerProto BaseConfig() {
  TrackerProto config;
  config.mutable_detector()->set_fssd_options("");
  *config.mutable_revisor()->mutable_ref_graph() = DefaultFaceGraph(20);
  *config.mutable_rigid_filter()->mutable_ref_graph() = DefaultFaceGraph(20);
  return config;
}

std::vector<uint64_t> Ids(const Faces& faces) {
  std::vector<uint64_t> ids;
  for (const Face& face : faces.face()) ids.push_back(face.tracking_id());
  return ids;
}

class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override { Script() = DetectorScript(); }

  const ScopedRegistration<DetectorRegisterer> detector_{
      "FssdDetector", __FILE__, &DetectorRegisterer::Create<ScriptedDetector>};

  std::unique_ptr<Tracker> Make(const TrackerProto& config) {
    auto tracker = Tracker::Create(config, "");
    EXPECT_TRUE(tracker.ok()) << tracker.status();
    return tracker.ok() ? *std::move(tracker) : nullptr;
  }

  // Tracks `frame` at `time`; returns the tracking ids and the number of
  // detector runs on the frame itself (revisions run on patches).
  std::vector<uint64_t> Step(Tracker* tracker, const Frame& frame, double time,
                             int* calls = nullptr) {
    const size_t before = Script().calls.size();
    tracker->Track(frame.image(), time, nullptr, &faces_, nullptr);
    if (calls != nullptr) {
      *calls = static_cast<int>(std::count_if(
          Script().calls.begin() + before, Script().calls.end(),
          [](const DetectCall& call) { return call.width == kWidth; }));
    }
    return Ids(faces_);
  }

  Faces faces_;
};

TEST_F(TrackerTest, IdentifiersStartAtZeroAndTheFirstFrameDetectsTheWholeFrame) {
  auto tracker = Make(BaseConfig());
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->ComputeDetectionType(), kDetectFullFrame);
  const Frame two({{80, 100, 40, 230}, {220, 120, 40, 250}});
  EXPECT_THAT(Step(tracker.get(), two, 10.0), ElementsAre(0, 1));
  // Identifiers follow detection confidence.
  EXPECT_NEAR(faces_.face(0).bounding_box().x1() + faces_.face(0).bounding_box().x2(), 440, 1);
  ASSERT_FALSE(Script().calls.empty());
  const DetectCall& first = Script().calls[0];
  EXPECT_FALSE(first.has_region);
  EXPECT_EQ(first.min_eye_distance, 10);  // min_eye_distance, not scaled: 320 < 720
  EXPECT_EQ(first.sensitivity, 0);

  // The same scene later keeps the identifiers; the output face carries the
  // track's six landmarks and a box about three RMS radii wide.
  EXPECT_THAT(Step(tracker.get(), two, 10.1), ElementsAre(0, 1));
  EXPECT_EQ(faces_.face(0).landmark_size(), kNumLandmarks);
  EXPECT_NEAR(faces_.face(0).landmark(0).x(), 210, 0.5);  // left eye of the face at 220
}

TEST_F(TrackerTest, TimeGoingBackwardsResetsTheIdentifiers) {
  auto tracker = Make(BaseConfig());
  EXPECT_THAT(Step(tracker.get(), Frame({{80, 100, 40, 250}}), 1.0), ElementsAre(0));
  // The next full-frame run (0.5 s later) finds the second face.
  EXPECT_THAT(Step(tracker.get(), Frame({{80, 100, 40, 250}, {220, 120, 40, 230}}), 1.6),
              ElementsAre(0, 1));
  EXPECT_THAT(Step(tracker.get(), Frame({{220, 120, 40, 230}}), 0.5), ElementsAre(0));
  // Reset followed by Track numbers the next face 0 as well.
  tracker->Reset(nullptr);
  EXPECT_THAT(Step(tracker.get(), Frame({{80, 100, 40, 250}}), 0.6), ElementsAre(0));
}

TEST_F(TrackerTest, EmptySceneDetectsEveryFrameUnlessScheduled) {
  auto plain = Make(BaseConfig());
  const Frame empty({});
  for (int i = 0; i < 3; ++i) {
    int calls;
    Step(plain.get(), empty, -1, &calls);
    EXPECT_EQ(calls, 1);
  }

  // Scheduled: the first frame runs a full-frame detection; frames without
  // time stamps are 1/30 s apart, so the empty-scene detection (raised
  // sensitivity) is due again on the sixth frame (5/30 > 0.15 > 4/30).
  TrackerProto config = BaseConfig();
  config.set_dormant_tracking(true);
  auto scheduled = Make(config);
  std::vector<int> detecting_frames;
  for (int frame = 1; frame <= 11; ++frame) {
    int calls;
    Step(scheduled.get(), empty, -1, &calls);
    if (calls > 0) detecting_frames.push_back(frame);
  }
  EXPECT_THAT(detecting_frames, ElementsAre(1, 6, 11));
  const std::vector<DetectCall>& calls = Script().calls;
  EXPECT_EQ(calls[calls.size() - 3].sensitivity, 0);  // frame 1: full frame
  EXPECT_EQ(calls[calls.size() - 2].sensitivity, 3);  // frame 6: empty scene
  EXPECT_EQ(calls[calls.size() - 2].min_eye_distance, 10);
}

TEST_F(TrackerTest, LostFaceIsRevivedWithinItsLifetimeAndRemovedAfter) {
  TrackerProto config = BaseConfig();
  config.set_dormant_tracking(true);
  auto tracker = Make(config);
  const Frame face({{100, 100, 40, 250}}), moved({{104, 101, 40, 250}}), empty({});
  EXPECT_THAT(Step(tracker.get(), face, 0.0), ElementsAre(0));
  // Lost: dormant, nothing reported; a local search looks around it.
  EXPECT_THAT(Step(tracker.get(), empty, 0.1), ElementsAre());
  ASSERT_TRUE(Script().calls.back().has_region);
  const Face_BoundingBox& box = Script().calls.back().region;
  EXPECT_NEAR(box.x2() - box.x1(), 160, 0.01);  // 8 eye distances of 20
  EXPECT_NEAR((box.x1() + box.x2()) / 2, 100, 0.5);
  // Back within 0.5 s: the same identifier.
  EXPECT_THAT(Step(tracker.get(), moved, 0.3), ElementsAre(0));

  // Lost at 1.0 and still absent 0.5 s later: removed; the face then comes
  // back as a new track (found by the next empty-scene run).
  EXPECT_THAT(Step(tracker.get(), moved, 0.9), ElementsAre(0));
  EXPECT_THAT(Step(tracker.get(), empty, 1.0), ElementsAre());
  EXPECT_THAT(Step(tracker.get(), empty, 1.3), ElementsAre());
  EXPECT_THAT(Step(tracker.get(), empty, 1.5), ElementsAre());
  EXPECT_THAT(Step(tracker.get(), moved, 1.7), ElementsAre(1));
}

TEST_F(TrackerTest, MaxTracksKeepsTheFirstTracks) {
  TrackerProto config = BaseConfig();
  config.set_max_tracks(2);
  auto tracker = Make(config);
  const Frame three({{60, 60, 30, 230}, {160, 120, 30, 250}, {260, 180, 30, 240}});
  EXPECT_THAT(Step(tracker.get(), three, 0.0), ElementsAre(0, 1));
  EXPECT_NEAR(faces_.face(0).bounding_box().x1() + faces_.face(0).bounding_box().x2(), 320, 1);
  EXPECT_NEAR(faces_.face(1).bounding_box().x1() + faces_.face(1).bounding_box().x2(), 520, 1);
  // With two live tracks nothing more is detected.
  EXPECT_EQ(tracker->ComputeDetectionType(), kDetectNone);
  int calls;
  EXPECT_THAT(Step(tracker.get(), three, 0.1, &calls), ElementsAre(0, 1));
  EXPECT_EQ(calls, 0);
}

TEST_F(TrackerTest, MaxFlowTracksRedetectsEveryFrameAndKeepsTheIdentifier) {
  TrackerProto config = BaseConfig();
  config.set_reset_track_count(1);
  auto tracker = Make(config);
  for (int frame = 0; frame < 5; ++frame) {
    int calls;
    EXPECT_THAT(Step(tracker.get(), Frame({{100.0f + 3 * frame, 100, 40, 250}}), frame * 0.04,
                     &calls),
                ElementsAre(0))
        << frame;
    EXPECT_EQ(calls, 1) << frame;
    EXPECT_EQ(Script().calls.back().width, kWidth) << frame;  // no revision after it
  }
}

TEST_F(TrackerTest, RegionsRestrictWholeFrameRuns) {
  auto tracker = Make(BaseConfig());
  const Frame two({{80, 100, 40, 250}, {220, 120, 40, 230}});
  const std::vector<Face_BoundingBox> none;
  tracker->Track(two.image(), 0.0, &none, &faces_, nullptr);
  EXPECT_TRUE(Script().calls.empty());
  EXPECT_EQ(faces_.face_size(), 0);

  std::vector<Face_BoundingBox> right(1);
  right[0].set_x1(160);
  right[0].set_y1(0);
  right[0].set_x2(320);
  right[0].set_y2(240);
  tracker->Track(two.image(), 0.1, &right, &faces_, nullptr);
  ASSERT_EQ(Script().calls.size(), 1u);
  EXPECT_TRUE(Script().calls[0].has_region);
  EXPECT_EQ(faces_.face_size(), 1);
}

TEST_F(TrackerTest, DetectionsWithoutSixLandmarksAreDropped) {
  Script().landmarks = 5;
  auto tracker = Make(BaseConfig());
  EXPECT_THAT(Step(tracker.get(), Frame({{100, 100, 40, 250}}), 0.0), ElementsAre());
  EXPECT_THAT(Step(tracker.get(), Frame({{100, 100, 40, 250}}), 0.1), ElementsAre());
}

TEST_F(TrackerTest, FacesTooLargeForTheImageAreDropped) {
  // Eye distances above three times the shorter side (720) are implausible.
  const Frame face({{100, 100, 40, 250}});
  Script().eye_scale = 40;  // eye distance 800
  EXPECT_THAT(Step(Make(BaseConfig()).get(), face, 0.0), ElementsAre());
  Script().eye_scale = 35;  // 700
  EXPECT_THAT(Step(Make(BaseConfig()).get(), face, 0.0), ElementsAre(0));
}

TEST_F(TrackerTest, SetUpDerivesIntervalsAndThresholds) {
  auto tracker = Make(BaseConfig());
  const float* intervals = tracker->detection_intervals();
  EXPECT_FLOAT_EQ(intervals[kDetectFullFrame], 0.5f);
  EXPECT_FLOAT_EQ(intervals[kDetectFine], 1.0f);
  EXPECT_FLOAT_EQ(intervals[kDetectCoarse], 0.5f);
  EXPECT_FLOAT_EQ(tracker->revise_interval(), 0.55f);
  EXPECT_FLOAT_EQ(tracker->keep_similarity(), 0.87f);
  EXPECT_FALSE(tracker->config().has_detector());  // the SSD detector keeps its own copy

  tracker->SetMaxDetectionInterval(2);
  EXPECT_FLOAT_EQ(intervals[kDetectFullFrame], 1.0f);
  tracker->SetQuality(1);
  EXPECT_FLOAT_EQ(intervals[kDetectFullFrame], 0.0f);
  EXPECT_FLOAT_EQ(tracker->revise_interval(), 0.1f);
  tracker->SetSmoothness(1);
  EXPECT_FLOAT_EQ(tracker->keep_similarity(), 0.6f);

  // Without a configured flow the setter changes nothing.
  EXPECT_EQ(tracker->flow(), nullptr);
  tracker->SetMinFlowConfidence(0.3f);
  EXPECT_EQ(tracker->flow(), nullptr);
  EXPECT_FALSE(tracker->config().has_gabor_flow());

  TrackerProto with_flow = BaseConfig();
  *with_flow.mutable_gabor_flow() = DefaultGaborFlowConfig();
  auto flowing = Make(with_flow);
  ASSERT_NE(flowing->flow(), nullptr);
  flowing->SetMinFlowConfidence(0.3f);
  ASSERT_NE(flowing->flow(), nullptr);
  EXPECT_FLOAT_EQ(flowing->config().gabor_flow().flow_confidence_offset(), -0.3f);
  flowing->SetMinFlowConfidence(1e10f);
  EXPECT_EQ(flowing->flow(), nullptr);
}

TEST_F(TrackerTest, WithoutFlowEveryLiveTrackIsRevisedEveryFrame) {
  TrackerProto with_flow = BaseConfig();
  *with_flow.mutable_gabor_flow() = DefaultGaborFlowConfig();
  auto tracker = Make(with_flow);
  tracker->SetMinFlowConfidence(1e10f);
  const Frame face({{100, 100, 40, 250}});
  Step(tracker.get(), face, 0.0);
  for (int frame = 1; frame <= 3; ++frame) {
    const size_t before = Script().calls.size();
    EXPECT_THAT(Step(tracker.get(), face, frame * 0.05), ElementsAre(0));
    ASSERT_EQ(Script().calls.size(), before + 1);
    EXPECT_EQ(Script().calls.back().width, 72);  // the revisor's patch
  }
}

TEST_F(TrackerTest, SetUpErrorsAreStatuses) {
  // The revisor's stages are not registered in this program.
  TrackerProto staged = BaseConfig();
  staged.mutable_revisor()->mutable_detector()->add_tracer();
  const auto no_stage = Tracker::Create(staged, "");
  EXPECT_TRUE(util::IsNotFound(no_stage.status()));
  EXPECT_THAT(std::string(no_stage.status().message()), HasSubstr("\"HmsTracer\""));

  TrackerProto no_graph = BaseConfig();
  no_graph.mutable_rigid_filter()->clear_ref_graph();
  EXPECT_TRUE(util::IsInvalidArgument(Tracker::Create(no_graph, "").status()));

  // A failed re-initialisation leaves the tracker working.
  auto tracker = Make(BaseConfig());
  EXPECT_FALSE(tracker->Initialize(no_graph, "").ok());
  EXPECT_THAT(Step(tracker.get(), Frame({{100, 100, 40, 250}}), 0.0), ElementsAre(0));
}

TEST_F(TrackerTest, PixelOverloadCopiesStridedRows) {
  auto tracker = Make(BaseConfig());
  const Frame face({{100, 100, 40, 250}});
  std::vector<unsigned char> padded(static_cast<size_t>(kWidth + 8) * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    std::copy(face.image().Data() + y * kWidth, face.image().Data() + (y + 1) * kWidth,
              padded.begin() + y * (kWidth + 8));
  }
  tracker->Track(padded.data(), kWidth, kHeight, kWidth + 8, 0.0, &faces_);
  ASSERT_EQ(faces_.face_size(), 1);
  EXPECT_NEAR(faces_.face(0).bounding_box().x1() + faces_.face(0).bounding_box().x2(), 200, 1);
  tracker->Track(padded.data(), kWidth, kHeight, kWidth - 1, 0.1, &faces_);
  EXPECT_EQ(faces_.face_size(), 0);
}

}  // namespace
}  // namespace tracker_test
}  // namespace tsn
}  // namespace human_sensing
