// Class registry of the v_FRStatistics module (library 0x413, code "fs").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vfs_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VFS_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VFS_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vfs_classIdArrG[];

int32 vfs_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vfs_create(uint32 classIdA);
void vfs_classRegistryInit();
void vfs_init();

#endif  // VISION_ZENDRIK_LEGACY_VFS_CLASS_REGISTRY_H_
