// The stream form shared by the detector engine's record lists: after the
// class header the version 1.00, then in text "size = " with the count and
// each record's full form on its own line; binary the int32 count and the
// records. Counts are checked against the data left before the list is
// sized.
#ifndef VISION_ZENDRIK_LEGACY_VDE_RECORD_LIST_H_
#define VISION_ZENDRIK_LEGACY_VDE_RECORD_LIST_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

constexpr int32 vde_RECORD_VERSION = 100;

// The version 1.00 behind a class header, ended by a line feed in text.
inline void vde_writeVersion(esm_OutStream& outA) {
  ebs_Version(vde_RECORD_VERSION).write(outA);
  if (outA.ascii()) outA.write('\n');
}

// Reads the version and refuses one newer than 1.00 for the class.
inline void vde_readVersion(esm_InStream& inA, const ebs_ClassId& classIdA) {
  ebs_Version(inA, ebs_Version(vde_RECORD_VERSION), classIdA);
}

template <class List>
esm_OutStream& vde_writeRecordList(const List& listA, esm_OutStream& outA) {
  listA.ebs_Object::write(outA);
  vde_writeVersion(outA);
  if (outA.ascii()) outA.write("size = ");
  outA.write(listA.size());
  if (outA.ascii()) outA.write('\n');
  for (int32 i = 0; i < listA.size(); ++i) {
    listA[i].write(outA);
    if (outA.ascii()) outA.write('\n');
  }
  return outA;
}

template <class List>
esm_InStream& vde_readRecordList(List& listA, esm_InStream& inA) {
  // The fewest bytes a record takes: a binary class header and a version.
  constexpr int64 kMinRecordBytes = 10;
  listA.ebs_Object::read(inA);
  vde_readVersion(inA, listA.pid());
  if (inA.ascii()) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  esm_readSizedArr(inA, listA, count, kMinRecordBytes, [&](int32 firstA, int32 countA) {
    for (int32 i = firstA; i < firstA + countA; ++i) listA[i].read(inA);
  });
  return inA;
}

#endif  // VISION_ZENDRIK_LEGACY_VDE_RECORD_LIST_H_
