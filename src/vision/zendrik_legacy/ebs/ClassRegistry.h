// Class registry of the basic module (library 0x000, code "bs") and the
// start-up of the legacy library.
//
// ebs_init() starts the error handlers and the standard streams (esm_init)
// and registers the basic module's class table, once per process; every
// module's init function reaches it first.
#ifndef VISION_ZENDRIK_LEGACY_EBS_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_EBS_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId ebs_classIdArrG[];

// Row of ebs_Object in the basic table.
constexpr int32 ebs_OBJECT_ROW = 11;

int32 ebs_numberOfClasses();
ebs_Object* ebs_create(uint32 classIdA);
void ebs_classRegistryInit();
void ebs_init();

#endif  // VISION_ZENDRIK_LEGACY_EBS_CLASS_REGISTRY_H_
