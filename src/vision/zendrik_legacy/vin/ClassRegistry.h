// Class registry of the v_ImageNeuralNet module (library 0x432, code "in").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vin_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VIN_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VIN_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vin_classIdArrG[];

int32 vin_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vin_create(uint32 classIdA);
void vin_classRegistryInit();
void vin_init();

#endif  // VISION_ZENDRIK_LEGACY_VIN_CLASS_REGISTRY_H_
