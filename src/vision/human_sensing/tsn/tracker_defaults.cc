#include "vision/human_sensing/tsn/tracker_defaults.h"

#include <string>

#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"
#include "vision/human_sensing/tsn/spatial_graph.h"

namespace human_sensing {
namespace tsn {
namespace {

// The six landmarks of a frontal face with the eyes 2 apart, in the order of
// kLandmarkTypes.
constexpr float kFacePoints[6][3] = {
    {-1.0f, -0.9704f, -0.1984f},   {1.0f, -0.9704f, -0.1984f},
    {0.0f, 0.1801f, -1.2607f},     {0.0f, 1.2112f, -0.5823f},
    {-2.2349f, 0.0892f, 2.2298f},  {2.2336f, 0.0892f, 2.2298f}};

// Patch points of the flow: eyes, nose, mouth and cheeks of the default
// face in the 64-pixel patch.
constexpr float kFlowPositions[6][2] = {{22, 27}, {42, 27}, {32, 38},
                                        {32, 48}, {20, 42}, {44, 42}};

// Side of the revisor's square patch, in which it looks for a track's face
// again at eye distance 20 (a face about 42 pixels wide); the SSD client
// runs patches of up to 160 pixels at their own size. In the message's
// default 72-pixel patch the face nearly fills the network's input, and the
// detector often misses or misjudges a face it has just found in the same
// frame (on the evaluation photos it finds 43 of 53 again, 11 of them more
// than 15 % off in size; in 144-pixel patches 48, 2 that far off). A track
// revised to a wrong box keeps it until a detection replaces it.
constexpr int kRevisorPatchSide = 144;

}  // namespace

GraphProto DefaultFaceGraph(float eye_distance) {
  float center[3] = {0, 0, 0};
  for (const auto& p : kFacePoints) {
    for (int k = 0; k < 3; ++k) center[k] += p[k] / 6;
  }
  GraphProto graph;
  for (int i = 0; i < 3; ++i) {
    FloatVectorProto* row = graph.add_principal_matrix();
    for (int j = 0; j < 3; ++j) row->add_value(i == j ? 1.0f : 0.0f);
  }
  const float scale = eye_distance / 2;
  for (const auto& p : kFacePoints) {
    FloatVectorProto* node = graph.add_node();
    for (int k = 0; k < 3; ++k) node->add_value((p[k] - center[k]) * scale);
  }
  return graph;
}

GaborFlowProto DefaultGaborFlowConfig() {
  GaborFlowProto config;
  config.mutable_feature_extractor();
  *config.mutable_ref_graph() = DefaultFaceGraph(20);
  for (const auto& p : kFlowPositions) {
    FloatVectorProto* position = config.add_position();
    position->add_value(p[0]);
    position->add_value(p[1]);
  }
  return config;
}

TrackerProto DefaultFssdTrackerConfig(absl::string_view model_file) {
  TrackerProto config;
  DetectorProto* detector = config.mutable_detector();
  FaceDetectorClientOptions client;
  client.set_model_file(std::string(model_file));
  detector->set_fssd_options(client.SerializeAsString());
  for (int i = 0; i < kNumLandmarks; ++i) {
    Face::Landmark* landmark = detector->add_ref_landmark();
    landmark->set_type(kLandmarkTypes[i]);
    landmark->set_x(kFacePoints[i][0]);
    landmark->set_y(kFacePoints[i][1]);
    landmark->set_z(kFacePoints[i][2]);
  }
  RevisorProto* revisor = config.mutable_revisor();
  *revisor->mutable_ref_graph() = DefaultFaceGraph(20);
  revisor->set_patch_width(kRevisorPatchSide);
  revisor->set_patch_height(kRevisorPatchSide);
  *config.mutable_gabor_flow() = DefaultGaborFlowConfig();
  *config.mutable_rigid_filter()->mutable_ref_graph() = DefaultFaceGraph(20);
  return config;
}

TrackerProto BuiltInTrackerConfig() {
  return DefaultFssdTrackerConfig("fssd_25_8bit_gray_v1.tflite");
}

}  // namespace tsn
}  // namespace human_sensing
