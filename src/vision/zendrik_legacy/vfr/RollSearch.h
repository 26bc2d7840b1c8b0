// What the face finders share: the roll commands, the images of the roll
// steps, and the placement of a detector's reference graph on a hit.
//
// A roll search covers slantStepsA angles from slantStartA in increments of
// slantStepA (degrees). "set roll" r and "set roll step range" (d, r) choose
// n = min(r, 180) / d, rounded to the nearest integer (ties to even) and
// truncated to 16 bits, and then 2n + 1 steps from -n d; n = 0 (or r = 0)
// switches the search off (start 0, no steps).
#ifndef VISION_ZENDRIK_LEGACY_VFR_ROLL_SEARCH_H_
#define VISION_ZENDRIK_LEGACY_VFR_ROLL_SEARCH_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"

// The roll settings of a finder, as its stream fields hold them.
struct vfr_RollSteps {
  float startDegE;
  float stepDegE;
  int32 stepsE;
};

// Handles "set roll" (one float) and "set roll step range" (two floats) and
// returns true, or returns false for any other command. A refused command
// raises ert_Error naming functionA and leaves stepsA unchanged: a roll below
// 0 (or not a number), a step not above 0, or "set roll" while the step is 0.
bool vfr_rollCommand(const char* functionA, const char* commandA, const float* valuesA,
                     vfr_RollSteps& stepsA);
// The same on a finder's three stream fields.
bool vfr_rollCommand(const char* functionA, const char* commandA, const float* valuesA,
                     float& startDegA, float& stepDegA, int32& stepsA);
// "set region" (four int32): the rectangle, or ert_Error naming functionA
// when xMax < xMin or yMax < yMin (regionA unchanged).
void vfr_regionCommand(const char* functionA, const int32* cornersA, ets_IntRect& regionA);
// The argument of a command; ert_Error naming functionA when it is null.
const void* vfr_commandArgument(const char* functionA, const char* commandA, const void* argPtrA);

// The gray image of the slots' epi_MAIN_BYTE_IMAGE (held by the slots);
// ert_Error naming functionA when the slot holds another image.
const eim_ByteImage& vfr_carrierByteImage(const ebs_ObjectSet& slotsA, const char* functionA);

// The angle of step iA in radians: iA da + a0 with the start and the step
// converted to radians in double precision and kept as floats.
float vfr_stepAngle(const vfr_RollSteps& stepsA, int32 iA);
// The image of a roll step: a copy for |angleA| < 0.0001 (identity
// transform), else the image turned by angleA about its centre into a
// destination large enough for all of it. Returns the inverse of the
// transform from source to step coordinates.
ets_Float2DAlt vfr_stepImage(const eim_ByteImage& srcA, float angleA, eim_ByteImage& dstA);
// An upper-left position found in a step image, mapped back into the source
// through its centre (the scale kept).
ets_Float3DVec vfr_mapBack(const ets_Float3DVec& ulsA, const ets_Float2DAlt& backA,
                           int32 patchWidthA, int32 patchHeightA);

// The reference graph placed on a hit: scaled by s about the origin, moved by
// (x, y, 0) and, for rollRadA != 0, turned by rollRadA in x-y about centreA.
void vfr_placeGraph(const egp_SpatialGraph& refA, const ets_Float3DVec& ulsA, float rollRadA,
                    const ets_Float2DVec& centreA, egp_SpatialGraph& graphA);

// The finder's detector as a T (of class rowA or derived): ert_Error naming
// functionA "detector is missing", or "incorrect detector attached (<class>);
// " followed by requirementA.
template <class T>
T& vfr_detectorAs(const ebs_ObjectRef& detectorA, const ebs_ClassId& rowA, const char* functionA,
                  const char* requirementA) {
  if (detectorA.empty()) throw ert_Error("%s:\ndetector is missing", functionA);
  T* found = ebs_objectAs<T>(*detectorA.ptr(), rowA);
  if (found == nullptr) {
    throw ert_Error("%s:\nincorrect detector attached (%s); %s", functionA,
                    detectorA.ptr()->pid().name(), requirementA);
  }
  return *found;
}

// Indices of the activities, best first (legacy heap sort); when the best is
// negative only that one is kept.
ebs_IntArr vfr_ranking(const ebs_FloatArr& activitiesA);
// The same over the activities of the detections.
ebs_IntArr vfr_ranking(const vde_DetInfoArr& detectionsA);

// Hands a face on in carrierA: the slots of slotsA (shared), the confidence
// (activity + 1) / 2, the box, approval for an activity above 0, the pose
// (tilt, pan, roll) in epi_POSE_INFO, and the graph in
// epi_MAIN_SPATIAL_GRAPH and epi_TOOLKIT_GRAPH.
void vfr_handOnFace(epi_CommonDCR& carrierA, const ebs_ObjectSet& slotsA,
                    const vde_DetInfo& foundA, const ets_FloatRect& boxA,
                    const egp_SpatialGraph& graphA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_ROLL_SEARCH_H_
