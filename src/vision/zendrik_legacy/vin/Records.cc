/*
 * Writes or reads the class header and version that open a layer record, and reads reference lists
 * up to a closing brace.
 */
#include "vision/zendrik_legacy/vin/Records.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"

void vin_readReferencesToBrace(esm_InStream& inA, ebs_ObjectList& listA) {
  while (!inA.take("}")) {
    esm_cws(inA);
    if (inA._eof()) inA.parseError("'}' expected");
    listA.add().read(inA);
  }
}

void vin_beginRecord(esm_OutStream& outA, const ebs_Object& layerA, int32 versionA) {
  // Qualified call: only the base header is written, never the layer's own write.
  layerA.ebs_Object::write(outA);
  ebs_version(outA, layerA.pid(), versionA, true);
  ebs_beginBlock(outA);
}

int32 vin_beginReading(esm_InStream& inA, ebs_Object& layerA, int32 versionA) {
  layerA.ebs_Object::read(inA);
  return ebs_version(inA, layerA.pid(), versionA, true);
}
