// The version header that most legacy classes write behind their class
// header: 100 × major + minor (101 for 1.01). Text: the class name,
// " version = ", the number as "%i.%02i" and a newline; the short form only
// the number and the newline. Binary: int32.
#ifndef VISION_ZENDRIK_LEGACY_EBS_VERSION_HEADER_H_
#define VISION_ZENDRIK_LEGACY_EBS_VERSION_HEADER_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

void ebs_version(esm_OutStream& outA, const ebs_ClassId& classIdA, int32 versionA, bool shortA);
// Reads a header written in the same form and returns the data's version;
// a version newer than versionA (the newest the class knows) raises ert_Error.
int32 ebs_version(esm_InStream& inA, const ebs_ClassId& classIdA, int32 versionA, bool shortA);

// The start of a record with the short version form: the class header of
// objectA's class and the version number alone.
inline void ebs_writeShortHeader(esm_OutStream& outA, const ebs_Object& objectA, int32 versionA) {
  objectA.ebs_Object::write(outA);
  ebs_version(outA, objectA.pid(), versionA, true);
}

// Reads what ebs_writeShortHeader writes and returns the version; a version
// newer than versionA raises ert_Error.
inline int32 ebs_readShortHeader(esm_InStream& inA, ebs_Object& objectA, int32 versionA) {
  objectA.ebs_Object::read(inA);
  return ebs_version(inA, objectA.pid(), versionA, true);
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_VERSION_HEADER_H_
