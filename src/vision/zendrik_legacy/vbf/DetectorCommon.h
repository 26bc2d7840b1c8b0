// Pieces several detector sources share: class table rows, the selector of all graph nodes and the
// collection behind a setting.
#ifndef VISION_ZENDRIK_LEGACY_VBF_DETECTOR_COMMON_H_
#define VISION_ZENDRIK_LEGACY_VBF_DETECTOR_COMMON_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"

namespace {

inline const ebs_ClassId& spatialGraphRow() { return egp_classIdArrG[14]; }
inline const ebs_ClassId& collectionRow() { return ebs_classIdArrG[0x21]; }
const ebs_BitField kAllNodes(0xFFFFFFFFu);

// The collection a setting refers to, or null when it is empty or no collection.
inline const ebs_ObjectCollection* collectionOf(const ebs_ObjectRef& refA) {
  return refA.empty() ? nullptr : ebs_objectAs<ebs_ObjectCollection>(*refA.ptr(), collectionRow());
}

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_VBF_DETECTOR_COMMON_H_
