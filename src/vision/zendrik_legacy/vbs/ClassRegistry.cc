/*
 * Registers the basic library's class table, which has only the placeholder row 0x400000, under
 * library 0x400 of branch 1, and supplies its factory. vbs_init runs ebs_init and then the
 * registration. Each of these runs under its own once-object, so repeated calls do nothing more.
 * vbs_registerLib first registers branch 1 itself, so this table may be registered before anyone
 * starts the branch.
 */
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"

ebs_ClassId vbs_classIdArrG[] = {
    ebs_ClassId(0x400000, "vbs_NoClass", "vbs_NoClass"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vbs_classIdArrG) / sizeof(vbs_classIdArrG[0]);

ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x400, vbs_classIdArrG, kNumberOfClasses, &vbs_create); }

void initLibrary() {
  ebs_init();
  vbs_classRegistryInit();
}

}  // namespace

int32 vbs_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vbs_create(uint32 classIdA) {
  // Only the low 12 bits, the row number, are tested. The placeholder 0x400000 has row 0 and gets
  // the "disabled" message; any other id is reported as unregistered. Both paths throw, so no id
  // yields an object.
  if ((classIdA & 0xFFF) == 0) {
    throw ert_Error("ebs_Object* vbs_create( uint32 classIdA ): creation of class '%s' is disabled or "
                    "not implemented",
                    "vbs_NoClass");
  }
  throw ert_Error("ebs_Object* vbs_create( uint32 classIdA ): cannot create class of type number '%u' "
                  "class is not registred",
                  classIdA);
}

void vbs_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vbs_init() { initOnceG.run(&initLibrary); }
