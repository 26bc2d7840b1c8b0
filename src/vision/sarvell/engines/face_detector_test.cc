// The engine face detector: validation, the SSD still road on test models
// read from files, re-orientation of results, the frame road with the build's
// tracker, and the frame and selfie roads on scripted engines.
#include "vision/sarvell/engines/face_detector.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "file/base/path.h"
#include "file/base/testing/temporary_directory.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "intelligence/mobile_acceleration/support_library/acceleration.pb.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "research/stelbrin/api/testing/selfie_models.h"
#include "vision/sarvell/engines/testing/scripted_engines.h"
#include "vision/sarvell/engines/testing/ssd_test_models.h"

namespace sarvell {

// Friend of FaceDetector that exposes its two SSD clients, so tests can read the eye-distance
// limits the detector writes into their options before each request.
class FaceDetectorTestPeer {
 public:
  static const human_sensing::regular_tflite::FaceDetectorTfliteClient* Gray(
      const FaceDetector& detector) {
    return detector.gray_detector_.get();
  }
  static const human_sensing::regular_tflite::FaceDetectorTfliteClient* Rgb(
      const FaceDetector& detector) {
    return detector.rgb_detector_.get();
  }
};

namespace {

using ::human_sensing::Face;
using ::human_sensing::Faces;
using engine_testing::ScriptedLandmarker;
using engine_testing::SelfieFactories;
using engine_testing::SelfieScript;
using engine_testing::TrackerFactories;
using engine_testing::TrackerScript;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::FloatNear;
using ::testing::Pointwise;
using ::testing::HasSubstr;
using ::tflite::task::vision::CreateFromRawBuffer;
using ::tflite::task::vision::FrameBuffer;
using Orientation = FrameBuffer::Orientation;
using Format = FrameBuffer::Format;

// A new directory, removed when the test program ends.
std::string NewDirectory() {
  // Held in a function-local static so that each directory outlives the test that made it, up to
  // program exit. The vector keeps every TemporaryDirectory alive and so keeps every returned path
  // valid.
  static std::vector<std::unique_ptr<file_testing::TemporaryDirectory>> directories;
  directories.push_back(std::make_unique<file_testing::TemporaryDirectory>("engine"));
  return directories.back()->path();
}

// Builds the request metadata for raw-pixel calls. Rotation defaults to ROTATION_0, the upright
// case.
ImageMetadata Metadata(int width, int height, ColorSpace color_space,
                       Rotation rotation = ROTATION_0) {
  ImageMetadata metadata;
  metadata.set_width(width);
  metadata.set_height(height);
  metadata.set_color_space(color_space);
  metadata.set_rotation(rotation);
  return metadata;
}

// Orders the box as {x1, y1, x2, y2}, which is the order every expected vector in this file uses.
std::vector<float> BoxOf(const Face& face) {
  const Face::BoundingBox& box = face.bounding_box();
  return {box.x1(), box.y1(), box.x2(), box.y2()};
}

// ---- Validation ----

TEST(FaceDetectorCreationTest, RefusalsComeInTheirOrder) {
  // Each step removes the refusal of the one before, so the expected messages fix the order of the
  // checks. A contour with classification fails first, then a contour outside SELFIE, then missing
  // SSD detector models, then a missing tracker model.
  FaceDetectorOptions options;
  options.set_mode_type(SELFIE);
  options.set_landmark_type(CONTOUR_LANDMARKS);
  options.set_classification_type(ALL_CLASSIFICATIONS);
  util::StatusOr<std::unique_ptr<FaceDetector>> created = FaceDetector::CreateFromOptions(options);
  EXPECT_EQ(created.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(created.status().message(), "Classification is not supported with contour.");

  options.set_mode_type(FAST);
  created = FaceDetector::CreateFromOptions(options);
  EXPECT_EQ(created.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(created.status().message(), "Contour is not supported for non-SELFIE mode.");

  options.set_landmark_type(NO_LANDMARK);
  options.set_classification_type(NO_CLASSIFICATION);
  created = FaceDetector::CreateFromOptions(options);
  EXPECT_EQ(created.status().code(), absl::StatusCode::kInternal);
  // This refusal is kInternal, not kInvalidArgument like the option conflicts above.
  EXPECT_EQ(created.status().message(), "Must provide RGB or grayscale models for FaceSSD");

  const std::string dir = NewDirectory();
  ASSERT_TRUE(engine_testing::WriteSsdTestModels(dir));
  options.mutable_face_ssd_config()->mutable_rgb_detector_model()->set_model_dir(dir);
  options.mutable_face_ssd_config()->mutable_gray_detector_model()->set_model_dir(dir);
  created = FaceDetector::CreateFromOptions(options);
  EXPECT_EQ(created.status().code(), absl::StatusCode::kInternal);
  EXPECT_EQ(created.status().message(), "Model files are missing for Tracker.");

  // Present but empty bytes name a model (the tracker's file by its path).
  options.mutable_face_ssd_config()->mutable_tracker_model()->set_model_bytes("");
  options.mutable_face_ssd_config()->mutable_tracker_model()->set_model_dir(dir);
  // With an empty tracker descriptor the tracker's file is looked up in dir, which
  // WriteSsdTestModels filled.
  EXPECT_TRUE(FaceDetector::CreateFromOptions(options).ok());
}

TEST(FaceDetectorCreationTest, OneSsdDescriptorIsEnoughButBothClientsAreBuilt) {
  const std::string dir = NewDirectory();
  ASSERT_TRUE(engine_testing::WriteSsdTestModels(dir));
  FaceDetectorOptions options;
  // Only the gray descriptor points at the test models. That is enough to pass the "Must provide
  // RGB or grayscale models" check.
  options.mutable_face_ssd_config()->mutable_gray_detector_model()->set_model_dir(dir);
  options.mutable_face_ssd_config()->mutable_tracker_model()->set_model_dir(dir);
  // The RGB client looks for the bare default file name, which is not here.
  const util::Status status = FaceDetector::CreateFromOptions(options).status();
  EXPECT_FALSE(status.ok());
  // The failure comes from building the RGB client, not from the descriptor check.
  EXPECT_THAT(status.message(), ::testing::Not(HasSubstr("Must provide")));

  // Inline bytes for the RGB model let both clients be built while no RGB file exists.
  options.mutable_face_ssd_config()->mutable_rgb_detector_model()->set_model_bytes(
      engine_testing::BuildSsdTestModel(3, 0));
  EXPECT_TRUE(FaceDetector::CreateFromOptions(options).ok());
}

TEST(FaceDetectorCreationTest, ClientOptionsFollowTheEngineOptions) {
  FaceDetectorOptions options;
  options.set_mode_type(ACCURATE);
  options.mutable_face_ssd_config()->mutable_gray_detector_model()->set_model_dir("/res");
  options.mutable_face_ssd_config()->mutable_rgb_detector_model()->set_model_bytes("rgb");
  // The second argument picks the RGB client when true and the gray client when false. The model
  // file is the descriptor's directory joined to that client's default file name.
  util::StatusOr<human_sensing::FaceDetectorClientOptions> gray =
      ClientOptionsFromOptions(options, false);
  ASSERT_TRUE(gray.ok());
  EXPECT_EQ(gray->model_file(), "/res/fssd_100_8bit_gray_v1.tflite");
  EXPECT_EQ(gray->model_bytes(), "");
  // The optional client fields stay unset until the matching engine options are set, so the client
  // keeps its own defaults.
  EXPECT_FALSE(gray->has_anchor_layers());
  EXPECT_FALSE(gray->has_anchors_file());
  EXPECT_FALSE(gray->has_max_detections());
  EXPECT_FALSE(gray->has_roll_tolerance());
  EXPECT_FALSE(gray->has_score_threshold());
  // The XNNPACK delegate on one thread, the CPU kernels when it fails.
  const acceleration::TFLiteSettings& settings = gray->compute_settings().tflite_settings();
  EXPECT_EQ(settings.delegate(), acceleration::XNNPACK);
  EXPECT_EQ(settings.xnnpack_settings().num_threads(), 1);
  EXPECT_TRUE(settings.fallback_settings().allow_automatic_fallback_on_compilation_error());
  EXPECT_TRUE(settings.fallback_settings().allow_automatic_fallback_on_execution_error());
  util::StatusOr<human_sensing::FaceDetectorClientOptions> rgb =
      ClientOptionsFromOptions(options, true);
  ASSERT_TRUE(rgb.ok());
  EXPECT_EQ(rgb->model_bytes(), "rgb");
  // Model bytes do not stop the file name being filled. Without a directory the file name is the
  // bare default name.
  EXPECT_EQ(rgb->model_file(), "fssd_100_8bit_v1.tflite");

  options.set_prominent_face_only(true);
  options.set_roll_tolerance(100);
  options.set_min_confidence(0.25f);
  options.mutable_face_ssd_config()->mutable_anchor_model()->set_model_dir("/a");
  gray = ClientOptionsFromOptions(options, false);
  ASSERT_TRUE(gray.ok());
  // prominent_face_only limits the client to one detection, while roll tolerance and confidence
  // are passed through unchanged.
  EXPECT_EQ(gray->max_detections(), 1u);
  EXPECT_EQ(gray->roll_tolerance(), 100);
  EXPECT_EQ(gray->score_threshold(), 0.25f);
  EXPECT_EQ(gray->anchors_file(), "/a/fssd_anchors_v1.pb");

  human_sensing::AnchorLayers layers;
  layers.add_anchor_layer()->set_stride_x(8);
  // Anchor bytes are parsed as AnchorLayers and used in place of an anchors file, so anchors_file
  // is left unset.
  options.mutable_face_ssd_config()->mutable_anchor_model()->set_model_bytes(
      layers.SerializeAsString());
  gray = ClientOptionsFromOptions(options, false);
  ASSERT_TRUE(gray.ok());
  EXPECT_EQ(gray->anchor_layers().anchor_layer(0).stride_x(), 8u);
  EXPECT_FALSE(gray->has_anchors_file());

  // Anchor bytes that do not parse as AnchorLayers are refused with kInvalidArgument, both here
  // and through CreateFromOptions.
  options.mutable_face_ssd_config()->mutable_anchor_model()->set_model_bytes("\xff\xff\xff");
  EXPECT_EQ(ClientOptionsFromOptions(options, false).status().code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(FaceDetector::CreateFromOptions(options).status().code(),
            absl::StatusCode::kInvalidArgument);

  // Configured file names stay inside their model directory.
  options.mutable_face_ssd_config()->mutable_anchor_model()->clear_model_bytes();
  options.mutable_face_ssd_config()->mutable_anchor_model()->set_model_file_name(
      "../../etc/anchors.pb");
  EXPECT_THAT(std::string(ClientOptionsFromOptions(options, false).status().message()),
              testing::HasSubstr("'../../etc/anchors.pb' leaves the model directory '/a'"));
  options.mutable_face_ssd_config()->clear_anchor_model();
  // An absolute file name also counts as leaving the directory. The gray descriptor is refused
  // while the RGB client, whose descriptor is untouched, still builds.
  options.mutable_face_ssd_config()->mutable_gray_detector_model()->set_model_file_name(
      "/etc/model.tflite");
  EXPECT_EQ(ClientOptionsFromOptions(options, false).status().code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_TRUE(ClientOptionsFromOptions(options, true).ok());
}

// ---- The SSD still road on test models ----

// A black image with a white 16 x 16 cell at (x, y).
std::vector<uint8_t> CellImage(int width, int height, int x, int y) {
  // Row-major, one byte per pixel. Every call here places the 16 x 16 cell wholly inside the
  // image, since no bounds are checked.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
  for (int row = y; row < y + 16; ++row) {
    for (int column = x; column < x + 16; ++column) pixels[row * width + column] = 255;
  }
  return pixels;
}

// The same image with `channels` equal bytes per pixel (alpha 255).
std::vector<uint8_t> Widen(const std::vector<uint8_t>& gray, int channels) {
  std::vector<uint8_t> out;
  for (const uint8_t value : gray) {
    // With 3 channels all bytes copy the gray value. With 4 channels the fourth byte is alpha and
    // is set to 255.
    for (int c = 0; c < channels; ++c) out.push_back(c == 3 ? 255 : value);
  }
  return out;
}

// Runs the SSD family with the test models for the RGB, gray and tracker descriptors all read from
// one fresh directory per test.
class SsdRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewDirectory();
    ASSERT_TRUE(engine_testing::WriteSsdTestModels(dir_));
    FaceSsdConfig* config = options_.mutable_face_ssd_config();
    config->mutable_rgb_detector_model()->set_model_dir(dir_);
    config->mutable_gray_detector_model()->set_model_dir(dir_);
    config->mutable_tracker_model()->set_model_dir(dir_);
    // Detection starts at full size for images up to 1000 pixels wide.
    options_.set_min_face_width_proportion(0.05f);
  }

  std::unique_ptr<FaceDetector> Create() {
    util::StatusOr<std::unique_ptr<FaceDetector>> detector =
        FaceDetector::CreateFromOptions(options_);
    EXPECT_TRUE(detector.ok()) << detector.status();
    // Returns nullptr on failure after recording it, so tests check the pointer before using it.
    return detector.ok() ? std::move(detector).value() : nullptr;
  }

  // The faces of one still image given as raw pixels.
  Faces Detect(FaceDetector& detector, const std::vector<uint8_t>& pixels, int width, int height,
               ColorSpace color_space, Rotation rotation = ROTATION_0) {
    ImageMetadata metadata = Metadata(width, height, color_space, rotation);
    FaceDetectionResult result;
    const util::Status status = detector.DetectImage(pixels.data(), metadata, &result);
    EXPECT_TRUE(status.ok()) << status;
    return result.faces();
  }

  std::string dir_;
  FaceDetectorOptions options_;
};

// The face of the models for the cell at (x, y), with the models' shift.
std::vector<float> CellFace(int x, int y, float shift) {
  // The test models place a 32-pixel box 8 pixels beyond the cell on each side, shifted only in x.
  // For example, the cell at (320, 160) with no shift gives {312, 152, 344, 184}.
  return {x - 8 + shift, static_cast<float>(y - 8), x + 24 + shift, static_cast<float>(y + 24)};
}

TEST_F(SsdRoadTest, ColourSpacesChooseTheClient) {
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  const std::vector<uint8_t> gray = CellImage(640, 480, 320, 160);
  const std::vector<float> gray_face = CellFace(320, 160, 0);
  // The RGB model's box carries an x shift that the gray model's box does not, so the box shows
  // which client answered.
  const std::vector<float> rgb_face = CellFace(320, 160, engine_testing::kRgbModelShiftX);

  Faces faces = Detect(*detector, gray, 640, 480, GRAY);
  ASSERT_EQ(faces.face_size(), 1);
  EXPECT_EQ(BoxOf(faces.face(0)), gray_face);
  EXPECT_GT(faces.face(0).confidence(), 0.99f);
  EXPECT_EQ(faces.face(0).landmark_size(), 6);
  EXPECT_NEAR(faces.face(0).face_scale(), 16, 0.01);

  std::vector<uint8_t> nv21 = gray;  // luma, then neutral chroma
  // NV21 is the full luma plane followed by half as many chroma bytes. At 128 the chroma is
  // neutral, so the gray client sees the same image and gives the gray box.
  nv21.resize(gray.size() * 3 / 2, 128);
  faces = Detect(*detector, nv21, 640, 480, NV21);
  ASSERT_EQ(faces.face_size(), 1);
  EXPECT_EQ(BoxOf(faces.face(0)), gray_face);

  // RGBA and RGB images go to the RGB client, as the shifted box shows.
  faces = Detect(*detector, Widen(gray, 4), 640, 480, RGBA);
  ASSERT_EQ(faces.face_size(), 1);
  EXPECT_EQ(BoxOf(faces.face(0)), rgb_face);

  faces = Detect(*detector, Widen(gray, 3), 640, 480, RGB);
  ASSERT_EQ(faces.face_size(), 1);
  EXPECT_EQ(BoxOf(faces.face(0)), rgb_face);

  // A cell in the corner is still found, so a box reaching past the image edge is kept. An
  // all-black image gives no face.
  EXPECT_EQ(Detect(*detector, CellImage(640, 480, 0, 0), 640, 480, GRAY).face_size(), 1);
  EXPECT_EQ(Detect(*detector, std::vector<uint8_t>(640 * 480, 0), 640, 480, GRAY).face_size(),
            0);
}

TEST_F(SsdRoadTest, FaceSizesFollowTheUprightWidth) {
  options_.set_min_face_width_proportion(0.1f);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  Detect(*detector, CellImage(640, 480, 0, 0), 640, 480, GRAY);
  // The expected limits are the upright width for the maximum and a fifth of width times
  // proportion, truncated, for the minimum: 640 × 0.1 / 5 = 12.8 gives 12.
  EXPECT_EQ(FaceDetectorTestPeer::Gray(*detector)->options().min_eye_distance(), 12u);
  EXPECT_EQ(FaceDetectorTestPeer::Gray(*detector)->options().max_eye_distance(), 640u);
  // A quarter turn makes the upright image 480 wide.
  Detect(*detector, Widen(CellImage(640, 480, 0, 0), 4), 640, 480, RGBA, ROTATION_90);
  // The limits are recomputed on each request from the upright width: 480 × 0.1 / 5 = 9.6 gives 9.
  EXPECT_EQ(FaceDetectorTestPeer::Rgb(*detector)->options().min_eye_distance(), 9u);
  EXPECT_EQ(FaceDetectorTestPeer::Rgb(*detector)->options().max_eye_distance(), 480u);

  // An empty row of pixels: the sizes are set before the client refuses it.
  const uint8_t pixel = 0;
  // A zero-wide gray frame built directly, so it reaches the detector without the metadata checks
  // of the raw-pixel path.
  const std::unique_ptr<FrameBuffer> empty = FrameBuffer::Create(
      {{&pixel, {0, 1}}}, {0, 480}, Format::kGRAY, Orientation::kTopLeft, absl::Now());
  FaceDetectionResult result;
  EXPECT_FALSE(detector->DetectImage(empty.get(), &result).ok());
  // The limits were written from the zero width before the request failed: minimum 0 and maximum
  // 1000.
  EXPECT_EQ(FaceDetectorTestPeer::Gray(*detector)->options().min_eye_distance(), 0u);
  EXPECT_EQ(FaceDetectorTestPeer::Gray(*detector)->options().max_eye_distance(), 1000u);

  // Negative and NaN proportions give a zero minimum.
  EXPECT_EQ(GetFaceSizeLimits(640, -1.0f).min, 0u);
  EXPECT_EQ(GetFaceSizeLimits(640, std::nanf("")).min, 0u);
  EXPECT_EQ(GetFaceSizeLimits(99, 0.1f).min, 1u);  // 1.98 truncated
}

TEST_F(SsdRoadTest, RotatedInputComesBackInStoredPixels) {
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  const Faces upright = Detect(*detector, CellImage(640, 480, 320, 160), 640, 480, GRAY);
  ASSERT_EQ(upright.face_size(), 1);

  // Stored 480 x 640 in EXIF orientation 6: turned a quarter clockwise, the
  // stored pixel (x, y) shows at (639 - y, x).
  std::vector<uint8_t> stored(480 * 640, 0);
  const std::vector<uint8_t> upright_pixels = CellImage(640, 480, 320, 160);
  for (int y = 0; y < 640; ++y) {
    // Fills the stored image so that stored pixel (x, y) holds upright pixel (639 - y, x), the
    // mapping the comment above describes.
    for (int x = 0; x < 480; ++x) stored[y * 480 + x] = upright_pixels[x * 640 + (639 - y)];
  }
  // ROTATION_270 is the metadata value for this stored layout. The detector turns the image
  // upright, detects, then maps the results back into stored pixels.
  const Faces faces = Detect(*detector, stored, 480, 640, GRAY, ROTATION_270);
  ASSERT_EQ(faces.face_size(), 1);
  const Face::BoundingBox& u = upright.face(0).bounding_box();
  // Boxes map with 640 minus the exclusive end, while points below map with 639 minus the
  // coordinate. For example, upright x2 = 344 becomes stored y1 = 296.
  EXPECT_EQ(BoxOf(faces.face(0)), (std::vector<float>{u.y1(), 640 - u.x2(), u.y2(), 640 - u.x1()}));
  ASSERT_EQ(faces.face(0).landmark_size(), upright.face(0).landmark_size());
  for (int i = 0; i < faces.face(0).landmark_size(); ++i) {
    const Face::Landmark& a = upright.face(0).landmark(i);
    const Face::Landmark& b = faces.face(0).landmark(i);
    EXPECT_EQ(b.x(), a.y());
    EXPECT_EQ(b.y(), 639 - a.x());
    // Landmarks come back as whole pixel numbers after the transform.
    EXPECT_EQ(b.x(), std::trunc(b.x())) << "whole pixels";
  }

  options_.set_skip_coordinate_transform(true);
  std::unique_ptr<FaceDetector> upright_detector = Create();
  // With skip_coordinate_transform the results stay in upright coordinates, the same box as the
  // upright request.
  const Faces kept = Detect(*upright_detector, stored, 480, 640, GRAY, ROTATION_270);
  ASSERT_EQ(kept.face_size(), 1);
  EXPECT_EQ(BoxOf(kept.face(0)), CellFace(320, 160, 0));
}

TEST_F(SsdRoadTest, PaddedRowsGiveThePackedImagesFaces) {
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  const std::vector<uint8_t> packed = CellImage(640, 480, 48, 400);
  const Faces expected = Detect(*detector, packed, 640, 480, GRAY);
  ASSERT_EQ(expected.face_size(), 1);

  // Rows 700 bytes apart; the padding is white, which the packed image must
  // not see.
  std::vector<uint8_t> padded(700 * 480, 255);
  for (int y = 0; y < 480; ++y) {
    std::copy(&packed[y * 640], &packed[y * 640] + 640, &padded[y * 700]);
  }
  const std::unique_ptr<FrameBuffer> frame = FrameBuffer::Create(
      {{padded.data(), {700, 1}}}, {640, 480}, Format::kGRAY, Orientation::kTopLeft, absl::Now());
  FaceDetectionResult result;
  ASSERT_TRUE(detector->DetectImage(frame.get(), &result).ok());
  ASSERT_EQ(result.faces().face_size(), 1);
  EXPECT_EQ(BoxOf(result.faces().face(0)), BoxOf(expected.face(0)));
}

TEST_F(SsdRoadTest, ARequestReplacesTheFacesOfTheLast) {
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  ImageMetadata metadata = Metadata(640, 480, GRAY);
  const std::vector<uint8_t> image = CellImage(640, 480, 320, 160);
  FaceDetectionResult result;
  ASSERT_TRUE(detector->DetectImage(image.data(), metadata, &result).ok());
  // The second call on the same result leaves one face, not two, so the faces of the earlier
  // request are replaced.
  ASSERT_TRUE(detector->DetectImage(image.data(), metadata, &result).ok());
  EXPECT_EQ(result.faces().face_size(), 1);
  // Null pixels are refused with kInvalidArgument before any detection.
  EXPECT_EQ(detector->DetectImage(nullptr, metadata, &result).code(),
            absl::StatusCode::kInvalidArgument);
  metadata.set_width(-5);
  EXPECT_FALSE(detector->DetectImage(image.data(), metadata, &result).ok());
}

TEST_F(SsdRoadTest, WithoutATrackerFramesAreNotAvailable) {
  // The scoped override installs these factories for the detectors created while it lives. Without
  // a tracker factory, creation still succeeds.
  FaceDetectorComponentFactories factories = DefaultFaceDetectorComponentFactories();
  factories.tracker = nullptr;
  ScopedFaceDetectorComponentFactories no_tracker(factories);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  const std::vector<uint8_t> image = CellImage(640, 480, 320, 160);
  ImageMetadata metadata = Metadata(640, 480, GRAY);
  FaceDetectionResult result;
  // Frames need the tracker, so without one DetectFrame reports kUnimplemented.
  EXPECT_EQ(detector->DetectFrame(image.data(), metadata, &result).code(),
            absl::StatusCode::kUnimplemented);
  options_.set_tracking_enabled(true);
  detector = Create();
  // With tracking enabled a still image takes the frame road, so it meets the same refusal.
  EXPECT_EQ(detector->DetectImage(image.data(), metadata, &result).code(),
            absl::StatusCode::kUnimplemented);
}

// ---- Re-orientation ----

// Where the upright pixel (x, y) of an upright image of width x height is
// stored in EXIF orientation `orientation`, from the orientations'
// definitions (row 0 and column 0 of the stored image).
std::array<int, 2> StoredPixel(int orientation, int x, int y, int width, int height) {
  // Returns {x, y} in the stored image. Widths and heights are those of the upright image, so for
  // orientations 5 to 8 the stored image is height wide.
  switch (orientation) {
    case 1:
      return {x, y};
    case 2:  // mirrored left to right
      return {width - 1 - x, y};
    case 3:  // half turn
      return {width - 1 - x, height - 1 - y};
    case 4:  // mirrored top to bottom
      return {x, height - 1 - y};
    case 5:  // transposed
      return {y, x};
    case 6:  // a quarter turn clockwise shows it upright
      return {y, width - 1 - x};
    case 7:  // transposed across the other diagonal
      return {height - 1 - y, width - 1 - x};
    default:  // 8: a quarter turn counter-clockwise shows it upright
      return {height - 1 - y, x};
  }
}

TEST(TransformCoordinatesTest, FollowsTheExifOrientations) {
  const int width = 40, height = 30;
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const Orientation orientation = static_cast<Orientation>(o);
    // From orientation 5 up, the stored image has width and height exchanged, which matters for
    // the inverse call below.
    const bool swap = o >= 5;
    Faces faces;
    Face* face = faces.add_face();
    Face::Landmark* landmark = face->add_landmark();
    landmark->set_x(7.75f);
    landmark->set_y(3.5f);
    landmark->set_z(2.0f);
    Contour::Marker* marker = face->AddExtension(contour)->add_marker();
    marker->set_x(39);
    marker->set_y(29);
    Face::BoundingBox* box = face->mutable_bounding_box();
    box->set_x1(2.9f);
    box->set_y1(5.2f);
    // The box is reduced to whole pixels: x1 2.9 truncates to 2 with width 9, covering 2 to 10,
    // and y1 5.2 truncates to 5 with height 14, covering 5 to 18.
    box->set_x2(12.5f);  // width trunc(9.6) = 9, height trunc(14.8) = 14
    box->set_y2(20.0f);

    TransformCoordinates(&faces, Orientation::kTopLeft, orientation, {width, height});
    const std::array<int, 2> point = StoredPixel(o, 7, 3, width, height);
    // The point (7.75, 3.5) is truncated to the upright pixel (7, 3) before it is mapped. z is
    // kept as it was.
    EXPECT_EQ(landmark->x(), point[0]);
    EXPECT_EQ(landmark->y(), point[1]);
    EXPECT_EQ(landmark->z(), 2.0f);
    // The marker at the far corner (39, 29) checks the width - 1 and height - 1 edges of the
    // mapping.
    const std::array<int, 2> corner = StoredPixel(o, 39, 29, width, height);
    EXPECT_EQ(marker->x(), corner[0]);
    EXPECT_EQ(marker->y(), corner[1]);
    // The box covers the stored pixels of upright pixels 2..10 x 5..18.
    const std::array<int, 2> a = StoredPixel(o, 2, 5, width, height);
    const std::array<int, 2> b = StoredPixel(o, 10, 18, width, height);
    // The mapped box is the bounding box of the two mapped corner pixels, with an exclusive far
    // edge, which is why one is added to the maxima.
    EXPECT_EQ(BoxOf(*face), (std::vector<float>{static_cast<float>(std::min(a[0], b[0])),
                                                 static_cast<float>(std::min(a[1], b[1])),
                                                 std::max(a[0], b[0]) + 1.0f,
                                                 std::max(a[1], b[1]) + 1.0f}));

    // And back, from the stored image's own size.
    TransformCoordinates(&faces, orientation, Orientation::kTopLeft,
                         swap ? FrameBuffer::Dimension{height, width}
                              : FrameBuffer::Dimension{width, height});
    EXPECT_EQ(landmark->x(), 7);
    EXPECT_EQ(landmark->y(), 3);
    // The inverse transform returns the whole-pixel box, with exclusive ends 11 and 19, not the
    // original fractional values.
    EXPECT_EQ(BoxOf(*face), (std::vector<float>{2, 5, 11, 19}));
  }
}

TEST(TransformCoordinatesTest, IncompleteCoordinatesStay) {
  Faces faces;
  Face* face = faces.add_face();
  face->add_landmark()->set_x(5.5f);
  face->mutable_bounding_box()->set_x1(1.5f);
  face->mutable_bounding_box()->set_y1(2.5f);
  // A landmark lacking y and a box lacking x2 and y2 cannot be mapped, so their coordinates are
  // left as given.
  TransformCoordinates(&faces, Orientation::kTopLeft, Orientation::kBottomRight, {10, 10});
  EXPECT_EQ(face->landmark(0).x(), 5.5f);
  EXPECT_FALSE(face->landmark(0).has_y());
  EXPECT_EQ(face->bounding_box().x1(), 1.5f);
  EXPECT_FALSE(face->bounding_box().has_x2());
}

// ---- The frame road on a scripted tracker ----

TEST_F(SsdRoadTest, FramesRunTheTrackerWithTheStillRoadsLimits) {
  // TrackerScript records what the scripted tracker is given and returns these faces on every
  // frame.
  TrackerScript script;
  Face* tracked = script.faces.add_face();
  tracked->mutable_bounding_box()->set_x1(10);
  tracked->mutable_bounding_box()->set_y1(20);
  tracked->mutable_bounding_box()->set_x2(30);
  tracked->mutable_bounding_box()->set_y2(60);
  tracked->set_tracking_id(7);
  ScopedFaceDetectorComponentFactories scoped(TrackerFactories(&script));
  options_.set_min_face_width_proportion(0.1f);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  // In FAST mode the tracker configuration is this file in the model directory. It is passed as a
  // path, with no bytes, and the tracker gets the gray client.
  EXPECT_EQ(script.config_path, file::JoinPath(dir_, "MFT_fssd_fastgray.pb"));
  EXPECT_EQ(script.config_bytes, "");
  EXPECT_EQ(script.detector, FaceDetectorTestPeer::Gray(*detector));

  const std::vector<uint8_t> image(640 * 480 * 4, 0);
  ImageMetadata metadata = Metadata(640, 480, RGBA);
  metadata.set_timestamp_us(1500000);
  FaceDetectionResult result;
  ASSERT_TRUE(detector->DetectFrame(image.data(), metadata, &result).ok());
  metadata.set_width(320);
  metadata.set_height(240);
  // A smaller, half-turned frame shows that the limits and sizes follow each frame and not the
  // first.
  metadata.set_rotation(ROTATION_180);
  metadata.set_timestamp_us(1540000);
  ASSERT_TRUE(detector->DetectFrame(image.data(), metadata, &result).ok());

  // The minimum eye distance follows each frame's upright width: 640 × 0.1 / 5 = 12.8 gives 12,
  // and 320 × 0.1 / 5 = 6.4 gives 6.
  EXPECT_THAT(script.min_eye, ElementsAre(12.0f, 6.0f));
  EXPECT_THAT(script.max_eye, ElementsAre(640.0f, 320.0f));
  // Microsecond timestamps reach the tracker as seconds: 1500000 gives 1.5.
  EXPECT_THAT(script.times, ElementsAre(1.5, 1.54));
  EXPECT_THAT(script.frames, ElementsAre(std::array<int, 3>{640, 480, 640},
                                         std::array<int, 3>{320, 240, 320}));
  // The tracked face, turned back into the half-turned stored frame.
  ASSERT_EQ(result.faces().face_size(), 1);
  EXPECT_EQ(result.faces().face(0).tracking_id(), 7u);
  // The tracked box {10, 20, 30, 60} in the upright 320 x 240 frame, half-turned back into stored
  // pixels: {320 - 30, 240 - 60, 320 - 10, 240 - 20}.
  EXPECT_EQ(BoxOf(result.faces().face(0)), (std::vector<float>{290, 180, 310, 220}));
}

TEST_F(SsdRoadTest, StillImagesWithTrackingTakeTheFrameRoad) {
  TrackerScript script;
  ScopedFaceDetectorComponentFactories scoped(TrackerFactories(&script));
  options_.set_tracking_enabled(true);
  options_.set_mode_type(ACCURATE);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  // ACCURATE mode selects this configuration file instead of the FAST one.
  EXPECT_EQ(script.config_path, file::JoinPath(dir_, "MFT_fssd_accgray.pb"));
  const std::vector<uint8_t> image = CellImage(640, 480, 320, 160);
  ImageMetadata metadata = Metadata(640, 480, GRAY);
  FaceDetectionResult result;
  const absl::Time before = absl::Now();
  ASSERT_TRUE(detector->DetectImage(image.data(), metadata, &result).ok());
  ASSERT_EQ(script.times.size(), 1u);
  // Without a timestamp in the metadata, the frame time is the current time.
  EXPECT_GE(script.times[0], absl::ToDoubleSeconds(before - absl::UnixEpoch()))
      << "no timestamp: now";
  // The script returns no faces, so the result holds none although the client would find the cell.
  EXPECT_EQ(result.faces().face_size(), 0) << "the tracker's faces, not the client's";
}

TEST_F(SsdRoadTest, TrackerBytesAndAFailedTracker) {
  TrackerScript script;
  FaceDetectorComponentFactories factories = TrackerFactories(&script);
  ScopedFaceDetectorComponentFactories scoped(factories);
  // Tracker bytes are passed as bytes with an empty path, in place of the configuration file.
  options_.mutable_face_ssd_config()->mutable_tracker_model()->set_model_bytes("config");
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(script.config_bytes, "config");
  EXPECT_EQ(script.config_path, "");

  // A tracker factory that returns null makes creation fail with kInternal.
  factories.tracker = [](const std::string&, const std::string&,
                         human_sensing::regular_tflite::FaceDetectorTfliteClient*) {
    return std::unique_ptr<FaceTracker>();
  };
  ScopedFaceDetectorComponentFactories failing(factories);
  const util::Status status = FaceDetector::CreateFromOptions(options_).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "Failed to initiate tracker.");
}

TEST_F(SsdRoadTest, TheTrackerGivesAMovingFaceOneTrackingId) {
  // The build's tracker on the test models and the test-written tracker
  // configuration: frames 33 ms apart, the cell (which the models find only
  // on a 16-pixel grid) moving 16 pixels every third frame.
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  ImageMetadata metadata = Metadata(640, 480, GRAY);
  FaceDetectionResult result;
  for (int frame = 0; frame < 24; ++frame) {
    // x holds for three frames, then steps 16 pixels, reaching 160 + 16 × 7 = 272 on frame 23.
    const int x = 160 + 16 * (frame / 3);
    const std::vector<uint8_t> image = CellImage(640, 480, x, 160);
    metadata.set_timestamp_us(1000000 + 33000 * frame);
    ASSERT_TRUE(detector->DetectFrame(image.data(), metadata, &result).ok());
    ASSERT_EQ(result.faces().face_size(), 1) << frame;
    const Face& face = result.faces().face(0);
    EXPECT_TRUE(face.has_tracking_id());
    // The face keeps tracking id 0 through every step, so the tracker links each move to the same
    // track.
    EXPECT_EQ(face.tracking_id(), 0u) << frame;
    EXPECT_NEAR((face.bounding_box().x1() + face.bounding_box().x2()) / 2, x + 8, 4) << frame;
    EXPECT_NEAR((face.bounding_box().y1() + face.bounding_box().y2()) / 2, 168, 4) << frame;
  }

  // Still images with tracking on run the tracker too.
  options_.set_tracking_enabled(true);
  detector = Create();
  ASSERT_NE(detector, nullptr);
  // Without timestamps each still image is stamped with the current time.
  metadata.clear_timestamp_us();
  for (const int y : {160, 160, 176}) {
    const std::vector<uint8_t> image = CellImage(640, 480, 320, y);
    ASSERT_TRUE(detector->DetectImage(image.data(), metadata, &result).ok());
    ASSERT_EQ(result.faces().face_size(), 1) << y;
    EXPECT_EQ(result.faces().face(0).tracking_id(), 0u) << y;
  }
}

// ---- The landmarker ----

TEST_F(SsdRoadTest, LandmarksRunTheLandmarkerOnTheGrayImage) {
  options_.set_classification_type(ALL_CLASSIFICATIONS);
  // Classification needs the landmarker modules. With none given the message is the descriptor
  // refusal.
  EXPECT_EQ(FaceDetector::CreateFromOptions(options_).status().message(),
            "Model bytes or path must be provided.");
  LandmarkerConfig* config = options_.mutable_landmarker_config();
  config->mutable_landmarker_module()->set_model_dir("/m");
  config->mutable_left_eye_closed_module()->set_model_dir("/m");
  config->mutable_right_eye_closed_module()->set_model_bytes("right");
  // Three of the four modules are still refused: the joy module is required too.
  EXPECT_EQ(FaceDetector::CreateFromOptions(options_).status().message(),
            "Model bytes or path must be provided.");
  config->mutable_joy_module()->set_model_dir("/m");
  {
    // A build without a landmarker.
    FaceDetectorComponentFactories without = GetFaceDetectorComponentFactories();
    without.landmarker = nullptr;
    ScopedFaceDetectorComponentFactories scoped(without);
    // When the landmarker factory is null, creation reports kUnimplemented.
    EXPECT_EQ(FaceDetector::CreateFromOptions(options_).status().code(),
              absl::StatusCode::kUnimplemented);
  }
  // The build's landmarker cannot read the module files, which do not exist.
  EXPECT_THAT(std::string(FaceDetector::CreateFromOptions(options_).status().message()),
              HasSubstr("The legacy module /m/LMprec_600.emd does not load: File not found"));

  human_sensing::FaceSdkLandmarkerOptions given;
  std::vector<std::array<int, 2>> sizes;
  FaceDetectorComponentFactories factories;
  // Captures the landmarker options the detector builds and returns a scripted landmarker that
  // records the size of each image it is given.
  factories.landmarker = [&](const human_sensing::FaceSdkLandmarkerOptions& options)
      -> util::StatusOr<std::unique_ptr<FaceLandmarker>> {
    given = options;
    return std::unique_ptr<FaceLandmarker>(new ScriptedLandmarker(&sizes));
  };
  ScopedFaceDetectorComponentFactories scoped(factories);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  // Each module given by directory becomes a file path, and bytes stay bytes. The age module,
  // never configured, is left unset.
  EXPECT_EQ(given.landmarker_module_file(), "/m/LMprec_600.emd");
  EXPECT_EQ(given.left_eye_closed_module_file(), "/m/BCLlefteyeclosed_200.emd");
  EXPECT_EQ(given.right_eye_closed_module_bytes(), "right");
  EXPECT_EQ(given.joy_module_file(), "/m/BCLjoy_200.emd");
  EXPECT_FALSE(given.has_age_module_file());

  // An RGBA image quarter-turned runs on the gray client, upright.
  const Faces faces =
      Detect(*detector, Widen(CellImage(480, 640, 0, 0), 4), 480, 640, RGBA, ROTATION_90);
  // The 480 x 640 RGBA frame quarter-turned reaches the landmarker upright as 640 x 480.
  EXPECT_THAT(sizes, ElementsAre(std::array<int, 2>{640, 480}));
  ASSERT_EQ(faces.face_size(), 1);
  EXPECT_EQ(faces.face(0).attribute(0).name(), "joy");
  // The gray client ran on the upright 640-wide image, so its maximum is 640.
  EXPECT_EQ(FaceDetectorTestPeer::Gray(*detector)->options().max_eye_distance(), 640u);

  factories.landmarker = [](const human_sensing::FaceSdkLandmarkerOptions&)
      -> util::StatusOr<std::unique_ptr<FaceLandmarker>> {
    return util::NotFoundError("no module");
  };
  ScopedFaceDetectorComponentFactories failing(factories);
  // A failing landmarker factory's status comes back unchanged from creation.
  EXPECT_EQ(FaceDetector::CreateFromOptions(options_).status().message(), "no module");
}

// ---- The selfie road on scripted detectors ----

class SelfieRoadTest : public ::testing::Test {
 protected:
  // The factories point at script_, which records what the scripted selfie detectors receive and
  // returns what tests put in it.
  SelfieRoadTest() : factories_(SelfieFactories(&script_)) {}

  void SetUp() override {
    dir_ = NewDirectory();
    // Each model file holds text naming its directory, so the script's recorded model bytes show
    // which file was read.
    WriteModel(dir_, "corvadeface.tfl", "selfie in " + dir_);
    WriteModel(dir_, "contours.tfl", "contours in " + dir_);
    options_.set_mode_type(SELFIE);
    UseDirectory(dir_);
  }

  static void WriteModel(const std::string& dir, const char* name, const std::string& bytes) {
    std::ofstream out(file::JoinPath(dir, name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  void UseDirectory(const std::string& dir) {
    // Sets both the selfie and contour descriptors, since creation refuses either missing.
    options_.mutable_corvade_face_config()->mutable_selfie_model()->set_model_dir(dir);
    options_.mutable_corvade_face_config()->mutable_contour_model()->set_model_dir(dir);
  }

  std::unique_ptr<FaceDetector> Create() {
    util::StatusOr<std::unique_ptr<FaceDetector>> detector =
        FaceDetector::CreateFromOptions(options_);
    EXPECT_TRUE(detector.ok()) << detector.status();
    return detector.ok() ? std::move(detector).value() : nullptr;
  }

  // One RGBA request of `width` x `height` whose first pixel is (1, 2, 3).
  util::Status Request(FaceDetector& detector, bool frame, int64_t time_us,
                       Rotation rotation = ROTATION_0, int width = 200, int height = 100,
                       FaceDetectionResult* result = nullptr) {
    // Packed RGBA, four bytes per pixel. The first pixel's colour bytes are set so conversion can
    // be checked.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    pixels[0] = 1, pixels[1] = 2, pixels[2] = 3;
    ImageMetadata metadata = Metadata(width, height, RGBA, rotation);
    metadata.set_timestamp_us(time_us);
    FaceDetectionResult own;
    // Tests that do not look at the result get a local one.
    if (result == nullptr) result = &own;
    return frame ? detector.DetectFrame(pixels.data(), metadata, result)
                 : detector.DetectImage(pixels.data(), metadata, result);
  }

  SelfieScript script_;
  FaceDetectorComponentFactories factories_;
  std::string dir_;
  FaceDetectorOptions options_;
};

TEST_F(SelfieRoadTest, SequencesGiveTimeOffsets) {
  ScopedFaceDetectorComponentFactories scoped(factories_);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  // track_faces records the tracking flag of each selfie detector created.
  EXPECT_THAT(script_.track_faces, ElementsAre(false));
  ASSERT_TRUE(Request(*detector, true, 1000000).ok());
  ASSERT_TRUE(Request(*detector, true, 1040000).ok());
  // A still image starts a new sequence, so its offset is zero and the next frame counts from it:
  // 5500000 - 5000000 gives 500 ms.
  ASSERT_TRUE(Request(*detector, false, 5000000).ok());  // a still image: a new sequence
  ASSERT_TRUE(Request(*detector, true, 5500000).ok());
  ASSERT_EQ(script_.frames.size(), 4u);
  EXPECT_EQ(script_.frames[0].timestamp, absl::ZeroDuration());
  EXPECT_EQ(script_.frames[1].timestamp, absl::Milliseconds(40));
  EXPECT_EQ(script_.frames[2].timestamp, absl::ZeroDuration());
  EXPECT_EQ(script_.frames[3].timestamp, absl::Milliseconds(500));
  // Only the still image starts a new sequence. The first frame, at offset zero, does not count as
  // one.
  EXPECT_EQ(script_.new_sequences, 1);

  options_.set_tracking_enabled(true);
  detector = Create();
  EXPECT_THAT(script_.track_faces, ElementsAre(false, true));
  ASSERT_TRUE(Request(*detector, false, 6000000).ok());
  // With tracking enabled the still image takes the frame road and starts no sequence.
  EXPECT_EQ(script_.new_sequences, 1) << "with tracking a still image is a frame";
}

TEST_F(SelfieRoadTest, FramesAreRgbInTheirStoredOrientation) {
  ScopedFaceDetectorComponentFactories scoped(factories_);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  // Clockwise degrees that show the stored image upright.
  const std::pair<Rotation, int> cases[] = {
      {ROTATION_0, 0}, {ROTATION_90, 270}, {ROTATION_180, 180}, {ROTATION_270, 90}};
  // ROTATION_90 gives the frame 270 clockwise degrees and ROTATION_270 gives 90. The pixels
  // themselves stay in stored orientation at 200 x 100.
  for (const auto& [rotation, degrees] : cases) {
    ASSERT_TRUE(Request(*detector, true, 1000000, rotation, 200, 100).ok());
    const research::stelbrin::api::CpuRGBFrame& frame = script_.frames.back();
    EXPECT_EQ(frame.rotation, degrees) << rotation;
    EXPECT_EQ(frame.width, 200);
    EXPECT_EQ(frame.height, 100);
    // Frames are converted to packed RGB: 200 × 3 = 600 bytes per row. The first pixel keeps 1, 2,
    // 3, so alpha is dropped and the channel order is kept.
    EXPECT_EQ(frame.stride, 600);
    EXPECT_EQ(script_.first_pixels.back(), (std::array<uint8_t, 3>{1, 2, 3}));
  }
}

// Bounds are normalized. Face 0 owns landmarks 0 to 2 and face 1 owns 3 to 5. Landmark i is at
// (0.125 i, 0.0625 (i + 1)) with z 0.5.
research::stelbrin::api::LandmarksDetectionResult TwoFaces() {
  research::stelbrin::api::LandmarksDetectionResult result;
  result.faces.resize(2);
  result.faces[0].bound = {0.1f, 0.2f, 0.5f, 0.6f};
  result.faces[0].landmarks_begin = 0;
  result.faces[0].landmarks_end = 3;
  // An id of -1 leaves the face without a tracking id, as the test below checks.
  result.faces[0].id = -1;
  result.faces[1].bound = {0.5f, 0.5f, 0.75f, 1.0f};
  result.faces[1].landmarks_begin = 3;
  result.faces[1].landmarks_end = 6;
  result.faces[1].id = 4;
  for (int i = 0; i < 6; ++i) {
    result.landmarks.push_back({0.125f * i, 0.0625f * (i + 1), 0.5f});
  }
  return result;
}

TEST_F(SelfieRoadTest, DetectionsBecomeFacesWithContoursAndKeypoints) {
  script_.result = TwoFaces();
  // Maps set numbers to landmark indices, which count from the start of each face's own landmarks.
  script_.sets = {{1, {0, 1}}, {16, {2}}, {21, {0}}, {22, {1}}};
  ScopedFaceDetectorComponentFactories scoped(factories_);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  FaceDetectionResult result;
  result.mutable_faces()->add_face();  // replaced
  ASSERT_TRUE(Request(*detector, true, 1000000, ROTATION_0, 200, 100, &result).ok());
  ASSERT_EQ(result.faces().face_size(), 2);

  const Face& a = result.faces().face(0);
  // Normalized bounds scaled by the 200 x 100 frame: {0.1 × 200, 0.2 × 100, 0.5 × 200, 0.6 × 100}.
  EXPECT_THAT(BoxOf(a), Pointwise(FloatEq(), std::vector<float>{20, 20, 100, 60}));
  EXPECT_FALSE(a.has_tracking_id());
  // Every set becomes a contour, four in all. Set 1 is typed FACE_OVAL and the other three
  // CONTOUR_UNKNOWN.
  ASSERT_EQ(a.ExtensionSize(contour), 4);
  EXPECT_EQ(a.GetExtension(contour, 0).type(), Contour::FACE_OVAL);
  ASSERT_EQ(a.GetExtension(contour, 0).marker_size(), 2);
  EXPECT_EQ(a.GetExtension(contour, 0).marker(1).x(), 25.0f);  // landmark 1: 0.125 x 200
  EXPECT_EQ(a.GetExtension(contour, 0).marker(1).y(), 12.5f);  // 0.125 x 100
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(a.GetExtension(contour, i).type(), Contour::CONTOUR_UNKNOWN);
    EXPECT_EQ(a.GetExtension(contour, i).marker_size(), 1);
  }
  // Only sets 16 and 21 become landmarks. Set 16 with index 2 gives LEFT_EYE at (0.25 × 200,
  // 0.1875 × 100), and set 21 with index 0 gives RIGHT_EAR_TRAGION at x 0.
  ASSERT_EQ(a.landmark_size(), 2) << "sets 16 to 21 only";
  EXPECT_EQ(a.landmark(0).type(), Face::Landmark::LEFT_EYE);
  EXPECT_EQ(a.landmark(0).x(), 50.0f);
  EXPECT_EQ(a.landmark(0).y(), 18.75f);
  // The model's z of 0.5 is not copied into the landmark.
  EXPECT_FALSE(a.landmark(0).has_z());
  EXPECT_EQ(a.landmark(1).type(), Face::Landmark::RIGHT_EAR_TRAGION);
  EXPECT_EQ(a.landmark(1).x(), 0.0f);

  const Face& b = result.faces().face(1);
  EXPECT_EQ(b.tracking_id(), 4u);
  EXPECT_EQ(b.landmark(0).x(), 125.0f);  // landmark 3 + 2 = 5: 0.625 x 200

  // Upright results for a half-turned frame.
  options_.set_skip_coordinate_transform(true);
  detector = Create();
  ASSERT_TRUE(Request(*detector, true, 1000000, ROTATION_180, 200, 100, &result).ok());
  // A half turn applied to {20, 20, 100, 60} in the 200 x 100 frame gives {200 - 100, 100 - 60,
  // 200 - 20, 100 - 20}.
  EXPECT_EQ(BoxOf(result.faces().face(0)), (std::vector<float>{100, 40, 180, 80}));
}

TEST_F(SelfieRoadTest, DetectorFailuresAreErrors) {
  ScopedFaceDetectorComponentFactories scoped(factories_);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  script_.succeed = false;
  util::Status status = Request(*detector, true, 1000000);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "Failed detection in selfie mode.");

  script_.succeed = true;
  script_.result = TwoFaces();
  // Index 3 exceeds the first face's three landmarks, so the conversion fails with kInternal.
  script_.sets = {{1, {3}}};  // beyond the first face's three landmarks
  status = Request(*detector, true, 1000000);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
}

TEST_F(SelfieRoadTest, ModelsAreReadOncePerFileAndRetriedAfterAFailure) {
  ScopedFaceDetectorComponentFactories scoped(factories_);
  const std::string empty_dir = NewDirectory();
  UseDirectory(empty_dir);
  const util::Status missing = FaceDetector::CreateFromOptions(options_).status();
  EXPECT_EQ(missing.code(), absl::StatusCode::kInternal);
  // A missing model file fails creation with kInternal and a message naming the path.
  EXPECT_THAT(missing.message(), HasSubstr(file::JoinPath(empty_dir, "corvadeface.tfl")));
  WriteModel(empty_dir, "corvadeface.tfl", "late");
  // The failed read was not kept, so a later creation reads the file once it exists.
  EXPECT_NE(Create(), nullptr) << "a later creation loads it";

  UseDirectory(dir_);
  ASSERT_NE(Create(), nullptr);
  // Contents read from a path are reused, so the changed file is not read. The second creation
  // repeats the earlier text.
  WriteModel(dir_, "corvadeface.tfl", "changed");  // not read again
  ASSERT_NE(Create(), nullptr);
  // Bytes given in the descriptor are used in place of the file.
  options_.mutable_corvade_face_config()->mutable_selfie_model()->set_model_bytes("given");
  ASSERT_NE(Create(), nullptr);
  EXPECT_THAT(script_.selfie_models,
              ElementsAre("late", "selfie in " + dir_, "selfie in " + dir_, "given"));
}

TEST_F(SelfieRoadTest, ContoursUseBothModels) {
  ScopedFaceDetectorComponentFactories scoped(factories_);
  options_.set_landmark_type(CONTOUR_LANDMARKS);
  ASSERT_NE(Create(), nullptr);
  options_.set_prominent_face_only(true);
  ASSERT_NE(Create(), nullptr);
  // Without prominent_face_only the contour detector allows 5 faces, and with it 1.
  EXPECT_THAT(script_.max_faces, ElementsAre(5, 1));
  EXPECT_THAT(script_.contour_models, ElementsAre("contours in " + dir_, "contours in " + dir_));
  EXPECT_THAT(script_.selfie_models, ElementsAre("selfie in " + dir_, "selfie in " + dir_));

  // Both descriptors are required, also without contours.
  options_.set_landmark_type(NO_LANDMARK);
  // With the contour descriptor cleared, creation is refused even though no contours are asked
  // for.
  options_.mutable_corvade_face_config()->clear_contour_model();
  EXPECT_EQ(FaceDetector::CreateFromOptions(options_).status().message(),
            "Model bytes or path must be provided.");

  // A factory that makes nothing.
  FaceDetectorComponentFactories failing = factories_;
  // A contour factory that returns null makes creation fail with kInternal.
  failing.contours = [](absl::Span<const char>, absl::Span<const char>, int) {
    return std::unique_ptr<research::stelbrin::api::FaceDetector>();
  };
  ScopedFaceDetectorComponentFactories scoped_failing(failing);
  UseDirectory(dir_);
  options_.set_landmark_type(CONTOUR_LANDMARKS);
  EXPECT_EQ(FaceDetector::CreateFromOptions(options_).status().code(),
            absl::StatusCode::kInternal);
}

TEST_F(SelfieRoadTest, LandmarksRunUprightAndComeBack) {
  script_.result = TwoFaces();
  std::vector<std::array<int, 2>> sizes;
  // The scripted landmarker records each image size it receives.
  factories_.landmarker = [&sizes](const human_sensing::FaceSdkLandmarkerOptions&)
      -> util::StatusOr<std::unique_ptr<FaceLandmarker>> {
    return std::unique_ptr<FaceLandmarker>(new ScriptedLandmarker(&sizes));
  };
  ScopedFaceDetectorComponentFactories scoped(factories_);
  options_.set_landmark_type(ALL_LANDMARKS);
  for (ModelDescriptor* module : {options_.mutable_landmarker_config()->mutable_landmarker_module(),
                                  options_.mutable_landmarker_config()->mutable_left_eye_closed_module(),
                                  options_.mutable_landmarker_config()->mutable_right_eye_closed_module(),
                                  options_.mutable_landmarker_config()->mutable_joy_module()}) {
    module->set_model_dir(dir_);
  }
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  FaceDetectionResult result;
  ASSERT_TRUE(Request(*detector, true, 1000000, ROTATION_90, 200, 100, &result).ok());
  // The stored 200 x 100 frame with ROTATION_90 reaches the landmarker upright as 100 x 200.
  EXPECT_THAT(sizes, ElementsAre(std::array<int, 2>{100, 200}));
  ASSERT_EQ(result.faces().face_size(), 2);
  EXPECT_EQ(result.faces().face(0).attribute(0).name(), "joy");
  // Boxes stay in the frame's stored pixels: the same {20, 20, 100, 60} as the unrotated case.
  EXPECT_EQ(BoxOf(result.faces().face(0)), (std::vector<float>{20, 20, 100, 60}));
}

TEST_F(SsdRoadTest, SelfieOnlyRequestsAreRefusedOnTheSsdFamily) {
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);
  const std::vector<uint8_t> pixels(16, 0);
  const std::unique_ptr<FrameBuffer> frame = FrameBuffer::Create(
      {{pixels.data(), {4, 1}}}, {4, 4}, Format::kGRAY, Orientation::kTopLeft, absl::Now());
  FaceDetectionResult result;
  // The selfie-only entry point refuses an SSD-family detector with kFailedPrecondition.
  EXPECT_EQ(detector->CorvadeFaceDetectImage(frame.get(), &result).code(),
            absl::StatusCode::kFailedPrecondition);
}

TEST_F(SelfieRoadTest, ADetectorThatCannotBeMadeNamesItsModels) {
  // The default factories on models that are none.
  util::Status status = FaceDetector::CreateFromOptions(options_).status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  // With the default factories the text model files cannot make a detector. The message names the
  // file the model came from.
  EXPECT_EQ(status.message(), "Failed to create the selfie detector from its model " +
                                  file::JoinPath(dir_, "corvadeface.tfl") + ".");
  options_.set_landmark_type(CONTOUR_LANDMARKS);
  status = FaceDetector::CreateFromOptions(options_).status();
  EXPECT_EQ(status.message(), "Failed to create the contour detector from its models " +
                                  file::JoinPath(dir_, "contours.tfl") + " and " +
                                  file::JoinPath(dir_, "corvadeface.tfl") + ".");
  options_.mutable_corvade_face_config()->mutable_selfie_model()->set_model_bytes("selfie");
  status = FaceDetector::CreateFromOptions(options_).status();
  // A model given as bytes is named "the given bytes" instead of a path.
  EXPECT_EQ(status.message(), "Failed to create the contour detector from its models " +
                                  file::JoinPath(dir_, "contours.tfl") + " and the given bytes.");
}

TEST_F(SelfieRoadTest, TheDefaultFactoriesBuildTheSelfieDetector) {
  namespace selfie_testing = research::stelbrin::api::testing;
  research::stelbrin::api::fb::FaceDetectorMetadataT metadata =
      selfie_testing::BrightCellMetadata({{64, 64}});
  metadata.contour_sets.push_back(selfie_testing::MakeContourSet(16, 0, 2));
  WriteModel(dir_, "corvadeface.tfl", selfie_testing::BuildBrightCellModel(metadata));
  // A fresh directory, so no earlier read of this path is reused and the model just built is the
  // one loaded.
  const std::string other = NewDirectory();  // a directory not read before
  WriteModel(other, "corvadeface.tfl", selfie_testing::BuildBrightCellModel(metadata));
  UseDirectory(other);
  // Contours come from dir_ while the selfie model comes from other. No contours are requested, so
  // the contour detector is not built.
  options_.mutable_corvade_face_config()->mutable_contour_model()->set_model_dir(dir_);
  std::unique_ptr<FaceDetector> detector = Create();
  ASSERT_NE(detector, nullptr);

  std::vector<uint8_t> rgb(64 * 64 * 3, 0);
  // The bright cell spans x 32 to 47 and y 16 to 31, so the box is expected at {32, 16, 48, 32}.
  for (int y = 16; y < 32; ++y) {
    for (int x = 32; x < 48; ++x) std::fill_n(&rgb[(y * 64 + x) * 3], 3, 255);
  }
  FaceDetectionResult result;
  ASSERT_TRUE(detector->DetectImage(rgb.data(), Metadata(64, 64, RGB), &result).ok());
  ASSERT_EQ(result.faces().face_size(), 1);
  EXPECT_THAT(BoxOf(result.faces().face(0)),
              Pointwise(FloatNear(1e-3), std::vector<float>{32, 16, 48, 32}));
  ASSERT_EQ(result.faces().face(0).ExtensionSize(contour), 1);
  // The one contour set in the model metadata gives one contour and two landmarks.
  EXPECT_EQ(result.faces().face(0).landmark_size(), 2);
}

}  // namespace
}  // namespace sarvell
