// Revisors: re-localise a batch of tracked faces in the current frame.
//
// For each track a revisor cuts a canonical patch out of the frame (the
// track's face fitted to a model graph: in-plane rotation removed, head pose
// kept, the model's eye distance), looks for the face in the patch and maps
// the answer back into image coordinates with a confidence.
//
// TsnRevisor runs the stages (tracers) of a staged detector over all patches
// at once and reads pose and position from the stage candidates; DetRevisor
// runs the tracker's own detector on each patch and keeps the detected face
// most similar to the model graph. Revisors keep all working memory in the
// TrackerContext and are used by one thread at a time.
#ifndef VISION_HUMAN_SENSING_TSN_REVISOR_H_
#define VISION_HUMAN_SENSING_TSN_REVISOR_H_

#include <memory>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/detector.h"
#include "vision/human_sensing/tsn/spatial_graph.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"

namespace human_sensing {
namespace tsn {

struct TrackerContext;

class TsnRevisor {
 public:
  // The revisor of `config` with one stage per `tracer` of its detector
  // configuration, created by name with `model_name`: the first as
  // "HmsFirstStage" when its `hms_net` is set, else "HmsTracer"; the others
  // as "HmsTracer". NOT_FOUND naming the stage when nothing registered it;
  // INVALID_ARGUMENT for a configuration without tracers, a graph that is
  // not a usable model graph, or a patch side outside 1 .. 1024.
  static util::StatusOr<std::unique_ptr<TsnRevisor>> Create(const RevisorProto& config,
                                                            absl::string_view model_name);
  virtual ~TsnRevisor();

  // Revises `graphs` in `image`: `revised` and `confidences` get one entry
  // per graph. A confidence above 0 comes with the revised graph in image
  // coordinates; -1 means the face was not found and leaves that entry of
  // `revised` as it was.
  virtual void BatchProcess(const ByteImage& image, const std::vector<const SpatialGraph*>& graphs,
                            std::vector<SpatialGraph>* revised, std::vector<float>* confidences,
                            TrackerContext* context) const;

 protected:
  TsnRevisor() = default;

  // Checks and stores the model graph and the patch size of `config`.
  util::Status InitPatch(const RevisorProto& config);
  // The model graph turned to the tilt and pan of the track graph `graph`
  // (about its centre), its origin moved to the patch centre: where the
  // face's nodes should fall in the patch.
  SpatialGraph PlacedModel(const SpatialGraph& graph) const;

  SpatialGraph model_;
  int patch_width_ = 0;
  int patch_height_ = 0;

 private:
  std::vector<std::unique_ptr<Tracer>> tracers_;
  int stage_limit_ = -1;
  float min_waypoint_motion_ = 0;
};

class DetRevisor : public TsnRevisor {
 public:
  // The revisor of `config` around `detector`, which it borrows (the
  // detector must outlive it). INVALID_ARGUMENT as TsnRevisor::Create, or
  // for a null detector.
  static util::StatusOr<std::unique_ptr<DetRevisor>> Create(const RevisorProto& config,
                                                            Detector* detector);

  // Sets the detector's minimum eye distance to the model graph's (it stays
  // so) and detects in each track's patch; of the faces with six landmarks
  // whose eye distance is plausible (not too large for the patch, and within
  // the configured scale change of the model's), the one most similar to the
  // turned model graph wins, with its own detection confidence.
  void BatchProcess(const ByteImage& image, const std::vector<const SpatialGraph*>& graphs,
                    std::vector<SpatialGraph>* revised, std::vector<float>* confidences,
                    TrackerContext* context) const override;

  // True when `eye_distance` exceeds three times the shorter side.
  static bool IsFaceTooLarge(int width, int height, float eye_distance);

 private:
  DetRevisor() = default;

  Detector* detector_ = nullptr;
  float log_reference_distance_ = 0;
  // ln(1 + max_scale_change), or -1 for no scale test.
  float log_scale_tolerance_ = -1;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_REVISOR_H_
