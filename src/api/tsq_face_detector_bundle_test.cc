// The public face detector on the default model bundle: the face of the
// shipped portrait in colour and in gray, upright and stored turned with its
// orientation, the network prepared once per pass size, and no face in a
// texture.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/tsq_face_detector.h"
#include "api/vnt_face_detector.h"
#include "gtest/gtest.h"
#include "models/bundle/testing/test_photo.h"
#include "platform/host/vnt.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"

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
                                            platform::ErrorPtr* error) {
    TSQFaceDetectorOptions options;
    options.setPerformanceMode(mode);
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

}  // namespace
