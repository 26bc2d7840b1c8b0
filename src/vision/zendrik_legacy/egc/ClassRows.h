// Class table rows that several sources of the GaborCue module name.
#ifndef VISION_ZENDRIK_LEGACY_EGC_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_EGC_CLASS_ROWS_H_

#include "vision/zendrik_legacy/egc/ClassRegistry.h"

namespace {

// Each accessor returns a reference to the table row at the index equal to its id minus 0x16000.
// For example, index 1 is 0x16001, egc_GaborParam. Moving a row in egc_classIdArrG would silently
// point these accessors at other classes. The table is a global array, so the references stay
// valid for the whole run.
inline const ebs_ClassId& gaborParamRow() { return egc_classIdArrG[1]; }
inline const ebs_ClassId& spcTrafoRow() { return egc_classIdArrG[2]; }
inline const ebs_ClassId& spcKernelRow() { return egc_classIdArrG[4]; }
inline const ebs_ClassId& absCueRow() { return egc_classIdArrG[6]; }
inline const ebs_ClassId& aPhCueRow() { return egc_classIdArrG[7]; }
// This accessor is listed out of table order, but it still uses the index that matches its id,
// 0x16003.
inline const ebs_ClassId& frqTrafoRow() { return egc_classIdArrG[3]; }
inline const ebs_ClassId& frqKernelRow() { return egc_classIdArrG[5]; }
inline const ebs_ClassId& absHomCueArrRow() { return egc_classIdArrG[8]; }
inline const ebs_ClassId& aPhHomCueArrRow() { return egc_classIdArrG[9]; }
inline const ebs_ClassId& absHomCueImgRow() { return egc_classIdArrG[10]; }
inline const ebs_ClassId& aPhHomCueImgRow() { return egc_classIdArrG[11]; }
inline const ebs_ClassId& absPyrCueImgRow() { return egc_classIdArrG[12]; }
inline const ebs_ClassId& aPhPyrCueImgRow() { return egc_classIdArrG[13]; }
inline const ebs_ClassId& aPhSpcCueImgRow() { return egc_classIdArrG[14]; }
inline const ebs_ClassId& absHomTrfRow() { return egc_classIdArrG[15]; }
inline const ebs_ClassId& aPhHomTrfRow() { return egc_classIdArrG[16]; }
inline const ebs_ClassId& absPyrTrfRow() { return egc_classIdArrG[17]; }
inline const ebs_ClassId& aPhPyrTrfRow() { return egc_classIdArrG[18]; }
inline const ebs_ClassId& aPhSpcTrfRow() { return egc_classIdArrG[19]; }
inline const ebs_ClassId& absNetCueRow() { return egc_classIdArrG[20]; }
inline const ebs_ClassId& absNetCueArrRow() { return egc_classIdArrG[21]; }
inline const ebs_ClassId& absNetGraphRow() { return egc_classIdArrG[22]; }
inline const ebs_ClassId& aPhBunchCueRow() { return egc_classIdArrG[23]; }
inline const ebs_ClassId& aPhBunchCueArrRow() { return egc_classIdArrG[24]; }
inline const ebs_ClassId& aPhBunchGraphRow() { return egc_classIdArrG[25]; }
// Indices 26 to 28 follow the table rows for ids 0x1601A to 0x1601C, the displacement relators.
inline const ebs_ClassId& dispGraphImageRelatorRow() { return egc_classIdArrG[26]; }
inline const ebs_ClassId& dispCueArrThrRelatorRow() { return egc_classIdArrG[27]; }
inline const ebs_ClassId& dispCueArrThrWgtRelatorRow() { return egc_classIdArrG[28]; }
// Indices 32 to 34 are the last three rows, ids 0x16020 to 0x16022, as kNumberOfClasses == 35
// confirms.
inline const ebs_ClassId& aPhCompactCueArrRow() { return egc_classIdArrG[32]; }
inline const ebs_ClassId& aPhCompactCueArrRelatorRow() { return egc_classIdArrG[33]; }
inline const ebs_ClassId& aPhReducedCueArrRow() { return egc_classIdArrG[34]; }

}  // namespace

#endif  // VISION_ZENDRIK_LEGACY_EGC_CLASS_ROWS_H_
