/*
 * Checks that the first element of a feature array is a vpf_Feature whose patch fits a given
 * window, and maps a feature activity to a score. vgc_featureArrFault returns the first problem it
 * finds as text, or an empty string when there is none. vgc_scoringFeature turns that text into an
 * ert_Error prefixed with the caller's name, and otherwise returns the checked feature.
 */
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vgc/ClassRows.h"

float vgc_activityScore(float activityA) {
  // The activity is scaled by 0.01 before the call, so an activity of 150 is passed as 1.5.
  return static_cast<float>(ebs_tanhHalf(0.01 * static_cast<double>(activityA)));
}

std::string vgc_featureArrFault(const ebs_ObjectArr& arrA, int32 widthA, int32 heightA) {
  if (arrA.size() < 1) return "'feature arr' is empty";
  const ebs_ObjectRef& first = arrA[0];
  if (first.empty()) return "the first element of 'feature arr' is NULL";
  const vpf_Feature* feature = vpf_featureOf(first);
  if (feature == nullptr) {
    return std::string("the first element of 'feature arr' is a '") + first.ptr()->pid().name() +
           "', not a vpf_Feature";
  }
  const int32 fw = feature->patchWidth();
  const int32 fh = feature->patchHeight();
  // Zero-sized patches fail, and so does a 30 x 20 patch in a 28 x 28 window, because 30 > 28.
  if (fw < 1 || fh < 1 || fw > widthA || fh > heightA) {
    return "the feature's patch of " + std::to_string(fw) + " x " + std::to_string(fh) +
           " does not fit into the patch of " + std::to_string(widthA) + " x " +
           std::to_string(heightA);
  }
  return std::string();
}

const vpf_Feature& vgc_scoringFeature(const ebs_ObjectArr& arrA, int32 widthA, int32 heightA,
                                      const char* functionA) {
  const std::string fault = vgc_featureArrFault(arrA, widthA, heightA);
  if (!fault.empty()) throw ert_Error("%s:\n%s", functionA, fault.c_str());
  // This cannot be null, because an empty fault means the first element was found to be a
  // vpf_Feature.
  return *vpf_featureOf(arrA[0]);
}
