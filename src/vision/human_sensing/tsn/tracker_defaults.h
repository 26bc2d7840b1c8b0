// The tracker's default configuration: the canonical face graph that its
// flow, revisor and rigid filter fit faces to.
#ifndef VISION_HUMAN_SENSING_TSN_TRACKER_DEFAULTS_H_
#define VISION_HUMAN_SENSING_TSN_TRACKER_DEFAULTS_H_

#include "vision/human_sensing/tsn/tracker_config.pb.h"

namespace human_sensing {
namespace tsn {

// A frontal, upright face of eye distance `eye_distance` pixels whose node
// centroid is the origin: left eye, right eye, nose tip, mouth centre, left
// and right ear tragion (x right, y down, z away from the camera), with the
// identity as principal matrix.
GraphProto DefaultFaceGraph(float eye_distance);

// The Gabor flow: the default kernel bank and patch, the face graph, and six
// flow points in the 64-pixel patch (eyes, nose, mouth and both cheeks).
GaborFlowProto DefaultGaborFlowConfig();

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_TRACKER_DEFAULTS_H_
