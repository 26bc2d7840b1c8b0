// The landmarker bridge over test-built legacy modules: landmarks, pose and
// attributes per face, image checks and the errors it reports.
#include "vision/human_sensing/face_detector/face_sdk_landmarker.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "file/base/testing/temporary_directory.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/face_detector/testing/legacy_test_modules.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/MotionCor.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vfr/VbfLandmarker.h"
#include "vision/zendrik_legacy/vfr/VdeLandmarker.h"
#include "vision/zendrik_legacy/vlf/LocalDetector.h"
#include "vision/zendrik_legacy/vlf/TestBlobFeature.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace human_sensing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 1 / (1 + e^-t) for t = 1.5, 0.5 and 3, worked out by hand: the joy, left-
// and right-eye modules' answers.
constexpr double kJoy = 0.8175744762;
constexpr double kLeftEyeClosed = 0.6224593312;
constexpr double kRightEyeClosed = 0.9525741268;

FaceSdkLandmarkerOptions TestOptions() {
  FaceSdkLandmarkerOptions options;
  options.set_landmarker_module_bytes(testing::LandmarkModuleRecord(true));
  options.set_joy_module_bytes(
      testing::AttributeModuleRecord(testing::kJoy.factor, testing::kJoy.offset, true));
  options.set_left_eye_closed_module_bytes(testing::AttributeModuleRecord(
      testing::kLeftEyeClosed.factor, testing::kLeftEyeClosed.offset, false));
  options.set_right_eye_closed_module_bytes(testing::AttributeModuleRecord(
      testing::kRightEyeClosed.factor, testing::kRightEyeClosed.offset, true));
  return options;
}

// A face with the detector's six keypoints, the eyes 20 pixels apart with
// the left eye at (x, y).
void AddFace(float x, float y, Faces* faces) {
  Face* face = faces->add_face();
  const struct {
    Face::Landmark::Type type;
    float dx, dy;
  } keypoints[] = {{Face::Landmark::LEFT_EYE, 0, 0},          {Face::Landmark::RIGHT_EYE, 20, 0},
                   {Face::Landmark::NOSE_TIP, 10, 10},        {Face::Landmark::MOUTH_CENTER, 10, 20},
                   {Face::Landmark::LEFT_EAR_TRAGION, -12, 10}, {Face::Landmark::RIGHT_EAR_TRAGION, 32, 10}};
  for (const auto& keypoint : keypoints) {
    Face::Landmark* landmark = face->add_landmark();
    landmark->set_type(keypoint.type);
    landmark->set_x(x + keypoint.dx);
    landmark->set_y(y + keypoint.dy);
  }
}

const Face::Landmark* Find(const Face& face, Face::Landmark::Type type) {
  for (const Face::Landmark& landmark : face.landmark()) {
    if (landmark.type() == type) return &landmark;
  }
  return nullptr;
}

class FaceSdkLandmarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = FaceSdkLandmarker::CreateFromOptions(TestOptions());
    ASSERT_TRUE(created.ok()) << created.status();
    landmarker_ = std::move(created).value();
    for (size_t i = 0; i < gray_.size(); ++i) gray_[i] = static_cast<uint8_t>(i * 7 % 251);
  }

  std::unique_ptr<FaceSdkLandmarker> landmarker_;
  std::vector<uint8_t> gray_ = std::vector<uint8_t>(128 * 96);
};

TEST_F(FaceSdkLandmarkerTest, EveryFaceGetsItsLandmarksPoseAndAttributes) {
  Faces faces;
  AddFace(30, 30, &faces);
  AddFace(80, 40, &faces);
  ASSERT_TRUE(landmarker_->Process(gray_.data(), 128, 96, &faces).ok());
  const struct {
    float x, y;
  } lefts[] = {{30, 30}, {80, 40}};
  for (int f = 0; f < 2; ++f) {
    const Face& face = faces.face(f);
    SCOPED_TRACE(f);
    // The 36 nodes of the built-in face graph; the keypoints stay where the
    // detector put them, the other nodes follow them.
    EXPECT_EQ(face.landmark_size(), 36);
    const Face::Landmark* left = Find(face, Face::Landmark::LEFT_EYE);
    const Face::Landmark* ear = Find(face, Face::Landmark::RIGHT_EAR_TRAGION);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(ear, nullptr);
    EXPECT_NEAR(left->x(), lefts[f].x, 1e-3);
    EXPECT_NEAR(left->y(), lefts[f].y, 1e-3);
    EXPECT_NEAR(ear->x(), lefts[f].x + 32, 1e-3);
    const Face::Landmark* cheek = Find(face, Face::Landmark::LEFT_CHEEK_CENTER);
    ASSERT_NE(cheek, nullptr);
    EXPECT_GT(cheek->y(), lefts[f].y);
    EXPECT_EQ(Find(face, Face::Landmark::LEFT_EYE_PUPIL), nullptr);
    ASSERT_EQ(face.attribute_size(), 3);
    std::vector<std::string> names;
    for (const Face::Attribute& attribute : face.attribute()) {
      names.push_back(attribute.name());
      EXPECT_EQ(attribute.type(), Face::Attribute::FREE_FORM);
    }
    EXPECT_THAT(names, ElementsAre("joy", "left_eye_closed", "right_eye_closed"));
    EXPECT_NEAR(face.attribute(0).value(), kJoy, 1e-6);
    EXPECT_NEAR(face.attribute(1).value(), kLeftEyeClosed, 1e-6);
    EXPECT_NEAR(face.attribute(2).value(), kRightEyeClosed, 1e-6);
    EXPECT_TRUE(face.has_tilt() && face.has_pan() && face.has_roll());
  }
}

TEST_F(FaceSdkLandmarkerTest, ImagesAreCheckedBeforeUse) {
  Faces none;
  EXPECT_TRUE(landmarker_->Process(nullptr, 40000, 40000, 2, 0, &none).ok());
  Faces faces;
  AddFace(30, 30, &faces);
  struct Case {
    const uint8_t* pixels;
    int width, height, bytes_per_pixel, stride;
    absl::StatusCode code;
    const char* message;
  };
  const uint8_t* p = gray_.data();
  const Case cases[] = {
      {p, 128, 96, 2, 256, absl::StatusCode::kInvalidArgument,
       "Unsupported bytes_per_pixel value: 2"},
      {p, 40000, 10, 1, 40000, absl::StatusCode::kInternal, "width <= kMaxImageSize"},
      {p, 10, 40000, 1, 10, absl::StatusCode::kInternal, "height <= kMaxImageSize"},
      {p, 128, 96, 1, 127, absl::StatusCode::kInvalidArgument, "Row stride 127 is shorter"},
      {p, 32, 32, 3, 95, absl::StatusCode::kInvalidArgument, "Row stride 95 is shorter"},
      {p, 0, 96, 1, 128, absl::StatusCode::kInvalidArgument, "Invalid image size: 0 x 96."},
      {p, 16, -1, 4, 64, absl::StatusCode::kInvalidArgument, "Invalid image size: 16 x -1."},
      {nullptr, 128, 96, 1, 128, absl::StatusCode::kInvalidArgument, "The image has no pixels."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    util::Status status =
        landmarker_->Process(c.pixels, c.width, c.height, c.bytes_per_pixel, c.stride, &faces);
    EXPECT_EQ(status.code(), c.code);
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.message));
  }
  EXPECT_EQ(faces.face(0).landmark_size(), 6) << "no face was touched";

  // RGBA rows padded to their own stride.
  std::vector<uint8_t> rgba((128 * 4 + 4) * 96, 128);
  EXPECT_TRUE(landmarker_->Process(rgba.data(), 128, 96, 4, 128 * 4 + 4, &faces).ok());
  EXPECT_EQ(faces.face(0).landmark_size(), 36);
}

TEST_F(FaceSdkLandmarkerTest, FailuresStopAtTheFace) {
  Faces faces;
  AddFace(30, 30, &faces);
  faces.add_face()->add_landmark();
  AddFace(80, 40, &faces);
  util::Status status = landmarker_->Process(gray_.data(), 128, 96, &faces);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(status.message()),
              HasSubstr("face.landmark_size() >= kMinLandmarks"));
  EXPECT_EQ(faces.face(0).landmark_size(), 36) << "faces before keep their results";
  EXPECT_EQ(faces.face(2).landmark_size(), 6) << "faces after are untouched";

}

// A module that does not load is named, by its file when it has one, with
// the cause in words: the legacy library's class names and function
// signatures, and the file named again, are left out.
TEST(FaceSdkLandmarkerLoadTest, AModuleThatDoesNotLoadIsNamedWithTheCause) {
  const file_testing::TemporaryDirectory dir("landmarker");
  const std::string missing = dir.path() + "/missing.emd";
  const std::string garbage = dir.Write("garbage.ebs", "garbage\n");
  // The test modules with the landmark module or the joy module replaced.
  const struct {
    const char* name;
    std::string landmark_bytes, landmark_file, joy_file;
    std::string message;
  } cases[] = {
      {"bytes", "garbage", "", "",
       "A legacy module does not load: parse error in line 1: Could not detect class ID. "
       "Unknown data format. ...reading: garbage"},
      {"missing file", "", missing, "",
       "The legacy module " + missing + " does not load: File not found"},
      {"file", "", garbage, "",
       "The legacy module " + garbage + " does not load: parse error in line 1: Could not "
       "detect class ID. Unknown data format. ...reading: garbage"},
      {"missing classifier", "", "", missing,
       "The legacy module " + missing + " does not load: File not found"},
      // A classifier module in the landmark slot is not a landmarker.
      {"no landmarker", testing::AttributeModuleRecord(1, 0, true), "", "",
       "The landmark module given as bytes is a 'vcl_BinClassifierModule'; a "
       "vde_LandmarkerModule, vfr_VdeLandmarker or vfr_VbfLandmarker is required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceSdkLandmarkerOptions options = TestOptions();
    if (!c.landmark_bytes.empty()) options.set_landmarker_module_bytes(c.landmark_bytes);
    if (!c.landmark_file.empty()) {
      options.clear_landmarker_module_bytes();
      options.set_landmarker_module_file(c.landmark_file);
    }
    if (!c.joy_file.empty()) {
      options.clear_joy_module_bytes();
      options.set_joy_module_file(c.joy_file);
    }
    const auto created = FaceSdkLandmarker::CreateFromOptions(options);
    EXPECT_EQ(created.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(created.status().message(),
              "landmarker->Initialize(options) returned INTERNAL: " + c.message);
  }
}

// Landmarks, pose and attributes to the bit, with model graphs that hold
// twins of the keypoints (the look-ups by id pick one of each) among 2000
// nodes more: fingerprints recorded from the bridge whose modules prepared
// their models again for every face.
TEST(FaceSdkLandmarkerResultsTest, CrowdedModulesGiveTheRecordedResults) {
  const testing::ExtraNodes extra = {2000, 97};
  FaceSdkLandmarkerOptions options;
  options.set_landmarker_module_bytes(testing::LandmarkModuleRecord(true, extra));
  options.set_joy_module_bytes(
      testing::AttributeModuleRecord(testing::kJoy.factor, testing::kJoy.offset, false, extra));
  options.set_left_eye_closed_module_bytes(testing::AttributeModuleRecord(
      testing::kLeftEyeClosed.factor, testing::kLeftEyeClosed.offset, true, extra));
  auto created = FaceSdkLandmarker::CreateFromOptions(options);
  ASSERT_TRUE(created.ok()) << created.status();
  std::vector<uint8_t> gray(128 * 96);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 7 % 251);
  Faces faces;
  AddFace(30, 30, &faces);
  AddFace(80, 40, &faces);
  AddFace(52.5f, 61.25f, &faces);
  faces.mutable_face(2)->mutable_landmark(2)->set_x(64.5f);  // a nose off the middle
  ASSERT_TRUE((*created)->Process(gray.data(), 128, 96, &faces).ok());
  const uint64_t expected[] = {0x3d96cde82980539aull, 0xb9809c31ab7492e6ull, 0xcf236057c9af246full};
  for (int f = 0; f < faces.face_size(); ++f) {
    const Face& face = faces.face(f);
    uint64_t hash = egp_testHash({});
    for (const Face::Landmark& landmark : face.landmark()) {
      hash = egp_testHash(
          {static_cast<float>(landmark.type()), landmark.x(), landmark.y(), landmark.z()}, hash);
    }
    hash = egp_testHash({face.tilt(), face.pan(), face.roll()}, hash);
    for (const Face::Attribute& attribute : face.attribute()) {
      hash = egp_testHash({attribute.value()}, hash);
    }
    EXPECT_EQ(hash, expected[f]) << "face " << f;
  }
}

// The four modules are one read. Read alone, each takes at most 35 objects
// and 2727 bytes; the landmark module with the built-in face graph 111
// objects, 3250 bytes and 86 graph nodes, all four 204 objects, 7469 bytes
// and 107 graph nodes. At limits between, the four are refused with the
// library's error, which says that the limit is for them all and names the
// files read so far (the landmark module and the attribute modules in name
// order: left eye, right eye, joy), and the landmark module alone still
// loads.
TEST(FaceSdkLandmarkerBudgetTest, TheModulesShareOneReadBudget) {
  const file_testing::TemporaryDirectory dir("budget");
  const FaceSdkLandmarkerOptions in_memory = TestOptions();
  FaceSdkLandmarkerOptions files;
  files.set_landmarker_module_file(
      dir.Write("landmarks.emd", in_memory.landmarker_module_bytes()));
  files.set_left_eye_closed_module_file(
      dir.Write("left.emd", in_memory.left_eye_closed_module_bytes()));
  files.set_right_eye_closed_module_file(
      dir.Write("right.emd", in_memory.right_eye_closed_module_bytes()));
  files.set_joy_module_file(dir.Write("joy.emd", in_memory.joy_module_bytes()));
  const std::string together =
      ", a limit for all of a detector's legacy modules and the files they name together";
  const std::string prefix = "landmarker->Initialize(options) returned INTERNAL: ";
  const struct {
    const char* name;
    const FaceSdkLandmarkerOptions& options;
    int64 objects, input_bytes, graph_nodes;
    std::string refusal;
  } cases[] = {
      {"objects", in_memory, 150, ert_MAX_READ_INPUT_BYTES, ert_MAX_READ_GRAPH_NODES,
       "A legacy module does not load: the data builds more than 150 objects" + together},
      {"bytes read", in_memory, ert_MAX_READ_OBJECTS, 5000, ert_MAX_READ_GRAPH_NODES,
       "A legacy module does not load: the read takes more than 5000 bytes of data" + together},
      {"graph nodes", in_memory, ert_MAX_READ_OBJECTS, ert_MAX_READ_INPUT_BYTES, 100,
       "A legacy module does not load: the data builds more than 100 graph nodes" + together},
      {"objects from files", files, 150, ert_MAX_READ_INPUT_BYTES, ert_MAX_READ_GRAPH_NODES,
       "The legacy module " + files.right_eye_closed_module_file() +
           " does not load: the data builds more than 150 objects" + together +
           " (3 files read so far: '" + files.landmarker_module_file() + "', '" +
           files.left_eye_closed_module_file() + "' and '" +
           files.right_eye_closed_module_file() + "')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ert_ScopedReadLimits limits(c.objects, ert_MAX_READ_BYTES, c.input_bytes, c.graph_nodes);
    auto created = FaceSdkLandmarker::CreateFromOptions(c.options);
    EXPECT_EQ(created.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(created.status().message(), prefix + c.refusal);
    FaceSdkLandmarkerOptions landmark_only;
    landmark_only.set_landmarker_module_bytes(TestOptions().landmarker_module_bytes());
    EXPECT_TRUE(FaceSdkLandmarker::CreateFromOptions(landmark_only).ok());
  }
}

// A cascade refiner that looks for the eyes and the mouth on white blobs
// within scan x scan pixels of where they are.
vlf_LocalDetector BlobRefiner(int32 scan) {
  vpr_init();
  vlf_LocalDetector detector;
  detector.patchSizeE = vlf_PatchSize(6, 6);
  detector.scanWidthE = scan;
  detector.scanHeightE = scan;
  egp_SpatialGraph reference;
  const struct {
    int32 id;
    float x, y;
  } nodes[] = {{Face::Landmark::LEFT_EYE, 30, 30},
               {Face::Landmark::RIGHT_EYE, 50, 30},
               {Face::Landmark::NOSE_TIP, 40, 40},
               {Face::Landmark::MOUTH_CENTER, 40, 50}};
  ebs_ObjectArr features;
  for (const auto& n : nodes) {
    egp_SpatialNode& node = reference.addNode();
    node.id(n.id);
    node.position(ets_Float3DVec(n.x, n.y, 0));
    if (n.id == Face::Landmark::NOSE_TIP) continue;
    detector.posClusterE.add(ets_Float2DVec(n.x, n.y));
    detector.tagListE.add(ebs_String(std::to_string(n.id).c_str()));
    features.add() = vpr_BlobFeature(6, 6);
  }
  detector.refGraphE = reference;
  detector.featureArrE = features;
  return detector;
}

// White blobs 3 pixels right of and 2 below where AddFace(30, 30) puts the
// eyes and the mouth.
eim_ByteImage BlobImage() { return vpr_blobImage(128, 96, {{33, 32}, {53, 32}, {43, 52}}); }

// A face-engine landmarker whose cascade refiner finds the eyes and the
// mouth on the blobs.
TEST(FaceSdkLandmarkerVfrTest, AFaceEngineLandmarkerPullsTheKeypointsOntoTheImage) {
  vtk_init();
  vfr_VdeLandmarker module;
  module.detectorE = BlobRefiner(16);

  FaceSdkLandmarkerOptions options;
  options.set_landmarker_module_bytes(testing::RecordOf(module, true));
  auto created = FaceSdkLandmarker::CreateFromOptions(options);
  ASSERT_TRUE(created.ok()) << created.status();
  const eim_ByteImage image = BlobImage();
  Faces faces;
  AddFace(30, 30, &faces);
  ASSERT_TRUE((*created)->Process(image.arrPtr(), 128, 96, &faces).ok());
  const Face& face = faces.face(0);
  const struct {
    Face::Landmark::Type type;
    float x, y;
  } expected[] = {{Face::Landmark::LEFT_EYE, 33, 32},
                  {Face::Landmark::RIGHT_EYE, 53, 32},
                  {Face::Landmark::MOUTH_CENTER, 43, 52}};
  for (const auto& e : expected) {
    const Face::Landmark* landmark = Find(face, e.type);
    ASSERT_NE(landmark, nullptr) << e.type;
    EXPECT_NEAR(landmark->x(), e.x, 1e-3) << e.type;
    EXPECT_NEAR(landmark->y(), e.y, 1e-3) << e.type;
  }
}

// A bit-image landmarker with an empty detector list leaves the keypoints
// and still gives the 36 landmarks of the built-in graph.
TEST(FaceSdkLandmarkerVfrTest, ABitImageLandmarkerModuleIsTakenToo) {
  vtk_init();
  vfr_VbfLandmarker module;
  module.detectorE = ebs_ObjectArr();
  FaceSdkLandmarkerOptions options;
  options.set_landmarker_module_bytes(testing::RecordOf(module, false));
  auto created = FaceSdkLandmarker::CreateFromOptions(options);
  ASSERT_TRUE(created.ok()) << created.status();
  std::vector<uint8_t> gray(128 * 96, 0);
  Faces faces;
  AddFace(30, 30, &faces);
  ASSERT_TRUE((*created)->Process(gray.data(), 128, 96, &faces).ok());
  EXPECT_EQ(faces.face(0).landmark_size(), 36);
  const Face::Landmark* left = Find(faces.face(0), Face::Landmark::LEFT_EYE);
  ASSERT_NE(left, nullptr);
  EXPECT_NEAR(left->x(), 30, 1e-3);
}

// Every landmark and attribute of the faces, to the bit.
std::string Described(const Faces& faces) {
  std::string text;
  for (const Face& face : faces.face()) {
    for (const Face::Landmark& landmark : face.landmark()) {
      absl::StrAppendFormat(&text, "%d (%.9g, %.9g, %.9g)\n", landmark.type(), landmark.x(),
                            landmark.y(), landmark.z());
    }
    for (const Face::Attribute& attribute : face.attribute()) {
      absl::StrAppendFormat(&text, "%s %.9g\n", attribute.name(), attribute.value());
    }
  }
  return text;
}

// The files of the directory that the process holds open.
std::vector<std::string> OpenFilesIn(const std::string& directory) {
  const std::string root = std::filesystem::canonical(directory).string() + "/";
  std::vector<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && absl::StartsWith(target, root)) open.push_back(target);
  }
  return open;
}

// The data directories of the legacy library, VORN_PATH, while alive.
class ScopedDataPath {
 public:
  explicit ScopedDataPath(const std::string& path) {
    const char* old = std::getenv("VORN_PATH");
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    setenv("VORN_PATH", path.c_str(), 1);
  }
  ~ScopedDataPath() {
    if (had_) {
      setenv("VORN_PATH", old_.c_str(), 1);
    } else {
      unsetenv("VORN_PATH");
    }
  }

 private:
  bool had_;
  std::string old_;
};

// Modules that name other files: the landmark module lists its refiner by
// name in a parallel array (a file next to the module file), the joy module
// names the classifier module that it runs as the process module of a
// motion correction without momentum (a file in the data directories). The
// named files are loaded, and closed, when the landmarker is made: its faces
// come out as they did while the files were intact, whether the files are
// then changed in place, cut short or removed. A landmarker made later reads
// the files as they are then.
TEST(FaceSdkLandmarkerNamedFilesTest, FacesNeverGoBackToTheFilesTheModulesName) {
  vtk_init();
  const file_testing::TemporaryDirectory dir("named_files");
  const ScopedDataPath data_path(dir.path());
  const std::string refiner = dir.Write("refiner.emd", testing::RecordOf(BlobRefiner(16), false));
  const std::string classifier = dir.Write(
      "classifier.emd",
      testing::AttributeModuleRecord(testing::kJoy.factor, testing::kJoy.offset, false));

  vde_LocalDetectorPrlArr refiners;
  ebs_ObjectFList named_refiners;
  ebs_StringList names;
  names.add("./refiner.emd");
  named_refiners.fileList(names);
  refiners.arrE = named_refiners;
  vfr_VdeLandmarker landmark_module;
  landmark_module.detectorE = refiners;
  epi_MotionCor joy_module;
  joy_module.factorE = 0;
  joy_module.processModuleE.objectFRPtr().file("classifier.emd");
  FaceSdkLandmarkerOptions options;
  options.set_landmarker_module_file(
      dir.Write("landmarks.emd", testing::RecordOf(landmark_module, false)));
  options.set_joy_module_file(dir.Write("joy.emd", testing::RecordOf(joy_module, false)));

  const eim_ByteImage image = BlobImage();
  const auto process = [&](FaceSdkLandmarker& landmarker) {
    Faces faces;
    AddFace(30, 30, &faces);
    const util::Status status = landmarker.Process(image.arrPtr(), 128, 96, &faces);
    EXPECT_TRUE(status.ok()) << status;
    return faces;
  };
  auto before = FaceSdkLandmarker::CreateFromOptions(options);
  ASSERT_TRUE(before.ok()) << before.status();
  const Faces intact = process(**before);
  ASSERT_EQ(intact.face(0).attribute_size(), 1);
  EXPECT_NEAR(intact.face(0).attribute(0).value(), kJoy, 1e-6);
  const Face::Landmark* left = Find(intact.face(0), Face::Landmark::LEFT_EYE);
  ASSERT_NE(left, nullptr);
  EXPECT_NEAR(left->x(), 33, 1e-3);

  auto landmarker = FaceSdkLandmarker::CreateFromOptions(options);
  ASSERT_TRUE(landmarker.ok()) << landmarker.status();
  EXPECT_THAT(OpenFilesIn(dir.path()), ::testing::IsEmpty());

  // Changed in place: a refiner that does not reach the blobs, another
  // classifier.
  dir.Write("refiner.emd", testing::RecordOf(BlobRefiner(2), false));
  dir.Write("classifier.emd", testing::AttributeModuleRecord(testing::kRightEyeClosed.factor,
                                                             testing::kRightEyeClosed.offset, false));
  EXPECT_EQ(Described(process(**landmarker)), Described(intact)) << "changed in place";
  auto after_change = FaceSdkLandmarker::CreateFromOptions(options);
  ASSERT_TRUE(after_change.ok()) << after_change.status();
  const Faces changed = process(**after_change);
  const Face::Landmark* changed_left = Find(changed.face(0), Face::Landmark::LEFT_EYE);
  ASSERT_NE(changed_left, nullptr);
  EXPECT_NE(changed_left->x(), left->x());
  EXPECT_NEAR(changed.face(0).attribute(0).value(), kRightEyeClosed, 1e-6);

  for (const std::string& file : {refiner, classifier}) ASSERT_EQ(truncate(file.c_str(), 20), 0);
  EXPECT_EQ(Described(process(**landmarker)), Described(intact)) << "cut short";
  EXPECT_FALSE(FaceSdkLandmarker::CreateFromOptions(options).ok()) << "cut short";

  for (const std::string& file : {refiner, classifier}) ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_EQ(Described(process(**landmarker)), Described(intact)) << "removed";
  // A landmarker made now fails at once, on the first file it misses.
  EXPECT_EQ(FaceSdkLandmarker::CreateFromOptions(options).status().message(),
            "landmarker->Initialize(options) returned INTERNAL: The legacy module " +
                options.landmarker_module_file() + " does not load: (File '" + refiner +
                "') File not found");
}

TEST(LegacyTestModulesTest, TheFourFilesLoadAsModules) {
  // Also the module fuzzer's seeds: LEGACY_MODULE_SEED_DIR names where
  // to put them.
  const char* seeds = std::getenv("LEGACY_MODULE_SEED_DIR");
  char pattern[] = "/tmp/legacy_modules_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = seeds != nullptr ? seeds : pattern;
  ASSERT_TRUE(testing::WriteLegacyTestModules(directory));
  FaceSdkLandmarkerOptions options;
  options.set_landmarker_module_file(directory + "/LMprec_600.emd");
  options.set_joy_module_file(directory + "/BCLjoy_200.emd");
  options.set_left_eye_closed_module_file(directory + "/BCLlefteyeclosed_200.emd");
  options.set_right_eye_closed_module_file(directory + "/BCLrighteyeclosed_200.emd");
  auto created = FaceSdkLandmarker::CreateFromOptions(options);
  EXPECT_TRUE(created.ok()) << created.status();
  ASSERT_EQ(std::system(("rm -rf " + std::string(pattern)).c_str()), 0);
}

}  // namespace
}  // namespace human_sensing
