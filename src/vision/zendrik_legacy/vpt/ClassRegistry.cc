/*
 * Registers the seven-row class table of library 0x42B and maps class ids to new objects. vpt_init
 * runs initModule once per process: it starts vbs, vde, vpi and evc, then registers this table
 * through vpt_classRegistryInit. That function has its own guard, so it can also be called alone
 * without starting the other modules. vpt_create builds the six classes 0x42B001 to 0x42B006.
 * Every other id, including the vpt_NoClass row, goes to ebs_refuseCreation along with the table
 * and the not-creatable list.
 */
#include "vision/zendrik_legacy/vpt/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"
#include "vision/zendrik_legacy/vpt/Jpv.h"
#include "vision/zendrik_legacy/vpt/JpvPreCue.h"
#include "vision/zendrik_legacy/vpt/SclPreCue.h"

ebs_ClassId vpt_classIdArrG[] = {
    ebs_ClassId(0x42B000, "vpt_NoClass", "vpt_NoClass"),
    ebs_ClassId(0x42B001, "vpt_SclPreCue", "evc_PreCue"),
    ebs_ClassId(0x42B002, "vpt_SclPreCueCreator", "evc_PreCueCreator"),
    ebs_ClassId(0x42B003, "vpt_JpvParam", "ebs_Object"),
    ebs_ClassId(0x42B004, "vpt_Jpv", "ebs_Object"),
    ebs_ClassId(0x42B005, "vpt_JpvPreCue", "evc_PreCue"),
    ebs_ClassId(0x42B006, "vpt_JpvPreCueCreator", "evc_PreCueCreator"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vpt_classIdArrG) / sizeof(vpt_classIdArrG[0]);
// Ties the table length to seven rows, so a row added or removed without updating this count fails
// to compile.
static_assert(kNumberOfClasses == 7, "rows of the vpt class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0};

// Separate guards keep registration alone apart from the full start-up that also initialises the
// modules this one builds on.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x42B, vpt_classIdArrG, kNumberOfClasses, &vpt_create); }

void initModule() {
  vbs_init();
  vde_init();
  vpi_init();
  evc_init();
  vpt_classRegistryInit();
}

}  // namespace

int32 vpt_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vpt_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x42B001:
      return new vpt_SclPreCue();
    case 0x42B002:
      return new vpt_SclPreCueCreator();
    case 0x42B003:
      return new vpt_JpvParam();
    case 0x42B004:
      return new vpt_Jpv();
    case 0x42B005:
      return new vpt_JpvPreCue();
    case 0x42B006:
      return new vpt_JpvPreCueCreator();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* vpt_create( uint32 classIdA )", vpt_classIdArrG, kNumberOfClasses,
                     kNotCreatable, sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vpt_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vpt_init() { initOnceG.run(&initModule); }
