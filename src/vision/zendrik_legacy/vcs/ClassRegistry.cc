/*
 * Registers the cue-searcher module's class table and creates its objects by class id. vcs_init
 * runs the dependent evc module's start-up and then the table registration, each behind its own
 * run-once guard, so repeated or mixed calls register the table only once. vcs_create builds the
 * two searcher classes and passes every other id to the shared refusal routine with the table and
 * its list of rows that are never created.
 */
#include "vision/zendrik_legacy/vcs/ClassRegistry.h"

#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vcs/Searchers.h"

ebs_ClassId vcs_classIdArrG[] = {
    ebs_ClassId(0x426000, "vcs_NoClass", "vcs_NoClass"),
    ebs_ClassId(0x426001, "vcs_Exhaustive", "evc_Searcher"),
    ebs_ClassId(0x426002, "vcs_RandomFlatCluster", "evc_Searcher"),
};

namespace {

// Counted from the array itself so the registration and the refusal always see the same row count;
// the assertion stops a row from being added or dropped without this line changing too.
constexpr int32 kNumberOfClasses = sizeof(vcs_classIdArrG) / sizeof(vcs_classIdArrG[0]);
static_assert(kNumberOfClasses == 3, "rows of the vcs class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0};

// Two separate guards: vcs_classRegistryInit can register the table alone, and vcs_init still
// starts evc first before using the registration guard.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x426, vcs_classIdArrG, kNumberOfClasses, &vcs_create); }

void initModule() {
  evc_init();
  vcs_classRegistryInit();
}

}  // namespace

int32 vcs_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vcs_create(uint32 classIdA) {
  // The ids match rows 1 and 2 of the table; row 0 and unknown ids fall through to the refusal.
  switch (classIdA) {
    case 0x426001:
      return new vcs_Exhaustive();
    case 0x426002:
      return new vcs_RandomFlatCluster();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* vcs_create( uint32 classIdA )", vcs_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vcs_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vcs_init() { initOnceG.run(&initModule); }
