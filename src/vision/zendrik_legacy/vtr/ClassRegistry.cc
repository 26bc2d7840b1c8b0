/*
 * Registers the vtr module's class table with the library registry and builds objects of its
 * creatable classes by id. vtr_init initialises the epi, egc, vde and vfr modules and then
 * registers the table, and each of the two entry points runs its work through its own
 * ebs_InitOnce. vtr_create returns a new object for ten ids and passes any other id to
 * ebs_refuseCreation.
 */
#include "vision/zendrik_legacy/vtr/ClassRegistry.h"

#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vtr/FastTracker.h"
#include "vision/zendrik_legacy/vtr/GaborFlow.h"
#include "vision/zendrik_legacy/vtr/KalmanScalarFilter.h"
#include "vision/zendrik_legacy/vtr/MultiTracker.h"
#include "vision/zendrik_legacy/vtr/Range.h"
#include "vision/zendrik_legacy/vtr/RigidFilter.h"
#include "vision/zendrik_legacy/vtr/ScanRevisor.h"
#include "vision/zendrik_legacy/vtr/StdTrack.h"
#include "vision/zendrik_legacy/vtr/StdTracker.h"

// Rows run in id order from 0x429000 to 0x429010 with no gaps, each naming a class and its parent;
// vtr_create, kNotCreatable and the count below must stay in step with them.
ebs_ClassId vtr_classIdArrG[] = {
    ebs_ClassId(0x429000, "vtr_NoClass", "vtr_NoClass"),
    ebs_ClassId(0x429001, "vtr_Flow", "ebs_Object"),
    ebs_ClassId(0x429002, "vtr_Filter", "ebs_Object"),
    ebs_ClassId(0x429003, "vtr_StdTracker", "vde_Tracker"),
    ebs_ClassId(0x429004, "vtr_ScalarFilter", "ebs_Object"),
    ebs_ClassId(0x429005, "vtr_KalmanScalarFilter", "vtr_ScalarFilter"),
    ebs_ClassId(0x429006, "vtr_RigidFilter", "vtr_Filter"),
    ebs_ClassId(0x429007, "vtr_GaborFlow", "vtr_Flow"),
    ebs_ClassId(0x429008, "vtr_Corrector", "ebs_Object"),
    ebs_ClassId(0x429009, "vtr_Revisor", "ebs_Object"),
    ebs_ClassId(0x42900A, "vtr_ScanRevisor", "vtr_Revisor"),
    ebs_ClassId(0x42900B, "vtr_Range", "ebs_Object"),
    ebs_ClassId(0x42900C, "vtr_Track", "ebs_Object"),
    ebs_ClassId(0x42900D, "vtr_MultiTracker", "vde_Tracker"),
    ebs_ClassId(0x42900E, "vtr_StdTrack", "vtr_Track"),
    ebs_ClassId(0x42900F, "vtr_RigidPlanarFilter", "vtr_Filter"),
    ebs_ClassId(0x429010, "vtr_FastTracker", "vde_Tracker"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vtr_classIdArrG) / sizeof(vtr_classIdArrG[0]);
// Adding or removing a row breaks the build until this count is changed as well.
static_assert(kNumberOfClasses == 17, "rows of the vtr class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 4, 8, 9, 12};

ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Registers under the prefix 0x429, which every id in the table shares, with vtr_create as the
// factory.
void registerTable() { vbs_registerLib(0x429, vtr_classIdArrG, kNumberOfClasses, &vtr_create); }

// The modules vtr depends on are initialised before the vtr table is registered.
void initModule() {
  epi_init();
  egc_init();
  vde_init();
  vfr_init();
  vtr_classRegistryInit();
}

}  // namespace

int32 vtr_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vtr_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x429003:
      return new vtr_StdTracker();
    case 0x429005:
      return new vtr_KalmanScalarFilter();
    case 0x429006:
      return new vtr_RigidFilter();
    case 0x429007:
      return new vtr_GaborFlow();
    case 0x42900A:
      return new vtr_ScanRevisor();
    case 0x42900B:
      return new vtr_Range();
    case 0x42900D:
      return new vtr_MultiTracker();
    case 0x42900E:
      return new vtr_StdTrack();
    case 0x42900F:
      return new vtr_RigidPlanarFilter();
    case 0x429010:
      return new vtr_FastTracker();
    default:
      break;
  }
  // Ids the switch does not build go to ebs_refuseCreation together with the table and the rows
  // listed in kNotCreatable.
  ebs_refuseCreation("ebs_Object* vtr_create( uint32 classIdA )", vtr_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vtr_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vtr_init() { initOnceG.run(&initModule); }
