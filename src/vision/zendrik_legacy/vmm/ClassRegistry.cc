/*
 * Holds the vmm module's class table, the factory that turns a class id into a new object, and two
 * entry points that each run at most once. vmm_init runs initModule, which starts the evc, vbs and
 * vcv modules and then registers this table through vmm_classRegistryInit. The registration has
 * its own ebs_InitOnce, so calling it directly and again through vmm_init registers the table a
 * single time.
 */
#include "vision/zendrik_legacy/vmm/ClassRegistry.h"

#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vmm/ModelSimMap.h"
#include "vision/zendrik_legacy/vmm/WgtModel.h"
#include "vision/zendrik_legacy/vmm/WgtModelManager.h"

// Row i carries id 0x430000 + i, and other files reach a class by its position (vmm_classIdArrG[4]
// is vmm_WgtModel), so rows must keep their places.
ebs_ClassId vmm_classIdArrG[] = {
    ebs_ClassId(0x430000, "vmm_NoClass", "vmm_NoClass"),
    ebs_ClassId(0x430001, "vmm_ModelSimMap", "ebs_Object"),
    ebs_ClassId(0x430002, "vmm_LogSizeSimMap", "vmm_ModelSimMap"),
    ebs_ClassId(0x430003, "vmm_WgtCue", "ebs_Object"),
    ebs_ClassId(0x430004, "vmm_WgtModel", "vcv_Model"),
    ebs_ClassId(0x430005, "vmm_WgtModelManager", "vcv_ModelManager"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vmm_classIdArrG) / sizeof(vmm_classIdArrG[0]);
// Stops the build when a row is added or dropped until this count is updated.
static_assert(kNumberOfClasses == 6, "rows of the vmm class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0};

ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x430, vmm_classIdArrG, kNumberOfClasses, &vmm_create); }

// The modules this one builds on are started before this module's own table is registered.
void initModule() {
  evc_init();
  vbs_init();
  vcv_init();
  vmm_classRegistryInit();
}

}  // namespace

int32 vmm_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vmm_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x430001:
      return new vmm_ModelSimMap();
    case 0x430002:
      return new vmm_LogSizeSimMap();
    case 0x430003:
      return new vmm_WgtCue();
    case 0x430004:
      return new vmm_WgtModel();
    case 0x430005:
      return new vmm_WgtModelManager();
    default:
      break;
  }
  // Reached by 0x430000 (vmm_NoClass, listed in kNotCreatable) and by any id that no case above
  // handles.
  ebs_refuseCreation("ebs_Object* vmm_create( uint32 classIdA )", vmm_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vmm_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vmm_init() { initOnceG.run(&initModule); }
