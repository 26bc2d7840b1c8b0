// Class registry of the v_CueSearcher module (library 0x426, code "cs").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vcs_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VCS_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VCS_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vcs_classIdArrG[];

int32 vcs_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vcs_create(uint32 classIdA);
void vcs_classRegistryInit();
void vcs_init();

#endif  // VISION_ZENDRIK_LEGACY_VCS_CLASS_REGISTRY_H_
