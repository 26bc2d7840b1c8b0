// Class rows that several sources of this folder look up; for the folder's
// own sources.
#ifndef VISION_ZENDRIK_LEGACY_VCL_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VCL_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"

// These indices must match the positions of the same classes in vcl_classIdArrG.
inline const ebs_ClassId& vcl_binClassifierRow() { return vcl_classIdArrG[0x001]; }
inline const ebs_ClassId& vcl_binClassifierModuleRow() { return vcl_classIdArrG[0x002]; }
inline const ebs_ClassId& vcl_multiClassifierRow() { return vcl_classIdArrG[0x003]; }
inline const ebs_ClassId& vcl_collectionRow() { return ebs_classIdArrG[0x021]; }
// This row is the ebs_ObjectSSet class, used to check attribute sets, attribute slots and
// selection records.
inline const ebs_ClassId& vcl_stringSetRow() { return ebs_classIdArrG[0x027]; }
inline const ebs_ClassId& vcl_scalarMapRow() { return ets_classIdArrG[0x02D]; }

#endif  // VISION_ZENDRIK_LEGACY_VCL_CLASS_ROWS_H_
