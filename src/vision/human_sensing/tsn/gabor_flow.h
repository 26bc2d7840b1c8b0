// GaborFlow: carries a tracked face from one frame to the next without the
// detector.
//
// When a track starts, the face is warped into a square patch (upright in
// the image plane, at a fixed eye distance, its head pose kept) and Gabor
// jets are taken at a fixed set of patch points. In each later frame the
// face is warped with the current transform, every point is moved by the
// phase displacement of its jets, a similarity fitted to the moved points
// updates the image-to-patch transform, and the track's graph is re-placed
// by the accumulated motion. The mean jet similarity to the first frame,
// plus a configured offset, is the flow's confidence.
//
// A flow is shared by all tracks of a tracker and is not changed by
// processing; per-track state is in GaborFlowData, working memory in the
// TrackerContext.
#ifndef VISION_HUMAN_SENSING_TSN_GABOR_FLOW_H_
#define VISION_HUMAN_SENSING_TSN_GABOR_FLOW_H_

#include <memory>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/gabor_features.h"
#include "vision/human_sensing/tsn/spatial_graph.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"
#include "vision/human_sensing/tsn/vector.h"

namespace human_sensing {
namespace tsn {

struct TrackerContext;

using PointList = absl::InlinedVector<Vector2D<float>, kNumLandmarks>;

// The flow state of one track.
struct GaborFlowData {
  // The track's graph when the flow started.
  SpatialGraph reference_graph;
  // Current positions of the flow points, patch coordinates.
  PointList points;
  // Image to patch when the flow started, and now.
  AffineTransform2D initial_transform;
  AffineTransform2D transform;
  // Jets at the points when the flow started and after the last frame.
  std::vector<PolarComplexNumber> reference_jets;
  std::vector<PolarComplexNumber> jets;
};

class GaborFlow {
 public:
  // The flow of `config`. INVALID_ARGUMENT for a kernel bank or patch size
  // that GaborFeatureExtractor::Initialize refuses, no `position`, a
  // position without exactly two finite values, two or more positions that
  // all coincide, a reference graph that is not a usable model graph, or a
  // reference distance that is not positive and finite.
  static util::StatusOr<std::unique_ptr<GaborFlow>> Create(const GaborFlowProto& config);

  // Starts the flow of a track whose graph is `graph` in `image`.
  void InitFlowData(const ByteImage& image, const SpatialGraph& graph, GaborFlowData* data,
                    TrackerContext* context) const;

  // Follows the track into `image`: writes the propagated graph and returns
  // the flow confidence (positive while the face is followed). When the
  // accumulated motion cannot be inverted the graph is left as it was and
  // the confidence is 0.
  float Process(const ByteImage& image, GaborFlowData* data, SpatialGraph* graph,
                TrackerContext* context) const;

  const GaborFeatureExtractor& extractor() const { return extractor_; }
  int patch_size() const { return patch_size_; }
  const PointList& positions() const { return positions_; }
  // The canonical face in patch coordinates.
  const SpatialGraph& reference_graph() const { return reference_graph_; }

 private:
  GaborFlow() = default;

  // Warps `image` into the context's patch with `transform` and builds its
  // tiled pyramid; false when there is no patch.
  bool WarpPatch(const ByteImage& image, const AffineTransform2D& transform,
                 TrackerContext* context) const;

  GaborFeatureExtractor extractor_;
  int iterations_ = 3;
  float min_point_similarity_ = 0.6f;
  float confidence_offset_ = -0.5f;
  int patch_size_ = 64;
  PointList positions_;
  SpatialGraph reference_graph_;
  Vector3D<float> reference_center_;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_GABOR_FLOW_H_
