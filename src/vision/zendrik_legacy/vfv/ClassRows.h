// Rows of the class tables that the vfv classes test objects against.
#ifndef VISION_ZENDRIK_LEGACY_VFV_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VFV_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"

inline const ebs_ClassId& vfv_cueInfoRow() { return vfv_classIdArrG[1]; }
inline const ebs_ClassId& vfv_cueModelRow() { return vfv_classIdArrG[2]; }
inline const ebs_ClassId& vfv_cueInfoListRow() { return vfv_classIdArrG[3]; }
inline const ebs_ClassId& vfv_symCueModelRow() { return vfv_classIdArrG[5]; }
inline const ebs_ClassId& vfv_gaborRow() { return vfv_classIdArrG[7]; }
inline const ebs_ClassId& vfv_cueModelFvcRow() { return vfv_classIdArrG[4]; }
inline const ebs_ClassId& vfv_imageTrafoRow() { return vde_classIdArrG[0x011]; }
inline const ebs_ClassId& vfv_imageVecMapRow() { return eim_classIdArrG[0x1E]; }
inline const ebs_ClassId& vfv_vectorMapRow() { return ets_classIdArrG[0x23]; }
inline const ebs_ClassId& vfv_scalarMapRow() { return ets_classIdArrG[0x2D]; }

// Reading check of a reference that module data fill: empty, or holding a
// T (the class that will be called; rowA names it); else ert_Error naming
// functionA and the field.
template <class T>
void vfv_checkRef(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* functionA,
                  const char* fieldA) {
  if (refA.empty() || dynamic_cast<const T*>(refA.ptr()) != nullptr) return;
  throw ert_Error("%s:\n%s holds '%s', not '%s'", functionA, fieldA, refA.ptr()->pid().name(),
                  rowA.name());
}

#endif  // VISION_ZENDRIK_LEGACY_VFV_CLASS_ROWS_H_
