// The mobile-vision face detector on the SSD test models and scripted
// tracker and selfie detectors.
#include "api/vnt_face_detector.h"

#include <memory>
#include <string>
#include <vector>

#include "api/testing/api_test_support.h"
#include "file/base/path.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/host/host.h"
#include "vision/sarvell/engines/testing/scripted_engines.h"

namespace {

using ::human_sensing::Face;
using ::sarvell::engine_testing::SelfieFactories;
using ::sarvell::engine_testing::SelfieScript;
using ::sarvell::engine_testing::TrackerFactories;
using ::sarvell::engine_testing::TrackerScript;
using ::testing::ElementsAre;

// Shared options: mode 200 reads as FAST, and a minimum face width of 0.05 is positive, so the
// reader keeps it instead of falling back to its default.
platform::Dictionary FastOptions() {
  return {{TESSELOx_VNTDetectorFaceMode, platform::Number(200)},
          {TESSELOx_VNTDetectorFaceMinSize, platform::Number(0.05)}};
}

// Every test here collects each logger event and runs against the fixture's model directory.
// `models_` is declared before `dir_`, so the reference binds to an already constructed object;
// swapping the two would bind it too early.
class VntFaceDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer is process-wide, so TearDown must clear it. Otherwise a later test would push
    // into a destroyed fixture's `events_`.
    TESSELOx_VNTLogger::SetObserver(
        [this](const TESSELOx_VNTLogEvent& event) { events_.push_back(event); });
  }
  void TearDown() override { TESSELOx_VNTLogger::SetObserver(nullptr); }

  // The engine options test shows that empty options name this path as every model directory, so
  // it serves as the resources bundle's directory for the fixture's lifetime.
  api_testing::ScopedModelDirectory models_;
  const std::string& dir_ = models_.path();
  std::vector<TESSELOx_VNTLogEvent> events_;
};

// This test needs no fixture: the readers are static and touch no models.
TEST(VntOptionReadersTest, ReadTheDictionaryAsTheLayerDoes) {
  using D = TESSELOx_VNTFaceDetector;
  // Builds a one-key dictionary, so each check reads exactly one option.
  const auto with = [](const char* key, platform::Number value) {
    return platform::Dictionary{{key, value}};
  };
  // 200, 7 and 0 all read as FAST, even when the default is ACCURATE. Only a missing key yields
  // the default; 201 gives ACCURATE and 202 gives SELFIE.
  for (const int mode : {200, 7, 0}) {
    EXPECT_EQ(D::modeTypeFromOptions(with(TESSELOx_VNTDetectorFaceMode, mode), sarvell::ACCURATE),
              sarvell::FAST);
  }
  EXPECT_EQ(D::modeTypeFromOptions({}, sarvell::ACCURATE), sarvell::ACCURATE);
  EXPECT_EQ(D::modeTypeFromOptions(with(TESSELOx_VNTDetectorFaceMode, 201), sarvell::FAST),
            sarvell::ACCURATE);
  EXPECT_EQ(D::modeTypeFromOptions(with(TESSELOx_VNTDetectorFaceMode, 202), sarvell::FAST),
            sarvell::SELFIE);

  // Landmark values: 6 gives all landmarks, 4 gives contours only, and 1 gives none.
  // Classification 3 gives all and 1 gives none.
  const auto landmarks = [&](int bits) {
    return D::landmarkTypeFromOptions(with(TESSELOx_VNTDetectorFaceLandmarkType, bits),
                                      sarvell::NO_LANDMARK);
  };
  EXPECT_EQ(landmarks(6), sarvell::ALL_LANDMARKS);
  EXPECT_EQ(landmarks(4), sarvell::CONTOUR_LANDMARKS);
  EXPECT_EQ(landmarks(1), sarvell::NO_LANDMARK);
  EXPECT_EQ(D::classificationTypeFromOptions(
                with(TESSELOx_VNTDetectorFaceClassificationType, 3), sarvell::NO_CLASSIFICATION),
            sarvell::ALL_CLASSIFICATIONS);
  EXPECT_EQ(D::classificationTypeFromOptions(
                with(TESSELOx_VNTDetectorFaceClassificationType, 1), sarvell::NO_CLASSIFICATION),
            sarvell::NO_CLASSIFICATION);

  // Zero, 1e-8 and negative proportions all fall back to the default 0.1. A proportion of 0.25 is
  // kept.
  for (const double size : {0.0, 1e-8, -1.0}) {
    EXPECT_EQ(D::minimumFaceWidthProportionFromOptions(with(TESSELOx_VNTDetectorFaceMinSize, size),
                                                       0.1f),
              0.1f);
  }
  EXPECT_EQ(D::minimumFaceWidthProportionFromOptions(with(TESSELOx_VNTDetectorFaceMinSize, 0.25),
                                                     0.1f),
            0.25f);
  // Negative confidence and roll tolerance fall back to the default, while zero is kept as given.
  EXPECT_EQ(D::minConfidenceThresholdFromOptions(with(kVNTDetectorMinimumConfidence, -0.1), 0.5f),
            0.5f);
  EXPECT_EQ(D::minConfidenceThresholdFromOptions(with(kVNTDetectorMinimumConfidence, 0.0), 0.5f),
            0.0f);
  EXPECT_EQ(D::rollToleranceFromOptions(with(kVNTDetectorFaceRollAngleTolerance, -5), 45), 45);
  EXPECT_EQ(D::rollToleranceFromOptions(with(kVNTDetectorFaceRollAngleTolerance, 0), 45), 0);
  // Tracking is off when the key is absent. The prominent-face flag takes the caller's default
  // unless the key is present, even when the value is false.
  EXPECT_FALSE(D::trackingEnabledFromOptions({}));
  EXPECT_TRUE(D::prominentFaceOnlyFromOptions({}, true));
  EXPECT_FALSE(D::prominentFaceOnlyFromOptions(with(kVNTDetectorProminentFaceOnly, false), true));

  // Expected rotation for each orientation value 0 to 9. 1 and 2 give 0°, 3 and 4 give 180°, 5 and
  // 6 give 270°, and 7 and 8 give 90°. The out-of-range values 0 and 9 also give 0°.
  const sarvell::Rotation rotations[] = {sarvell::ROTATION_0,   sarvell::ROTATION_0,
                                         sarvell::ROTATION_0,   sarvell::ROTATION_180,
                                         sarvell::ROTATION_180, sarvell::ROTATION_270,
                                         sarvell::ROTATION_270, sarvell::ROTATION_90,
                                         sarvell::ROTATION_90,  sarvell::ROTATION_0};
  // Streaming `orientation` names the failing index when an expectation breaks.
  for (int orientation = 0; orientation <= 9; ++orientation) {
    EXPECT_EQ(D::rotationFromOptions(with(TESSELOx_VNTDetectorImageOrientation, orientation)),
              rotations[orientation])
        << orientation;
  }
  // With no orientation key the rotation is 0°.
  EXPECT_EQ(D::rotationFromOptions({}), sarvell::ROTATION_0);
}

// Empty options show the layer's defaults: FAST, width 0.1, roll 45 and confidence 0.5. The
// prominent-face flag is written explicitly as false rather than left unset.
TEST_F(VntFaceDetectorTest, EngineOptionsNameTheResourceDirectory) {
  const sarvell::FaceDetectorOptions options =
      TESSELOx_VNTFaceDetector::clientOptionsFromDetectorOptions({});
  EXPECT_EQ(options.face_ssd_config().rgb_detector_model().model_dir(), dir_);
  EXPECT_EQ(options.face_ssd_config().tracker_model().model_dir(), dir_);
  EXPECT_EQ(options.corvade_face_config().contour_model().model_dir(), dir_);
  EXPECT_EQ(options.landmarker_config().joy_module().model_dir(), dir_);
  EXPECT_FALSE(options.face_ssd_config().has_anchor_model());
  EXPECT_FALSE(options.face_ssd_config().gray_detector_model().has_model_bytes());
  EXPECT_EQ(options.mode_type(), sarvell::FAST);
  EXPECT_EQ(options.min_face_width_proportion(), 0.1f);
  EXPECT_EQ(options.roll_tolerance(), 45);
  EXPECT_EQ(options.min_confidence(), 0.5f);
  EXPECT_TRUE(options.has_prominent_face_only());
  EXPECT_FALSE(options.prominent_face_only());
}

// Pointing the bundle at a nonexistent directory makes the options builder throw. initWithOptions
// turns that throw into a user-facing message and logs exactly one initialization event with the
// same text.
TEST_F(VntFaceDetectorTest, WithoutResourcesCreationFailsAndSaysWhy) {
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle,
                                            file::JoinPath(dir_, "missing"));
  try {
    TESSELOx_VNTFaceDetector::clientOptionsFromDetectorOptions({});
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& exception) {
    EXPECT_EQ(exception.name(), "Unknown resources");
  }
  std::string failure;
  EXPECT_EQ(TESSELOx_VNTFaceDetector::initWithOptions(FastOptions(), &failure), nullptr);
  EXPECT_EQ(failure,
            "Failed to locate required resources. Please verify the resources bundle is imported.");
  // Exactly one event: the failed creation logs once and nothing else is logged.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, TESSELOx_VNTLogEvent::Kind::kInitialization);
  EXPECT_EQ(events_[0].error_message, failure);

  // An engine failure: the landmark module file is missing.
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, dir_);
  // Landmark type 2 needs LMprec_600.emd, which the test models lack. The engine's status text
  // then becomes `failure` unchanged, overwriting the earlier message.
  platform::Dictionary landmarks = FastOptions();
  landmarks[TESSELOx_VNTDetectorFaceLandmarkType] = platform::Number(2);
  EXPECT_EQ(TESSELOx_VNTFaceDetector::detector(landmarks, &failure), nullptr);
  EXPECT_EQ(failure, "landmarker->Initialize(options) returned INTERNAL: The legacy module " +
                         file::JoinPath(dir_, "LMprec_600.emd") + " does not load: File not found");

  // Once the directory is valid, creation succeeds without a failure pointer and logs an empty
  // error message.
  ASSERT_NE(TESSELOx_VNTFaceDetector::detector(FastOptions()), nullptr);
  EXPECT_EQ(events_.back().error_message, "");
}

// A 640x480 RGBA bitmap goes through the still-image path. The logged event repeats the result
// count, the RGB colour model and the box origin x of 316.
TEST_F(VntFaceDetectorTest, StillImagesByColourModel) {
  const std::shared_ptr<TESSELOx_VNTFaceDetector> detector =
      TESSELOx_VNTFaceDetector::detector(FastOptions());
  ASSERT_NE(detector, nullptr);
  const std::shared_ptr<CGImage> rgba = api_testing::CellImage(640, 480, 320, 160);
  std::optional<TESSELOx_VNTFaceFeatureArray> features = detector->featuresInImage(*rgba, {});
  ASSERT_TRUE(features.has_value());
  ASSERT_EQ(features->size(), 1u);
  // The RGB model's face: its box and keypoints; no landmark points without
  // landmarks, no id without tracking.
  EXPECT_TRUE(CGRectEqualToRect((*features)[0]->bounds(), CGRectMake(316, 152, 32, 32)));
  EXPECT_TRUE((*features)[0]->hasHeadEulerAngleZ());
  EXPECT_FALSE((*features)[0]->hasLeftEyePosition());
  EXPECT_FALSE((*features)[0]->hasTrackingID());
  const TESSELOx_VNTLogEvent& event = events_.back();
  EXPECT_EQ(event.kind, TESSELOx_VNTLogEvent::Kind::kImageAnalysis);
  EXPECT_EQ(event.result_count, 1u);
  EXPECT_EQ(event.color_space_model, kCGColorSpaceModelRGB);
  EXPECT_EQ(event.face_rect.origin.x, 316);

  // A single-channel bitmap with a 16x16 white block at (320,160) takes the gray colour-model
  // path. Its box (312,152) differs from the RGB one.
  std::vector<uint8_t> gray(640 * 480, 0);
  for (int y = 160; y < 176; ++y) std::fill_n(&gray[y * 640 + 320], 16, 255);
  features = detector->featuresInImage(*CGImage::CreateGray(640, 480, gray), {});
  ASSERT_EQ(features->size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect((*features)[0]->bounds(), CGRectMake(312, 152, 32, 32)));

  // A pixel buffer of another format runs as a still image.
  const auto pixels = CVPixelBuffer::Create(640, 480, kCVPixelFormatType_32RGBA);
  // Rows are copied one at a time because the buffer's bytesPerRow may exceed 640*4. A single
  // block copy would shift every row after the first.
  for (int y = 0; y < 480; ++y) {
    std::copy_n(&rgba->pixels()[y * 640 * 4], 640 * 4, pixels->baseAddress() + y * pixels->bytesPerRow());
  }
  // 32RGBA is not 420f, 420v or BGRA, so the buffer is converted to a bitmap. It therefore yields
  // the same box origin x of 316 as the still image.
  features = detector->featuresInPixelBuffer(*pixels, {});
  ASSERT_EQ(features->size(), 1u);
  EXPECT_EQ((*features)[0]->bounds().origin.x, 316);

  // A quarter-turned image: faces in the stored pixels.
  features = detector->featuresInImage(
      *api_testing::CellImage(480, 640, 160, 304),
      {{TESSELOx_VNTDetectorImageOrientation, platform::Number(6)}});
  ASSERT_EQ(features->size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect((*features)[0]->bounds(), CGRectMake(152, 292, 32, 32)));
}

// Scoped factories swap the tracker for a scripted one that answers box (1,2)-(11,22) with id 5.
// They stay in place while `scoped` lives, so both detectors below use the script.
TEST_F(VntFaceDetectorTest, CameraFramesTakeTheFrameRoad) {
  TrackerScript script;
  Face* tracked = script.faces.add_face();
  tracked->mutable_bounding_box()->set_x1(1);
  tracked->mutable_bounding_box()->set_y1(2);
  tracked->mutable_bounding_box()->set_x2(11);
  tracked->mutable_bounding_box()->set_y2(22);
  tracked->set_tracking_id(5);
  sarvell::ScopedFaceDetectorComponentFactories scoped(TrackerFactories(&script));
  platform::Dictionary options = FastOptions();
  const std::shared_ptr<TESSELOx_VNTFaceDetector> untracked =
      TESSELOx_VNTFaceDetector::detector(options);
  options[TESSELOx_VNTDetectorFaceTrackingEnabled] = platform::Number(true);
  const std::shared_ptr<TESSELOx_VNTFaceDetector> tracking =
      TESSELOx_VNTFaceDetector::detector(options);
  ASSERT_NE(untracked, nullptr);
  ASSERT_NE(tracking, nullptr);

  // A 420v camera sample takes the frame path, and its event logs the monochrome colour model.
  const auto yuv = CVPixelBuffer::Create(64, 48, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  std::optional<TESSELOx_VNTFaceFeatureArray> features =
      untracked->featuresInBuffer(CMSampleBuffer(yuv), {});
  ASSERT_TRUE(features.has_value());
  ASSERT_EQ(features->size(), 1u);
  EXPECT_FALSE((*features)[0]->hasTrackingID()) << "ids only with tracking on";
  EXPECT_EQ(events_.back().color_space_model, kCGColorSpaceModelMonochrome);
  // BGRA is also a frame format, so it is not converted to a bitmap. The tracking id 5 reaches the
  // feature only on the detector with tracking enabled.
  features = tracking->featuresInPixelBuffer(*CVPixelBuffer::Create(64, 48, kCVPixelFormatType_32BGRA),
                                             {});
  ASSERT_EQ(features->size(), 1u);
  EXPECT_EQ((*features)[0]->trackingID(), 5);
  // Both frames reach the tracker as {64, 48, 64}, whatever their pixel format.
  EXPECT_THAT(script.frames, ElementsAre(std::array<int, 3>{64, 48, 64},
                                         std::array<int, 3>{64, 48, 64}));
}

// Mode 202 with landmark type 4 selects the selfie engine with contours. Prominent-face-only makes
// the selfie factory receive a maximum of one face.
TEST_F(VntFaceDetectorTest, SelfieFramesAreRgbaAndCarryContours) {
  SelfieScript script;
  script.result.faces.resize(1);
  // Normalised bounds scale by the frame size. On 8x4, x=0.25*8=2, y=0.25*4=1, width 0.5*8=4 and
  // height 0.5*4=2 give the box (2,1,4,2) checked below.
  script.result.faces[0].bound = {0.25f, 0.25f, 0.75f, 0.75f};
  script.result.faces[0].landmarks_begin = 0;
  script.result.faces[0].landmarks_end = 2;
  script.result.landmarks = {{0.5f, 0.5f, 0}, {0.25f, 0.5f, 0}};
  // Set 3 lists two landmark indices and set 16 lists one. The checks below show set 3 becoming
  // the bottom-left eyebrow contour, with 3 contour points in all.
  script.sets = {{3, {0, 1}}, {16, {0}}};
  sarvell::ScopedFaceDetectorComponentFactories scoped(SelfieFactories(&script));
  const std::shared_ptr<TESSELOx_VNTFaceDetector> detector = TESSELOx_VNTFaceDetector::detector(
      {{TESSELOx_VNTDetectorFaceMode, platform::Number(202)},
       {TESSELOx_VNTDetectorFaceLandmarkType, platform::Number(4)},
       {kVNTDetectorProminentFaceOnly, platform::Number(true)}});
  ASSERT_NE(detector, nullptr);
  EXPECT_THAT(script.max_faces, ElementsAre(1));

  // Full-range white luma with neutral chroma.
  const auto yuv = CVPixelBuffer::Create(8, 4, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
  // The luma plane has 4 rows and the interleaved chroma plane half as many. Chroma 128 is
  // neutral, so the frame converts to white.
  std::fill_n(yuv->baseAddressOfPlane(0), yuv->bytesPerRowOfPlane(0) * 4, 255);
  std::fill_n(yuv->baseAddressOfPlane(1), yuv->bytesPerRowOfPlane(1) * 2, 128);
  const std::optional<TESSELOx_VNTFaceFeatureArray> features =
      detector->featuresInPixelBuffer(*yuv, {});
  ASSERT_TRUE(features.has_value());
  ASSERT_EQ(features->size(), 1u);
  // The selfie engine receives RGB pixels: full-range white luma with neutral chroma arrives as
  // 255,255,255.
  EXPECT_EQ(script.first_pixels.back(), (std::array<uint8_t, 3>{255, 255, 255}));
  const TESSELOx_VNTFaceFeature& feature = *(*features)[0];
  EXPECT_TRUE(CGRectEqualToRect(feature.bounds(), CGRectMake(2, 1, 4, 2)));
  ASSERT_NE(feature.contour(), nullptr);
  EXPECT_EQ(feature.contour()->allPoints().size(), 3u);
  EXPECT_EQ(feature.contour()->bottomLeftEyebrowContour()->size(), 2u);
  EXPECT_FALSE(feature.hasLeftEyePosition()) << "contour detectors give no landmark points";

  // A scripted failure makes the request answer nothing. The failure text is both returned and
  // logged.
  script.succeed = false;
  std::string failure;
  EXPECT_FALSE(detector->featuresInPixelBuffer(*yuv, {}, &failure).has_value());
  EXPECT_EQ(failure, "Failed detection in selfie mode.");
  EXPECT_EQ(events_.back().error_message, failure);
}

// Builds one engine face by hand to see how options filter the feature. Each landmark has y = -x,
// so every position reveals which type it came from.
TEST_F(VntFaceDetectorTest, FeaturesTakeWhatTheOptionsAskFor) {
  Face face;
  face.set_roll(10);
  face.set_tracking_id(3);
  const std::pair<Face::Landmark::Type, float> landmarks[] = {
      {Face::Landmark::LEFT_EYE, 1},       {Face::Landmark::RIGHT_EYE, 2},
      {Face::Landmark::NOSE_TIP, 3},       {Face::Landmark::LOWER_LIP, 4},
      {Face::Landmark::MOUTH_LEFT, 5},     {Face::Landmark::MOUTH_RIGHT, 6},
      {Face::Landmark::MOUTH_CENTER, 7},   {Face::Landmark::LEFT_CHEEK_CENTER, 8},
      {Face::Landmark::RIGHT_CHEEK_CENTER, 9}, {Face::Landmark::LEFT_EAR_TRAGION, 10},
      {Face::Landmark::RIGHT_EAR_TRAGION, 11}, {Face::Landmark::LEFT_OF_LEFT_EYEBROW, 12}};
  for (const auto& [type, x] : landmarks) {
    Face::Landmark* landmark = face.add_landmark();
    landmark->set_type(type);
    landmark->set_x(x);
    landmark->set_y(-x);
  }
  for (const auto& [name, value] : std::vector<std::pair<std::string, float>>{
           {"joy", 0.5f}, {"left_eye_closed", 0.25f}, {"left_eye_closed", 0.125f}, {"anger", 1}}) {
    Face::Attribute* attribute = face.add_attribute();
    attribute->set_name(name);
    attribute->set_value(value);
  }
  // A contour marker is present, yet the detector below is not in contour mode.
  face.AddExtension(sarvell::contour)->add_marker()->set_x(1);

  platform::Dictionary all = FastOptions();
  all[TESSELOx_VNTDetectorFaceLandmarkType] = platform::Number(2);
  all[TESSELOx_VNTDetectorFaceClassificationType] = platform::Number(2);
  all[TESSELOx_VNTDetectorFaceTrackingEnabled] = platform::Number(true);
  // The scripted landmarker stands in for the missing LMprec_600.emd, so landmark type 2 can be
  // created. The tracker comes from a script because tracking is on.
  sarvell::FaceDetectorComponentFactories factories;
  std::vector<std::array<int, 2>> sizes;
  factories.landmarker = [&sizes](const human_sensing::FaceSdkLandmarkerOptions&)
      -> util::StatusOr<std::unique_ptr<sarvell::FaceLandmarker>> {
    return std::unique_ptr<sarvell::FaceLandmarker>(
        new sarvell::engine_testing::ScriptedLandmarker(&sizes));
  };
  TrackerScript tracker_script;
  factories.tracker = TrackerFactories(&tracker_script).tracker;
  sarvell::ScopedFaceDetectorComponentFactories scoped(factories);
  const std::shared_ptr<TESSELOx_VNTFaceDetector> detector =
      TESSELOx_VNTFaceDetector::detector(all);
  ASSERT_NE(detector, nullptr);
  std::shared_ptr<TESSELOx_VNTFaceFeature> feature = detector->faceFeatureFromFace(face);
  // Roll 10 becomes a head Z angle of -10: the sign flips.
  EXPECT_EQ(feature->headEulerAngleZ(), -10);
  EXPECT_EQ(feature->trackingID(), 3);
  EXPECT_EQ(feature->leftEyePosition().x, 1);
  EXPECT_EQ(feature->noseBasePosition().x, 3);
  EXPECT_EQ(feature->bottomMouthPosition().x, 4);
  EXPECT_EQ(feature->mouthPosition().x, 7);
  EXPECT_EQ(feature->rightCheekPosition().x, 9);
  EXPECT_EQ(feature->rightEarPosition().y, -11);
  // "joy" maps to the smiling probability. "left_eye_closed" maps to 1 minus its last value: 1 -
  // 0.125 = 0.875.
  EXPECT_EQ(feature->smilingProbability(), 0.5);
  EXPECT_EQ(feature->leftEyeOpenProbability(), 0.875) << "the later value wins";
  EXPECT_FALSE(feature->hasRightEyeOpenProbability());
  // No bounding box was set on the face, so the bounds are zero. The contour extension is ignored
  // outside the contour mode.
  EXPECT_EQ(feature->contour(), nullptr) << "contours only for the contour mode";
  EXPECT_TRUE(CGRectEqualToRect(feature->bounds(), CGRectZero));

  // The same face through a detector without landmarks, classification or tracking yields none of
  // them, so the options, not the face, decide what a feature carries.
  const std::shared_ptr<TESSELOx_VNTFaceDetector> plain =
      TESSELOx_VNTFaceDetector::detector(FastOptions());
  feature = plain->faceFeatureFromFace(face);
  EXPECT_FALSE(feature->hasLeftEyePosition());
  EXPECT_FALSE(feature->hasSmilingProbability());
  EXPECT_FALSE(feature->hasTrackingID());
}

}  // namespace
