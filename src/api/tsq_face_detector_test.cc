// The public face detector over the SSD test models, the build's tracker and
// a scripted contour detector.
#include "api/tsq_face_detector.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/testing/api_test_support.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/face/util/landmarks.h"
#include "vision/human_sensing/face_detector/testing/legacy_test_modules.h"
#include "vision/sarvell/engines/testing/scripted_engines.h"

namespace {

using ::sarvell::engine_testing::SelfieFactories;
using ::sarvell::engine_testing::SelfieScript;
using ::testing::HasSubstr;

// Arguments follow the setter order: performance, landmark, classification, contour mode;
// DetectorChoiceTable shows which engines each combination creates.
TSQFaceDetectorOptions Options(int64_t performance, int64_t landmark, int64_t classification,
                               int64_t contour) {
  TSQFaceDetectorOptions options;
  options.setPerformanceMode(performance);
  options.setLandmarkMode(landmark);
  options.setClassificationMode(classification);
  options.setContourMode(contour);
  options.setMinFaceSize(0.05);  // detection starts at full size
  return options;
}

// Runs `work` off the main thread and waits for it.
template <typename Work>
void OffMainThread(Work work) {
  std::thread thread(work);
  thread.join();
}

// A face with only a frame and, when asked, one contour point of type 1; TSQFace turns any contour
// into 15 public contours, which is how merged faces are recognised below.
std::shared_ptr<TSQFace> FaceWithFrame(CGRect frame, bool with_contour) {
  TESSELOx_VNTFaceFeature feature;
  feature.setFaceRect(frame);
  if (with_contour) {
    auto contour = std::make_shared<TESSELOx_VNTFaceContour>();
    contour->addContourPoint(1, 1, 1);
    feature.setFaceContour(contour);
  }
  return std::make_shared<TSQFace>(&feature);
}

// Each test gets a scripted selfie engine returning one contour face, a fresh model directory, a
// 640 x 480 image with one planted cell, and a log sink that records only the code of each log
// line.
class TSQFaceDetectorTest : public ::testing::Test {
 protected:
  TSQFaceDetectorTest() {
    // A contour face over the planted cell at (320, 160) of 640 x 480.
    script_.result.faces.resize(1);
    // The bound is normalised by the image size: corners (316, 152) and (348, 184) in pixels, a 32
    // x 32 box.
    script_.result.faces[0].bound = {316 / 640.0f, 152 / 480.0f, 348 / 640.0f, 184 / 480.0f};
    // The face's landmarks are the half-open range [0, 1) of script_.result.landmarks, so exactly
    // one landmark belongs to it.
    script_.result.faces[0].landmarks_begin = 0;
    script_.result.faces[0].landmarks_end = 1;
    script_.result.landmarks = {{0.5f, 0.5f, 0}};
    script_.sets = {{1, {0}}};
  }
  void SetUp() override {
    // The sink can be called from the detector's worker queues as well as the test thread, so each
    // push is locked with the same mutex that Count uses.
    TSQSetLogSink([this](TSQLoggerLevel, int code, const std::string&) {
      std::lock_guard<std::mutex> lock(codes_mutex_);
      codes_.push_back(code);
    });
    // Detectors are shared by key; clearing in both SetUp and TearDown keeps a detector made by
    // another test from being handed back here.
    TSQFaceDetector::clearFaceDetectorInstances();
  }
  void TearDown() override {
    TSQSetLogSink(nullptr);
    TSQFaceDetector::clearFaceDetectorInstances();
  }

  std::shared_ptr<TSQFaceDetector> Make(const TSQFaceDetectorOptions& options) {
    // No analytics logger is passed, so these tests observe only the log sink's codes.
    return TSQFaceDetector::initWithOptions(options, nullptr);
  }

  // Members are built in declaration order: script_ must come before selfie_, whose factories keep
  // a pointer to it; the constructor body fills script_ afterwards, which works because only the
  // pointer was taken.
  api_testing::ScopedModelDirectory models_;
  SelfieScript script_;
  sarvell::ScopedFaceDetectorComponentFactories selfie_{SelfieFactories(&script_)};
  std::shared_ptr<TSQVisionImage> image_ =
      std::make_shared<TSQVisionImage>(api_testing::CellImage(640, 480, 320, 160));
  // How many log lines of `code` were written.
  int Count(int code) {
    std::lock_guard<std::mutex> lock(codes_mutex_);
    return static_cast<int>(std::count(codes_.begin(), codes_.end(), code));
  }

  std::mutex codes_mutex_;
  std::vector<int> codes_;  // log lines come from the queues too
};

TEST_F(TSQFaceDetectorTest, SharedInstancesByKey) {
  // The key joins the context name, the four modes, the min face size with six decimals and the
  // tracking flag; the defaults give 1|1|1|1|0.100000|0.
  EXPECT_EQ(TSQFaceDetector::keyForContext(TSQContext("app"), TSQFaceDetectorOptions()),
            "app|1|1|1|1|0.100000|0");
  TSQFaceDetectorOptions options;
  const std::shared_ptr<TSQFaceDetector> first = TSQFaceDetector::faceDetectorWithOptions(&options);
  EXPECT_EQ(TSQFaceDetector::faceDetector(), first);
  // 0.1000001 prints as 0.100000 at six decimals, so the key and the returned instance are
  // unchanged.
  options.setMinFaceSize(0.1000001);  // equal to six decimals
  EXPECT_EQ(TSQFaceDetector::faceDetectorWithOptions(&options), first);
  // Tracking changes the key's last field from 0 to 1, so a new detector is made.
  options.setTrackingEnabled(true);
  EXPECT_NE(TSQFaceDetector::faceDetectorWithOptions(&options), first);
  // Clearing only drops the shared table: the next request makes a new detector while `first`
  // stays usable.
  TSQFaceDetector::clearFaceDetectorInstances();
  const std::shared_ptr<TSQFaceDetector> fresh = TSQFaceDetector::faceDetector();
  EXPECT_NE(fresh, first);
  EXPECT_NE(first->nonContourFaceDetector(), nullptr) << "handed-out instances keep working";
  try {
    // A null options pointer throws a platform::Exception; it does not return null.
    TSQFaceDetector::faceDetectorWithOptions(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& exception) {
    EXPECT_EQ(exception.name(), "TSQInvalidOptions");
    EXPECT_EQ(exception.reason(), "Detector options must not be nil.");
  }
}

TEST_F(TSQFaceDetectorTest, DetectorChoiceTable) {
  struct Case {
    TSQFaceDetectorOptions options;
    int type;
    bool contour, non_contour;
  };
  // Row 2 (contours only) gets type 0 and just the contour engine; row 3 adds accurate mode and
  // gets both; row 4 asks for classifications, but its non-contour engine cannot be created; row 6
  // turns contours off and asks for nothing, so neither engine exists.
  const Case cases[] = {
      {Options(1, 1, 1, 1), 1, false, true},  // defaults
      {Options(1, 1, 1, 2), 0, true, false},  // contours only
      {Options(2, 1, 1, 2), 2, true, true},   // contours and accurate
      {Options(1, 1, 2, 2), 2, true, false},  // no landmarker in this build
      {Options(2, 1, 1, 0), 1, false, true},
      {Options(1, 1, 1, 0), 1, false, false},  // asks for nothing
  };
  // SCOPED_TRACE labels any failure in this row with the options' key.
  for (const Case& c : cases) {
    SCOPED_TRACE(TSQFaceDetector::keyForContext(TSQContext("t"), c.options));
    EXPECT_EQ(TSQFaceDetector::vntDetectorTypeForOptions(c.options), c.type);
    const std::shared_ptr<TSQFaceDetector> detector = Make(c.options);
    EXPECT_EQ(detector->contourFaceDetector() != nullptr, c.contour);
    EXPECT_EQ(detector->nonContourFaceDetector() != nullptr, c.non_contour);
  }
  // With every mode at 2, the contour engine's options are face mode 202, which
  // modeTypeFromOptions reads as SELFIE; landmark type 4, read as CONTOUR_LANDMARKS;
  // classification 1, which lacks bit 2 and so keeps the default; and prominent face only.
  const platform::Dictionary contour = TSQFaceDetector::contourDetectorOptions(Options(2, 2, 2, 2));
  EXPECT_EQ(contour.at(TESSELOx_VNTDetectorFaceMode).integerValue(), 202);
  EXPECT_EQ(contour.at(TESSELOx_VNTDetectorFaceLandmarkType).integerValue(), 4);
  EXPECT_EQ(contour.at(TESSELOx_VNTDetectorFaceClassificationType).integerValue(), 1);
  EXPECT_TRUE(contour.at(kVNTDetectorProminentFaceOnly).boolValue());
  // Accurate mode becomes face mode 201 (ACCURATE); landmark mode 5 still gives landmark type 2
  // (ALL_LANDMARKS); classification 2 gives type 2 (ALL_CLASSIFICATIONS); the min face size is
  // copied as is.
  const platform::Dictionary other = TSQFaceDetector::nonContourDetectorOptions(Options(2, 5, 2, 1));
  EXPECT_EQ(other.at(TESSELOx_VNTDetectorFaceMode).integerValue(), 201);
  EXPECT_EQ(other.at(TESSELOx_VNTDetectorFaceLandmarkType).integerValue(), 2);
  EXPECT_EQ(other.at(TESSELOx_VNTDetectorFaceClassificationType).integerValue(), 2);
  EXPECT_EQ(other.at(TESSELOx_VNTDetectorFaceMinSize).doubleValue(), 0.05);
}

TEST_F(TSQFaceDetectorTest, MergingNeedsMoreThanSixTenthsOverlap) {
  // 10 x 10 and 10 x 6 in one corner: IoU 60 / 100 exactly.
  EXPECT_FALSE(TSQFaceDetector::isFace(FaceWithFrame(CGRectMake(0, 0, 10, 10), false).get(),
                                       FaceWithFrame(CGRectMake(0, 0, 10, 6), false).get()));
  // A height of 6.01 gives 60.1 / 100 = 0.601, just over the limit, so the faces merge.
  EXPECT_TRUE(TSQFaceDetector::isFace(FaceWithFrame(CGRectMake(0, 0, 10, 10), false).get(),
                                      FaceWithFrame(CGRectMake(0, 0, 10, 6.01), false).get()));
  // Frames that only share an edge have no overlapping area.
  EXPECT_FALSE(TSQFaceDetector::isFace(FaceWithFrame(CGRectMake(0, 0, 10, 10), false).get(),
                                       FaceWithFrame(CGRectMake(10, 0, 10, 10), false).get()));
  EXPECT_FALSE(TSQFaceDetector::isFace(nullptr, nullptr));

  // contour_a and plain_a overlap by 90 / 100 = 0.9 and merge; contour_b and plain_c match
  // nothing.
  const std::shared_ptr<TSQFace> contour_a = FaceWithFrame(CGRectMake(0, 0, 10, 10), true);
  const std::shared_ptr<TSQFace> contour_b = FaceWithFrame(CGRectMake(100, 0, 10, 10), true);
  const std::shared_ptr<TSQFace> plain_a = FaceWithFrame(CGRectMake(0, 0, 10, 9), false);
  const std::shared_ptr<TSQFace> plain_c = FaceWithFrame(CGRectMake(50, 0, 10, 10), false);
  const std::optional<TSQFaceArray> merged = TSQFaceDetector::mergedFacesFromContourFaces(
      TSQFaceArray{contour_a, contour_b}, TSQFaceArray{plain_c, plain_a});
  ASSERT_TRUE(merged.has_value());
  // Here the result keeps the contour faces' order, with contour_a replaced by plain_a, and then
  // adds the unmatched plain_c.
  EXPECT_EQ(*merged, (TSQFaceArray{plain_a, contour_b, plain_c}));
  // The merge copies contour_a's contours onto plain_a itself, so the shared object changes.
  EXPECT_EQ(plain_a->contours().size(), 15u) << "the non-contour face with the contours";
  // When one side is empty or missing, the other side's faces are returned unchanged.
  EXPECT_EQ(*TSQFaceDetector::mergedFacesFromContourFaces(TSQFaceArray{}, TSQFaceArray{plain_c}),
            TSQFaceArray{plain_c});
  EXPECT_EQ(*TSQFaceDetector::mergedFacesFromContourFaces(TSQFaceArray{contour_b}, std::nullopt),
            TSQFaceArray{contour_b});
}

TEST_F(TSQFaceDetectorTest, BothDetectorsGiveOneMergedFace) {
  // Accurate mode with contours creates both engines (row 3 of DetectorChoiceTable), so their
  // results are merged.
  const std::shared_ptr<TSQFaceDetector> detector = Make(Options(2, 1, 1, 2));
  std::optional<TSQFaceArray> faces;
  platform::ErrorPtr error;
  OffMainThread([&] { faces = detector->resultsInImage(image_, &error); });
  ASSERT_EQ(error, nullptr);
  ASSERT_TRUE(faces.has_value());
  ASSERT_EQ(faces->size(), 1u);
  const TSQFace& face = *(*faces)[0];
  // The SSD face (the RGB test model's box, head angles) with the contours.
  EXPECT_TRUE(CGRectEqualToRect(face.frame(), CGRectMake(316, 152, 32, 32)));
  EXPECT_TRUE(face.hasHeadEulerAngleZ());
  EXPECT_EQ(face.contours().size(), 15u);
  EXPECT_EQ(face.contourOfType(TSQFaceContourTypeFace)->points().size(), 1u);
  // Tracking is off in these options, so no tracking ID is set.
  EXPECT_FALSE(face.hasTrackingID());
}

// Constructed after the fixture's selfie_, build_engines swaps in the build's default engine
// factories for the rest of this test.
TEST_F(TSQFaceDetectorTest, WithTrackingFacesCarryTheirTrackingID) {
  // The build's tracker on the test models: the same face in consecutive
  // images keeps its identifier.
  sarvell::ScopedFaceDetectorComponentFactories build_engines(
      sarvell::DefaultFaceDetectorComponentFactories());
  TSQFaceDetectorOptions options = Options(1, 1, 1, 1);
  options.setTrackingEnabled(true);
  const std::shared_ptr<TSQFaceDetector> detector = Make(options);
  for (int request = 0; request < 3; ++request) {
    std::optional<TSQFaceArray> faces;
    platform::ErrorPtr error;
    OffMainThread([&] { faces = detector->resultsInImage(image_, &error); });
    // The streamed description is evaluated only when the assertion fails, that is when error is
    // not null.
    ASSERT_EQ(error, nullptr) << error->description;
    ASSERT_TRUE(faces.has_value());
    ASSERT_EQ(faces->size(), 1u) << request;
    const TSQFace& face = *(*faces)[0];
    EXPECT_TRUE(face.hasTrackingID()) << request;
    // All three requests see the same face and report tracking ID 0; its centre stays within 4
    // pixels of x = 328.
    EXPECT_EQ(face.trackingID(), 0) << request;
    EXPECT_NEAR(face.frame().origin.x + face.frame().size.width / 2, 328, 4);
  }
}

// Completions are posted to the main queue, so the checks below first pump it and then read the
// results in the order the requests were made.
TEST_F(TSQFaceDetectorTest, AsynchronousResultsArriveOnTheMainQueue) {
  const std::shared_ptr<TSQFaceDetector> detector = Make(Options(1, 1, 1, 1));
  std::vector<std::optional<TSQFaceArray>> results;
  std::vector<platform::ErrorPtr> errors;
  const auto completion = [&](std::optional<TSQFaceArray> faces, platform::ErrorPtr error) {
    EXPECT_TRUE(platform::dispatch::IsMainThread());
    results.push_back(std::move(faces));
    errors.push_back(std::move(error));
  };
  detector->processImage(image_, completion);
  // A 64 x 64 image with its cell at (16, 16); the expected frame is (12, 8, 32, 32).
  detector->processImage(std::make_shared<KRLImage>(api_testing::CellImage(64, 64, 16, 16)),
                         completion);
  // A null image is reported through the completion with an invalid-argument error; nothing is
  // thrown.
  detector->processImage(nullptr, completion);
  detector->processImage(image_, nullptr);
  // processImage returns before any completion runs; they wait on the main queue.
  EXPECT_TRUE(results.empty()) << "not before the main queue is drained";
  // RunMainQueueUntil runs main-queue work until the predicate holds or 60 seconds pass, and
  // returns whether the predicate held.
  ASSERT_TRUE(platform::dispatch::RunMainQueueUntil([&] { return results.size() == 3; },
                                                    absl::Seconds(60)));
  ASSERT_TRUE(results[0].has_value());
  ASSERT_EQ(results[0]->size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect((*results[0])[0]->frame(), CGRectMake(316, 152, 32, 32)));
  ASSERT_EQ(results[1]->size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect((*results[1])[0]->frame(), CGRectMake(12, 8, 32, 32)));
  EXPECT_FALSE(results[2].has_value());
  ASSERT_NE(errors[2], nullptr);
  EXPECT_EQ(errors[2]->code, TSQErrorCodeInvalidArgument);
  EXPECT_EQ(errors[2]->description, "Input image must not be nil.");
  // The queue still runs the request without a completion.
  EXPECT_TRUE(platform::dispatch::RunMainQueueUntil([&] { return Count(9000) == 1; },
                                                    absl::Seconds(60)));
  EXPECT_EQ(Count(9002), 2) << "timed when faces were found";

  try {
    // A TSQVisionPoint is not an image, and this check throws straight away instead of going
    // through the completion.
    detector->processImage(std::make_shared<TSQVisionPoint>(1, 2), completion);
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& exception) {
    EXPECT_EQ(exception.name(), "TSQInvalidImageClass");
    EXPECT_EQ(exception.reason(), "Invalid input image class.");
  }
}

// Four queued requests and four synchronous ones on another thread use one detector at the same
// time, and every one must find the face.
TEST_F(TSQFaceDetectorTest, QueuedAndSynchronousRequestsShareOneDetector) {
  const std::shared_ptr<TSQFaceDetector> detector = Make(Options(1, 1, 1, 1));
  constexpr int kRequests = 4;
  int delivered = 0;
  for (int i = 0; i < kRequests; ++i) {
    // delivered needs no lock: completions run on the main thread, and only the main thread reads
    // it, inside RunMainQueueUntil.
    detector->processImage(image_, [&](std::optional<TSQFaceArray> faces, platform::ErrorPtr) {
      EXPECT_EQ(faces->size(), 1u);
      ++delivered;
    });
  }
  std::thread caller([&] {
    for (int i = 0; i < kRequests; ++i) {
      platform::ErrorPtr error;
      EXPECT_EQ(detector->resultsInImage(image_, &error)->size(), 1u);
    }
  });
  EXPECT_TRUE(platform::dispatch::RunMainQueueUntil([&] { return delivered == kRequests; },
                                                    absl::Seconds(120)));
  caller.join();
  // Every request, queued or synchronous, writes one line with code 9002.
  EXPECT_EQ(Count(9002), 2 * kRequests);
}

// On the main thread the call throws before the image is looked at, so error stays unset; off the
// main thread a null image gives an error instead.
TEST_F(TSQFaceDetectorTest, SynchronousCallsRefuseTheMainThread) {
  const std::shared_ptr<TSQFaceDetector> detector = Make(Options(1, 1, 1, 1));
  platform::ErrorPtr error;
  try {
    detector->resultsInImage(image_, &error);
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& exception) {
    EXPECT_EQ(exception.name(), "TSQCannotCallOnMainThread");
    EXPECT_EQ(exception.reason(), "This method must be called on a background thread.");
  }
  std::optional<TSQFaceArray> faces;
  OffMainThread([&] { faces = detector->resultsInImage(nullptr, &error); });
  EXPECT_FALSE(faces.has_value());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->description, "Input image must not be nil.");
}

TEST_F(TSQFaceDetectorTest, FailuresBelowAreErrorsWithTheirMessage) {
  // The landmarker is not in this build: the non-contour engine fails.
  const std::shared_ptr<TSQFaceDetector> landmarks = Make(Options(1, 2, 1, 1));
  EXPECT_EQ(landmarks->nonContourFaceDetector(), nullptr);
  std::optional<TSQFaceArray> faces;
  platform::ErrorPtr error;
  for (int request = 0; request < 2; ++request) {
    OffMainThread([&] { faces = landmarks->resultsInImage(image_, &error); });
    EXPECT_FALSE(faces.has_value());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, TSQErrorCodeInternal);
    EXPECT_EQ(error->description, "Landmarks and classifications are not available in this build.");
  }

  // A detector that fails on the image.
  script_.succeed = false;
  const std::shared_ptr<TSQFaceDetector> contours = Make(Options(1, 1, 1, 2));
  // error is reset before each request so the assertion sees this request's error, not the
  // previous one.
  error = nullptr;
  OffMainThread([&] { faces = contours->resultsInImage(image_, &error); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->description, "Failed detection in selfie mode.");

  // Options that ask for no detector: an empty array, no error.
  const std::shared_ptr<TSQFaceDetector> none = Make(Options(1, 1, 1, 0));
  error = nullptr;
  OffMainThread([&] { faces = none->resultsInImage(image_, &error); });
  EXPECT_EQ(error, nullptr);
  ASSERT_TRUE(faces.has_value());
  EXPECT_TRUE(faces->empty());
  EXPECT_EQ(Count(9001), 4);
}

TEST_F(TSQFaceDetectorTest, WithoutResourcesTheErrorSaysSo) {
  // An empty resource directory makes creation fail in clientOptionsFromDetectorOptions, which
  // logs and throws kMissingResources; the request's error carries that message, so only its first
  // sentence is matched.
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, "");
  const std::shared_ptr<TSQFaceDetector> detector = Make(Options(1, 1, 1, 1));
  std::optional<TSQFaceArray> faces;
  platform::ErrorPtr error;
  OffMainThread([&] { faces = detector->resultsInImage(image_, &error); });
  ASSERT_NE(error, nullptr);
  EXPECT_THAT(error->description, HasSubstr("Failed to locate required resources."));
}

TEST_F(TSQFaceDetectorTest, LandmarksAndClassificationsComeFromTheLegacyModules) {
  // The build's landmarker over test-built module files: the landmark
  // module keeps the detector's keypoints and places the other landmarks
  // around them; each classifier module answers a value worked out by hand.
  ASSERT_TRUE(human_sensing::testing::WriteLegacyTestModules(models_.path()));
  sarvell::ScopedFaceDetectorComponentFactories build_engines(
      sarvell::DefaultFaceDetectorComponentFactories());
  const std::shared_ptr<TSQFaceDetector> detector = Make(Options(1, 2, 2, 1));
  ASSERT_NE(detector, nullptr);
  // 1 / (1 + e^-t) for t = 1.5 (joy), 0.5 (left eye closed), 3 (right eye
  // closed).
  const double smiling = 0.8175744762;
  // Open probabilities are 1 minus the closed ones the classifiers give (see ValuesFromTheFeature:
  // closed 0.25 reads as open 0.75).
  const double left_open = 1 - 0.6224593312;
  const double right_open = 1 - 0.9525741268;

  std::optional<TSQFaceArray> synchronous;
  platform::ErrorPtr error;
  OffMainThread([&] { synchronous = detector->resultsInImage(image_, &error); });
  ASSERT_EQ(error, nullptr) << error->description;
  std::optional<TSQFaceArray> queued;
  detector->processImage(image_, [&](std::optional<TSQFaceArray> faces, platform::ErrorPtr) {
    queued = std::move(faces);
  });
  ASSERT_TRUE(platform::dispatch::RunMainQueueUntil([&] { return queued.has_value(); },
                                                    absl::Seconds(60)));
  // The synchronous and the queued result must agree with the same expected values.
  for (const std::optional<TSQFaceArray>* faces : {&synchronous, &queued}) {
    ASSERT_TRUE(faces->has_value());
    ASSERT_EQ((*faces)->size(), 1u);
    const TSQFace& face = *(**faces)[0];
    // The test models plant the reference face's keypoints, 8 pixels a
    // unit, around the box centre.
    const double cx = face.frame().origin.x + face.frame().size.width / 2;
    const double cy = face.frame().origin.y + face.frame().size.height / 2;
    // Each public landmark type is paired with the point type it comes from in the reference face
    // shape.
    const struct {
      const char* type;
      int landmark;
    } planted[] = {{TSQFaceLandmarkTypeLeftEye, 0},    {TSQFaceLandmarkTypeRightEye, 1},
                   {TSQFaceLandmarkTypeNoseBase, 9},   {TSQFaceLandmarkTypeLeftEar, 240},
                   {TSQFaceLandmarkTypeRightEar, 241}};
    for (const auto& p : planted) {
      SCOPED_TRACE(p.type);
      const std::shared_ptr<TSQFaceLandmark> landmark = face.landmarkOfType(p.type);
      ASSERT_NE(landmark, nullptr);
      const ombrel_vision_face_util::FaceShape& shape = ombrel_vision_face_util::kRefFaceShape;
      // Every reference point of that type is expected at the box centre plus 8 times its
      // reference position, within one pixel: a point at x = -2 is expected 16 pixels left of the
      // centre.
      for (int i = 0; i < shape.num_points; ++i) {
        if (shape.points[i].type != p.landmark) continue;
        // The engine hands landmarks on as whole pixels (truncated when it
        // orients them); the bridge's own precision is tested with the bridge.
        EXPECT_NEAR(landmark->position()->x(), cx + 8 * shape.points[i].position.x, 1.0);
        EXPECT_NEAR(landmark->position()->y(), cy + 8 * shape.points[i].position.y, 1.0);
      }
    }
    // These landmarks are placed around the keypoints, so only their presence is checked.
    for (const char* type : {TSQFaceLandmarkTypeMouthBottom, TSQFaceLandmarkTypeMouthLeft,
                             TSQFaceLandmarkTypeMouthRight, TSQFaceLandmarkTypeLeftCheek,
                             TSQFaceLandmarkTypeRightCheek}) {
      EXPECT_NE(face.landmarkOfType(type), nullptr) << type;
    }
    ASSERT_TRUE(face.hasSmilingProbability());
    ASSERT_TRUE(face.hasLeftEyeOpenProbability());
    ASSERT_TRUE(face.hasRightEyeOpenProbability());
    EXPECT_NEAR(face.smilingProbability(), smiling, 1e-6);
    EXPECT_NEAR(face.leftEyeOpenProbability(), left_open, 1e-6);
    EXPECT_NEAR(face.rightEyeOpenProbability(), right_open, 1e-6);
  }
}

}  // namespace
