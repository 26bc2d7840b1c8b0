/*
 * Wraps a sarvell::FaceDetector engine behind a dictionary of options. initWithOptions turns the
 * dictionary into engine options, pointing every model at one resource directory, creates the
 * engine and logs how long creation took. Image, sample buffer and pixel buffer requests turn
 * their input into bytes with a colour space, then the byte-buffer featuresInBuffer builds the
 * image metadata, runs DetectImage or DetectFrame under engine_mutex_, and turns each engine face
 * into a TESSELOx_VNTFaceFeature. detector_options_, fixed at creation, decides which landmarks,
 * classifications and tracking IDs are copied; per-call options give only the orientation.
 */
#include "api/vnt_face_detector.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <utility>

#include "platform/host/host.h"

namespace {

using ::human_sensing::Face;

// The same text is logged and carried by the exception, so callers see it in the failure message.
constexpr char kMissingResources[] =
    "Failed to locate required resources. Please verify the resources bundle is imported.";

// The returned pointer points into the dictionary and is valid only while that dictionary lives
// unchanged.
const platform::Number* Find(const platform::Dictionary& options, const char* key) {
  const auto found = options.find(key);
  return found == options.end() ? nullptr : &found->second;
}

int64_t IntegerOr(const platform::Dictionary& options, const char* key, int64_t absent) {
  const platform::Number* number = Find(options, key);
  return number == nullptr ? absent : number->integerValue();
}

// True whenever stat succeeds for the path.
bool DirectoryExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The directory of the running program; empty when it cannot be read.
std::string ProgramDirectory() {
  char path[PATH_MAX];
  // readlink does not add a terminating NUL, so the returned length bounds the string; a length
  // that fills the whole buffer may be truncated and is rejected.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof(path))) return "";
  const std::string program(path, static_cast<size_t>(length));
  // Cuts at the last slash: "/a/b/tool" gives "/a/b".
  return program.substr(0, program.rfind('/'));
}

// A length in pixels given as a double, truncated and kept within int.
int TruncatedSize(double value) {
  // Written as !(value > 0), this returns 0 for NaN as well as for zero and negatives; 639.9
  // truncates to 639 and anything at or above INT_MAX is clamped.
  if (!(value > 0)) return 0;
  if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

}  // namespace

// ---- Creation ----

std::shared_ptr<TESSELOx_VNTFaceDetector> TESSELOx_VNTFaceDetector::detector(
    const platform::Dictionary& options, std::string* failure) {
  return initWithOptions(options, failure);
}

std::shared_ptr<TESSELOx_VNTFaceDetector> TESSELOx_VNTFaceDetector::initWithOptions(
    const platform::Dictionary& options, std::string* failure) {
  // The logger is set up before the engine is tried, so creation is logged whether it succeeds or
  // fails.
  std::shared_ptr<TESSELOx_VNTFaceDetector> detector(new TESSELOx_VNTFaceDetector());
  const absl::Time start = platform::Now();
  detector->detector_options_ = options;
  detector->logger_ = std::make_shared<TESSELOx_VNTLogger>();
  std::string error_message;
  // A failed status and any exception both end up in error_message; catch (...) keeps an unknown
  // exception from leaving this function.
  try {
    const sarvell::FaceDetectorOptions engine_options = clientOptionsFromDetectorOptions(options);
    util::StatusOr<std::unique_ptr<sarvell::FaceDetector>> engine =
        sarvell::FaceDetector::CreateFromOptions(engine_options);
    if (engine.ok()) {
      detector->face_detector_ = std::move(engine).value();
    } else {
      error_message = std::string(engine.status().message());
    }
  } catch (const platform::Exception& exception) {
    error_message = exception.description();
  } catch (...) {
    error_message = "Face SDK initialization exception.";
  }
  // start - Now() is negative, so its absolute value is taken before converting seconds to
  // milliseconds.
  const double elapsed_ms = std::fabs(absl::ToDoubleSeconds(start - platform::Now())) * 1000;
  detector->logger_->logFaceInitializationEventWithInitializeTime(elapsed_ms, error_message,
                                                                  options);
  // Success is judged by the engine pointer, not by the message, and a failure writes *failure
  // only when the caller gave one.
  if (detector->face_detector_ == nullptr) {
    // A status without a message still fails.
    if (failure != nullptr) {
      *failure = error_message.empty() ? "Face detector creation failed." : error_message;
    }
    return nullptr;
  }
  return detector;
}

std::string TESSELOx_VNTFaceDetector::programResourceDirectory() {
  const std::string program_directory = ProgramDirectory();
  if (program_directory.empty()) return "";
  const std::string directory = program_directory + "/" + FK_PROGRAM_MODEL_DIR;
  // The model directory named by FK_PROGRAM_MODEL_DIR sits next to the program; an empty string
  // means it was not found.
  return DirectoryExists(directory) ? directory : "";
}

std::string TESSELOx_VNTFaceDetector::installedResourceDirectory() {
  const std::string beside_program = programResourceDirectory();
  // A directory beside the program is preferred over the installed one; empty means neither
  // exists.
  if (!beside_program.empty()) return beside_program;
  return DirectoryExists(FK_INSTALLED_MODEL_DIR) ? FK_INSTALLED_MODEL_DIR : "";
}

sarvell::FaceDetectorOptions TESSELOx_VNTFaceDetector::clientOptionsFromDetectorOptions(
    const platform::Dictionary& options) {
  std::vector<std::string> paths =
      TESSELOx_VNTUtility::resourceSearchPaths(kVantorFaceDetectorResourcesBundle);
  // Search paths set for the bundle take priority; the installed directory is only tried when none
  // are set.
  if (paths.empty()) {
    const std::string installed = installedResourceDirectory();
    if (!installed.empty()) paths.push_back(installed);
  }
  // Only the first path is used: if it does not exist creation fails even when later paths do;
  // initWithOptions catches the exception and passes its description on as the failure.
  if (paths.empty() || !DirectoryExists(paths.front())) {
    TSQLog(TSQLoggerLevelError, 0, kMissingResources);
    throw platform::Exception("Unknown resources", kMissingResources);
  }
  const std::string& model_dir = paths.front();
  sarvell::FaceDetectorOptions engine;
  // All nine model descriptors share one directory.
  for (sarvell::ModelDescriptor* descriptor :
       {engine.mutable_face_ssd_config()->mutable_rgb_detector_model(),
        engine.mutable_face_ssd_config()->mutable_gray_detector_model(),
        engine.mutable_face_ssd_config()->mutable_tracker_model(),
        engine.mutable_corvade_face_config()->mutable_contour_model(),
        engine.mutable_corvade_face_config()->mutable_selfie_model(),
        engine.mutable_landmarker_config()->mutable_landmarker_module(),
        engine.mutable_landmarker_config()->mutable_left_eye_closed_module(),
        engine.mutable_landmarker_config()->mutable_right_eye_closed_module(),
        engine.mutable_landmarker_config()->mutable_joy_module()}) {
    descriptor->set_model_dir(model_dir);
  }
  // Each reader is given the engine's current value as its default, so a key missing from the
  // dictionary leaves the engine default in place.
  engine.set_mode_type(modeTypeFromOptions(options, engine.mode_type()));
  engine.set_landmark_type(landmarkTypeFromOptions(options, engine.landmark_type()));
  engine.set_tracking_enabled(trackingEnabledFromOptions(options));
  engine.set_classification_type(
      classificationTypeFromOptions(options, engine.classification_type()));
  engine.set_min_face_width_proportion(
      minimumFaceWidthProportionFromOptions(options, engine.min_face_width_proportion()));
  engine.set_roll_tolerance(rollToleranceFromOptions(options, engine.roll_tolerance()));
  engine.set_min_confidence(minConfidenceThresholdFromOptions(options, engine.min_confidence()));
  engine.set_prominent_face_only(
      prominentFaceOnlyFromOptions(options, engine.prominent_face_only()));
  return engine;
}

// ---- Option readers ----

sarvell::ModeType TESSELOx_VNTFaceDetector::modeTypeFromOptions(
    const platform::Dictionary& options, sarvell::ModeType default_value) {
  const platform::Number* mode = Find(options, TESSELOx_VNTDetectorFaceMode);
  if (mode == nullptr) return default_value;
  // 202 selects SELFIE and 201 ACCURATE; any other value that is present gives FAST, and only a
  // missing key keeps the default.
  switch (mode->integerValue()) {
    case 202:
      return sarvell::SELFIE;
    case 201:
      return sarvell::ACCURATE;
    default:
      return sarvell::FAST;
  }
}

sarvell::LandmarkType TESSELOx_VNTFaceDetector::landmarkTypeFromOptions(
    const platform::Dictionary& options, sarvell::LandmarkType default_value) {
  // Bit 2 is tested first, so 6 (bits 2 and 4) gives ALL_LANDMARKS; a missing key reads as 0 and
  // keeps the default.
  const int64_t bits = IntegerOr(options, TESSELOx_VNTDetectorFaceLandmarkType, 0);
  if (bits & 2) return sarvell::ALL_LANDMARKS;
  if (bits & 4) return sarvell::CONTOUR_LANDMARKS;
  return default_value;
}

sarvell::ClassificationType TESSELOx_VNTFaceDetector::classificationTypeFromOptions(
    const platform::Dictionary& options, sarvell::ClassificationType default_value) {
  // Only bit 2 counts: 1 or a missing key keeps the default.
  if (IntegerOr(options, TESSELOx_VNTDetectorFaceClassificationType, 0) & 2) {
    return sarvell::ALL_CLASSIFICATIONS;
  }
  return default_value;
}

float TESSELOx_VNTFaceDetector::minimumFaceWidthProportionFromOptions(
    const platform::Dictionary& options, float default_value) {
  const platform::Number* size = Find(options, TESSELOx_VNTDetectorFaceMinSize);
  // Values at or below single-precision epsilon, such as 0 or anything negative, keep the default;
  // 0.05 is used as is.
  if (size != nullptr && size->floatValue() > 1.1920929e-07f) return size->floatValue();
  return default_value;
}

bool TESSELOx_VNTFaceDetector::trackingEnabledFromOptions(const platform::Dictionary& options) {
  const platform::Number* tracking = Find(options, TESSELOx_VNTDetectorFaceTrackingEnabled);
  // A missing key means tracking is off; unlike the other readers there is no default to fall back
  // on.
  return tracking != nullptr && tracking->boolValue();
}

bool TESSELOx_VNTFaceDetector::prominentFaceOnlyFromOptions(const platform::Dictionary& options,
                                                            bool default_value) {
  const platform::Number* prominent = Find(options, kVNTDetectorProminentFaceOnly);
  return prominent != nullptr ? prominent->boolValue() : default_value;
}

float TESSELOx_VNTFaceDetector::minConfidenceThresholdFromOptions(
    const platform::Dictionary& options, float default_value) {
  const platform::Number* confidence = Find(options, kVNTDetectorMinimumConfidence);
  // Zero is accepted; only negative values keep the default.
  if (confidence != nullptr && !(confidence->floatValue() < 0)) return confidence->floatValue();
  return default_value;
}

float TESSELOx_VNTFaceDetector::rollToleranceFromOptions(const platform::Dictionary& options,
                                                         float default_value) {
  const platform::Number* roll = Find(options, kVNTDetectorFaceRollAngleTolerance);
  // Zero is accepted; only negative values keep the default.
  if (roll != nullptr && !(roll->floatValue() < 0)) return roll->floatValue();
  return default_value;
}

sarvell::Rotation TESSELOx_VNTFaceDetector::rotationFromOptions(
    const platform::Dictionary& options) {
  // Orientations come in pairs with the same rotation: 3 and 4 give 180, 5 and 6 give 270, 7 and 8
  // give 90, and anything else, a missing key included, gives 0; the flip within each pair is set
  // separately when the metadata is built.
  switch (IntegerOr(options, TESSELOx_VNTDetectorImageOrientation, 0)) {
    case 3:
    case 4:
      return sarvell::ROTATION_180;
    case 5:
    case 6:
      return sarvell::ROTATION_270;
    case 7:
    case 8:
      return sarvell::ROTATION_90;
    default:
      return sarvell::ROTATION_0;
  }
}

// ---- Requests ----

std::optional<TESSELOx_VNTFaceFeatureArray> TESSELOx_VNTFaceDetector::featuresInImage(
    const CGImage& image, const platform::Dictionary& options, std::string* failure) {
  const absl::Time start = platform::Now();
  const int color_model = image.colorSpaceModel();
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  sarvell::ColorSpace color_space;
  // Only the RGB colour model keeps colour; every other model is converted to gray.
  if (color_model == kCGColorSpaceModelRGB) {
    pixels = TESSELOx_VNTUtility::rgbPixelDataFromImage(image, 1, &width, &height, true);
    color_space = sarvell::RGB;
  } else {
    pixels = TESSELOx_VNTUtility::grayPixelData(image, 1, &width, &height);
    color_space = sarvell::GRAY;
  }
  // width and height are filled by the conversion above; from_image true sends the request to
  // DetectImage.
  return featuresInBuffer(pixels.data(), width, height, color_model, options, start, true,
                          color_space, failure);
}

std::optional<TESSELOx_VNTFaceFeatureArray> TESSELOx_VNTFaceDetector::featuresInBuffer(
    const CMSampleBuffer& sample_buffer, const platform::Dictionary& options,
    std::string* failure) {
  // A sample buffer without an image fails before any timing or logging.
  if (sample_buffer.imageBuffer() == nullptr) {
    if (failure != nullptr) *failure = "The sample buffer holds no image.";
    return std::nullopt;
  }
  return featuresInPixelBuffer(*sample_buffer.imageBuffer(), options, failure);
}

std::optional<TESSELOx_VNTFaceFeatureArray> TESSELOx_VNTFaceDetector::featuresInPixelBuffer(
    const CVPixelBuffer& pixel_buffer, const platform::Dictionary& options,
    std::string* failure) {
  const absl::Time start = platform::Now();
  const OSType format = pixel_buffer.pixelFormatType();
  std::vector<uint8_t> pixels;
  int color_model;
  sarvell::ColorSpace color_space;
  if (format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange ||
      format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange) {
    // The choice uses detector_options_ from creation, not the per-call options: in selfie mode
    // YCbCr frames are converted to RGBA, and otherwise only their gray plane is kept.
    if (modeTypeFromOptions(detector_options_, sarvell::FAST) == sarvell::SELFIE) {
      pixels = TESSELOx_VNTUtility::pixelBufferYCbCrTo32RGBA(pixel_buffer);
      color_model = kCGColorSpaceModelRGB;
      color_space = sarvell::RGBA;
    } else {
      pixels = TESSELOx_VNTUtility::grayPixelDataFromYCbCr(pixel_buffer);
      color_model = kCGColorSpaceModelMonochrome;
      color_space = sarvell::GRAY;
    }
  } else if (format == kCVPixelFormatType_32BGRA) {
    pixels = TESSELOx_VNTUtility::pixelBuffer32BGRATo32RGBA(pixel_buffer);
    color_model = kCGColorSpaceModelRGB;
    color_space = sarvell::RGBA;
  } else {
    // Any other format goes through a CGImage and featuresInImage, which restarts the timing and
    // uses DetectImage instead of DetectFrame.
    const std::shared_ptr<CGImage> image = TESSELOx_VNTUtility::pixelBufferTo32RGBA(pixel_buffer);
    if (image == nullptr) {
      if (failure != nullptr) *failure = "The pixel buffer's format is not supported.";
      return std::nullopt;
    }
    return featuresInImage(*image, options, failure);
  }
  // Pixel buffers use DetectFrame (from_image false).
  return featuresInBuffer(pixels.data(), pixel_buffer.width(), pixel_buffer.height(), color_model,
                          options, start, false, color_space, failure);
}

std::optional<TESSELOx_VNTFaceFeatureArray> TESSELOx_VNTFaceDetector::featuresInBuffer(
    const uint8_t* bytes, double width, double height, int color_model,
    const platform::Dictionary& runtime_options, absl::Time start_date, bool from_image,
    sarvell::ColorSpace color_space, std::string* failure) {
  // Returning here skips the analytics event that every engine call below produces.
  if (face_detector_ == nullptr) {
    if (failure != nullptr) *failure = "The face detector has no engine.";
    return std::nullopt;
  }
  sarvell::ImageMetadata metadata;
  metadata.set_width(TruncatedSize(width));
  metadata.set_height(TruncatedSize(height));
  metadata.set_color_space(color_space);
  metadata.set_rotation(rotationFromOptions(runtime_options));
  metadata.set_horizontal_flip(TESSELOx_VNTUtility::isHorizontallyFlipped(
      static_cast<int>(IntegerOr(runtime_options, TESSELOx_VNTDetectorImageOrientation, 0))));
  // The engine gets the request's start time as its timestamp, in microseconds.
  metadata.set_timestamp_us(absl::ToUnixMicros(start_date));

  std::optional<TESSELOx_VNTFaceFeatureArray> features;
  std::string error_message;
  try {
    sarvell::FaceDetectionResult result;
    util::Status status;
    {
      // The lock covers only the engine call, so byte conversion and face conversion can run at
      // the same time on several threads.
      std::lock_guard<std::mutex> lock(engine_mutex_);
      status = from_image ? face_detector_->DetectImage(bytes, metadata, &result)
                          : face_detector_->DetectFrame(bytes, metadata, &result);
    }
    if (status.ok()) {
      // The array is created before the loop, so a success with no faces returns an empty array,
      // while a failure returns nullopt.
      features.emplace();
      features->reserve(result.faces().face_size());
      for (const Face& face : result.faces().face()) {
        features->push_back(faceFeatureFromFace(face));
      }
    } else {
      error_message = std::string(status.message());
    }
  } catch (const platform::Exception& exception) {
    error_message = exception.description();
  } catch (...) {
    error_message = "Face detection exception.";
  }
  // A failure is logged with zero faces; otherwise the first face's bounds are logged with the
  // count.
  const size_t count = features.has_value() ? features->size() : 0;
  logger_->logFaceImageAnalysisEvent(
      CGSize{static_cast<double>(metadata.width()), static_cast<double>(metadata.height())},
      color_model, start_date, platform::Now(), count, error_message, false,
      count > 0 ? (*features)[0]->bounds() : CGRectZero);
  // *failure is written only on failure; on success it is left as the caller had it.
  if (!features.has_value() && failure != nullptr) {
    *failure = error_message.empty() ? "Face detection failed." : error_message;
  }
  return features;
}

std::shared_ptr<TESSELOx_VNTFaceFeature> TESSELOx_VNTFaceDetector::faceFeatureFromFace(
    const Face& face) const {
  // Missing keys default to no classification and no landmark here, so nothing extra is copied
  // unless it was requested at creation.
  const sarvell::ClassificationType classification =
      classificationTypeFromOptions(detector_options_, sarvell::NO_CLASSIFICATION);
  const sarvell::LandmarkType landmarks =
      landmarkTypeFromOptions(detector_options_, sarvell::NO_LANDMARK);
  auto feature = std::make_shared<TESSELOx_VNTFaceFeature>();
  const Face::BoundingBox& box = face.bounding_box();
  // The rect is set only when all four corners are present; standardising flips reversed corners,
  // e.g. x1 = 10, x2 = 4 gives origin 4 and width 6.
  if (face.has_bounding_box() && box.has_x1() && box.has_y1() && box.has_x2() && box.has_y2()) {
    feature->setFaceRect(CGRectStandardize(
        CGRectMake(box.x1(), box.y1(), box.x2() - box.x1(), box.y2() - box.y1())));
  }
  if (face.has_pan()) feature->setPan(face.pan());
  if (face.has_roll()) feature->setRoll(face.roll());
  if (face.has_tilt()) feature->setTilt(face.tilt());
  // Tracking IDs are copied only when tracking was enabled at creation.
  if (trackingEnabledFromOptions(detector_options_) && face.has_tracking_id()) {
    feature->setFaceId(face.tracking_id());
  }
  // Landmarks are copied only with ALL_LANDMARKS; types missing from the switch are dropped.
  if (landmarks == sarvell::ALL_LANDMARKS) {
    for (const Face::Landmark& landmark : face.landmark()) {
      const CGPoint point = CGPointMake(landmark.x(), landmark.y());
      switch (landmark.type()) {
        case Face::Landmark::LEFT_EYE:
          feature->setLeftEyePoint(point);
          break;
        case Face::Landmark::RIGHT_EYE:
          feature->setRightEyePoint(point);
          break;
        case Face::Landmark::NOSE_TIP:
          feature->setNoseBasePoint(point);
          break;
        case Face::Landmark::LOWER_LIP:
          feature->setBottomMouthPoint(point);
          break;
        case Face::Landmark::MOUTH_LEFT:
          feature->setLeftMouthPoint(point);
          break;
        case Face::Landmark::MOUTH_RIGHT:
          feature->setRightMouthPoint(point);
          break;
        case Face::Landmark::MOUTH_CENTER:
          feature->setMouthPoint(point);
          break;
        case Face::Landmark::LEFT_CHEEK_CENTER:
          feature->setLeftCheekPoint(point);
          break;
        case Face::Landmark::RIGHT_CHEEK_CENTER:
          feature->setRightCheekPoint(point);
          break;
        case Face::Landmark::LEFT_EAR_TRAGION:
          feature->setLeftEarPoint(point);
          break;
        case Face::Landmark::RIGHT_EAR_TRAGION:
          feature->setRightEarPoint(point);
          break;
        default:
          break;
      }
    }
  }
  if (classification == sarvell::ALL_CLASSIFICATIONS) {
    for (const Face::Attribute& attribute : face.attribute()) {
      // Attributes are matched by name and any others are ignored; closed probabilities are stored
      // as they are, and TSQFace turns them into open ones.
      if (attribute.name() == "joy") {
        feature->setJoyProbability(attribute.value());
      } else if (attribute.name() == "left_eye_closed") {
        feature->setLeftEyeClosedProbability(attribute.value());
      } else if (attribute.name() == "right_eye_closed") {
        feature->setRightEyeClosedProbability(attribute.value());
      }
    }
  }
  const int contours = face.ExtensionSize(sarvell::contour);
  // Contours are copied only with CONTOUR_LANDMARKS; every contour extension is folded into one
  // TESSELOx_VNTFaceContour whose points are tagged with their contour's type.
  if (landmarks == sarvell::CONTOUR_LANDMARKS && contours > 0) {
    auto face_contour = std::make_shared<TESSELOx_VNTFaceContour>();
    for (int i = 0; i < contours; ++i) {
      const sarvell::Contour& contour = face.GetExtension(sarvell::contour, i);
      for (const sarvell::Contour::Marker& marker : contour.marker()) {
        face_contour->addContourPoint(marker.x(), marker.y(), contour.type());
      }
    }
    feature->setFaceContour(std::move(face_contour));
  }
  return feature;
}
