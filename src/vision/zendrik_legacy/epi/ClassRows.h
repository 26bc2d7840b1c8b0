// Class table rows that several sources of the processing modules name.
#ifndef VISION_ZENDRIK_LEGACY_EPI_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_EPI_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"

namespace {

// Rows are fetched by position in each library's table, so these indices must follow those tables'
// order. Being in an unnamed namespace, each including source gets its own copies.
inline const ebs_ClassId& intObjRow() { return ebs_classIdArrG[0x1A]; }
inline const ebs_ClassId& stringObjRow() { return ebs_classIdArrG[0x1B]; }
inline const ebs_ClassId& objectListRow() { return ebs_classIdArrG[0x15]; }
inline const ebs_ClassId& objectSetRow() { return ebs_classIdArrG[0x20]; }
inline const ebs_ClassId& imageRow() { return eim_classIdArrG[0x00C]; }
inline const ebs_ClassId& spatialGraphRow() { return egp_classIdArrG[0x00E]; }
// In the epi table a position is the id minus 0xB000: 0x00F is epi_Module (0xB00F) and 0x010 is
// epi_ModuleList (0xB010).
inline const ebs_ClassId& moduleRow() { return epi_classIdArrG[0x00F]; }
inline const ebs_ClassId& moduleListRow() { return epi_classIdArrG[0x010]; }
inline const ebs_ClassId& preCueRow() { return evc_classIdArrG[0x019]; }

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_EPI_CLASS_ROWS_H_
