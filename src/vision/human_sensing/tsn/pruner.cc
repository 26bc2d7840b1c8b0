/*
 * Thins out detector waypoints from several image levels by clustering nearby ones and keeping, or
 * merging into, the heaviest of each cluster. Prune builds Hit records that point at the
 * waypoints. Cluster links each hit to a heavier nearby one and threads each cluster into a chain,
 * and PruneClusters prunes hits beyond the count, size and distance limits. Merge can then fold
 * each cluster into its head. A waypoint state of 0 marks it as still in play and pruning sets -1;
 * at the end each list is sorted and the negative states are erased. Local types work per level
 * with a final cap across levels, while global types pool every level in image coordinates.
 */
#include "vision/human_sensing/tsn/pruner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "absl/strings/str_cat.h"
#include "util/task/status.h"
#include "vision/human_sensing/tsn/pose_matrix.h"

namespace human_sensing {
namespace tsn {
namespace {

// Rounds to nearest (ties to even) into an int32; NaN gives 0 and values
// beyond the range saturate.
int32_t RoundToInt32(float value) {
  // Only NaN compares unequal to itself.
  if (!(value == value)) return 0;
  // 2147483647.0f rounds to 2^31 in float, so every value that lrint could not represent saturates
  // here.
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::lrint(value));
}

float Square(float v) { return v * v; }

bool IsLive(const Hit& hit) { return hit.waypoint->state == 0; }
// A pruned head is not a root, because its state is -1 even though its parent is null.
bool IsRoot(const Hit& hit) { return hit.parent == nullptr && IsLive(hit); }

// next is left intact, so PruneCluster can still walk on along the chain after each call.
void PruneHit(Hit* hit) {
  hit->parent = nullptr;
  hit->waypoint->state = -1;
}

// Prunes `root` and every member of its chain.
void PruneCluster(Hit* root) {
  for (Hit* hit = root; hit != nullptr; hit = hit->next) PruneHit(hit);
}

bool ByDecreasingActivity(const WayPoint& a, const WayPoint& b) {
  // Positive states sort before live ones and pruned ones sort last. The final erase relies on
  // this, because it cuts from the first negative state to the end.
  return a.state > b.state || (a.state == b.state && a.activity > b.activity);
}

bool ByDecreasingConfidence(const WayPoint& a, const WayPoint& b) {
  return a.state > b.state || (a.state == b.state && a.confidence > b.confidence);
}

// It is used with stable_sort, so equal weights keep their input order.
bool ByDecreasingWeight(const Hit& a, const Hit& b) { return a.weight > b.weight; }

// An absent field leaves the optional empty, and the setting that would use it is skipped.
util::Status BuildMap(bool present, const LinearInterpolationProto& config,
                      std::optional<LinearInterpolation>* map) {
  if (!present) return util::OkStatus();
  auto built = LinearInterpolation::Create(config);
  if (!built.ok()) return built.status();
  map->emplace(*std::move(built));
  return util::OkStatus();
}

}  // namespace

// base_max_clusters_ keeps the unscaled count. SetQuality rewrites config_'s max_clusters from it,
// so repeated calls do not compound.
Pruner::Pruner(const PrunerProto& config)
    : config_(config), base_max_clusters_(config.max_clusters()) {}

util::StatusOr<std::unique_ptr<Pruner>> Pruner::Create(const PrunerProto& config) {
  if (config.type() == PrunerProto::UNSPECIFIED) {
    return util::InvalidArgumentError(
        "config_.type() != PrunerProto::UNSPECIFIED: a pruner needs a type");
  }
  std::unique_ptr<Pruner> pruner(new Pruner(config));
  util::Status status = BuildMap(config.has_max_detections_clusters(),
                                 config.max_detections_clusters(),
                                 &pruner->max_detections_clusters_);
  // Update keeps the first error, so a later map cannot hide an earlier failure.
  status.Update(BuildMap(config.has_quality_factor(), config.quality_factor(),
                         &pruner->quality_factor_));
  status.Update(BuildMap(config.has_quality_cluster_size(),
                         config.quality_cluster_size(),
                         &pruner->quality_cluster_size_));
  if (!status.ok()) return status;
  // The configured quality sets the cluster count and the cluster size right away.
  pruner->SetQuality(config.quality());
  return pruner;
}

void Pruner::SetQuality(float quality) {
  config_.set_quality(quality);
  if (quality_factor_.has_value()) {
    // Example: a factor of 0.75 on a base of 10 gives 7.5, which rounds to even as 8.
    config_.set_max_clusters(
        RoundToInt32(quality_factor_->Map(quality) * static_cast<float>(base_max_clusters_)));
  } else {
    config_.set_max_clusters(base_max_clusters_);
  }
  if (quality_cluster_size_.has_value()) {
    // Without this map the configured max_cluster_size is left as it is.
    config_.set_max_cluster_size(RoundToInt32(quality_cluster_size_->Map(quality)));
  }
}

void Pruner::SetMaxDetections(float max_detections) {
  if (max_detections_clusters_.has_value()) {
    // The new base replaces the configured count, and rerunning SetQuality lets the quality factor
    // scale it.
    base_max_clusters_ = RoundToInt32(max_detections_clusters_->Map(max_detections));
  }
  SetQuality(config_.quality());
}

float Pruner::Deviation(const Hit& a, const Hit& b) const {
  const WayPoint& p = *a.waypoint;
  const WayPoint& q = *b.waypoint;
  switch (config_.type()) {
    // Squared differences of six waypoint fields, all in level coordinates.
    case PrunerProto::LOCAL_704:
      return Square(p.x - q.x) + Square(p.y - q.y) + Square(p.activity - q.activity) +
             Square(p.confidence - q.confidence) + Square(p.log_scale - q.log_scale) +
             Square(p.roll - q.roll);
    case PrunerProto::GLOBAL_XYS:
      // 9.965784 = 3 / log10(2): a factor of 2 in size weighs as 3 pixels.
      return std::pow(10.0f, -(a.log_scale + b.log_scale)) *
                 (Square(a.x - b.x) + Square(a.y - b.y)) +
             Square(9.965784f * (a.log_scale - b.log_scale));
    case PrunerProto::LOCAL_XY:
      return Square(p.x - q.x) + Square(p.y - q.y);
    case PrunerProto::LOCAL_XYSR:
      return Square(p.x - q.x) + Square(p.y - q.y) + Square(p.log_scale - q.log_scale) +
             Square(p.roll - q.roll);
    default:
      // No deviation is below any cluster distance, so no hit joins another.
      return std::numeric_limits<float>::infinity();
  }
}

void Pruner::AddHits(std::vector<WayPoint>* waypoints, float scale,
                     std::vector<Hit>* hits) const {
  // Level coordinates times `scale`, and log10(scale) added to log_scale, give image coordinates
  // for global types.
  const float log_scale_offset = std::log10(scale);
  for (WayPoint& waypoint : *waypoints) {
    // Only live waypoints take part.
    if (waypoint.state != 0) continue;
    Hit hit;
    hit.waypoint = &waypoint;
    if (IsGlobal()) {
      hit.x = waypoint.x * scale;
      hit.y = waypoint.y * scale;
      hit.log_scale = waypoint.log_scale + log_scale_offset;
      // Example: stage 2 and confidence 2.5 give 4 x 0.5 = 2.
      hit.weight = std::ldexp(1.0f, waypoint.stage) *
                   (waypoint.confidence - static_cast<float>(waypoint.stage));
    } else {
      hit.weight = waypoint.activity;
    }
    hits->push_back(hit);
  }
}

void Pruner::Cluster(std::vector<Hit>* hits) const {
  // After the sort, every hit before index i weighs at least as much as hit i.
  std::stable_sort(hits->begin(), hits->end(), ByDecreasingWeight);
  const size_t n = hits->size();
  // Each hit joins the nearest heavier hit closer than cluster_distance (the
  // first of equally near ones).
  for (size_t i = 1; i < n; ++i) {
    // The test is strict, so a hit exactly cluster_distance away stays on its own. The best
    // distance shrinks as the loop goes, so of equally near hits the earliest, heaviest one is
    // kept.
    float best = config_.cluster_distance();
    for (size_t j = 0; j < i; ++j) {
      const float deviation = Deviation((*hits)[i], (*hits)[j]);
      if (deviation < best) {
        (*hits)[i].parent = &(*hits)[j];
        best = deviation;
      }
    }
  }
  // Parents come first, so one step reaches the head.
  for (Hit& hit : *hits) {
    if (hit.parent != nullptr && hit.parent->parent != nullptr) {
      hit.parent = hit.parent->parent;
    }
  }
  // Chains in decreasing weight: prepend members from the lightest.
  for (size_t i = n; i-- > 0;) {
    Hit& hit = (*hits)[i];
    if (hit.parent == nullptr) continue;
    hit.next = hit.parent->next;
    hit.parent->next = &hit;
  }
}

void Pruner::PruneClusters(std::vector<Hit>* hits) const {
  const int max_clusters = config_.max_clusters();
  if (max_clusters > 0) {
    int clusters = 0;
    for (Hit& hit : *hits) {
      // Roots are met in decreasing weight, so the first max_clusters of them survive and every
      // later cluster is pruned whole.
      if (IsRoot(hit) && ++clusters > max_clusters) PruneCluster(&hit);
    }
  }
  if (config_.max_cluster_size() > 0) {
    // The head and its keep - 1 heaviest members stay. For example, keep 2 on 9 -> 5 -> 3 -> 1
    // cuts the chain after 5 and prunes 3 and 1. A chain that is short enough gives a null rest,
    // which PruneCluster leaves alone.
    const int keep = std::max(config_.max_cluster_size(), 1);
    for (Hit& hit : *hits) {
      if (!IsRoot(hit)) continue;
      Hit* last = &hit;
      for (int kept = 1; kept < keep && last->next != nullptr; ++kept) last = last->next;
      Hit* rest = last->next;
      last->next = nullptr;
      PruneCluster(rest);
    }
  }
  if (config_.member_distance() > 0) {
    for (Hit& root : *hits) {
      if (!IsRoot(root)) continue;
      Hit* previous = &root;
      while (Hit* member = previous->next) {
        // Each member is measured from the root, not from its predecessor. When a member is
        // unlinked, previous stays put, so the member that replaces it is examined next.
        if (Deviation(*member, root) > config_.member_distance()) {
          previous->next = member->next;
          member->next = nullptr;
          PruneHit(member);
        } else {
          previous = member;
        }
      }
    }
  }
}

void Pruner::Merge(std::vector<Hit>* hits) const {
  for (Hit& root : *hits) {
    // Members and pruned heads are skipped, leaving the live roots.
    if (root.parent != nullptr || root.waypoint->state < 0) continue;
    double total = 0, x = 0, y = 0, activity = 0, confidence = 0, log_scale = 0, roll = 0;
    double hit_x = 0, hit_y = 0, hit_log_scale = 0;
    double rows[6] = {0, 0, 0, 0, 0, 0};
    for (const Hit* hit = &root; hit != nullptr; hit = hit->next) {
      // The weighted means cover the whole chain, root included.
      const double w = hit->weight;
      const WayPoint& p = *hit->waypoint;
      total += w;
      x += w * p.x;
      y += w * p.y;
      activity += w * p.activity;
      confidence += w * p.confidence;
      log_scale += w * p.log_scale;
      roll += w * p.roll;
      if (IsGlobal()) {
        hit_x += w * hit->x;
        hit_y += w * hit->y;
        hit_log_scale += w * hit->log_scale;
        const PoseMatrix pose(p.tilt, p.pan, p.roll, kRollTiltPan);
        // Only the first two rows of each member's rotation are accumulated; the third is rebuilt
        // from them below.
        for (int i = 0; i < 6; ++i) rows[i] += w * pose[i];
      }
    }
    // A non-positive total weight leaves the sums unscaled.
    const double inverse = total > 0 ? 1.0 / total : 1.0;
    WayPoint& head = *root.waypoint;
    head.x = static_cast<float>(x * inverse);
    head.y = static_cast<float>(y * inverse);
    head.activity = static_cast<float>(activity * inverse);
    head.confidence = static_cast<float>(confidence * inverse);
    head.log_scale = static_cast<float>(log_scale * inverse);
    head.roll = static_cast<float>(roll * inverse);
    // Local merging does not average tilt and pan, so they are zeroed.
    head.tilt = 0;
    head.pan = 0;
    head.state = 0;
    if (IsGlobal()) {
      // For global types the head takes the image-space means, overwriting the level-space ones
      // above.
      head.x = static_cast<float>(hit_x * inverse);
      head.y = static_cast<float>(hit_y * inverse);
      head.log_scale = static_cast<float>(hit_log_scale * inverse);
      // Example: members weighing 2 and 6 give a total of 8 and a confidence of 3. A total below 1
      // gives 0.
      head.confidence = std::log2(static_cast<float>(std::max(total, 1.0)));
      // The mean of the first two rows, made orthonormal symmetrically:
      // u' = u + k s and v' = v + k s with s = u + v are orthogonal for this k.
      double u[3], v[3], s[3];
      for (int i = 0; i < 3; ++i) {
        u[i] = rows[i] * inverse;
        v[i] = rows[3 + i] * inverse;
        s[i] = u[i] + v[i];
      }
      const double s2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
      const double t = s2 > 0 ? (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / s2 : 0.0;
      // (u + k s).(v + k s) = u.v + k s^2 + k^2 s^2 = 0 gives k^2 + k + t = 0, whose root is k =
      // sqrt(1/4 - t) - 1/2. When t exceeds 1/4 there is no real root and k falls back to -0.5.
      const double k = std::sqrt(std::max(0.25 - t, 0.0)) - 0.5;
      for (int i = 0; i < 3; ++i) {
        u[i] += k * s[i];
        v[i] += k * s[i];
      }
      for (double* row : {u, v}) {
        // A zero row is left as it is.
        const double norm = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (norm > 0) {
          for (int i = 0; i < 3; ++i) row[i] /= norm;
        }
      }
      PoseMatrix pose;
      // The third row is u x v, which completes a right-handed rotation.
      const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                           u[0] * v[1] - u[1] * v[0]};
      for (int i = 0; i < 3; ++i) {
        pose[i] = static_cast<float>(u[i]);
        pose[3 + i] = static_cast<float>(v[i]);
        pose[6 + i] = static_cast<float>(w[i]);
      }
      // The angles are read under kRollTiltPan, the order the member poses were built with.
      const Vector3D<float> angles = pose.ToPoseVector(kRollTiltPan);
      head.tilt = angles.x;
      head.pan = angles.y;
      head.roll = angles.z;
    }
    for (Hit* member = root.next; member != nullptr; member = member->next) {
      // Members are marked pruned, so only the merged head survives the final erase.
      member->waypoint->state = -1;
    }
  }
}

void Pruner::Prune(absl::Span<const int> levels, absl::Span<const float> scales,
                   const std::vector<std::vector<WayPoint>*>& waypoints,
                   DetectorContext* context) const {
  // Only the shortest of the three inputs counts, and the rest of the others is ignored.
  const size_t n = std::min({levels.size(), scales.size(), waypoints.size()});
  if (n == 0) return;
  auto& hit_lists = context->hit_lists_;
  while (hit_lists.size() < n) hit_lists.push_back(std::make_unique<std::vector<Hit>>());

  if (!IsGlobal()) {
    auto& level_hits = context->level_hit_lists_;
    level_hits.assign(n, nullptr);
    int clusters = 0;
    for (size_t i = 0; i < n; ++i) {
      std::vector<Hit>* hits = hit_lists[i].get();
      hits->clear();
      level_hits[i] = hits;
      AddHits(waypoints[i], scales[i], hits);
      Cluster(hits);
      PruneClusters(hits);
      if (config_.merge()) Merge(hits);
      // Only live roots left after pruning and merging are counted.
      clusters += static_cast<int>(std::count_if(hits->begin(), hits->end(), IsRoot));
    }
    // The cluster limit over all levels, by the heads' activity.
    const int max_clusters = config_.max_clusters();
    if (max_clusters > 0 && clusters > max_clusters) {
      auto& roots = context->root_hits_;
      roots.clear();
      for (size_t i = 0; i < n; ++i) {
        for (const Hit& hit : *level_hits[i]) {
          if (!IsRoot(hit)) continue;
          // The copies keep the waypoint and next pointers, so PruneCluster on a copy marks the
          // real waypoints along the original chain. The weight becomes the head's activity, which
          // is the merged one when merging ran.
          roots.push_back(hit);
          roots.back().weight = hit.waypoint->activity;
        }
      }
      // clusters > max_clusters here, so begin() + max_clusters lies within the list.
      std::partial_sort(roots.begin(), roots.begin() + max_clusters, roots.end(),
                        ByDecreasingWeight);
      for (size_t i = max_clusters; i < roots.size(); ++i) PruneCluster(&roots[i]);
    }
  } else {
    // Every level goes into one list before Cluster takes pointers into it, so the list's growth
    // cannot invalidate them.
    std::vector<Hit>* hits = hit_lists[0].get();
    hits->clear();
    for (size_t i = 0; i < n; ++i) AddHits(waypoints[i], scales[i], hits);
    Cluster(hits);
    PruneClusters(hits);
    if (config_.merge()) Merge(hits);
  }

  for (size_t i = 0; i < n; ++i) {
    std::vector<WayPoint>& list = *waypoints[i];
    // Global types rank by confidence, which for merged heads is log2 of the cluster weight; local
    // types rank by activity. Sorting moves waypoints, so the Hit pointers into these lists are no
    // longer valid after this point.
    std::stable_sort(list.begin(), list.end(),
                     IsGlobal() ? ByDecreasingConfidence : ByDecreasingActivity);
    list.erase(std::find_if(list.begin(), list.end(),
                            [](const WayPoint& p) { return p.state < 0; }),
               list.end());
  }
}

}  // namespace tsn
}  // namespace human_sensing
