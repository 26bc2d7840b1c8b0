// Rows of the class tables that the vfh classes test objects against, and
// the record helpers they share.
#ifndef VISION_ZENDRIK_LEGACY_VFH_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VFH_CLASS_ROWS_H_

#include <string>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"

// Each accessor returns a row by its position, which equals the low bits of the class id. Position
// 0x0D holds 0x41500D, the id vfh_create maps to vfh_ClassifierCascade. The sixteen vfh rows here
// are exactly those that have a case in vfh_create.
inline const ebs_ClassId& vfh_converterRow() { return vfh_classIdArrG[0x01]; }
inline const ebs_ClassId& vfh_bitCueRow() { return vfh_classIdArrG[0x04]; }
inline const ebs_ClassId& vfh_classifierCascadeRow() { return vfh_classIdArrG[0x0D]; }
inline const ebs_ClassId& vfh_advancedConverterRow() { return vfh_classIdArrG[0x12]; }
inline const ebs_ClassId& vfh_twinRelatorRow() { return vfh_classIdArrG[0x13]; }
inline const ebs_ClassId& vfh_twinCueRow() { return vfh_classIdArrG[0x14]; }
inline const ebs_ClassId& vfh_twinConverterRow() { return vfh_classIdArrG[0x15]; }
inline const ebs_ClassId& vfh_bitImgCueRow() { return vfh_classIdArrG[0x16]; }
inline const ebs_ClassId& vfh_bitImgConverterRow() { return vfh_classIdArrG[0x17]; }
inline const ebs_ClassId& vfh_bitImgRelatorRow() { return vfh_classIdArrG[0x18]; }
inline const ebs_ClassId& vfh_bitImgRigid32RelatorRow() { return vfh_classIdArrG[0x19]; }
inline const ebs_ClassId& vfh_twinArrRelatorRow() { return vfh_classIdArrG[0x1A]; }
inline const ebs_ClassId& vfh_twinCue1RelatorRow() { return vfh_classIdArrG[0x1B]; }
inline const ebs_ClassId& vfh_twinCue2RelatorRow() { return vfh_classIdArrG[0x1C]; }
inline const ebs_ClassId& vfh_bitVecArrCueRow() { return vfh_classIdArrG[0x1D]; }
inline const ebs_ClassId& vfh_bitVecArrCueRelatorRow() { return vfh_classIdArrG[0x1E]; }

// These are rows of other modules' tables, also taken by position. Each index has to match the
// order of the table it reads, since nothing here checks the row's name.
inline const ebs_ClassId& vfh_floatArrRow() { return ebs_classIdArrG[0x07]; }
inline const ebs_ClassId& vfh_objectArrRow() { return ebs_classIdArrG[0x16]; }
inline const ebs_ClassId& vfh_floatObjRow() { return ebs_classIdArrG[0x19]; }
inline const ebs_ClassId& vfh_floatVecRow() { return ets_classIdArrG[0x14]; }
inline const ebs_ClassId& vfh_vectorMapRow() { return ets_classIdArrG[0x23]; }
inline const ebs_ClassId& vfh_scalarMapRow() { return ets_classIdArrG[0x2D]; }
inline const ebs_ClassId& vfh_cueRow() { return evc_classIdArrG[0x01]; }
inline const ebs_ClassId& vfh_relatorRow() { return evc_classIdArrG[0x04]; }
inline const ebs_ClassId& vfh_idCueRow() { return evc_classIdArrG[0x09]; }
inline const ebs_ClassId& vfh_arrRelatorRow() { return evc_classIdArrG[0x13]; }
inline const ebs_ClassId& vfh_moduleRow() { return epi_classIdArrG[0x0F]; }
inline const ebs_ClassId& vfh_spatialGraphRow() { return egp_classIdArrG[0x0E]; }
inline const ebs_ClassId& vfh_sivCueRow() { return vfr_classIdArrG[0x06]; }
inline const ebs_ClassId& vfh_simNormerRow() { return vfs_classIdArrG[0x11]; }

// A record key as written: "<nameA> =" and blanks up to widthA characters
// (at least one), so that the values of a record line up.
inline std::string vfh_key(const char* nameA, int32 widthA) {
  // The do-while adds the first blank unconditionally, so a name too long for the width still gets
  // one. For example, "eer" at width 18 gives "eer =" plus 13 blanks. "create bit vec arr cue ="
  // is 24 characters, so it gets a single blank at width 18 and also at width 25, ending at 25
  // characters either way.
  std::string key = std::string(nameA) + " =";
  do {
    key += ' ';
  } while (static_cast<int32>(key.size()) < widthA);
  return key;
}

// The key as read ("<nameA> =", blanks skipped by the stream).
inline std::string vfh_readKey(const char* nameA) { return std::string(nameA) + " ="; }

// One field under its padded key, and read back.
template <class T>
void vfh_writeKeyed(esm_OutStream& outA, const char* nameA, int32 widthA, const T& valueA) {
  // Writing pads the key for alignment, while vfh_readKeyed looks for the unpadded key, so a write
  // and a read match whenever they use the same name; the width changes only the layout.
  ebs_writeField(outA, vfh_key(nameA, widthA).c_str(), valueA);
}

template <class T>
void vfh_readKeyed(esm_InStream& inA, const char* nameA, T& valueA) {
  ebs_readField(inA, vfh_readKey(nameA).c_str(), valueA);
}

#endif  // VISION_ZENDRIK_LEGACY_VFH_CLASS_ROWS_H_
