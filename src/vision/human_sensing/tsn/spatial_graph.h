// SpatialGraph: a tracked face as a head-pose matrix and six 3-D landmark
// nodes in image pixels (x right, y down), with the geometric operations and
// the shape similarity that the tracker uses for matching, duplicate removal
// and smoothing.
//
// The pose matrix also carries the graph's scale: scaling, rotating and
// transforming a graph change its pose matrix as they change its nodes.
#ifndef VISION_HUMAN_SENSING_TSN_SPATIAL_GRAPH_H_
#define VISION_HUMAN_SENSING_TSN_SPATIAL_GRAPH_H_

#include "absl/container/inlined_vector.h"
#include "absl/strings/string_view.h"
#include "util/task/status.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/tsn/pose_matrix.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"
#include "vision/human_sensing/tsn/transformation_util.h"
#include "vision/human_sensing/tsn/vector.h"

namespace human_sensing {
namespace tsn {

// The nodes of a tracked face: left eye, right eye, nose tip, mouth centre,
// left and right ear tragion. Nodes 0 and 1 (the eyes) give the graph's
// reference distance.
inline constexpr int kNumLandmarks = 6;
inline constexpr Face::Landmark::Type kLandmarkTypes[kNumLandmarks] = {
    Face::Landmark::LEFT_EYE,         Face::Landmark::RIGHT_EYE,
    Face::Landmark::NOSE_TIP,         Face::Landmark::MOUTH_CENTER,
    Face::Landmark::LEFT_EAR_TRAGION, Face::Landmark::RIGHT_EAR_TRAGION};

using NodeList = absl::InlinedVector<Vector3D<float>, kNumLandmarks>;

struct SpatialGraph {
  // Reads the three rows of `principal_matrix` into the pose and `node`
  // into the nodes. INVALID_ARGUMENT, with the graph unchanged, unless there
  // are exactly three rows of three values and every node has three values,
  // all finite.
  util::Status InitFromProto(const GraphProto& proto);
  // The pose of the face's tilt, pan and roll and its landmarks' positions,
  // in the order of the face (types are not checked).
  void InitFromFace(const Face& face);

  int Size() const { return static_cast<int>(nodes.size()); }
  // The mean of the nodes; the origin without nodes.
  Vector3D<float> Center() const;

  // Every node += t; the pose is unchanged.
  void Move(const Vector3D<float>& t);
  // Every node = (node - c) s + c; the pose is multiplied by s.
  void Scale(float s, const Vector3D<float>& c);
  // Every node = r (node - c) + c; pose = r pose.
  void Rotate(const PoseMatrix& r, const Vector3D<float>& c);
  // Every node = r node + t; pose = r pose.
  void RotateAndMove(const PoseMatrix& r, const Vector3D<float>& t);
  // Every node = t.m node + t.t; pose = t.m pose.
  void Transform(const AffineTransform3D& t);

  // The 3-D distance between nodes 0 and 1; -1 with fewer than two nodes.
  float ReferenceDistance() const;

  // The shape similarity in the image plane (z ignored): m / (d + m), where
  // m is the smaller of the two graphs' root-mean-square node distances to
  // their centroids and d the root-mean-square distance between node i of
  // this graph and node i of `other`, over this graph's nodes. 1 for equal
  // x, y; one half when d equals the smaller spread; 0 when this graph has
  // fewer than two nodes, `other` fewer nodes than this one, or either
  // spread is (nearly) zero.
  float Similarity(const SpatialGraph& other) const;

  PoseMatrix pose;
  NodeList nodes;
};

// OK when `graph` can serve as a model graph of the tracker (the canonical
// face to which tracked faces are fitted): exactly kNumLandmarks nodes and
// eyes apart (a positive, finite reference distance). Otherwise
// INVALID_ARGUMENT naming `what`.
util::Status ValidateModelGraph(const SpatialGraph& graph, absl::string_view what);

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_SPATIAL_GRAPH_H_
