// The public face detector on the default model bundle: the face of the
// shipped portrait in colour and in gray, upright and stored turned with its
// orientation, the network prepared once per pass size, no face in a
// texture, bundle networks in the wrong place or damaged refused in words,
// and the networks a detector loaded kept when their files change.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/tsq_face_detector.h"
#include "api/vnt_face_detector.h"
#include "file/base/testing/temporary_directory.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "models/bundle/testing/test_photo.h"
#include "platform/host/vnt.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/testing/model_mutation.h"

namespace {

using models::testing::FoundFace;
using models::testing::Photo;

// EXIF orientation of a picture stored turned by 90 degrees clockwise: its
// top is at the right.
constexpr int kTurnedClockwise = 8;

std::shared_ptr<CGImage> ImageOf(const Photo& photo) {
  if (photo.channels == 1) return CGImage::CreateGray(photo.width, photo.height, photo.pixels);
  std::vector<uint8_t> rgba;
  rgba.reserve(photo.pixels.size() / 3 * 4);
  for (size_t i = 0; i < photo.pixels.size(); i += 3) {
    rgba.insert(rgba.end(), {photo.pixels[i], photo.pixels[i + 1], photo.pixels[i + 2], 255});
  }
  return CGImage::CreateRGBA(photo.width, photo.height, std::move(rgba));
}

CGRect FrameOf(const FoundFace& face) {
  return CGRectMake(face.box[0], face.box[1], face.box[2] - face.box[0],
                    face.box[3] - face.box[1]);
}

class TSQFaceDetectorBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle,
                                              models::testing::ModelBundleDir());
    TSQFaceDetector::clearFaceDetectorInstances();
    ASSERT_FALSE(rgb_.pixels.empty()) << "the test photo cannot be read";
  }
  void TearDown() override {
    TSQFaceDetector::clearFaceDetectorInstances();
    TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, "");
  }

  // The faces of `photo` stored with `orientation`, found synchronously off
  // the main thread by a detector with default options in `mode`.
  static std::optional<TSQFaceArray> Detect(const Photo& photo, int orientation, int64_t mode,
                                            platform::ErrorPtr* error, bool tracking = false) {
    TSQFaceDetectorOptions options;
    options.setPerformanceMode(mode);
    options.setTrackingEnabled(tracking);
    const std::shared_ptr<TSQFaceDetector> detector =
        TSQFaceDetector::faceDetectorWithOptions(&options);
    auto image = std::make_shared<TSQVisionImage>(ImageOf(photo));
    image->setOrientation(orientation);
    std::optional<TSQFaceArray> faces;
    std::thread([&] { faces = detector->resultsInImage(image, error); }).join();
    return faces;
  }

  const Photo rgb_ = models::testing::LoadTestPhoto();
};

TEST_F(TSQFaceDetectorBundleTest, FindsThePortraitsFaceAsTheClientsPassesDo) {
  const struct {
    bool gray;
    bool turned;
    int64_t mode;
  } cases[] = {
      {false, false, TSQFaceDetectorPerformanceModeFast},
      {true, false, TSQFaceDetectorPerformanceModeFast},
      {false, true, TSQFaceDetectorPerformanceModeFast},
      {true, true, TSQFaceDetectorPerformanceModeFast},
      {false, false, TSQFaceDetectorPerformanceModeAccurate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gray ? "gray" : "rgb") + (c.turned ? ", turned" : ", upright") +
                 (c.mode == TSQFaceDetectorPerformanceModeFast ? ", fast" : ", accurate"));
    const Photo upright = c.gray ? models::testing::ToGray(rgb_) : rgb_;
    const FoundFace reference = models::testing::BestFaceOverTwoLevels(upright);
    ASSERT_GE(reference.score, 0.9);
    const Photo stored = c.turned ? models::testing::TurnClockwise(upright) : upright;
    const int orientation = c.turned ? kTurnedClockwise : 1;

    platform::ErrorPtr error;
    const std::optional<TSQFaceArray> faces = Detect(stored, orientation, c.mode, &error);
    ASSERT_TRUE(faces.has_value()) << (error != nullptr ? error->description : "no error");
    ASSERT_EQ(faces->size(), 1u);
    // In the stored pixels; the detector cuts the upright box's origin and
    // size to whole pixels before it turns the box, so a far edge may move
    // by up to 2 pixels.
    const CGRect expected = FrameOf(
        c.turned ? models::testing::TurnClockwise(reference, upright.height) : reference);
    const CGRect frame = (*faces)[0]->frame();
    EXPECT_NEAR(frame.origin.x, expected.origin.x, 2.0);
    EXPECT_NEAR(frame.origin.y, expected.origin.y, 2.0);
    EXPECT_NEAR(frame.size.width, expected.size.width, 1.0);
    EXPECT_NEAR(frame.size.height, expected.size.height, 1.0);

    // The score lies between 0.9 and 0.999: the layer below, asked for
    // faces of at least that confidence, finds it at 0.9 and not at 0.999.
    TSQFaceDetectorOptions options;
    options.setPerformanceMode(c.mode);
    for (const double confidence : {0.9, 0.999}) {
      platform::Dictionary detector_options = TSQFaceDetector::nonContourDetectorOptions(options);
      detector_options[kVNTDetectorMinimumConfidence] = platform::Number(confidence);
      std::string failure;
      const std::shared_ptr<TESSELOx_VNTFaceDetector> detector =
          TESSELOx_VNTFaceDetector::initWithOptions(detector_options, &failure);
      ASSERT_NE(detector, nullptr) << failure;
      const std::optional<TESSELOx_VNTFaceFeatureArray> features = detector->featuresInImage(
          *ImageOf(stored), TSQVisionDetectorUtil::detectionOptionsForOrientation(orientation),
          &failure);
      ASSERT_TRUE(features.has_value()) << failure;
      EXPECT_EQ(features->size(), confidence < 0.95 ? 1u : 0u) << "confidence " << confidence;
    }
  }
}

TEST_F(TSQFaceDetectorBundleTest, OnlyTheFirstDetectionPreparesTheNetwork) {
  TfLiteDelegate* xnnpack = TfLiteXNNPackDelegateCreate(nullptr);
  TfLiteXNNPackDelegateDelete(xnnpack);
  if (xnnpack == nullptr) GTEST_SKIP() << "XNNPACK does not run on this processor";
  // Two passes, at 533 x 400 and 267 x 200, each building its partitions
  // once (as many as the processor leaves to XNNPACK: the 8-bit network's
  // convolutions stay with the runtime's own kernels where they have VNNI).
  const Photo photo = models::testing::Resized(rgb_, 640, 480);
  const int64_t before = TfLiteXNNPackDelegateRuntimesBuilt();
  int64_t first = 0;
  for (int i = 0; i < 4; ++i) {
    platform::ErrorPtr error;
    const std::optional<TSQFaceArray> faces =
        Detect(photo, 1, TSQFaceDetectorPerformanceModeAccurate, &error);
    ASSERT_TRUE(faces.has_value()) << (error != nullptr ? error->description : "no error");
    EXPECT_EQ(faces->size(), 1u);
    const int64_t built = TfLiteXNNPackDelegateRuntimesBuilt() - before;
    if (i == 0) {
      first = built;
      EXPECT_GT(first, 0);
      EXPECT_EQ(first % 2, 0) << "one set of partitions for each pass size";
    } else {
      EXPECT_EQ(built, first) << "detection " << i;
    }
  }
}

TEST_F(TSQFaceDetectorBundleTest, FindsNoFaceInATexture) {
  const Photo texture = models::testing::Texture(512, 360);
  for (const bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "gray" : "rgb");
    platform::ErrorPtr error;
    const std::optional<TSQFaceArray> faces =
        Detect(gray ? models::testing::ToGray(texture) : texture, 1,
               TSQFaceDetectorPerformanceModeFast, &error);
    ASSERT_TRUE(faces.has_value()) << (error != nullptr ? error->description : "no error");
    EXPECT_TRUE(faces->empty());
    EXPECT_EQ(error, nullptr);
  }
}

// The frames of the faces `detector` finds in `photo`, off the main thread;
// "failed: ..." for a failure.
std::vector<std::string> FramesFound(const std::shared_ptr<TSQFaceDetector>& detector,
                                     const Photo& photo) {
  platform::ErrorPtr error;
  std::optional<TSQFaceArray> faces;
  auto image = std::make_shared<TSQVisionImage>(ImageOf(photo));
  std::thread([&] { faces = detector->resultsInImage(image, &error); }).join();
  if (!faces.has_value()) {
    return {"failed: " + (error != nullptr ? error->description : std::string("no error"))};
  }
  std::vector<std::string> frames;
  for (const std::shared_ptr<TSQFace>& face : *faces) {
    const CGRect frame = face->frame();
    std::ostringstream text;
    text << frame.origin.x << ", " << frame.origin.y << ", " << frame.size.width << " x "
         << frame.size.height;
    frames.push_back(text.str());
  }
  return frames;
}

// A detector runs the networks it loaded and checked: a model file changed
// in place afterwards (cut short, or written over by another network, as
// `cp` over it does) changes nothing, also at an input size the detector
// first meets after the change. A detector made after the change reads the
// new file.
TEST_F(TSQFaceDetectorBundleTest, KeepsTheNetworksItLoadedWhenTheirFilesChange) {
  const std::string float_bundle = models::testing::FloatModelBundleDir();
  ASSERT_FALSE(float_bundle.empty());
  const file_testing::TemporaryDirectory temporary("changed_bundle");
  const std::string network = "fssd_25_8bit_v1.tflite";
  const std::string eight_bit_path = models::testing::ModelBundlePath(network);
  Photo shorter = rgb_;
  shorter.height -= 100;
  shorter.pixels.resize(static_cast<size_t>(shorter.width) * shorter.height * 3);
  const struct {
    const char* name;
    std::string bundle;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"8-bit network cut to 4096 bytes", models::testing::ModelBundleDir(),
       [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 4096), 0); }},
      {"float network written over by the 8-bit one", float_bundle,
       [&](const std::string& path) {
         std::ifstream eight_bit(eight_bit_path, std::ios::binary);
         std::ofstream(path, std::ios::binary | std::ios::trunc) << eight_bit.rdbuf();
       }},
  };
  int copies = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto detector_on = [](const std::string& dir) {
      TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, dir);
      TSQFaceDetector::clearFaceDetectorInstances();
      TSQFaceDetectorOptions options;
      return TSQFaceDetector::faceDetectorWithOptions(&options);
    };
    const std::shared_ptr<TSQFaceDetector> reference = detector_on(c.bundle);
    const std::vector<std::string> portrait = FramesFound(reference, rgb_);
    const std::vector<std::string> shorter_portrait = FramesFound(reference, shorter);
    ASSERT_EQ(portrait.size(), 1u) << ::testing::PrintToString(portrait);
    ASSERT_EQ(shorter_portrait.size(), 1u) << ::testing::PrintToString(shorter_portrait);

    const std::string dir = temporary.path() + "/" + std::to_string(copies++);
    std::filesystem::copy(c.bundle, dir);
    const std::shared_ptr<TSQFaceDetector> detector = detector_on(dir);
    EXPECT_EQ(FramesFound(detector, rgb_), portrait);
    c.change(dir + "/" + network);
    EXPECT_EQ(FramesFound(detector, rgb_), portrait);
    EXPECT_EQ(FramesFound(detector, shorter), shorter_portrait);
  }
  // A new detector reads the file as it is now.
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle,
                                            temporary.path() + "/0");
  TSQFaceDetector::clearFaceDetectorInstances();
  platform::ErrorPtr error;
  EXPECT_FALSE(Detect(rgb_, 1, TSQFaceDetectorPerformanceModeFast, &error).has_value());
  ASSERT_NE(error, nullptr);
  EXPECT_THAT(error->description,
              ::testing::StartsWith("The model from " + temporary.path() + "/0/" + network +
                                    " does not load: "));
}

// Whether a message holds text of the source: a check macro, a comparison,
// a call, a member or scope, a source file or the runtime's checks.
bool HasSourceText(const std::string& message) {
  for (const char* text :
       {"RET_CHECK", "==", "!=", "<=", ">=", "()", "->", "::", ".cc:", ".h:", "was not true"}) {
    if (message.find(text) != std::string::npos) return true;
  }
  return false;
}

// Networks of the bundle under each other's names, and damaged ones, are
// refused in one line that names the file and says why in words (the line
// face_detect prints), whichever road would run them.
TEST_F(TSQFaceDetectorBundleTest, NetworksThatDoNotFitOrLoadAreRefusedInOneLine) {
  const file_testing::TemporaryDirectory temporary("bundle");
  int copies = 0;
  // A copy of the bundle, in a directory of its own, with `file` replaced.
  const auto bundle_with = [&](const std::string& file, const std::string& bytes) {
    const std::string dir = temporary.path() + "/" + std::to_string(copies++);
    std::filesystem::copy(models::testing::ModelBundleDir(), dir);
    std::ofstream(dir + "/" + file, std::ios::binary | std::ios::trunc) << bytes;
    return dir;
  };
  const auto network = [](const std::string& name) {
    std::stringstream bytes;
    bytes << std::ifstream(models::testing::ModelBundlePath(name), std::ios::binary).rdbuf();
    return bytes.str();
  };
  const Photo gray = models::testing::ToGray(rgb_);
  constexpr int64_t kFast = TSQFaceDetectorPerformanceModeFast;
  constexpr int64_t kAccurate = TSQFaceDetectorPerformanceModeAccurate;
  const struct {
    const char* network;
    const char* under;
    const Photo* photo;
    int64_t mode;
    bool tracking;
    const char* mismatch;
  } swaps[] = {
      {"fssd_25_8bit_v1.tflite", "fssd_25_8bit_gray_v1.tflite", &gray, kFast, false,
       "its input has 3 channels, the detector feeds 1."},
      {"fssd_100_8bit_v1.tflite", "fssd_100_8bit_gray_v1.tflite", &rgb_, kAccurate, true,
       "its input has 3 channels, the detector feeds 1."},
      {"fssd_25_8bit_gray_v1.tflite", "fssd_25_8bit_v1.tflite", &rgb_, kFast, false,
       "its input has 1 channel, the detector feeds 3."},
      {"fssd_100_8bit_gray_v1.tflite", "fssd_100_8bit_v1.tflite", &rgb_, kAccurate, true,
       "its input has 1 channel, the detector feeds 3."},
  };
  for (const auto& swap : swaps) {
    SCOPED_TRACE(std::string(swap.network) + " as " + swap.under);
    const std::string dir = bundle_with(swap.under, network(swap.network));
    TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, dir);
    TSQFaceDetector::clearFaceDetectorInstances();
    platform::ErrorPtr error;
    EXPECT_FALSE(Detect(*swap.photo, 1, swap.mode, &error, swap.tracking).has_value());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description, "The model from " + dir + "/" + swap.under +
                                      " does not fit the detector: " + swap.mismatch);
  }

  // A few of scripts/model-mutations' changes, which load, run or are
  // refused in their several ways.
  const std::string name = "fssd_25_8bit_v1.tflite";
  const std::string original = network(name);
  for (const uint32_t seed : {1u, 2u, 7u, 25u}) {
    SCOPED_TRACE(seed);
    const std::string dir =
        bundle_with(name, tflite::testing::MutateModelStructure(original, seed));
    TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, dir);
    TSQFaceDetector::clearFaceDetectorInstances();
    platform::ErrorPtr error;
    if (Detect(rgb_, 1, kFast, &error).has_value()) continue;
    ASSERT_NE(error, nullptr);
    const std::string& message = error->description;
    EXPECT_THAT(message, ::testing::StartsWith("The model from " + dir + "/" + name + " does "));
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_FALSE(HasSourceText(message)) << message;
  }
}

}  // namespace
