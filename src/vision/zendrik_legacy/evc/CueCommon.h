// Pieces several cue sources share: the row of the cue base class and the header size of an
// exported cue array.
#ifndef VISION_ZENDRIK_LEGACY_EVC_CUE_COMMON_H_
#define VISION_ZENDRIK_LEGACY_EVC_CUE_COMMON_H_

#include "vision/zendrik_legacy/evc/ClassRegistry.h"

namespace {

inline const ebs_ClassId& cueRow() { return evc_classIdArrG[1]; }
constexpr int32 kArrHeaderWords = 4;

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_EVC_CUE_COMMON_H_
