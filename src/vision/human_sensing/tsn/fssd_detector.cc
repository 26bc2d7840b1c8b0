/*
 * Adapts the SSD face detector client to the staged Detector interface. The constructor parses the
 * client options out of the configuration, resolves the model and anchors names against
 * --fssd_models_path and scales the reference landmarks to unit spread. When the options name a
 * model, it also creates and owns a client; otherwise AttachClient supplies one that the caller
 * keeps. Detect crops the region, runs the client into a separate record, and PlaceFace shifts
 * each face by the crop origin and gives it depths. The setters go through ChangeLimits, which
 * keeps the client and options_ in step.
 */
#include "vision/human_sensing/tsn/fssd_detector.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "file/base/path.h"
#include "vision/human_sensing/tsn/pose_matrix.h"

// Read only during Initialize, so a change affects only detectors made afterwards; when the flag
// is empty, relative names stay relative.
ABSL_FLAG(std::string, fssd_models_path, "",
          "Directory of the model and anchors files that the options of the "
          "SSD-backed staged detector name (the names must stay inside it)");

namespace human_sensing {
namespace tsn {
namespace {

using regular_tflite::FaceDetectorTfliteClient;

// A size or count as an unsigned 32-bit option: rounded to nearest (ties to
// even) or truncated, clamped to 0 .. 2^32 - 1. Negative values and NaN give
// `otherwise`.
uint32_t ToOptionValue(float value, bool round, uint32_t otherwise) {
  // Written as a negated comparison so that NaN, which fails every comparison, falls to
  // `otherwise` along with negative values.
  if (!(value >= 0)) return otherwise;
  const double whole = round ? std::rint(static_cast<double>(value))
                             : std::trunc(static_cast<double>(value));
  // The uint32 maximum is exact as a double. For example, 5e9 clamps to it, while 10.7 gives 11
  // when rounded and 10 when truncated, and 80.5 rounds (ties to even) to 80.
  constexpr double kLargest = std::numeric_limits<uint32_t>::max();
  return whole >= kLargest ? std::numeric_limits<uint32_t>::max()
                           : static_cast<uint32_t>(whole);
}

// Used as a maximum eye distance meaning no limit; a negative or NaN maximum turns into this
// value.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

// A client is created only when the options carry a model, either as a file name or as inline
// bytes.
bool NamesModel(const FaceDetectorClientOptions& options) {
  return !options.model_file().empty() || !options.model_bytes().empty();
}

// The limits that SetDetectionLimits reads, without the model bytes.
FaceDetectorClientOptions LimitsOf(const FaceDetectorClientOptions& options) {
  // A fresh message, so model file, bytes, anchors and score threshold are all left unset in the
  // copy.
  FaceDetectorClientOptions limits;
  limits.set_max_detections(options.max_detections());
  limits.set_iou_threshold(options.iou_threshold());
  limits.set_min_eye_distance(options.min_eye_distance());
  limits.set_max_eye_distance(options.max_eye_distance());
  limits.set_roll_tolerance(options.roll_tolerance());
  return limits;
}

// Root mean square distance of the points' x and y from their mean; 0 for
// no points.
template <typename Points>
float Spread(const Points& points) {
  // Returning early avoids dividing by a zero count.
  if (points.empty()) return 0;
  float mean_x = 0, mean_y = 0;
  for (const auto& p : points) {
    mean_x += p.x;
    mean_y += p.y;
  }
  const float n = static_cast<float>(points.size());
  mean_x /= n;
  mean_y /= n;
  float sum = 0;
  for (const auto& p : points) {
    sum += (p.x - mean_x) * (p.x - mean_x) + (p.y - mean_y) * (p.y - mean_y);
  }
  // For example, points (-1, 0) and (1, 0) have mean (0, 0) and a sum of 2, so the spread is
  // sqrt(2 / 2) = 1.
  return std::sqrt(sum / n);
}

}  // namespace

FssdDetector::FssdDetector(const DetectorProto& config, absl::string_view model_name)
    : Detector(config, model_name) {
  // The base Detector constructor may already have failed; that status is kept as it is.
  if (!init_status_.ok()) return;
  init_status_ = Initialize(config);
  // A configuration without a model is valid: the detector then has no client until AttachClient
  // is called.
  if (!init_status_.ok() || !NamesModel(options_)) return;
  // Detect hands the client gray images: the model must take one channel.
  auto client = FaceDetectorTfliteClient::CreateFromOptions(options_, 1);
  // The client's status code is kept and its message is prefixed.
  if (!client.ok()) {
    init_status_ = util::Status(
        client.status().code(),
        absl::StrCat("Failed to create TfLite client: ", client.status().message()));
    return;
  }
  // The owned pointer keeps the client alive, while fssd_client_ is the pointer every call uses,
  // whether the client is owned or attached.
  owned_client_ = *std::move(client);
  fssd_client_ = owned_client_.get();
}

FssdDetector::~FssdDetector() = default;

util::Status FssdDetector::Initialize(const DetectorProto& config) {
  // Parsing replaces the whole of options_, so the eye distances must be set after this step to
  // take effect.
  if (!options_.ParseFromString(config.fssd_options())) {
    return util::InvalidArgumentError(
        "fssd_options is not a serialized FaceDetectorClientOptions message");
  }
  // Distances from the configuration are truncated: 10.7 gives 10, and a negative maximum gives
  // kNoLimit.
  options_.set_min_eye_distance(ToOptionValue(config.min_eye_distance(), false, 0));
  options_.set_max_eye_distance(ToOptionValue(config.max_eye_distance(), false, kNoLimit));
  // Only a maximum in [0, 1), such as 0.5, truncates to 0.
  if (options_.max_eye_distance() == 0) {
    return util::InvalidArgumentError(absl::StrCat(
        "max_eye_distance must be at least one pixel, not ", config.max_eye_distance()));
  }
  // Written as a negated conjunction so that a NaN threshold is refused as well.
  if (!(options_.score_threshold() >= 0 && options_.score_threshold() <= 1)) {
    return util::InvalidArgumentError(absl::StrCat(
        "score_threshold must lie in [0, 1], not ", options_.score_threshold()));
  }

  // Configuration files name the model and the anchors inside the models
  // directory, never elsewhere.
  const std::string models_path = absl::GetFlag(FLAGS_fssd_models_path);
  // Each non-empty name is checked and then rewritten in place with the directory prefix, so
  // options_ and the client both see the resolved path.
  for (std::string* name : {options_.mutable_model_file(), options_.mutable_anchors_file()}) {
    if (name->empty()) continue;
    if (!file::IsNameInsideDirectory(*name)) {
      return util::InvalidArgumentError(absl::StrCat("The file name '", *name,
                                                     "' leaves the models directory '",
                                                     models_path, "'."));
    }
    *name = file::JoinPath(models_path, *name);
  }

  if (config.has_sensitivity_calibration()) {
    // Create fails, for example when the key and value counts differ, before anything is stored.
    auto calibration = LinearInterpolation::Create(config.sensitivity_calibration());
    if (!calibration.ok()) return calibration.status();
    calibration_.emplace(*std::move(calibration));
    SetSensitivity(0.0f);
  }

  // Reference landmarks are kept in configuration order, and PlaceFace pairs them by index with
  // the client's keypoints.
  for (const Face_Landmark& landmark : config.ref_landmark()) {
    reference_points_.push_back(Vector3D<float>{landmark.x(), landmark.y(), landmark.z()});
  }
  const float spread = Spread(reference_points_);
  // A zero, infinite or NaN spread leaves the points unscaled; otherwise a spread of 2, say,
  // halves every coordinate, z included.
  if (spread > 0 && std::isfinite(spread)) {
    const float inverse = 1.0f / spread;
    for (Vector3D<float>& p : reference_points_) {
      p.x *= inverse;
      p.y *= inverse;
      p.z *= inverse;
    }
  }
  return util::OkStatus();
}

void FssdDetector::AttachClient(FaceDetectorTfliteClient* client) {
  // An owned client and its model are dropped, so options_ no longer names a model; an attached
  // client is never deleted.
  if (NamesModel(options_)) {
    options_.clear_model_file();
    options_.clear_model_bytes();
    owned_client_.reset();
  }
  fssd_client_ = client;
  // Attaching null leaves the detector without a client, and Detect then only logs.
  if (client == nullptr) return;
  // Both were checked when the detector was made.
  const util::Status limits = client->SetDetectionLimits(LimitsOf(options_));
  const util::Status threshold = client->SetScoreThreshold(options_.score_threshold());
  if (!limits.ok() || !threshold.ok()) {
    LOG(ERROR) << "The attached client refused the detector's settings: " << limits << ", "
               << threshold;
  }
  // Runs after SetScoreThreshold, so a calibration, when present, replaces the configured
  // threshold.
  SetSensitivity(0.0f);
}

void FssdDetector::Detect(const ByteImage& image, const Face_BoundingBox* region,
                          const std::vector<Face_BoundingBox>*, Faces* faces,
                          DetectorContext* context) const {
  if (fssd_client_ == nullptr) {
    LOG(ERROR) << "The SSD-backed detector has no client";
    return;
  }
  const ByteImage* input = &image;
  ResizableByteImage local_crop;
  float origin_x = 0, origin_y = 0;
  // Only a region that limits the search leads to a crop; otherwise the whole image is searched
  // and the origin stays at (0, 0).
  if (internal::LimitsSearch(region, image)) {
    // The context's scan image is reused across calls, while the local buffer lives only until
    // Detect returns.
    ResizableByteImage* crop = context != nullptr ? context->scan_image() : &local_crop;
    int x, y, width, height;
    if (!internal::RegionRectangle(*region, &x, &y, &width, &height) ||
        !ByteImage::Crop(image, x, y, width, height, crop)) {
      LOG(ERROR) << "The search region cannot be cut out of the image";
      return;
    }
    input = crop;
    // The crop's top-left corner in image coordinates, which may be negative (for example -48,
    // -32).
    origin_x = region->x1();
    origin_y = region->y1();
  }
  // The client's faces go to a record of their own, so that a failure adds
  // nothing.
  Faces found;
  const util::Status status =
      fssd_client_->Detect(input->Data(), input->Width(), input->Height(), &found);
  if (!status.ok()) {
    LOG(ERROR) << "fssd_client_->Detect(input_image->Data(), input_image->Width(), "
                  "input_image->Height(), faces) failed: "
               << status;
    return;
  }
  // Each face is placed first and then moved into `faces`.
  for (Face& face : *found.mutable_face()) {
    PlaceFace(origin_x, origin_y, &face);
    *faces->add_face() = std::move(face);
  }
}

void FssdDetector::PlaceFace(float origin_x, float origin_y, Face* face) const {
  if (face->has_bounding_box()) {
    Face_BoundingBox* box = face->mutable_bounding_box();
    box->set_x1(box->x1() + origin_x);
    box->set_y1(box->y1() + origin_y);
    box->set_x2(box->x2() + origin_x);
    box->set_y2(box->y2() + origin_y);
  }
  // Depths: the reference shape turned by the face's pose, scaled from the
  // spread of its turned x and y to the spread of the observed keypoints.
  const int n = std::min<int>(reference_points_.size(), face->landmark_size());
  absl::InlinedVector<Vector2D<float>, 6> observed;
  absl::InlinedVector<Vector2D<float>, 6> turned;
  absl::InlinedVector<float, 6> depths;
  // Built from the head angles the client reported for this face.
  const PoseMatrix pose(face->tilt(), face->pan(), face->roll(), kRollTiltPan);
  for (int i = 0; i < n; ++i) {
    observed.push_back(Vector2D<float>{face->landmark(i).x(), face->landmark(i).y()});
    const Vector3D<float> q = pose.Apply(reference_points_[i]);
    turned.push_back(Vector2D<float>{q.x, q.y});
    depths.push_back(q.z);
  }
  const float reference_spread = Spread(turned);
  // A zero turned spread, as with n of 0 or 1, gives no scale, so every z is left untouched.
  const bool with_depth = reference_spread > 0;
  // If the keypoints are the turned shape at 6 pixels per unit, the factor is 6, and the depths
  // come out in pixels.
  const float factor = with_depth ? Spread(observed) / reference_spread : 1.0f;
  for (int i = 0; i < face->landmark_size(); ++i) {
    Face_Landmark* landmark = face->mutable_landmark(i);
    landmark->set_x(landmark->x() + origin_x);
    landmark->set_y(landmark->y() + origin_y);
    if (!with_depth) continue;
    // Keypoints beyond n keep their own z, which is still multiplied by the factor.
    if (i < n) landmark->set_z(depths[i]);
    landmark->set_z(landmark->z() * factor);
  }
}

void FssdDetector::SetSensitivity(float sensitivity) {
  if (!calibration_.has_value() || fssd_client_ == nullptr) return;
  // The logistic of the calibrated value: c = 2 gives 1 / (1 + e^-2), about 0.8808, and c = 0
  // gives 0.5.
  const float threshold = 1.0f / (1.0f + std::exp(-calibration_->Map(sensitivity)));
  const util::Status status = fssd_client_->SetScoreThreshold(threshold);
  if (!status.ok()) LOG(ERROR) << "Sensitivity " << sensitivity << ": " << status;
}

void FssdDetector::SetQuality(float) {}

void FssdDetector::SetOutputRawConfidence(bool) {}

void FssdDetector::ChangeLimits(
    absl::FunctionRef<void(FaceDetectorClientOptions*)> change) {
  // Starts from the client's current limits when there is a client, so any field that `change`
  // leaves alone keeps the client's value.
  FaceDetectorClientOptions limits =
      LimitsOf(fssd_client_ != nullptr ? fssd_client_->options() : options_);
  change(&limits);
  if (fssd_client_ != nullptr) {
    // The client checks the new limits; if it refuses them, options_ is left unchanged as well.
    const util::Status status = fssd_client_->SetDetectionLimits(limits);
    if (!status.ok()) {
      LOG(ERROR) << "Detection limits refused: " << status;
      return;
    }
  } else if (limits.max_eye_distance() == 0) {
    LOG(ERROR) << "Detection limits refused: max_eye_distance must be positive";
    return;
  }
  // Only the three fields the setters change are copied back.
  options_.set_max_detections(limits.max_detections());
  options_.set_min_eye_distance(limits.min_eye_distance());
  options_.set_max_eye_distance(limits.max_eye_distance());
}

void FssdDetector::SetMaxDetections(float max_detections) {
  ChangeLimits([&](FaceDetectorClientOptions* limits) {
    // Rounded to nearest, so 3.6 gives 4; a negative value gives 0.
    limits->set_max_detections(ToOptionValue(max_detections, true, 0));
  });
}

void FssdDetector::SetMinEyeDistance(float distance) {
  ChangeLimits([&](FaceDetectorClientOptions* limits) {
    limits->set_min_eye_distance(ToOptionValue(distance, true, 0));
  });
}

void FssdDetector::SetMaxEyeDistance(float distance) {
  ChangeLimits([&](FaceDetectorClientOptions* limits) {
    // A negative value maps to kNoLimit, while 0.3 rounds to 0 and is then refused by
    // ChangeLimits.
    limits->set_max_eye_distance(ToOptionValue(distance, true, kNoLimit));
  });
}

float FssdDetector::ConvertConfidence(float confidence, float, float) const {
  return confidence;
}

}  // namespace tsn
}  // namespace human_sensing
