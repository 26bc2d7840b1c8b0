// What the records of the converter modules share: after the module base
// block, a version line, the fields, and in text a closing comment line.
//
// Text: "<class> version = " and the version as "2.00 " on its own line;
// the record ends with "#### END OF <class> ####". Binary: the version as
// int32 and no closing line.
#ifndef VISION_ZENDRIK_LEGACY_EPI_CONVERTER_RECORD_H_
#define VISION_ZENDRIK_LEGACY_EPI_CONVERTER_RECORD_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/ets/Rect.h"

// keyA, when given, is the text key with the blanks that align it.
void epi_writeConverterVersion(esm_OutStream& outA, const ebs_ClassId& classIdA, int32 versionA,
                               const char* keyA = nullptr);
// The stored version; one newer than versionA raises ebs_Version's error.
int32 epi_readConverterVersion(esm_InStream& inA, const ebs_ClassId& classIdA, int32 versionA);
void epi_writeConverterEnd(esm_OutStream& outA, const ebs_ClassId& classIdA);
// Text: consumes the closing comment (and the white space around it).
void epi_readConverterEnd(esm_InStream& inA);

// A rectangle field: text the key on its own line, then the corners and a
// line feed; binary the corners.
void epi_writeRectField(esm_OutStream& outA, const char* keyA, const ets_FloatRect& rectA);
void epi_readRectField(esm_InStream& inA, const char* keyA, ets_FloatRect& rectA);

// A field of an enumeration (slot ids included) written and read by its
// stream operators: text the key, the name and a line feed; binary 4 bytes.
template <class E>
void epi_writeEnumField(esm_OutStream& outA, const char* keyA, E valueA) {
  if (outA.ascii()) outA.write(keyA);
  outA << valueA;
  if (outA.ascii()) outA.write('\n');
}

template <class E>
void epi_readEnumField(esm_InStream& inA, const char* keyA, E& valueA) {
  if (inA.ascii()) inA.check(keyA);
  inA >> valueA;
}

#endif  // VISION_ZENDRIK_LEGACY_EPI_CONVERTER_RECORD_H_
