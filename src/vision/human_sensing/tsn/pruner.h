// Pruner: thins out the candidates of the staged detector after a stage.
//
// It clusters nearby candidates (each joins the nearest heavier one closer
// than `cluster_distance`), keeps only the strongest clusters and a limited
// number of members per cluster, drops members that stray from their
// cluster's head, and optionally merges each cluster into one weighted-mean
// candidate. The local types compare the candidates of each pyramid level
// among themselves; GLOBAL_XYS compares candidates of all levels in image
// coordinates.
#ifndef VISION_HUMAN_SENSING_TSN_PRUNER_H_
#define VISION_HUMAN_SENSING_TSN_PRUNER_H_

#include <memory>
#include <optional>
#include <vector>

#include "absl/types/span.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/tsn/detector_config.pb.h"
#include "vision/human_sensing/tsn/detector_context.h"
#include "vision/human_sensing/tsn/linear_interpolation.h"

namespace human_sensing {
namespace tsn {

class Pruner {
 public:
  // A pruner of `config`, at its configured quality. Fails with
  // INVALID_ARGUMENT for the type UNSPECIFIED (also an undeclared type) and
  // for a map whose key and value counts differ.
  static util::StatusOr<std::unique_ptr<Pruner>> Create(const PrunerProto& config);

  // Sets the quality: with a quality-factor map, max_clusters becomes the
  // configured limit times the factor (rounded); with a cluster-size map,
  // max_cluster_size becomes its value (rounded). Repeated calls do not
  // compound.
  void SetQuality(float quality);
  // With a maximum-detections map, the configured cluster limit becomes its
  // value at `max_detections` (rounded); then the quality is applied again.
  void SetMaxDetections(float max_detections);

  // Prunes the candidate lists in place: one list per level, parallel to
  // `levels` (level exponents) and `scales`. Pruned candidates are removed;
  // the lists come back sorted, live and merged candidates first.
  void Prune(absl::Span<const int> levels, absl::Span<const float> scales,
             const std::vector<std::vector<WayPoint>*>& waypoints,
             DetectorContext* context) const;

  // The configuration with the current limits.
  const PrunerProto& config() const { return config_; }

 private:
  explicit Pruner(const PrunerProto& config);

  float Deviation(const Hit& a, const Hit& b) const;
  void AddHits(std::vector<WayPoint>* waypoints, float scale,
               std::vector<Hit>* hits) const;
  void Cluster(std::vector<Hit>* hits) const;
  void PruneClusters(std::vector<Hit>* hits) const;
  void Merge(std::vector<Hit>* hits) const;
  bool IsGlobal() const { return config_.type() == PrunerProto::GLOBAL_XYS; }

  PrunerProto config_;
  std::optional<LinearInterpolation> max_detections_clusters_;
  std::optional<LinearInterpolation> quality_factor_;
  std::optional<LinearInterpolation> quality_cluster_size_;
  // The cluster limit the quality factor scales: the configured one, or the
  // one the maximum-detections map gave.
  int base_max_clusters_ = 0;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_PRUNER_H_
