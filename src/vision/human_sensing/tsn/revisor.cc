/*
 * Both revisors are implemented here. Create checks the configuration and either builds the stages
 * by registered name or borrows a detector, and InitPatch stores the model graph and the patch
 * size. In BatchProcess, each track graph is fitted by a similarity transform onto PlacedModel,
 * and its patch is cut from the frame. TsnRevisor then runs every stage on a single list holding
 * one candidate per patch and rebuilds a graph from each surviving candidate. DetRevisor instead
 * detects in each patch and keeps the face most similar to the placed model. Answers go back to
 * image coordinates through the inverted transform, and the patch images in TrackerContext are
 * reused across calls; the pool grows but never shrinks.
 */
#include "vision/human_sensing/tsn/revisor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "absl/strings/str_cat.h"
#include "util/registration/registry.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/tsn/tracker_context.h"
#include "vision/human_sensing/tsn/transformation_util.h"

namespace human_sensing {
namespace tsn {
namespace {

// This is the upper bound for each patch side in InitPatch; sides of 1 through 1024 are accepted.
constexpr int kMaxPatchSide = 1024;

// Moves `graph` from patch to image coordinates, `t` mapping the image onto
// the patch: x and y follow the inverse of `t`, depth and pose its scale.
// False when `t` cannot be inverted.
bool MapToImage(const AffineTransform2D& t, SpatialGraph* graph) {
  AffineTransform2D inverse;
  // A singular t (zero determinant) has no inverse, and the graph is then left untouched.
  if (!Invert(t, &inverse)) return false;
  graph->Transform(LiftToSpace(inverse));
  return true;
}

// The W x H patch `t` cuts out of `image` into `patch`; false when there is
// none.
bool WarpPatch(const ByteImage& image, const AffineTransform2D& t, int width, int height,
               ResizableByteImage* patch, TrackerContext* context) {
  // Besides a successful warp, the patch must come out exactly W x H, so callers can rely on its
  // size.
  return ByteImage::Warp(image, t, width, height, patch,
                         context->detector_context.scale_scratch()) &&
         patch->Width() == width && patch->Height() == height;
}

}  // namespace

TsnRevisor::~TsnRevisor() = default;

util::Status TsnRevisor::InitPatch(const RevisorProto& config) {
  RETURN_IF_ERROR(model_.InitFromProto(config.ref_graph()));
  RETURN_IF_ERROR(ValidateModelGraph(model_, "revisor's graph"));
  // Both bounds are inclusive: 1 and 1024 pass, while 0 or 5000 fail. The graph is checked before
  // the size, so a bad graph is reported first.
  if (config.patch_width() < 1 || config.patch_width() > kMaxPatchSide ||
      config.patch_height() < 1 || config.patch_height() > kMaxPatchSide) {
    return util::InvalidArgumentError(absl::StrCat(
        "Revisor patch of ", config.patch_width(), " x ", config.patch_height(),
        " refused: each side must be 1 to ", kMaxPatchSide, "."));
  }
  // The size is stored only after every check has passed.
  patch_width_ = config.patch_width();
  patch_height_ = config.patch_height();
  return util::OkStatus();
}

util::StatusOr<std::unique_ptr<TsnRevisor>> TsnRevisor::Create(const RevisorProto& config,
                                                               absl::string_view model_name) {
  // The constructor is not public, so std::make_unique cannot reach it and plain new is used.
  std::unique_ptr<TsnRevisor> revisor(new TsnRevisor());
  const DetectorProto& detector = config.detector();
  // An empty tracer list is refused before the registry is consulted.
  if (detector.tracer_size() == 0) {
    return util::InvalidArgumentError("The revisor's detector configuration lists no tracer.");
  }
  const auto& registry = util_registration::internal::GetRegistry<TracerRegisterer::FactoryType>();
  for (int i = 0; i < detector.tracer_size(); ++i) {
    const TracerProto& tracer = detector.tracer(i);
    const char* name = i == 0 && tracer.has_hms_net() ? "HmsFirstStage" : "HmsTracer";
    // Checking the name first turns an unregistered name into a NOT_FOUND status before the
    // factory is called.
    if (!registry.Contains(name)) {
      return util::NotFoundError(
          absl::StrCat("The revisor's stage ", i, " needs the tracer \"", name,
                       "\", which is not registered."));
    }
    std::unique_ptr<Tracer> stage(
        TracerRegisterer::CreateByNameOrDie(name, tracer.SerializeAsString(), model_name));
    if (stage == nullptr) {
      return util::InternalError(absl::StrCat("The tracer factory ", name, " made no tracer."));
    }
    revisor->tracers_.push_back(std::move(stage));
  }
  // InitPatch runs only after every stage exists, so stage errors take precedence over graph and
  // patch errors.
  RETURN_IF_ERROR(revisor->InitPatch(config));
  // At -1, settling is off and any rejected candidate counts as not found.
  revisor->stage_limit_ = detector.accept_stage();
  revisor->min_waypoint_motion_ = config.settle_distance();
  return revisor;
}

SpatialGraph TsnRevisor::PlacedModel(const SpatialGraph& graph) const {
  const Vector3D<float> angles = graph.pose.ToPoseVector(kRollTiltPan);
  SpatialGraph model = model_;
  // With roll set to 0, the similarity transform from the track's nodes absorbs the in-plane
  // rotation, so the face stands upright in the patch.
  model.Rotate(PoseMatrix(angles.x, angles.y, 0.0f, kRollTiltPan), model.Center());
  // Moving by half the patch places the model's origin at the patch centre, where BatchProcess
  // starts every candidate.
  model.Move({patch_width_ / 2.0f, patch_height_ / 2.0f, 0.0f});
  return model;
}

void TsnRevisor::BatchProcess(const ByteImage& image,
                              const std::vector<const SpatialGraph*>& graphs,
                              std::vector<SpatialGraph>* revised,
                              std::vector<float>* confidences, TrackerContext* context) const {
  const int n = static_cast<int>(graphs.size());
  // The outputs are sized before the early return, so an empty batch empties them. Resizing keeps
  // existing entries, which is what lets a -1 leave an entry of revised as it was.
  revised->resize(n);
  confidences->resize(n);
  if (n == 0) return;

  const float center_x = patch_width_ / 2.0f, center_y = patch_height_ / 2.0f;
  // The patch pool only grows, and images from earlier batches are reused.
  while (static_cast<int>(context->patch_images.size()) < n) {
    context->patch_images.push_back(std::make_unique<ResizableByteImage>());
  }
  context->patch_image_pointers.resize(n);
  context->candidates.resize(n);
  context->patch_transforms.resize(n);
  // All stages share one list whose candidate i belongs to patch i, so every patch is refined in
  // the same call.
  context->candidate_lists.assign(1, &context->candidates);
  for (int i = 0; i < n; ++i) {
    ResizableByteImage* patch = context->patch_images[i].get();
    context->patch_transforms[i] =
        ComputePointTransform2D(graphs[i]->nodes, PlacedModel(*graphs[i]).nodes, kSimilarity);
    // A failed warp still yields a zero-filled patch of full size, which keeps candidate i aligned
    // with patch i.
    if (!WarpPatch(image, context->patch_transforms[i], patch_width_, patch_height_, patch,
                   context)) {
      // The stages still see a patch of the right size.
      patch->Resize(patch_width_, patch_height_);
      std::fill(patch->Data(), patch->Data() + patch_width_ * patch_height_, 0);
    }
    context->patch_image_pointers[i] = patch;
    WayPoint& candidate = context->candidates[i];
    // Each candidate is reset, so no state or stage from an earlier batch carries over.
    candidate = WayPoint();
    candidate.x = center_x;
    candidate.y = center_y;
  }

  // Settling needs both a positive settle distance and a stage limit.
  const bool settle = min_waypoint_motion_ > 0 && stage_limit_ != -1;
  // Motion is first measured from the patch centre, where every candidate starts.
  if (settle) context->previous_positions.assign(n, Vector2D<float>{center_x, center_y});
  for (size_t s = 0; s < tracers_.size(); ++s) {
    tracers_[s]->Refine(context->patch_image_pointers, context->candidate_lists,
                        &context->detector_context);
    // The check runs after stage s only once s + 1 reaches the limit. With a limit of 2 and three
    // stages, it runs after the second and third stages.
    if (!settle || static_cast<int64_t>(s) + 1 < stage_limit_) continue;
    for (int j = 0; j < n; ++j) {
      WayPoint& candidate = context->candidates[j];
      // Only candidates still active (state 0) are checked; a settled or rejected one is never
      // tested again.
      if (candidate.state != 0) continue;
      Vector2D<float>& previous = context->previous_positions[j];
      const float motion = std::hypot(candidate.x - previous.x, candidate.y - previous.y);
      // Moving less than the settle distance since the last check marks the candidate settled
      // (state 1). Example: moving 0.15 per stage, a candidate has covered 0.3 < 0.5 by the second
      // stage and settles.
      if (min_waypoint_motion_ > motion) {
        candidate.state = 1;
      } else {
        // Otherwise the reference point advances, so each later check measures only the latest
        // motion.
        previous = {candidate.x, candidate.y};
      }
    }
  }

  for (int i = 0; i < n; ++i) {
    const WayPoint& c = context->candidates[i];
    (*confidences)[i] = -1;
    // A rejected candidate (state < 0) still counts when a stage limit exists and it reached that
    // stage. With a limit of 2, a candidate rejected in the third stage but at stage 2 is kept.
    // Settled candidates (state 1) always pass.
    if ((stage_limit_ == -1 || c.stage < stage_limit_) && c.state < 0) continue;
    const float v = c.activity - static_cast<float>(c.stage);
    // v = activity - stage, mapped to v / (v + 1). Example: activity 5 at stage 2 gives v = 3 and
    // a confidence of 0.75. At v = -1 the result is infinite.
    const float confidence = v / (v + 1);
    PoseMatrix pose(c.tilt, c.pan, c.roll, kRollTiltPan);
    // A log scale of 0 keeps the model at its own size in patch space.
    pose.Scale(std::pow(10.0f, c.log_scale));
    SpatialGraph graph = model_;
    // The model graph is posed and moved to the candidate's position in the patch.
    graph.RotateAndMove(pose, {c.x, c.y, 0.0f});
    // A non-finite confidence or an uninvertible transform leaves the entry not found.
    if (!std::isfinite(confidence) || !MapToImage(context->patch_transforms[i], &graph)) continue;
    (*revised)[i] = graph;
    (*confidences)[i] = confidence;
  }
}

util::StatusOr<std::unique_ptr<DetRevisor>> DetRevisor::Create(const RevisorProto& config,
                                                               Detector* detector) {
  // The null check happens before anything is allocated.
  if (detector == nullptr) return util::InvalidArgumentError("The revisor has no detector.");
  std::unique_ptr<DetRevisor> revisor(new DetRevisor());
  RETURN_IF_ERROR(revisor->InitPatch(config));
  revisor->detector_ = detector;
  // The model's eye distance is kept as a natural log, so BatchProcess compares eye distances as
  // ratios.
  revisor->log_reference_distance_ = std::log(revisor->model_.ReferenceDistance());
  // A max_scale_change at or below 0 keeps the tolerance at -1, which turns the scale test off.
  // For example, 0.5 gives ln 1.5, allowing eye distances from 20 / 1.5 to 20 x 1.5 around a model
  // distance of 20.
  if (config.max_scale_change() > 0) {
    revisor->log_scale_tolerance_ =
        static_cast<float>(std::log(1.0 + static_cast<double>(config.max_scale_change())));
  }
  return revisor;
}

bool DetRevisor::IsFaceTooLarge(int width, int height, float eye_distance) {
  // Example: on a 72 x 72 patch, 216 passes and 216.01 is too large.
  return eye_distance > 3.0f * static_cast<float>(std::min(width, height));
}

void DetRevisor::BatchProcess(const ByteImage& image,
                              const std::vector<const SpatialGraph*>& graphs,
                              std::vector<SpatialGraph>* revised,
                              std::vector<float>* confidences, TrackerContext* context) const {
  const int n = static_cast<int>(graphs.size());
  revised->resize(n);
  confidences->resize(n);
  // The minimum is set again on every batch, and nothing restores the old value.
  detector_->SetMinEyeDistance(model_.ReferenceDistance());
  // One patch serves every graph, because each patch is fully detected before the next warp
  // overwrites it.
  if (context->patch_images.empty()) {
    context->patch_images.push_back(std::make_unique<ResizableByteImage>());
  }
  ResizableByteImage* patch = context->patch_images[0].get();
  Faces* faces = &context->detected_faces;

  for (int i = 0; i < n; ++i) {
    (*confidences)[i] = -1;
    const SpatialGraph model = PlacedModel(*graphs[i]);
    const AffineTransform2D t = ComputePointTransform2D(graphs[i]->nodes, model.nodes, kSimilarity);
    // Unlike TsnRevisor, a failed warp here simply means not found.
    if (!WarpPatch(image, t, patch_width_, patch_height_, patch, context)) continue;
    // Clearing keeps faces from the previous patch out of this one's results.
    faces->Clear();
    detector_->Detect(*patch, nullptr, nullptr, faces, &context->detector_context);

    // Any similarity above -1 can win. Because the comparison is strict, ties keep the earlier
    // face, and a NaN similarity never wins.
    float best = -1;
    for (const Face& face : faces->face()) {
      if (face.landmark_size() != kNumLandmarks) continue;
      const float eye = Detector::ComputeEyeDistance(face);
      if (IsFaceTooLarge(patch_width_, patch_height_, eye)) continue;
      // The test is written as a negated <=, so a NaN log from a negative eye distance also
      // rejects the face.
      if (log_scale_tolerance_ > 0 &&
          !(std::fabs(std::log(eye) - log_reference_distance_) <= log_scale_tolerance_)) {
        continue;
      }
      SpatialGraph found;
      found.InitFromFace(face);
      const float similarity = found.Similarity(model);
      // A face whose mapping fails is skipped without raising best, so a later face can still win.
      if (!(similarity > best) || !MapToImage(t, &found)) continue;
      best = similarity;
      (*revised)[i] = found;
      (*confidences)[i] = face.confidence();
    }
  }
}

}  // namespace tsn
}  // namespace human_sensing
