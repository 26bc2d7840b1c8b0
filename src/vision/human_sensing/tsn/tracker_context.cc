/*
 * Builds a context whose single candidate-list entry points at its own candidates.
 */
#include "vision/human_sensing/tsn/tracker_context.h"

namespace human_sensing {
namespace tsn {

TrackerContext::TrackerContext() : candidate_lists{&candidates} {}

TrackerContext::~TrackerContext() = default;

}  // namespace tsn
}  // namespace human_sensing
