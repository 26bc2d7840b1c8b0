// Class rows that several sources of this folder look up; for the folder's
// own sources.
#ifndef VISION_ZENDRIK_LEGACY_ERF_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_ERF_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

// Row i of the erf table holds id 0x1F000 + i; row 6 is a placeholder and has no accessor.
inline const ebs_ClassId& erf_featureRow() { return erf_classIdArrG[1]; }
inline const ebs_ClassId& erf_scanFeatureRow() { return erf_classIdArrG[2]; }
inline const ebs_ClassId& erf_cascadeRow() { return erf_classIdArrG[3]; }
inline const ebs_ClassId& erf_scanParamRow() { return erf_classIdArrG[4]; }
inline const ebs_ClassId& erf_localCascadeRow() { return erf_classIdArrG[5]; }
inline const ebs_ClassId& erf_centipedeRow() { return erf_classIdArrG[7]; }
inline const ebs_ClassId& erf_slantRow() { return erf_classIdArrG[8]; }
// erf_DbfSet::pid() returns this row, so moving a row changes the class written into records.
inline const ebs_ClassId& erf_dbfSetRow() { return erf_classIdArrG[9]; }
inline const ebs_ClassId& erf_localSetRow() { return erf_classIdArrG[10]; }
inline const ebs_ClassId& erf_nodeRow() { return erf_classIdArrG[11]; }
inline const ebs_ClassId& erf_treeRow() { return erf_classIdArrG[12]; }
inline const ebs_ClassId& erf_localTreeRow() { return erf_classIdArrG[13]; }

// These are rows of the ebs, ets and egp tables taken at fixed indices, so each index must keep
// matching that table's order.
inline const ebs_ClassId& erf_objectSetRow() { return ebs_classIdArrG[0x20]; }
inline const ebs_ClassId& erf_stringObjRow() { return ebs_classIdArrG[0x1B]; }
inline const ebs_ClassId& erf_vecArrRow() { return ets_classIdArrG[0x10]; }
inline const ebs_ClassId& erf_graphRow() { return egp_classIdArrG[0x0E]; }

#endif  // VISION_ZENDRIK_LEGACY_ERF_CLASS_ROWS_H_
