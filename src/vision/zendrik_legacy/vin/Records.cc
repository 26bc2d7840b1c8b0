#include "vision/zendrik_legacy/vin/Records.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"

void vin_readReferencesToBrace(esm_InStream& inA, ebs_ObjectList& listA) {
  while (!inA.take("}")) {
    esm_cws(inA);
    if (inA._eof()) inA.parseError("'}' expected");
    listA.add().read(inA);
  }
}

void vin_beginRecord(esm_OutStream& outA, const ebs_Object& layerA) {
  layerA.ebs_Object::write(outA);
  ebs_version(outA, layerA.pid(), vin_RECORD_VERSION, true);
  ebs_beginBlock(outA);
}

void vin_beginReading(esm_InStream& inA, ebs_Object& layerA) {
  layerA.ebs_Object::read(inA);
  ebs_version(inA, layerA.pid(), vin_RECORD_VERSION, true);
}
