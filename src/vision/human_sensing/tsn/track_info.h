// TrackInfo: the record of one tracked face (its identifier, graph,
// confidence, flow and smoothing state), its output as a face record, and
// the pool functions through which the tracker reuses records.
#ifndef VISION_HUMAN_SENSING_TSN_TRACK_INFO_H_
#define VISION_HUMAN_SENSING_TSN_TRACK_INFO_H_

#include <cstdint>

#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/gabor_flow.h"
#include "vision/human_sensing/tsn/kalman_filter.h"
#include "vision/human_sensing/tsn/spatial_graph.h"

namespace human_sensing {
namespace tsn {

struct TrackerContext;

struct TrackInfo {
  // graph.ReferenceDistance(): the distance between the eyes.
  float ComputeEyeDistance() const;

  // The square box centred on the node centroid whose side is `scale`
  // times the root-mean-square 3-D distance of the nodes to the centroid.
  void ComputeBoundingBox(float scale, Face_BoundingBox* box) const;

  // Replaces `face` with the track's output: tracking id, confidence, the
  // box of `scale`, the six landmarks (types kLandmarkTypes) and tilt, pan
  // and roll of the pose. False, with `face` cleared, when the graph does
  // not have kNumLandmarks nodes.
  bool ComputeFace(float scale, Face* face) const;

  int32_t id = 0;
  SpatialGraph graph;
  // Greater than 0 while the track is live; dormant otherwise.
  float confidence = 0;
  // The confidence at the last (re)initialisation; the flow confidence is
  // multiplied by it.
  float initial_confidence = 0;
  // Seconds: the last initialisation or revision; for a dormant track, the
  // time it was lost.
  double last_update_time = 0;
  GaborFlowData flow_data;
  RigidFilterData filter_data;
};

// (Re)starts `track` as face `id` with `graph` and `confidence` at `time`:
// starts its flow in `image` when `flow` is given and its smoothing afresh.
void InitTrack(const ByteImage& image, const SpatialGraph& graph, const GaborFlow* flow,
               const RigidKalmanFilter& filter, int id, float confidence, double time,
               TrackInfo* track, TrackerContext* context);

// A record from the context's pool, or a new one. The caller owns it until
// it hands it back with DeallocTrackInfo.
TrackInfo* AllocTrackInfo(TrackerContext* context);
// Returns `track` to the context's pool; without a context it is deleted.
void DeallocTrackInfo(TrackerContext* context, TrackInfo* track);

// Live before dormant.
bool CompareTrackByState(const TrackInfo* a, const TrackInfo* b);
// Higher confidence first.
bool CompareFaceByConfidence(const Face& a, const Face& b);

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_TRACK_INFO_H_
