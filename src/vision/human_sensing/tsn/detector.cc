/*
 * A staged face detector: construction reads a DetectorProto, creates one Tracer per tracer config
 * through a name registry, groups Pruners by the stage they follow, and builds a sensitivity
 * calibration. Detect fills a DetectorContext with a pyramid of level images, scales and waypoint
 * lists, scans every level with the first tracer, lets each later tracer refine all levels and
 * runs each stage's pruners, then turns the surviving waypoints into Face messages. The context
 * holds every per-call buffer; Detect with no context uses the detector's own context_, so such
 * calls share its buffers.
 */
#include "vision/human_sensing/tsn/detector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/tsn/model_config.h"
#include "vision/human_sensing/tsn/pose_matrix.h"

namespace human_sensing {
namespace tsn {
namespace {

// Side in pixels of the face box of a candidate with log_scale 0.
constexpr double kUnitFaceSize = 28.0;
// The scan window is this many times the largest face it finds (20/7).
constexpr float kTileToFace = 2.857143f;
// A pyramid with more levels than this comes from no sane configuration
// (it would span 64 octaves at 4 levels per octave); such a search finds
// nothing rather than exhausting memory.
constexpr int64_t kMaxPyramidLevels = 256;

// Mathematical modulo (non-negative for positive m).
int64_t Modulo(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// 2^(level / scales_per_octave); level 3 at 2 per octave is 2^1.5, about 2.83.
float LevelScale(int64_t level, int scales_per_octave) {
  return std::exp2(static_cast<float>(level) / static_cast<float>(scales_per_octave));
}

// The product is formed in 64 bits and clamped, so a huge input size cannot overflow int32.
int32_t DoubledTileSize(int32_t input_size) {
  return static_cast<int32_t>(std::clamp<int64_t>(
      2 * static_cast<int64_t>(input_size), std::numeric_limits<int32_t>::min(),
      std::numeric_limits<int32_t>::max()));
}

// lrint of a float that fits an int, or false.
bool RoundToInt(float value, int* out) {
  // 2147483520 is 2^31 - 128, the largest float below 2^31; the next float, 2^31, would not fit an
  // int.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483520.0f) return false;
  *out = static_cast<int>(std::lrint(value));
  return true;
}

}  // namespace

namespace internal {

bool RegionRectangle(const Face_BoundingBox& region, int* x, int* y, int* width,
                     int* height) {
  // Width and height are rounded from the float differences rather than from the rounded corners:
  // x1 = 0.4, x2 = 10.6 gives x = 0, width lrint(10.2) = 10. A non-positive size fails.
  return RoundToInt(region.x1(), x) && RoundToInt(region.y1(), y) &&
         RoundToInt(region.x2() - region.x1(), width) &&
         RoundToInt(region.y2() - region.y1(), height) && *width > 0 && *height > 0;
}

// Returns true when the region should restrict the search. A region whose rectangle cannot be read
// still returns true, so BuildPyramid then fails and Detect reports nothing; one covering exactly
// the whole image returns false and is searched as if no region were given.
bool LimitsSearch(const Face_BoundingBox* region, const ByteImage& image) {
  if (region == nullptr) return false;
  int x, y, width, height;
  if (!RegionRectangle(*region, &x, &y, &width, &height)) return true;
  return !(x == 0 && y == 0 && width == image.Width() && height == image.Height());
}

}  // namespace internal

Detector::Detector(absl::string_view model_name) {
  // Any error from the default-model lookup, the config lookup or Initialize becomes init_status_.
  init_status_ = [&]() -> util::Status {
    std::string name(model_name);
    if (name.empty()) {
      ASSIGN_OR_RETURN(name, GetDefaultOrUniqueModel("PFFspeed_704"));
    }
    DetectorProto config;
    RETURN_IF_ERROR(GetModelConfig(name, &config));
    return Initialize(config, name);
  }();
  // After a failed initialization no stages remain, so Detect returns at once.
  if (!init_status_.ok()) {
    tracers_.clear();
    pruners_.clear();
  }
}

Detector::Detector(const DetectorProto& config, absl::string_view model_name) {
  init_status_ = Initialize(config, model_name);
  if (!init_status_.ok()) {
    tracers_.clear();
    pruners_.clear();
  }
}

Detector::~Detector() = default;

util::StatusOr<std::unique_ptr<Detector>> Detector::Create(absl::string_view model_name) {
  auto detector = std::make_unique<Detector>(model_name);
  // A failed construction yields its status instead of a detector.
  if (!detector->init_status().ok()) return detector->init_status();
  return detector;
}

util::StatusOr<std::unique_ptr<Detector>> Detector::Create(const DetectorProto& config,
                                                           absl::string_view model_name) {
  auto detector = std::make_unique<Detector>(config, model_name);
  if (!detector->init_status().ok()) return detector->init_status();
  return detector;
}

util::Status Detector::Initialize(const DetectorProto& config,
                                  absl::string_view model_name) {
  // A non-empty fssd_options returns success without storing the config or creating stages;
  // tracers_ stays empty and Detect does nothing.
  if (!config.fssd_options().empty()) return util::OkStatus();
  config_ = config;
  // The same holds for a configuration with no tracers.
  if (config_.tracer_size() == 0) return util::OkStatus();
  if (!(config_.scales_per_octave() > 0)) {
    return util::InvalidArgumentError(absl::StrCat(
        "scales_per_octave must be positive, not ", config_.scales_per_octave()));
  }
  // Written as !(x > 0), so a NaN distance is rejected too.
  if (!(config_.ref_eye_distance() > 0)) {
    return util::InvalidArgumentError(absl::StrCat(
        "ref_eye_distance must be positive, not ", config_.ref_eye_distance()));
  }

  TracerProto* first = config_.mutable_tracer(0);
  // Only the first tracer gets a default tile, twice its net's input: a 40 x 40 input gives an 80
  // x 80 tile.
  if (first->tile_width() == 0) {
    first->set_tile_width(DoubledTileSize(first->hms_net().input_width()));
    first->set_tile_height(DoubledTileSize(first->hms_net().input_height()));
  }
  const auto& tracer_registry =
      util_registration::internal::GetRegistry<TracerRegisterer::FactoryType>();
  for (int j = 0; j < config_.tracer_size(); ++j) {
    const TracerProto& tracer_config = config_.tracer(j);
    // Later stages are always HmsTracer; the first is TensorflowFirstStage when a TensorFlow model
    // is configured, otherwise HmsFirstStage.
    const char* name = j > 0 ? "HmsTracer"
                       : tracer_config.tensorflow_net().model().empty()
                           ? "HmsFirstStage"
                           : "TensorflowFirstStage";
    // Checked before CreateByNameOrDie, so an unregistered name comes back as a NotFound status.
    if (!tracer_registry.Contains(name)) {
      return util::NotFoundError(
          absl::StrCat("No detector stage is registered under the name ", name));
    }
    // Each factory receives the tracer's serialized config together with the model name.
    const std::string serialized = tracer_config.SerializeAsString();
    std::unique_ptr<Tracer> tracer(
        TracerRegisterer::CreateByNameOrDie(name, serialized, model_name));
    if (tracer == nullptr) {
      return util::InternalError(absl::StrCat("The stage factory ", name, " made no stage"));
    }
    tracers_.push_back(std::move(tracer));
  }

  // One pruner list per stage, possibly empty; several pruners on one stage run in config order.
  pruners_.resize(tracers_.size());
  for (const PrunerProto& pruner_config : config_.pruner()) {
    // Compared as unsigned, so that a negative stage fails too.
    if (static_cast<uint32_t>(pruner_config.stage_index()) >= pruners_.size()) {
      return util::InvalidArgumentError(absl::StrCat(
          "pruner_config.stage_index() < pruners_.size() (", pruner_config.stage_index(),
          " vs. ", pruners_.size(), "): a pruner names a stage that does not exist"));
    }
    ASSIGN_OR_RETURN(std::unique_ptr<Pruner> pruner, Pruner::Create(pruner_config));
    pruners_[pruner_config.stage_index()].push_back(std::move(pruner));
  }

  if (!config_.has_sensitivity_calibration()) {
    return util::InvalidArgumentError(
        "config_.has_sensitivity_calibration(): a staged detector needs a sensitivity "
        "calibration");
  }
  ASSIGN_OR_RETURN(LinearInterpolation calibration,
                   LinearInterpolation::Create(config_.sensitivity_calibration()));
  // The calibration must exist before SetSensitivity below, which maps through it.
  sensitivity_calibration_.emplace(std::move(calibration));

  // These setters run after the stages exist, so they reach every tracer and pruner; sensitivity 0
  // sets sensitivity_ to the calibration's value at 0.
  SetSensitivity(0.0f);
  SetQuality(config_.quality());
  SetMaxDetections(config_.max_detections());
  output_raw_confidence_ = false;
  context_ = std::make_unique<DetectorContext>();
  return util::OkStatus();
}

void Detector::Detect(const ByteImage& image, const Face_BoundingBox* region,
                      const std::vector<Face_BoundingBox>* search_regions, Faces* faces,
                      DetectorContext* context) const {
  if (!init_status_.ok() || tracers_.empty()) return;
  if (context == nullptr) context = context_.get();
  // The region is passed on only when it restricts the search; a whole-image region is dropped.
  const Face_BoundingBox* limit = internal::LimitsSearch(region, image) ? region : nullptr;
  // With no usable pyramid there are no faces to report.
  if (!BuildPyramid(image, limit, context)) return;
  const std::vector<Face_BoundingBox> no_regions;
  if (!RunStages(limit, search_regions != nullptr ? *search_regions : no_regions, context)) {
    LOG(ERROR) << "The first stage asked for an unusable scan scale";
    return;
  }
  AppendFaces(*context, faces);
  // The sort covers every face in *faces, including any present before this call: highest
  // confidence first, ties keeping their order.
  std::stable_sort(faces->mutable_face()->pointer_begin(),
                   faces->mutable_face()->pointer_end(),
                   [](const Face* a, const Face* b) { return a->confidence() > b->confidence(); });
}

bool Detector::BuildPyramid(const ByteImage& image, const Face_BoundingBox* region,
                            DetectorContext* context) const {
  // With a region, width and height become the region's size, and the level range is computed from
  // it.
  int region_x = 0, region_y = 0, width = image.Width(), height = image.Height();
  if (region != nullptr &&
      !internal::RegionRectangle(*region, &region_x, &region_y, &width, &height)) {
    return false;
  }
  context->levels_.clear();
  context->level_images_.clear();

  // The range of pyramid levels: eye distances from min to max, no level
  // whose scan window exceeds the image.
  const float ref_eye_distance = config_.ref_eye_distance();
  const int per_octave = config_.scales_per_octave();
  // upper and lower are scales relative to ref_eye_distance; a negative max_eye_distance leaves
  // the top unbounded. With ref 24, min 10 and max 1000000, lower = max(min(41666, 0.417), 0.2) =
  // 0.417.
  float upper = config_.max_eye_distance() < 0
                    ? FLT_MAX
                    : config_.max_eye_distance() / ref_eye_distance;
  const float lower =
      std::max(std::min(upper, config_.min_eye_distance() / ref_eye_distance), 0.2f);
  upper = std::max(upper, 0.2f);
  const TracerProto& first = config_.tracer(0);
  // No level's scan window may exceed the image: with width 640 and an 80-pixel tile, 80 / 2.857 =
  // 28, so the scale is at most 640 / 28 = 22.9.
  upper = std::min({static_cast<float>(width) /
                        (static_cast<float>(first.tile_width()) / kTileToFace),
                    static_cast<float>(height) /
                        (static_cast<float>(first.tile_height()) / kTileToFace),
                    upper});
  // Continuing the example at 2 per octave: log2(0.417) * 2 = -2.53 rounds to kmin = -3, and
  // log2(22.9) * 2 = 9.03 to kmax = 9, giving 13 levels.
  const float lowest = std::log2(lower) * static_cast<float>(per_octave);
  const float highest = std::log2(upper) * static_cast<float>(per_octave);
  // A zero width or height makes upper 0 and its log2 infinite, which fails here.
  if (per_octave <= 0 || !std::isfinite(lowest) || !std::isfinite(highest)) return false;
  const int64_t kmin = std::lrint(lowest);
  const int64_t kmax = std::lrint(highest);
  // At least two levels are needed, and no more than the cap.
  if (kmin >= kmax || kmax - kmin >= kMaxPyramidLevels) return false;

  auto& scratch = context->scratch_images_;
  // One scratch image per level, indexed by k - kmin; the vector only grows, so buffers are reused
  // across calls.
  while (static_cast<int64_t>(scratch.size()) < kmax - kmin + 1) {
    scratch.push_back(std::make_unique<ResizableByteImage>());
  }
  // Phases in order: the first level k0 of each residue class p of the
  // levels modulo per_octave.
  absl::InlinedVector<std::pair<int64_t, int64_t>, 8> phases;
  for (int64_t k = kmin; k <= kmax && k < kmin + per_octave; ++k) {
    phases.emplace_back(Modulo(k, per_octave), k);
  }
  std::sort(phases.begin(), phases.end());
  for (const auto& [phase, k0] : phases) {
    // Only a phase's first level is resampled from the image; each later level in the phase is
    // exactly one octave up and is made by halving the one before. Level 0 with no region uses the
    // caller's image without resampling.
    const float scale = LevelScale(k0, per_octave);
    ResizableByteImage* first_image = scratch[k0 - kmin].get();
    const ByteImage* level_image = first_image;
    bool ok = true;
    if (region != nullptr) {
      ok = k0 == 0 ? ByteImage::Crop(image, region_x, region_y, width, height, first_image)
                   : ByteImage::CropAndScale(image, region_x, region_y, width, height,
                                             scale, first_image, &context->scale_scratch_);
    } else if (k0 == 0) {
      level_image = &image;
    } else {
      ok = ByteImage::Scale(image, scale, first_image, &context->scale_scratch_);
    }
    if (!ok) return false;
    // levels_ thus rises within a phase and falls at each new phase; RunStages relies on that drop
    // to find phase starts.
    for (int64_t k = k0; k <= kmax; k += per_octave) {
      if (k > k0) {
        ResizableByteImage* halved = scratch[k - kmin].get();
        ByteImage::DownscaleBy2(*level_image, halved);
        level_image = halved;
      }
      context->levels_.push_back(static_cast<int>(k));
      context->level_images_.push_back(level_image);
    }
  }

  const size_t n = context->levels_.size();
  auto& pool = context->waypoint_pool_;
  while (pool.size() < n) pool.push_back(std::make_unique<std::vector<WayPoint>>());
  context->scales_.resize(n);
  context->level_waypoints_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    context->scales_[i] = LevelScale(context->levels_[i], per_octave);
    // Waypoint lists come from a pool indexed by k - kmin, and level_waypoints_[i] points into it.
    context->level_waypoints_[i] = pool[context->levels_[i] - kmin].get();
  }
  return true;
}

bool Detector::RunStages(const Face_BoundingBox* region,
                         const std::vector<Face_BoundingBox>& search_regions,
                         DetectorContext* context) const {
  Tracer* first = tracers_[0].get();
  const float scan_scale = first->ScanScale();
  const float inverse_scan_scale = 1.0f / scan_scale;
  // A first stage that scans at a scale other than 1 also gets each level rescaled by its inverse
  // into scan_image_.
  const bool rescale = std::fabs(inverse_scan_scale - 1.0f) > 1e-8f;
  const float origin_x = region != nullptr ? region->x1() : 0.0f;
  const float origin_y = region != nullptr ? region->y1() : 0.0f;
  const auto& levels = context->levels_;
  for (size_t i = 0; i < levels.size(); ++i) {
    const float scale = context->scales_[i];
    // m maps image coordinates into the level relative to the region origin: box x1 = 100, origin
    // 20 and scale 4 give 20.
    const float m = scale > 0.0f ? 1.0f / scale : 0.0f;
    context->level_regions_.clear();
    for (const Face_BoundingBox& box : search_regions) {
      Face_BoundingBox& mapped = context->level_regions_.emplace_back();
      mapped.set_x1((box.x1() - origin_x) * m);
      mapped.set_y1((box.y1() - origin_y) * m);
      mapped.set_x2((box.x2() - origin_x) * m);
      mapped.set_y2((box.y2() - origin_y) * m);
    }
    const ByteImage* rescaled = nullptr;
    if (rescale) {
      // A level lower than the previous one starts a new phase; otherwise it is one octave above
      // the previous level, so scan_image_ is halved in place instead of rescaled.
      if (i == 0 || levels[i] < levels[i - 1]) {
        // A new phase: rescale its first level.
        if (!ByteImage::Scale(*context->level_images_[i], inverse_scan_scale,
                              &context->scan_image_, &context->scale_scratch_)) {
          return false;
        }
      } else {
        // One octave above the previous level.
        context->scan_image_.DownscaleBy2();
      }
      rescaled = &context->scan_image_;
    }
    first->Scan(*context->level_images_[i], rescaled, context->level_regions_,
                context->level_waypoints_[i], context);
  }

  for (size_t j = 0; j < tracers_.size(); ++j) {
    // Stage 0's candidates come from the Scan calls above; each later stage refines the candidates
    // of every level.
    if (j > 0) tracers_[j]->Refine(context->level_images_, context->level_waypoints_, context);
    const int accept_stage = config_.accept_stage();
    // From accept_stage onward, after each stage, every waypoint whose stage has reached
    // accept_stage gets state 0.
    if (accept_stage != -1 && static_cast<int64_t>(j) >= accept_stage) {
      for (std::vector<WayPoint>* list : context->level_waypoints_) {
        for (WayPoint& waypoint : *list) {
          if (waypoint.stage >= accept_stage) waypoint.state = 0;
        }
      }
    }
    // A stage's pruners run after that stage and before the next stage's Refine.
    for (const auto& pruner : pruners_[j]) {
      pruner->Prune(context->levels_, context->scales_, context->level_waypoints_, context);
    }
  }

  // Level coordinates were relative to the cropped region, so the candidates are shifted back by
  // its origin.
  if (region != nullptr) {
    for (std::vector<WayPoint>* list : context->level_waypoints_) {
      for (WayPoint& waypoint : *list) {
        waypoint.x += origin_x;
        waypoint.y += origin_y;
      }
    }
  }
  return true;
}

void Detector::AppendFaces(const DetectorContext& context, Faces* faces) const {
  for (const std::vector<WayPoint>* list : context.level_waypoints_) {
    for (const WayPoint& waypoint : *list) {
      float score = waypoint.confidence;
      if (!output_raw_confidence_) {
        // Confidence is measured against sensitivity_; a candidate below it is dropped.
        score = waypoint.confidence - sensitivity_;
        if (score < 0) continue;
      }
      Face* face = faces->add_face();
      // The box side is 28 * 10^log_scale: log_scale 1 gives 280, half_size 140.
      const double half_size = kUnitFaceSize * std::pow(10.0, waypoint.log_scale) / 2;
      Face_BoundingBox* box = face->mutable_bounding_box();
      box->set_x1(static_cast<float>(waypoint.x - half_size));
      box->set_y1(static_cast<float>(waypoint.y - half_size));
      box->set_x2(static_cast<float>(waypoint.x + half_size));
      box->set_y2(static_cast<float>(waypoint.y + half_size));
      face->set_roll(waypoint.roll);
      face->set_tilt(waypoint.tilt);
      face->set_pan(waypoint.pan);
      // Reference landmarks of a unit face, scaled, turned by the pose and
      // moved to the candidate.
      const PoseMatrix pose(waypoint.tilt, waypoint.pan, waypoint.roll, kRollTiltPan);
      // Landmarks scale by 10^log_scale alone, without the 28-pixel factor used for the box.
      const float size = std::pow(10.0f, waypoint.log_scale);
      for (const Face_Landmark& reference : config_.ref_landmark()) {
        Face_Landmark* landmark = face->add_landmark();
        *landmark = reference;
        const Vector3D<float> p = pose.Apply(Vector3D<float>{
            size * reference.x(), size * reference.y(), size * reference.z()});
        landmark->set_x(p.x + waypoint.x);
        landmark->set_y(p.y + waypoint.y);
        landmark->set_z(p.z);
      }
      face->set_confidence(output_raw_confidence_
                               ? score
                               : static_cast<float>(score / (score + 1.0)));
    }
  }
}

void Detector::SetSensitivity(float sensitivity) {
  // Without a calibration sensitivity_ keeps its current value.
  if (sensitivity_calibration_.has_value()) {
    sensitivity_ = sensitivity_calibration_->Map(sensitivity);
  }
}

void Detector::SetQuality(float quality) {
  // Stored in config_ and pushed to every tracer and pruner.
  config_.set_quality(quality);
  for (const auto& tracer : tracers_) tracer->SetQuality(quality);
  for (const auto& stage : pruners_) {
    for (const auto& pruner : stage) pruner->SetQuality(quality);
  }
}

void Detector::SetMaxDetections(float max_detections) {
  config_.set_max_detections(max_detections);
  for (const auto& stage : pruners_) {
    for (const auto& pruner : stage) pruner->SetMaxDetections(max_detections);
  }
}

// Changes only config_; BuildPyramid reads it on the next Detect, and the same holds for the
// maximum below.
void Detector::SetMinEyeDistance(float distance) { config_.set_min_eye_distance(distance); }

void Detector::SetMaxEyeDistance(float distance) { config_.set_max_eye_distance(distance); }

void Detector::SetOutputRawConfidence(bool raw) { output_raw_confidence_ = raw; }

float Detector::ConvertConfidence(float confidence, float from_sensitivity,
                                  float to_sensitivity) const {
  const auto offset = [this](float sensitivity) {
    return sensitivity_calibration_.has_value() ? sensitivity_calibration_->Map(sensitivity)
                                                : 0.0f;
  };
  // Inverts s / (s + 1) through c / (1 - c): 0.5 gives 1, 0.75 gives 3. A non-positive confidence
  // is used as it is.
  const double odds = confidence > 0 ? confidence / (1.0 - confidence) : confidence;
  const double d = offset(from_sensitivity) - offset(to_sensitivity) + odds;
  // The margin is moved by the difference of the two calibration offsets and mapped back; with
  // equal sensitivities 0.5 stays 0.5.
  return static_cast<float>(d > 0 ? d / (1.0 + d) : d);
}

float Detector::ComputeEyeDistance(const Face& face) {
  const Face_Landmark* left = nullptr;
  const Face_Landmark* right = nullptr;
  // Each type keeps the latest landmark seen until both types have been found; if either is
  // missing the distance is 0. The distance is taken in three dimensions.
  for (const Face_Landmark& landmark : face.landmark()) {
    if (landmark.type() == Face_Landmark::LEFT_EYE) left = &landmark;
    if (landmark.type() == Face_Landmark::RIGHT_EYE) right = &landmark;
    if (left != nullptr && right != nullptr) break;
  }
  if (left == nullptr || right == nullptr) return 0.0f;
  const float dx = left->x() - right->x();
  const float dy = left->y() - right->y();
  const float dz = left->z() - right->z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

util::StatusOr<std::unique_ptr<Detector>> CreateDetectorByName(
    absl::string_view name, const DetectorProto& config, absl::string_view model_name) {
  // Checked first so an unknown name yields NotFound; a factory that returns no detector, or one
  // whose initialization failed, yields the matching error status.
  if (!util_registration::internal::GetRegistry<DetectorRegisterer::FactoryType>().Contains(
          name)) {
    return util::NotFoundError(absl::StrCat("No detector is registered under the name ", name));
  }
  std::unique_ptr<Detector> detector(
      DetectorRegisterer::CreateByNameOrDie(name, config, model_name));
  if (detector == nullptr) {
    return util::InternalError(absl::StrCat("The detector factory ", name, " made no detector"));
  }
  if (!detector->init_status().ok()) return detector->init_status();
  return detector;
}

}  // namespace tsn
}  // namespace human_sensing
