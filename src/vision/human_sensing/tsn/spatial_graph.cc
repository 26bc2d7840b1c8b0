/*
 * Builds and transforms SpatialGraph, a pose matrix plus a list of 3-D nodes. A graph is filled
 * either from a GraphProto, which is checked in full before any member is written, or from a
 * Face's angles and landmarks. Scale, Rotate and Transform change the pose along with the nodes,
 * so the two stay in step; Move changes the nodes only. Similarity compares two graphs in the
 * image plane, using the planar spread of their nodes as its scale. ValidateModelGraph accepts a
 * graph only with kNumLandmarks nodes and a usable eye distance from ReferenceDistance.
 */
#include "vision/human_sensing/tsn/spatial_graph.h"

#include <algorithm>
#include <cmath>

#include "absl/strings/str_cat.h"

namespace human_sensing {
namespace tsn {
namespace {

// True for an empty vector, because all_of over no values holds; a single NaN or infinity makes it
// false.
bool AllFinite(const FloatVectorProto& vector) {
  return std::all_of(vector.value().begin(), vector.value().end(),
                     [](float v) { return std::isfinite(v); });
}

// sqrt of the mean squared 2-D distance of the first `n` nodes to their
// 2-D centroid.
float PlanarSpread(const NodeList& nodes, size_t n) {
  // Similarity only passes an n of at least two; with n zero, the divisions below would compute
  // 0/0 and return NaN.
  float cx = 0, cy = 0;
  for (size_t i = 0; i < n; ++i) {
    cx += nodes[i].x;
    cy += nodes[i].y;
  }
  cx /= static_cast<float>(n);
  cy /= static_cast<float>(n);
  float sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const float dx = nodes[i].x - cx, dy = nodes[i].y - cy;
    sum += dx * dx + dy * dy;
  }
  // Example: the square (4,4), (6,4), (6,6), (4,6) has centroid (5,5), and every squared distance
  // to it is 2, so the result is sqrt(2).
  return std::sqrt(sum / static_cast<float>(n));
}

}  // namespace

util::Status SpatialGraph::InitFromProto(const GraphProto& proto) {
  if (proto.principal_matrix_size() != 3) {
    return util::InvalidArgumentError(
        absl::StrCat("Graph check failed: proto.principal_matrix_size() == 3 (",
                     proto.principal_matrix_size(), " vs. 3)"));
  }
  for (int i = 0; i < 3; ++i) {
    if (proto.principal_matrix(i).value_size() != 3) {
      return util::InvalidArgumentError(
          absl::StrCat("Graph check failed: proto.principal_matrix(i).value_size() == 3 (",
                       proto.principal_matrix(i).value_size(), " vs. 3) for row ", i));
    }
    if (!AllFinite(proto.principal_matrix(i))) {
      return util::InvalidArgumentError(
          absl::StrCat("Graph principal matrix row ", i, " is not finite."));
    }
  }
  // Every check runs before anything is assigned, so any failure leaves pose and nodes exactly as
  // they were; a proto with zero nodes passes.
  for (int i = 0; i < proto.node_size(); ++i) {
    if (proto.node(i).value_size() != 3) {
      return util::InvalidArgumentError(
          absl::StrCat("Graph check failed: node.value_size() == 3 (",
                       proto.node(i).value_size(), " vs. 3) for node ", i));
    }
    if (!AllFinite(proto.node(i))) {
      return util::InvalidArgumentError(absl::StrCat("Graph node ", i, " is not finite."));
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) pose[3 * i + j] = proto.principal_matrix(i).value(j);
  }
  // Cleared first so that a re-initialised graph keeps none of its earlier nodes.
  nodes.clear();
  for (const FloatVectorProto& node : proto.node()) {
    nodes.push_back({node.value(0), node.value(1), node.value(2)});
  }
  return util::OkStatus();
}

void SpatialGraph::InitFromFace(const Face& face) {
  // The node count and the landmark types are taken as the face gives them, without checks.
  pose = PoseMatrix(face.tilt(), face.pan(), face.roll(), kRollTiltPan);
  nodes.clear();
  for (const Face::Landmark& landmark : face.landmark()) {
    nodes.push_back({landmark.x(), landmark.y(), landmark.z()});
  }
}

Vector3D<float> SpatialGraph::Center() const {
  Vector3D<float> c;
  // Returns the default-constructed vector for an empty graph, which avoids dividing by zero
  // below.
  if (nodes.empty()) return c;
  for (const Vector3D<float>& p : nodes) {
    c.x += p.x;
    c.y += p.y;
    c.z += p.z;
  }
  const float n = static_cast<float>(nodes.size());
  c.x /= n;
  c.y /= n;
  c.z /= n;
  return c;
}

void SpatialGraph::Move(const Vector3D<float>& t) {
  for (Vector3D<float>& p : nodes) {
    p.x += t.x;
    p.y += t.y;
    p.z += t.z;
  }
}

void SpatialGraph::Scale(float s, const Vector3D<float>& c) {
  for (Vector3D<float>& p : nodes) {
    // Scales about c, so c stays fixed. Example: node (0,2,0) with s = 2 and c = (1,1,1) becomes
    // (-1,3,-1).
    p.x = (p.x - c.x) * s + c.x;
    p.y = (p.y - c.y) * s + c.y;
    p.z = (p.z - c.z) * s + c.z;
  }
  pose.Scale(s);
}

void SpatialGraph::Rotate(const PoseMatrix& r, const Vector3D<float>& c) {
  for (Vector3D<float>& p : nodes) {
    // Subtracting c before the rotation and adding it back afterwards makes c the fixed point of
    // the rotation.
    const Vector3D<float> q = r.Apply({p.x - c.x, p.y - c.y, p.z - c.z});
    p = {q.x + c.x, q.y + c.y, q.z + c.z};
  }
  pose.LeftMultiply(r);
}

void SpatialGraph::RotateAndMove(const PoseMatrix& r, const Vector3D<float>& t) {
  // Unlike Rotate, this turns the nodes about the origin and then translates them.
  Transform(AffineTransform3D{r, t});
}

void SpatialGraph::Transform(const AffineTransform3D& t) {
  for (Vector3D<float>& p : nodes) {
    // Applies the linear part first, then the offset. Example: (1,2,3) with m = 2·identity and t =
    // (1,1,1) becomes (3,5,7).
    const Vector3D<float> q = t.m.Apply(p);
    p = {q.x + t.t.x, q.y + t.t.y, q.z + t.t.z};
  }
  pose.LeftMultiply(t.m);
}

float SpatialGraph::ReferenceDistance() const {
  // The -1 sentinel is rejected by ValidateModelGraph, because it is not greater than zero.
  if (nodes.size() < 2) return -1.0f;
  const float dx = nodes[0].x - nodes[1].x;
  const float dy = nodes[0].y - nodes[1].y;
  const float dz = nodes[0].z - nodes[1].z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float SpatialGraph::Similarity(const SpatialGraph& other) const {
  const size_t n = nodes.size();
  // `other` may have more nodes than this graph: its extra nodes count in its spread but not in d.
  if (n < 2 || other.nodes.size() < n) return 0.0f;
  const float m = std::min(PlanarSpread(nodes, n), PlanarSpread(other.nodes, other.nodes.size()));
  // Written as a negated comparison so that a NaN spread also returns 0.
  if (!(m >= 1e-10f)) return 0.0f;
  float sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const float dx = nodes[i].x - other.nodes[i].x;
    const float dy = nodes[i].y - other.nodes[i].y;
    sum += dx * dx + dy * dy;
  }
  const float d = std::sqrt(sum / static_cast<float>(n));
  // Because m > 0 and d >= 0, the result lies in (0, 1]. It is 1 when d is 0, and 0.5 when d
  // equals m.
  return m / (d + m);
}

util::Status ValidateModelGraph(const SpatialGraph& graph, absl::string_view what) {
  if (graph.Size() != kNumLandmarks) {
    return util::InvalidArgumentError(absl::StrCat("The ", what, " has ", graph.Size(),
                                                   " nodes; it needs ", kNumLandmarks, "."));
  }
  const float distance = graph.ReferenceDistance();
  // The negated comparison rejects NaN, the -1 sentinel and coincident eyes (distance 0); isfinite
  // rejects infinity.
  if (!(distance > 0.0f) || !std::isfinite(distance)) {
    return util::InvalidArgumentError(
        absl::StrCat("The ", what, " has no distance between its eye nodes."));
  }
  return util::OkStatus();
}

}  // namespace tsn
}  // namespace human_sensing
