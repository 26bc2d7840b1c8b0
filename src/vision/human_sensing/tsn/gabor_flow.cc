/*
 * Tracks a spatial graph by Gabor-jet flow on a warped square patch. Create builds the kernel
 * bank, checks the configured patch positions and places a scaled model graph centred in the
 * patch. InitFlowData fits the image-to-patch similarity from a tracked graph, warps the patch and
 * stores jets at the positions. Process warps each new frame with the stored transform, moves
 * every position by repeated disparity estimates, folds the moved points back onto the canonical
 * positions into the transform and moves the stored graph by the motion since InitFlowData. The
 * context carries the patch, pyramid and scratch between calls.
 */
#include "vision/human_sensing/tsn/gabor_flow.h"

#include <cmath>

#include "absl/strings/str_cat.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/tsn/tracker_context.h"
#include "vision/human_sensing/tsn/transformation_util.h"

namespace human_sensing {
namespace tsn {

util::StatusOr<std::unique_ptr<GaborFlow>> GaborFlow::Create(const GaborFlowProto& config) {
  std::unique_ptr<GaborFlow> flow(new GaborFlow());
  // The bank is built first, with the patch size as the largest kernel side, so a malformed bank
  // fails before any position is checked.
  RETURN_IF_ERROR(flow->extractor_.Initialize(config.feature_extractor(), config.patch_size()));
  flow->iterations_ = config.iterations();
  flow->min_point_similarity_ = config.min_node_similarity();
  flow->confidence_offset_ = config.flow_confidence_offset();
  flow->patch_size_ = config.patch_size();

  if (config.position_size() == 0) {
    return util::InvalidArgumentError("The Gabor flow configuration lists no position.");
  }
  for (int i = 0; i < config.position_size(); ++i) {
    const FloatVectorProto& pos = config.position(i);
    if (pos.value_size() != 2) {
      return util::InvalidArgumentError(absl::StrCat(
          "Gabor flow check failed: pos.value_size() == 2 (", pos.value_size(),
          " vs. 2) for position ", i));
    }
    if (!std::isfinite(pos.value(0)) || !std::isfinite(pos.value(1))) {
      return util::InvalidArgumentError(
          absl::StrCat("Gabor flow position ", i, " is not finite."));
    }
    flow->positions_.push_back({pos.value(0), pos.value(1)});
  }
  // A single position is allowed; several must not all be the same point.
  if (flow->positions_.size() > 1) {
    bool apart = false;
    for (const Vector2D<float>& p : flow->positions_) {
      apart |= p.x != flow->positions_[0].x || p.y != flow->positions_[0].y;
    }
    if (!apart) {
      return util::InvalidArgumentError("The Gabor flow positions all coincide.");
    }
  }

  const float reference_distance = config.ref_distance();
  // The negated comparison also refuses NaN, since !(NaN > 0) is true.
  if (!(reference_distance > 0) || !std::isfinite(reference_distance)) {
    return util::InvalidArgumentError(
        absl::StrCat("Gabor flow reference distance ", reference_distance, " refused."));
  }
  SpatialGraph& graph = flow->reference_graph_;
  RETURN_IF_ERROR(graph.InitFromProto(config.ref_graph()));
  RETURN_IF_ERROR(ValidateModelGraph(graph, "Gabor flow's graph"));
  // Scales about the centre so the graph's reference distance becomes the configured one, then
  // puts the centre at the patch middle shifted by vertical_offset, with z at 0; an odd patch_size
  // of 65 gives half = 32 by integer division.
  graph.Scale(reference_distance / graph.ReferenceDistance(), graph.Center());
  const float half = static_cast<float>(config.patch_size() / 2);
  const Vector3D<float> c = graph.Center();
  graph.Move({half - c.x, half + config.vertical_offset() - c.y, -c.z});
  flow->reference_center_ = graph.Center();
  return flow;
}

bool GaborFlow::WarpPatch(const ByteImage& image, const AffineTransform2D& transform,
                          TrackerContext* context) const {
  if (!ByteImage::Warp(image, transform, patch_size_, patch_size_, &context->patch,
                       context->detector_context.scale_scratch())) {
    return false;
  }
  // Only a patch of exactly the side the bank was built for is accepted.
  if (context->patch.Width() != patch_size_ || context->patch.Height() != patch_size_) {
    return false;
  }
  // This halves context->patch in place, so afterwards the patch no longer holds the full warped
  // image.
  return extractor_.CreateDupImagePyramid(&context->patch, &context->pyramid);
}

void GaborFlow::InitFlowData(const ByteImage& image, const SpatialGraph& graph,
                             GaborFlowData* data, TrackerContext* context) const {
  data->reference_graph = graph;
  const Vector3D<float> angles = graph.pose.ToPoseVector(kRollTiltPan);
  SpatialGraph model = reference_graph_;
  // The model is turned by the graph's first two pose angles, the third set to 0, about the
  // patch-centred reference centre before graph nodes are fitted to model nodes.
  model.Rotate(PoseMatrix(angles.x, angles.y, 0.0f, kRollTiltPan), reference_center_);
  data->transform = ComputePointTransform2D(graph.nodes, model.nodes, kSimilarity);
  data->initial_transform = data->transform;
  data->points = positions_;
  const size_t jet_size = positions_.size() * extractor_.kernel_count();
  data->jets.resize(jet_size);
  if (WarpPatch(image, data->transform, context)) {
    extractor_.ExtractGaborJets(context->pyramid, data->points, data->jets.data(),
                                &context->gabor);
  } else {
    // A failed warp still leaves jets of full size, so Process's size checks pass.
    data->jets.assign(jet_size, PolarComplexNumber());
  }
  // The reference jets stay fixed; data->jets are replaced on each Process call and compared
  // against them for the returned confidence.
  data->reference_jets = data->jets;
}

float GaborFlow::Process(const ByteImage& image, GaborFlowData* data, SpatialGraph* graph,
                         TrackerContext* context) const {
  const int n = static_cast<int>(positions_.size());
  const int kernels = extractor_.kernel_count();
  // Flow data of another flow (the tracker may replace its flow) starts over
  // from its current transform.
  if (static_cast<int>(data->points.size()) != n ||
      data->jets.size() != static_cast<size_t>(n) * kernels ||
      data->reference_jets.size() != data->jets.size()) {
    return 0.0f;
  }
  // The patch is warped with the transform left by the previous call.
  if (!WarpPatch(image, data->transform, context)) return 0.0f;

  std::vector<PolarComplexNumber>& jet = context->jet;
  jet.resize(kernels);
  context->old_points.clear();
  context->new_points.clear();
  context->point_valid.assign(n, false);
  for (int i = 0; i < n; ++i) {
    Vector2D<float> p = data->points[i];
    float similarity = 0;
    // The similarity kept is that of the last round, measured before that round's step; with
    // iterations_ at 0 it stays 0.
    for (int k = 0; k < iterations_; ++k) {
      extractor_.ExtractGaborJets(context->pyramid, p.x, p.y, jet.data(), &context->gabor);
      float dx, dy;
      similarity = extractor_.ComputeDisparity(&data->jets[i * kernels], jet.data(), &dx, &dy);
      p.x += dx;
      p.y += dy;
    }
    if (similarity >= min_point_similarity_) {
      context->point_valid[i] = true;
      context->old_points.push_back(data->points[i]);
      context->new_points.push_back(p);
    }
  }

  const int accepted = static_cast<int>(context->new_points.size());
  if (accepted == n) {
    for (int i = 0; i < n; ++i) data->points[i] = context->new_points[i];
  } else {
    // Rejected points follow a similarity fit of the accepted moves; with fewer than three
    // accepted, follow keeps its default value. j walks new_points in the order points were
    // accepted.
    AffineTransform2D follow;
    if (accepted >= 3) {
      follow = ComputePointTransform2D(context->old_points, context->new_points, kSimilarity);
    }
    for (int i = 0, j = 0; i < n; ++i) {
      data->points[i] =
          context->point_valid[i] ? context->new_points[j++] : Apply(follow, data->points[i]);
    }
  }

  extractor_.ExtractGaborJets(context->pyramid, data->points, data->jets.data(), &context->gabor);
  float sum = 0;
  for (int i = 0; i < n; ++i) {
    float dx, dy;
    sum += extractor_.ComputeDisparity(&data->jets[i * kernels], &data->reference_jets[i * kernels],
                                       &dx, &dy);
  }

  // Bring the points back onto the canonical positions and fold that
  // correction into the image-to-patch transform.
  const AffineTransform2D back = ComputePointTransform2D(data->points, positions_, kSimilarity);
  const AffineTransform2D transform = Compose(back, data->transform);
  AffineTransform2D inverse;
  // On failure the transform stays, although points and jets have already moved.
  if (!Invert(transform, &inverse)) return 0.0f;
  data->transform = transform;
  for (Vector2D<float>& p : data->points) p = Apply(back, p);

  // The motion since the start: image then -> patch -> image now.
  const AffineTransform3D motion = LiftToSpace(Compose(inverse, data->initial_transform));
  *graph = data->reference_graph;
  graph->Transform(motion);
  // n is at least 1, since Create refuses an empty position list and the sizes matched above.
  return sum / n + confidence_offset_;
}

}  // namespace tsn
}  // namespace human_sensing
