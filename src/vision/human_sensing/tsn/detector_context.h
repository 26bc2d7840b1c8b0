// The candidates of the staged detector and the per-call working state in
// which the detector, its stages and its pruners keep everything they
// allocate, so that repeated detections reuse their memory.
#ifndef VISION_HUMAN_SENSING_TSN_DETECTOR_CONTEXT_H_
#define VISION_HUMAN_SENSING_TSN_DETECTOR_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/drovel_gemm_context.h"

namespace human_sensing {
namespace tsn {

// One face candidate (way point) of a pyramid level.
struct WayPoint {
  // Face centre in pixels.
  float x = 0;
  float y = 0;
  // Primary score of the local pruners.
  float activity = 0;
  // Stages the candidate reached.
  int32_t stage = 0;
  // 0 = live, -1 = pruned, 1 = settled; other values may be set by stages.
  int32_t state = 0;
  // Score; the detector subtracts its sensitivity from it.
  float confidence = 0;
  // Base-10 logarithm of the face size in units of a 28-pixel box.
  float log_scale = 0;
  // Head angles in degrees.
  float roll = 0;
  float tilt = 0;
  float pan = 0;
};

// A live candidate as the pruner clusters it.
struct Hit {
  WayPoint* waypoint = nullptr;
  // Position and log scale in image coordinates (the global pruner only).
  float x = 0;
  float y = 0;
  float log_scale = 0;
  // Clustering weight.
  float weight = 0;
  // Null for a cluster head; after clustering, the head of the hit's cluster.
  Hit* parent = nullptr;
  // Next member of a head's member chain.
  Hit* next = nullptr;
};

class DetectorContext {
 public:
  DetectorContext() = default;
  DetectorContext(const DetectorContext&) = delete;
  DetectorContext& operator=(const DetectorContext&) = delete;
  ~DetectorContext() = default;

  // The pyramid of the current detection: level exponents in processing
  // order and each level's scale (the level image is the searched region
  // shrunk by its scale).
  const std::vector<int>& levels() const { return levels_; }
  const std::vector<float>& scales() const { return scales_; }

  // Working storage of the stage networks.
  DrovelGemmContext* gemm_context() { return &gemm_context_; }
  std::vector<uint8_t>* byte_buffer() { return &byte_buffer_; }
  std::vector<int16_t>* int16_buffer() { return &int16_buffer_; }
  std::vector<int32_t>* int32_buffer() { return &int32_buffer_; }
  std::vector<float>* float_buffer() { return &float_buffer_; }
  std::vector<float>* output_buffer() { return &output_buffer_; }

  // Images that callers may use as destination or scratch of the image
  // operations between detections (a detection overwrites them).
  ResizableByteImage* scan_image() { return &scan_image_; }
  ResizableByteImage* scale_scratch() { return &scale_scratch_; }

 private:
  friend class Detector;
  friend class FssdDetector;
  friend class Pruner;

  // One per pyramid level index, grown on demand.
  std::vector<std::unique_ptr<ResizableByteImage>> scratch_images_;
  // Candidate lists, grown on demand to the number of levels.
  std::vector<std::unique_ptr<std::vector<WayPoint>>> waypoint_pool_;
  std::vector<int> levels_;
  std::vector<float> scales_;
  std::vector<const ByteImage*> level_images_;
  std::vector<std::vector<WayPoint>*> level_waypoints_;
  // The search regions mapped to the level being scanned.
  std::vector<Face_BoundingBox> level_regions_;
  // The level image rescaled for the first stage.
  ResizableByteImage scan_image_;
  ResizableByteImage scale_scratch_;
  DrovelGemmContext gemm_context_;
  std::vector<uint8_t> byte_buffer_;
  std::vector<int16_t> int16_buffer_;
  std::vector<int32_t> int32_buffer_;
  std::vector<float> float_buffer_;
  std::vector<float> output_buffer_;
  // Pruner storage: hit vectors by level index, the vector of each level of
  // the current call, and the heads compared by the global cluster limit.
  std::vector<std::unique_ptr<std::vector<Hit>>> hit_lists_;
  std::vector<std::vector<Hit>*> level_hit_lists_;
  std::vector<Hit> root_hits_;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_DETECTOR_CONTEXT_H_
