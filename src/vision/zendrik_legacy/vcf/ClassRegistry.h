// Class registry of the v_ChromeFeature module (library 0x427, code "cf").
//
// The module's class table gives every class its id, name and registered
// base; the rows and their positions are part of the object-stream format.
// vcf_init() starts the modules this one builds on and then registers the
// table, once per process.
#ifndef VISION_ZENDRIK_LEGACY_VCF_CLASS_REGISTRY_H_
#define VISION_ZENDRIK_LEGACY_VCF_CLASS_REGISTRY_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

extern ebs_ClassId vcf_classIdArrG[];

int32 vcf_numberOfClasses();
// A new object of a class of the module, or the module's refusal.
ebs_Object* vcf_create(uint32 classIdA);
void vcf_classRegistryInit();
void vcf_init();

#endif  // VISION_ZENDRIK_LEGACY_VCF_CLASS_REGISTRY_H_
