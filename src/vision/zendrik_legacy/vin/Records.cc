#include "vision/zendrik_legacy/vin/Records.h"

void vin_readReferencesToBrace(esm_InStream& inA, ebs_ObjectList& listA) {
  while (!inA.take("}")) {
    esm_cws(inA);
    if (inA._eof()) inA.parseError("'}' expected");
    listA.add().read(inA);
  }
}
