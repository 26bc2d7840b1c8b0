// Class registry of the NeuralNet module (library 0x00D, code "nn").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// enn_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_ENN_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_ENN_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId enn_classIdArrG[];

int32 enn_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* enn_create(uint32 classIdA);
void enn_classRegistryInit();
void enn_init();

#endif  // VISION_ZENDRIK_LEGACY_ENN_CLASS_REGISTRY_H_
