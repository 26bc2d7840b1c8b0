// Objects of the Gabor cue module that are rebuilt from Gabor parameters and
// never stored: their write and read handle the class header, then raise
// ert_NotImplementedError with the class's message.
#ifndef VISION_ZENDRIK_LEGACY_EGC_UNSTORED_H_
#define VISION_ZENDRIK_LEGACY_EGC_UNSTORED_H_

#include "vision/zendrik_legacy/ebs/Object.h"

[[noreturn]] inline void egc_refuseWrite(const ebs_Object& objectA, esm_OutStream& outA,
                                         const char* messageA) {
  objectA.ebs_Object::write(outA);
  throw ert_NotImplementedError("%s", messageA);
}

[[noreturn]] inline void egc_refuseRead(ebs_Object& objectA, esm_InStream& inA,
                                        const char* messageA) {
  objectA.ebs_Object::read(inA);
  throw ert_NotImplementedError("%s", messageA);
}

#endif  // VISION_ZENDRIK_LEGACY_EGC_UNSTORED_H_
