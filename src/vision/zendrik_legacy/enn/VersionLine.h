// The version of the enn records that store it as ebs_Version writes it
// (text "1.00" and a blank, behind an optional key such as
// "enn_LearnParam version = "; binary int32).
#ifndef VISION_ZENDRIK_LEGACY_ENN_VERSION_LINE_H_
#define VISION_ZENDRIK_LEGACY_ENN_VERSION_LINE_H_

#include "vision/zendrik_legacy/ebs/Version.h"

// keyA may be null (no key).
inline void enn_writeVersion(esm_OutStream& outA, const char* keyA, int32 versionA) {
  if (keyA != nullptr && outA.ascii()) outA.write(keyA);
  ebs_Version(versionA).write(outA);
}

// The stored version; one newer than versionA raises the error of
// ebs_Version::checkNewer naming rowA. In text keyA is checked first.
inline int32 enn_readVersion(esm_InStream& inA, const char* keyA, int32 versionA,
                             const ebs_ClassId& rowA) {
  if (keyA != nullptr && inA.ascii()) inA.check(keyA);
  ebs_Version version;
  version.read(inA);
  ebs_Version(versionA).checkNewer(version, rowA);
  return version.value();
}

#endif  // VISION_ZENDRIK_LEGACY_ENN_VERSION_LINE_H_
