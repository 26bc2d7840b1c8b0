// Rows of the class tables that the vfr classes test objects against.
#ifndef VISION_ZENDRIK_LEGACY_VFR_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VFR_CLASS_ROWS_H_

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

// vfr rows are picked by position, and the position is the class id less 0x401000: row 33 (0x21)
// is 0x401021 vfr_FeatureVectorCreator.
inline const ebs_ClassId& vfr_featureVectorCreatorRow() { return vfr_classIdArrG[33]; }
inline const ebs_ClassId& vfr_gaborCreatorRow() { return vfr_classIdArrG[34]; }
inline const ebs_ClassId& vfr_directCreatorRow() { return vfr_classIdArrG[35]; }
inline const ebs_ClassId& vfr_creatorArrRow() { return vfr_classIdArrG[36]; }
inline const ebs_ClassId& vfr_highResCreatorRow() { return vfr_classIdArrG[37]; }
// Row 55 is 0x37, so it resolves to 0x401037 vfr_GradPhaseFeatureVectorCreator.
inline const ebs_ClassId& vfr_gradPhaseCreatorRow() { return vfr_classIdArrG[55]; }
// Rows from other modules' tables follow those tables' own order. The index passed here must
// change if such a table is reordered.
inline const ebs_ClassId& vfr_vcvCreatorRow() { return vcv_classIdArrG[3]; }
inline const ebs_ClassId& vfr_spatialGraphRow() { return egp_classIdArrG[14]; }
inline const ebs_ClassId& vfr_byteImageRow() { return eim_classIdArrG[0x05]; }
inline const ebs_ClassId& vfr_vectorMapRow() { return ets_classIdArrG[0x23]; }
inline const ebs_ClassId& vfr_groupCueRow() { return vfr_classIdArrG[0x17]; }
inline const ebs_ClassId& vfr_groupRelatorRow() { return vfr_classIdArrG[0x18]; }
inline const ebs_ClassId& vfr_sowGrowClustererRow() { return vfr_classIdArrG[0x34]; }
inline const ebs_ClassId& vfr_stdClusterRelatorRow() { return vfr_classIdArrG[0x35]; }
inline const ebs_ClassId& vfr_sowGrowStampClustererRow() { return vfr_classIdArrG[0x38]; }
inline const ebs_ClassId& vfr_simMapClusterRelatorRow() { return vfr_classIdArrG[0x39]; }
inline const ebs_ClassId& vfr_cueRow() { return evc_classIdArrG[0x01]; }
inline const ebs_ClassId& vfr_relatorRow() { return evc_classIdArrG[0x04]; }
inline const ebs_ClassId& vfr_clusterRelatorRow() { return evc_classIdArrG[0x17]; }
inline const ebs_ClassId& vfr_idCueRow() { return evc_classIdArrG[0x09]; }
inline const ebs_ClassId& vfr_moduleRow() { return epi_classIdArrG[0x0F]; }
inline const ebs_ClassId& vfr_floatObjRow() { return ebs_classIdArrG[0x19]; }
inline const ebs_ClassId& vfr_intObjRow() { return ebs_classIdArrG[0x1A]; }
inline const ebs_ClassId& vfr_objectSetRow() { return ebs_classIdArrG[0x20]; }
inline const ebs_ClassId& vfr_collectionRow() { return ebs_classIdArrG[0x21]; }

// Element i of a collection of cues; another object raises ert_Error naming
// functionA.
inline const evc_Cue& vfr_cueAt(const ebs_ObjectCollection& collectionA, int32 indexA,
                                const char* functionA) {
  // A null result means the element is not a cue of the row's class or a class derived from it. It
  // is turned into an ert_Error instead of being dereferenced.
  const evc_Cue* cue = ebs_objectAs<evc_Cue>(collectionA.object(indexA), vfr_cueRow());
  if (cue == nullptr) {
    // The message gives the caller's function text, the element index and the class name of the
    // object actually found, e.g. "element 3 holds a 'ebs_FloatObj', not a cue".
    throw ert_Error("%s:\nelement %i holds a '%s', not a cue", functionA, indexA,
                    collectionA.object(indexA).pid().name());
  }
  return *cue;
}

#endif  // VISION_ZENDRIK_LEGACY_VFR_CLASS_ROWS_H_
