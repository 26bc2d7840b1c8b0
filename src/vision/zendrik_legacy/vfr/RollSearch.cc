/*
 * Helpers for searching over in-plane roll angles. Two command parsers turn a roll range and a
 * step into a symmetric list of steps, and another checks a scan region. For each step,
 * vfr_stepAngle gives the angle, vfr_stepImage rotates the carrier's byte image and returns the
 * transform back to the source, and vfr_mapBack uses that transform to move a found position into
 * source coordinates. vfr_placeGraph, vfr_ranking and vfr_handOnFace then place a reference graph
 * at a result, order results by activity and write the chosen one onto a carrier.
 */
#include "vision/zendrik_legacy/vfr/RollSearch.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vde/CarrierImage.h"
#include "vision/zendrik_legacy/vde/Detections.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"

namespace {

// Passed as the node mask of every graph operation below.
const ebs_BitField kEveryNode(0xFFFFFFFFu);

void checkRoll(const char* functionA, float rollA) {
  // Writing the test as !(roll >= 0) also rejects NaN, which a plain roll < 0 test would let
  // through.
  if (!(rollA >= 0)) throw ert_Error("%s:\nroll angle must be positive or zero", functionA);
}

// Symmetric steps over the roll range for the step already stored.
void quantise(float rollA, vfr_RollSteps& stepsA) {
  if (rollA == 0) {
    stepsA.startDegE = 0;
    stepsA.stepsE = 0;
    return;
  }
  // The range is capped at 180 degrees. A roll of 30 with a step of 10 gives n = 3, i.e. seven
  // steps from -30 to +30; a roll of 400 is treated as 180.
  const float range = rollA < 180.0f ? rollA : 180.0f;
  const int16 n = static_cast<int16>(ebs_roundEvenToInt32(range / stepsA.stepDegE));
  // A range under about half a step rounds to 0 and leaves no steps, the same as a roll of 0; a
  // roll of 4 with a step of 10 gives 0.4, which rounds to 0.
  if (n == 0) {
    stepsA.startDegE = 0;
    stepsA.stepsE = 0;
    return;
  }
  stepsA.stepsE = 2 * n + 1;
  stepsA.startDegE = -static_cast<float>(n) * stepsA.stepDegE;
}

}  // namespace

bool vfr_rollCommand(const char* functionA, const char* commandA, const float* valuesA,
                     vfr_RollSteps& stepsA) {
  if (strcmp(commandA, "set roll") == 0) {
    checkRoll(functionA, valuesA[0]);
    // Only a nonzero roll needs a step; without this check, quantise would divide by a step of 0.
    if (valuesA[0] != 0 && stepsA.stepDegE == 0) {
      throw ert_Error(
          "%s:\nmodule is not configured for roll adjustment (slantStepAngleDegE == 0)",
          functionA);
    }
    quantise(valuesA[0], stepsA);
    return true;
  }
  if (strcmp(commandA, "set roll step range") == 0) {
    // The step is checked before it is stored, and writing the test as !(x > 0) also rejects NaN.
    if (!(valuesA[0] > 0)) throw ert_Error("%s:\nroll step must be positive", functionA);
    checkRoll(functionA, valuesA[1]);
    stepsA.stepDegE = valuesA[0];
    quantise(valuesA[1], stepsA);
    return true;
  }
  return false;
}

bool vfr_rollCommand(const char* functionA, const char* commandA, const float* valuesA,
                     float& startDegA, float& stepDegA, int32& stepsA) {
  // Works on a copy, so the caller's three values change only when the command is recognised and
  // succeeds; a throw or an unknown command leaves them as they were.
  vfr_RollSteps steps{startDegA, stepDegA, stepsA};
  if (!vfr_rollCommand(functionA, commandA, valuesA, steps)) return false;
  startDegA = steps.startDegE;
  stepDegA = steps.stepDegE;
  stepsA = steps.stepsE;
  return true;
}

void vfr_regionCommand(const char* functionA, const int32* cornersA, ets_IntRect& regionA) {
  // The corners are read as xMin, yMin, xMax, yMax. Equal corners pass, so a region only one row
  // or column wide is accepted.
  if (cornersA[2] < cornersA[0] || cornersA[3] < cornersA[1]) {
    throw ert_Error("%s:\nInvalid scan region: xMin = %i, yMin = %i, xMax = %i, yMax = %i",
                    functionA, cornersA[0], cornersA[1], cornersA[2], cornersA[3]);
  }
  regionA = ets_IntRect(cornersA[0], cornersA[1], cornersA[2], cornersA[3]);
}

const void* vfr_commandArgument(const char* functionA, const char* commandA,
                                const void* argPtrA) {
  if (argPtrA == nullptr) throw ert_Error("%s:\nargument of '%s' is missing", functionA, commandA);
  return argPtrA;
}

const eim_ByteImage& vfr_carrierByteImage(const ebs_ObjectSet& slotsA, const char* functionA) {
  const eim_ImagePtr image = vde_carrierImage(slotsA, false);
  const eim_ByteImage* gray = dynamic_cast<const eim_ByteImage*>(image.ptr());
  if (gray == nullptr) {
    // Any other image class is refused, and the error names that class.
    throw ert_Error("%s:\nepi_MAIN_BYTE_IMAGE holds no byte image (%s)", functionA,
                    image->pid().name());
  }
  return *gray;
}

float vfr_stepAngle(const vfr_RollSteps& stepsA, int32 iA) {
  // Degrees are converted to radians in double before narrowing to float; step 3 with a start of
  // -30 and a step of 10 gives 0.
  const float a0 = static_cast<float>(static_cast<double>(stepsA.startDegE) * M_PI / 180.0);
  const float da = static_cast<float>(static_cast<double>(stepsA.stepDegE) * M_PI / 180.0);
  return static_cast<float>(iA) * da + a0;
}

ets_Float2DAlt vfr_stepImage(const eim_ByteImage& srcA, float angleA, eim_ByteImage& dstA) {
  ets_Float2DAlt toStep;
  // Angles under 0.0001 radians skip resampling: the image is copied and the transform is the
  // identity.
  if (std::fabs(angleA) < 0.0001f) {
    dstA = srcA;
    toStep.setIdentity();
  } else {
    toStep = vfr_fullRotate(srcA, dstA, angleA);
  }
  // The transform is inverted so that the result maps points of the stepped image back to the
  // source.
  return toStep.inverted();
}

ets_Float3DVec vfr_mapBack(const ets_Float3DVec& ulsA, const ets_Float2DAlt& backA,
                           int32 patchWidthA, int32 patchHeightA) {
  const ets_Float3DVec centre = vde_convertRdsVec(ulsA, patchWidthA, patchHeightA);
  // Only x and y go through the transform; the scale z is kept unchanged.
  const ets_Float2DVec source = backA * ets_Float2DVec(centre.xE, centre.yE);
  return vde_convertUlsVec(ets_Float3DVec(source.xE, source.yE, centre.zE), patchWidthA,
                           patchHeightA);
}

void vfr_placeGraph(const egp_SpatialGraph& refA, const ets_Float3DVec& ulsA, float rollRadA,
                    const ets_Float2DVec& centreA, egp_SpatialGraph& graphA) {
  graphA = refA;
  // Scaling about the origin before moving keeps the offset itself from being scaled. The rotation
  // comes last, about centreA, and is skipped for a roll of 0.
  graphA.scale(ulsA.zE, ets_Float3DVec(0, 0, 0), kEveryNode);
  graphA.move(ets_Float3DVec(ulsA.xE, ulsA.yE, 0), kEveryNode);
  if (rollRadA != 0) {
    ets_Float2DAlt turn;
    turn.setRotation(rollRadA, centreA);
    graphA.transformXY(turn, kEveryNode);
  }
}

ebs_IntArr vfr_ranking(const ebs_FloatArr& activitiesA) {
  const int32 n = activitiesA.size();
  ebs_IntArr ranking;
  ranking.size(n, false);
  ranking.init(ebs_ASCENDING);
  ebs_FloatArr keys;
  keys.size(n, false);
  for (int32 i = 0; i < n; ++i) keys[i] = activitiesA[i];
  // ranking starts as 0..n-1 and is reordered together with a copy of the keys by descending
  // activity, so activitiesA is left untouched; {0.2, -0.5, 0.9} gives {2, 0, 1}.
  ebs_heapSortDescend(keys, ranking, 0, n - 1);
  // When even the best activity is negative, the ranking is cut to its first entry: {-0.3, -0.1}
  // gives {1}.
  if (n > 0 && activitiesA[ranking[0]] < 0) ranking.size(1, true);
  return ranking;
}

ebs_IntArr vfr_ranking(const vde_DetInfoArr& detectionsA) {
  ebs_FloatArr activities;
  activities.size(detectionsA.size(), false);
  for (int32 i = 0; i < detectionsA.size(); ++i) activities[i] = detectionsA[i].actE;
  return vfr_ranking(activities);
}

void vfr_handOnFace(epi_CommonDCR& carrierA, const ebs_ObjectSet& slotsA,
                    const vde_DetInfo& foundA, const ets_FloatRect& boxA,
                    const egp_SpatialGraph& graphA) {
  carrierA.slotSet().reference(slotsA);
  // Maps an activity in [-1, 1] linearly onto a confidence in [0, 1]: 0.6 gives 0.8, and -1 gives
  // 0.
  carrierA.confidence(static_cast<float>((static_cast<double>(foundA.actE) + 1) * 0.5));
  carrierA.set(epi_TOOLKIT_BOUNDING_BOX, boxA);
  // The carrier is marked ready only for a positive activity; an activity of 0 gives a confidence
  // of 0.5 but is not ready.
  carrierA.ready(foundA.actE > 0);
  ebs_FloatArr pose;
  // The pose is stored in the order tilt, pan, roll.
  pose.add(foundA.tiltE);
  pose.add(foundA.panE);
  pose.add(foundA.rollE);
  carrierA.set(epi_POSE_INFO, pose);
  // The same graph is stored in both graph slots.
  carrierA.set(epi_MAIN_SPATIAL_GRAPH, graphA);
  carrierA.set(epi_TOOLKIT_GRAPH, graphA);
}
