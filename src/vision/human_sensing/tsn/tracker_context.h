// TrackerContext: the working memory of one tracker. Every per-frame list of
// the tracking loop, the revisors, the Gabor flow and the jet extractor is a
// member that keeps its capacity between frames, and released track records
// wait in its pool, so that a tracker in its steady state allocates nothing.
//
// A context is used by one thread at a time; two trackers with separate
// contexts may run in parallel.
#ifndef VISION_HUMAN_SENSING_TSN_TRACKER_CONTEXT_H_
#define VISION_HUMAN_SENSING_TSN_TRACKER_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/detector_context.h"
#include "vision/human_sensing/tsn/gabor_features.h"
#include "vision/human_sensing/tsn/gabor_flow.h"
#include "vision/human_sensing/tsn/spatial_graph.h"
#include "vision/human_sensing/tsn/track_info.h"

namespace human_sensing {
namespace tsn {

struct TrackerContext {
  TrackerContext();
  TrackerContext(const TrackerContext&) = delete;
  TrackerContext& operator=(const TrackerContext&) = delete;
  ~TrackerContext();

  // Tracking loop: released track records, the tracks live at the start of
  // the frame (by list index) and the tracks to revise.
  std::vector<std::unique_ptr<TrackInfo>> free_tracks;
  std::vector<bool> live;
  std::vector<TrackInfo*> revise_tracks;

  // Passed to every detector and stage call; its scratch images serve the
  // warps of the flow and the revisors.
  DetectorContext detector_context;

  // Detections of the frame (also the detections of a revisor patch), the
  // search boxes around live tracks, the matches and the similarity matrix.
  Faces detected_faces;
  std::vector<Face_BoundingBox> search_boxes;
  std::vector<int32_t> detection_match;
  std::vector<int32_t> track_match;
  std::vector<float> similarity;

  // Graphs to revise; revised graphs and confidences, later the detection
  // graphs and confidences of the same frame.
  std::vector<const SpatialGraph*> revise_graphs;
  std::vector<SpatialGraph> graphs;
  std::vector<float> confidences;

  // Gabor flow: the patch, its tiled pyramid, the accepted points' old and
  // new positions, which points were accepted, and one jet.
  ResizableByteImage patch;
  DupImagePyramid pyramid;
  PointList old_points;
  PointList new_points;
  absl::InlinedVector<bool, kNumLandmarks> point_valid;
  std::vector<PolarComplexNumber> jet;
  GaborScratch gabor;

  // Revisors: the patches (one per revised track, or one shared) and
  // pointers to them, the stage candidates (one per patch) and the list of
  // candidate lists (one entry, pointing at the candidates), the patch
  // transforms and the candidates' previous positions.
  std::vector<std::unique_ptr<ResizableByteImage>> patch_images;
  std::vector<const ByteImage*> patch_image_pointers;
  std::vector<WayPoint> candidates;
  std::vector<std::vector<WayPoint>*> candidate_lists;
  std::vector<AffineTransform2D> patch_transforms;
  std::vector<Vector2D<float>> previous_positions;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_TRACKER_CONTEXT_H_
