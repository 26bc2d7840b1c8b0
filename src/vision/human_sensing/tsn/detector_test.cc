/*
 * Tests Detector through a fake stage that the fixture registers under both "HmsFirstStage" and
 * "HmsTracer", so the first stage and every later stage are FakeStage instances. Each FakeStage
 * records what it is given (configurations, scans, qualities) in one shared StageScript and
 * returns the candidates the test scripted for it. SetUp resets that script before every test, and
 * the fixture supplies a uniform 100 x 100 image. The cases cover pyramid levels and their images,
 * building faces and calibrating their confidence, search regions, an empty pyramid, later stages
 * with pruners, refused configurations, and confidence conversion.
 */
#include "vision/human_sensing/tsn/detector.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tsn_test_util.h"

namespace human_sensing {
namespace tsn {
namespace detector_test {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::HasSubstr;

// What the fake stages saw and what they do; reset by every test.
struct ScanCall {
  // Kept so a test can tell when a level is the caller's image itself rather than a scaled copy.
  const ByteImage* image;
  int width, height;
  int rescaled_width;  // -1 without a rescaled image
  // The search regions as handed to Scan, already in the coordinates of that level.
  std::vector<Face_BoundingBox> regions;
};
// The stage registry builds a stage from only (config, model name), so tests script FakeStage
// through this shared record. `configs` gains one serialized TracerProto per stage built and
// `qualities` gains every SetQuality call, both in call order.
struct StageScript {
  float scan_scale = 1;
  // Candidates the first stage finds on a level image.
  std::function<std::vector<WayPoint>(const ByteImage&)> scan;
  // Called once per Refine with the candidate lists of all levels, so a test can rewrite state and
  // stage everywhere.
  std::function<void(const std::vector<std::vector<WayPoint>*>&)> refine;
  std::vector<ScanCall> scans;
  std::vector<std::string> configs;
  std::vector<float> qualities;
};
// A function-local static is the only state every FakeStage instance can reach; SetUp assigns a
// fresh StageScript so no test sees another's calls.
StageScript& Script() {
  static StageScript script;
  return script;
}

class FakeStage : public Tracer {
 public:
  // Every detector in these tests is made with model "test_model", so any other name reaching a
  // stage fails the test.
  FakeStage(absl::string_view config, absl::string_view model_name) {
    Script().configs.emplace_back(config);
    EXPECT_EQ(model_name, "test_model");
  }
  void Refine(const std::vector<const ByteImage*>& images,
              const std::vector<std::vector<WayPoint>*>& waypoints,
              DetectorContext*) override {
    EXPECT_EQ(images.size(), waypoints.size());
    if (Script().refine) Script().refine(waypoints);
  }
  void Scan(const ByteImage& image, const ByteImage* rescaled,
            const std::vector<Face_BoundingBox>& regions, std::vector<WayPoint>* waypoints,
            DetectorContext*) override {
    Script().scans.push_back({&image, image.Width(), image.Height(),
                              rescaled != nullptr ? rescaled->Width() : -1, regions});
    // The list may still hold the candidates a previous detection left on this level, so it is
    // cleared before the scripted result replaces it.
    waypoints->clear();
    if (Script().scan) *waypoints = Script().scan(image);
  }
  float ScanScale() const override { return Script().scan_scale; }
  void SetQuality(float quality) override { Script().qualities.push_back(quality); }
};

Face_Landmark Landmark(Face_Landmark::Type type, float x, float y, float z) {
  Face_Landmark landmark;
  landmark.set_type(type);
  landmark.set_x(x);
  landmark.set_y(y);
  landmark.set_z(z);
  return landmark;
}

// Eye distances 7.07 to 28.3 at a reference of 10 px and two levels per
// octave: levels -1 to 3 on a 100 x 100 image.
DetectorProto BaseConfig() {
  DetectorProto config;
  config.set_ref_eye_distance(10);
  config.set_min_eye_distance(7.0710678f);
  config.set_max_eye_distance(28.28f);
  config.set_scales_per_octave(2);
  // A calibration with a single point; its value (0 here) is the offset subtracted from scores,
  // and tests change it to shift confidences.
  config.mutable_sensitivity_calibration()->add_key(0);
  config.mutable_sensitivity_calibration()->add_value(0);
  TracerProto* first = config.add_tracer();
  first->mutable_hms_net()->set_input_width(10);
  first->mutable_hms_net()->set_input_height(10);
  *config.add_ref_landmark() = Landmark(Face_Landmark::LEFT_EYE, -0.5f, 0, 0.25f);
  *config.add_ref_landmark() = Landmark(Face_Landmark::RIGHT_EYE, 0.5f, 0, 0.25f);
  return config;
}

// Activity is set equal to the confidence so that pruners which rank or weight by activity treat
// the candidates in confidence order.
WayPoint Candidate(float x, float y, float confidence) {
  WayPoint p;
  p.x = x;
  p.y = y;
  p.confidence = confidence;
  p.activity = confidence;
  return p;
}

class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { Script() = StageScript(); }

  // The fake stages stand in for the first and the later stages.
  const ScopedRegistration<TracerRegisterer> first_stage_{
      "HmsFirstStage", __FILE__, &TracerRegisterer::Create<FakeStage>};
  const ScopedRegistration<TracerRegisterer> later_stage_{
      "HmsTracer", __FILE__, &TracerRegisterer::Create<FakeStage>};

  // On failure the status is recorded in the test output and null is returned.
  std::unique_ptr<Detector> Make(const DetectorProto& config) {
    auto detector = Detector::Create(config, "test_model");
    EXPECT_TRUE(detector.ok()) << detector.status();
    return detector.ok() ? *std::move(detector) : nullptr;
  }

  ResizableByteImage image_{100, 100, std::vector<uint8_t>(100 * 100, 90).data()};
};

TEST_F(DetectorTest, PyramidLevelsInPhaseOrderWithTheirImagesAndRegions) {
  DetectorProto config = BaseConfig();
  auto detector = Make(config);
  // The first stage got its configuration with the scan window filled in.
  ASSERT_EQ(Script().configs.size(), 1u);
  TracerProto first;
  ASSERT_TRUE(first.ParseFromString(Script().configs[0]));
  EXPECT_EQ(first.tile_width(), 20);
  EXPECT_EQ(first.tile_height(), 20);

  DetectorContext context;
  Face_BoundingBox search;
  search.set_x1(30);
  search.set_y1(40);
  search.set_x2(50);
  search.set_y2(60);
  const std::vector<Face_BoundingBox> search_regions = {search};
  Faces faces;
  detector->Detect(image_, nullptr, &search_regions, &faces, &context);
  // Exponents run even first (0, 2), then odd (-1, 1, 3): each phase of the two levels per octave
  // in turn. Level k has scale 2^(k/2), so -1 and 3 bracket eye distances 7.07 and 28.28 at a
  // reference of 10.
  EXPECT_THAT(context.levels(), ElementsAre(0, 2, -1, 1, 3));
  EXPECT_THAT(context.scales(), ElementsAre(FloatEq(1), FloatEq(2), FloatEq(std::sqrt(0.5f)),
                                            FloatEq(std::sqrt(2.0f)), FloatEq(2 * std::sqrt(2.0f))));
  ASSERT_EQ(Script().scans.size(), 5u);
  EXPECT_EQ(Script().scans[0].image, &image_);  // level 0 is the image itself
  // Within a phase each level is the previous one halved with integer widths: 100 -> 50, and 141
  // -> 70 -> 35.
  std::vector<int> widths;
  for (const ScanCall& call : Script().scans) {
    widths.push_back(call.width);
    EXPECT_EQ(call.rescaled_width, -1);
  }
  // 65536 / 46340 (2^-0.5 in 16.16) enlarges 100 to 141.
  EXPECT_THAT(widths, ElementsAre(100, 50, 141, 70, 35));
  // Search regions in the coordinates of level 2 (scale 2).
  ASSERT_EQ(Script().scans[1].regions.size(), 1u);
  const Face_BoundingBox& mapped = Script().scans[1].regions[0];
  // Level 2 has scale 2, so the box (30, 40)-(50, 60) becomes (15, 20)-(25, 30).
  EXPECT_EQ(mapped.x1(), 15);
  EXPECT_EQ(mapped.y1(), 20);
  EXPECT_EQ(mapped.x2(), 25);
  EXPECT_EQ(mapped.y2(), 30);

  // A first stage that wants its images at half size gets each phase's first
  // level rescaled, then halved along the octave.
  Script().scans.clear();
  // Scale 0.5 makes the detector pass a rescaled image as well: 100 * 0.5 = 50 and 141 * 0.5 = 70,
  // each then halved along its phase (25; 35, 17).
  Script().scan_scale = 0.5f;
  detector = Make(config);
  detector->Detect(image_, nullptr, nullptr, &faces, &context);
  std::vector<int> rescaled;
  for (const ScanCall& call : Script().scans) rescaled.push_back(call.rescaled_width);
  EXPECT_THAT(rescaled, ElementsAre(50, 25, 70, 35, 17));
}

TEST_F(DetectorTest, FacesCarryBoxPoseLandmarksAndCalibratedConfidence) {
  DetectorProto config = BaseConfig();
  // Offset 2: score 3 leaves 1, score 2 leaves exactly 0 and is kept, and score 1.9 falls below
  // and is dropped.
  config.mutable_sensitivity_calibration()->set_value(0, 2);
  Script().scan = [](const ByteImage& level) {
    std::vector<WayPoint> found;
    if (level.Width() != 100) return found;
    WayPoint face = Candidate(50, 40, 3);  // score 1: confidence 0.5
    // log10(2) means twice the 28-pixel box, so the box is 56 wide: 50 +- 28 and 40 +- 28.
    face.log_scale = static_cast<float>(std::log10(2.0));
    face.roll = 90;
    found.push_back(face);
    WayPoint turned = Candidate(10, 10, 2);  // exactly the sensitivity: 0
    turned.tilt = 5;
    turned.pan = -7;
    found.push_back(turned);
    found.push_back(Candidate(20, 20, 1.9f));  // below: dropped
    return found;
  };
  auto detector = Make(config);
  Faces faces;
  // A face already in the list stays and is sorted together with the new ones, landing between 0.5
  // and 0.
  faces.add_face()->set_confidence(0.25f);  // kept and sorted with the new ones
  detector->Detect(image_, nullptr, nullptr, &faces, nullptr);
  ASSERT_EQ(faces.face_size(), 3);
  EXPECT_EQ(faces.face(0).confidence(), 0.5f);
  EXPECT_EQ(faces.face(1).confidence(), 0.25f);
  EXPECT_EQ(faces.face(2).confidence(), 0.0f);

  const Face& face = faces.face(0);
  EXPECT_FLOAT_EQ(face.bounding_box().x1(), 22);  // size 56 around (50, 40)
  EXPECT_FLOAT_EQ(face.bounding_box().y1(), 12);
  EXPECT_FLOAT_EQ(face.bounding_box().x2(), 78);
  EXPECT_FLOAT_EQ(face.bounding_box().y2(), 68);
  EXPECT_EQ(face.roll(), 90);
  EXPECT_EQ(faces.face(2).tilt(), 5);
  EXPECT_EQ(faces.face(2).pan(), -7);
  // The reference eyes (-+0.5, 0, 0.25) at twice their size, turned a
  // quarter about the view axis: above and below the centre.
  ASSERT_EQ(face.landmark_size(), 2);
  EXPECT_EQ(face.landmark(0).type(), Face_Landmark::LEFT_EYE);
  EXPECT_NEAR(face.landmark(0).x(), 50, 1e-5);
  EXPECT_NEAR(face.landmark(0).y(), 39, 1e-5);
  EXPECT_NEAR(face.landmark(0).z(), 0.5, 1e-6);
  EXPECT_NEAR(face.landmark(1).x(), 50, 1e-5);
  EXPECT_NEAR(face.landmark(1).y(), 41, 1e-5);
  // The eyes come out at (50, 39, 0.5) and (50, 41, 0.5), which are 2 apart.
  EXPECT_NEAR(Detector::ComputeEyeDistance(face), 2, 1e-5);

  // Raw confidences: the stage score, nothing dropped.
  detector->SetOutputRawConfidence(true);
  faces.Clear();
  detector->Detect(image_, nullptr, nullptr, &faces, nullptr);
  ASSERT_EQ(faces.face_size(), 3);
  // The 1.9 candidate, dropped above, is now reported with its stage score unchanged.
  EXPECT_EQ(faces.face(2).confidence(), 1.9f);
}

TEST_F(DetectorTest, RegionsCoveringTheImageEqualNoneAndOthersGiveImageCoordinates) {
  Script().scan = [](const ByteImage& level) {
    // One face at the centre of every level image.
    WayPoint face = Candidate(level.Width() / 2.0f, level.Height() / 2.0f, 1);
    return std::vector<WayPoint>{face};
  };
  auto detector = Make(BaseConfig());
  const auto detect = [&](const Face_BoundingBox* region) {
    Script().scans.clear();
    Faces faces;
    detector->Detect(image_, region, nullptr, &faces, nullptr);
    std::vector<std::string> out;
    for (const Face& face : faces.face()) out.push_back(face.SerializeAsString());
    return out;
  };
  const std::vector<std::string> whole = detect(nullptr);
  Face_BoundingBox region;
  // Rounded to nearest, these corners give (0, 0)-(100, 100), the whole image, so the result must
  // match detecting with no region.
  region.set_x1(0.2f);
  region.set_y1(-0.3f);
  region.set_x2(100.1f);
  region.set_y2(99.9f);
  EXPECT_EQ(detect(&region), whole);

  // Half the region lies left of the image: levels are the region's, the
  // candidates come back shifted into image coordinates.
  region.set_x1(-40);
  region.set_y1(10);
  region.set_x2(40);
  region.set_y2(90);
  Script().scans.clear();
  Faces faces;
  detector->Detect(image_, &region, nullptr, &faces, nullptr);
  ASSERT_FALSE(Script().scans.empty());
  // The level 0 image is the region (80 wide), not the image; the scripted face sits at its centre
  // (40, 40), i.e. image point (0, 50).
  EXPECT_EQ(Script().scans[0].width, 80);
  ASSERT_GT(faces.face_size(), 0);
  EXPECT_FLOAT_EQ((faces.face(0).bounding_box().x1() + faces.face(0).bounding_box().x2()) / 2,
                  -40 + 40);
  EXPECT_FLOAT_EQ((faces.face(0).bounding_box().y1() + faces.face(0).bounding_box().y2()) / 2,
                  10 + 40);

  // Regions without pixels or with non-finite corners find nothing.
  for (const float bad : {-40.0f, std::nanf("")}) {
    region.set_x2(bad);
    faces.Clear();
    detector->Detect(image_, &region, nullptr, &faces, nullptr);
    EXPECT_EQ(faces.face_size(), 0);
  }
}

TEST_F(DetectorTest, EmptyPyramidLeavesFacesUntouched) {
  DetectorProto config = BaseConfig();
  // Minimum 20 at reference 10 is twice the reference, i.e. level 2 at two levels per octave.
  config.set_min_eye_distance(20);  // kmin 2 above kmax 1 of a 10 x 10 image
  Script().scan = [](const ByteImage&) { return std::vector<WayPoint>{Candidate(1, 1, 5)}; };
  auto detector = Make(config);
  ResizableByteImage small(10, 10, std::vector<uint8_t>(100, 0).data());
  Faces faces;
  faces.add_face()->set_confidence(0.1f);
  faces.add_face()->set_confidence(0.9f);
  detector->Detect(small, nullptr, nullptr, &faces, nullptr);
  EXPECT_TRUE(Script().scans.empty());
  ASSERT_EQ(faces.face_size(), 2);
  // Detect returns before sorting, so the caller's order 0.1, 0.9 survives.
  EXPECT_EQ(faces.face(0).confidence(), 0.1f);  // not even sorted
}

TEST_F(DetectorTest, LaterStagesAcceptStageAndPruners) {
  DetectorProto config = BaseConfig();
  config.add_tracer();
  // With accept_stage 1, candidates the later stage pruned still count when their stage reached 1;
  // the score-1 candidate stays at stage 0 and is lost.
  config.set_accept_stage(1);
  PrunerProto* pruner = config.add_pruner();
  pruner->set_type(PrunerProto::LOCAL_XY);
  // A LOCAL_XY pruner after the second stage merges the two candidates 5 px apart; the 10, 10
  // candidate has already been dropped.
  pruner->set_stage_index(1);
  Script().scan = [](const ByteImage& level) {
    std::vector<WayPoint> found;
    if (level.Width() == 100) {
      found = {Candidate(50, 50, 4), Candidate(55, 50, 2), Candidate(10, 10, 1)};
    }
    return found;
  };
  // The second stage rejects everything but passes two candidates on.
  Script().refine = [](const std::vector<std::vector<WayPoint>*>& levels) {
    for (auto* list : levels) {
      for (WayPoint& p : *list) {
        p.state = -1;
        p.stage = p.confidence > 1 ? 1 : 0;
      }
    }
  };
  auto detector = Make(config);
  EXPECT_EQ(Script().configs.size(), 2u);
  Faces faces;
  detector->Detect(image_, nullptr, nullptr, &faces, nullptr);
  // Revived (stage >= 1) and merged into one face at the weighted centre.
  ASSERT_EQ(faces.face_size(), 1);
  const auto& box = faces.face(0).bounding_box();
  // The merged centre is the score-weighted mean: (4 * 50 + 2 * 55) / 6 = 51.67.
  EXPECT_FLOAT_EQ((box.x1() + box.x2()) / 2, (4 * 50 + 2 * 55) / 6.0f);

  detector->SetQuality(0.75f);
  // Construction passed 0.5 to each of the two stages, then SetQuality passed 0.75 to each of
  // them.
  EXPECT_THAT(Script().qualities, ElementsAre(0.5f, 0.5f, 0.75f, 0.75f));
  EXPECT_EQ(detector->config().quality(), 0.75f);
}

TEST_F(DetectorTest, ConfigurationErrorsAreRefusedAtCreation) {
  struct Case {
    const char* name;
    std::function<void(DetectorProto*)> change;
    const char* message;
  };
  // Each case breaks BaseConfig in one way and names a substring of the expected error message.
  const std::vector<Case> cases = {
      {"pruner on stage 5 of 2",
       [](DetectorProto* c) {
         c->add_tracer();
         c->add_pruner()->set_type(PrunerProto::LOCAL_XY);
         c->mutable_pruner(0)->set_stage_index(5);
       },
       "pruner_config.stage_index() < pruners_.size() (5 vs. 2)"},
      {"negative stage",
       [](DetectorProto* c) {
         c->add_pruner()->set_type(PrunerProto::LOCAL_XY);
         c->mutable_pruner(0)->set_stage_index(-1);
       },
       "pruner_config.stage_index() < pruners_.size() (-1 vs. 1)"},
      {"unspecified pruner", [](DetectorProto* c) { c->add_pruner(); },
       "config_.type() != PrunerProto::UNSPECIFIED"},
      {"no calibration", [](DetectorProto* c) { c->clear_sensitivity_calibration(); },
       "config_.has_sensitivity_calibration()"},
      {"uneven calibration",
       [](DetectorProto* c) { c->mutable_sensitivity_calibration()->add_key(1); },
       "config.key_size() == config.value_size()"},
      {"unregistered stage",
       [](DetectorProto* c) { c->mutable_tracer(0)->mutable_tensorflow_net()->set_model("m"); },
       "TensorflowFirstStage"},
      {"no levels per octave", [](DetectorProto* c) { c->set_scales_per_octave(0); },
       "scales_per_octave"},
      {"no reference distance", [](DetectorProto* c) { c->set_ref_eye_distance(-2); },
       "ref_eye_distance"},
  };
  for (const Case& c : cases) {
    DetectorProto config = BaseConfig();
    c.change(&config);
    auto created = Detector::Create(config, "test_model");
    ASSERT_FALSE(created.ok()) << c.name;
    EXPECT_THAT(std::string(created.status().message()), HasSubstr(c.message)) << c.name;

    // Made by the constructor, the detector reports the same and finds nothing.
    Script().scan = [](const ByteImage&) { return std::vector<WayPoint>{Candidate(5, 5, 9)}; };
    Detector detector(config, "test_model");
    EXPECT_EQ(detector.init_status(), created.status()) << c.name;
    Faces faces;
    detector.Detect(image_, nullptr, nullptr, &faces, nullptr);
    EXPECT_EQ(faces.face_size(), 0) << c.name;
  }

  auto by_name = CreateDetectorByName("NoSuchDetector", BaseConfig(), "test_model");
  ASSERT_FALSE(by_name.ok());
  // No detector is registered under this name, so creation stops at the lookup with NOT_FOUND.
  EXPECT_EQ(by_name.status().code(), absl::StatusCode::kNotFound);
}

TEST_F(DetectorTest, ConfidenceConversionAndEyeDistance) {
  DetectorProto config = BaseConfig();
  // A second calibration point, so the offset now differs between sensitivities 0 and 1 and
  // conversion has a range to map across.
  config.mutable_sensitivity_calibration()->add_key(1);
  config.mutable_sensitivity_calibration()->add_value(2);
  auto detector = Make(config);
  // Odds 1 at sensitivity 0 become odds 3 at sensitivity 1 and -1 the other
  // way (non-positive odds are returned as they are).
  EXPECT_FLOAT_EQ(detector->ConvertConfidence(0.5f, 1, 0), 0.75f);
  EXPECT_FLOAT_EQ(detector->ConvertConfidence(0.5f, 0, 1), -1.0f);
  // Converting to the same sensitivity returns the confidence unchanged.
  EXPECT_FLOAT_EQ(detector->ConvertConfidence(0.5f, 0.5f, 0.5f), 0.5f);

  Face face;
  *face.add_landmark() = Landmark(Face_Landmark::LEFT_EYE, 100, 0, 0);
  *face.add_landmark() = Landmark(Face_Landmark::LEFT_EYE, 0, 0, 0);
  *face.add_landmark() = Landmark(Face_Landmark::RIGHT_EYE, 3, 4, 12);
  *face.add_landmark() = Landmark(Face_Landmark::LEFT_EYE, 50, 0, 0);
  // Both types are first seen at the RIGHT_EYE entry, and the latest LEFT_EYE before it is (0, 0,
  // 0), so the later (50, 0, 0) is ignored: sqrt(3^2 + 4^2 + 12^2) = 13.
  EXPECT_FLOAT_EQ(Detector::ComputeEyeDistance(face), 13);
  // Removing the RIGHT_EYE and the last LEFT_EYE leaves no right eye, so the distance is 0.
  face.mutable_landmark()->DeleteSubrange(2, 2);
  EXPECT_EQ(Detector::ComputeEyeDistance(face), 0);
}

}  // namespace
}  // namespace detector_test
}  // namespace tsn
}  // namespace human_sensing
