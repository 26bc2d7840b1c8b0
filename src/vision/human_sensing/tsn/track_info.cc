/*
 * Implements TrackInfo. It derives a bounding box and a Face record from the track's graph,
 * (re)initialises a track's fields, flow and filter state, and pools records in the
 * TrackerContext's free list. ComputeFace clears its output first and fills it only when the graph
 * has kNumLandmarks nodes. AllocTrackInfo and DeallocTrackInfo work as a pair: records given back
 * to a context are handed out again last-in first-out, and without a context they are simply
 * created with new and deleted.
 */
#include "vision/human_sensing/tsn/track_info.h"

#include <cmath>

#include "vision/human_sensing/tsn/tracker_context.h"

namespace human_sensing {
namespace tsn {

float TrackInfo::ComputeEyeDistance() const { return graph.ReferenceDistance(); }

void TrackInfo::ComputeBoundingBox(float scale, Face_BoundingBox* box) const {
  const Vector3D<float> c = graph.Center();
  float sum = 0;
  for (const Vector3D<float>& p : graph.nodes) {
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    sum += dx * dx + dy * dy + dz * dz;
  }
  // An empty graph gives r = 0 instead of 0/0, so the box collapses to the centroid.
  const float r = graph.nodes.empty() ? 0.0f : std::sqrt(sum / graph.nodes.size());
  const float s = scale * r;
  // The box is a square of side s centred on c in x and y; z is dropped.
  box->set_x1(c.x - s / 2);
  box->set_y1(c.y - s / 2);
  box->set_x2(c.x + s / 2);
  box->set_y2(c.y + s / 2);
}

bool TrackInfo::ComputeFace(float scale, Face* face) const {
  // Cleared before the size check, so a false return leaves the face empty.
  face->Clear();
  if (graph.Size() != kNumLandmarks) return false;
  // Going through int64 first means a negative id wraps modulo 2^64; for example, -1 becomes 2^64
  // - 1.
  face->set_tracking_id(static_cast<uint64_t>(static_cast<int64_t>(id)));
  face->set_confidence(confidence);
  ComputeBoundingBox(scale, face->mutable_bounding_box());
  for (int i = 0; i < kNumLandmarks; ++i) {
    Face::Landmark* landmark = face->add_landmark();
    landmark->set_type(kLandmarkTypes[i]);
    landmark->set_x(graph.nodes[i].x);
    landmark->set_y(graph.nodes[i].y);
    landmark->set_z(graph.nodes[i].z);
  }
  // The x, y and z of the pose vector are tilt, pan and roll, in that order.
  const Vector3D<float> angles = graph.pose.ToPoseVector(kRollTiltPan);
  face->set_tilt(angles.x);
  face->set_pan(angles.y);
  face->set_roll(angles.z);
  return true;
}

void InitTrack(const ByteImage& image, const SpatialGraph& graph, const GaborFlow* flow,
               const RigidKalmanFilter& filter, int id, float confidence, double time,
               TrackInfo* track, TrackerContext* context) {
  track->id = id;
  track->graph = graph;
  track->confidence = confidence;
  // Reset at every (re)initialisation, not only when the record is first used.
  track->initial_confidence = confidence;
  track->last_update_time = time;
  // Without a flow, flow_data keeps whatever values it had.
  if (flow != nullptr) flow->InitFlowData(image, graph, &track->flow_data, context);
  filter.InitFilterData(&track->filter_data);
}

TrackInfo* AllocTrackInfo(TrackerContext* context) {
  if (context != nullptr && !context->free_tracks.empty()) {
    // release() takes the record out of its holder before pop_back destroys that holder; popping
    // first would delete the record.
    TrackInfo* track = context->free_tracks.back().release();
    context->free_tracks.pop_back();
    return track;
  }
  return new TrackInfo();
}

void DeallocTrackInfo(TrackerContext* context, TrackInfo* track) {
  if (context == nullptr) {
    delete track;
    return;
  }
  // The context takes ownership. No fields are reset, so a reused record keeps its old values
  // until InitTrack overwrites them.
  context->free_tracks.emplace_back(track);
}

bool CompareTrackByState(const TrackInfo* a, const TrackInfo* b) {
  // True only when a is live and b is not, which keeps the ordering strict. A NaN confidence
  // counts as dormant.
  return a->confidence > 0 && !(b->confidence > 0);
}

bool CompareFaceByConfidence(const Face& a, const Face& b) {
  // Strictly greater, so faces with equal confidence compare false both ways.
  return a.confidence() > b.confidence();
}

}  // namespace tsn
}  // namespace human_sensing
