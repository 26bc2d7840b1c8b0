// The tracker's default configuration: the canonical face graph that its
// flow, revisor and rigid filter fit faces to, and the whole configuration
// of the SSD-backed tracker (what the model bundle writes as
// "MFT_fssd_fastgray.pb" and "MFT_fssd_accgray.pb", and the built-in model
// of trackers made without a configuration).
#ifndef VISION_HUMAN_SENSING_TSN_TRACKER_DEFAULTS_H_
#define VISION_HUMAN_SENSING_TSN_TRACKER_DEFAULTS_H_

#include "absl/strings/string_view.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"

namespace human_sensing {
namespace tsn {

// The name of the kit's own tracker configuration as a built-in model: the
// configuration of trackers made without one (Tracker::Create("")).
inline constexpr char kBuiltInTrackerModel[] = "MFTspeed_204";

// A frontal, upright face of eye distance `eye_distance` pixels whose node
// centroid is the origin: left eye, right eye, nose tip, mouth centre, left
// and right ear tragion (x right, y down, z away from the camera), with the
// identity as principal matrix.
GraphProto DefaultFaceGraph(float eye_distance);

// The Gabor flow: the default kernel bank and patch, the face graph, and six
// flow points in the 64-pixel patch (eyes, nose, mouth and both cheeks).
GaborFlowProto DefaultGaborFlowConfig();

// The tracker around the SSD detector: every tracker setting at its default
// but the revisor's patch; the detector's client options naming
// `model_file` (a gray SSD model; it is dropped when the engine hands the
// tracker its own client) and the default face as the detector's reference
// landmarks (their depths go into detected faces); the revisor detecting
// with the tracker's detector in 144 x 144 patches at eye distance 20
// (patches the SSD client runs unscaled); the Gabor flow and the rigid
// filter with default noises.
TrackerProto DefaultFssdTrackerConfig(absl::string_view model_file);

// The kit's own tracker configuration: DefaultFssdTrackerConfig around the
// fast gray SSD model "fssd_25_8bit_gray_v1.tflite" (found in the directory
// of --fssd_models_path). The model bundle writes it as
// "MFT_fssd_fastgray.pb"; it is registered as kBuiltInTrackerModel.
TrackerProto BuiltInTrackerConfig();

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_TRACKER_DEFAULTS_H_
