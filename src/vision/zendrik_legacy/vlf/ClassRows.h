// Rows of the class tables that several sources of the module use.
#ifndef VISION_ZENDRIK_LEGACY_VLF_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VLF_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

// Each accessor picks a row by its position in its owning table, so those positions must not
// shift. Row 1 of vlf_classIdArrG is vlf_Feature, the base of the sequence, compact, branch and
// tree features.
inline const ebs_ClassId& vlf_featureRow() { return vlf_classIdArrG[1]; }
inline const ebs_ClassId& vlf_graphRow() { return egp_classIdArrG[0x00E]; }
inline const ebs_ClassId& vlf_byteImageRow() { return eim_classIdArrG[0x005]; }
inline const ebs_ClassId& vlf_imageTrafoRow() { return vde_classIdArrG[0x011]; }
inline const ebs_ClassId& vlf_collectionRow() { return ebs_classIdArrG[0x021]; }
inline const ebs_ClassId& vlf_vectorMapRow() { return ets_classIdArrG[0x023]; }
inline const ebs_ClassId& vlf_scalarMapRow() { return ets_classIdArrG[0x02D]; }
inline const ebs_ClassId& vlf_scalarOperatorRow() { return ets_classIdArrG[0x031]; }
// Row 0x15 of the module table is vlf_PatchImageTrafo, id 0x425015.
inline const ebs_ClassId& vlf_patchTrafoRow() { return vlf_classIdArrG[0x015]; }

#endif  // VISION_ZENDRIK_LEGACY_VLF_CLASS_ROWS_H_
